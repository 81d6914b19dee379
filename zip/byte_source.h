// Byte sources: where a reader's bytes come from. A source is a plain record
// whose kind is the table of its two reads (SourceOps): an open file read by
// position (source_file.h), a stream read as it arrives (the same), a range
// of an open file (source_range.h), the bytes of another reader passing
// through (source_through.h), those bytes inflated (inflation.h), and
// an archive on a server read by range requests (source_remote.h). A new
// kind is one new file with its table. Whoever makes a source owns
// what it reads from (the descriptor, the parent reader); a source never
// opens or closes anything, and copies of a positional source read on their
// own without disturbing each other.
#pragma once

#include <cstdint>

struct ByteSource;
struct Reader;
struct Inflation;
struct InflateBudget;
struct RemoteFile;

struct SourceOps {
    // Up to `room` bytes from the position on into `into`, the position moved
    // past them; what a stream holds may be fewer. 0 at the end or when the
    // read failed (`failed` then says so).
    std::uint32_t (*read)(ByteSource& source, std::uint8_t* into, std::uint32_t room);
    // Up to `count` bytes at `offset` into `into`, the position left alone;
    // 0 on a stream.
    std::uint32_t (*read_at)(ByteSource& source, std::uint64_t offset, std::uint8_t* into,
                             std::uint32_t count);
    // The bytes [begin, end) will be read soon: a kind whose reads cost a
    // request each fetches them together. Null for the kinds that need no
    // word ahead.
    void (*advise)(ByteSource& source, std::uint64_t begin, std::uint64_t end) = nullptr;
};

// What a stream's reads wait for: a function the caller hands in once, with
// its context, called before every read of the stream. It comes back once
// the stream may be read (after flushing what was written so far, or after
// answering the keys that came meanwhile), or says false to end the walk:
// the source then reads as ended, and `stopped` says why.
struct SourceWait {
    bool (*wait)(void* context, int fd);
    void* context;
};

struct ByteSource {
    const SourceOps* ops;
    int fd;                 // file, stream and range: the open descriptor
    bool stream;            // read as it arrives, never by position
    bool stopped;           // the wait ended the walk
    bool failed;            // a read failed before the end
    std::uint64_t size;     // of a regular file (at the start) or a range; 0 for a stream
    std::uint64_t begin;    // range: where it starts in its file
    std::uint64_t position; // of the next read, counted from the source's start
    SourceWait wait;        // streams only; none: reads wait as the system makes them
    // through and inflate: the reader the bytes come from; how many more may
    // come from it (all up to the deflate stream's end when `open_length`),
    // and how many it gave so far.
    Reader* parent;
    std::uint64_t remaining;
    std::uint64_t taken;
    bool open_length;
    Inflation* inflation;
    RemoteFile* remote; // remote: the archive's fetched bytes, shared by every copy
};

inline std::uint32_t source_read(ByteSource& source, std::uint8_t* into, std::uint32_t room)
{
    return source.ops->read(source, into, room);
}

inline std::uint32_t source_read_at(ByteSource& source, std::uint64_t offset, std::uint8_t* into,
                                    std::uint32_t count)
{
    return source.ops->read_at(source, offset, into, count);
}

inline void source_advise(ByteSource& source, std::uint64_t begin, std::uint64_t end)
{
    if (source.ops->advise != nullptr) {
        source.ops->advise(source, begin, end);
    }
}

// Moves the position of a source that is no stream to `offset`; false on a
// stream, or when `offset` lies past the end.
inline bool source_seek(ByteSource& source, std::uint64_t offset)
{
    if (source.stream || offset > source.size) {
        return false;
    }
    source.position = offset;
    return true;
}

// Reads at `offset` until `count` bytes came or the source ended; the
// number that came.
std::uint32_t source_read_fully_at(ByteSource& source, std::uint64_t offset, std::uint8_t* into,
                                   std::uint32_t count);
