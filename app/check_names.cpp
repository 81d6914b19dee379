/*
 * Finds entry names that collide, exactly or but for case, and says why a name is unsafe to
 * extract. For collisions, one reader decodes and folds a name character by character, and both
 * the hash and the comparison draw on it, so names that fold alike always hash alike. The search
 * for pairs depends on this, as it looks for a name's partners only along one run of a hash table.
 * The test for unsafe names stands apart and works on the unfolded bytes.
 */
#include "app/check_parts.h"

#include <cstring>

// The lower-case partner of a code point among the letters folded: ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic; anything else is itself.
static std::uint32_t fold_code_point(std::uint32_t code)
{
    if (code < 0x80) {
        return code >= 'A' && code <= 'Z' ? code + 32 : code;
    }
    // 0xD7 is the multiplication sign; adding 32 would turn it into the division sign.
    if (code >= 0xC0 && code <= 0xDE && code != 0xD7) {
        return code + 32;
    }
    // In these stretches a capital is even and its small letter is the next odd number: 0x100
    // becomes 0x101.
    if ((code >= 0x100 && code <= 0x137) || (code >= 0x14A && code <= 0x177)) {
        return code | 1;
    }
    // Here the capitals are odd: 0x139 becomes 0x13A, and an even code is already small.
    if ((code >= 0x139 && code <= 0x148) || (code >= 0x179 && code <= 0x17E)) {
        return (code & 1) != 0 ? code + 1 : code;
    }
    // The small partner of this capital lies back in Latin-1.
    if (code == 0x178) {
        return 0xFF;
    }
    if (code >= 0x391 && code <= 0x3A9 && code != 0x3A2) {
        return code + 32;
    }
    // The final form of sigma folds to the ordinary one, as capital sigma does (0x3A3 + 32), so
    // all three compare equal.
    if (code == 0x3C2) {
        return 0x3C3;
    }
    if (code >= 0x400 && code <= 0x40F) {
        return code + 80;
    }
    if (code >= 0x410 && code <= 0x42F) {
        return code + 32;
    }
    return code;
}

namespace
{

// Reads a name's characters one by one, folded: a UTF-8 name (valid, as its
// encoding says) by code point, a code page 437 name by byte.
struct FoldedReader {
    const std::uint8_t* at;
    const std::uint8_t* end;
    bool utf8;

    bool next(std::uint32_t* code)
    {
        // At the end the caller's code is left untouched.
        if (at == end) {
            return false;
        }
        std::uint32_t value = *at++;
        if (utf8 && value >= 0xC0) {
            // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For
            // C3 89, one byte follows: 0x03 shifted by 6 and joined with 0x09 gives 0xC9, which
            // folds to 0xE9. The test against the end stops a cut sequence from reading past the
            // name.
            const int more = value >= 0xF0 ? 3 : value >= 0xE0 ? 2 : 1;
            value &= 0x3F >> more;
            for (int i = 0; i < more && at != end; ++i) {
                value = value << 6 | (*at++ & 0x3F);
            }
        }
        *code = fold_code_point(value);
        return true;
    }
};

} // namespace

static FoldedReader folded_reader(const CheckName& name)
{
    return FoldedReader{name.bytes.data(), name.bytes.data() + name.bytes.size(),
                        name.encoding == NameEncoding::utf8};
}

static std::uint64_t folded_hash(const CheckName& name)
{
    std::uint64_t hash = 0xCBF29CE484222325u;
    FoldedReader reader = folded_reader(name);
    std::uint32_t code = 0;
    while (reader.next(&code)) {
        // The product wraps at 64 bits, which is well defined for unsigned numbers.
        hash = (hash ^ code) * 0x100000001B3u;
    }
    return hash;
}

static bool folded_equal(const CheckName& left, const CheckName& right)
{
    FoldedReader one = folded_reader(left);
    FoldedReader two = folded_reader(right);
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    for (;;) {
        const bool more_one = one.next(&a);
        const bool more_two = two.next(&b);
        if (!more_one || !more_two) {
            // The names are equal only if both run out at the same step; otherwise one is merely
            // the start of the other.
            return more_one == more_two;
        }
        if (a != b) {
            return false;
        }
    }
}

static bool same_bytes(const CheckName& left, const CheckName& right)
{
    return left.bytes.size() == right.bytes.size() &&
           (left.bytes.empty() ||
            std::memcmp(left.bytes.data(), right.bytes.data(), left.bytes.size()) == 0);
}

std::vector<NamePair> check_name_pairs(std::span<const CheckName> names)
{
    std::vector<NamePair> pairs;
    std::size_t slots = 16;
    // The size stays a power of two, so that the mask can stand in for a remainder, and at least
    // twice the number of names, so that a probe always meets a free slot. For 20 names it is 64.
    while (slots < 2 * names.size()) {
        slots *= 2;
    }
    const std::size_t mask = slots - 1;
    std::vector<std::uint32_t> table(slots, 0); // entry index + 1; 0 is free
    std::vector<std::uint64_t> hashes(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        hashes[i] = folded_hash(names[i]);
        // Every name folded alike shares the hash, so all of them stand in
        // this one run of slots.
        std::size_t slot = hashes[i] & mask;
        std::uint32_t case_partner = 0;
        bool exact = false;
        for (; table[slot] != 0; slot = (slot + 1) & mask) {
            const std::uint32_t other = table[slot] - 1;
            // Other names may share the run, so the cheap test of the hashes comes before the
            // folded comparison.
            if (hashes[other] != hashes[i] || !folded_equal(names[other], names[i])) {
                continue;
            }
            // An exact twin is not entered in the table, so a third copy is paired with the first
            // one too. For a.txt, A.TXT, a.txt, the second gets a case pair with the first and the
            // third an exact pair with the first.
            if (same_bytes(names[other], names[i])) {
                pairs.push_back(NamePair{static_cast<std::uint32_t>(i), other, true});
                exact = true;
                break;
            }
            // Slots are filled in the order of the names and never freed, so the first partner met
            // is the earliest. The search goes on, since an exact twin further along takes
            // precedence.
            case_partner = case_partner == 0 ? other + 1 : case_partner;
        }
        if (exact) {
            continue;
        }
        if (case_partner != 0) {
            pairs.push_back(NamePair{static_cast<std::uint32_t>(i), case_partner - 1, false});
        }
        // The loop stopped at a free slot, and this name takes it.
        table[slot] = static_cast<std::uint32_t>(i + 1);
    }
    return pairs;
}

// Whether the component [from, to) of a name is "..".
static bool is_parent(const std::uint8_t* from, const std::uint8_t* to)
{
    return to - from == 2 && from[0] == '.' && from[1] == '.';
}

std::string_view check_unsafe_reason(const CheckName& name)
{
    const std::span<const std::uint8_t> bytes = name.bytes;
    if (bytes.empty()) {
        return "empty name";
    }
    if (bytes[0] == '/') {
        return "absolute path";
    }
    // Setting bit 0x20 turns a capital ASCII letter into its small one, so one range covers both.
    const bool letter = (bytes[0] | 0x20) >= 'a' && (bytes[0] | 0x20) <= 'z';
    if (bytes.size() >= 2 && letter && bytes[1] == ':') {
        return "drive letter";
    }
    bool backslash = false;
    bool control = false;
    const std::uint8_t* component = bytes.data();
    const std::uint8_t* end = bytes.data() + bytes.size();
    for (const std::uint8_t* at = bytes.data(); at != end; ++at) {
        const std::uint8_t byte = *at;
        // Either slash ends a component, so a\..\b is reported for its parent component and not
        // just for its backslashes.
        if (byte == '/' || byte == '\\') {
            if (is_parent(component, at)) {
                return "\"..\" component";
            }
            component = at + 1;
            // Backslashes and control characters are only remembered here, because a parent
            // component later in the name outranks them.
            backslash = backslash || byte == '\\';
        } else if (byte < 0x20 || byte == 0x7F) {
            control = true;
        } else if (byte == 0xC2 && name.encoding == NameEncoding::utf8 && at + 1 != end &&
                   at[1] >= 0x80 && at[1] <= 0x9F) {
            control = true; // U+0080-U+009F
        }
    }
    // The last component has no separator behind it, so the loop has not tested it; a/.. is caught
    // here.
    if (is_parent(component, end)) {
        return "\"..\" component";
    }
    if (backslash) {
        return "backslash";
    }
    if (control) {
        return "control character";
    }
    return {};
}
