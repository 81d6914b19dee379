/*
 * Writes prefixed one-line messages to standard error, or gathers them in one string while a hold
 * is on. Both message functions build a whole line and leave that choice to emit.
 */
#include "app/messages.h"

#include "app/names.h"
#include "app/plain_output.h"
#include "platform/os.h"
#include "screen/text_screen.h"

#include <string>

struct Messages {
    bool held;
    std::string kept;
};

static Messages messages;

static void emit(const std::string& line)
{
    if (messages.held) {
        messages.kept += line;
        return;
    }
    // Pending listing output goes first, so that the message follows the lines it came after.
    plain_output_flush();
    screen_finish_console_stream();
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
        // Without this, a second release would write the same lines again.
        messages.kept.clear();
    }
}

void message_write(std::string_view text)
{
    std::string line = "zipshow: ";
    line += text;
    line += '\n';
    emit(line);
}

void message_about(std::string_view path, std::string_view text)
{
    std::string line = "zipshow: ";
    line += name_display_utf8(path);
    line += ": ";
    line += text;
    line += '\n';
    emit(line);
}

std::string_view messages_held()
{
    // This view is good only until the kept string next changes.
    return messages.kept;
}

void messages_reset()
{
    // Unlike a release, this drops the kept lines unwritten.
    messages.held = false;
    messages.kept.clear();
}
