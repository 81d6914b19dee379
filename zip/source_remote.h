// Remote sources: an archive on a web server, read by position through the
// range requests of a fetch the caller hands in (the main flow's, over
// platform/http.h). What was fetched is kept in the blocks of a RemoteFile,
// which every copy of its sources shares: the archive's last bytes, fetched
// first, for the whole walk, and the others while they fit. Bytes a reader
// says it will read (source_advise) are fetched together: in as few requests
// as their size needs, at most remote_request_most each, runs less than
// remote_gap_most apart joined and the gap read through. A read of bytes no
// one advised fetches more than it asks, and twice as much each time the
// reads go on where the last such fetch ended. The RemoteFile is the
// caller's, one per archive; its operations and the sources' reads hold its
// lock, so that threads may read one archive at once.
#pragma once

#include "zip/byte_source.h"
#include "zip/central_directory.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

// The tail fetched first, which holds the end record and most directories.
constexpr std::uint32_t remote_tail_bytes = 64 * 1024;
constexpr std::uint32_t remote_request_most = 8 * 1024 * 1024;
// Runs no further apart than this are fetched as one, the bytes between
// them read through: a request costs more than this many bytes.
constexpr std::uint64_t remote_gap_most = 64 * 1024;
// A fetch on demand asks at least this much.
constexpr std::uint32_t remote_ahead_least = 64 * 1024;
// The bytes kept beside the tail; the blocks used longest ago go first.
constexpr std::uint64_t remote_held_most = 32 * 1024 * 1024;

// The caller's fetch: fills `into` with exactly the `count` bytes at
// `offset` of the archive (a range inside it), or says false; the reason is
// the caller's to keep and tell.
struct RemoteFetch {
    bool (*fetch)(void* context, std::uint64_t offset, std::uint32_t count, std::uint8_t* into);
    void* context;
};

// Bytes [begin, end) of the archive.
struct RemoteSpan {
    std::uint64_t begin;
    std::uint64_t end;
};

struct RemoteBlock {
    std::uint64_t begin;
    std::uint64_t size;
    std::unique_ptr<std::uint8_t[]> bytes; // `size` of them, in a buffer of `room`
    std::uint64_t room;
    std::uint64_t last_used; // on the file's clock of uses
    bool kept;               // the tail: never given back
};

struct RemoteFile {
    RemoteFetch fetch;
    std::uint64_t size;
    // Advised and not fetched yet: by offset, each more than remote_gap_most
    // from the next.
    std::vector<RemoteSpan> advised;
    std::vector<RemoteBlock> blocks;
    std::uint64_t held; // bytes in blocks that are not kept
    // The buffer of the last block given back, for the next fetch it fits.
    std::unique_ptr<std::uint8_t[]> spare;
    std::uint64_t spare_room;
    std::uint64_t uses;
    std::uint64_t ahead_end; // where the last fetch on demand ended
    std::uint32_t ahead;     // how much the next one asks when it goes on there
    bool failed;             // a fetch failed: so does every read after it
    std::mutex lock;
};

// Readies `file` for an archive of `size` bytes, whose last tail.size()
// bytes are `tail` (copied), fetching the others through `fetch`.
void remote_file_begin(RemoteFile& file, RemoteFetch fetch, std::uint64_t size,
                       std::span<const std::uint8_t> tail);

// Whether a fetch of `file` failed; the reads of its sources since then
// have failed too (their `failed` set).
bool remote_file_failed(RemoteFile& file);

// The archive `file` reads, by position from its start.
ByteSource source_remote(RemoteFile& file);

// Whether `source` is a remote source (of the archive, or a range of it).
bool source_is_remote(const ByteSource& source);

// The bytes [begin, begin + size) of what the remote source `outer` reads,
// counted from `begin`: a stored archive inside it, read in place.
ByteSource source_remote_range(const ByteSource& outer, std::uint64_t begin, std::uint64_t size);

// For a walk of the local headers of the archive `source` reads (the check,
// -R), whose directory has been read: advises its first bytes (where the
// walk looks first, also before a prefix) and each header the directory
// lists, with its name and extra field, room for a longer extra field in
// the header than in the record and the first `data_look` bytes of its data
// (what -R looks at), and the whole of an entry whose sizes follow its data
// (such data is read through for its descriptor); then the directory and
// the end records, which the walk reads too.
void remote_advise_headers(ByteSource& source, CentralDirectory& directory,
                           std::uint32_t data_look);
