// The forms' table as the rest of the program reads it: each form's options
// reach it through the command line, its line in the usage, and where its
// sinks write (the window's list or plain output).
#include "cli/command_line.h"
#include "cli/forms.h"
#include "model/model.h"
#include "out/plain_output.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "screen/text_screen.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Takes the words by value because the parser is given writable char pointers; they point into
// these strings, which live until the call returns. No program name goes in front: the first word
// is already an argument.
CommandLine parsed(std::vector<std::string> words)
{
    std::vector<char*> arguments;
    for (std::string& word : words) {
        arguments.push_back(word.data());
    }
    return command_line_parse(arguments);
}

// Runs `run` and returns what it wrote to standard output. Google Test allows one such capture at
// a time, so calls must not be nested.
std::string plain_of(auto run)
{
    testing::internal::CaptureStdout();
    run();
    // Flushed before the capture ends; text still held in the output buffer would otherwise be
    // missing from the result and could turn up in a later one.
    plain_output_flush();
    return testing::internal::GetCapturedStdout();
}

// The facts below point into this text rather than own a copy, so it needs static storage. The
// tests look for "a.txt" alone, which is found whether or not a form shows the directory.
constexpr std::string_view entry_name = "dir/a.txt";

EntryFacts one_entry()
{
    EntryFacts facts{};
    facts.name = {reinterpret_cast<const std::uint8_t*>(entry_name.data()), entry_name.size()};
    // Both names are the same bytes, so the entry shows no disagreement between its headers.
    facts.header_name = facts.name;
    facts.name_source = NameSource::cp437;
    facts.fields_whole = true;
    facts.uncompressed_size = facts.compressed_size = 7;
    facts.uncompressed_known = facts.compressed_known = true;
    return facts;
}

// The whole of one archive of one entry, walked into `sink`.
void walk_one(OutputSink& sink)
{
    // The lambda is generic, so it is compiled for each alternative of the variant: every form's
    // sink must accept these three calls, in this order.
    std::visit(
        [](auto& form) {
            sink_archive_begins(form, "a.zip");
            sink_entry(form, one_entry());
            sink_archive_ends(form, WalkResult{1, WalkEnd::closed, false, 0, 0});
        },
        sink.form);
}

class Forms : public ::testing::Test
{
  protected:
    // Google Test makes a new fixture for each test, so each starts with a reset screen and model
    // and a new list. The memory is set up before the rest. Within a test the list and model carry
    // over from row to row.
    void SetUp() override
    {
        setup_memory(memory_program_units);
        screen_reset();
        model_reset();
        list = string_list_create();
    }

    StringList* list = nullptr;
};

} // namespace

TEST(FormOptions, EachSpellingChoosesItsForm)
{
    struct Case {
        std::vector<std::string> words;
        OutputForm form;
    };
    // Where several forms are given, the last one wins, within a word as across words: "-sv" gives
    // verbose, and "-v --json -s" gives short lines. Options that choose no form, such as -c and
    // -R, leave the choice alone.
    const Case cases[] = {
        {{"a.zip"}, OutputForm::standard},       {{"-s", "a.zip"}, OutputForm::short_lines},
        {{"--short"}, OutputForm::short_lines},  {{"-l"}, OutputForm::long_lines},
        {{"--long"}, OutputForm::long_lines},    {{"-v"}, OutputForm::verbose},
        {{"--verbose"}, OutputForm::verbose},    {{"--json"}, OutputForm::json},
        {{"-sv"}, OutputForm::verbose},          {{"-v", "--json", "-s"}, OutputForm::short_lines},
        {{"-rl", "-c"}, OutputForm::long_lines}, {{"--json", "-R"}, OutputForm::json},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const CommandLine line = parsed(c.words);
        EXPECT_EQ(line.action, CommandAction::list);
        EXPECT_EQ(line.options.form, c.form);
    }
    EXPECT_EQ(parsed({"--json=yes"}).refusal, "option takes no value: --json=yes");
    // --json has no letter of its own: -j is -t's number of workers.
    EXPECT_EQ(parsed({"-j"}).refusal, "option needs a value: -j");
    // The "2" is taken as the value of -j and not as an archive, and the form stays the default.
    EXPECT_EQ(parsed({"-j", "2", "a.zip"}).options.form, OutputForm::standard);
    EXPECT_EQ(parsed({"-j", "2", "a.zip"}).options.jobs, 2u);
}

TEST(FormOptions, EveryRowsOptionsReachItsForm)
{
    // A form whose letter or name another option took would never be chosen.
    std::size_t with_options = 0;
    for (const FormEntry& row : form_table()) {
        // A row's place in the table must equal its form's enum value. The subtraction is valid
        // only because both calls of form_table give the same storage.
        EXPECT_EQ(static_cast<std::ptrdiff_t>(row.form), &row - form_table().data());
        std::vector<std::string> spellings;
        if (row.letter != 0) {
            spellings.push_back(std::string("-") + row.letter);
            // After another form in one word: the last one wins.
            spellings.push_back(std::string(row.letter == 's' ? "-l" : "-s") + row.letter);
        }
        if (!row.name.empty()) {
            spellings.push_back("--" + std::string(row.name));
        }
        // Counts rows, not spellings: a row with both a letter and a name adds one.
        with_options += spellings.empty() ? 0 : 1;
        for (const std::string& spelling : spellings) {
            SCOPED_TRACE(spelling);
            const CommandLine line = parsed({spelling, "a.zip"});
            EXPECT_EQ(line.action, CommandAction::list);
            EXPECT_EQ(line.options.form, row.form);
        }
    }
    EXPECT_EQ(with_options, form_table().size() - 1); // all but the default
}

TEST(FormOptions, TheUsageHasALineForEachFormWithAnOption)
{
    const std::string lines = form_usage_lines();
    // Start of the next unread line. It moves only for rows that have an option, so the lines must
    // come in the table's order.
    std::size_t at = 0;
    for (const FormEntry& row : form_table()) {
        if (row.letter == 0 && row.name.empty()) {
            continue;
        }
        const std::size_t end = lines.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = lines.substr(at, end - at);
        at = end + 1;
        SCOPED_TRACE(line);
        // The comma stands only between a letter and a name. Without a letter, three blanks take
        // the place of "-s,", so names begin at column 6 either way.
        const std::string letter =
            row.letter != 0 ? std::string("-") + row.letter + (row.name.empty() ? "" : ",") : "";
        const std::string name = row.name.empty() ? "" : "--" + std::string(row.name);
        std::string option = "  " + (letter.empty() ? "   " : letter);
        option += name.empty() ? "" : " " + name;
        EXPECT_EQ(line.substr(0, option.size()), option);
        // The help at column 22, as the other options' is, or two blanks
        // after an option too long for it.
        const std::size_t help_at = option.size() + 2 > 22 ? option.size() + 2 : 22;
        EXPECT_EQ(line.find_first_not_of(' ', option.size()), help_at);
        EXPECT_EQ(line.substr(help_at), row.help);
        EXPECT_LE(line.size(), 79u);
    }
    // Nothing may follow the last row's line, so a line without a row fails here.
    EXPECT_EQ(at, lines.size());
}

TEST_F(Forms, EachFormWritesWhereItsRowSays)
{
    for (const FormEntry& row : form_table()) {
        SCOPED_TRACE(static_cast<int>(row.form));
        EXPECT_EQ(form_uses_window(row.form), row.window != FormWindow::none);
        EXPECT_EQ(form_long_window(row.form), row.window == FormWindow::long_window);

        // The short window keeps its line and the entry beside it; the long
        // window the entry alone.
        OutputSink windowed = form_sink_for_window(row.form, list, nullptr);
        // The counts are taken anew for each row, since earlier rows have already added to the
        // same list and model.
        const std::uint16_t before = string_list_count(list);
        const std::uint32_t entries_before = model_count();
        const std::string beside_window = plain_of([&] { walk_one(windowed); });
        // A form without a window writes plain output even through the sink made for the window,
        // and leaves list and model untouched.
        if (row.window == FormWindow::none) {
            EXPECT_EQ(string_list_count(list), before);
            EXPECT_EQ(model_count(), entries_before);
            EXPECT_NE(beside_window.find("a.txt"), std::string::npos) << beside_window;
        } else {
            const bool short_window = row.window == FormWindow::short_window;
            // The model gains the entry for both kinds of window, while the list gains a line only
            // for the short one.
            EXPECT_EQ(string_list_count(list), before + (short_window ? 1 : 0));
            EXPECT_EQ(model_count(), entries_before + 1);
            EXPECT_EQ(beside_window, "");
        }
        // Only the long window keeps where each archive's lines start.
        const std::vector<ArchiveMark>* marks = form_mark_list(windowed);
        EXPECT_EQ(marks != nullptr, row.window == FormWindow::long_window);
        if (marks != nullptr) {
            EXPECT_EQ(marks->size(), 1u);
        }

        OutputSink plain = form_sink_for_plain(row.form, false, nullptr);
        const std::uint16_t kept = string_list_count(list);
        const std::string written = plain_of([&] {
            walk_one(plain);
            // Ends the run after its last archive, inside the capture, so that whatever a form
            // writes only at the end is seen too.
            form_run_ends(plain);
        });
        // The plain sink must leave the list alone, even for forms that have a window.
        EXPECT_EQ(string_list_count(list), kept);
        EXPECT_NE(written.find("a.txt"), std::string::npos) << written;
        EXPECT_EQ(form_mark_list(plain), nullptr);
    }
}

TEST_F(Forms, TheFiltersStandBeforeEveryFormsSink)
{
    const std::vector<std::string> globs{"*.bin"};
    // The entry "dir/a.txt" does not match "*.bin", so the filter drops it. The sinks are given
    // the filter's address, so it is declared outside the loop and outlives them.
    const MemberFilter filter = member_filter_make(globs, {});
    for (const FormEntry& row : form_table()) {
        SCOPED_TRACE(static_cast<int>(row.form));
        OutputSink windowed = form_sink_for_window(row.form, list, &filter);
        OutputSink plain = form_sink_for_plain(row.form, false, &filter);
        const std::uint16_t before = string_list_count(list);
        const std::string written = plain_of([&] {
            walk_one(windowed);
            walk_one(plain);
        });
        EXPECT_EQ(string_list_count(list), before);
        // Only the entry's name must be absent; headings or totals that a form writes around its
        // entries are allowed.
        EXPECT_EQ(written.find("a.txt"), std::string::npos) << written;
        // The same result that walk_one hands to the sinks. Although it begins with 1 for the
        // walked entry, the number listed must be 0, because the filter held that entry back.
        const WalkResult walked{1, WalkEnd::closed, false, 0, 0};
        EXPECT_EQ(form_entries_listed(windowed, walked), 0u);
        EXPECT_EQ(form_entries_listed(plain, walked), 0u);
    }
}
