#include "runtime/exit.h"

#include "platform/os.h"

#include <cstddef>
#include <cstdio>

struct RuntimeExit {
    RuntimePutBack put_back; // taken when it runs
    std::uint16_t startup_cursor_shape;
    std::uint16_t report_under_way; // set by the first report, never cleared
};

static RuntimeExit runtime;

void runtime_on_exit(RuntimePutBack put_back, std::uint16_t startup_cursor_shape)
{
    runtime.put_back = put_back;
    runtime.startup_cursor_shape = startup_cursor_shape;
}

static void put_back_display()
{
    const RuntimePutBack put_back = runtime.put_back;
    runtime.put_back = nullptr;
    if (put_back != nullptr) {
        put_back(runtime.startup_cursor_shape);
    }
}

int runtime_exit_code(std::uint16_t status)
{
    return status & 0xFF;
}

void runtime_exit(std::uint16_t status)
{
    put_back_display();
    platform_exit(runtime_exit_code(status));
}

void runtime_error(std::uint16_t number)
{
    // A fault met while the report is being written must not start another
    // one, and no caller expects runtime_error to come back.
    if (runtime.report_under_way) {
        platform_exit(exit_runtime_error);
    }
    runtime.report_under_way = 1;
    put_back_display();

    // The number as six decimal digits with leading zeros: 303 gives 000303.
    char message[40];
    int length = std::snprintf(message, sizeof message, "TALON Run-Time Error # %06u\n",
                               static_cast<unsigned>(number));
    platform_write_stderr(message, static_cast<std::size_t>(length));

    runtime_exit(exit_runtime_error);
}
