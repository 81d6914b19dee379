// What the fuzz targets hold the program's output to, and the files they
// use. Text that reaches a terminal must be valid UTF-8 in which every
// character but the line feed shows as itself by the names service's one
// rule (name_shown_char: no control, invisible or non-printing character
// raw); a JSON line must be one object by a strict reading of RFC 8259; the
// window's cells must be glyphs that rule shows. A broken promise aborts, as
// a crash does, with a line on standard error saying which. The inputs and
// the output live in memory files (memfd_create), so that no run leaves a
// file behind. Included by the fuzz targets and their unit test only.
#pragma once

#include "model/model.h"
#include "names/names.h"
#include "platform/glyphs.h"
#include "platform/terminal.h"
#include "runtime/string_list.h"
#include "tui/window_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// The checks are no part of what is fuzzed: the fuzzer's coverage leaves
// them out, so that it neither chases their branches nor pays for them.
#if defined(__clang__)
#define FUZZ_CHECK [[clang::no_sanitize("coverage")]]
#else
#define FUZZ_CHECK
#endif

// Aborts with `what` on standard error unless `holds`.
FUZZ_CHECK inline void fuzz_expect(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

// The well-formed UTF-8 sequence at `at` (no overlong form, no surrogate,
// nothing past U+10FFFF): its length, 0 when there is none.
FUZZ_CHECK inline std::size_t fuzz_utf8_at(std::string_view text, std::size_t at,
                                           char32_t* code_point)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
    const std::uint8_t lead = byte(0);
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            return 0;
        }
        value = value << 6 | (byte(k) & 0x3F);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *code_point = value;
    return length;
}

// Whether every code point of `code_points` shows as itself, one after
// another as the names service reads a name.
FUZZ_CHECK inline bool fuzz_code_points_shown(std::u32string_view code_points)
{
    NameRun run = {0, false, false};
    for (std::size_t k = 0; k < code_points.size(); ++k) {
        const char32_t next = k + 1 < code_points.size() ? code_points[k + 1] : 0;
        if (name_shown_char(code_points[k], run, next).how != NameShown::itself) {
            return false;
        }
    }
    return true;
}

// Whether `text` is valid UTF-8 and each of its lines (the line feeds
// apart) shows as itself.
FUZZ_CHECK inline bool fuzz_shown_safely(std::string_view text)
{
    NameRun run = {0, false, false};
    for (std::size_t at = 0; at < text.size();) {
        char32_t code_point = 0;
        const std::size_t length = fuzz_utf8_at(text, at, &code_point);
        if (length == 0) {
            return false;
        }
        at += length;
        char32_t next = 0;
        if (at < text.size()) {
            fuzz_utf8_at(text, at, &next);
        }
        if (code_point == '\n') {
            run = {0, false, false};
        } else if (name_shown_char(code_point, run, next).how != NameShown::itself) {
            return false;
        }
    }
    return true;
}

// A strict JSON reader over one line: every value of RFC 8259 and nothing
// else, no control character raw in a string, every escape whole, each
// surrogate in its pair, no key twice in an object, no more than 64 levels.
struct FuzzJson {
    std::string_view text;
    std::size_t at;
    int depth;
};

FUZZ_CHECK inline void fuzz_json_blanks(FuzzJson& json)
{
    while (json.at < json.text.size() &&
           (json.text[json.at] == ' ' || json.text[json.at] == '\t' || json.text[json.at] == '\n' ||
            json.text[json.at] == '\r')) {
        ++json.at;
    }
}

FUZZ_CHECK inline bool fuzz_json_take(FuzzJson& json, char wanted)
{
    if (json.at < json.text.size() && json.text[json.at] == wanted) {
        ++json.at;
        return true;
    }
    return false;
}

FUZZ_CHECK inline bool fuzz_json_hex4(FuzzJson& json, std::uint32_t* unit)
{
    if (json.text.size() - json.at < 4) {
        return false;
    }
    *unit = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = json.text[json.at++];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return false;
        }
        *unit = *unit << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
}

// A string, its opening quote next; its text (escapes as they stand) into
// *raw for the keys.
FUZZ_CHECK inline bool fuzz_json_string(FuzzJson& json, std::string_view* raw)
{
    if (!fuzz_json_take(json, '"')) {
        return false;
    }
    const std::size_t first = json.at;
    while (json.at < json.text.size()) {
        const auto c = static_cast<std::uint8_t>(json.text[json.at]);
        if (c == '"') {
            *raw = json.text.substr(first, json.at - first);
            ++json.at;
            return true;
        }
        if (c < 0x20) {
            return false;
        }
        char32_t code_point = 0;
        const std::size_t length = fuzz_utf8_at(json.text, json.at, &code_point);
        if (length == 0) {
            return false;
        }
        json.at += length;
        if (c != '\\') {
            continue;
        }
        if (json.at == json.text.size()) {
            return false;
        }
        const char escaped = json.text[json.at++];
        if (std::string_view("\"\\/bfnrt").find(escaped) != std::string_view::npos) {
            continue;
        }
        std::uint32_t unit = 0;
        if (escaped != 'u' || !fuzz_json_hex4(json, &unit) || (unit >= 0xDC00 && unit <= 0xDFFF)) {
            return false;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!fuzz_json_take(json, '\\') || !fuzz_json_take(json, 'u') ||
                !fuzz_json_hex4(json, &low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
        }
    }
    return false;
}

FUZZ_CHECK inline bool fuzz_json_digits(FuzzJson& json)
{
    const std::size_t first = json.at;
    while (json.at < json.text.size() && json.text[json.at] >= '0' && json.text[json.at] <= '9') {
        ++json.at;
    }
    return json.at > first;
}

FUZZ_CHECK inline bool fuzz_json_number(FuzzJson& json)
{
    fuzz_json_take(json, '-');
    // A leading 0 stands alone: a digit after it ends the value there, and
    // what follows is then out of place.
    if (!fuzz_json_take(json, '0') && !fuzz_json_digits(json)) {
        return false;
    }
    if (fuzz_json_take(json, '.') && !fuzz_json_digits(json)) {
        return false;
    }
    if (fuzz_json_take(json, 'e') || fuzz_json_take(json, 'E')) {
        if (!fuzz_json_take(json, '+')) {
            fuzz_json_take(json, '-');
        }
        return fuzz_json_digits(json);
    }
    return true;
}

FUZZ_CHECK inline bool fuzz_json_value(FuzzJson& json);

FUZZ_CHECK inline bool fuzz_json_members(FuzzJson& json, char end, bool keyed)
{
    if (++json.depth > 64) {
        return false;
    }
    std::vector<std::string_view> keys;
    fuzz_json_blanks(json);
    bool first = true;
    while (!fuzz_json_take(json, end)) {
        if (!first && !fuzz_json_take(json, ',')) {
            return false;
        }
        first = false;
        fuzz_json_blanks(json);
        if (keyed) {
            std::string_view key;
            if (!fuzz_json_string(json, &key)) {
                return false;
            }
            for (const std::string_view other : keys) {
                if (other == key) {
                    return false;
                }
            }
            keys.push_back(key);
            fuzz_json_blanks(json);
            if (!fuzz_json_take(json, ':')) {
                return false;
            }
        }
        if (!fuzz_json_value(json)) {
            return false;
        }
        fuzz_json_blanks(json);
    }
    --json.depth;
    return true;
}

FUZZ_CHECK inline bool fuzz_json_value(FuzzJson& json)
{
    fuzz_json_blanks(json);
    if (json.at == json.text.size()) {
        return false;
    }
    const std::string_view rest = json.text.substr(json.at);
    for (const std::string_view word : {"true", "false", "null"}) {
        if (rest.starts_with(word)) {
            json.at += word.size();
            return true;
        }
    }
    std::string_view ignored;
    switch (rest[0]) {
    case '{':
        ++json.at;
        return fuzz_json_members(json, '}', true);
    case '[':
        ++json.at;
        return fuzz_json_members(json, ']', false);
    case '"':
        return fuzz_json_string(json, &ignored);
    default:
        return fuzz_json_number(json);
    }
}

// Whether `line` is one JSON object and nothing more, not even blanks, its
// first key "type", and every character of it shows as itself.
FUZZ_CHECK inline bool fuzz_json_object_line(std::string_view line)
{
    FuzzJson json{line, 0, 0};
    if (!line.starts_with("{\"type\":\"") || !fuzz_json_value(json)) {
        return false;
    }
    return json.at == line.size() && fuzz_shown_safely(line);
}

// Calls `check` on each line of `text` but the last one's empty tail; false
// when a line has no line feed at its end.
template <typename Check> FUZZ_CHECK bool fuzz_each_line(std::string_view text, Check check)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos || !check(text.substr(0, end))) {
            return false;
        }
        text.remove_prefix(end + 1);
    }
    return true;
}

// A cell's glyph shows as itself: a byte other than NUL, whose glyph does,
// or a character of one or two columns that does, its tail after it.
FUZZ_CHECK inline bool fuzz_cells_printable(const std::vector<ScreenCell>& cells)
{
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const ScreenCell& cell = cells[k];
        if (cell.code == 0) {
            if (cell.byte == 0 || name_hidden_code_point(glyph_code_point(cell.byte))) {
                return false;
            }
            continue;
        }
        if (cell.code == cell_wide_tail) {
            return false; // a tail without its lead
        }
        const int columns = cell_code_columns(cell.code);
        if ((columns != 1 && columns != 2) || name_hidden_code_point(cell_code_point(cell.code))) {
            return false;
        }
        if (columns == 2 && (++k == cells.size() || cells[k].code != cell_wide_tail)) {
            return false;
        }
    }
    return true;
}

// Every item of a window's list: its line as the short window's cells, and
// its name as the long window composes it from the name store (in a UTF-8
// locale, as the test terminal says) and as the search reads it.
FUZZ_CHECK inline void fuzz_check_window_list(StringList* list)
{
    WindowCells cells;
    std::u32string code_points;
    for (std::uint16_t item = 1; item <= string_list_count(list); ++item) {
        const Text line = string_list_get(list, item);
        window_cells_clear(cells);
        window_byte_cells(cells, text_view(line), nullptr);
        fuzz_expect(fuzz_cells_printable(cells.cells), "a line of the list paints a hidden cell");
        window_item_name(list, item, code_points);
        fuzz_expect(fuzz_code_points_shown(code_points), "the search reads a hidden character");
    }
    // The entries the windows keep: each whole path as the long window
    // paints it and as its search reads it.
    std::string scratch;
    for (std::uint32_t item = 1; item <= model_count(); ++item) {
        const ModelName path = window_item_path_bytes(item, scratch);
        window_cells_clear(cells);
        window_name_cells(cells, path.bytes, path.utf8, code_points);
        fuzz_expect(fuzz_cells_printable(cells.cells),
                    "a name of the long window paints a hidden cell");
        window_item_path(list, item, code_points);
        fuzz_expect(fuzz_code_points_shown(code_points), "the search reads a hidden character");
    }
}

// The messages held back: whole lines "zipshow: ...", shown safely.
FUZZ_CHECK inline void fuzz_check_messages(std::string_view held)
{
    fuzz_expect(fuzz_each_line(held,
                               [](std::string_view line) {
                                   return line.starts_with("zipshow: ") && fuzz_shown_safely(line);
                               }),
                "a message is no safe line of its own");
}

// A file in memory, and the path that opens it.
struct FuzzMemoryFile {
    int fd;
    std::string path;
};

FUZZ_CHECK inline FuzzMemoryFile fuzz_memory_file(const char* name)
{
    const int fd = memfd_create(name, 0);
    fuzz_expect(fd >= 0, "memfd_create failed");
    return {fd, "/proc/self/fd/" + std::to_string(fd)};
}

// The file's content becomes `size` bytes of `data`, its offset 0.
FUZZ_CHECK inline void fuzz_memory_file_set(int fd, const std::uint8_t* data, std::size_t size)
{
    fuzz_expect(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 &&
                    (size == 0 || pwrite(fd, data, size, 0) == static_cast<ssize_t>(size)),
                "a memory file could not be written");
}

FUZZ_CHECK inline std::string fuzz_memory_file_read(int fd)
{
    std::string content;
    char chunk[65536];
    ssize_t got;
    off_t at = 0;
    while ((got = pread(fd, chunk, sizeof chunk, at)) > 0) {
        content.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    return content;
}
