/*
 * Stands in for the platform's terminal functions: what the program under test asks for is
 * recorded in one static state, and keys come from a static queue instead of a keyboard. A test
 * resets both, queues keys, text or size changes and sets the answers it wants, then runs the code
 * and reads the record or the rows as text. The state is shared by the whole process, so anything
 * a test leaves behind reaches the next one unless it resets first. Nothing here blocks: waits
 * return at once and only move a pretend clock.
 */
#include "support/test_terminal.h"

#include "platform/glyphs.h"
#include "screen/text_screen.h"

#include <deque>

// Colours on, UTF-8, the cursor visible and 25 x 80, nothing else recorded
// yet.
static constexpr TestTerminal fresh_state = {0, 0, 0, 0,  0,  0, 0, 0, 1, 0,
                                             0, 1, 0, 25, 80, 1, 0, 0, 0, {25, 80, {}, {}}};

// A key with the character it types, or a change of size when `rows` is not
// 0.
struct ScriptedKey {
    std::uint16_t code;
    char32_t character;
    int rows;
    int columns;
};

static TestTerminal state = fresh_state;
static std::deque<ScriptedKey> script;
// Belongs to the latest terminal_read_key call and is overwritten by the next, so it must be asked
// for before another key is read.
static char32_t last_character;

void test_terminal_reset()
{
    state = fresh_state;
    script.clear();
    last_character = 0;
}

// The character a key's code types, as the real terminal gives it.
static char32_t character_of(std::uint16_t code)
{
    // Control codes, 0x7F and codes above 0xFF type nothing and give 0.
    if (code >= 0x20 && code < 0x7F) {
        return code;
    }
    return code >= 0x80 && code <= 0xFF ? glyph_code_point(static_cast<std::uint8_t>(code)) : 0;
}

void test_terminal_push_keys(std::initializer_list<std::uint16_t> keys)
{
    for (std::uint16_t key : keys) {
        script.push_back({key, character_of(key), 0, 0});
    }
}

void test_terminal_push_text(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3
        // and 4. For C3 A9, C3 leaves 3, and 3 << 6 | 0x29 gives U+00E9. The lead is not
        // validated, so the text has to be well-formed UTF-8.
        char32_t character = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length && at + k < text.size(); ++k) {
            character = character << 6 | (static_cast<std::uint8_t>(text[at + k]) & 0x3F);
        }
        at += length;
        std::uint16_t code =
            character < 0x80 ? static_cast<std::uint16_t>(character) : glyph_upper_byte(character);
        script.push_back({code != 0 ? code : key_other, character, 0, 0});
    }
}

void test_terminal_push_resize(int rows, int columns)
{
    // Zero rows marks an ordinary key, so a resize needs a non-zero row count to take effect.
    script.push_back({key_resize, 0, rows, columns});
}

const TestTerminal& test_terminal()
{
    return state;
}

void test_terminal_set_colours(std::uint16_t has_colours)
{
    state.has_colours = has_colours;
}

void test_terminal_set_size(int rows, int columns)
{
    state.rows = rows;
    state.columns = columns;
}

void test_terminal_set_utf8(std::uint16_t utf8)
{
    state.utf8 = utf8;
}

void test_terminal_set_no_colour(std::uint16_t no_colour)
{
    state.no_colour = no_colour;
}

void test_terminal_set_clock(std::int64_t clock_ms)
{
    state.clock_ms = clock_ms;
}

// The UTF-8 of a code point, for the rows' text.
static void append_utf8(std::string& text, char32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A cell as a terminal shows it in text: its byte's glyph, or its character
// (a wide one once, its tail nothing).
static void append_cell(std::string& text, std::uint8_t byte, std::uint32_t code)
{
    // Tested before the general case, which would otherwise encode the tail marker as a character
    // of its own. A row holding wide characters therefore has fewer characters than columns.
    if (code == cell_wide_tail) {
        return;
    }
    if (code != 0) {
        append_utf8(text, cell_code_point(code));
        return;
    }
    char glyph[3];
    text.append(glyph, glyph_utf8(byte, glyph));
}

// Reads the live text screen, which may already differ from the cells last handed to the terminal;
// test_terminal_shown_row reads those.
std::string test_screen_row(int row)
{
    std::string text;
    for (int column = 0; column < screen_column_count(); ++column) {
        append_cell(text, screen_char(row, column), screen_code(row, column));
    }
    return text;
}

std::string test_screen_dump()
{
    std::string dump;
    for (int row = 0; row < screen_row_count(); ++row) {
        dump += test_screen_row(row);
        dump += '\n';
    }
    return dump;
}

std::string test_terminal_shown_row(int row)
{
    std::string text;
    for (int column = 0; column < state.shown.width; ++column) {
        // There are two bytes but one code per cell: at width 80, row 2, column 5 is cell 165,
        // read from bytes[330] and codes[165].
        const int cell = row * state.shown.width + column;
        append_cell(text, state.shown.bytes[cell * 2], state.shown.codes[cell]);
    }
    return text;
}

std::uint16_t terminal_open()
{
    state.opened = 1;
    return 1;
}

std::uint16_t terminal_has_colours()
{
    return state.has_colours;
}

void terminal_enter(const TerminalCells& cells)
{
    // A repeated enter neither counts nor replaces the shown cells.
    if (!state.entered) {
        state.entered = 1;
        ++state.enter_count;
        terminal_copy_cells(state.shown, cells);
    }
}

void terminal_show(const TerminalCells& cells, int cursor_row, int cursor_column,
                   std::uint16_t cursor_visible)
{
    if (!state.entered) {
        return;
    }
    ++state.show_count;
    state.cursor_row = cursor_row;
    state.cursor_column = cursor_column;
    state.cursor_visible = cursor_visible;
    terminal_copy_cells(state.shown, cells);
}

void terminal_redraw()
{
    if (state.entered) {
        ++state.redraw_count;
    }
}

void terminal_leave()
{
    if (state.entered) {
        state.entered = 0;
        ++state.leave_count;
    }
}

void terminal_close()
{
    // Closing while still entered counts as a leave; after an explicit leave it adds none.
    terminal_leave();
    state.closed = 1;
}

void terminal_beep()
{
    ++state.beep_count;
}

std::uint16_t terminal_read_key()
{
    // Counts the Esc given for an empty script too.
    ++state.keys_read;
    last_character = 0;
    if (script.empty()) {
        return 27;
    }
    ScriptedKey key = script.front();
    script.pop_front();
    if (key.rows != 0) {
        // The size changes only when the key is read, so until then terminal_size gives the old
        // one.
        test_terminal_set_size(key.rows, key.columns);
    }
    last_character = key.character;
    return key.code;
}

std::uint16_t terminal_key_waiting()
{
    // Peeks without removing the key or applying a queued resize.
    return script.empty() ? 27 : script.front().code;
}

char32_t terminal_key_character()
{
    return last_character;
}

std::uint16_t terminal_utf8()
{
    return state.utf8;
}

std::uint16_t terminal_no_colour()
{
    return state.no_colour;
}

std::int64_t terminal_clock_ms()
{
    return state.clock_ms;
}

// Scripted keys come while the window mode is on; a source is always ready;
// with neither, the time passes at once. Waiting for ever on nothing gives
// a key: Esc, as the script's end does.
TerminalWait terminal_wait(int source_fd, int timeout_ms)
{
    ++state.wait_count;
    // Keys win over a ready source, so a script is used up before source input is reported while
    // entered.
    if (state.entered && !script.empty()) {
        return TerminalWait::key;
    }
    if (source_fd >= 0) {
        return TerminalWait::source;
    }
    if (timeout_ms < 0) {
        return TerminalWait::key;
    }
    // With the clock at 1000, a 250 ms timeout returns immediately and leaves it at 1250.
    state.clock_ms += timeout_ms;
    return TerminalWait::timeout;
}

void terminal_size(int* rows, int* columns)
{
    *rows = state.rows;
    *columns = state.columns;
}
