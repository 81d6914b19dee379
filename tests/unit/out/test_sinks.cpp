// The sinks' lines from entry facts: one table of records, each with the
// line that every form gives for it (the window's short list and the long
// window's rows from the model in code page 437, plain short and long in
// UTF-8); then the headings and marks at the start of an archive, and what a
// sink does before a read waits.
#include "cli/archive_walk.h"
#include "cli/forms.h"
#include "cli/testing.h"
#include "model/model.h"
#include "out/entry_line.h"
#include "out/plain_output.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "screen/text_screen.h"
#include "support/judged_facts.h"
#include "support/sinks.h"
#include "support/test_terminal.h"
#include "tui/window_text.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Packs a date as DOS does: years since 1980 from bit 9, the month from bit 5, the day below.
// 1995-07-14 gives 15 << 9 | 7 << 5 | 14 = 7918. The year must lie in 1980 to 2107 to fit its
// seven bits.
std::uint16_t dos_date(int year, int month, int day)
{
    return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// Packs the hour from bit 11 and the minute from bit 5; the low five bits, for the seconds, stay
// zero. 13:45 gives 26624 + 1440 = 28064.
std::uint16_t dos_time(int hour, int minute)
{
    return static_cast<std::uint16_t>(hour << 11 | minute << 5);
}

// One entry as the tests state it. It owns the strings that the facts made from it only point to.
struct Record {
    std::string name;
    NameSource source;
    std::uint64_t size;
    // When false, the forms show a question mark in place of `size`.
    bool size_known;
    std::uint16_t date;
    std::uint16_t time;
    std::uint8_t depth = 0;  // among nested archives
    std::string prefix = ""; // the containers' path, UTF-8
    // Filled in by facts_of, which takes a const record but needs a place for the nesting that
    // lives as long as the record.
    mutable EntryNesting nesting{};
};

// Facts of `record`; they point into it, so it must outlive them.
EntryFacts facts_of(const Record& record)
{
    EntryFacts facts{};
    facts.name = {reinterpret_cast<const std::uint8_t*>(record.name.data()), record.name.size()};
    facts.header_name = facts.name;
    facts.name_source = record.source;
    facts.fields_whole = true;
    // Differs from the full size, so a form that showed the wrong one of the two would fail on the
    // records with a size above zero.
    facts.compressed_size = record.size / 2;
    facts.uncompressed_size = record.size;
    facts.compressed_known = facts.uncompressed_known = record.size_known;
    facts.mod_date = record.date;
    facts.mod_time = record.time;
    record.nesting =
        EntryNesting{record.depth, {}, record.prefix, record.prefix, record.prefix, false};
    // A null pointer marks an entry that isn't nested; the record's own nesting is filled in
    // either way.
    facts.nesting = record.depth > 0 ? &record.nesting : nullptr;
    return facts;
}

struct SinkCase {
    const char* what;
    Record record;
    // The name cut or padded to 14 columns, the size right-aligned in 9, then the date and time.
    std::string window_short; // code page 437 bytes
    // The size right-aligned in 12 columns, the date with its full year, then the whole path,
    // uncut. It is compared with a row built from the model, as this form adds no text to the
    // string list.
    std::string window_long;
    // Same columns as the window's short line, but wide characters count as two: `a` and six of
    // them fill 13 columns, a seventh would need 15, so one blank pads the name.
    std::string plain_short; // UTF-8
    std::string plain_long;
};

// These constants stand above the table because its rows are built from them when the program
// starts, and objects in one source file are initialized in the order of their definition.
const std::uint16_t day = dos_date(1995, 7, 14);
// Holds 13:45, the time that both `dated` and `long_dated` end with.
const std::uint16_t noon = dos_time(13, 45);
const std::string dated = " 07/14/95 13:45";
const std::string long_dated = " 1995-07-14 13:45  ";
// Far longer than the short forms' 14 columns, to show that the long forms and the model keep all
// of a name.
const std::string many_n(300, 'n');
// Valid UTF-8 for its first 254 bytes, not as a whole.
const std::string invalid_late = "\xc3\xbc" + std::string(260, 'x') + "\xff";

// Some rows rest on arithmetic. 5 << 30 is 5368709120, ten digits, too many for the short form's
// nine columns, so it is shown divided by 1024 as 5242880K; the long form has room for it whole.
// Nesting indents the short name by one blank a level, within the 14 columns: depth 2 leaves 12
// for the name, and depth 16 leaves none.
const SinkCase sink_cases[] = {
    {"short ascii name",
     {"readme.txt", NameSource::cp437, 1234, true, day, noon},
     "readme.txt         1234" + dated,
     "        1234" + long_dated + "readme.txt",
     "readme.txt         1234" + dated,
     "        1234" + long_dated + "readme.txt"},
    {"name past 14 columns",
     {"a-long-file-name.dat", NameSource::cp437, 70000, true, day, noon},
     "a-long-file-na    70000" + dated,
     "       70000" + long_dated + "a-long-file-name.dat",
     "a-long-file-na    70000" + dated,
     "       70000" + long_dated + "a-long-file-name.dat"},
    {"size not known",
     {"open.bin", NameSource::cp437, 0, false, day, noon},
     "open.bin              ?" + dated,
     "           ?" + long_dated + "open.bin",
     "open.bin              ?" + dated,
     "           ?" + long_dated + "open.bin"},
    {"size in units",
     {"huge", NameSource::cp437, 5ull << 30, true, day, noon},
     "huge           5242880K" + dated,
     "  5368709120" + long_dated + "huge",
     "huge           5242880K" + dated,
     "  5368709120" + long_dated + "huge"},
    {"UTF-8 name",
     {"\xc3\xbcmlaut-und-mehr.txt", NameSource::utf8_by_validity, 1, true, day, noon},
     "\x81mlaut-und-meh        1" + dated,
     "           1" + long_dated + "\x81mlaut-und-mehr.txt",
     "\xc3\xbcmlaut-und-meh        1" + dated,
     "           1" + long_dated + "\xc3\xbcmlaut-und-mehr.txt"},
    {"code page 437 name",
     {"K\x84SE.TXT", NameSource::cp437, 2, true, day, noon},
     "K\x84SE.TXT              2" + dated,
     "           2" + long_dated + "K\x84SE.TXT",
     "K\xc3\xa4SE.TXT              2" + dated,
     "           2" + long_dated + "K\xc3\xa4SE.TXT"},
    {"wide characters by columns",
     {"a\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94\xe5\x85\xad\xe4\xb8\x83",
      NameSource::utf8_by_flag, 3, true, day, noon},
     "a???????              3" + dated,
     "           3" + long_dated + "a???????",
     "a\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94\xe5\x85\xad         3" + dated,
     "           3" + long_dated +
         "a\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94\xe5\x85\xad\xe4\xb8\x83"},
    {"controls as glyphs in the windows, as question marks in plain output",
     {"\x01\x1b[2J\x7f", NameSource::cp437, 4, true, day, noon},
     "\x01\x1b[2J\x7f                4" + dated,
     "           4" + long_dated + "\x01\x1b[2J\x7f",
     "??[2J?                4" + dated,
     "           4" + long_dated + "??[2J?"},
    {"long name cut in the short forms, whole in the long ones",
     {many_n, NameSource::cp437, 0, true, dos_date(2021, 6, 15), dos_time(10, 30)},
     std::string(14, 'n') + "        0 06/15/21 10:30",
     "           0 2021-06-15 10:30  " + many_n,
     std::string(14, 'n') + "        0 06/15/21 10:30",
     "           0 2021-06-15 10:30  " + many_n},
    {"every form reads the name in the encoding of the whole name",
     {invalid_late, NameSource::cp437, 5, true, day, noon},
     "\xc3\xbcxxxxxxxxxxxx        5" + dated,
     "           5" + long_dated + invalid_late,
     "\xe2\x94\x9c\xe2\x95\x9dxxxxxxxxxxxx        5" + dated,
     "           5" + long_dated + "\xe2\x94\x9c\xe2\x95\x9d" + std::string(260, 'x') + "\xc2\xa0"},
    {"name decoded from a character set, wide characters by columns",
     {"テストファイル名前.txt", NameSource::charset, 6, true, day, noon},
     "?????????.txt         6" + dated,
     "           6" + long_dated + "?????????.txt",
     "テストファイル        6" + dated,
     "           6" + long_dated + "テストファイル名前.txt"},
    {"decoded name with letters of code page 437 and bytes lost in decoding",
     {"\u0141\u00f3d\u017a\ufffd.txt", NameSource::charset, 7, true, day, noon},
     "?\xa2"
     "d??.txt             7" +
         dated,
     "           7" + long_dated +
         "?\xa2"
         "d??.txt",
     "\u0141\u00f3d\u017a?.txt             7" + dated,
     "           7" + long_dated + "\u0141\u00f3d\u017a?.txt"},
    {"nested: own name indented, whole path in the long forms",
     {"org/x/Lookup.class", NameSource::cp437, 812, true, day, noon, 2, "lib/a.jar!/b.jar!/"},
     "  org/x/Lookup      812" + dated,
     "         812" + long_dated + "lib/a.jar!/b.jar!/org/x/Lookup.class",
     "  org/x/Lookup      812" + dated,
     "         812" + long_dated + "lib/a.jar!/b.jar!/org/x/Lookup.class"},
    {"nested past 14 levels: blanks only",
     {"deep.txt", NameSource::cp437, 6, true, day, noon, 16, "a!/"},
     std::string(14, ' ') + "        6" + dated,
     "           6" + long_dated + "a!/deep.txt",
     std::string(14, ' ') + "        6" + dated,
     "           6" + long_dated + "a!/deep.txt"},
    {"nested: a UTF-8 container in code page 437 cells",
     {"\xc3\xa9t\xc3\xa9.txt", NameSource::utf8_by_flag, 7, true, day, noon, 1, "\xc3\xbc.jar!/"},
     " \x82t\x82.txt              7" + dated,
     "           7" + long_dated + "\x81.jar!/\x82t\x82.txt",
     " \xc3\xa9t\xc3\xa9.txt              7" + dated,
     "           7" + long_dated + "\xc3\xbc.jar!/\xc3\xa9t\xc3\xa9.txt"},
};

// The long window's row of model entry `number` as a locale without UTF-8
// shows it, a code page 437 byte a cell: the long form's head over the
// model's view of the entry, then its whole path as the window shows names.
std::string window_long_row(std::uint32_t number)
{
    const EntryFacts facts = model_facts(number);
    char head[long_head_capacity];
    // The call fills `head` and returns the length used. Arguments are evaluated before the
    // constructor runs, so the string copies a finished head.
    std::string row(head, long_line_head_of(head, facts));
    std::string scratch;
    const ModelName path = window_item_path_bytes(number, scratch);
    WindowCells cells;
    std::u32string code_points;
    // The terminal's encoding is shared by the tests, so it is switched off only around the call
    // that makes the cells and then set back to UTF-8.
    test_terminal_set_utf8(0);
    window_name_cells(cells, path.bytes, path.utf8, code_points);
    test_terminal_set_utf8(1);
    for (const ScreenCell& cell : cells.cells) {
        row += static_cast<char>(cell.byte);
    }
    return row;
}

// Gives each test a fresh string list, model and screen, and helpers to read back what the sinks
// left in the list or on standard output.
class Sinks : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Also called by hand for every record of the table test, so it must work more than once
        // in a test. The counts expected there hold only if the list and the model start empty
        // each time.
        setup_memory(memory_program_units);
        screen_reset();
        model_reset();
        list = string_list_create();
    }

    std::vector<std::string> items() const
    {
        std::vector<std::string> got;
        // The list counts its strings from 1, so the last valid number is the count itself.
        for (std::uint16_t n = 1; n <= string_list_count(list); ++n) {
            got.emplace_back(text_view(string_list_get(list, n)));
        }
        return got;
    }

    // What the sink writes to plain output for `run`, flushed.
    template <typename Run> static std::string plain_of(Run run)
    {
        // The flush must come before the capture ends, or the text would stay in the output buffer
        // and the result would be empty.
        testing::internal::CaptureStdout();
        run();
        plain_output_flush();
        return testing::internal::GetCapturedStdout();
    }

    // Replaced by each SetUp; a window sink has to be built after it to write to the current list.
    StringList* list = nullptr;
};

} // namespace

// Sends each record through all four forms. The window sinks are judged by the list and the model
// they fill, the plain ones by captured standard output.
TEST_F(Sinks, EachFormWritesItsLineFromTheFacts)
{
    // Each record as it is and, when its name is printable ASCII, as the walk
    // hands it on: judged so, to be copied as it is.
    for (const SinkCase& c : sink_cases) {
        // The facts point into `c.record`, which lives in the static table, so they stay valid
        // through the loop.
        for (const JudgedFacts& way : both_ways(facts_of(c.record))) {
            const EntryFacts& facts = way.facts;
            SCOPED_TRACE(c.what + way.way);
            SetUp();
            // The short sink has to run first: the checks below take model entry 1 as its entry
            // and entry 2 as the long sink's.
            WindowShortSink window_short{list};
            sink_entry(window_short, facts);
            WindowLongSink window_long{};
            sink_entry(window_long, facts);
            // Exactly one string is expected, which also shows that the long sink put nothing into
            // the list.
            EXPECT_EQ(items(), std::vector<std::string>{c.window_short});
            // The short window's entry beside its line, then the long one's.
            ASSERT_EQ(model_count(), 2u);
            // The model keeps the name's bytes as they came, even where the short line cuts it
            // after 14 columns.
            const ModelName kept = model_name(1);
            EXPECT_EQ(std::string(kept.bytes.begin(), kept.bytes.end()), c.record.name);
            EXPECT_EQ(window_long_row(2), c.window_long);
            PlainShortSink plain_short{};
            EXPECT_EQ(plain_of([&] { sink_entry(plain_short, facts); }), c.plain_short + "\n");
            PlainLongSink plain_long{false, false};
            EXPECT_EQ(plain_of([&] { sink_entry(plain_long, facts); }), c.plain_long + "\n");
        }
    }
}

TEST_F(Sinks, PlainLongHeadsEachArchiveWhenAsked)
{
    const Record record{"x", NameSource::cp437, 1, true, day, noon};
    const EntryFacts facts = facts_of(record);
    const std::string line = "           1" + long_dated + "x\n";
    // Generic because each form is a type of its own. The middle archive has no entries, to show
    // what a heading does with nothing under it.
    const auto two_archives = [&](auto& sink) {
        sink_archive_begins(sink, "one.zip");
        sink_entry(sink, facts);
        sink_archive_begins(sink, "dir/two.zip");
        sink_archive_begins(sink, "three.zip");
        sink_entry(sink, facts);
    };
    PlainLongSink headed{true, false};
    // A blank line goes before every heading but the first, and an archive without entries still
    // gets its heading.
    EXPECT_EQ(plain_of([&] { two_archives(headed); }),
              "one.zip:\n" + line + "\ndir/two.zip:\n\nthree.zip:\n" + line);
    // Without headings the starts of archives leave no trace, not even a blank line.
    PlainLongSink bare{false, false};
    EXPECT_EQ(plain_of([&] { two_archives(bare); }), line + line);
    PlainShortSink short_sink{};
    std::string short_line = "x";
    // The name and 21 blanks fill 22 columns, so the one-digit size ends in column 23, where 14
    // for the name and 9 for the size end.
    short_line += std::string(21, ' ') + "1" + dated + "\n";
    EXPECT_EQ(plain_of([&] { two_archives(short_sink); }), short_line + short_line);
}

TEST_F(Sinks, LongWindowMarksWhereEachArchiveStarts)
{
    const Record record{"x", NameSource::cp437, 1, true, day, noon};
    const EntryFacts facts = facts_of(record);
    OutputSink sink = sink_for_window(list, true);
    // Asserted first, since std::get throws when the variant holds another form.
    ASSERT_TRUE(std::holds_alternative<WindowLongSink>(sink.form));
    // A reference, not a copy: the marks are read through `sink` further down, so they must be
    // recorded in the form it holds.
    WindowLongSink& window = std::get<WindowLongSink>(sink.form);
    sink_archive_begins(window, "one.zip");
    sink_entry(window, facts);
    sink_entry(window, facts);
    sink_archive_begins(window, "empty.zip");
    sink_archive_begins(window, "two\x1b[J.zip");
    sink_entry(window, facts);
    const std::span<const ArchiveMark> marks = sink_marks(sink);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].first_item, 1u);
    EXPECT_EQ(marks[0].title, "one.zip");
    // A mark holds the number that the next entry will get. Two entries came before empty.zip, so
    // its mark is 3, and as it adds none, the archive after it starts at 3 too.
    EXPECT_EQ(marks[1].first_item, 3u);
    EXPECT_EQ(marks[2].first_item, 3u);
    // The escape character in a title becomes a question mark.
    EXPECT_EQ(marks[2].title, "two?[J.zip");
    // Three entries for three marks is chance: the first archive has two, the second none, the
    // third one. Marks add nothing to the model.
    EXPECT_EQ(model_count(), 3u);
    // The forms that keep no marks answer with an empty span.
    EXPECT_TRUE(sink_marks(sink_for_window(list, false)).empty());
    EXPECT_TRUE(sink_marks(sink_for_plain(true, true)).empty());
}

TEST_F(Sinks, TheFormsAreChosenByWhereAndHowLong)
{
    EXPECT_TRUE(std::holds_alternative<WindowShortSink>(sink_for_window(list, false).form));
    EXPECT_TRUE(std::holds_alternative<WindowLongSink>(sink_for_window(list, true).form));
    // Asking for headings doesn't turn the short form into the long one.
    EXPECT_TRUE(std::holds_alternative<PlainShortSink>(sink_for_plain(false, true).form));
    const OutputSink long_sink = sink_for_plain(true, true);
    ASSERT_TRUE(std::holds_alternative<PlainLongSink>(long_sink.form));
    EXPECT_TRUE(std::get<PlainLongSink>(long_sink.form).headings);
}

// An entry must stay in the buffer until sink_before_wait pushes it out, so that a reader sees the
// lines so far while the program waits for input.
TEST_F(Sinks, PlainOutputGoesOutBeforeAReadWaits)
{
    const Record record{"x", NameSource::cp437, 1, true, day, noon};
    const EntryFacts facts = facts_of(record);
    for (const bool long_form : {false, true}) {
        SCOPED_TRACE(long_form);
        OutputSink sink = sink_for_plain(long_form, false);
        testing::internal::CaptureStdout();
        // The form is known only at run time here, so std::visit picks the sink_entry that fits
        // it.
        std::visit([&](auto& form) { sink_entry(form, facts); }, sink.form);
        const std::string before = testing::internal::GetCapturedStdout();
        // A second capture separates what the entry wrote by itself from what the call before the
        // wait lets out.
        testing::internal::CaptureStdout();
        sink_before_wait(sink);
        const std::string after = testing::internal::GetCapturedStdout();
        EXPECT_EQ(before, "");
        // The long line is 12 columns of size, 19 of date and blanks, the name and a line feed:
        // 33. The short one is 14, 9 and 15 columns and a line feed: 39.
        EXPECT_EQ(after.size(), long_form ? 33u : 39u);
    }
    OutputSink window = sink_for_window(list, false);
    sink_entry(std::get<WindowShortSink>(window.form), facts);
    // A window's line is already in the list, so there is nothing for standard output, and the
    // wait leaves the list as it was.
    EXPECT_EQ(plain_of([&] { sink_before_wait(window); }), "");
    EXPECT_EQ(string_list_count(list), 1);
}
