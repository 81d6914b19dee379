#include "runtime/memory.h"
#include "runtime/runtime.h"
#include "runtime/text.h"
#include "screen/text_screen.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{

using ::testing::Eq;
using ::testing::ExitedWithCode;

TEST(RuntimeError, ReportIsOneLineOnStandardErrorWithSixDigits)
{
    struct Case {
        std::uint16_t number;
        const char* digits;
    };
    constexpr Case cases[] = {
        {303, "000303"}, {273, "000273"}, {65535, "065535"}, {0, "000000"}, {1, "000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        std::string expected = std::string("TALON Run-Time Error # ") + c.digits + "\n";
        EXPECT_EXIT(runtime_error(c.number), ExitedWithCode(3), Eq(expected));
    }
}

// A message left without its line feed, as "invalid signature!" is, is ended
// before the report so that the report stands on a line of its own.
void report_after_an_unfinished_message()
{
    runtime_on_exit(screen_put_back, cursor_shape_colour);
    screen_set_console_stream(ConsoleStream::standard_error);
    write_newline();
    write_text(-1, text_from("invalid signature!"));
    runtime_error(303);
}

TEST(RuntimeError, ReportEndsAnUnfinishedMessageLineFirst)
{
    EXPECT_EXIT(report_after_an_unfinished_message(), ExitedWithCode(3),
                Eq("invalid signature!\nTALON Run-Time Error # 000303\n"));
}

TEST(RuntimeExit, StatusIsTheLowEightBits)
{
    struct Case {
        std::uint16_t status;
        int exit_status;
    };
    constexpr Case cases[] = {{0, 0}, {1, 1}, {256, 0}, {257, 1}, {0x1FF, 255}, {65535, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The code handed to the platform is the one the process must end
        // with: a kernel that keeps 8 bits would hide a code of 256 here.
        EXPECT_EQ(runtime_exit_code(c.status), c.exit_status);
        EXPECT_EXIT(runtime_exit(c.status), ExitedWithCode(c.exit_status), Eq(""));
    }
}

// A put back that says on standard error that it ran, and with which shape.
void note_put_back(std::uint16_t startup_cursor_shape)
{
    char line[32];
    int length = std::snprintf(line, sizeof line, "put back %04X\n", startup_cursor_shape);
    ssize_t written = write(STDERR_FILENO, line, static_cast<std::size_t>(length));
    static_cast<void>(written);
}

// A put back that meets a fault of its own.
void put_back_with_a_fault(std::uint16_t startup_cursor_shape)
{
    note_put_back(startup_cursor_shape);
    runtime_error(error_chain_damaged);
}

void exit_listed_with(RuntimePutBack put_back)
{
    runtime_on_exit(put_back, cursor_shape_mono);
    runtime_exit(exit_listed);
}

void report_with(RuntimePutBack put_back)
{
    runtime_on_exit(put_back, cursor_shape_mono);
    runtime_error(error_no_memory);
}

// The put back handed in runs once on every way out, before the report, with
// the shape handed in; one that faults is not started again.
TEST(RuntimeExit, PutBackRunsOnceBeforeTheEnd)
{
    struct Case {
        const char* name;
        void (*end)(RuntimePutBack);
        RuntimePutBack put_back;
        int status;
        const char* output;
    };
    const Case cases[] = {
        {"exit", exit_listed_with, note_put_back, 0, "put back 0C0D\n"},
        {"error", report_with, note_put_back, 3, "put back 0C0D\nTALON Run-Time Error # 000273\n"},
        {"fault on exit", exit_listed_with, put_back_with_a_fault, 3,
         "put back 0C0D\nTALON Run-Time Error # 000275\n"},
        {"fault in a report", report_with, put_back_with_a_fault, 3, "put back 0C0D\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.end(c.put_back), ExitedWithCode(c.status), Eq(c.output));
    }
}

TEST(RuntimeStart, SetsUpTheProgramArenaWithItsReserve)
{
    setup_memory(2000);
    runtime_start();
    EXPECT_EQ(obtainable_units(), memory_program_units - 1026);
}

// A fault while the report is being written: standard error is a pipe that
// nobody reads, and the SIGPIPE of the report's write raises a second error
// after putting a readable standard error back. That second report must
// write nothing and end the process with the same status.
int saved_stderr = -1;

void raise_second_error(int)
{
    dup2(saved_stderr, STDERR_FILENO);
    runtime_error(308);
}

void report_into_a_broken_pipe()
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        _exit(99);
    }
    close(pipe_ends[0]);
    saved_stderr = dup(STDERR_FILENO);
    std::signal(SIGPIPE, raise_second_error);
    dup2(pipe_ends[1], STDERR_FILENO);
    runtime_error(303);
}

TEST(RuntimeError, SecondErrorDuringAReportWritesNothing)
{
    EXPECT_EXIT(report_into_a_broken_pipe(), ExitedWithCode(3), Eq(""));
}

} // namespace
