// Names in a character set of their own (-O CHARSET): the run's character
// set, chosen once by the main flow before any file is opened, and the name
// fields the walk decodes from it, those that neither flag bit 11 nor a
// Unicode path field marks as UTF-8. Its one record holds the set's name and
// the last name decoded, which the entry's facts point at until the next.
#pragma once

#include "zip/entry_facts.h"

#include <span>
#include <string>
#include <string_view>

// The longest UTF-8 form of a decoded name: three bytes for each byte of
// the longest name field, as much as any set takes (a CJK character of two
// bytes takes three, a byte that is not valid in the set U+FFFD's three).
constexpr std::size_t name_charset_longest = 3 * 65535;

// Chooses `name` as the character set of names; false when iconv knows no
// such set (nothing is chosen then).
bool name_charset_choose(std::string_view name);

// The name of the set as it was given; empty while none is chosen.
std::string_view name_charset_chosen();

// When a set is chosen and the name field of `facts` is not marked as
// UTF-8 by flag bit 11: decodes it (as far as it goes; `cut`: the file ended
// inside it) into `facts.name` as UTF-8, NameSource::charset, and true. A
// name of ASCII alone, where the set reads ASCII as ASCII, is taken as it
// is. False, and `facts` untouched, otherwise.
bool name_charset_take(EntryFacts& facts, bool cut);

// `bytes` decoded from the chosen set as UTF-8, lost bytes as U+FFFD; empty
// while no set is chosen. For what reads a name outside the walk (the check).
std::string name_charset_decode(std::span<const std::uint8_t> bytes);

// Back to no set chosen. For tests.
void name_charset_reset();
