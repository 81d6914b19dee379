#include "screen/list_prompt.h"

#include "platform/keys.h"

#include <algorithm>
#include <vector>

namespace
{

// The texts entered this run, the oldest first.
struct PromptHistory {
    std::vector<std::u32string> texts;
};

PromptHistory history;

constexpr std::uint16_t control_u = 0x15;
constexpr std::uint16_t control_w = 0x17;
constexpr std::uint16_t delete_byte = 0x7F;

} // namespace

std::size_t list_prompt_cursor(const ListPrompt& prompt)
{
    return prompt.text.size() - std::min(prompt.after_cursor, prompt.text.size());
}

std::size_t list_prompt_history_count()
{
    return history.texts.size();
}

void list_prompt_history_clear()
{
    history.texts.clear();
}

// The same text twice in a row is kept once.
static void remember(const std::u32string& text)
{
    if (text.empty() || (!history.texts.empty() && history.texts.back() == text)) {
        return;
    }
    if (history.texts.size() >= list_prompt_history_most) {
        history.texts.erase(history.texts.begin());
    }
    history.texts.push_back(text);
}

// Shows the text `recalled` entries back, 0 for the one being typed.
static PromptStep recall(ListPrompt& prompt, std::size_t recalled)
{
    if (recalled > history.texts.size() || recalled == prompt.recalled) {
        return PromptStep::unchanged;
    }
    if (prompt.recalled == 0) {
        prompt.typed = prompt.text;
    }
    prompt.recalled = recalled;
    prompt.text = recalled == 0 ? prompt.typed : history.texts[history.texts.size() - recalled];
    prompt.after_cursor = 0;
    return PromptStep::edited;
}

static bool word_boundary(char32_t character)
{
    return character == U' ' || character == U'/';
}

// Takes out the characters from `from` up to the cursor.
static PromptStep erase_back_to(ListPrompt& prompt, std::size_t from)
{
    const std::size_t cursor = list_prompt_cursor(prompt);
    if (from >= cursor) {
        return PromptStep::unchanged;
    }
    prompt.text.erase(from, cursor - from);
    return PromptStep::edited;
}

static PromptStep erase_word(ListPrompt& prompt)
{
    std::size_t from = list_prompt_cursor(prompt);
    while (from > 0 && word_boundary(prompt.text[from - 1])) {
        --from;
    }
    while (from > 0 && !word_boundary(prompt.text[from - 1])) {
        --from;
    }
    return erase_back_to(prompt, from);
}

// The keys that move the cursor or bring back a text; unchanged for others.
static PromptStep move_key(ListPrompt& prompt, std::uint16_t key)
{
    const std::size_t cursor = list_prompt_cursor(prompt);
    const std::size_t size = prompt.text.size();
    std::size_t after = size - cursor;
    switch (key) {
    case key_left:
        after = std::min(after + 1, size);
        break;
    case key_right:
        after = after > 0 ? after - 1 : 0;
        break;
    case key_home:
        after = size;
        break;
    case key_end:
        after = 0;
        break;
    case key_up:
        return recall(prompt, prompt.recalled + 1);
    case key_down:
        return prompt.recalled > 0 ? recall(prompt, prompt.recalled - 1) : PromptStep::unchanged;
    default:
        return PromptStep::unchanged;
    }
    if (after == size - cursor) {
        return PromptStep::unchanged;
    }
    prompt.after_cursor = after;
    return PromptStep::edited;
}

PromptStep list_prompt_key(ListPrompt& prompt, std::uint16_t key, char32_t character)
{
    const std::size_t cursor = list_prompt_cursor(prompt);
    switch (key) {
    case key_enter:
        remember(prompt.text);
        prompt.recalled = 0;
        return PromptStep::entered;
    case key_esc:
        return PromptStep::cancelled;
    case key_backspace:
    case delete_byte:
        if (prompt.text.empty()) {
            return PromptStep::cancelled;
        }
        return erase_back_to(prompt, cursor > 0 ? cursor - 1 : 0);
    case key_delete:
        if (cursor >= prompt.text.size()) {
            return PromptStep::unchanged;
        }
        prompt.text.erase(cursor, 1);
        prompt.after_cursor = prompt.text.size() - cursor;
        return PromptStep::edited;
    case control_w:
        return erase_word(prompt);
    case control_u:
        prompt.text.clear();
        prompt.after_cursor = 0;
        return PromptStep::edited;
    default:
        break;
    }
    if (character == 0) {
        return move_key(prompt, key);
    }
    if (prompt.text.size() >= list_prompt_limit) {
        return PromptStep::unchanged;
    }
    prompt.text.insert(cursor, 1, character);
    return PromptStep::edited;
}

// The last character start in `starts` at or before cell `limit`, from
// `first` on (the index of a start, not a cell).
static std::size_t last_start_within(std::span<const std::uint32_t> starts, std::size_t first,
                                     std::size_t limit)
{
    std::size_t found = first;
    for (std::size_t k = first; k < starts.size() && starts[k] <= limit; ++k) {
        found = k;
    }
    return found;
}

ListPromptShown list_prompt_shown(std::span<const std::uint32_t> starts, std::size_t cursor,
                                  std::size_t room)
{
    if (starts.empty()) {
        return ListPromptShown{0, 0, false, false, 1};
    }
    const std::size_t total = starts.back();
    cursor = std::min(cursor, starts.size() - 1);
    const std::size_t cursor_cell = starts[cursor];
    // The kind's character and the cursor's column after the text.
    const std::size_t width = room > 2 ? room - 2 : 0;
    if (total <= width) {
        return ListPromptShown{0, total, false, false, 1 + cursor_cell};
    }
    // The end after a mark: from the first character whose cells to the end fit.
    const std::size_t tail_room = width > 0 ? width - 1 : 0;
    std::size_t tail = 0;
    while (tail + 1 < starts.size() && total - starts[tail] > tail_room) {
        ++tail;
    }
    if (cursor_cell >= starts[tail]) {
        return ListPromptShown{starts[tail], total, true, false, 2 + cursor_cell - starts[tail]};
    }
    // The cursor before that end: the text from the cursor on, cut at both
    // ends but where the cursor stands at the start.
    const bool start_cut = cursor_cell > 0;
    const std::size_t marks = start_cut ? 2 : 1;
    const std::size_t part = width > marks ? width - marks : 0;
    const std::size_t last = last_start_within(starts, cursor, cursor_cell + part);
    return ListPromptShown{cursor_cell, starts[last], start_cut, true, start_cut ? 2u : 1u};
}
