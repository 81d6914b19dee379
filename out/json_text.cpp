#include "out/json_text.h"

#include "names/names.h"

// The name is written in runs of this many bytes, each into room asked for
// first.
constexpr std::size_t name_run = 1024;

static std::size_t escape_unit(char* out, std::uint32_t unit)
{
    constexpr char hex[] = "0123456789abcdef";
    out[0] = '\\';
    out[1] = 'u';
    for (int i = 5; i >= 2; --i) {
        out[i] = hex[unit & 0xF];
        unit >>= 4;
    }
    return 6;
}

// A character as a JSON escape: its short form where JSON has one, else
// \uXXXX, a surrogate pair past U+FFFF.
static std::size_t escape(char* out, char32_t code_point)
{
    out[0] = '\\';
    switch (code_point) {
    case '"':
    case '\\':
        out[1] = static_cast<char>(code_point);
        return 2;
    case '\b':
        out[1] = 'b';
        return 2;
    case '\f':
        out[1] = 'f';
        return 2;
    case '\n':
        out[1] = 'n';
        return 2;
    case '\r':
        out[1] = 'r';
        return 2;
    case '\t':
        out[1] = 't';
        return 2;
    default:
        break;
    }
    if (code_point < 0x10000) {
        return escape_unit(out, code_point);
    }
    const std::uint32_t above = code_point - 0x10000;
    escape_unit(out, 0xD800 + (above >> 10));
    return 6 + escape_unit(out + 6, 0xDC00 + (above & 0x3FF));
}

// Whether any of the eight bytes of `word` stands for more than itself in a
// JSON string: below 0x20, 0x7F and above, '"' or '\\'. A borrow or carry
// between bytes marks a byte only when a byte below it is one of those, so
// a word without them is never taken for one with them.
static bool word_needs_care(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const std::uint64_t quote = word ^ (ones * '"');
    const std::uint64_t backslash = word ^ (ones * '\\');
    const std::uint64_t no_quote = (quote - ones) & ~quote;
    const std::uint64_t no_backslash = (backslash - ones) & ~backslash;
    const std::uint64_t below_blank = word - ones * 0x20;
    const std::uint64_t from_delete = word + ones;
    return ((no_quote | no_backslash | below_blank | from_delete | word) & highs) != 0;
}

// The characters of `name` as the inside of a JSON string; whether a stray
// byte was among them. Runs of bytes that stand for themselves, nearly every
// name whole, are copied eight at a time. A character that names.h would not
// show as itself is escaped, so that nothing hidden reaches a terminal and
// the string still reads back whole.
bool json_put_characters(JsonWriter& writer, const DecodedName& name)
{
    bool stray = false;
    NameRun shown_run = {0, false, false};
    std::size_t at = 0;
    std::size_t run_start = 0;
    std::size_t run_end = 0;
    while (at < name.bytes.size()) {
        if (at >= run_end) {
            // A character that starts in the run may end 3 bytes past it.
            run_start = at;
            run_end = at + name_run < name.bytes.size() ? at + name_run : name.bytes.size();
            json_writer_need(writer, json_escape_most * (run_end - at + 3));
        }
        while (at + 8 <= run_end) {
            std::uint64_t word;
            std::memcpy(&word, name.bytes.data() + at, sizeof word);
            if (word_needs_care(word)) {
                break;
            }
            std::memcpy(writer.at, &word, sizeof word);
            writer.at += sizeof word;
            at += sizeof word;
            shown_run = {0, true, false};
        }
        // The last few bytes of a run: the eight that end it, when they too
        // stand for themselves. Those of them before `at` were written as
        // themselves, into this run's room, so they are written over with
        // the same bytes.
        if (at < run_end && run_end - at < 8 && run_end - run_start >= 8) {
            std::uint64_t word;
            std::memcpy(&word, name.bytes.data() + run_end - 8, sizeof word);
            if (!word_needs_care(word)) {
                std::memcpy(writer.at + (run_end - at) - 8, &word, sizeof word);
                writer.at += run_end - at;
                at = run_end;
                shown_run = {0, true, false};
            }
        }
        if (at >= run_end) {
            continue;
        }
        const std::uint8_t byte = name.bytes[at];
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            *writer.at++ = static_cast<char>(byte);
            ++at;
            shown_run = {0, true, false};
            continue;
        }
        const DecodedStep step = decoded_name_step(name, at);
        const char32_t code_point = step.code_point;
        stray = stray || step.invalid;
        at += step.length;
        const char32_t next = code_point == 0x200D && at < name.bytes.size()
                                  ? decoded_name_step(name, at).code_point
                                  : 0;
        const bool as_itself =
            name_shown_char(code_point, shown_run, next).how == NameShown::itself;
        if (!as_itself || code_point == '"' || code_point == '\\') {
            writer.at += escape(writer.at, code_point);
        } else {
            writer.at += utf8_encode(code_point, writer.at);
        }
    }
    return stray;
}

// Whether a name of printable ASCII (names.h) stands for itself in a JSON
// string: it holds no '"' and no '\\'.
bool json_printable_stands_for_itself(std::span<const std::uint8_t> name)
{
    const std::uint8_t* at = name.data();
    const std::size_t count = name.size();
    if (count < 8) {
        for (std::size_t k = 0; k < count; ++k) {
            if (at[k] == '"' || at[k] == '\\') {
                return false;
            }
        }
        return true;
    }
    std::uint64_t word;
    std::memcpy(&word, at + count - 8, sizeof word);
    bool care = word_needs_care(word);
    for (std::size_t k = 0; k + 8 < count && !care; k += 8) {
        std::memcpy(&word, at + k, sizeof word);
        care = word_needs_care(word);
    }
    return !care;
}

void json_put_hex(JsonWriter& writer, std::span<const std::uint8_t> bytes)
{
    constexpr char hex[] = "0123456789abcdef";
    json_writer_need(writer, 2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        *writer.at++ = hex[byte >> 4];
        *writer.at++ = hex[byte & 0xF];
    }
}

std::string json_string_of_name(const DecodedName& name)
{
    std::string text(json_escape_most * (name.bytes.size() + 3) + 2, '\0');
    JsonWriter writer{text.data(), text.data(), text.data() + text.size()};
    *writer.at++ = '"';
    // The room was made for the worst case: writer_need never asks for more.
    json_put_characters(writer, name);
    *writer.at++ = '"';
    text.resize(static_cast<std::size_t>(writer.at - writer.start));
    return text;
}

std::string json_string_of_path(std::string_view bytes)
{
    return json_string_of_name(
        decoded_utf8({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
}
