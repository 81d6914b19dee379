// The window session on the test terminal's clock: a walk that ends first
// opens the window with its whole list; one that goes on past 150 ms opens
// it then, lines join as they come with the highlight where it was, keys are
// answered between entries and while a stream is waited on; closing it
// during the walk ends the run; the edge says "reading…" until the walk
// ends and the count after.
#include "model/model.h"
#include "out/messages.h"
#include "out/testing.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "screen/colours.h"
#include "screen/regions.h"
#include "screen/text_screen.h"
#include "support/test_terminal.h"
#include "tui/window_session.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace
{

class WindowSession : public testing::Test
{
  protected:
    void SetUp() override
    {
        setup_memory(memory_program_units);
        test_terminal_reset();
        screen_reset();
        init_screen();
        set_colours(text_from(""));
        messages_reset();
        list = string_list_create();
    }
    void TearDown() override
    {
        messages_reset();
        screen_reset();
    }

    void begin(bool long_form = false)
    {
        window_session_begin(
            WindowSessionStart{list, long_form, text_from("T.ZIP"), nullptr, &failed});
    }

    // `count` more entries, as a window sink keeps them (the short window's
    // line, and the entry in the model), and its look.
    void arrive(int count)
    {
        for (int k = 0; k < count; ++k) {
            ++entries;
            std::string line = "E";
            line += std::to_string(entries);
            const std::string name = line;
            line.resize(38, ' ');
            string_list_append(list, text_from(line));
            EntryFacts facts{};
            facts.name = {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()};
            facts.name_printable = true;
            model_append(facts);
            if (entries % window_look_entries == 0) {
                window_session_look(entries);
            }
        }
    }

    // The short window's list row `k` as the terminal last showed it.
    static std::string shown_row(int k)
    {
        return test_terminal_shown_row(2 + k).substr(3, 8);
    }

    static std::string shown_edge()
    {
        return test_terminal_shown_row(22);
    }

    StringList* list = nullptr;
    std::uint64_t entries = 0;
    bool failed = false;
};

TEST_F(WindowSession, AWalkThatEndsFirstOpensWithItsWholeList)
{
    begin();
    arrive(1000);
    EXPECT_EQ(test_terminal().enter_count, 0);
    test_terminal_push_keys({key_end, key_esc});
    EXPECT_FALSE(window_session_finish(entries, true));
    EXPECT_EQ(test_terminal().enter_count, 1);
    EXPECT_EQ(test_terminal().keys_read, 2);
    EXPECT_EQ(shown_row(19), "E1000   ");
    EXPECT_EQ(saved_region_depth(), 0);
    EXPECT_EQ(test_terminal().closed, 1);
    EXPECT_FALSE(window_session_active());
}

TEST_F(WindowSession, ThePassingOf150MsOpensItAndLinesJoinAsTheyCome)
{
    begin();
    arrive(300);
    test_terminal_set_clock(149);
    arrive(256);
    EXPECT_EQ(test_terminal().enter_count, 0);
    test_terminal_set_clock(150);
    arrive(256);
    EXPECT_EQ(test_terminal().enter_count, 1);
    EXPECT_EQ(shown_row(0), "E1      ");
    EXPECT_NE(shown_edge().find("reading\u2026 768 entries"), std::string::npos) << shown_edge();
    // Keys between entries: the highlight moves, and stays on its entry as
    // lines arrive.
    test_terminal_push_keys({key_page_down, key_down});
    test_terminal_set_clock(200);
    arrive(256);
    EXPECT_EQ(test_terminal().keys_read, 2);
    EXPECT_EQ(shown_row(0), "E21     ");
    EXPECT_NE(shown_edge().find("reading\u2026 1,024 entries"), std::string::npos) << shown_edge();
    test_terminal_push_keys({key_esc});
    window_session_finish(entries + 1, true);
    // The last look was at 1,024; the finish counts the rest.
    EXPECT_NE(shown_edge().find("\u2550\u2550\u2550\u255d"), std::string::npos);
    EXPECT_EQ(shown_edge().find("reading"), std::string::npos) << shown_edge();
}

TEST_F(WindowSession, AStreamIsWaitedOnWithTheKeys)
{
    begin(true);
    const std::uint64_t base = 2 * 1000 * 1000;
    const std::uint32_t end = 500 * 1000;
    window_session_source(SessionSource{5, true, &base, &end});
    arrive(10);
    // Before 150 ms only the stream is waited on (the test terminal's is
    // always ready), then the window opens.
    window_session_wait(entries);
    EXPECT_EQ(test_terminal().enter_count, 0);
    test_terminal_set_clock(151);
    test_terminal_push_keys({key_down, key_down});
    window_session_wait(entries);
    EXPECT_EQ(test_terminal().enter_count, 1);
    EXPECT_EQ(test_terminal().keys_read, 2);
    const std::string bottom = test_terminal_shown_row(24);
    EXPECT_NE(bottom.find("reading\u2026 10 entries, 2 MB"), std::string::npos) << bottom;
    window_session_source(SessionSource{-1, false, nullptr, nullptr});
    test_terminal_push_keys({key_esc});
    window_session_finish(entries, true);
    EXPECT_NE(test_terminal_shown_row(24).find("3/10"), std::string::npos)
        << test_terminal_shown_row(24);
}

TEST_F(WindowSession, MessagesShowOnTheEdgeAndAreWrittenAfter)
{
    begin();
    arrive(3);
    message_about("cut.zip", "cut off before its central directory");
    test_terminal_push_keys({key_esc});
    window_session_finish(entries, true);
    EXPECT_NE(shown_edge().find("cut.zip: cut off before"), std::string::npos) << shown_edge();
    EXPECT_EQ(messages_held_count(), 0u);
}

TEST_F(WindowSession, AFullListSaysHowManyWereNotShown)
{
    begin();
    arrive(10);
    test_terminal_push_keys({key_esc});
    EXPECT_TRUE(window_session_finish(entries + 7, true));
    EXPECT_NE(shown_edge().find("list full: 7 entries not"), std::string::npos) << shown_edge();
}

TEST_F(WindowSession, NothingToShowOpensNoWindow)
{
    begin();
    window_session_finish(0, false);
    EXPECT_EQ(test_terminal().enter_count, 0);
    EXPECT_EQ(test_terminal().closed, 1);
}

// Esc while the walk goes on: the walk is told to end, the window closes and
// the run ends with what it has so far, the messages written.
[[noreturn]] void close_during_the_walk(bool failed)
{
    setup_memory(memory_program_units);
    test_terminal_reset();
    screen_reset();
    messages_reset();
    StringList* list = string_list_create();
    window_session_begin(WindowSessionStart{list, false, text_from("T"), nullptr, &failed});
    for (int k = 0; k < 256; ++k) {
        string_list_append(list, text_from("LINE"));
    }
    test_terminal_set_clock(500);
    test_terminal_push_keys({key_esc});
    window_session_look(256);
    if (!window_session_closing()) {
        std::exit(99);
    }
    std::exit(window_session_end_early());
}

TEST(WindowSessionEnd, ClosingDuringTheWalkEndsTheRun)
{
    EXPECT_EXIT(close_during_the_walk(false), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(close_during_the_walk(true), testing::ExitedWithCode(2), "");
}

} // namespace
