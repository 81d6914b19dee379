// Check names: what the check looks at in an entry's name: one pass over
// its bytes (ASCII or not, a hash, whether it is worth a closer look), why
// it is unsafe to extract as it stands, and the names given twice, or twice
// but for case. No state; the check calls it, and the unit tests.
#pragma once

#include "names/names.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

// Whether two names hold the same bytes; one of 8 to 16 bytes, as most are,
// is compared as its first and last eight. Inline in the check's hot loops.
inline bool check_same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    const std::size_t size = a.size();
    if (size != b.size()) {
        return false;
    }
    if (size >= 8 && size <= 16) {
        std::uint64_t words[4];
        std::memcpy(&words[0], a.data(), 8);
        std::memcpy(&words[1], a.data() + size - 8, 8);
        std::memcpy(&words[2], b.data(), 8);
        std::memcpy(&words[3], b.data() + size - 8, 8);
        return words[0] == words[2] && words[1] == words[3];
    }
    return size == 0 || std::memcmp(a.data(), b.data(), size) == 0;
}

struct CheckName {
    std::span<const std::uint8_t> bytes;
    NameEncoding encoding;
};

// A name's folded hash, kept for every entry until the archive's end; never
// 0. Names that share one are read again and compared: a hash met twice by
// chance would cost a second pass over the records, which 64 bits make
// rare enough.
using NameHash = std::uint64_t;

// What one pass over a name's bytes tells: whether all are ASCII, the hash
// of an ASCII name, and whether it holds a byte that the check for unsafe
// names looks at more closely.
struct NameScan {
    NameHash hash;
    bool ascii;
    bool worth_a_look;
};

NameScan check_scan_name(std::span<const std::uint8_t> bytes);

// Why a name is unsafe to extract as it stands: absolute, a drive letter, a
// ".." component, a backslash, a control character, or empty; an empty view
// when it is none of these. The second form takes the name's scan.
std::string_view check_unsafe_reason(const CheckName& name);
std::string_view check_unsafe_reason(const CheckName& name, const NameScan& scan);

// Two entries' names: the same bytes (`exact`), or the same but for case.
struct NamePair {
    std::uint32_t later;
    std::uint32_t earlier;
    bool exact;
};

// The entries (by index) whose name an earlier entry already has, or has
// but for the case of its letters (ASCII, and in UTF-8 names the Latin,
// Greek and Cyrillic letters): each with the first such earlier entry, in
// the order of `names`.
std::vector<NamePair> check_name_pairs(std::span<const CheckName> names);

// The folded hash of a name: names the same but for case hash alike. The
// second form takes the name's scan.
NameHash check_name_hash(const CheckName& name);
NameHash check_name_hash(const CheckName& name, const NameScan& scan);

// The hashes that stand in `hashes` more than once, each once, in order.
// `hashes` is left in another order: sorted in place by its top bits, the
// count takes no second copy of them.
std::vector<NameHash> check_repeated_hashes(std::vector<NameHash>& hashes);
