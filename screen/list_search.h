// List search: what the list viewer finds and filters by. The typed text
// becomes a pattern (case ignored unless it holds a capital letter); the
// search finds the next item whose name holds it, going round the list's
// end; a filter keeps the numbers of the items whose names hold it, a scan
// of the names with no copy of the list. Plain arithmetic over names that
// the window hands over (ListNameOf), for the viewer and for tests without a
// screen. No state of its own.
#pragma once

#include "runtime/string_list.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An item's whole name as code points, as the window shows it (the text the
// search and the filter look in); `list` is the list shown.
using ListNameOf = void (*)(StringList* list, std::uint32_t item, std::u32string& name);

// How many items a window shows that keeps them elsewhere than in the string
// list it names (its items past 65,535 among them).
using ListCountOf = std::uint32_t (*)(StringList* list);

// The small letter of a capital of the Latin, Greek and Cyrillic alphabets
// (and the full-width Latin ones); any other code point as it is.
char32_t list_fold(char32_t code_point);

struct ListPattern {
    std::u32string text;   // as typed
    std::u32string sought; // the text, each character folded when case is ignored
    bool ignore_case;      // the text holds no capital letter
};

ListPattern list_pattern(std::u32string_view typed);

// Where `pattern` first stands in `name` from code point `from` on, or npos;
// an empty pattern stands nowhere. A match is as long as the pattern.
std::size_t list_find(std::u32string_view name, const ListPattern& pattern, std::size_t from = 0);

// The items a showing goes through, by position from 1: every item of the
// list, or with a filter the items whose names hold its pattern, in order.
// Positions name items by their numbers only (for the long window, the
// model's entry numbers), and go from one to the other through the two
// operations below, so that an order of positions needs no other change.
struct ListShown {
    bool filtered;
    ListPattern filter;
    std::vector<std::uint32_t> items; // with a filter: the item numbers that pass, ascending
    std::uint32_t scanned;            // items of the list looked at so far
    // The items there are, where the window counts them itself; none: the
    // string list's count.
    ListCountOf count_of = nullptr;
};

// How many positions there are, the list holding `list_count` items; with
// count_of, the items looked at so far are those there are.
std::int32_t list_shown_count(const ListShown& shown, std::uint32_t list_count);

// The item at `position` (1 to the count).
std::uint32_t list_shown_item(const ListShown& shown, std::int32_t position);

// The position of the first item shown at or after `item`, the last
// position when none follows; 0 when nothing is shown.
std::int32_t list_shown_position(const ListShown& shown, std::uint32_t item,
                                 std::uint32_t list_count);

// How many items the list holds: count_of's, or the string list's.
std::uint32_t list_shown_items_there(const ListShown& shown, StringList* list);

// Filters by `pattern` (an empty one shows every item again), scanning the
// list's items' names.
void list_shown_filter(ListShown& shown, const ListPattern& pattern, StringList* list,
                       ListNameOf name_of);

// Looks at the items appended to the list since the last scan; true when
// positions were added.
bool list_shown_take_new(ListShown& shown, StringList* list, ListNameOf name_of);

// The outcome of a search: the position found (0 for none), and whether the
// search went round the end (or the start) of the list to find it.
struct ListFound {
    std::int32_t position;
    bool wrapped;
};

// The next position after `from` (before it when not `forward`) whose item's
// name holds `pattern`, going round past the end; `from` itself is looked
// at last. From position 0 the search starts at the first position (the
// last one when going back).
ListFound list_search(const ListShown& shown, StringList* list, ListNameOf name_of,
                      const ListPattern& pattern, std::int32_t from, bool forward);
