/*
 * Prints the fixed help text through the text screen's console stream and ends the process, with a
 * failure status if the output could not be written.
 */
#include "cli/help.h"

#include "out/messages.h"
#include "platform/os.h"
#include "runtime/runtime.h"
#include "runtime/text.h"
#include "screen/text_screen.h"

#include <string>
#include <string_view>

constexpr std::string_view help_lines[] = {
    "This utility shows contents of PKzip files",
    "Created by Tamsin Q. Orrelund",
    "Pass fullname of zipfile to examine with extention",
};

void help_write_and_exit()
{
    // Chosen before the first line, because write_text is not told which stream to use.
    screen_set_console_stream(ConsoleStream::standard_output);
    for (const std::string_view line : help_lines) {
        write_text(-1, text_from(line));
        write_newline();
    }
    const int error = screen_console_stream_error();
    if (error != 0) {
        message_write(std::string("write error: ") + platform_status_text(Status{error}));
        runtime_exit(exit_failure);
    }
    runtime_exit(exit_help);
}
