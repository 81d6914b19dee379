// Entry data: one entry's data read, decoded and held against what its
// records say (CRC-32 and sizes), for -t and -p. The caller owns one
// DataWorker per thread (its decoders, made when first needed and kept, and
// its buffers); nothing here is shared between threads. The data is read
// through a copy of the archive's byte source by position, or from a walk's
// reader as a stream passes; it is never held whole. It prints nothing.
#pragma once

#include "zip/byte_source.h"
#include "zip/decode_types.h"
#include "zip/entry_facts.h"
#include "zip/reader.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

// An entry whose data comes whole (both sizes at most this) is read and
// decoded in one call; any other in blocks of entry_data_block_bytes.
constexpr std::uint32_t entry_data_whole_bytes = 4u << 20;
constexpr std::uint32_t entry_data_block_bytes = 256u << 10;

// What the records say of one entry's data, and where it stands.
struct DataEntry {
    std::uint16_t method;
    std::uint16_t flags;
    std::uint64_t data_offset;       // in the source read by position
    std::uint64_t compressed_size;   // or decode_size_unknown
    std::uint64_t uncompressed_size; // or decode_size_unknown
    std::uint32_t crc32;
    bool crc_from_descriptor; // else the local header's
    // The most bytes made of data whose size the records do not give.
    std::uint64_t open_limit;
    // The central directory's CRC-32 and size of the entry, where the walk
    // read its record.
    bool central_known;
    std::uint32_t central_crc32;
    std::uint64_t central_size;
};

// How the decoding of one entry's data ended, before it is judged.
enum class DataEnd : std::uint8_t {
    ended,    // the stream came to its end
    failed,   // the decoder refused the data: `why`
    cut_off,  // the data ended first
    over,     // more was made than the records allow, and decoding stopped
    stopped,  // the output refused more (-p's reader went away)
    untested, // not decoded: `why`
};

struct DataOutcome {
    DataEnd end;
    std::uint32_t crc32; // of the bytes made
    std::uint64_t made;  // bytes made
    std::uint64_t taken; // of the compressed data
    std::string why;     // failed, untested
};

enum class DataResult : std::uint8_t {
    ok,
    crc_mismatch,
    size_mismatch,
    data_error,
    cut_off,
    not_tested,
};

// Where -p's bytes go, piece by piece as they are made; false stops the
// decoding (DataEnd::stopped).
struct DataOutput {
    bool (*write)(void* context, std::span<const std::uint8_t> bytes);
    void* context;
};

struct Decoder;

// One thread's decoders and buffers (about 8.5 MB once both buffers are
// used, and the decoders' state).
struct DataWorker {
    Decoder* decoders[6];
    std::uint8_t* input;  // entry_data_whole_bytes
    std::uint8_t* output; // entry_data_whole_bytes
    // Counts the compressed bytes read, for progress shown by another
    // thread; null when nobody looks.
    std::atomic<std::uint64_t>* bytes_read;
};

// A worker with nothing made yet; data_worker_release gives back what it
// made.
DataWorker data_worker_make();
void data_worker_release(DataWorker& worker);

// The entry's data as the records say it, from facts the walk gave;
// `open_limit` bounds data of unknown size.
DataEntry entry_data_of(const EntryFacts& facts, std::uint64_t open_limit);

// Whether the entry can be decoded; when not, *why says so ("encrypted",
// "no decoder for Defl64").
bool entry_data_decodable(const DataEntry& entry, std::string* why);

// Reads the entry's data at entry.data_offset of `source` (a copy of the
// archive's positional source, not disturbed by other copies), decodes it
// and hands what it makes to `output` (may be null).
DataOutcome entry_data_read_at(DataWorker& worker, ByteSource& source, const DataEntry& entry,
                               const DataOutput* output);

// Reads the entry's data from `reader`'s position on, as a stream passes
// it, decodes it, and hands what it makes to `output` (may be null). The
// reader is left after the bytes taken (outcome.taken), which the walk then
// passes on from. Data of open length ends where its stream does; stored
// data of open length ends at the first signed descriptor that gives its
// CRC-32 and length.
DataOutcome entry_data_read_passing(DataWorker& worker, Reader& reader, const DataEntry& entry,
                                    const DataOutput* output);

// Compressed bytes handed in piece by piece, by another thread that reads a
// stream: `next` gives the next piece, valid until the following call, and
// an empty one at the end.
struct DataFeed {
    std::span<const std::uint8_t> (*next)(void* context);
    void* context;
};

// As entry_data_read_at, with the data from `feed`; entry.compressed_size
// is known.
DataOutcome entry_data_read_fed(DataWorker& worker, DataFeed& feed, const DataEntry& entry,
                                const DataOutput* output);

// The outcome held against `entry` as the records give it (on a stream,
// once its descriptor has been read): the local header's or descriptor's
// CRC-32 and sizes first, then the central directory's where it is known.
DataResult entry_data_judge(const DataEntry& entry, const DataOutcome& outcome);
