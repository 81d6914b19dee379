// Entry names: the two sources of an entry's name besides its name field as
// it stands: the Unicode path field, and the name field decoded from the set
// of -O. No state of its own; the walk asks them for every entry (the
// Unicode path field first), and the central directory's reader and the
// check read the Unicode path field through it.
#pragma once

#include "names/name_charset.h"
#include "zip/entry_facts.h"

#include <cstdint>
#include <span>
#include <string>

// Finds the Unicode path record (id 0x7075) among the records of an extra
// field. True when it is there, whole, of version 1, with the CRC-32 of
// `header_name` (the whole name field as stored) and a non-empty valid UTF-8
// text; *name then points at that text inside `extra`. False otherwise, and
// for a truncated or malformed record on the way to it.
bool entry_unicode_path(std::span<const std::uint8_t> extra,
                        std::span<const std::uint8_t> header_name,
                        std::span<const std::uint8_t>* name);

// When a set is chosen (names/name_charset.h) and the name field of `facts`
// is not marked as UTF-8 by flag bit 11: decodes it (as far as it goes;
// `cut`: the file ended inside it) into `facts.name` as UTF-8,
// NameSource::charset, and true. False, and `facts` untouched, otherwise.
// Inline: asked for every entry; the decoding is the call.
bool entry_name_charset_decode(EntryFacts& facts, bool cut);
inline bool entry_name_charset_take(EntryFacts& facts, bool cut)
{
    return name_charset_active() && (facts.flags & entry_flag_utf8) == 0 &&
           entry_name_charset_decode(facts, cut);
}

// The entry's name as UTF-8 shown safely, for paths and messages.
std::string entry_shown_name(const EntryFacts& facts);
