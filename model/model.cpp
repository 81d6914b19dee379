#include "model/model.h"

#include "names/names.h"
#include "platform/os.h"
#include "runtime/exit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Each entry in 32 bytes, two to a cache line: what the window pays for its
// entries is mostly the memory they are written into. Values wider than
// their fields here (sizes and offsets past 4 GiB, a header and its fields
// past 64 KiB) are whole in a wide record beside it; the containers' path
// and the mode, which most entries have none of, are kept beside the
// records too. The name's length stands before its bytes in the arena.
struct Record {
    std::uint32_t uncompressed_size; // low 32 bits
    std::uint32_t compressed_size;
    std::uint32_t header_offset;
    std::uint32_t crc32;
    std::uint32_t name_place;
    std::uint16_t data_after_header; // data_offset - header_offset, low 16 bits
    std::uint16_t method;
    std::uint16_t flags;
    std::uint16_t mod_time;
    std::uint16_t mod_date;
    std::uint16_t marks;
};
static_assert(sizeof(Record) == 32);

// Bits of Record::marks.
constexpr unsigned uncompressed_known_bit = 0;
constexpr unsigned compressed_known_bit = 1;
constexpr unsigned descriptor_read_bit = 2;
constexpr unsigned zip64_bit = 3;
constexpr unsigned mode_known_bit = 4;
constexpr unsigned name_replaced_bit = 5;
constexpr unsigned name_printable_bit = 6;
constexpr unsigned fields_whole_bit = 7;
constexpr unsigned name_cut_bit = 8;
constexpr unsigned wide_bit = 9;
constexpr unsigned name_source_shift = 10; // 3 bits
constexpr unsigned verdict_shift = 13;     // 3 bits

// The upper halves of an entry's values, and the whole distance to its data.
struct Wide {
    std::uint32_t number;
    std::uint32_t uncompressed_high;
    std::uint32_t compressed_high;
    std::uint32_t header_offset_high;
    std::uint32_t data_after_header;
};

// An extra field's modification time; from dos, none.
struct KeptTime {
    std::int64_t mtime;
    TimeSource source;
};

// From entry `first` on, the entries stand in `nesting` (0: the top level),
// up to the next run.
struct NestingRun {
    std::uint32_t first;
    std::uint32_t nesting;
};

// Records and names go into regions that never move: no append copies what
// is kept before it. The first of each kind is small, its pages coming as
// they are written, so that a short listing takes little; the others are
// 2 MiB, aligned to it, and asked for in large pages: where the system has
// them, a region costs one fault rather than 512.
constexpr std::size_t first_region_bytes = 64 * 1024;
constexpr std::size_t region_bytes = 2 * 1024 * 1024;

struct FreeRegion {
    void operator()(void* region) const
    {
        std::free(region);
    }
};
using Region = std::unique_ptr<std::uint8_t[], FreeRegion>;

// The `number`th region of a kind (0 first); empty when memory is short.
Region region_for(std::size_t number)
{
    if (number == 0) {
        return Region(static_cast<std::uint8_t*>(std::malloc(first_region_bytes)));
    }
    Region region(static_cast<std::uint8_t*>(std::aligned_alloc(region_bytes, region_bytes)));
    if (region != nullptr) {
        platform_memory_prefer_large_pages(region.get(), region_bytes);
    }
    return region;
}

std::size_t bytes_of_region(std::size_t number)
{
    return number == 0 ? first_region_bytes : region_bytes;
}

constexpr std::uint32_t first_chunk_records = first_region_bytes / sizeof(Record);
constexpr unsigned chunk_shift = 16;
static_assert((std::size_t{1} << chunk_shift) * sizeof(Record) == region_bytes);

// A run never goes over two blocks: a place is the block's number in the
// high 11 bits and the offset within it in the low 21, so 2,047 blocks at
// most, the last number standing for no place. No run is longer than
// 256 KiB (the longest name is 192 KiB, three bytes for each of a name
// field's as a character set decodes it); one longer than the first block
// goes into the second.
constexpr unsigned block_shift = 21;
static_assert(std::size_t{1} << block_shift == region_bytes);
constexpr std::size_t most_blocks = (std::size_t{1} << (32 - block_shift)) - 1;
constexpr std::uint32_t no_place = 0xFFFFFFFF;
constexpr std::size_t longest_run = 256 * 1024;
// A name's length before it: one byte, or this and four more.
constexpr std::uint8_t long_name_mark = 0xFF;

struct Model {
    std::vector<Region> chunks; // of records
    std::uint32_t count;
    Record* next_record;        // where the next goes in the last chunk
    std::uint32_t records_left; // in the last chunk
    std::vector<Region> blocks; // of names and paths
    std::uint8_t* next_byte;    // where the next run goes in the last block
    std::uint32_t next_place;   // its place
    std::size_t bytes_left;     // in the last block
    std::size_t kept;           // bytes of names and paths kept
    std::vector<Wide> wides;    // by entry number
    std::vector<NestingRun> runs;
    std::vector<std::uint16_t> modes; // by entry, from the first whose mode is known
    std::vector<KeptTime> times;      // by entry, from the first with an extra field's time
    // The containers' paths: each nested archive's once, numbered from 1,
    // each where the views' facts can point at it until the reset. The last
    // as the walk gave it tells when an entry still stands in the same
    // archive as the one before.
    std::vector<std::unique_ptr<EntryNesting>> nestings;
    std::uint32_t last_nesting;
    std::string last_shown_prefix;
    std::uint8_t last_depth;
    bool last_stray;
};

} // namespace

static Model model;

void model_reset()
{
    model = Model{};
}

// How much of `bytes` is kept: all, or past model_whole_bytes at most
// model_cut_bytes; a UTF-8 run is cut before a character, not inside one.
[[gnu::noinline]] static std::size_t kept_length(std::span<const std::uint8_t> bytes, bool utf8)
{
    std::size_t length = bytes.size();
    if (model.kept >= model_whole_bytes && length > model_cut_bytes) {
        length = model_cut_bytes;
    }
    length = std::min(length, longest_run);
    if (utf8 && length < bytes.size()) {
        while (length > 0 && (bytes[length] & 0xC0) == 0x80) {
            --length;
        }
    }
    return length;
}

// A new block that holds `length` bytes; false when the arena has all the
// blocks a place can name, or memory is short.
[[gnu::noinline]] static bool add_block(std::size_t length)
{
    do {
        const std::size_t number = model.blocks.size();
        Region block = number < most_blocks ? region_for(number) : Region();
        if (block == nullptr) {
            return false;
        }
        model.next_byte = block.get();
        model.next_place = static_cast<std::uint32_t>(number << block_shift);
        model.bytes_left = bytes_of_region(number);
        model.blocks.push_back(std::move(block));
    } while (model.bytes_left < length);
    return true;
}

// Room for `length` bytes in the last block or a new one: where they go and
// their place, or nullptr when none can be had.
static std::uint8_t* room_for(std::size_t length, std::uint32_t* place)
{
    if (model.bytes_left < length && !add_block(length)) {
        return nullptr;
    }
    std::uint8_t* at = model.next_byte;
    *place = model.next_place;
    model.next_byte += length;
    model.next_place += static_cast<std::uint32_t>(length);
    model.bytes_left -= length;
    return at;
}

static const std::uint8_t* address_of(std::uint32_t place)
{
    return model.blocks[place >> block_shift].get() + (place & ((1u << block_shift) - 1));
}

// Keeps a name (as much of it as kept_length allows) after its length; its
// place, and whether it was cut. A name of printable ASCII, most names, is
// copied as the forms copy it, with no call for a few bytes.
[[gnu::always_inline]] static inline std::uint32_t keep_name(const EntryFacts& facts, bool* cut)
{
    const std::span<const std::uint8_t> bytes = facts.name;
    const std::size_t length = bytes.size() <= model_cut_bytes
                                   ? bytes.size()
                                   : kept_length(bytes, facts.name_source != NameSource::cp437);
    const std::size_t before = length < long_name_mark ? 1 : 5;
    std::uint32_t place = no_place;
    std::uint8_t* at = room_for(before + length, &place);
    if (at == nullptr) {
        *cut = !bytes.empty();
        return no_place;
    }
    *cut = length < bytes.size();
    if (before == 1) {
        *at++ = static_cast<std::uint8_t>(length);
    } else {
        *at++ = long_name_mark;
        const auto whole = static_cast<std::uint32_t>(length);
        std::memcpy(at, &whole, sizeof whole);
        at += sizeof whole;
    }
    if (facts.name_printable) {
        name_copy_printable(bytes.data(), length, reinterpret_cast<char*>(at));
    } else if (length != 0) {
        std::memcpy(at, bytes.data(), length);
    }
    model.kept += length;
    return place;
}

static std::span<const std::uint8_t> name_at(std::uint32_t place)
{
    if (place == no_place) {
        return {};
    }
    const std::uint8_t* at = address_of(place);
    std::uint32_t length = *at++;
    if (length == long_name_mark) {
        std::memcpy(&length, at, sizeof length);
        at += sizeof length;
    }
    return {at, length};
}

// The number of the containers' path of an entry that stands in `nesting`:
// the last one's while the walk is still in the same nested archive, else
// a new one.
[[gnu::noinline]] static std::uint32_t nesting_of(const EntryNesting& nesting)
{
    if (!model.nestings.empty() && nesting.depth == model.last_depth &&
        nesting.stray == model.last_stray && nesting.shown_prefix == model.last_shown_prefix) {
        return static_cast<std::uint32_t>(model.nestings.size());
    }
    const std::span<const std::uint8_t> prefix(
        reinterpret_cast<const std::uint8_t*>(nesting.shown_prefix.data()),
        nesting.shown_prefix.size());
    const std::size_t length = kept_length(prefix, true);
    std::uint32_t place = no_place;
    std::uint8_t* at = length != 0 ? room_for(length, &place) : nullptr;
    std::string_view shown;
    if (at != nullptr) {
        std::memcpy(at, prefix.data(), length);
        model.kept += length;
        shown = std::string_view(reinterpret_cast<const char*>(at), length);
    }
    model.nestings.push_back(std::make_unique<EntryNesting>(
        EntryNesting{nesting.depth, {}, shown, {}, {}, nesting.stray}));
    model.last_shown_prefix.assign(nesting.shown_prefix);
    model.last_depth = nesting.depth;
    model.last_stray = nesting.stray;
    return static_cast<std::uint32_t>(model.nestings.size());
}

// What the record of entry `number` has no room for: its wide values, the
// archive it stands in, its mode, its extra field's time.
[[gnu::noinline]] static void keep_beside(const EntryFacts& facts, std::uint32_t number, bool wide)
{
    if (wide) {
        model.wides.push_back(
            Wide{number, static_cast<std::uint32_t>(facts.uncompressed_size >> 32),
                 static_cast<std::uint32_t>(facts.compressed_size >> 32),
                 static_cast<std::uint32_t>(facts.header_offset >> 32),
                 static_cast<std::uint32_t>(facts.data_offset - facts.header_offset)});
    }
    const std::uint32_t nesting = facts.nesting != nullptr ? nesting_of(*facts.nesting) : 0;
    if (nesting != model.last_nesting) {
        model.runs.push_back(NestingRun{number, nesting});
        model.last_nesting = nesting;
    }
    if (facts.mode_known || !model.modes.empty()) {
        // The entries before the first known mode have none.
        model.modes.resize(number - 1);
        model.modes.push_back(facts.mode_known ? facts.mode : 0);
    }
    if (facts.mtime_source != TimeSource::dos || !model.times.empty()) {
        model.times.resize(number - 1, KeptTime{0, TimeSource::dos});
        model.times.push_back(KeptTime{facts.mtime, facts.mtime_source});
    }
}

static std::uint16_t marks_of(const EntryFacts& facts, bool name_cut, bool wide)
{
    const auto at = [](bool fact, unsigned bit) { return unsigned{fact} << bit; };
    return static_cast<std::uint16_t>(
        at(facts.uncompressed_known, uncompressed_known_bit) |
        at(facts.compressed_known, compressed_known_bit) |
        at(facts.descriptor_read, descriptor_read_bit) | at(facts.zip64_record, zip64_bit) |
        at(facts.mode_known, mode_known_bit) | at(facts.name_replaced, name_replaced_bit) |
        at(facts.name_printable, name_printable_bit) | at(facts.fields_whole, fields_whole_bit) |
        at(name_cut, name_cut_bit) | at(wide, wide_bit) |
        static_cast<unsigned>(facts.name_source) << name_source_shift);
}

// A new chunk of records once the last is full.
[[gnu::noinline]] static void add_chunk()
{
    const std::size_t number = model.chunks.size();
    Region chunk = region_for(number);
    if (chunk == nullptr) {
        runtime_error(error_no_memory);
    }
    model.next_record = reinterpret_cast<Record*>(chunk.get());
    model.records_left = static_cast<std::uint32_t>(bytes_of_region(number) / sizeof(Record));
    model.chunks.push_back(std::move(chunk));
}

std::uint32_t model_append(const EntryFacts& facts)
{
    if (model.records_left == 0) {
        add_chunk();
    }
    Record& record = *model.next_record++;
    --model.records_left;
    const std::uint32_t number = ++model.count;
    bool cut = false;
    record.name_place = keep_name(facts, &cut);
    const std::uint64_t data_after_header = facts.data_offset - facts.header_offset;
    const bool wide =
        ((facts.uncompressed_size | facts.compressed_size | facts.header_offset) >> 32) != 0 ||
        data_after_header > 0xFFFF;
    record.uncompressed_size = static_cast<std::uint32_t>(facts.uncompressed_size);
    record.compressed_size = static_cast<std::uint32_t>(facts.compressed_size);
    record.header_offset = static_cast<std::uint32_t>(facts.header_offset);
    record.crc32 = facts.descriptor_read ? facts.descriptor_crc32 : facts.crc32;
    record.data_after_header = static_cast<std::uint16_t>(data_after_header);
    record.method = facts.method;
    record.flags = facts.flags;
    record.mod_time = facts.mod_time;
    record.mod_date = facts.mod_date;
    record.marks = marks_of(facts, cut, wide);
    if (wide || facts.nesting != nullptr || model.last_nesting != 0 || facts.mode_known ||
        !model.modes.empty() || facts.mtime_source != TimeSource::dos || !model.times.empty()) {
        keep_beside(facts, number, wide);
    }
    return number;
}

std::uint32_t model_count()
{
    return model.count;
}

static const Record& record_of(std::uint32_t number)
{
    std::uint32_t index = number - 1;
    std::size_t chunk = 0;
    if (index >= first_chunk_records) {
        index -= first_chunk_records;
        chunk = 1 + (index >> chunk_shift);
        index &= (1u << chunk_shift) - 1;
    }
    return reinterpret_cast<const Record*>(model.chunks[chunk].get())[index];
}

static std::uint32_t nesting_at(std::uint32_t number)
{
    const auto after =
        std::upper_bound(model.runs.begin(), model.runs.end(), number,
                         [](std::uint32_t n, const NestingRun& run) { return n < run.first; });
    return after == model.runs.begin() ? 0 : (after - 1)->nesting;
}

static bool marked(const Record& record, unsigned bit)
{
    return (record.marks >> bit & 1) != 0;
}

ModelEntry model_entry(std::uint32_t number)
{
    const Record& record = record_of(number);
    ModelEntry entry{};
    entry.uncompressed_size = record.uncompressed_size;
    entry.compressed_size = record.compressed_size;
    entry.header_offset = record.header_offset;
    std::uint64_t data_after_header = record.data_after_header;
    if (marked(record, wide_bit)) {
        const Wide& wide =
            *std::lower_bound(model.wides.begin(), model.wides.end(), number,
                              [](const Wide& kept, std::uint32_t n) { return kept.number < n; });
        entry.uncompressed_size |= std::uint64_t{wide.uncompressed_high} << 32;
        entry.compressed_size |= std::uint64_t{wide.compressed_high} << 32;
        entry.header_offset |= std::uint64_t{wide.header_offset_high} << 32;
        data_after_header = wide.data_after_header;
    }
    entry.data_offset = entry.header_offset + data_after_header;
    entry.crc32 = record.crc32;
    entry.nesting = model.runs.empty() ? 0 : nesting_at(number);
    entry.method = record.method;
    entry.flags = record.flags;
    entry.mod_time = record.mod_time;
    entry.mod_date = record.mod_date;
    entry.mode_known = marked(record, mode_known_bit);
    entry.mode = entry.mode_known ? model.modes[number - 1] : 0;
    const KeptTime time =
        number <= model.times.size() ? model.times[number - 1] : KeptTime{0, TimeSource::dos};
    entry.mtime = time.mtime;
    entry.mtime_source = time.source;
    entry.name_source = static_cast<NameSource>(record.marks >> name_source_shift & 7);
    entry.depth = entry.nesting != 0 ? model.nestings[entry.nesting - 1]->depth : 0;
    entry.verdict = static_cast<std::uint8_t>(record.marks >> verdict_shift & 7);
    entry.uncompressed_known = marked(record, uncompressed_known_bit);
    entry.compressed_known = marked(record, compressed_known_bit);
    entry.descriptor_read = marked(record, descriptor_read_bit);
    // The forms' own reading (out/entry_details.h): a streamed entry's
    // header holds 0 where its CRC-32 was not known yet.
    entry.crc_known =
        (entry.flags & entry_flag_descriptor) == 0 || entry.descriptor_read || entry.crc32 != 0;
    entry.zip64_record = marked(record, zip64_bit);
    entry.name_replaced = marked(record, name_replaced_bit);
    entry.name_printable = marked(record, name_printable_bit);
    entry.fields_whole = marked(record, fields_whole_bit);
    return entry;
}

ModelName model_name(std::uint32_t number)
{
    const Record& record = record_of(number);
    const auto source = static_cast<NameSource>(record.marks >> name_source_shift & 7);
    return ModelName{name_at(record.name_place), source != NameSource::cp437,
                     marked(record, name_cut_bit)};
}

std::string_view model_containers(std::uint32_t number)
{
    const std::uint32_t nesting = model.runs.empty() ? 0 : nesting_at(number);
    return nesting != 0 ? model.nestings[nesting - 1]->shown_prefix : std::string_view();
}

EntryFacts model_facts(std::uint32_t number)
{
    const ModelEntry entry = model_entry(number);
    EntryFacts facts{};
    facts.name = model_name(number).bytes;
    facts.name_source = entry.name_source;
    facts.name_replaced = entry.name_replaced;
    facts.name_printable = entry.name_printable;
    facts.fields_whole = entry.fields_whole;
    facts.compressed_size = entry.compressed_size;
    facts.uncompressed_size = entry.uncompressed_size;
    facts.compressed_known = entry.compressed_known;
    facts.uncompressed_known = entry.uncompressed_known;
    facts.zip64_record = entry.zip64_record;
    facts.descriptor_read = entry.descriptor_read;
    facts.flags = entry.flags;
    facts.method = entry.method;
    facts.mod_time = entry.mod_time;
    facts.mod_date = entry.mod_date;
    facts.crc32 = entry.crc32;
    facts.descriptor_crc32 = entry.crc32;
    facts.header_offset = entry.header_offset;
    facts.data_offset = entry.data_offset;
    facts.mode_known = entry.mode_known;
    facts.mode = entry.mode;
    facts.mtime = entry.mtime;
    facts.mtime_source = entry.mtime_source;
    facts.nesting = entry.nesting != 0 ? model.nestings[entry.nesting - 1].get() : nullptr;
    return facts;
}

std::size_t model_bytes()
{
    std::size_t bytes =
        model.nestings.size() * sizeof(EntryNesting) +
        model.nestings.capacity() * sizeof(model.nestings[0]) +
        (model.chunks.capacity() + model.blocks.capacity()) * sizeof(Region) +
        model.wides.capacity() * sizeof(Wide) + model.runs.capacity() * sizeof(NestingRun) +
        model.modes.capacity() * sizeof(std::uint16_t) + model.times.capacity() * sizeof(KeptTime);
    for (std::size_t number = 0; number < model.chunks.size(); ++number) {
        bytes += bytes_of_region(number);
    }
    for (std::size_t number = 0; number < model.blocks.size(); ++number) {
        bytes += bytes_of_region(number);
    }
    return bytes;
}
