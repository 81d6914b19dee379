#include "runtime/runtime.h"

#include "platform/os.h"
#include "platform/terminal.h"
#include "runtime/memory.h"
#include "screen/text_screen.h"

#include <cstddef>
#include <cstdio>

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

    // The number as six decimal digits with leading zeros: 303 gives 000303.
    char message[40];
    int length = std::snprintf(message, sizeof message, "TALON Run-Time Error # %06u\n",
                               static_cast<unsigned>(number));
    platform_write_stderr(message, static_cast<std::size_t>(length));

    runtime_exit(exit_runtime_error);
}
