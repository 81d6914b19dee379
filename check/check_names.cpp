#include "check/check_names.h"

#include "names/name_charset.h"
#include "platform/os.h"

#include <algorithm>
#include <cstring>
#include <memory>

// The lower-case partner of a code point among the letters folded: ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic; anything else is itself.
static std::uint32_t fold_code_point(std::uint32_t code)
{
    if (code < 0x80) {
        return code >= 'A' && code <= 'Z' ? code + 32 : code;
    }
    if (code >= 0xC0 && code <= 0xDE && code != 0xD7) {
        return code + 32;
    }
    if ((code >= 0x100 && code <= 0x137) || (code >= 0x14A && code <= 0x177)) {
        return code | 1;
    }
    if ((code >= 0x139 && code <= 0x148) || (code >= 0x179 && code <= 0x17E)) {
        return (code & 1) != 0 ? code + 1 : code;
    }
    if (code == 0x178) {
        return 0xFF;
    }
    if (code >= 0x391 && code <= 0x3A9 && code != 0x3A2) {
        return code + 32;
    }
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
        if (at == end) {
            return false;
        }
        std::uint32_t value = *at++;
        if (!utf8 && value >= 0x80) {
            *code = value; // a code page 437 letter: left as it is
            return true;
        }
        if (utf8 && value >= 0xC0) {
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

constexpr std::uint64_t every_byte = 0x0101010101010101u;
constexpr std::uint64_t high_bits = 0x8080808080808080u;

// Up to 8 bytes as a little-endian word, the rest 0.
static std::uint64_t word_at(const std::uint8_t* bytes, std::size_t count)
{
    std::uint64_t word = 0;
    if (count == 8) {
        std::memcpy(&word, bytes, 8);
        return word;
    }
    for (std::size_t i = 0; i < count; ++i) {
        word |= std::uint64_t{bytes[i]} << (8 * i);
    }
    return word;
}

// Eight ASCII bytes with the capitals made small: a byte from 'A' to 'Z'
// gains 0x20. No byte carries into the next, all being below 0x80.
static std::uint64_t fold_ascii_word(std::uint64_t word)
{
    const std::uint64_t from_a = word + (0x80 - 'A') * every_byte;
    const std::uint64_t past_z = word + (0x80 - 'Z' - 1) * every_byte;
    return word | ((from_a & ~past_z & high_bits) >> 2);
}

static NameHash mix(std::uint64_t hash)
{
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 33;
    return hash == 0 ? 1 : hash;
}

static std::uint64_t has_byte(std::uint64_t word, std::uint8_t byte)
{
    const std::uint64_t zeros = word ^ (byte * every_byte);
    return (zeros - every_byte) & ~zeros & high_bits;
}

namespace
{

// What the scan carries from word to word.
struct ScanState {
    std::uint64_t hash;
    std::uint64_t any;      // every byte or'ed
    std::uint64_t marks;    // bytes worth a closer look
    std::uint64_t last_dot; // 0x80 when the last byte so far was a "."
};

} // namespace

constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7Fu;

// The bytes of `word` below `limit` (at most 0x80), marked by their top bits.
static inline std::uint64_t has_less(std::uint64_t word, std::uint8_t limit)
{
    return (word - limit * every_byte) & ~word & high_bits;
}

// One word of the name, whose bytes under `valid` (their top bits) are
// the name's. The tests for a byte may also mark the bytes above a true
// one; such a mark only asks for a closer look. A control byte of ASCII,
// 0x7F among them, is below 0x21 once 1 is added and the top bit dropped.
static inline void scan_word(ScanState& state, std::uint64_t word, std::uint64_t valid)
{
    state.any |= word;
    state.hash = (state.hash ^ fold_ascii_word(word & low_bits)) * 0x9E3779B97F4A7C15u;
    state.hash ^= state.hash >> 29;
    const std::uint64_t dots = has_byte(word, '.');
    state.marks |= (has_less((word + every_byte) & low_bits, 0x21) | has_byte(word, '\\') |
                    (dots & (dots >> 8)) | (state.last_dot & dots)) &
                   valid;
    state.last_dot = (dots >> 56) & 0x80;
}

// One pass over the name, eight bytes at a time. A name of 8 to 16 bytes,
// as most are, is read as its first and its last eight, which may overlap.
// A name with a byte of 0x80 or more always gets the closer look, for its C1
// controls.
NameScan check_scan_name(std::span<const std::uint8_t> bytes)
{
    ScanState state{0xCBF29CE484222325u ^ bytes.size(), 0, 0, 0};
    const std::size_t size = bytes.size();
    if (size >= 8 && size <= 16) {
        scan_word(state, word_at(bytes.data(), 8), high_bits);
        scan_word(state, word_at(bytes.data() + size - 8, 8), high_bits);
    } else {
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            scan_word(state, word_at(bytes.data() + at, 8), high_bits);
        }
        const std::size_t count = size - at;
        if (count != 0) {
            // A short last word is read as the name's last eight bytes,
            // shifted.
            const std::uint64_t word = size >= 8
                                           ? word_at(bytes.data() + size - 8, 8) >> (64 - 8 * count)
                                           : word_at(bytes.data(), count);
            scan_word(state, word, high_bits & ((1ull << 8 * count) - 1));
        }
    }
    const bool ascii = (state.any & high_bits) == 0;
    return NameScan{mix(state.hash), ascii, state.marks != 0 || !ascii};
}

// An ASCII name is hashed by its words, any other by its folded characters.
// No ASCII name folds to the same as one that is not, so the two ways need
// not agree.
NameHash check_name_hash(const CheckName& name, const NameScan& scan)
{
    if (scan.ascii) {
        return scan.hash;
    }
    std::uint64_t hash = 0xCBF29CE484222325u ^ name.bytes.size();
    FoldedReader reader = folded_reader(name);
    std::uint32_t code = 0;
    while (reader.next(&code)) {
        hash = (hash ^ code) * 0x100000001B3u;
    }
    return mix(hash ^ 0x5555);
}

NameHash check_name_hash(const CheckName& name)
{
    return check_name_hash(name, check_scan_name(name.bytes));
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
            return more_one == more_two;
        }
        if (a != b) {
            return false;
        }
    }
}

// The hashes met twice among `count` hashes at `hashes`, added to `repeated`,
// through a table of slots enough for them all, cleared here.
static void repeated_in_bucket(const NameHash* hashes, std::size_t count,
                               std::vector<NameHash>& table, std::vector<NameHash>& repeated)
{
    std::size_t slots = 16;
    while (slots < 2 * count) {
        slots *= 2;
    }
    table.assign(slots, 0);
    const std::size_t mask = slots - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const NameHash hash = hashes[i];
        // The low bits: the top ones chose the bucket.
        std::size_t slot = hash & mask;
        while (table[slot] != 0 && table[slot] != hash) {
            slot = (slot + 1) & mask;
        }
        if (table[slot] == hash) {
            repeated.push_back(hash);
        }
        table[slot] = hash;
    }
}

// A million hashes are far more than the caches hold, and a table of them
// is fetched from memory on every look: they are first sorted in place into
// buckets by their top bits, each hash swapped straight into its bucket's
// next place, and each bucket's table stays in the cache.
std::vector<NameHash> check_repeated_hashes(std::vector<NameHash>& hashes)
{
    constexpr int bucket_bits = 10;
    constexpr std::size_t buckets = std::size_t{1} << bucket_bits;
    constexpr int shift = 8 * sizeof(NameHash) - bucket_bits;
    std::vector<NameHash> repeated;
    std::vector<NameHash> table;
    if (hashes.size() < 8 * buckets) {
        repeated_in_bucket(hashes.data(), hashes.size(), table, repeated);
    } else {
        std::vector<std::size_t> starts(buckets + 1, 0);
        for (const NameHash hash : hashes) {
            ++starts[(hash >> shift) + 1];
        }
        for (std::size_t i = 0; i < buckets; ++i) {
            starts[i + 1] += starts[i];
        }
        std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
            while (next[bucket] < starts[bucket + 1]) {
                const NameHash hash = hashes[next[bucket]];
                const std::size_t home = hash >> shift;
                if (home == bucket) {
                    ++next[bucket];
                } else {
                    std::swap(hashes[next[bucket]], hashes[next[home]++]);
                }
            }
        }
        for (std::size_t i = 0; i < buckets; ++i) {
            repeated_in_bucket(hashes.data() + starts[i], starts[i + 1] - starts[i], table,
                               repeated);
        }
    }
    std::sort(repeated.begin(), repeated.end());
    repeated.erase(std::unique(repeated.begin(), repeated.end()), repeated.end());
    return repeated;
}

std::vector<NamePair> check_name_pairs(std::span<const CheckName> names)
{
    std::vector<NamePair> pairs;
    std::size_t slots = 16;
    while (slots < 2 * names.size()) {
        slots *= 2;
    }
    const std::size_t mask = slots - 1;
    std::vector<std::uint32_t> table(slots, 0); // entry index + 1; 0 is free
    std::vector<NameHash> hashes(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        hashes[i] = check_name_hash(names[i]);
        // Every name folded alike shares the hash, so all of them stand in
        // this one run of slots.
        std::size_t slot = hashes[i] & mask;
        std::uint32_t case_partner = 0;
        bool exact = false;
        for (; table[slot] != 0; slot = (slot + 1) & mask) {
            const std::uint32_t other = table[slot] - 1;
            if (hashes[other] != hashes[i] || !folded_equal(names[other], names[i])) {
                continue;
            }
            if (check_same_bytes(names[other].bytes, names[i].bytes)) {
                pairs.push_back(NamePair{static_cast<std::uint32_t>(i), other, true});
                exact = true;
                break;
            }
            case_partner = case_partner == 0 ? other + 1 : case_partner;
        }
        if (exact) {
            continue;
        }
        if (case_partner != 0) {
            pairs.push_back(NamePair{static_cast<std::uint32_t>(i), case_partner - 1, false});
        }
        table[slot] = static_cast<std::uint32_t>(i + 1);
    }
    return pairs;
}

// A byte that starts a two-byte character in Shift-JIS (CP932).
static bool shift_jis_lead_byte(std::uint8_t byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Whether the component [from, to) of a name is "..".
static bool is_parent(const std::uint8_t* from, const std::uint8_t* to)
{
    return to - from == 2 && from[0] == '.' && from[1] == '.';
}

std::string_view check_unsafe_reason(const CheckName& name)
{
    return check_unsafe_reason(name, check_scan_name(name.bytes));
}

// Under -O a name that is not UTF-8 is read in its set, as the listing reads
// it: a second byte 0x5C of a Shift-JIS or GBK character is no backslash.
static bool read_in_charset(const CheckName& name, const NameScan& scan)
{
    return !scan.ascii && name.encoding != NameEncoding::utf8 && !name_charset_chosen().empty();
}

// The name as a lenient decoder reads it: an overlong form of an ASCII
// character (C0 AE for ".", E0 80 AF for "/") as that character. Whether any
// stood in it.
static bool read_leniently(std::span<const std::uint8_t> bytes, std::string& out)
{
    bool overlong = false;
    out.clear();
    for (std::size_t at = 0; at < bytes.size();) {
        const std::uint8_t lead = bytes[at];
        const std::size_t left = bytes.size() - at;
        const auto follows = [&](std::size_t k) { return (bytes[at + k] & 0xC0) == 0x80; };
        std::uint32_t code = 0;
        std::size_t length = 0;
        if ((lead == 0xC0 || lead == 0xC1) && left >= 2 && follows(1)) {
            code = (lead & 0x1Fu) << 6 | (bytes[at + 1] & 0x3Fu);
            length = 2;
        } else if (lead == 0xE0 && left >= 3 && bytes[at + 1] < 0xA0 && follows(1) && follows(2)) {
            code = (bytes[at + 1] & 0x3Fu) << 6 | (bytes[at + 2] & 0x3Fu);
            length = 3;
        } else if (lead == 0xF0 && left >= 4 && bytes[at + 1] < 0x90 && follows(1) && follows(2) &&
                   follows(3)) {
            code = (bytes[at + 2] & 0x3Fu) << 6 | (bytes[at + 3] & 0x3Fu);
            length = 4;
        }
        if (length != 0 && code < 0x80) {
            out += static_cast<char>(code);
            overlong = true;
            at += length;
        } else {
            out += static_cast<char>(lead);
            ++at;
        }
    }
    return overlong;
}

// What an unsafe name read leniently would do, as its finding says it.
static std::string_view lenient_reason(std::span<const std::uint8_t> bytes)
{
    std::string lenient;
    if (!read_leniently(bytes, lenient)) {
        return {};
    }
    const std::span<const std::uint8_t> read(reinterpret_cast<const std::uint8_t*>(lenient.data()),
                                             lenient.size());
    const std::string_view reason = check_unsafe_reason(CheckName{read, NameEncoding::cp437});
    if (reason == "\"..\" component") {
        return "invalid UTF-8 that decodes to ..";
    }
    if (reason == "absolute path") {
        return "invalid UTF-8 that decodes to /";
    }
    if (reason == "backslash") {
        return "invalid UTF-8 that decodes to \\";
    }
    return {};
}

std::string_view check_unsafe_reason(const CheckName& name, const NameScan& scan)
{
    const std::span<const std::uint8_t> bytes = name.bytes;
    if (bytes.empty()) {
        return "empty name";
    }
    if (!scan.ascii) {
        const std::string_view lenient = lenient_reason(bytes);
        if (!lenient.empty()) {
            return lenient;
        }
    }
    if (read_in_charset(name, scan)) {
        const std::string decoded = name_charset_decode(bytes);
        const std::span<const std::uint8_t> text(
            reinterpret_cast<const std::uint8_t*>(decoded.data()), decoded.size());
        return check_unsafe_reason(CheckName{text, NameEncoding::utf8}, check_scan_name(text));
    }
    if (bytes[0] == '/') {
        return "absolute path";
    }
    const bool letter = (bytes[0] | 0x20) >= 'a' && (bytes[0] | 0x20) <= 'z';
    if (bytes.size() >= 2 && letter && bytes[1] == ':') {
        return "drive letter";
    }
    if (!scan.worth_a_look) {
        return {};
    }
    bool backslash = false;
    bool after_lead_byte = false; // a backslash right after a Shift-JIS lead byte
    bool control = false;
    const std::uint8_t* component = bytes.data();
    const std::uint8_t* end = bytes.data() + bytes.size();
    for (const std::uint8_t* at = bytes.data(); at != end; ++at) {
        const std::uint8_t byte = *at;
        if (byte == '/' || byte == '\\') {
            if (is_parent(component, at)) {
                return "\"..\" component";
            }
            component = at + 1;
            if (byte == '\\') {
                backslash = true;
                after_lead_byte =
                    after_lead_byte || (at != bytes.data() && shift_jis_lead_byte(at[-1]) &&
                                        name.encoding != NameEncoding::utf8);
            }
        } else if (byte < 0x20 || byte == 0x7F) {
            control = true;
        } else if (byte == 0xC2 && name.encoding == NameEncoding::utf8 && at + 1 != end &&
                   at[1] >= 0x80 && at[1] <= 0x9F) {
            control = true; // U+0080-U+009F
        }
    }
    if (is_parent(component, end)) {
        return "\"..\" component";
    }
    if (backslash) {
        // Without -O a Shift-JIS name is read as code page 437: its second
        // byte 0x5C, in 表 and ソ among others, reads as a backslash.
        return after_lead_byte ? "backslash (a Shift-JIS second byte? try -O CP932)" : "backslash";
    }
    if (control) {
        return "control character";
    }
    return {};
}
