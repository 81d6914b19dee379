/*
 * Keeps one in-memory grid of character cells with a cursor, and brings it to the terminal when
 * needed. Console text passes through console_output, which acts on control bytes, scrolls, and
 * can also feed an output stream; field text is stored cell by cell and stops at the last cell.
 * Field writes end in screen_sync, which enters the terminal the first time its use is allowed,
 * while console output and cursor changes only update a terminal already entered. Inside a batch
 * screen_sync does nothing, so the outermost screen_end_batch shows all changes at once. The
 * direct cell functions do not sync, so their callers must.
 */
#include "screen/text_screen.h"

#include "platform/glyphs.h"
#include "platform/os.h"

#include <cstring>

// The codes array of the cells runs parallel to the byte pairs, one entry per cell, 0 where the
// byte alone says what the cell holds. Whatever moves or overwrites a cell must treat both arrays
// alike.
struct TextScreen {
    TerminalCells cells; // its size, then a character and an attribute byte per cell
    int cursor;          // 0..rows * columns, which is one past the last cell
    AdapterKind adapter;
    std::uint16_t cursor_shape;
    ConsoleStream stream;
    bool stream_line_under_way; // the stream's last byte was not a line feed
    bool stream_return_pending; // a carriage return waits for its line feed
    int stream_error;           // errno of the first failed stream write, 0 for none
    // Permission to enter the terminal, against the next field, which says whether that has
    // happened; screen_sync turns the first into the second.
    bool terminal_in_use;
    bool terminal_entered;
    int batch_depth;
};

constexpr std::uint8_t blank = 0x20;
constexpr ColourAttribute initial_attribute = 0x07;
constexpr int tab_stop = 8;

// Fields not set below, such as the flags and the batch depth, start at zero through the braces.
// screen_reset uses the same state.
static constexpr TextScreen initial_screen()
{
    TextScreen initial{};
    initial.cells.height = screen_rows;
    initial.cells.width = screen_columns;
    for (int i = 0; i < screen_cells; ++i) {
        initial.cells.bytes[i * 2] = blank;
        initial.cells.bytes[i * 2 + 1] = initial_attribute;
    }
    initial.cursor = 0;
    initial.adapter = AdapterKind::colour;
    initial.cursor_shape = cursor_shape_colour;
    initial.stream = ConsoleStream::none;
    return initial;
}

static TextScreen screen = initial_screen();

static int cell_count()
{
    return screen.cells.height * screen.cells.width;
}

// Index of the last row's first cell, which is also the number of cells that a scroll keeps: 1920
// for 25 rows of 80.
static int last_row_start()
{
    return (screen.cells.height - 1) * screen.cells.width;
}

// Takes the standard colour as it is at the moment of the write, and clears the code so that none
// from an earlier character stays beside the new byte.
static void put_cell(int index, std::uint8_t character)
{
    screen.cells.bytes[index * 2] = character;
    screen.cells.bytes[index * 2 + 1] = colour_set().standard;
    screen.cells.codes[index] = 0;
}

// Rows 1 to the last up one row; the last row becomes blanks in the standard
// colour.
static void scroll_screen()
{
    // Source and target overlap, hence memmove. At 25 rows of 80 this moves 3840 bytes, two for
    // each of 1920 cells; with a single row it moves none.
    std::memmove(screen.cells.bytes, screen.cells.bytes + screen.cells.width * 2,
                 static_cast<std::size_t>(last_row_start() * 2));
    std::memmove(screen.cells.codes, screen.cells.codes + screen.cells.width,
                 static_cast<std::size_t>(last_row_start()) * sizeof(std::uint32_t));
    for (int i = last_row_start(); i < cell_count(); ++i) {
        put_cell(i, blank);
    }
}

// Brings the cursor back from one past the last cell before a cell is written.
static void bring_cursor_back()
{
    // write_cells and write_composed may leave the cursor here after filling the last cell; the
    // scroll is put off until console output has another character to place.
    if (screen.cursor == cell_count()) {
        scroll_screen();
        screen.cursor = last_row_start();
    }
}

// Mirrors cells and cursor when the terminal already shows them; console
// output and cursor changes never enter the terminal themselves.
static void mirror_if_entered()
{
    if (screen.terminal_entered) {
        screen_sync();
    }
}

// The stream form of a run of console output, built in `out`; returns its
// length. `out` needs room for three bytes per input byte plus one.
static std::size_t stream_bytes(const std::uint8_t* bytes, std::size_t count, char* out)
{
    std::size_t length = 0;
    // On standard error a line feed is dropped whenever no line is under way, so CR LF, A, CR LF
    // comes out as A and one line feed; standard output keeps the first line feed too.
    bool drop_leading_breaks = screen.stream == ConsoleStream::standard_error;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t byte = bytes[i];
        // A return is held back because a line feed may follow, and the pair then goes out as a
        // line feed alone. The flag outlives the call, so a pair split over two writes is still
        // joined; a second return in a row releases the first.
        if (byte == '\r') {
            if (screen.stream_return_pending) {
                out[length++] = '\r';
                screen.stream_line_under_way = true;
            }
            screen.stream_return_pending = true;
            continue;
        }
        if (byte == '\n') {
            screen.stream_return_pending = false;
            if (screen.stream_line_under_way || !drop_leading_breaks) {
                out[length++] = '\n';
            }
            screen.stream_line_under_way = false;
            continue;
        }
        if (byte == '\a') {
            continue;
        }
        // The held return was a lone one after all and must precede this character. One held over
        // from an earlier call is why the buffer needs a byte beyond three per input byte.
        if (screen.stream_return_pending) {
            out[length++] = '\r';
            screen.stream_return_pending = false;
        }
        if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
            out[length++] = static_cast<char>(byte);
        } else {
            length += glyph_utf8(byte, out + length);
        }
        screen.stream_line_under_way = true;
    }
    return length;
}

static void write_stream(const char* bytes, std::size_t count)
{
    if (count == 0) {
        return;
    }
    int error = 0;
    if (screen.stream == ConsoleStream::standard_output) {
        error = platform_write_stdout(bytes, count).code;
    } else if (screen.stream == ConsoleStream::standard_error) {
        error = platform_write_stderr(bytes, count).code;
    }
    // Later writes are still tried, but their errors do not replace the first one.
    if (screen.stream_error == 0) {
        screen.stream_error = error;
    }
}

// Takes at most text_capacity bytes, since the stream buffer below is sized for that many.
static void console_output(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t byte = bytes[i];
        int column = screen.cursor % screen.cells.width;
        switch (byte) {
        case '\r':
            if (screen.cursor < cell_count()) {
                screen.cursor -= column;
            }
            break;
        case '\n':
            // On the last row the text moves up instead of the cursor, whose index, and so its
            // column, stays the same.
            if (screen.cursor >= last_row_start()) {
                scroll_screen();
            } else {
                screen.cursor += screen.cells.width;
            }
            break;
        case '\t': {
            bring_cursor_back();
            // From cell 10 the fill is 6 blanks, up to cell 16; from cell 16 it is a full 8, so a
            // tab moves at least one cell.
            int fill = tab_stop - screen.cursor % tab_stop;
            for (int k = 0; k < fill; ++k) {
                put_cell(screen.cursor++, blank);
            }
            break;
        }
        case '\a':
            terminal_beep();
            break;
        default:
            bring_cursor_back();
            put_cell(screen.cursor++, byte);
            // Scrolls as soon as the last cell is filled, unlike the field writes, so the next
            // character starts the fresh last row.
            if (screen.cursor == cell_count()) {
                scroll_screen();
                screen.cursor = last_row_start();
            }
            break;
        }
    }
    // The stream is given the original bytes, not the cells: a tab stays a tab there, and
    // scrolling does not touch it.
    if (screen.stream != ConsoleStream::none) {
        char out[text_capacity * 3 + 1];
        write_stream(out, stream_bytes(bytes, count, out));
    }
    mirror_if_entered();
}

// A width as write_text takes it: -1 stays, 256 and more or other negative
// values count as 255.
static int effective_width(std::int16_t width)
{
    // Must be tested before the range check, which would turn -1 into the full capacity.
    if (width == -1) {
        return -1;
    }
    if (width < 0 || width > text_capacity) {
        return text_capacity;
    }
    return width;
}

// The text cut or padded with blanks to `width` characters, in `out`.
static void fit_to_width(const Text& text, int width, std::uint8_t* out)
{
    int length = text_length(text);
    for (int i = 0; i < width; ++i) {
        out[i] = i < length ? static_cast<std::uint8_t>(text.chars[i]) : blank;
    }
}

void init_screen()
{
    screen.adapter = terminal_has_colours() ? AdapterKind::colour : AdapterKind::monochrome;
    screen.cursor = 0;
}

void set_cursor(std::uint16_t column, std::uint16_t row)
{
    // A wide screen needs a ninth column bit: column 300 would become 44 under the 0xFF mask. At
    // width 80, row 2 and column 5 give cell 165.
    int column_bits = screen.cells.width > 256 ? 0x1FF : 0xFF;
    screen.cursor = (row & 0xFF) * screen.cells.width + (column & column_bits);
    mirror_if_entered();
}

void write_text(std::int16_t width, const Text& text)
{
    int fitted = effective_width(width);
    if (fitted == 0) {
        return;
    }
    std::uint8_t bytes[text_capacity];
    if (fitted == -1) {
        fitted = text_length(text);
        std::memcpy(bytes, text.chars, static_cast<std::size_t>(fitted));
    } else {
        fit_to_width(text, fitted, bytes);
    }
    console_output(bytes, static_cast<std::size_t>(fitted));
}

void write_newline()
{
    // On the screen the return goes to column 0 and the line feed goes down; in the stream the two
    // become one line feed.
    static constexpr std::uint8_t line_break[] = {'\r', '\n'};
    console_output(line_break, sizeof line_break);
}

// Plain write of `count` bytes from the cursor on, clipped at the last cell.
static void write_cells(const std::uint8_t* bytes, int count)
{
    if (count == 0) {
        return;
    }
    // Control bytes are stored as characters here, with no scrolling and no copy to the stream.
    // Filling the last cell leaves the cursor one past it, and further bytes are dropped.
    int index = screen.cursor;
    for (int i = 0; i < count && index < cell_count(); ++i) {
        put_cell(index++, bytes[i]);
    }
    screen.cursor = index;
    screen_sync();
}

void write_field(const Text& text)
{
    write_cells(reinterpret_cast<const std::uint8_t*>(text.chars), text_length(text));
}

void write_composed(const ScreenCell* cells, int count)
{
    if (count <= 0) {
        return;
    }
    int index = screen.cursor;
    for (int i = 0; i < count && index < cell_count(); ++i) {
        put_cell(index, cells[i].byte);
        if (cells[i].code != 0) {
            screen.cells.bytes[index * 2] = cells[i].code == cell_wide_tail ? blank : '?';
            screen.cells.codes[index] = cells[i].code;
        }
        ++index;
    }
    screen.cursor = index;
    screen_sync();
}

void write_field_width(std::int16_t width, const Text& text)
{
    int fitted = effective_width(width);
    if (fitted == -1) {
        write_field(text);
        return;
    }
    std::uint8_t bytes[text_capacity];
    fit_to_width(text, fitted, bytes);
    write_cells(bytes, fitted);
}

void hide_cursor()
{
    screen_set_cursor_shape(cursor_shape_hidden);
}

void show_cursor()
{
    screen_set_cursor_shape(screen.adapter == AdapterKind::colour ? cursor_shape_colour
                                                                  : cursor_shape_mono);
}

std::uint16_t screen_cursor_shape()
{
    return screen.cursor_shape;
}

void screen_set_cursor_shape(std::uint16_t shape)
{
    screen.cursor_shape = shape;
    mirror_if_entered();
}

AdapterKind screen_adapter_kind()
{
    return screen.adapter;
}

void screen_set_console_stream(ConsoleStream stream)
{
    if (stream != screen.stream) {
        // Must run before the switch, because write_stream sends the closing line feed to
        // whichever stream is current.
        screen_finish_console_stream();
        screen.stream = stream;
    }
}

void screen_finish_console_stream()
{
    // A return still held counts as an unfinished line, so it goes out as a line feed.
    if (screen.stream_line_under_way || screen.stream_return_pending) {
        write_stream("\n", 1);
    }
    screen.stream_line_under_way = false;
    screen.stream_return_pending = false;
}

int screen_console_stream_error()
{
    return screen.stream_error;
}

void screen_put_back(std::uint16_t startup_cursor_shape)
{
    terminal_close();
    // Cleared before the cursor shape is set below, or that call would sync to a terminal already
    // closed.
    screen.terminal_entered = false;
    screen_finish_console_stream();
    screen_set_cursor_shape(startup_cursor_shape);
}

void screen_use_terminal(std::uint16_t use)
{
    // Only grants or withdraws permission: the next sync outside a batch does the entering, and
    // withdrawing it does not leave a terminal already entered.
    screen.terminal_in_use = use != 0;
}

std::uint16_t screen_terminal_entered()
{
    return screen.terminal_entered ? 1 : 0;
}

std::uint8_t screen_char(int row, int column)
{
    return screen.cells.bytes[(row * screen.cells.width + column) * 2];
}

ColourAttribute screen_attribute(int row, int column)
{
    return screen.cells.bytes[(row * screen.cells.width + column) * 2 + 1];
}

std::uint32_t screen_code(int row, int column)
{
    return screen.cells.codes[row * screen.cells.width + column];
}

// Takes the caller's attribute instead of the standard colour, and neither moves the cursor nor
// syncs. Row and column are 0-based and must lie within the present size, as for the other cell
// functions.
void screen_put(int row, int column, std::uint8_t character, ColourAttribute attribute)
{
    int index = row * screen.cells.width + column;
    screen.cells.bytes[index * 2] = character;
    screen.cells.bytes[index * 2 + 1] = attribute;
    screen.cells.codes[index] = 0;
}

void screen_copy_cell(int to_row, int to_column, int from_row, int from_column)
{
    const int to = to_row * screen.cells.width + to_column;
    const int from = from_row * screen.cells.width + from_column;
    screen.cells.bytes[to * 2] = screen.cells.bytes[from * 2];
    screen.cells.bytes[to * 2 + 1] = screen.cells.bytes[from * 2 + 1];
    screen.cells.codes[to] = screen.cells.codes[from];
}

int screen_cursor()
{
    return screen.cursor;
}

void screen_sync()
{
    // Stands before the entering as well, so a batch also delays the first switch to the terminal.
    if (screen.batch_depth > 0) {
        return;
    }
    if (screen.terminal_in_use && !screen.terminal_entered) {
        terminal_enter(screen.cells);
        screen.terminal_entered = true;
    }
    if (screen.terminal_entered) {
        // Bit 0x2000 of the shape means a hidden cursor.
        std::uint16_t visible = (screen.cursor_shape & 0x2000) == 0 ? 1 : 0;
        terminal_show(screen.cells, screen.cursor / screen.cells.width,
                      screen.cursor % screen.cells.width, visible);
    }
}

void screen_leave_terminal()
{
    if (screen.terminal_entered) {
        terminal_leave();
        // Permission stays as it was, so if it is granted the next sync outside a batch enters
        // again.
        screen.terminal_entered = false;
    }
}

void screen_redraw()
{
    if (screen.terminal_entered) {
        terminal_redraw();
    }
}

void screen_begin_batch()
{
    ++screen.batch_depth;
}

void screen_end_batch()
{
    // An end without a begin leaves the depth at 0 and still syncs; an inner end leaves it above
    // 0, so its sync does nothing.
    if (screen.batch_depth > 0) {
        --screen.batch_depth;
    }
    screen_sync();
}

int screen_row_count()
{
    return screen.cells.height;
}

int screen_column_count()
{
    return screen.cells.width;
}

static int clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

// Keeps the cells that fit both sizes at their row and column, and gives new ones a blank in the
// initial attribute. It does not sync.
void screen_set_size(int rows, int columns)
{
    rows = clamp(rows, 1, screen_max_rows);
    columns = clamp(columns, 1, screen_max_columns);
    const int old_rows = screen.cells.height;
    const int old_columns = screen.cells.width;
    if (rows == old_rows && columns == old_columns) {
        return;
    }
    // Cell by cell in place: from the last cell back when the rows get wider
    // (each cell moves to a later index), from the first on otherwise.
    std::uint8_t* bytes = screen.cells.bytes;
    std::uint32_t* codes = screen.cells.codes;
    auto move_cell = [&](int row, int column) {
        int to = row * columns + column;
        if (row < old_rows && column < old_columns) {
            int from = row * old_columns + column;
            bytes[to * 2] = bytes[from * 2];
            bytes[to * 2 + 1] = bytes[from * 2 + 1];
            codes[to] = codes[from];
        } else {
            bytes[to * 2] = blank;
            bytes[to * 2 + 1] = initial_attribute;
            codes[to] = 0;
        }
    };
    // Going from 80 to 100 columns, row 1 column 0 moves from index 80 to 100, where row 1 column
    // 20 still lay; working backwards has moved that one already. With narrower rows each target
    // is at or before its source, so forward order is needed.
    if (columns >= old_columns) {
        for (int row = rows - 1; row >= 0; --row) {
            for (int column = columns - 1; column >= 0; --column) {
                move_cell(row, column);
            }
        }
    } else {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                move_cell(row, column);
            }
        }
    }
    // Split by the old width, before the new one is stored. A cursor one past the end is pulled
    // in: 2000 at 25 by 80 is row 25, column 0, which at 25 by 100 becomes row 24, index 2400.
    int cursor_row = screen.cursor / old_columns;
    int cursor_column = screen.cursor % old_columns;
    screen.cursor = clamp(cursor_row, 0, rows - 1) * columns + clamp(cursor_column, 0, columns - 1);
    screen.cells.height = rows;
    screen.cells.width = columns;
}

void screen_reset()
{
    // Replaces the state alone: no terminal or stream call is made, so a held return, the recorded
    // stream error and any open batch are simply forgotten.
    screen = initial_screen();
}
