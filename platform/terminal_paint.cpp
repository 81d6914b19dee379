// The real terminal's painting: the cells (a code page 437 byte and an
// attribute byte each) become curses' wide characters, attributes and
// colour pairs. In a UTF-8 locale every byte shows as its glyph; without
// one, the line characters come from the terminal's line-drawing set and the
// rest of the upper half shows as "?".
#include "platform/terminal_paint.h"

#include "platform/glyphs.h"
#include "platform/terminal_state.h"

#include <algorithm>
#include <cwchar>

// Attribute colour bits are blue (1), green (2), red (4); curses numbers its
// colours red (1), green (2), blue (4).
constexpr short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Line directions of the code page 437 line characters 0xB3-0xDA, for a
// locale without UTF-8, where they come from the terminal's line-drawing
// set (which has single lines only).
constexpr std::uint8_t line_up = 1;
constexpr std::uint8_t line_down = 2;
constexpr std::uint8_t line_left = 4;
constexpr std::uint8_t line_right = 8;
constexpr std::uint8_t first_line_character = 0xB3;
constexpr std::uint8_t last_line_character = 0xDA;
constexpr std::uint8_t U = line_up, D = line_down, L = line_left, R = line_right;
constexpr std::uint8_t line_directions[last_line_character - first_line_character + 1] = {
    U | D,     U | D | L,     U | D | L,     U | D | L,     L | D,     // B3-B7
    L | D,     U | D | L,     U | D,         L | D,         L | U,     // B8-BC
    L | U,     L | U,         L | D,         U | R,         L | R | U, // BD-C1
    L | R | D, U | D | R,     L | R,         U | D | L | R, U | D | R, // C2-C6
    U | D | R, U | R,         R | D,         L | R | U,     L | R | D, // C7-CB
    U | D | R, L | R,         U | D | L | R, L | R | U,     L | R | U, // CC-D0
    L | R | D, L | R | D,     U | R,         U | R,         R | D,     // D1-D5
    R | D,     U | D | L | R, U | D | L | R, L | U,         R | D,     // D6-DA
};

// The cells' default attribute: white on black, as a PC starts.
constexpr std::uint8_t plain_attribute = 0x07;

static short colour_pair(short foreground, short background)
{
    int index = foreground * 8 + background;
    if (terminal.pairs[index] == 0 && terminal.next_pair < COLOR_PAIRS) {
        if (init_pair(static_cast<short>(terminal.next_pair), foreground, background) == OK) {
            terminal.pairs[index] = static_cast<short>(terminal.next_pair);
        }
        ++terminal.next_pair;
    }
    return terminal.pairs[index];
}

// The curses attributes and colour pair of a cell attribute.
static void cell_style(std::uint8_t attribute, attr_t* style, short* pair)
{
    bool bright = (attribute & 0x08) != 0;
    int background = (attribute >> 4) & 0x07;
    *style = (attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
    *pair = 0;
    if (!terminal.colours || terminal.no_colour) {
        // A monochrome display, or no colours wanted: any background shows
        // as reverse video, and foreground blue as underline, as on the PC's
        // monochrome adapter.
        if (background != 0) {
            *style |= A_REVERSE;
        }
        if ((attribute & 0x07) == 0x01) {
            *style |= A_UNDERLINE;
        }
        if (bright) {
            *style |= A_BOLD;
        }
        return;
    }
    if (terminal.default_colours && (attribute & 0x7F) == plain_attribute) {
        return;
    }
    short foreground = curses_colour[attribute & 0x07];
    if (bright) {
        if (terminal.bright_by_colour) {
            foreground = static_cast<short>(foreground + 8);
        } else {
            *style |= A_BOLD;
        }
    }
    *pair = colour_pair(foreground, curses_colour[background]);
}

// The terminal's line-drawing character for a line character of code page
// 437, or 0 when `byte` is none.
static chtype line_drawing(std::uint8_t byte)
{
    if (byte < first_line_character || byte > last_line_character) {
        return 0;
    }
    switch (line_directions[byte - first_line_character]) {
    case U | D:
        return ACS_VLINE;
    case L | R:
        return ACS_HLINE;
    case R | D:
        return ACS_ULCORNER;
    case L | D:
        return ACS_URCORNER;
    case U | R:
        return ACS_LLCORNER;
    case L | U:
        return ACS_LRCORNER;
    case U | D | R:
        return ACS_LTEE;
    case U | D | L:
        return ACS_RTEE;
    case L | R | D:
        return ACS_TTEE;
    case L | R | U:
        return ACS_BTEE;
    default:
        return ACS_PLUS;
    }
}

static void cell_glyph(std::uint8_t byte, std::uint8_t attribute, cchar_t* out)
{
    attr_t style = A_NORMAL;
    short pair = 0;
    cell_style(attribute, &style, &pair);
    wchar_t shape[2] = {L' ', L'\0'};
    char32_t code = glyph_code_point(byte);
    if (code >= 0x20 && code < 0x7F) {
        shape[0] = static_cast<wchar_t>(code);
    } else if (terminal.utf8) {
        // A glyph the terminal would not draw one column wide would shift
        // the rest of the row.
        shape[0] = wcwidth(static_cast<wchar_t>(code)) == 1 ? static_cast<wchar_t>(code) : L'?';
    } else if (chtype line = line_drawing(byte); line != 0) {
        shape[0] = static_cast<wchar_t>(line & A_CHARTEXT);
        style |= line & A_ATTRIBUTES;
    } else if (code != U' ' && code != U'\u00A0') {
        shape[0] = L'?';
    }
    setcchar(out, shape, style, pair, nullptr);
}

// The shape of a cell that holds a code word (cell_code), and whether it is
// a wide character to be added on its own over this cell and the next. A
// character is drawn only in a UTF-8 locale, and only where the terminal
// gives it the columns the cell says: anything else would shift the rest of
// the row. It is then "?", and a tail whose lead is not drawn wide a blank.
static bool code_glyph(const TerminalCells& cells, int cell, int columns_left, cchar_t* out)
{
    const std::uint32_t code = cells.codes[cell];
    const std::uint8_t attribute = cells.bytes[cell * 2 + 1];
    attr_t style = A_NORMAL;
    short pair = 0;
    cell_style(attribute, &style, &pair);
    wchar_t shape[2] = {L'?', L'\0'};
    bool wide = false;
    if (code == cell_wide_tail) {
        shape[0] = L' ';
    } else {
        const auto character = static_cast<wchar_t>(cell_code_point(code));
        const int columns = cell_code_columns(code);
        const bool tail_follows =
            columns == 2 && columns_left >= 2 && cells.codes[cell + 1] == cell_wide_tail;
        if (terminal.utf8 && (columns == 1 || tail_follows) && wcwidth(character) == columns) {
            shape[0] = character;
            wide = columns == 2;
        }
    }
    setcchar(out, shape, style, pair, nullptr);
    return wide;
}

// When the cells' size has changed, what lay outside them goes first. A row
// goes in as one string of one-column glyphs, blanks under its wide
// characters, which are then added one by one over their two columns.
void terminal_paint(const TerminalCells& cells)
{
    if (cells.height != terminal.painted_rows || cells.width != terminal.painted_columns) {
        werase(stdscr);
        terminal.painted_rows = cells.height;
        terminal.painted_columns = cells.width;
    }
    int shown_rows = std::min(LINES, cells.height);
    int shown_columns = std::min(COLS, cells.width);
    cchar_t row_glyphs[terminal_max_columns];
    cchar_t wide_glyphs[terminal_max_columns / 2];
    int wide_columns[terminal_max_columns / 2];
    for (int row = 0; row < shown_rows; ++row) {
        int wide_count = 0;
        for (int column = 0; column < shown_columns; ++column) {
            int cell = row * cells.width + column;
            if (cells.codes[cell] == 0) {
                cell_glyph(cells.bytes[cell * 2], cells.bytes[cell * 2 + 1], &row_glyphs[column]);
            } else if (code_glyph(cells, cell, shown_columns - column, &wide_glyphs[wide_count])) {
                wide_columns[wide_count++] = column;
                code_glyph(cells, cell + 1, 1, &row_glyphs[column]);
                row_glyphs[column + 1] = row_glyphs[column];
                ++column;
            } else {
                code_glyph(cells, cell, shown_columns - column, &row_glyphs[column]);
            }
        }
        mvwadd_wchnstr(stdscr, row, 0, row_glyphs, shown_columns);
        for (int k = 0; k < wide_count; ++k) {
            mvwadd_wch(stdscr, row, wide_columns[k], &wide_glyphs[k]);
        }
    }
    terminal.rows_used = std::max(terminal.rows_used, shown_rows);
}

// A cursor off the terminal is hidden.
void terminal_update()
{
    bool on_screen = terminal.cursor_row >= 0 && terminal.cursor_row < LINES &&
                     terminal.cursor_column >= 0 && terminal.cursor_column < COLS;
    bool visible = terminal.cursor_shown && on_screen;
    if (on_screen) {
        wmove(stdscr, terminal.cursor_row, terminal.cursor_column);
    }
    wnoutrefresh(stdscr);
    if (!visible) {
        curs_set(0);
    }
    doupdate();
    if (visible) {
        curs_set(1);
    }
}

void terminal_repaint_all()
{
    werase(stdscr);
    if (terminal.have_cells) {
        terminal_paint(terminal.cells);
    }
    clearok(curscr, TRUE);
    terminal_update();
}
