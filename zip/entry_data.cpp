#include "zip/entry_data.h"

#include "platform/little_endian.h"
#include "zip/crc32.h"
#include "zip/decode.h"
#include "zip/methods.h"
#include "zip/signatures.h"

#include <algorithm>
#include <new>

// Stored data read by position comes in larger blocks: no decoder stands
// between the read and the CRC.
constexpr std::uint32_t stored_block_bytes = 1u << 20;

constexpr std::uint16_t lzma_method = 14;
// General-purpose bit 1 of an LZMA entry: its data ends with an end marker.
constexpr std::uint16_t lzma_end_marker_flag = 0x0002;

DataWorker data_worker_make()
{
    return DataWorker{{}, nullptr, nullptr, nullptr};
}

void data_worker_release(DataWorker& worker)
{
    for (Decoder*& decoder : worker.decoders) {
        decoder_release(decoder);
        decoder = nullptr;
    }
    delete[] worker.input;
    delete[] worker.output;
    worker.input = worker.output = nullptr;
}

static int decoder_slot(std::uint16_t method)
{
    switch (method) {
    case 8:
        return 0;
    case 12:
        return 1;
    case 14:
        return 2;
    case 93:
        return 3;
    case 95:
        return 4;
    default:
        return 5;
    }
}

static bool ready_buffers(DataWorker& worker)
{
    if (worker.input == nullptr) {
        worker.input = new (std::nothrow) std::uint8_t[entry_data_whole_bytes];
    }
    if (worker.output == nullptr) {
        worker.output = new (std::nothrow) std::uint8_t[entry_data_whole_bytes];
    }
    return worker.input != nullptr && worker.output != nullptr;
}

DataEntry entry_data_of(const EntryFacts& facts, std::uint64_t open_limit)
{
    DataEntry entry{};
    entry.method = facts.method;
    entry.flags = facts.flags;
    entry.data_offset = facts.data_offset;
    entry.compressed_size = facts.compressed_known ? facts.compressed_size : decode_size_unknown;
    entry.uncompressed_size =
        facts.uncompressed_known ? facts.uncompressed_size : decode_size_unknown;
    entry.crc32 = facts.descriptor_read ? facts.descriptor_crc32 : facts.crc32;
    entry.crc_from_descriptor = facts.descriptor_read;
    entry.open_limit = open_limit;
    return entry;
}

bool entry_data_decodable(const DataEntry& entry, std::string* why)
{
    if ((entry.flags & entry_flag_encrypted) != 0 || entry.method == method_aes) {
        *why = "encrypted";
        return false;
    }
    if (!method_decoded(entry.method)) {
        *why = "no decoder for " + method_verbose_name(entry.method);
        return false;
    }
    return true;
}

namespace
{

// One entry's decoding under way: what it has made so far, and where it
// goes.
struct DataRun {
    const DataEntry& entry;
    const DataOutput* output;
    DataOutcome outcome;
};

// Compressed bytes read by position: `left` more from `at`, block by block
// into the worker's input buffer.
struct PositionalInput {
    std::atomic<std::uint64_t>* counted;
    ByteSource& source;
    std::uint8_t* buffer;
    std::uint32_t block;
    std::uint64_t at;
    std::uint64_t left;
    bool short_read; // the source ended before the data did

    std::span<const std::uint8_t> fetch()
    {
        const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, block));
        const std::uint32_t got = want == 0 ? 0 : source_read_fully_at(source, at, buffer, want);
        short_read = short_read || got < want;
        if (counted != nullptr) {
            counted->fetch_add(got, std::memory_order_relaxed);
        }
        at += got;
        left -= got;
        return {buffer, got};
    }
    bool ends() const
    {
        return left == 0 || short_read;
    }
    void consume(std::size_t) {}
};

// Compressed bytes as a stream passes them: `left` more (all there are when
// the length is open), taken from the reader's buffer in place.
struct PassingInput {
    Reader& reader;
    std::uint64_t left;
    bool at_end;

    std::span<const std::uint8_t> fetch()
    {
        const std::uint32_t want =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(left, entry_data_block_bytes));
        const std::uint32_t got = want == 0 ? 0 : reader_fill(reader, want);
        at_end = at_end || got < want;
        left -= got;
        return {reader_here(reader), got};
    }
    bool ends() const
    {
        return left == 0 || at_end;
    }
    void consume(std::size_t count)
    {
        reader_consume(reader, static_cast<std::uint32_t>(count));
    }
};

// Compressed bytes handed in by another thread, `left` more at most.
struct FedInput {
    DataFeed& feed;
    std::uint64_t left;
    bool at_end;

    std::span<const std::uint8_t> fetch()
    {
        std::span<const std::uint8_t> piece = feed.next(feed.context);
        if (piece.size() > left) {
            piece = piece.first(static_cast<std::size_t>(left));
        }
        at_end = at_end || piece.empty();
        left -= piece.size();
        return piece;
    }
    bool ends() const
    {
        return left == 0 || at_end;
    }
    void consume(std::size_t) {}
};

} // namespace

// The bytes made: counted, CRCed and handed to the output; false when the
// decoding is to stop, past what the records allow or at the output's word.
static bool take_made(DataRun& run, std::span<const std::uint8_t> made)
{
    if (made.empty()) {
        return true;
    }
    DataOutcome& outcome = run.outcome;
    const std::uint64_t most = run.entry.uncompressed_size != decode_size_unknown
                                   ? run.entry.uncompressed_size
                                   : run.entry.open_limit;
    outcome.made += made.size();
    if (outcome.made > most) {
        outcome.end = DataEnd::over;
        return false;
    }
    outcome.crc32 = crc32_update(outcome.crc32, made);
    if (run.output != nullptr && !run.output->write(run.output->context, made)) {
        outcome.end = DataEnd::stopped;
        return false;
    }
    return true;
}

// Stored data: CRCed as it is read, no decoder between.
template <typename Input> static void copy_stored(DataRun& run, Input& input)
{
    for (;;) {
        const std::span<const std::uint8_t> block = input.fetch();
        const bool ends = input.ends();
        run.outcome.taken += block.size();
        const bool going_on = take_made(run, block);
        input.consume(block.size());
        if (!going_on) {
            return;
        }
        if (ends) {
            const bool whole = run.entry.compressed_size == decode_size_unknown ||
                               run.outcome.taken == run.entry.compressed_size;
            run.outcome.end = whole ? DataEnd::ended : DataEnd::cut_off;
            return;
        }
    }
}

// The decoder's loop: each block of input fed until it is taken, the output
// span used again once its bytes are accounted for.
template <typename Input>
static void decode_blocks(DataRun& run, Decoder& decoder, Input& input, std::span<std::uint8_t> out)
{
    std::span<const std::uint8_t> in = input.fetch();
    bool ends = input.ends();
    for (;;) {
        const DecodeStep step = decoder_run(decoder, in, ends, out);
        run.outcome.taken += step.taken;
        input.consume(step.taken);
        in = in.subspan(step.taken);
        if (!take_made(run, out.first(step.made))) {
            return;
        }
        switch (step.state) {
        case DecodeState::going:
            break;
        case DecodeState::wants_input:
            if (ends) {
                run.outcome.end = DataEnd::cut_off;
                return;
            }
            in = input.fetch();
            ends = input.ends();
            break;
        case DecodeState::ended:
            run.outcome.end = DataEnd::ended;
            return;
        case DecodeState::failed:
            run.outcome.end = DataEnd::failed;
            run.outcome.why = std::string(step.why);
            return;
        }
    }
}

// The decoder of the entry's method, begun for it; null (the outcome says
// why) when it cannot be had.
static Decoder* begun_decoder(DataWorker& worker, DataRun& run)
{
    const DataEntry& entry = run.entry;
    Decoder*& decoder = worker.decoders[decoder_slot(entry.method)];
    if (decoder == nullptr) {
        decoder = decoder_create(entry.method);
    }
    const DecodeEntry told{entry.flags, entry.compressed_size, entry.uncompressed_size};
    if (decoder == nullptr || !decoder_begin(*decoder, told).ok()) {
        run.outcome.end = DataEnd::failed;
        run.outcome.why = "out of memory for the decoder";
        return nullptr;
    }
    return decoder;
}

// Whether the entry can be started on: decodable, and the buffers there.
static bool start(DataWorker& worker, DataRun& run)
{
    if (!entry_data_decodable(run.entry, &run.outcome.why)) {
        run.outcome.end = DataEnd::untested;
        return false;
    }
    if (!ready_buffers(worker)) {
        run.outcome.end = DataEnd::failed;
        run.outcome.why = "out of memory for the buffers";
        return false;
    }
    return true;
}

DataOutcome entry_data_read_at(DataWorker& worker, ByteSource& source, const DataEntry& entry,
                               const DataOutput* output)
{
    DataRun run{entry, output, DataOutcome{DataEnd::ended, 0, 0, 0, {}}};
    if (!start(worker, run)) {
        return run.outcome;
    }
    const std::uint64_t room =
        source.size > entry.data_offset ? source.size - entry.data_offset : 0;
    const bool sized = entry.compressed_size != decode_size_unknown;
    PositionalInput input{worker.bytes_read,
                          source,
                          worker.input,
                          entry_data_block_bytes,
                          entry.data_offset,
                          sized ? entry.compressed_size : room,
                          false};
    if (entry.method == method_stored) {
        input.block = stored_block_bytes;
        copy_stored(run, input);
        return run.outcome;
    }
    Decoder* decoder = begun_decoder(worker, run);
    if (decoder == nullptr) {
        return run.outcome;
    }
    // Whole: one read and one call, into room for all the records say it
    // makes (and a bomb's first 4 MiB).
    const bool whole = sized && entry.compressed_size <= entry_data_whole_bytes &&
                       entry.uncompressed_size <= entry_data_whole_bytes;
    std::span<std::uint8_t> out(worker.output, entry_data_block_bytes);
    if (whole) {
        input.block = entry_data_whole_bytes;
        out = std::span<std::uint8_t>(worker.output, entry_data_whole_bytes);
    }
    decode_blocks(run, *decoder, input, out);
    return run.outcome;
}

// Stored data of open length in a stream ends at the first signed
// descriptor whose CRC-32 and sizes are those of the bytes before it.
static bool descriptor_ends_data(const std::uint8_t* at, std::uint32_t crc, std::uint64_t length,
                                 std::uint32_t available)
{
    if (get_u32(at) != signature_descriptor || get_u32(at + 4) != crc) {
        return false;
    }
    const auto narrow = static_cast<std::uint32_t>(length);
    if (get_u32(at + 8) == narrow && get_u32(at + 12) == narrow) {
        return true;
    }
    return available >= 24 && get_u64(at + 8) == length && get_u64(at + 16) == length;
}

// The longest descriptor and a signature after it.
constexpr std::uint32_t descriptor_look_bytes = 28;

static void pass_stored_open(DataRun& run, Reader& reader)
{
    DataOutcome& outcome = run.outcome;
    for (;;) {
        const std::uint32_t available = reader_fill(reader, entry_data_block_bytes);
        const bool at_end = available < entry_data_block_bytes;
        const std::uint8_t* here = reader_here(reader);
        // Marks are looked at only where a whole descriptor can follow them;
        // the bytes after that wait for the next fill.
        const std::uint32_t look =
            at_end ? (available >= 16 ? available - 15 : 0) : available - descriptor_look_bytes;
        std::uint32_t crc_at = 0;
        std::uint32_t crc = outcome.crc32;
        for (std::uint32_t i = 0; i < look; ++i) {
            if (here[i] != 'P' || here[i + 1] != 'K') {
                continue;
            }
            crc = crc32_update(crc, {here + crc_at, i - crc_at});
            crc_at = i;
            if (descriptor_ends_data(here + i, crc, outcome.made + i, available - i)) {
                outcome.taken += i;
                take_made(run, {here, i});
                reader_consume(reader, i);
                return;
            }
        }
        const std::uint32_t data = at_end ? available : look;
        outcome.taken += data;
        const bool going_on = take_made(run, {here, data});
        reader_consume(reader, data);
        if (!going_on) {
            return;
        }
        if (at_end) {
            outcome.end = DataEnd::cut_off;
            return;
        }
    }
}

// The data from `input` a block at a time: stored, copied; else decoded.
template <typename Input>
static DataOutcome read_in_blocks(DataWorker& worker, DataRun& run, Input& input)
{
    if (run.entry.method == method_stored) {
        copy_stored(run, input);
        return run.outcome;
    }
    Decoder* decoder = begun_decoder(worker, run);
    if (decoder == nullptr) {
        return run.outcome;
    }
    decode_blocks(run, *decoder, input,
                  std::span<std::uint8_t>(worker.output, entry_data_block_bytes));
    return run.outcome;
}

DataOutcome entry_data_read_passing(DataWorker& worker, Reader& reader, const DataEntry& entry,
                                    const DataOutput* output)
{
    DataRun run{entry, output, DataOutcome{DataEnd::ended, 0, 0, 0, {}}};
    if (!start(worker, run)) {
        return run.outcome;
    }
    const bool sized = entry.compressed_size != decode_size_unknown;
    if (entry.method == method_stored && !sized) {
        pass_stored_open(run, reader);
        return run.outcome;
    }
    // LZMA without its end marker shows no end of its own.
    if (!sized && entry.method == lzma_method && (entry.flags & lzma_end_marker_flag) == 0) {
        run.outcome.end = DataEnd::untested;
        run.outcome.why = "LZMA data of open length without an end marker";
        return run.outcome;
    }
    PassingInput input{reader, sized ? entry.compressed_size : UINT64_MAX, false};
    return read_in_blocks(worker, run, input);
}

DataOutcome entry_data_read_fed(DataWorker& worker, DataFeed& feed, const DataEntry& entry,
                                const DataOutput* output)
{
    DataRun run{entry, output, DataOutcome{DataEnd::ended, 0, 0, 0, {}}};
    if (!start(worker, run)) {
        return run.outcome;
    }
    FedInput input{feed, entry.compressed_size, false};
    return read_in_blocks(worker, run, input);
}

DataResult entry_data_judge(const DataEntry& entry, const DataOutcome& outcome)
{
    switch (outcome.end) {
    case DataEnd::untested:
        return DataResult::not_tested;
    case DataEnd::failed:
        return DataResult::data_error;
    case DataEnd::cut_off:
        return DataResult::cut_off;
    case DataEnd::over:
        return DataResult::size_mismatch;
    case DataEnd::stopped:
        return DataResult::ok;
    case DataEnd::ended:
        break;
    }
    if ((entry.uncompressed_size != decode_size_unknown &&
         outcome.made != entry.uncompressed_size) ||
        (entry.compressed_size != decode_size_unknown && outcome.taken != entry.compressed_size)) {
        return DataResult::size_mismatch;
    }
    if (outcome.crc32 != entry.crc32) {
        return DataResult::crc_mismatch;
    }
    if (entry.central_known && outcome.made != entry.central_size) {
        return DataResult::size_mismatch;
    }
    return !entry.central_known || outcome.crc32 == entry.central_crc32 ? DataResult::ok
                                                                        : DataResult::crc_mismatch;
}
