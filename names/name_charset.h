// Names in a character set of their own (-O CHARSET): the run's character
// set, chosen once by the program entry before any file is opened, and the
// name fields decoded from it. Its one record holds the set's name and the
// last name decoded, which the walk's facts point at until the next.
#pragma once

#include "platform/status.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The longest UTF-8 form of a decoded name: three bytes for each byte of
// the longest name field, as much as any set takes (a CJK character of two
// bytes takes three, a byte that is not valid in the set U+FFFD's three).
constexpr std::size_t name_charset_longest = 3 * 65535;

// Chooses `name` as the character set of names; a status that is not ok
// when iconv knows no such set (nothing is chosen then).
Status name_charset_choose(std::string_view name);

// The name of the set as it was given; empty while none is chosen.
std::string_view name_charset_chosen();

// Whether a set is chosen: asked for every entry the walk reads, so it is
// read inline, from the one flag of the record kept outside it (set only by
// name_charset_choose and name_charset_reset).
inline bool name_charset_is_chosen = false;
inline bool name_charset_active()
{
    return name_charset_is_chosen;
}

// A name field decoded from the chosen set: its UTF-8, whether bytes not
// valid in the set became U+FFFD, and whether every character of it is one
// that name_code_point_plain holds (the long and verbose forms copy it).
struct CharsetName {
    std::span<const std::uint8_t> text;
    bool replaced;
    bool plain;
};

// Decodes `field` (as far as it goes; `cut`: its end was cut off) from the
// chosen set, which must be active. A name of ASCII alone, where the set
// reads ASCII as ASCII, is given as it is; any other is written into the
// record's buffer, valid until the next call.
CharsetName name_charset_convert(std::span<const std::uint8_t> field, bool cut);

// `bytes` decoded from the chosen set as UTF-8, lost bytes as U+FFFD; empty
// while no set is chosen. For what reads a name outside the walk (the check).
std::string name_charset_decode(std::span<const std::uint8_t> bytes);

// Back to no set chosen. For tests.
void name_charset_reset();
