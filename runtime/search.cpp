#include "runtime/search.h"

#include "platform/os.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

struct FoundEntry {
    std::string name;
    std::uint8_t attributes;
};

// The matches of the current search, read from the directory at once and
// sorted, and the one that is current (`current == matches.size()` when none
// is).
struct SearchRecord {
    std::vector<FoundEntry> matches;
    std::size_t current;
};

static SearchRecord search;

static void search_abandon()
{
    search.matches.clear();
    search.current = 0;
}

static bool search_has_current()
{
    return search.current < search.matches.size();
}

bool find_name_matches(std::string_view pattern, std::string_view name)
{
    // Greedy with one step back: on a mismatch the last "*" takes one more
    // character of the name. Linear in practice, quadratic at worst.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_n = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Hidden and directory entries need their bit in the mask; system entries and
// volume labels do not exist here, and read-only and archive never keep an
// entry out, so they are not worked out.
static std::uint8_t attributes_of(std::string_view name, bool is_directory)
{
    std::uint8_t attributes = 0;
    if (name.front() == '.')
        attributes |= attribute_hidden;
    if (is_directory)
        attributes |= attribute_directory;
    return attributes;
}

static bool mask_admits(std::uint8_t attributes, std::uint8_t mask)
{
    constexpr std::uint8_t excluding = attribute_hidden | attribute_system | attribute_directory;
    return (attributes & excluding & ~mask) == 0;
}

static void admit(std::string_view name, bool is_directory, std::uint8_t mask)
{
    std::uint8_t attributes = attributes_of(name, is_directory);
    if (mask_admits(attributes, mask))
        search.matches.push_back(FoundEntry{std::string(name), attributes});
}

// A name without "*" stands for itself: the entry is looked up directly, so a
// directory that may be searched but not listed still gives it.
static void collect_literal(std::string_view directory_part, std::string_view name,
                            std::uint8_t mask)
{
    if (name == "." || name == "..")
        return;
    std::string path(directory_part);
    path += name;
    bool is_directory = false;
    if (platform_entry_exists(path.c_str(), &is_directory))
        admit(name, is_directory, mask);
}

static void collect_matching(std::string_view directory_part, std::string_view name_pattern,
                             std::uint8_t mask)
{
    std::string directory = directory_part.empty() ? std::string(".") : std::string(directory_part);
    Result<PlatformDirectory*> opened = platform_directory_open(directory.c_str());
    if (!opened.ok())
        return;
    PlatformDirectory* stream = opened.value;
    bool is_directory = false;
    while (const char* name = platform_directory_next(stream, &is_directory)) {
        if (find_name_matches(name_pattern, name))
            admit(name, is_directory, mask);
    }
    platform_directory_close(stream);
    // std::string compares as unsigned bytes: the order of the names' bytes.
    std::sort(search.matches.begin(), search.matches.end(),
              [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
}

std::uint16_t find_first(const Text& pattern, std::uint8_t mask)
{
    return find_first_path(text_view(pattern), mask);
}

std::uint16_t find_first_path(std::string_view whole, std::uint8_t mask)
{
    search_abandon();
    std::size_t slash = whole.rfind('/');
    std::string_view directory_part =
        slash == std::string_view::npos ? std::string_view() : whole.substr(0, slash + 1);
    std::string_view name_pattern =
        slash == std::string_view::npos ? whole : whole.substr(slash + 1);
    if (name_pattern.empty())
        return 0;
    if (name_pattern.find('*') == std::string_view::npos)
        collect_literal(directory_part, name_pattern, mask);
    else
        collect_matching(directory_part, name_pattern, mask);
    return search_has_current() ? 1 : 0;
}

std::uint16_t find_next()
{
    if (!search_has_current())
        return 0;
    ++search.current;
    return search_has_current() ? 1 : 0;
}

void found_name(Text* name)
{
    if (!search_has_current()) {
        *name = text_from({});
        return;
    }
    const FoundEntry& entry = search.matches[search.current];
    if ((entry.attributes & attribute_directory) == 0) {
        *name = text_from(entry.name);
        return;
    }
    // A directory keeps room for its backslash: its name is cut one earlier.
    std::string marked = entry.name.substr(0, text_capacity - 1);
    marked += '\\';
    *name = text_from(marked);
}

std::string_view found_real_name()
{
    if (!search_has_current())
        return {};
    return search.matches[search.current].name;
}
