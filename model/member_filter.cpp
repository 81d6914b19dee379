#include "model/member_filter.h"

#include <cstddef>

// What a byte of a glob that is no part of a well-formed UTF-8 sequence
// becomes: a value past Unicode, which no decoded name holds.
constexpr char32_t no_character = 0x110000;

static std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

static DecodedStep step_at(const DecodedName& name, std::size_t at)
{
    const std::uint8_t byte = name.bytes[at];
    if (byte < 0x80) {
        return {byte, 1, false};
    }
    return decoded_name_step(name, at);
}

static char32_t pattern_character(const DecodedStep& step)
{
    return step.invalid ? no_character : step.code_point;
}

// The set that starts after a "[" at `from`: its token and ranges go into
// `glob` and *after is set past its "]". False, with nothing added, when no
// "]" closes it.
static bool compile_set(const DecodedName& text, std::size_t from, Glob& glob, std::size_t* after)
{
    const std::size_t size = text.bytes.size();
    std::size_t at = from;
    const bool negated = at < size && (text.bytes[at] == '!' || text.bytes[at] == '^');
    at += negated ? 1 : 0;
    const std::size_t first_range = glob.ranges.size();
    bool first = true;
    while (at < size) {
        const DecodedStep step = step_at(text, at);
        const char32_t low = pattern_character(step);
        if (low == ']' && !first) {
            glob.tokens.push_back(
                GlobToken{GlobKind::set, negated, 0, static_cast<std::uint32_t>(first_range),
                          static_cast<std::uint32_t>(glob.ranges.size() - first_range)});
            *after = at + 1;
            return true;
        }
        first = false;
        at += step.length;
        char32_t high = low;
        if (at + 1 < size && text.bytes[at] == '-' && text.bytes[at + 1] != ']') {
            const DecodedStep end = step_at(text, at + 1);
            high = pattern_character(end);
            at += 1 + end.length;
        }
        // A range with a stray byte at either end holds nothing.
        if (low == high || (low != no_character && high != no_character)) {
            glob.ranges.push_back(CodeRange{low, high});
        }
    }
    glob.ranges.resize(first_range);
    return false;
}

Glob glob_compile(std::string_view pattern)
{
    Glob glob;
    const DecodedName text = decoded_utf8(bytes_of(pattern));
    std::size_t at = 0;
    while (at < text.bytes.size()) {
        const DecodedStep step = step_at(text, at);
        const char32_t code_point = pattern_character(step);
        if (code_point == '*') {
            // A run of stars matches what one does.
            if (glob.tokens.empty() || glob.tokens.back().kind != GlobKind::any_run) {
                glob.tokens.push_back(GlobToken{GlobKind::any_run, false, 0, 0, 0});
            }
            ++at;
            continue;
        }
        if (code_point == '?') {
            glob.tokens.push_back(GlobToken{GlobKind::any_one, false, 0, 0, 0});
            ++at;
            continue;
        }
        std::size_t after = 0;
        if (code_point == '[' && compile_set(text, at + 1, glob, &after)) {
            at = after;
            continue;
        }
        glob.tokens.push_back(GlobToken{GlobKind::character, false, code_point, 0, 0});
        at += step.length;
    }
    return glob;
}

static bool token_matches(const Glob& glob, const GlobToken& token, char32_t code_point)
{
    switch (token.kind) {
    case GlobKind::character:
        return token.code_point == code_point;
    case GlobKind::any_one:
        return true;
    case GlobKind::set:
        break;
    case GlobKind::any_run:
        return false;
    }
    bool in_set = false;
    for (std::uint32_t i = 0; i < token.range_count && !in_set; ++i) {
        const CodeRange& range = glob.ranges[token.first_range + i];
        in_set = code_point >= range.first && code_point <= range.last;
    }
    return in_set != token.negated;
}

// Since "*" is the only token that matches more than one character, a
// mismatch needs to go back only to the last "*", one character further on:
// no deeper backtracking, so the time stays within name times glob.
bool glob_matches(const Glob& glob, const DecodedName& name)
{
    const std::size_t count = glob.tokens.size();
    const std::size_t size = name.bytes.size();
    constexpr std::size_t no_star = SIZE_MAX;
    std::size_t token = 0;
    std::size_t at = 0;
    std::size_t star = no_star;
    std::size_t star_at = 0;
    while (at < size) {
        if (token < count && glob.tokens[token].kind == GlobKind::any_run) {
            star = token++;
            star_at = at;
            continue;
        }
        const DecodedStep step = step_at(name, at);
        if (token < count && token_matches(glob, glob.tokens[token], step.code_point)) {
            ++token;
            at += step.length;
            continue;
        }
        if (star == no_star) {
            return false;
        }
        token = star + 1;
        star_at += step_at(name, star_at).length;
        at = star_at;
    }
    while (token < count && glob.tokens[token].kind == GlobKind::any_run) {
        ++token;
    }
    return token == count;
}

MemberFilter member_filter_make(std::span<const std::string> includes,
                                std::span<const std::string> excludes)
{
    MemberFilter filter;
    for (const std::string& pattern : includes) {
        filter.includes.push_back(glob_compile(pattern));
    }
    for (const std::string& pattern : excludes) {
        filter.excludes.push_back(glob_compile(pattern));
    }
    return filter;
}

bool member_filter_active(const MemberFilter& filter)
{
    return !filter.includes.empty() || !filter.excludes.empty();
}

bool member_filter_accepts(const MemberFilter& filter, const EntryFacts& facts)
{
    // A nested entry is matched by its whole path, the containers' first.
    std::string whole;
    DecodedName name = entry_decoded_name(facts);
    if (facts.nesting != nullptr) {
        whole = decoded_name_text(name);
        whole.insert(0, facts.nesting->decoded_prefix);
        name = decoded_utf8({reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()});
    }
    bool included = filter.includes.empty();
    for (std::size_t i = 0; i < filter.includes.size() && !included; ++i) {
        included = glob_matches(filter.includes[i], name);
    }
    if (!included) {
        return false;
    }
    for (const Glob& glob : filter.excludes) {
        if (glob_matches(glob, name)) {
            return false;
        }
    }
    return true;
}
