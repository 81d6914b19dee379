/*
 * Finds typed text in the names of a list, and keeps the view of that list which a filter narrows.
 * A typed text becomes a pattern, which list_find tests against one name at a time for both
 * filtering and searching. Positions count the rows of the view and items count the list's own
 * entries, both from 1; the two differ only under a filter, where `items` maps one to the other.
 * As the list grows, list_shown_take_new must run for a filtered view to gain the new matches, and
 * `scanned` records how far it has got.
 */
#include "screen/list_search.h"

#include <algorithm>

// Ranges of capitals whose small letters lie `offset` code points on.
struct FoldRange {
    char32_t first;
    char32_t last;
    std::int32_t offset;
};

// The first range that holds a code point decides, so ranges must not overlap. The gap at 0x00D7
// is the multiplication sign, which has no small letter.
constexpr FoldRange fold_ranges[] = {
    {U'A', U'Z', 32},     {0x00C0, 0x00D6, 32}, {0x00D8, 0x00DE, 32}, // Latin-1
    {0x0388, 0x038A, 37}, {0x038E, 0x038F, 63}, {0x0391, 0x03A1, 32}, // Greek
    {0x03A3, 0x03AB, 32}, {0x0400, 0x040F, 80}, {0x0410, 0x042F, 32}, // Cyrillic
    {0xFF21, 0xFF3A, 32},                                             // full width
};

// Ranges where capitals and small letters alternate, the capital first:
// `odd` when the capitals stand at odd code points.
struct FoldPairs {
    char32_t first;
    char32_t last;
    bool odd;
};

// The parity changes between blocks: 0x0100 is a capital with its small letter at 0x0101, while
// 0x0139 is one with its small letter at 0x013A.
constexpr FoldPairs fold_pairs[] = {
    {0x0100, 0x012F, false}, {0x0132, 0x0137, false}, {0x0139, 0x0148, true},
    {0x014A, 0x0177, false}, {0x0179, 0x017E, true},  {0x0460, 0x0481, false},
    {0x048A, 0x04BF, false},
};

char32_t list_fold(char32_t code_point)
{
    // ASCII is settled here without walking the tables, as this runs for single characters of
    // every name compared without case.
    if (code_point < 0x80) {
        return code_point >= U'A' && code_point <= U'Z' ? code_point + 32 : code_point;
    }
    for (const FoldRange& range : fold_ranges) {
        if (code_point >= range.first && code_point <= range.last) {
            return static_cast<char32_t>(static_cast<std::int32_t>(code_point) + range.offset);
        }
    }
    for (const FoldPairs& pairs : fold_pairs) {
        if (code_point >= pairs.first && code_point <= pairs.last) {
            // True when the code point's parity is the one capitals have in this range; a small
            // letter has the other and is returned as it is.
            const bool capital = (code_point % 2 == 1) == pairs.odd;
            return capital ? code_point + 1 : code_point;
        }
    }
    switch (code_point) {
    case 0x0178: // Y with diaeresis
        return 0x00FF;
    case 0x0386: // Greek alpha with tonos
        return 0x03AC;
    case 0x038C: // Greek omicron with tonos
        return 0x03CC;
    default:
        return code_point;
    }
}

// One capital anywhere makes the whole pattern case-sensitive: "read" finds "README", but "Read"
// does not. A capital is whatever list_fold changes, so this covers accented, Greek and Cyrillic
// letters too.
ListPattern list_pattern(std::u32string_view typed)
{
    ListPattern pattern{std::u32string(typed), std::u32string(typed), true};
    for (const char32_t character : typed) {
        if (list_fold(character) != character) {
            pattern.ignore_case = false;
        }
    }
    if (pattern.ignore_case) {
        std::transform(pattern.sought.begin(), pattern.sought.end(), pattern.sought.begin(),
                       list_fold);
    }
    return pattern;
}

std::size_t list_find(std::u32string_view name, const ListPattern& pattern, std::size_t from)
{
    const std::u32string_view sought = pattern.sought;
    // An empty pattern matches nothing here, so callers must treat "no filter" separately.
    if (sought.empty() || name.size() < sought.size()) {
        return std::u32string_view::npos;
    }
    if (!pattern.ignore_case) {
        return name.find(sought, from);
    }
    // Only the name is folded in this loop; `sought` already holds folded characters. Checking the
    // first one alone skips most places cheaply.
    const char32_t first = sought.front();
    for (std::size_t at = from; at + sought.size() <= name.size(); ++at) {
        if (list_fold(name[at]) != first) {
            continue;
        }
        std::size_t k = 1;
        while (k < sought.size() && list_fold(name[at + k]) == sought[k]) {
            ++k;
        }
        if (k == sought.size()) {
            return at;
        }
    }
    return std::u32string_view::npos;
}

// With `count_of` set, the view has only the items already taken in, so it grows when
// list_shown_take_new runs, not when the list does.
std::int32_t list_shown_count(const ListShown& shown, std::uint32_t list_count)
{
    if (shown.filtered) {
        return static_cast<std::int32_t>(shown.items.size());
    }
    return static_cast<std::int32_t>(shown.count_of != nullptr ? shown.scanned : list_count);
}

std::uint32_t list_shown_items_there(const ListShown& shown, StringList* list)
{
    return shown.count_of != nullptr ? shown.count_of(list) : string_list_count(list);
}

// `position` must lie in 1 to the shown count; there is no check here.
std::uint32_t list_shown_item(const ListShown& shown, std::int32_t position)
{
    return shown.filtered ? shown.items[static_cast<std::size_t>(position - 1)]
                          : static_cast<std::uint32_t>(position);
}

std::int32_t list_shown_position(const ListShown& shown, std::uint32_t item,
                                 std::uint32_t list_count)
{
    const std::int32_t count = list_shown_count(shown, list_count);
    if (count == 0) {
        return 0;
    }
    if (!shown.filtered) {
        return std::clamp(static_cast<std::int32_t>(item), 1, count);
    }
    // Needs `items` in ascending order. An item that is filtered out gives the next one shown:
    // with items 3, 7, 9, item 5 gives position 2. Item 12 would give 4 and is held to 3.
    const auto after = std::lower_bound(shown.items.begin(), shown.items.end(), item);
    return std::min(static_cast<std::int32_t>(after - shown.items.begin()) + 1, count);
}

void list_shown_filter(ListShown& shown, const ListPattern& pattern, StringList* list,
                       ListNameOf name_of)
{
    // An empty pattern turns filtering off, and the view is the whole list again.
    shown.filtered = !pattern.sought.empty();
    shown.filter = pattern;
    shown.items.clear();
    // Back to 0 before the call below, so that it tests the list from item 1 against the new
    // pattern.
    shown.scanned = 0;
    list_shown_take_new(shown, list, name_of);
}

// Returns whether the view gained rows, not whether the list grew: under a filter, new items that
// don't match give false.
bool list_shown_take_new(ListShown& shown, StringList* list, ListNameOf name_of)
{
    const std::uint32_t count = list_shown_items_there(shown, list);
    if (!shown.filtered) {
        const bool grew = count > shown.scanned;
        shown.scanned = count;
        return grew;
    }
    const std::size_t before = shown.items.size();
    std::u32string name;
    // Only items past `scanned` are tested, so none is added twice, and appending in list order
    // keeps `items` ascending for the binary search.
    for (std::uint32_t item = shown.scanned + 1; item <= count; ++item) {
        name_of(list, item, name);
        if (list_find(name, shown.filter) != std::u32string::npos) {
            shown.items.push_back(item);
        }
    }
    shown.scanned = count;
    return shown.items.size() > before;
}

ListFound list_search(const ListShown& shown, StringList* list, ListNameOf name_of,
                      const ListPattern& pattern, std::int32_t from, bool forward)
{
    const std::int32_t count = list_shown_count(shown, list_shown_items_there(shown, list));
    if (count == 0 || pattern.sought.empty()) {
        return ListFound{0, false};
    }
    if (from < 1 || from > count) {
        // A start outside the view becomes the place just before the first row looked at, so that
        // row 1, or the last row when going backward, is tested too.
        from = forward ? 0 : count + 1;
    }
    std::u32string name;
    const std::int32_t step = forward ? 1 : -1;
    std::int32_t position = from;
    bool wrapped = false;
    // Looks at each row once, the starting row last: from 4 of 5 forward the order is 5, 1, 2, 3,
    // 4. A sole match on the starting row is thus found again, with `wrapped` set.
    for (std::int32_t looked = 0; looked < count; ++looked) {
        position += step;
        if (position > count || position < 1) {
            position = forward ? 1 : count;
            wrapped = from >= 1 && from <= count;
        }
        name_of(list, list_shown_item(shown, position), name);
        if (list_find(name, pattern) != std::u32string::npos) {
            return ListFound{position, wrapped};
        }
    }
    return ListFound{0, false};
}
