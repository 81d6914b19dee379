// Member filters: the globs of -i and -x, and which entries they let
// through. A glob is matched against the whole decoded name
// (decoded_name.h), character by character: "*" any run of characters, "/"
// included; "?" one character; "[...]" one character of a set ("[!...]" or
// "[^...]" of its complement; "a-z" a range; "]" first stands for itself);
// anything else, an unclosed "[" among them, itself. Case counts. The main
// flow makes the filter once from the command line; the filtered forms
// (out/filtered_sink.h) and the check read it.
#pragma once

#include "names/decoded_name.h"
#include "zip/entry_facts.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class GlobKind : std::uint8_t { character, any_one, any_run, set };

struct GlobToken {
    GlobKind kind;
    bool negated;              // a set: matches what is not in it
    char32_t code_point;       // a character
    std::uint32_t first_range; // a set: its ranges in Glob::ranges
    std::uint32_t range_count;
};

struct CodeRange {
    char32_t first;
    char32_t last;
};

// A glob made ready to match. One of ASCII characters and "*" alone (nearly
// every one given) is also kept as its pieces between the stars, which
// match a name's bytes as they are: an ASCII byte stands for itself in
// either reading of a name and is never part of another character.
struct Glob {
    std::vector<GlobToken> tokens;
    std::vector<CodeRange> ranges;
    bool literal;
    bool star_first;
    bool star_last;
    std::vector<std::string> pieces;
};

// `pattern` is read as UTF-8; a byte that is no part of a well-formed
// sequence matches no character of any name.
Glob glob_compile(std::string_view pattern);

// Whether `glob` matches all of `name`. Time at most proportional to the
// name's length times the glob's, whatever either holds.
bool glob_matches(const Glob& glob, const DecodedName& name);

struct MemberFilter {
    std::vector<Glob> includes;
    std::vector<Glob> excludes;
};

MemberFilter member_filter_make(std::span<const std::string> includes,
                                std::span<const std::string> excludes);

// Whether the filter leaves anything out at all.
bool member_filter_active(const MemberFilter& filter);

// An entry is listed when its name matches one include (or there is none)
// and no exclude.
bool member_filter_accepts(const MemberFilter& filter, const EntryFacts& facts);
