// Character sets: the run's one conversion from a character set that the C
// library's iconv knows into UTF-8, for names written in a code page of
// their own. It is opened once, before the first walk, and converts one name
// at a time; the names service (names/name_charset.h) opens it and alone
// converts through it.
#pragma once

#include "platform/status.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Whether a character, by its code point, is shown as it is wherever it
// stands in a name: the caller's rule, which the conversion below applies
// to each character of its tables once.
using CharsetPlain = bool (*)(char32_t code_point);

// Opens the conversion from `name` (case does not matter) to UTF-8, in place
// of one opened before. EINVAL when iconv knows no such name; a name with "/"
// (iconv's suffixes) or with no letter or digit (which iconv would take for
// the locale's set) is none. Other errno values when iconv could not open it
// (ENOMEM, EMFILE). `plain`, when given, tells CharsetConversion::plain.
Status charset_open(const char* name, CharsetPlain plain = nullptr);

// Whether a conversion is open.
bool charset_is_open();

// Whether every byte 0x00-0x7F stands for its own ASCII character whatever
// came before it: then a name of such bytes alone reads as it is, and needs
// no conversion. False for stateful and wide sets (ISO-2022-JP, UTF-16) and
// for those that move ASCII's places (SHIFT_JIS's yen sign at 0x5C).
bool charset_ascii_compatible();

struct CharsetConversion {
    std::size_t written;  // UTF-8 bytes in `out`
    std::size_t replaced; // input bytes that were not valid in the set
    bool out_full;        // `out` ended before the input did: the rest is left out
    // Every character converted is one that the `plain` given to
    // charset_open holds; false where it was not asked (iconv's own path).
    bool plain;
};

// Converts `bytes`, from the set's initial state, to UTF-8 in `out` (room
// for `room` bytes). A byte that is not valid where it stands becomes U+FFFD
// and the conversion goes on after it. A sequence that the bytes end inside
// is left out when `cut` (the name was cut short); else its first byte is
// such a byte. A character that does not fit is left out with the rest. The
// output is valid UTF-8.
CharsetConversion charset_to_utf8(std::span<const std::uint8_t> bytes, bool cut, char* out,
                                  std::size_t room);

// Names of one- and two-byte characters in a set without shift states are
// converted through tables of what iconv gave for each byte and pair, asked
// once; anything else by iconv over the whole name. For the tests: the same
// conversion by iconv alone, which the tables must match byte for byte, and
// whether the tables are in use for the set open.
CharsetConversion charset_to_utf8_by_iconv(std::span<const std::uint8_t> bytes, bool cut, char* out,
                                           std::size_t room);
bool charset_by_table();

// Closes the conversion; closing when none is open does nothing.
void charset_close();
