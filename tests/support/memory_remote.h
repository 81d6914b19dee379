// An archive in memory read as a remote one (zip/source_remote.h): a fetch
// over its bytes that records every request it is asked, and that fails
// from a given request on. For the unit tests of the remote source and of
// the walks over it.
#pragma once

#include "zip/source_remote.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct MemoryRemote {
    std::string bytes;
    std::vector<RemoteSpan> requests; // as asked, in order
    std::size_t fail_from = SIZE_MAX; // the first request (counted from 0) that fails
    std::unique_ptr<RemoteFile> file = std::make_unique<RemoteFile>();

    static bool fetch(void* context, std::uint64_t offset, std::uint32_t count, std::uint8_t* into)
    {
        MemoryRemote& remote = *static_cast<MemoryRemote*>(context);
        remote.requests.push_back(RemoteSpan{offset, offset + count});
        if (remote.requests.size() > remote.fail_from || offset + count > remote.bytes.size()) {
            return false;
        }
        std::memcpy(into, remote.bytes.data() + offset, count);
        return true;
    }

    // Readies the file with the archive's last `tail` bytes already at hand,
    // as a tail request leaves them.
    ByteSource begin(std::uint64_t tail = remote_tail_bytes)
    {
        requests.clear();
        const std::size_t count = tail < bytes.size() ? tail : bytes.size();
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        remote_file_begin(*file, RemoteFetch{fetch, this}, bytes.size(),
                          {data + bytes.size() - count, count});
        return source_remote(*file);
    }

    std::span<const std::uint8_t> tail(std::uint64_t count = remote_tail_bytes) const
    {
        const std::size_t take = count < bytes.size() ? count : bytes.size();
        return {reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size() - take, take};
    }

    std::uint64_t requested_bytes() const
    {
        std::uint64_t total = 0;
        for (const RemoteSpan& span : requests) {
            total += span.end - span.begin;
        }
        return total;
    }
};
