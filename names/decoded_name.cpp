/*
 * Turns the bytes of a name into code points one step at a time, and into a UTF-8 string by
 * running those steps from the first byte to the last. Each step reports how many bytes it took,
 * and the caller moves on by that length. A malformed sequence costs one byte, so reading starts
 * again at the byte after it.
 */
#include "names/decoded_name.h"

#include "platform/glyphs.h"

// The lead byte's sequence length and the range its second byte must fall
// in, which shuts out overlong forms, surrogates and code points past
// U+10FFFF; length 0 for a byte that starts no sequence.
struct LeadByte {
    std::uint8_t length;
    std::uint8_t low;
    std::uint8_t high;
};

static LeadByte lead_byte(std::uint8_t byte)
{
    if (byte >= 0xC2 && byte <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (byte >= 0xE0 && byte <= 0xEF) {
        return {3, byte == 0xE0 ? std::uint8_t{0xA0} : std::uint8_t{0x80},
                byte == 0xED ? std::uint8_t{0x9F} : std::uint8_t{0xBF}};
    }
    if (byte >= 0xF0 && byte <= 0xF4) {
        return {4, byte == 0xF0 ? std::uint8_t{0x90} : std::uint8_t{0x80},
                byte == 0xF4 ? std::uint8_t{0x8F} : std::uint8_t{0xBF}};
    }
    return {0, 0, 0};
}

DecodedStep decoded_name_step(const DecodedName& name, std::size_t at)
{
    const std::uint8_t first = name.bytes[at];
    if (first < 0x80) {
        return {first, 1, false};
    }
    if (!name.utf8) {
        return {glyph_code_point(first), 1, false};
    }
    const DecodedStep stray{replacement_character, 1, true};
    const LeadByte lead = lead_byte(first);
    // `at` is below the size, so the subtraction cannot wrap. A sequence that the end cuts off is
    // stray before a byte past the end is read.
    if (lead.length == 0 || name.bytes.size() - at < lead.length) {
        return stray;
    }
    const std::uint8_t second = name.bytes[at + 1];
    if (second < lead.low || second > lead.high) {
        return stray;
    }
    // The shift leaves the lead byte's payload bits: E2 82 AC has length 3, mask 0x0F, and grows
    // from 0x2 to 0x82 to 0x20AC.
    char32_t code_point = first & (0x7F >> lead.length);
    code_point = (code_point << 6) | (second & 0x3F);
    for (std::uint8_t i = 2; i < lead.length; ++i) {
        const std::uint8_t next = name.bytes[at + i];
        if (next < 0x80 || next > 0xBF) {
            return stray;
        }
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {code_point, lead.length, false};
}

std::string decoded_name_text(const DecodedName& name, bool* stray)
{
    // A step takes at least one byte and yields one code point, at most four bytes in UTF-8.
    std::string text(4 * name.bytes.size(), '\0');
    std::size_t length = 0;
    bool any_stray = false;
    for (std::size_t at = 0; at < name.bytes.size();) {
        const DecodedStep step = decoded_name_step(name, at);
        any_stray = any_stray || step.invalid;
        length += utf8_encode(step.code_point, text.data() + length);
        at += step.length;
    }
    text.resize(length);
    if (stray != nullptr) {
        *stray = any_stray;
    }
    return text;
}
