#include "zip/walk_nested.h"

#include "names/decoded_name.h"
#include "names/names.h"
#include "out/entry_details.h"
#include "out/messages.h"
#include "platform/little_endian.h"
#include "zip/records.h"

#include <new>

constexpr std::uint16_t method_stored = 0;
constexpr std::uint16_t method_deflated = 8;

// The first read of deflated data for the look at its start; most streams
// give their first 4 bytes from far fewer. Past the larger look, a start
// that still gives none is taken for no archive.
constexpr std::uint32_t first_look_bytes = 1024;
constexpr std::uint32_t last_look_bytes = 65536;

// The method's name as the verbose form shows it: "BZip2", "Unk:077".
static std::string method_name(std::uint16_t method)
{
    const MethodNames* names = method_names_of(method);
    if (names != nullptr) {
        return std::string(names->verbose);
    }
    std::string number = std::to_string(method);
    return "Unk:" + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
}

// The names that mark an archive for the message about one not opened.
constexpr std::string_view archive_suffixes[] = {
    ".zip", ".jar", ".war", ".ear", ".aar", ".apk", ".whl", ".nupkg", ".egg", ".jmod",
};

void nested_prepare(NestedListing& listing, std::uint64_t limit)
{
    listing.limit = limit;
    // The containers' names are pointed at while deeper ones are added: they
    // must never move.
    listing.containers.reserve(nested_depth_limit);
    if (listing.peek == nullptr) {
        listing.peek.reset(reader_inflation_create());
    }
}

void nested_release(NestedListing& listing)
{
    listing.levels.clear();
    listing.peek.reset();
}

void nested_start(NestedListing& listing, const Reader& reader, std::string_view path,
                  NestedPlace& top)
{
    listing.budget = InflateBudget{listing.limit, false};
    listing.stopped = listing.budget_reported = listing.incomplete = false;
    listing.entries = 0;
    listing.containers.clear();
    top.path = path;
    top.nesting = EntryNesting{};
    top.shown_prefix.clear();
    top.decoded_prefix.clear();
    top.raw_prefix.clear();
    top.depth = 0;
    top.positional = !reader.source.stream;
    top.inflating = false;
    top.handle = reader.source.handle;
    top.file_begin = 0;
    top.size = reader.source.size;
}

void nested_end(const NestedListing& listing, WalkResult& result)
{
    result.entries += listing.entries;
    result.nested_incomplete = listing.incomplete;
}

static bool ends_with_archive_suffix(std::span<const std::uint8_t> name)
{
    for (const std::string_view suffix : archive_suffixes) {
        if (name.size() < suffix.size()) {
            continue;
        }
        const std::uint8_t* tail = name.data() + name.size() - suffix.size();
        bool same = true;
        for (std::size_t i = 0; i < suffix.size() && same; ++i) {
            const std::uint8_t byte = tail[i];
            same = (byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte) == suffix[i];
        }
        if (same) {
            return true;
        }
    }
    return false;
}

// Where the look at an entry's data starts.
struct DataStart {
    const NestedPlace& place;
    Reader& reader;
    const EntryFacts& facts;
    bool data_ahead; // the reader stands at the data
};

// The first bytes of the entry's data, `want` of them where the data has
// that many, the reader left where it was: from its buffer when they are
// there; else, in place, read by position (a large entry's data is not read
// into the buffer for a look at its start), and in a stream read on into
// the buffer, as the walk reads it anyway.
static std::span<const std::uint8_t> data_start(NestedListing& listing, const DataStart& at,
                                                std::uint32_t want)
{
    const NestedPlace& place = at.place;
    const EntryFacts& facts = at.facts;
    if (facts.compressed_known && facts.compressed_size < want) {
        want = static_cast<std::uint32_t>(facts.compressed_size);
    }
    if (at.data_ahead && reader_available(at.reader) >= want) {
        return {reader_here(at.reader), want};
    }
    if (!place.positional) {
        return {reader_here(at.reader), reader_fill(at.reader, want)};
    }
    if (facts.data_offset >= place.size) {
        return {};
    }
    if (place.size - facts.data_offset < want) {
        want = static_cast<std::uint32_t>(place.size - facts.data_offset);
    }
    const std::uint32_t got = file_read_at(place.handle, listing.peek_bytes.data(), want,
                                           place.file_begin + facts.data_offset);
    return {listing.peek_bytes.data(), got};
}

// Whether the entry's data, inflated when deflated, starts with a local
// header's signature.
static bool starts_as_archive(NestedListing& listing, const DataStart& at)
{
    const EntryFacts& facts = at.facts;
    if ((facts.compressed_known && facts.compressed_size < 4) ||
        (facts.uncompressed_known && facts.uncompressed_size < local_header_bytes)) {
        return false;
    }
    if (facts.method == method_stored) {
        const std::span<const std::uint8_t> first = data_start(listing, at, 4);
        return first.size() == 4 && get_u32(first.data()) == signature_local_header;
    }
    if (listing.peek == nullptr) {
        return false;
    }
    for (std::uint32_t want = first_look_bytes;; want = last_look_bytes) {
        const std::span<const std::uint8_t> in = data_start(listing, at, want);
        std::uint8_t first[4];
        bool wants_more = false;
        if (reader_inflate_start(listing.peek.get(), in, first, 4, &wants_more) == 4) {
            return get_u32(first) == signature_local_header;
        }
        if (!wants_more || in.size() < want || want == last_look_bytes) {
            return false;
        }
    }
}

NestedStep nested_step(NestedListing& listing, const NestedPlace& place, Reader& reader,
                       const EntryFacts& facts, bool data_ahead)
{
    if (!facts.fields_whole) {
        return NestedStep::pass;
    }
    if ((facts.flags & entry_flag_encrypted) != 0 ||
        (facts.method != method_stored && facts.method != method_deflated)) {
        return ends_with_archive_suffix(facts.name) ? NestedStep::unlisted : NestedStep::pass;
    }
    if (listing.stopped || (!data_ahead && !place.positional) ||
        !starts_as_archive(listing, DataStart{place, reader, facts, data_ahead})) {
        return NestedStep::pass;
    }
    if (place.depth >= nested_depth_limit) {
        return NestedStep::too_deep;
    }
    const bool stored = facts.method == method_stored;
    if (place.positional) {
        // In place the data can be read again after the walk has passed it,
        // its descriptor (and so its length) read.
        return stored || !facts.compressed_known || !data_ahead ? NestedStep::in_place
                                                                : NestedStep::streaming;
    }
    return stored && !facts.compressed_known ? NestedStep::unknown_size : NestedStep::streaming;
}

void nested_mark(const NestedPlace& place, EntryFacts& facts)
{
    facts.nesting = place.depth > 0 ? &place.nesting : nullptr;
}

// The entry's name as UTF-8 shown safely, for paths.
static std::string shown_name(const EntryFacts& facts)
{
    std::string name(3 * facts.name.size() + 4, '\0');
    std::size_t columns = 0;
    name.resize(
        name_to_utf8(facts.name, entry_name_encoding(facts), name.data(), SIZE_MAX, &columns));
    return name;
}

// The whole path of the entry, for messages.
static std::string entry_path(const NestedPlace& place, const EntryFacts& facts)
{
    const std::string outer = place.depth == 0 ? name_display_utf8(place.path) : place.path;
    return outer + "!/" + shown_name(facts);
}

void nested_tell(NestedListing& listing, const NestedPlace& place, const EntryFacts& facts,
                 NestedStep step)
{
    if (step == NestedStep::unlisted) {
        const bool encrypted = (facts.flags & entry_flag_encrypted) != 0;
        message_about(entry_path(place, facts),
                      "nested archive not listed: " +
                          (encrypted ? std::string("encrypted") : method_name(facts.method)));
    } else if (step == NestedStep::unknown_size) {
        message_about(entry_path(place, facts),
                      "nested archive not listed: its size is unknown in a stream");
    } else if (step == NestedStep::too_deep) {
        message_about(entry_path(place, facts),
                      "nested listing stopped at depth " + std::to_string(nested_depth_limit));
        listing.stopped = listing.incomplete = true;
    }
}

// The level whose entries are at `depth`, made when first needed.
static NestedLevel* level_at(NestedListing& listing, std::uint8_t depth)
{
    while (listing.levels.size() < depth) {
        std::unique_ptr<NestedLevel> level(new (std::nothrow) NestedLevel());
        if (level == nullptr) {
            return nullptr;
        }
        listing.levels.push_back(std::move(level));
    }
    return listing.levels[depth - 1u].get();
}

NestedLevel* nested_open(NestedListing& listing, const NestedPlace& place, Reader& parent,
                         const EntryFacts& facts, NestedStep step)
{
    const bool deflated = facts.method == method_deflated;
    // Only a deflate stream shows where it ends.
    if (!facts.compressed_known && (step == NestedStep::in_place || !deflated)) {
        return nullptr;
    }
    NestedLevel* level = level_at(listing, static_cast<std::uint8_t>(place.depth + 1));
    if (level == nullptr) {
        return nullptr;
    }
    if (deflated && level->inflation == nullptr) {
        level->inflation.reset(reader_inflation_create());
        if (level->inflation == nullptr) {
            return nullptr;
        }
    }
    const std::string name = shown_name(facts);
    NestedPlace& child = level->place;
    child.path = entry_path(place, facts);
    bool stray = false;
    std::string decoded = decoded_name_text(decoded_name_of(facts), &stray);
    child.shown_prefix = place.shown_prefix + name + "!/";
    child.decoded_prefix = place.decoded_prefix + decoded + "!/";
    child.raw_prefix = place.raw_prefix;
    child.raw_prefix.append(reinterpret_cast<const char*>(facts.header_name.data()),
                            facts.header_name.size());
    child.raw_prefix += "!/";
    child.depth = static_cast<std::uint8_t>(place.depth + 1);
    child.positional = !deflated && step == NestedStep::in_place;
    child.inflating = deflated || place.inflating;
    child.handle = place.handle;
    child.file_begin = place.file_begin + facts.data_offset;
    child.size = 0;
    if (step == NestedStep::in_place) {
        const std::uint64_t room =
            facts.data_offset < place.size ? place.size - facts.data_offset : 0;
        child.size = facts.compressed_size < room ? facts.compressed_size : room;
        Reader& bytes = deflated ? level->input : level->reader;
        reader_begin_range(bytes, place.handle, child.file_begin, child.size);
        if (deflated) {
            reader_begin_inflated(level->reader, level->input, level->inflation.get(), child.size,
                                  false, &listing.budget);
        }
    } else if (deflated) {
        reader_begin_inflated(level->reader, parent, level->inflation.get(), facts.compressed_size,
                              !facts.compressed_known, &listing.budget);
    } else {
        reader_begin_through(level->reader, parent, facts.compressed_size);
    }
    listing.containers.push_back(std::move(decoded));
    child.nesting =
        EntryNesting{child.depth,        {listing.containers.data(), child.depth},
                     child.shown_prefix, child.decoded_prefix,
                     child.raw_prefix,   place.nesting.stray || stray || facts.name_replaced};
    return level;
}

// The limit in the largest unit of 1,024 that divides it: "4 GiB".
static std::string limit_text(std::uint64_t limit)
{
    constexpr std::string_view units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    std::size_t unit = 0;
    while (limit >= 1024 && limit % 1024 == 0) {
        limit /= 1024;
        ++unit;
    }
    return std::to_string(limit) + " " + std::string(units[unit]);
}

// Once an inflation has been refused, one message, naming the archive being
// listed when it was, and nothing more is opened.
static void tell_budget_spent(NestedListing& listing, const NestedPlace& place)
{
    if (listing.budget.spent && !listing.budget_reported) {
        message_about(place.path,
                      "nested listing stopped after " + limit_text(listing.limit) + " inflated");
        listing.budget_reported = listing.stopped = listing.incomplete = true;
    }
}

void nested_finish(NestedListing& listing, NestedLevel& level, WalkProgress& progress)
{
    tell_budget_spent(listing, level.place);
    const bool damaged = level.reader.source.kind == SourceKind::inflate &&
                         reader_inflation_state(level.inflation.get()) == InflateState::damaged;
    if (listing.budget.spent && level.place.inflating) {
        // Its bytes stopped with the budget, which has been said.
        progress.result.end_offset = reader_offset(level.reader);
    } else if (damaged && progress.result.end == WalkEnd::cut_off) {
        progress.result.end_offset = reader_offset(level.reader);
        message_about(level.place.path, "damaged compressed data");
    } else {
        walk_finish(level.reader, level.place.path, progress);
    }
    if (!walk_listed_whole(progress.result)) {
        listing.incomplete = true;
    }
    listing.entries += progress.result.entries;
}

std::uint64_t nested_close(NestedListing& listing, NestedLevel& level, EntryFacts& facts)
{
    listing.containers.pop_back();
    ReadSource& source = level.reader.source;
    if (source.kind == SourceKind::range || source.parent == &level.input) {
        return 0;
    }
    if (source.kind == SourceKind::inflate && source.open_length) {
        // The data ends where the deflate stream does: inflated on to there,
        // into the buffer that is no longer wanted.
        while (reader_source_read(source, level.reader.buffer, reader_block_bytes) > 0) {
        }
        tell_budget_spent(listing, level.place);
        if (reader_inflation_state(level.inflation.get()) == InflateState::ended) {
            facts.compressed_size = source.taken;
        }
    }
    return source.taken;
}
