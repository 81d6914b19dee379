// List prompt: the line a window's bottom edge shows while a text to find
// (/) or to filter by (&) is typed: the text, the cursor in it and the keys
// that edit it; the texts entered before in this run, which Up and Down
// bring back, one history for both kinds (the text a search looked for is
// often the one a filter then wants); and the part of a long text the edge
// shows. The list viewer hands it the keys of an open prompt and the window
// edges ask what to show; the history is its one record of state, and grows
// only as a text is entered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// What the prompt asks for.
enum class ListPromptKind : std::uint8_t { none, search, filter };

// An open prompt. The cursor stands after the first text.size() -
// after_cursor characters: a prompt made with its text alone has it at the
// end.
struct ListPrompt {
    ListPromptKind kind;
    std::u32string text;
    std::size_t after_cursor = 0; // the characters after the cursor
    std::size_t recalled = 0;     // how many texts back Up has gone; 0 on the one being typed
    std::u32string typed = {};    // the text being typed, kept while an earlier one is shown
};

// The most characters a prompt takes.
constexpr std::size_t list_prompt_limit = 255;
// The most texts the history keeps; the oldest goes first.
constexpr std::size_t list_prompt_history_most = 100;

enum class PromptStep : std::uint8_t {
    edited,    // the text or the cursor changed
    entered,   // Enter: the text is to be used (and kept in the history unless empty)
    cancelled, // Esc, or Backspace with nothing typed: the prompt closes unused
    unchanged, // a key the prompt does not take, or one with nothing to do
};

// One key in the prompt. A character (`character`, as the terminal typed
// it) goes in at the cursor; Backspace (or the byte 0x7F) takes back the one
// before the cursor, Delete the one after it, Ctrl-W the word before it
// (back over blanks and slashes, then up to the blank or slash before: a
// path's last part), Ctrl-U all the text. Left and Right move the cursor by a
// character, Home and End to the text's ends. Up shows the text entered
// before the one shown, Down the one after it, and after the last the text
// being typed again; the cursor goes to the end.
PromptStep list_prompt_key(ListPrompt& prompt, std::uint16_t key, char32_t character);

// The characters before the cursor.
std::size_t list_prompt_cursor(const ListPrompt& prompt);

// How many texts the history holds; and all of them forgotten (for tests).
std::size_t list_prompt_history_count();
void list_prompt_history_clear();

// What of a prompt's text the edge shows, `room` columns from the kind's
// character ("/" or "&") on. `starts` gives each character's first cell in
// the text's cells and then their count: a wide character takes two cells, a
// mark that goes with the character before it none. The whole text when it
// fits with a column left for the cursor; else the end of the text after a
// mark for the cut, or while the cursor stands before that end, the text from
// the cursor on with a mark after it too. No character is cut in two.
struct ListPromptShown {
    std::size_t from;          // the first cell shown
    std::size_t to;            // the cell after the last one shown
    bool start_cut;            // a mark stands between the kind's character and the text
    bool end_cut;              // a mark follows the last cell shown
    std::size_t cursor_column; // the cursor's column, 0 on the kind's character
};

ListPromptShown list_prompt_shown(std::span<const std::uint32_t> starts, std::size_t cursor,
                                  std::size_t room);
