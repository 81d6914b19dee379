/*
 * Turns names and text into two parallel forms, screen cells and code points, so that a match
 * found in the code points can be placed on the cells. Names come from the model as bytes, are put
 * into their display form, and are then decoded or mapped to glyphs. The terminal's locale decides
 * whether a character outside code page 437 keeps its own cells or becomes a substitute. Item
 * lookups for the search use the same display forms, so it looks in what the windows show.
 */
#include "tui/window_text.h"

#include "names/names.h"
#include "out/entry_path.h"
#include "platform/glyphs.h"
#include "platform/terminal.h"
#include "platform/terminal_cells.h"
#include "platform/utf8.h"

#include <cstring>

// Where the search's names of nested entries are put together; nothing in
// it outlives a call.
static std::string path_scratch;

void window_cells_clear(WindowCells& out)
{
    out.cells.clear();
    out.starts.clear();
}

std::string window_utf8_of(std::u32string_view code_points)
{
    std::string text;
    for (const char32_t code_point : code_points) {
        char bytes[4];
        // The buffer is filled by the time append reads it, since both arguments are evaluated
        // before the call begins.
        text.append(bytes, utf8_encode(code_point, bytes));
    }
    return text;
}

std::u32string window_utf8_code_points(std::string_view text)
{
    std::u32string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The shift leaves the lead byte's payload bits: mask 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. E2 82 AC goes from 0x02 through 0x82 to 0x20AC.
        char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
        // Refuses a sequence cut off by the end of the text, a stray continuation byte, the
        // overlong leads C0 and C1, and leads above F4.
        bool whole = at + length <= text.size() && (length == 1 || lead >= 0xC2) && lead <= 0xF4;
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[at + k]);
            whole = (next & 0xC0) == 0x80;
            code_point = code_point << 6 | (next & 0x3F);
        }
        out += whole ? code_point : U'\uFFFD';
        // A failed sequence gives up one byte only, so the text after it survives: E2 41 yields
        // U+FFFD and then "A".
        at += whole ? length : 1;
    }
    return out;
}

// The columns a character takes as names.h counts them; 0 for one that
// names.h would not show on its own (a mark or selector that goes with the
// character before it).
static int columns_of(char32_t code_point)
{
    char bytes[4];
    const std::size_t length = utf8_encode(code_point, bytes);
    char shown[16];
    std::size_t used = 0;
    const std::size_t written =
        name_to_utf8(std::span<const std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes), length),
                     NameEncoding::utf8, shown, SIZE_MAX, &used);
    // A changed result means the character was replaced or dropped. The lengths are compared
    // first, so memcmp looks only at bytes that were written.
    if (written != length || std::memcmp(shown, bytes, length) != 0) {
        return 0;
    }
    return static_cast<int>(used);
}

void window_cells_append(WindowCells& out, std::u32string_view code_points)
{
    const bool characters = terminal_utf8() != 0;
    for (const char32_t code_point : code_points) {
        // Recorded before any cell is added, so a code point that takes no cells shares its start
        // with the one after it.
        out.starts.push_back(static_cast<std::uint32_t>(out.cells.size()));
        if (code_point >= 0x20 && code_point < 0x7F) {
            out.cells.push_back({static_cast<std::uint8_t>(code_point), 0});
            continue;
        }
        const std::uint8_t byte = glyph_upper_byte(code_point);
        // A code page 437 byte is preferred even in a UTF-8 locale; 0 means that there is none.
        if (byte != 0 || !characters) {
            out.cells.push_back({byte != 0 ? byte : static_cast<std::uint8_t>('?'), 0});
            continue;
        }
        const int columns = columns_of(code_point);
        if (columns >= 1) {
            out.cells.push_back({0, cell_code(code_point, columns)});
        }
        // The tail fills the second column, so the number of cells stays equal to the number of
        // columns.
        if (columns == 2) {
            out.cells.push_back({0, cell_wide_tail});
        }
    }
}

void window_byte_cells(WindowCells& out, std::string_view bytes, std::u32string* code_points)
{
    for (const char byte : bytes) {
        const auto value = static_cast<std::uint8_t>(byte);
        out.starts.push_back(static_cast<std::uint32_t>(out.cells.size()));
        out.cells.push_back({value, 0});
        if (code_points != nullptr) {
            *code_points += glyph_code_point(value);
        }
    }
}

// A name in code page 437 bytes as the window's cells show it.
static std::string cp437_form(std::span<const std::uint8_t> bytes, bool utf8)
{
    // One byte of room per input byte is enough, as each character comes from at least one byte;
    // the result is then cut to the length written.
    std::string shown(bytes.size(), '\0');
    shown.resize(name_to_cp437(bytes, utf8 ? NameEncoding::utf8 : NameEncoding::cp437,
                               reinterpret_cast<std::uint8_t*>(shown.data()), bytes.size()));
    return shown;
}

void window_name_code_points(std::span<const std::uint8_t> bytes, bool utf8, std::u32string& out)
{
    out.clear();
    if (!utf8) {
        for (const char byte : cp437_form(bytes, false)) {
            out += glyph_code_point(static_cast<std::uint8_t>(byte));
        }
        return;
    }
    // The call below gets SIZE_MAX as its limit and so never learns this size; the room has to
    // suffice by itself. A name of 10 bytes gets 34.
    std::string shown(3 * bytes.size() + 4, '\0');
    std::size_t used = 0;
    shown.resize(name_to_utf8(bytes, NameEncoding::utf8, shown.data(), SIZE_MAX, &used));
    out = window_utf8_code_points(shown);
}

void window_name_cells(WindowCells& out, std::span<const std::uint8_t> bytes, bool utf8,
                       std::u32string& code_points)
{
    window_name_code_points(bytes, utf8, code_points);
    if (utf8 && terminal_utf8() != 0) {
        window_cells_append(out, code_points);
        return;
    }
    // Code page 437 cells, one per character, as name_to_cp437 makes them;
    // the search's code points are those cells' glyphs when the two forms
    // do not go character for character.
    const std::string shown = cp437_form(bytes, utf8);
    // With equal counts each cell pairs with one decoded code point, and the search keeps the real
    // characters even where a cell shows a substitute. Otherwise the glyphs replace them, so
    // starts and code points still match in number.
    if (shown.size() == code_points.size()) {
        window_byte_cells(out, shown, nullptr);
        return;
    }
    code_points.clear();
    window_byte_cells(out, shown, &code_points);
}

void window_item_name(StringList*, std::uint32_t item, std::u32string& out)
{
    // Items count from 1, so 0 names none and model_count() is the last valid one.
    if (item == 0 || item > model_count()) {
        out.clear();
        return;
    }
    const ModelName name = model_name(item);
    window_name_code_points(name.bytes, name.utf8, out);
}

ModelName window_item_path_bytes(std::uint32_t item, std::string& scratch)
{
    const ModelName name = model_name(item);
    // Outside a nested archive the model's own bytes are returned and `scratch` is left alone;
    // otherwise the result holds only until `scratch` next changes.
    if (model_entry(item).nesting == 0) {
        return name;
    }
    // Room for the longest own name and a path of containers before it: only
    // a longer path loses the end of its containers' part (entry_path.h).
    constexpr std::size_t most = 4 * 65536;
    const EntryFacts facts = model_facts(item);
    scratch.resize(entry_path_room(facts, most));
    scratch.resize(entry_path_to_utf8(facts, scratch.data(), most));
    // Taken after the last resize, since resizing may move the buffer.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(scratch.data());
    return ModelName{{bytes, scratch.size()}, true, name.cut};
}

void window_item_path(StringList*, std::uint32_t item, std::u32string& out)
{
    if (item == 0 || item > model_count()) {
        out.clear();
        return;
    }
    // The shared scratch is overwritten by the next nested path, so the bytes are decoded into
    // `out` before returning.
    const ModelName path = window_item_path_bytes(item, path_scratch);
    window_name_code_points(path.bytes, path.utf8, out);
}

std::uint32_t window_item_count(StringList*)
{
    return model_count();
}
