// Decoded names: an entry's name as the Unicode characters it stands for,
// with nothing replaced for display: what JSON writes and the member filters
// match. A UTF-8 name is read as UTF-8, each byte that is no part of a
// well-formed sequence standing for U+FFFD; a code page 437 name gives its
// bytes 0x00-0x7F as themselves and 0x80-0xFF as code page 437's characters.
// No state; the JSON sink and the member filters call it.
#pragma once

#include "platform/utf8.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct DecodedName {
    std::span<const std::uint8_t> bytes;
    bool utf8; // read as UTF-8; else code page 437
};

// Any bytes as UTF-8, as decoded_name_step reads a UTF-8 name (for paths).
inline DecodedName decoded_utf8(std::span<const std::uint8_t> bytes)
{
    return DecodedName{bytes, true};
}

struct DecodedStep {
    char32_t code_point;
    std::uint8_t length; // bytes taken, 1 to 4
    bool invalid;        // a stray byte, read as U+FFFD
};

constexpr char32_t replacement_character = 0xFFFD;

// The character that starts at byte `at` (< bytes.size()) of `name`.
DecodedStep decoded_name_step(const DecodedName& name, std::size_t at);

// The characters of `name` as UTF-8; *stray (unless null) says whether a
// byte of it stood for U+FFFD. For the paths of nested archives.
std::string decoded_name_text(const DecodedName& name, bool* stray = nullptr);
