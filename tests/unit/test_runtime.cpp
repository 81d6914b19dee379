#include "runtime/memory.h"
#include "runtime/runtime.h"
#include "runtime/text.h"
#include "screen/text_screen.h"

#include <csignal>
#include <cstdint>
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
        EXPECT_EXIT(runtime_exit(c.status), ExitedWithCode(c.exit_status), Eq(""));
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
