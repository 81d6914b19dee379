#include "runtime/runtime.h"

#include "platform/os.h"
#include "platform/terminal.h"
#include "runtime/memory.h"
#include "screen/text_screen.h"

#include <cstddef>

struct Runtime {
    std::uint16_t startup_cursor_shape;
    std::uint16_t cursor_shape_recorded; // runtime_start has read the shape
    std::uint16_t report_under_way;      // set by the first report, never cleared
};

static Runtime runtime;

void runtime_start()
{
    runtime.startup_cursor_shape = screen_cursor_shape();
    runtime.cursor_shape_recorded = 1;
    setup_memory(memory_program_units);
    init_screen();
}

void runtime_exit(std::uint16_t status)
{
    screen_finish_console_stream();
    if (runtime.cursor_shape_recorded) {
        screen_set_cursor_shape(runtime.startup_cursor_shape);
    }
    terminal_close();
    platform_exit(status & 0xFF);
}

void runtime_error(std::uint16_t number)
{
    // A fault met while the report is being written must not start another
    // one, and no caller expects runtime_error to come back.
    if (runtime.report_under_way) {
        platform_exit(exit_runtime_error);
    }
    runtime.report_under_way = 1;

    // The terminal goes back to the user's screen first so that the report
    // is readable, and an unfinished message line is ended so that the
    // report stands on a line of its own.
    terminal_close();
    screen_finish_console_stream();

    constexpr char prefix[] = "TALON Run-Time Error # ";
    char message[sizeof(prefix) - 1 + 6 + 1];
    std::size_t length = 0;
    for (char c : prefix) {
        if (c != '\0') {
            message[length++] = c;
        }
    }
    std::uint32_t value = number;
    for (int digit = 5; digit >= 0; --digit) {
        message[length + static_cast<std::size_t>(digit)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    length += 6;
    message[length++] = '\n';
    platform_write_stderr(message, length);

    runtime_exit(exit_runtime_error);
}
