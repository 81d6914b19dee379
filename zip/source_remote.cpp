#include "zip/source_remote.h"

#include "zip/central.h"
#include "zip/central_records.h"
#include "zip/signatures.h"

#include <algorithm>
#include <cstring>

// A header's extra field may be longer than its central record's (an
// extended timestamp with more times, alignment padding): this much is
// fetched past what the record accounts for.
constexpr std::uint64_t header_room = 64;
// The longest descriptor: signature, CRC-32 and two 8-byte sizes.
constexpr std::uint64_t descriptor_most = 24;
// The walk's look at the end records reads this far back from the end
// (central_tail.h): the longest comment, the locator and the Zip64 end
// record.
constexpr std::uint64_t end_records_most =
    central_tail_bytes + central_locator_bytes + central_zip64_end_bytes;
// Beyond this many blocks the ones used longest ago go, whatever their size.
constexpr std::size_t blocks_most = 4096;

void remote_file_begin(RemoteFile& file, RemoteFetch fetch, std::uint64_t size,
                       std::span<const std::uint8_t> tail)
{
    const std::lock_guard<std::mutex> hold(file.lock);
    file.fetch = fetch;
    file.size = size;
    file.advised.clear();
    file.blocks.clear();
    file.held = 0;
    file.spare.reset();
    file.spare_room = 0;
    file.uses = 0;
    file.ahead_end = size; // no read starts there
    file.ahead = remote_ahead_least;
    file.failed = false;
    if (!tail.empty() && tail.size() <= size) {
        RemoteBlock kept{size - tail.size(),
                         tail.size(),
                         std::make_unique_for_overwrite<std::uint8_t[]>(tail.size()),
                         tail.size(),
                         0,
                         true};
        std::memcpy(kept.bytes.get(), tail.data(), tail.size());
        file.blocks.push_back(std::move(kept));
    }
}

bool remote_file_failed(RemoteFile& file)
{
    const std::lock_guard<std::mutex> hold(file.lock);
    return file.failed;
}

static std::uint64_t block_end(const RemoteBlock& block)
{
    return block.begin + block.size;
}

// The block that holds the byte at `at`, or null; the last fetched are
// looked at first, as reads go on where they were.
static RemoteBlock* held_block(RemoteFile& file, std::uint64_t at)
{
    for (auto block = file.blocks.rbegin(); block != file.blocks.rend(); ++block) {
        if (block->begin <= at && at < block_end(*block)) {
            block->last_used = ++file.uses;
            return &*block;
        }
    }
    return nullptr;
}

// Where the first block or advised run after `at` starts: a fetch from `at`
// ends there, so that no byte is fetched twice.
static std::uint64_t next_known(const RemoteFile& file, std::uint64_t at)
{
    std::uint64_t next = file.size;
    for (const RemoteBlock& block : file.blocks) {
        if (block.begin > at && block.begin < next) {
            next = block.begin;
        }
    }
    const auto after = std::upper_bound(
        file.advised.begin(), file.advised.end(), at,
        [](std::uint64_t offset, const RemoteSpan& span) { return offset < span.begin; });
    if (after != file.advised.end() && after->begin < next) {
        next = after->begin;
    }
    return next;
}

// The piece of the advised run `whole` that a read at `at` fetches: the run
// cut into requests of the most bytes from its start, so that it costs as
// many requests in whatever order it is read; less any block held in it.
static RemoteSpan piece_of(const RemoteFile& file, const RemoteSpan& whole, std::uint64_t at)
{
    std::uint64_t begin = at - (at - whole.begin) % remote_request_most;
    for (bool moved = true; moved;) {
        moved = false;
        for (const RemoteBlock& block : file.blocks) {
            if (block.begin <= at && block_end(block) > begin && block.begin >= begin) {
                begin = block_end(block);
                moved = true;
            }
        }
    }
    const std::uint64_t end =
        std::min({whole.end, begin + remote_request_most, next_known(file, begin)});
    return RemoteSpan{begin, end};
}

// What a read at `at` of `count` bytes, held in no block, fetches: its piece
// of the advised run it falls in (which the run gives up); else a fetch on
// demand, with more after it.
static RemoteSpan span_to_fetch(RemoteFile& file, std::uint64_t at, std::uint32_t count)
{
    auto run = std::upper_bound(
        file.advised.begin(), file.advised.end(), at,
        [](std::uint64_t offset, const RemoteSpan& span) { return offset < span.end; });
    if (run != file.advised.end() && run->begin <= at) {
        const RemoteSpan whole = *run;
        const RemoteSpan piece = piece_of(file, whole, at);
        run = file.advised.erase(run);
        if (piece.end < whole.end) {
            run = file.advised.insert(run, RemoteSpan{piece.end, whole.end});
        }
        if (whole.begin < piece.begin) {
            file.advised.insert(run, RemoteSpan{whole.begin, piece.begin});
        }
        return piece;
    }
    const std::uint64_t limit = next_known(file, at);
    file.ahead =
        at == file.ahead_end ? std::min(file.ahead * 2, remote_request_most) : remote_ahead_least;
    const std::uint64_t want = std::min(std::max(count, file.ahead), remote_request_most);
    const std::uint64_t end = std::min(limit, at + want);
    file.ahead_end = end;
    return RemoteSpan{at, end};
}

// Gives back the blocks used longest ago until `incoming` more bytes fit;
// the buffer of the last one given back is kept as the spare.
static void make_room(RemoteFile& file, std::uint64_t incoming)
{
    while ((file.held + incoming > remote_held_most || file.blocks.size() >= blocks_most) &&
           file.held > 0) {
        auto oldest = file.blocks.end();
        for (auto block = file.blocks.begin(); block != file.blocks.end(); ++block) {
            if (!block->kept &&
                (oldest == file.blocks.end() || block->last_used < oldest->last_used)) {
                oldest = block;
            }
        }
        if (oldest == file.blocks.end()) {
            return;
        }
        file.held -= oldest->size;
        file.spare = std::move(oldest->bytes);
        file.spare_room = oldest->room;
        file.blocks.erase(oldest);
    }
}

// Fetches what a read at `at` needs into a new block; null when the fetch
// failed.
static const RemoteBlock* fetch_for(RemoteFile& file, std::uint64_t at, std::uint32_t count)
{
    const RemoteSpan span = span_to_fetch(file, at, count);
    const auto length = static_cast<std::uint32_t>(span.end - span.begin);
    make_room(file, length);
    RemoteBlock block{span.begin, length, nullptr, length, ++file.uses, false};
    if (file.spare != nullptr && file.spare_room >= length) {
        block.bytes = std::move(file.spare);
        block.room = file.spare_room;
    } else {
        block.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    }
    if (!file.fetch.fetch(file.fetch.context, span.begin, length, block.bytes.get())) {
        file.failed = true;
        return nullptr;
    }
    file.held += length;
    file.blocks.push_back(std::move(block));
    return &file.blocks.back();
}

static std::uint32_t remote_read_at(ByteSource& source, std::uint64_t offset, std::uint8_t* into,
                                    std::uint32_t count)
{
    if (count == 0 || offset >= source.size) {
        return 0;
    }
    if (source.size - offset < count) {
        count = static_cast<std::uint32_t>(source.size - offset);
    }
    RemoteFile& file = *source.remote;
    const std::uint64_t at = source.begin + offset;
    const std::lock_guard<std::mutex> hold(file.lock);
    const RemoteBlock* block = held_block(file, at);
    if (block == nullptr && !file.failed) {
        block = fetch_for(file, at, count);
    }
    if (block == nullptr) {
        source.failed = true;
        return 0;
    }
    const std::uint64_t there = block_end(*block) - at;
    const std::uint32_t given = there < count ? static_cast<std::uint32_t>(there) : count;
    std::memcpy(into, block->bytes.get() + (at - block->begin), given);
    return given;
}

static std::uint32_t remote_read(ByteSource& source, std::uint8_t* into, std::uint32_t room)
{
    const std::uint32_t delivered = remote_read_at(source, source.position, into, room);
    source.position += delivered;
    return delivered;
}

// Takes [begin, end) into the advised runs, less what the blocks at its ends
// hold, joined with the runs it comes near.
static void advise_span(RemoteFile& file, std::uint64_t begin, std::uint64_t end)
{
    for (bool trimmed = true; trimmed && begin < end;) {
        trimmed = false;
        for (const RemoteBlock& block : file.blocks) {
            if (block.begin <= begin && begin < block_end(block)) {
                begin = block_end(block);
                trimmed = true;
            }
            if (block.begin < end && end <= block_end(block)) {
                end = block.begin;
                trimmed = true;
            }
        }
    }
    if (begin >= end) {
        return;
    }
    auto at = std::lower_bound(file.advised.begin(), file.advised.end(), begin,
                               [](const RemoteSpan& span, std::uint64_t offset) {
                                   return span.end + remote_gap_most < offset;
                               });
    RemoteSpan joined{begin, end};
    while (at != file.advised.end() && at->begin <= joined.end + remote_gap_most) {
        joined.begin = std::min(joined.begin, at->begin);
        joined.end = std::max(joined.end, at->end);
        at = file.advised.erase(at);
    }
    file.advised.insert(at, joined);
}

static void remote_advise(ByteSource& source, std::uint64_t begin, std::uint64_t end)
{
    end = std::min(end, source.size);
    if (begin >= end) {
        return;
    }
    RemoteFile& file = *source.remote;
    const std::lock_guard<std::mutex> hold(file.lock);
    advise_span(file, source.begin + begin, source.begin + end);
}

constexpr SourceOps remote_ops{remote_read, remote_read_at, remote_advise};

ByteSource source_remote(RemoteFile& file)
{
    ByteSource source{};
    source.ops = &remote_ops;
    source.fd = -1;
    source.size = file.size;
    source.remote = &file;
    return source;
}

bool source_is_remote(const ByteSource& source)
{
    return source.ops == &remote_ops;
}

ByteSource source_remote_range(const ByteSource& outer, std::uint64_t begin, std::uint64_t size)
{
    ByteSource source = source_remote(*outer.remote);
    source.begin = outer.begin + begin;
    source.size = size;
    return source;
}

// The end of [offset, offset + length), or the largest offset when that
// passes 64 bits.
static std::uint64_t end_of(std::uint64_t offset, std::uint64_t length)
{
    return length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
}

void remote_advise_headers(ByteSource& source, CentralDirectory& directory, std::uint32_t data_look)
{
    // The walk looks at the first bytes first, a prefix before the first
    // header or not.
    source_advise(source, 0, header_room);
    for (const CentralListed& listed : central_list(directory)) {
        const CentralRecord& record = directory.records[listed.record];
        std::uint64_t length = local_header_bytes + std::uint64_t{record.name_length} +
                               record.extra_length + header_room;
        length += std::min<std::uint64_t>(record.compressed_size, data_look);
        if ((record.flags & 0x0008) != 0) {
            length = end_of(length, end_of(record.compressed_size, descriptor_most));
        }
        source_advise(source, listed.offset, end_of(listed.offset, length));
    }
    if (directory.found) {
        source_advise(source, directory.start, source.size);
    }
    source_advise(source, source.size > end_records_most ? source.size - end_records_most : 0,
                  source.size);
}
