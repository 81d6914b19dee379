/*
 * Builds a diagnostic as one finished line and hands it to emit, which appends it to `kept` or
 * writes it to standard error, as `held` decides. Between messages_hold and messages_release the
 * lines gather in one string, which the release writes in a single call. The count and the start
 * of the last line are kept beside the text, so that the newest can be shown without searching for
 * it.
 */
#include "out/messages.h"

#include "names/names.h"
#include "out/plain_output.h"
#include "out/progress_line.h"
#include "out/testing.h"
#include "platform/os.h"
#include "screen/text_screen.h"

#include <string>

struct Messages {
    bool held;
    bool recover_hint_given;
    std::string kept;
    std::size_t kept_count;
    std::size_t last_start; // where the last kept line starts in `kept`
};

constexpr std::string_view message_prefix = "zipshow: ";

static Messages messages;

static void emit(const std::string& line)
{
    if (messages.held) {
        messages.last_start = messages.kept.size();
        messages.kept += line;
        ++messages.kept_count;
        return;
    }
    // The queued listing goes out first and the progress line is cleared, so that the message
    // follows earlier output and starts on an empty row.
    plain_output_flush();
    screen_finish_console_stream();
    progress_erase();
    platform_write_stderr(line.data(), line.size());
}

void messages_hold()
{
    messages.held = true;
}

void messages_release()
{
    messages.held = false;
    if (!messages.kept.empty()) {
        screen_finish_console_stream();
        platform_write_stderr(messages.kept.data(), messages.kept.size());
        messages.kept.clear();
    }
    messages.kept_count = 0;
    messages.last_start = 0;
}

void message_write(std::string_view text)
{
    std::string line(message_prefix);
    line += text;
    line += '\n';
    emit(line);
}

void message_about(std::string_view path, std::string_view text)
{
    std::string line(message_prefix);
    line += name_display_utf8(path);
    line += ": ";
    line += text;
    line += '\n';
    emit(line);
}

void message_diagnostic(std::string_view path, const Diagnostic& diagnostic)
{
    if (diagnostic.kind == DiagnosticKind::recover_hint) {
        if (messages.recover_hint_given) {
            return;
        }
        // Set even when the hint is only kept. messages_release leaves it set; messages_reset
        // clears it.
        messages.recover_hint_given = true;
    }
    if (diagnostic.inner.empty()) {
        message_about(path, diagnostic_text(diagnostic));
        return;
    }
    std::string line(message_prefix);
    line += name_display_utf8(path);
    line += "!/";
    line += diagnostic.inner;
    line += ": ";
    line += diagnostic_text(diagnostic);
    line += '\n';
    emit(line);
}

std::string_view messages_held()
{
    return messages.kept;
}

std::size_t messages_held_count()
{
    return messages.kept_count;
}

std::string_view messages_last_held()
{
    if (messages.kept_count == 0) {
        return "";
    }
    // After the kept lines "zipshow: a" and "zipshow: b" the last start is 11; dropping the 9
    // bytes of prefix and the line feed leaves "b". The view points into `kept`, so it holds only
    // until the next message, release or reset.
    std::string_view last = std::string_view(messages.kept).substr(messages.last_start);
    last.remove_prefix(message_prefix.size());
    if (!last.empty() && last.back() == '\n') {
        last.remove_suffix(1);
    }
    return last;
}

void messages_reset()
{
    messages.held = false;
    messages.recover_hint_given = false;
    messages.kept.clear();
    messages.kept_count = 0;
    messages.last_start = 0;
}
