#include "zip/walk_nested.h"

#include "names/decoded_name.h"
#include "names/names.h"
#include "platform/little_endian.h"
#include "zip/entry_names.h"
#include "zip/methods.h"
#include "zip/signatures.h"
#include "zip/source_range.h"
#include "zip/source_through.h"

#include <new>

// The first read of deflated data for the look at its start; most streams
// give their first 4 bytes from far fewer. Past the larger look, a start
// that still gives none is taken for no archive.
constexpr std::uint32_t first_look_bytes = nested_first_look_bytes;
constexpr std::uint32_t last_look_bytes = 65536;

// The names that mark an archive for the message about one not opened.
constexpr std::string_view archive_suffixes[] = {
    ".zip", ".jar", ".war", ".ear", ".aar", ".apk", ".whl", ".nupkg", ".egg", ".jmod",
};

void nested_prepare(NestedListing& listing, std::uint64_t limit, std::uint64_t hold_limit)
{
    listing.limit = limit;
    listing.caller_reads_data = false;
    nested_hold_reset(listing.hold, hold_limit);
    // The containers' names are pointed at while deeper ones are added: they
    // must never move.
    listing.containers.reserve(nested_depth_limit);
    if (listing.peek == nullptr) {
        listing.peek.reset(inflation_create());
    }
}

void nested_release(NestedListing& listing)
{
    listing.levels.clear();
    listing.peek.reset();
}

void nested_begin(NestedListing& listing, Walker& top)
{
    const Reader& reader = *top.reader;
    listing.budget = InflateBudget{listing.limit, false};
    listing.stopped = listing.budget_reported = listing.incomplete = false;
    listing.entries = 0;
    listing.containers.clear();
    listing.depth = 0;
    listing.top = &top;
    listing.after = NestedAfter::nothing;
    listing.told.items.clear();
    listing.told.next = 0;
    listing.facts = nullptr;
    listing.data_pending = false;
    listing.data_reader = nullptr;
    nested_hold_reset(listing.hold, listing.hold.limit);
    listing.behind = WalkItem::end;
    listing.file = reader.source;
    NestedPlace& place = listing.top_place;
    place.inner.clear();
    place.nesting = EntryNesting{};
    place.shown_prefix.clear();
    place.decoded_prefix.clear();
    place.raw_prefix.clear();
    place.depth = 0;
    place.positional = !reader.source.stream;
    place.inflating = false;
    place.file_begin = 0;
    place.size = reader.source.size;
}

WalkResult nested_result(const NestedListing& listing)
{
    WalkResult result = listing.top->progress.result;
    result.entries += listing.entries;
    result.nested_incomplete = listing.incomplete;
    return result;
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
    const std::uint32_t got = source_read_fully_at(
        listing.file, place.file_begin + facts.data_offset, listing.peek_bytes.data(), want);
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
        if (inflation_peek(listing.peek.get(), in, first, 4, &wants_more) == 4) {
            return get_u32(first) == signature_local_header;
        }
        if (!wants_more || in.size() < want || want == last_look_bytes) {
            return false;
        }
    }
}

static NestedStep nested_step(NestedListing& listing, const NestedPlace& place, Reader& reader,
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

static void nested_mark(const NestedPlace& place, EntryFacts& facts)
{
    facts.nesting = place.depth > 0 ? &place.nesting : nullptr;
}

// Where the entry stands below the top-level archive, for diagnostics.
static std::string entry_inner(const NestedPlace& place, const EntryFacts& facts)
{
    return place.inner.empty() ? entry_shown_name(facts)
                               : place.inner + "!/" + entry_shown_name(facts);
}

static void tell(NestedListing& listing, std::string inner, DiagnosticKind kind,
                 std::uint64_t first = 0)
{
    diagnostics_add(listing.told, kind, 0, first);
    listing.told.items.back().inner = std::move(inner);
}

static void nested_tell(NestedListing& listing, const NestedPlace& place, const EntryFacts& facts,
                        NestedStep step)
{
    if (step == NestedStep::unlisted) {
        const bool encrypted = (facts.flags & entry_flag_encrypted) != 0;
        tell(listing, entry_inner(place, facts),
             encrypted ? DiagnosticKind::nested_encrypted : DiagnosticKind::nested_method,
             facts.method);
    } else if (step == NestedStep::unknown_size) {
        tell(listing, entry_inner(place, facts), DiagnosticKind::nested_unknown_size);
    } else if (step == NestedStep::too_deep) {
        tell(listing, entry_inner(place, facts), DiagnosticKind::nested_too_deep,
             nested_depth_limit);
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

static NestedLevel* nested_open(NestedListing& listing, const NestedPlace& place, Reader& parent,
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
        level->inflation.reset(inflation_create());
        if (level->inflation == nullptr) {
            return nullptr;
        }
    }
    const std::string name = entry_shown_name(facts);
    NestedPlace& child = level->place;
    child.inner = entry_inner(place, facts);
    bool stray = false;
    std::string decoded = decoded_name_text(entry_decoded_name(facts), &stray);
    child.shown_prefix = place.shown_prefix + name + "!/";
    child.decoded_prefix = place.decoded_prefix + decoded + "!/";
    child.raw_prefix = place.raw_prefix;
    child.raw_prefix.append(reinterpret_cast<const char*>(facts.header_name.data()),
                            facts.header_name.size());
    child.raw_prefix += "!/";
    child.depth = static_cast<std::uint8_t>(place.depth + 1);
    child.positional = !deflated && step == NestedStep::in_place;
    child.inflating = deflated || place.inflating;
    child.file_begin = place.file_begin + facts.data_offset;
    child.size = 0;
    if (step == NestedStep::in_place) {
        const std::uint64_t room =
            facts.data_offset < place.size ? place.size - facts.data_offset : 0;
        child.size = facts.compressed_size < room ? facts.compressed_size : room;
        Reader& bytes = deflated ? level->input : level->reader;
        reader_begin(bytes, source_range_in(listing.file, child.file_begin, child.size));
        // All of it is read: a source that reads by request fetches it whole.
        source_advise(bytes.source, 0, child.size);
        if (deflated) {
            reader_begin(level->reader, inflation_source(level->input, level->inflation.get(),
                                                         child.size, false, &listing.budget));
        }
    } else if (deflated) {
        if (facts.compressed_known) {
            source_advise(parent.source, reader_offset(parent),
                          reader_offset(parent) + facts.compressed_size);
        }
        reader_begin(level->reader,
                     inflation_source(parent, level->inflation.get(), facts.compressed_size,
                                      !facts.compressed_known, &listing.budget));
    } else {
        reader_begin(level->reader, source_through(parent, facts.compressed_size));
    }
    listing.containers.push_back(std::move(decoded));
    child.nesting =
        EntryNesting{child.depth,        {listing.containers.data(), child.depth},
                     child.shown_prefix, child.decoded_prefix,
                     child.raw_prefix,   place.nesting.stray || stray || facts.name_replaced};
    return level;
}

// Once an inflation has been refused, one diagnostic, naming the archive
// being listed when it was, and nothing more is opened.
static void tell_budget_spent(NestedListing& listing, const NestedPlace& place)
{
    if (listing.budget.spent && !listing.budget_reported) {
        tell(listing, place.inner, DiagnosticKind::nested_budget_spent, listing.limit);
        listing.budget_reported = listing.stopped = listing.incomplete = true;
    }
}

// A nested archive's walk has ended: its diagnostics, as for any archive.
static void nested_finish(NestedListing& listing, NestedLevel& level)
{
    WalkProgress& progress = level.walker.progress;
    tell_budget_spent(listing, level.place);
    const bool damaged = level.reader.source.inflation != nullptr &&
                         inflation_state(level.inflation.get()) == InflateState::damaged;
    DiagnosticKind kind = DiagnosticKind::cut_off;
    if (listing.budget.spent && level.place.inflating) {
        // Its bytes stopped with the budget, which has been said.
    } else if (damaged && progress.result.end == WalkEnd::cut_off) {
        tell(listing, level.place.inner, DiagnosticKind::nested_damaged);
    } else if (walk_end_diagnostic(progress.result, &kind)) {
        tell(listing, level.place.inner, kind);
    }
    if (!walk_listed_whole(progress.result)) {
        listing.incomplete = true;
    }
    listing.entries += progress.result.entries;
}

// Closes the level nested_open gave. For a streaming step, the bytes of the
// entry's data the level took from its parent, the parent's walk to pass
// the rest (the data's length set in `facts` when the deflate stream showed
// it); 0 otherwise.
static std::uint64_t nested_close(NestedListing& listing, NestedLevel& level, EntryFacts& facts)
{
    listing.containers.pop_back();
    ByteSource& source = level.reader.source;
    if (!source.stream || source.parent == &level.input) {
        return 0;
    }
    if (source.inflation != nullptr && source.open_length) {
        // The data ends where the deflate stream does: inflated on to there,
        // into the buffer that is no longer wanted.
        while (source_read(source, level.reader.buffer, reader_block_bytes) > 0) {
        }
        tell_budget_spent(listing, level.place);
        if (inflation_state(level.inflation.get()) == InflateState::ended) {
            facts.compressed_size = source.taken;
        }
    }
    return source.taken;
}

static Walker& walker_at(NestedListing& listing, std::uint8_t depth)
{
    return depth == 0 ? *listing.top : listing.levels[depth - 1u]->walker;
}

static NestedPlace& place_at(NestedListing& listing, std::uint8_t depth)
{
    return depth == 0 ? listing.top_place : listing.levels[depth - 1u]->place;
}

// What the entry handed on last was owed: the archive in it opened, its
// level walked next; or the diagnostic of why it is not.
static void settle_after(NestedListing& listing)
{
    const NestedAfter after = listing.after;
    listing.after = NestedAfter::nothing;
    Walker& walker = walker_at(listing, listing.depth);
    const NestedPlace& place = place_at(listing, listing.depth);
    const NestedStep step = listing.after_step;
    if (after == NestedAfter::tell) {
        nested_tell(listing, place, walker.facts, step);
        return;
    }
    NestedLevel* level = nested_open(listing, place, *walker.reader, walker.facts, step);
    if (level == nullptr) {
        if (step == NestedStep::streaming) {
            walk_pass_data(walker, 0);
            nested_hold_settled(listing.hold, walker.facts, listing.depth);
        }
        return;
    }
    level->opened_by = step;
    walk_begin(level->walker, level->reader, *walker.options);
    level->walker.quiet_end = true;
    ++listing.depth;
}

// The level at the present depth has ended: its diagnostics, and its
// container's walk goes on past the data it took.
static void leave_level(NestedListing& listing)
{
    NestedLevel& level = *listing.levels[listing.depth - 1u];
    nested_finish(listing, level);
    --listing.depth;
    Walker& parent = walker_at(listing, listing.depth);
    const std::uint64_t passed = nested_close(listing, level, parent.facts);
    if (level.opened_by == NestedStep::streaming) {
        walk_pass_data(parent, passed);
        nested_hold_settled(listing.hold, parent.facts, listing.depth);
    }
}

// Where an item the walk answered goes while items may be held: on, into
// the hold, or behind what the hold answers now, having passed its limit.
static WalkItem held_or(bool holding, bool held, WalkItem item, WalkItem* behind)
{
    if (!holding) {
        return item;
    }
    if (!held) {
        *behind = item;
    }
    return WalkItem::end;
}

// An entry the walk at the present depth has read: where it stands, its
// data passed unless the archive in it is read as it passes, and what it is
// owed after it is handed on. A container whose sizes its descriptor gives
// is held, and so is any entry behind one: WalkItem::end then.
static WalkItem take_entry(NestedListing& listing)
{
    Walker& walker = walker_at(listing, listing.depth);
    const NestedPlace& place = place_at(listing, listing.depth);
    const NestedStep step =
        nested_step(listing, place, *walker.reader, walker.facts, walker.progress.data_pending);
    // Read by position, the data can be read after it is passed, the facts
    // whole; else the caller that reads it gets it first.
    listing.data_pending = listing.caller_reads_data && step == NestedStep::pass &&
                           walker.progress.data_pending && !place.positional;
    listing.data_reader = walker.reader;
    if (step != NestedStep::streaming && !listing.data_pending) {
        walk_pass_data(walker, 0);
    }
    nested_mark(place, walker.facts);
    listing.facts = &walker.facts;
    listing.after_step = step;
    if (step == NestedStep::streaming || step == NestedStep::in_place) {
        listing.after = NestedAfter::open;
    } else if (step != NestedStep::pass) {
        listing.after = NestedAfter::tell;
    }
    // A caller that reads the data as it passes takes each entry when it
    // comes: nothing is held for it.
    if (step == NestedStep::streaming && (walker.facts.flags & entry_flag_descriptor) != 0 &&
        !listing.caller_reads_data) {
        return held_or(true, nested_hold_container(listing.hold, walker.facts, listing.depth),
                       WalkItem::entry, &listing.behind);
    }
    const bool holding = nested_hold_holding(listing.hold);
    return held_or(holding, holding && nested_hold_entry(listing.hold, walker.facts),
                   WalkItem::entry, &listing.behind);
}

// The diagnostic in listing.diagnostic, to hand on, held, or kept behind.
static WalkItem take_diagnostic(NestedListing& listing)
{
    const bool holding = nested_hold_holding(listing.hold);
    const WalkItem item =
        held_or(holding, holding && nested_hold_diagnostic(listing.hold, listing.diagnostic),
                WalkItem::diagnostic, &listing.behind);
    if (listing.behind == WalkItem::diagnostic) {
        listing.behind_diagnostic = listing.diagnostic;
    }
    return item;
}

// The next item held, once the descriptors it waited for are read, or the
// one that came when the hold passed its limit, after them.
static bool answer_held(NestedListing& listing, WalkItem* item)
{
    bool entry = false;
    if (nested_hold_next(listing.hold, &entry, &listing.diagnostic)) {
        listing.facts = &listing.hold.answer;
        *item = entry ? WalkItem::entry : WalkItem::diagnostic;
        return true;
    }
    if (listing.behind == WalkItem::end) {
        return false;
    }
    *item = listing.behind;
    listing.behind = WalkItem::end;
    listing.facts = &walker_at(listing, listing.depth).facts;
    listing.diagnostic = listing.behind_diagnostic;
    return true;
}

void nested_pass_data(NestedListing& listing, std::uint64_t passed)
{
    if (!listing.data_pending) {
        return;
    }
    listing.data_pending = false;
    walk_pass_data(walker_at(listing, listing.depth), passed);
}

bool nested_entry_in_file(const NestedListing& listing, std::uint64_t* begin)
{
    const NestedPlace& place =
        listing.depth == 0 ? listing.top_place : listing.levels[listing.depth - 1u]->place;
    *begin = place.file_begin;
    return place.positional;
}

WalkItem nested_next(NestedListing& listing)
{
    nested_pass_data(listing, 0);
    for (WalkItem item = WalkItem::end;;) {
        if (answer_held(listing, &item)) {
            return item;
        }
        if (diagnostics_waiting(listing.told)) {
            listing.diagnostic = diagnostics_take(listing.told);
            item = take_diagnostic(listing);
        } else if (listing.after != NestedAfter::nothing) {
            settle_after(listing);
            continue;
        } else {
            Walker& walker = walker_at(listing, listing.depth);
            item = walk_next_fields(walker);
            if (item == WalkItem::diagnostic) {
                listing.diagnostic = *walker.diagnostic;
                listing.diagnostic.inner = place_at(listing, listing.depth).inner;
                item = take_diagnostic(listing);
            } else if (item == WalkItem::entry) {
                item = take_entry(listing);
            } else if (listing.depth == 0) {
                // Nothing waits past the top-level walk's end.
                nested_hold_release(listing.hold);
                return answer_held(listing, &item) ? item : WalkItem::end;
            } else {
                leave_level(listing);
                continue;
            }
        }
        if (item != WalkItem::end) {
            return item;
        }
    }
}
