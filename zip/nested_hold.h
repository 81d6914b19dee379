// Nested hold: what the nested walk (walk_nested.h) holds back while the
// line of a container waits for its sizes and CRC-32, which a data
// descriptor gives after its data: a copy of the container's facts and of
// every item after it (entries with their names, extra fields and places,
// and diagnostics), answered in order once the descriptors are read. The
// nested listing owns the one record for the run and is the only one to
// change it.
#pragma once

#include "zip/diagnostic.h"
#include "zip/entry_facts.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What may be held at once: past it, what is held is answered as it stands
// (a container's sizes unknown) and the rest of its contents go on unheld.
constexpr std::uint64_t nested_hold_limit = std::uint64_t{64} << 20;

// One item held: an entry (its facts, whose spans and nesting point into the
// item's own copies once it is answered) or a diagnostic.
struct HeldItem {
    bool entry;
    EntryFacts facts;
    std::vector<std::uint8_t> bytes; // the name, then the name field, then the extra field
    bool nested;                     // facts.nesting was set
    EntryNesting nesting;            // its spans and views point into the copies below
    std::vector<std::string> containers;
    std::string shown_prefix;
    std::string decoded_prefix;
    std::string raw_prefix;
    Diagnostic diagnostic;
    std::uint64_t cost; // the bytes it takes, against the limit
};

// A container held, whose descriptor is still to come.
struct HeldContainer {
    std::size_t item;   // in NestedHold::items
    std::uint8_t depth; // of its entry
};

struct NestedHold {
    // Those from `next` on are still to be answered; the vector is emptied
    // (its room kept) once all are.
    std::vector<HeldItem> items;
    std::size_t next;
    std::vector<HeldContainer> waiting; // outside in
    bool answering;                     // the items are being answered, oldest first
    std::uint64_t held;                 // the cost of those still to be answered
    std::uint64_t limit;
    EntryFacts answer; // the facts of the entry answered last
};

// Empty, with `limit` bytes to hold.
void nested_hold_reset(NestedHold& hold, std::uint64_t limit);

// Whether items are held or being answered: anything that comes now joins
// them.
inline bool nested_hold_holding(const NestedHold& hold)
{
    return !hold.waiting.empty();
}

// Holds a container at `depth` whose data is being read, its facts as its
// header gave them; false when the limit is passed (what was held is then
// being answered, and nothing is held for it).
bool nested_hold_container(NestedHold& hold, const EntryFacts& facts, std::uint8_t depth);

// Holds an entry or a diagnostic behind the containers held; false as above.
bool nested_hold_entry(NestedHold& hold, const EntryFacts& facts);
bool nested_hold_diagnostic(NestedHold& hold, const Diagnostic& diagnostic);

// The walk at `depth` has read the descriptor of the entry in `facts` (or
// passed its data in vain): when it is the innermost container held, its
// sizes and CRC-32 are taken, and once no container waits, answering begins.
void nested_hold_settled(NestedHold& hold, const EntryFacts& facts, std::uint8_t depth);

// Answers every item as it stands from now on (the walk has ended).
void nested_hold_release(NestedHold& hold);

// The next item to answer, while answering: true with *entry set to whether
// it is an entry (its facts in hold.answer, valid until the next call) or a
// diagnostic (*diagnostic); false when nothing is left to answer.
bool nested_hold_next(NestedHold& hold, bool* entry, Diagnostic* diagnostic);
