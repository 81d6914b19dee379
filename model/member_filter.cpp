#include "model/member_filter.h"

#include <cstddef>
#include <cstring>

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

// Keeps a glob of ASCII characters and stars as its pieces.
static void literal_pieces(Glob& glob)
{
    glob.literal = true;
    glob.star_first = !glob.tokens.empty() && glob.tokens.front().kind == GlobKind::any_run;
    glob.star_last = !glob.tokens.empty() && glob.tokens.back().kind == GlobKind::any_run;
    std::string piece;
    for (const GlobToken& token : glob.tokens) {
        if (token.kind == GlobKind::any_run) {
            if (!piece.empty()) {
                glob.pieces.push_back(piece);
                piece.clear();
            }
            continue;
        }
        if (token.kind != GlobKind::character || token.code_point >= 0x80) {
            glob.literal = false;
            glob.pieces.clear();
            return;
        }
        piece.push_back(static_cast<char>(token.code_point));
    }
    if (!piece.empty() || glob.pieces.empty()) {
        glob.pieces.push_back(piece);
    }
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
    literal_pieces(glob);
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

static bool piece_at(std::span<const std::uint8_t> bytes, std::size_t at, const std::string& piece)
{
    return std::memcmp(bytes.data() + at, piece.data(), piece.size()) == 0;
}

// A glob of pieces between stars: the first piece starts the name unless a
// star comes before it, the last ends it unless one comes after, and each
// piece between is found leftmost after the one before, which is as good a
// place as any for the rest.
static bool pieces_match(const Glob& glob, std::span<const std::uint8_t> bytes)
{
    const std::vector<std::string>& pieces = glob.pieces;
    if (glob.tokens.empty() || (pieces.size() == 1 && !glob.star_first && !glob.star_last)) {
        return bytes.size() == pieces.front().size() && piece_at(bytes, 0, pieces.front());
    }
    std::size_t begin = 0;
    std::size_t end = bytes.size();
    std::size_t first = 0;
    std::size_t last = pieces.size();
    if (!glob.star_first) {
        if (end < pieces[first].size() || !piece_at(bytes, 0, pieces[first])) {
            return false;
        }
        begin = pieces[first++].size();
    }
    if (!glob.star_last) {
        const std::string& piece = pieces[--last];
        if (end - begin < piece.size() || !piece_at(bytes, end - piece.size(), piece)) {
            return false;
        }
        end -= piece.size();
    }
    for (std::size_t i = first; i < last; ++i) {
        const std::string& piece = pieces[i];
        const void* found =
            piece.size() == 1
                ? std::memchr(bytes.data() + begin, piece[0], end - begin)
                : memmem(bytes.data() + begin, end - begin, piece.data(), piece.size());
        if (found == nullptr) {
            return false;
        }
        begin = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data()) +
                piece.size();
    }
    return true;
}

// Since "*" is the only token that matches more than one character, a
// mismatch needs to go back only to the last "*", one character further on:
// no deeper backtracking, so the time stays within name times glob.
bool glob_matches(const Glob& glob, const DecodedName& name)
{
    if (glob.literal) {
        return pieces_match(glob, name.bytes);
    }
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

static bool accepts_name(const MemberFilter& filter, const DecodedName& name)
{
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

bool member_filter_accepts(const MemberFilter& filter, const EntryFacts& facts)
{
    if (facts.nesting == nullptr) {
        return accepts_name(filter, entry_decoded_name(facts));
    }
    // A nested entry is matched by its whole path, the containers' first.
    std::string whole = decoded_name_text(entry_decoded_name(facts));
    whole.insert(0, facts.nesting->decoded_prefix);
    return accepts_name(
        filter, decoded_utf8({reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()}));
}
