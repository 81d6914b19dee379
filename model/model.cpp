#include "model/model.h"

#include "names/names.h"
#include "platform/os.h"
#include "runtime/exit.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Records and names go into regions that never move: no append copies what
// is kept before it. The first of each kind is small, its pages coming as
// they are written, so that a short listing takes little; the others are
// 2 MiB, aligned to it, and asked for in large pages: where the system has
// them, a region costs one fault rather than 512, and those faults were
// most of what a window of 65,535 entries paid for the model's memory.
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

constexpr std::uint32_t first_chunk_entries = first_region_bytes / sizeof(ModelEntry);
constexpr unsigned chunk_shift = 15;
constexpr std::uint32_t chunk_entries = std::uint32_t{1} << chunk_shift;
static_assert(chunk_entries * sizeof(ModelEntry) == region_bytes);

// A name never goes over two blocks: a place is the block's number in the
// high 11 bits and the offset within it in the low 21, so 2,048 blocks at
// most. No run kept is longer than 256 KiB (the longest name is 192 KiB,
// three bytes for each of a name field's as a character set decodes it);
// one longer than the first block goes into the second.
constexpr unsigned block_shift = 21;
static_assert(std::size_t{1} << block_shift == region_bytes);
constexpr std::size_t most_blocks = std::size_t{1} << (32 - block_shift);
constexpr std::size_t longest_run = 256 * 1024;

// One run of bytes kept in the arena.
struct Kept {
    std::uint32_t place;
    std::uint32_t length;
    bool cut;
};

struct Model {
    std::vector<Region> chunks; // of records
    std::uint32_t count;
    ModelEntry* next_slot;      // where the next record goes in the last chunk
    std::uint32_t slots_left;   // in the last chunk
    std::vector<Region> blocks; // of names and paths
    std::uint8_t* next_byte;    // where the next run goes in the last block
    std::uint32_t next_place;   // its place
    std::size_t bytes_left;     // in the last block
    std::size_t kept;           // bytes kept in all blocks
    // The containers' paths: each nested archive's once, its entries
    // numbering it from 1. The facts' nesting of the last, as the walk gave
    // it, tells when the next entry still stands in the same archive.
    std::deque<EntryNesting> nestings;
    std::string last_shown_prefix;
    std::uint8_t last_depth;
    bool last_stray;
};

} // namespace

static Model model;

void model_reset()
{
    model.chunks.clear();
    model.chunks.shrink_to_fit();
    model.count = 0;
    model.next_slot = nullptr;
    model.slots_left = 0;
    model.blocks.clear();
    model.blocks.shrink_to_fit();
    model.next_byte = nullptr;
    model.next_place = 0;
    model.bytes_left = 0;
    model.kept = 0;
    model.nestings.clear();
    model.last_shown_prefix.clear();
    model.last_depth = 0;
    model.last_stray = false;
}

// How much of `bytes` is kept: all, or past model_whole_bytes at most
// model_cut_bytes; a UTF-8 run is cut before a character, not inside one.
[[gnu::noinline]] static std::size_t kept_length(std::span<const std::uint8_t> bytes, bool utf8)
{
    std::size_t length = bytes.size();
    if (model.kept >= model_whole_bytes && length > model_cut_bytes) {
        length = model_cut_bytes;
    }
    if (length > longest_run) {
        length = longest_run;
    }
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

// Copies what is kept of `bytes` into the last block, or a new one; once no
// block can be added, nothing more is kept. A name of printable ASCII, most
// names, is copied as the forms copy it, with no call for a few bytes.
[[gnu::always_inline]] static inline Kept keep(std::span<const std::uint8_t> bytes, bool utf8,
                                               bool printable)
{
    const std::size_t length =
        bytes.size() <= model_cut_bytes ? bytes.size() : kept_length(bytes, utf8);
    if (length == 0 || (model.bytes_left < length && !add_block(length))) {
        return Kept{0, 0, !bytes.empty()};
    }
    const Kept kept{model.next_place, static_cast<std::uint32_t>(length), length < bytes.size()};
    if (printable) {
        name_copy_printable(bytes.data(), length, reinterpret_cast<char*>(model.next_byte));
    } else {
        std::memcpy(model.next_byte, bytes.data(), length);
    }
    model.next_byte += length;
    model.next_place += static_cast<std::uint32_t>(length);
    model.bytes_left -= length;
    model.kept += length;
    return kept;
}

static const std::uint8_t* address_of(std::uint32_t place)
{
    return model.blocks[place >> block_shift].get() + (place & ((1u << block_shift) - 1));
}

// Where record `index` (from 0) stands.
static ModelEntry* slot(std::uint32_t index)
{
    std::size_t chunk = 0;
    if (index >= first_chunk_entries) {
        index -= first_chunk_entries;
        chunk = 1 + (index >> chunk_shift);
        index &= chunk_entries - 1;
    }
    return reinterpret_cast<ModelEntry*>(model.chunks[chunk].get()) + index;
}

static std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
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
    const Kept path = keep(bytes_of(nesting.shown_prefix), true, false);
    const std::string_view shown(
        path.length != 0 ? reinterpret_cast<const char*>(address_of(path.place)) : "", path.length);
    model.nestings.push_back(EntryNesting{nesting.depth, {}, shown, {}, {}, nesting.stray});
    model.last_shown_prefix.assign(nesting.shown_prefix);
    model.last_depth = nesting.depth;
    model.last_stray = nesting.stray;
    return static_cast<std::uint32_t>(model.nestings.size());
}

static std::uint16_t marks_of(const EntryFacts& facts, bool name_cut)
{
    // The forms' own reading (out/entry_details.h): a streamed entry's
    // header holds 0 where its CRC-32 was not known yet.
    const bool crc_known =
        (facts.flags & entry_flag_descriptor) == 0 || facts.descriptor_read || facts.crc32 != 0;
    const auto at = [](bool fact, unsigned bit) { return unsigned{fact} << bit; };
    return static_cast<std::uint16_t>(
        at(facts.uncompressed_known, model_uncompressed_known_bit) |
        at(facts.compressed_known, model_compressed_known_bit) |
        at(crc_known, model_crc_known_bit) | at(facts.descriptor_read, model_descriptor_read_bit) |
        at(facts.zip64_record, model_zip64_bit) | at(facts.mode_known, model_mode_known_bit) |
        at(facts.name_replaced, model_name_replaced_bit) |
        at(facts.name_printable, model_name_printable_bit) |
        at(facts.fields_whole, model_fields_whole_bit) | at(name_cut, model_name_cut_bit) |
        static_cast<unsigned>(facts.uncompressed_from) << model_uncompressed_from_shift |
        static_cast<unsigned>(facts.compressed_from) << model_compressed_from_shift);
}

// A new chunk of records once the last is full.
[[gnu::noinline]] static void add_chunk()
{
    const std::size_t number = model.chunks.size();
    Region chunk = region_for(number);
    if (chunk == nullptr) {
        runtime_error(error_no_memory);
    }
    model.next_slot = reinterpret_cast<ModelEntry*>(chunk.get());
    model.slots_left = static_cast<std::uint32_t>(bytes_of_region(number) / sizeof(ModelEntry));
    model.chunks.push_back(std::move(chunk));
}

std::uint32_t model_append(const EntryFacts& facts)
{
    if (model.slots_left == 0) {
        add_chunk();
    }
    ModelEntry& entry = *model.next_slot++;
    --model.slots_left;
    const Kept name =
        keep(facts.name, facts.name_source != NameSource::cp437, facts.name_printable);
    entry.uncompressed_size = facts.uncompressed_size;
    entry.compressed_size = facts.compressed_size;
    entry.header_offset = facts.header_offset;
    entry.data_offset = facts.data_offset;
    entry.crc32 = facts.descriptor_read ? facts.descriptor_crc32 : facts.crc32;
    entry.name_place = name.place;
    entry.name_length = name.length;
    entry.method = facts.method;
    entry.flags = facts.flags;
    entry.mod_time = facts.mod_time;
    entry.mod_date = facts.mod_date;
    entry.mode = facts.mode_known ? facts.mode : 0;
    entry.marks = marks_of(facts, name.cut);
    entry.name_source = facts.name_source;
    entry.nesting = 0;
    entry.depth = 0;
    if (facts.nesting != nullptr) {
        entry.nesting = nesting_of(*facts.nesting);
        entry.depth = facts.nesting->depth;
    }
    entry.verdict = 0;
    return ++model.count;
}

std::uint32_t model_count()
{
    return model.count;
}

const ModelEntry& model_entry(std::uint32_t number)
{
    return *slot(number - 1);
}

ModelName model_name(std::uint32_t number)
{
    const ModelEntry& entry = model_entry(number);
    const std::span<const std::uint8_t> bytes =
        entry.name_length != 0 ? std::span(address_of(entry.name_place), entry.name_length)
                               : std::span<const std::uint8_t>();
    return ModelName{bytes, entry.name_source != NameSource::cp437,
                     (entry.marks & model_name_cut) != 0};
}

std::string_view model_containers(std::uint32_t number)
{
    const ModelEntry& entry = model_entry(number);
    return entry.nesting != 0 ? model.nestings[entry.nesting - 1].shown_prefix : std::string_view();
}

EntryFacts model_facts(std::uint32_t number)
{
    const ModelEntry& entry = model_entry(number);
    const auto marked = [&](std::uint16_t bit) { return (entry.marks & bit) != 0; };
    EntryFacts facts{};
    facts.name = model_name(number).bytes;
    facts.name_source = entry.name_source;
    facts.name_replaced = marked(model_name_replaced);
    facts.name_printable = marked(model_name_printable);
    facts.fields_whole = marked(model_fields_whole);
    facts.compressed_size = entry.compressed_size;
    facts.uncompressed_size = entry.uncompressed_size;
    facts.compressed_from =
        static_cast<SizeSource>((entry.marks >> model_compressed_from_shift) & 3);
    facts.uncompressed_from =
        static_cast<SizeSource>((entry.marks >> model_uncompressed_from_shift) & 3);
    facts.compressed_known = marked(model_compressed_known);
    facts.uncompressed_known = marked(model_uncompressed_known);
    facts.zip64_record = marked(model_zip64);
    facts.descriptor_read = marked(model_descriptor_read);
    facts.flags = entry.flags;
    facts.method = entry.method;
    facts.mod_time = entry.mod_time;
    facts.mod_date = entry.mod_date;
    facts.crc32 = entry.crc32;
    facts.descriptor_crc32 = entry.crc32;
    facts.header_offset = entry.header_offset;
    facts.data_offset = entry.data_offset;
    facts.mode_known = marked(model_mode_known);
    facts.mode = entry.mode;
    facts.nesting = entry.nesting != 0 ? &model.nestings[entry.nesting - 1] : nullptr;
    return facts;
}

std::size_t model_bytes()
{
    std::size_t bytes = model.nestings.size() * sizeof(EntryNesting) +
                        (model.chunks.capacity() + model.blocks.capacity()) * sizeof(Region);
    for (std::size_t number = 0; number < model.chunks.size(); ++number) {
        bytes += bytes_of_region(number);
    }
    for (std::size_t number = 0; number < model.blocks.size(); ++number) {
        bytes += bytes_of_region(number);
    }
    return bytes;
}
