/*
 * Queues deep copies of entries and diagnostics while a container's sizes are unknown, then hands
 * them back in arrival order. Adding charges each item against a byte limit, and a container also
 * goes on a stack of those waiting. Settling fills in the innermost one and pops it; the last pop,
 * or a release, opens the queue for answering. An item that doesn't fit triggers that release
 * itself, so its caller must deal with the item directly.
 */
#include "zip/nested_hold.h"

#include <utility>

void nested_hold_reset(NestedHold& hold, std::uint64_t limit)
{
    hold.items.clear();
    hold.next = 0;
    hold.waiting.clear();
    hold.answering = false;
    hold.held = 0;
    hold.limit = limit;
}

static std::uint64_t cost_of(const HeldItem& item)
{
    // Sizes are counted, not capacities, so the cost is an estimate of the memory taken.
    std::uint64_t cost = sizeof item + item.bytes.size() + item.shown_prefix.size() +
                         item.decoded_prefix.size() + item.raw_prefix.size() +
                         item.diagnostic.inner.size() + item.diagnostic.subject.size();
    for (const std::string& name : item.containers) {
        cost += sizeof name + name.size();
    }
    return cost;
}

// Adds `item` when it fits; else answers what is held, and nothing waits.
static bool add(NestedHold& hold, HeldItem&& item)
{
    item.cost = cost_of(item);
    // `held` never exceeds `limit`, so the subtraction can't wrap as a sum could. With a limit of
    // 1000 and 900 held, a cost of 100 fits and 101 is refused.
    if (item.cost > hold.limit - hold.held) {
        nested_hold_release(hold);
        return false;
    }
    hold.held += item.cost;
    hold.items.push_back(std::move(item));
    return true;
}

// A copy of the entry's bytes and of where it stands.
static HeldItem copy_of(const EntryFacts& facts)
{
    HeldItem item{};
    item.entry = true;
    // The copied spans still point at the caller's memory; from here on only their sizes are used,
    // to cut `bytes` up again.
    item.facts = facts;
    item.bytes.reserve(facts.name.size() + facts.header_name.size() + facts.extra.size());
    item.bytes.insert(item.bytes.end(), facts.name.begin(), facts.name.end());
    item.bytes.insert(item.bytes.end(), facts.header_name.begin(), facts.header_name.end());
    item.bytes.insert(item.bytes.end(), facts.extra.begin(), facts.extra.end());
    item.nested = facts.nesting != nullptr;
    if (item.nested) {
        const EntryNesting& nesting = *facts.nesting;
        item.nesting = nesting;
        item.containers.assign(nesting.containers.begin(), nesting.containers.end());
        item.shown_prefix = nesting.shown_prefix;
        item.decoded_prefix = nesting.decoded_prefix;
        item.raw_prefix = nesting.raw_prefix;
    }
    return item;
}

bool nested_hold_container(NestedHold& hold, const EntryFacts& facts, std::uint8_t depth)
{
    if (!add(hold, copy_of(facts))) {
        return false;
    }
    // An index rather than a pointer, because a growing vector moves its items.
    hold.waiting.push_back(HeldContainer{hold.items.size() - 1, depth});
    return true;
}

bool nested_hold_entry(NestedHold& hold, const EntryFacts& facts)
{
    return add(hold, copy_of(facts));
}

bool nested_hold_diagnostic(NestedHold& hold, const Diagnostic& diagnostic)
{
    HeldItem item{};
    item.entry = false;
    item.diagnostic = diagnostic;
    return add(hold, std::move(item));
}

void nested_hold_settled(NestedHold& hold, const EntryFacts& facts, std::uint8_t depth)
{
    // After a refusal the stack is empty, so a late descriptor for a container already let go
    // changes nothing.
    if (hold.waiting.empty() || hold.waiting.back().depth != depth) {
        return;
    }
    EntryFacts& held = hold.items[hold.waiting.back().item].facts;
    // What the descriptor gives; the rest of the line was known from the header.
    held.compressed_size = facts.compressed_size;
    held.uncompressed_size = facts.uncompressed_size;
    held.compressed_from = facts.compressed_from;
    held.uncompressed_from = facts.uncompressed_from;
    held.compressed_known = facts.compressed_known;
    held.uncompressed_known = facts.uncompressed_known;
    held.descriptor_read = facts.descriptor_read;
    held.descriptor_crc32 = facts.descriptor_crc32;
    held.end_offset = facts.end_offset;
    hold.waiting.pop_back();
    // With containers at depths 0 and 1 waiting, settling depth 1 leaves the outer one and
    // answering stays off; settling depth 0 then starts it.
    if (hold.waiting.empty()) {
        hold.answering = true;
    }
}

void nested_hold_release(NestedHold& hold)
{
    hold.waiting.clear();
    // With nothing left to answer, this stays false.
    hold.answering = hold.next < hold.items.size();
}

// The answer's spans and nesting, pointed at the item's own copies.
static void answer_with(NestedHold& hold, HeldItem& item)
{
    // The pointers are set only now because moving an item can relocate its short strings. With
    // lengths 5, 5 and 9, the three spans start at bytes 0, 5 and 10.
    EntryFacts& answer = hold.answer;
    answer = item.facts;
    const std::uint8_t* at = item.bytes.data();
    answer.name = {at, item.facts.name.size()};
    at += item.facts.name.size();
    answer.header_name = {at, item.facts.header_name.size()};
    at += item.facts.header_name.size();
    answer.extra = {at, item.facts.extra.size()};
    answer.nesting = nullptr;
    if (item.nested) {
        item.nesting.containers = item.containers;
        item.nesting.shown_prefix = item.shown_prefix;
        item.nesting.decoded_prefix = item.decoded_prefix;
        item.nesting.raw_prefix = item.raw_prefix;
        answer.nesting = &item.nesting;
    }
}

bool nested_hold_next(NestedHold& hold, bool* entry, Diagnostic* diagnostic)
{
    if (!hold.answering) {
        return false;
    }
    if (hold.next == hold.items.size()) {
        // The last one answered is no longer pointed at.
        hold.items.clear();
        hold.next = 0;
        hold.held = 0;
        hold.answering = false;
        return false;
    }
    HeldItem& item = hold.items[hold.next++];
    // The cost is given back at once, though the item's memory stays in the vector until the queue
    // is emptied.
    hold.held -= item.cost;
    *entry = item.entry;
    if (item.entry) {
        answer_with(hold, item);
    } else {
        *diagnostic = item.diagnostic;
    }
    return true;
}
