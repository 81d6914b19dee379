// The verbose and JSON forms from entry facts: one table of records, each
// with the verbose line and the JSON object it calls for; the space saved
// as it rounds; the totals and archive records; and the sink each form,
// place and filter choose.
#include "cli/forms.h"
#include "cli/testing.h"
#include "model/model.h"
#include "out/check_report.h"
#include "out/digits.h"
#include "out/entry_path.h"
#include "out/json_form.h"
#include "out/plain_output.h"
#include "out/testing.h"
#include "out/verbose_form.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "screen/text_screen.h"
#include "support/judged_facts.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// A view, not a copy: the text must outlive the span and any facts that hold it.
std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Packed as a DOS date, the year counted from 1980: 15 * 512 + 7 * 32 + 14 = 7918.
constexpr std::uint16_t day = (15 << 9) | (7 << 5) | 14;    // 1995-07-14
// The DOS time holds seconds in steps of two, so the 29 stored here is shown as 58.
constexpr std::uint16_t noon = (13 << 11) | (45 << 5) | 29; // 13:45:58

// What differs from one case to the next; facts_of adds the fields that stay the same. sizes_known
// covers both sizes at once, and descriptor_read decides which of the two checksum fields gets
// crc.
struct Record {
    std::string_view name; // the bytes outlive the record
    NameSource source;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint64_t size;
    std::uint64_t compressed;
    bool sizes_known;
    std::uint32_t crc;
    bool descriptor_read;
    bool zip64;
};

// Turns a record into the facts a sink is handed. The name is not copied, so the record's bytes
// must live as long as the facts. The offset 4096 and the date and time are the same for all
// records and come back in the expected texts.
EntryFacts facts_of(const Record& record)
{
    EntryFacts facts{};
    facts.name = bytes_of(record.name);
    facts.header_name = facts.name;
    facts.name_source = record.source;
    facts.fields_whole = true;
    facts.flags = record.flags;
    facts.method = record.method;
    facts.uncompressed_size = record.size;
    facts.compressed_size = record.compressed;
    facts.uncompressed_known = facts.compressed_known = record.sizes_known;
    // The checksum goes into one field and 0 into the other, so a form that read the wrong one
    // would show 00000000. The superfast case depends on this: its 00c0ffee stands in the
    // descriptor's field alone.
    facts.crc32 = record.descriptor_read ? 0 : record.crc;
    facts.descriptor_crc32 = record.descriptor_read ? record.crc : 0;
    facts.descriptor_read = record.descriptor_read;
    facts.zip64_record = record.zip64;
    facts.mod_date = day;
    facts.mod_time = noon;
    facts.header_offset = 4096;
    return facts;
}

// One record with both texts it must give. The verbose line lacks its newline and the JSON text is
// a middle piece: the test puts "type" and "archive" before it, and "zip64", "offset", "container"
// and "depth" after it.
struct FormCase {
    const char* what;
    Record record;
    std::string verbose; // the plain line, UTF-8
    std::string json;    // from "name" to "utf8", the fields that change
};

// The blanks at both ends are the gaps between the columns. It must be defined before form_cases,
// whose strings are built from it: objects in one source file are initialised in the order they
// are defined.
const std::string stamp = " 1995-07-14 13:45:58 ";

// Other tests take cases 0, 1, 3 and 4 by index, so a new case belongs at the end. In the deflate
// cases flag values 2, 4 and 6 give Defl:X, Defl:F and Defl:S. Growing from 3 bytes to 5 gives 100
// * (1 - 5/3), about -66.7, shown as -67%. The four marks are E for encrypted, D for descriptor, U
// for UTF-8 and Z for Zip64, with "-" where one does not hold.
const FormCase form_cases[] = {
    {"stored",
     {"readme.txt", NameSource::cp437, 0, 0, 1234, 1234, true, 0x1234abcd, false, false},
     "        1234         1234   0% Stored " + stamp + "1234abcd ---- readme.txt",
     "\"name\":\"readme.txt\",\"size\":1234,\"compressed\":1234,\"method\":0,"
     "\"method_name\":\"stored\",\"crc32\":\"1234abcd\",\"modified\":\"1995-07-14T13:45:58\","
     "\"encrypted\":false,\"descriptor\":false,\"utf8\":false"},
    {"deflated at maximum",
     {"a", NameSource::cp437, 2, 8, 1000, 250, true, 0xffffffff, false, false},
     "        1000          250  75% Defl:X " + stamp + "ffffffff ---- a",
     "\"name\":\"a\",\"size\":1000,\"compressed\":250,\"method\":8,\"method_name\":\"deflate\","
     "\"crc32\":\"ffffffff\",\"modified\":\"1995-07-14T13:45:58\",\"encrypted\":false,"
     "\"descriptor\":false,\"utf8\":false"},
    {"deflated superfast, streamed with its descriptor",
     {"b", NameSource::cp437, 6 | entry_flag_descriptor, 8, 3, 5, true, 0x00c0ffee, true, false},
     "           3            5 -67% Defl:S " + stamp + "00c0ffee -D-- b",
     "\"name\":\"b\",\"size\":3,\"compressed\":5,\"method\":8,\"method_name\":\"deflate\","
     "\"crc32\":\"00c0ffee\",\"modified\":\"1995-07-14T13:45:58\",\"encrypted\":false,"
     "\"descriptor\":true,\"utf8\":false"},
    {"streamed without its descriptor",
     {"open.bin", NameSource::cp437, 4 | entry_flag_descriptor, 8, 0, 0, false, 0, false, false},
     "           ?            ?    - Defl:F " + stamp + "       ? -D-- open.bin",
     "\"name\":\"open.bin\",\"size\":null,\"compressed\":null,\"method\":8,"
     "\"method_name\":\"deflate\",\"crc32\":null,\"modified\":\"1995-07-14T13:45:58\","
     "\"encrypted\":false,\"descriptor\":true,\"utf8\":false"},
    {"encrypted, UTF-8 by flag, Zip64",
     {"\xc3\xa9t\xc3\xa9", NameSource::utf8_by_flag, entry_flag_encrypted | entry_flag_utf8, 99,
      5ull << 32, 1ull << 32, true, 0xdeadbeef, false, true},
     " 21474836480   4294967296  80% AES    " + stamp + "deadbeef E-UZ \xc3\xa9t\xc3\xa9",
     "\"name\":\"\xc3\xa9t\xc3\xa9\",\"size\":21474836480,\"compressed\":4294967296,"
     "\"method\":99,\"method_name\":\"aes\",\"crc32\":\"deadbeef\","
     "\"modified\":\"1995-07-14T13:45:58\",\"encrypted\":true,\"descriptor\":false,"
     "\"utf8\":true"},
    {"UTF-8 by validity is no U, the Unicode path field is",
     {"\xc3\xa9", NameSource::utf8_by_validity, 0, 12, 0, 0, true, 0, false, false},
     "           0            0    - BZip2  " + stamp + "00000000 ---- \xc3\xa9",
     "\"name\":\"\xc3\xa9\",\"size\":0,\"compressed\":0,\"method\":12,\"method_name\":\"bzip2\","
     "\"crc32\":\"00000000\",\"modified\":\"1995-07-14T13:45:58\",\"encrypted\":false,"
     "\"descriptor\":false,\"utf8\":false"},
    {"Unicode path field",
     {"\xe4\xb8\x80", NameSource::unicode_path, 0, 14, 7, 7, true, 1, false, false},
     "           7            7   0% LZMA   " + stamp + "00000001 --U- \xe4\xb8\x80",
     "\"name\":\"\xe4\xb8\x80\",\"size\":7,\"compressed\":7,\"method\":14,"
     "\"method_name\":\"lzma\",\"crc32\":\"00000001\",\"modified\":\"1995-07-14T13:45:58\","
     "\"encrypted\":false,\"descriptor\":false,\"utf8\":true"},
    {"unknown methods, and the others named",
     {"c", NameSource::cp437, 0, 77, 1, 1, true, 2, false, false},
     "           1            1   0% Unk:077" + stamp + "00000002 ---- c",
     "\"name\":\"c\",\"size\":1,\"compressed\":1,\"method\":77,\"method_name\":\"unknown\","
     "\"crc32\":\"00000002\",\"modified\":\"1995-07-14T13:45:58\",\"encrypted\":false,"
     "\"descriptor\":false,\"utf8\":false"},
    {"code page 437 name with controls",
     {"K\x84SE\x1b[2J\"\\\x7f", NameSource::cp437, 0, 93, 1, 1, true, 3, false, false},
     "           1            1   0% Zstd   " + stamp + "00000003 ---- K\xc3\xa4SE?[2J\"\\?",
     "\"name\":\"K\xc3\xa4SE\\u001b[2J\\\"\\\\\\u007f\",\"size\":1,\"compressed\":1,"
     "\"method\":93,\"method_name\":\"zstd\",\"crc32\":\"00000003\","
     "\"modified\":\"1995-07-14T13:45:58\",\"encrypted\":false,\"descriptor\":false,"
     "\"utf8\":false"},
    {"flag bit 11 on bytes that are not UTF-8",
     {"a\xff\x0a\xe2\x82", NameSource::cp437, entry_flag_utf8, 95, 2, 1, true, 4, false, false},
     "           2            1  50% XZ     " + stamp + "00000004 --U- a\xc2\xa0?\xce\x93\xc3\xa9",
     "\"name\":\"a\\ufffd\\n\\ufffd\\ufffd\",\"name_hex\":\"61ff0ae282\","
     "\"size\":2,\"compressed\":1,\"method\":95,\"method_name\":\"xz\",\"crc32\":\"00000004\","
     "\"modified\":\"1995-07-14T13:45:58\",\"encrypted\":false,\"descriptor\":false,"
     "\"utf8\":true"},
    {"characters that hide text are escaped, others kept",
     {"\xe2\x80\xae\xc2\x85\xe2\x80\xa8x\xef\xbb\xbf\xc3\xbf", NameSource::utf8_by_validity, 0, 98,
      1, 1, true, 5, false, false},
     "           1            1   0% PPMd   " + stamp + "00000005 ---- ???x?\xc3\xbf",
     "\"name\":\"\\u202e\\u0085\\u2028x\\ufeff\xc3\xbf\",\"size\":1,\"compressed\":1,"
     "\"method\":98,\"method_name\":\"ppmd\",\"crc32\":\"00000005\","
     "\"modified\":\"1995-07-14T13:45:58\",\"encrypted\":false,\"descriptor\":false,"
     "\"utf8\":false"},
};

// Sends one entry through a fresh sink with no archive begun or ended, so what comes back is the
// entry's line alone, without heading or totals.
std::string verbose_line_of(const EntryFacts& facts)
{
    testing::internal::CaptureStdout();
    PlainVerboseSink sink{false, false, {}, {}, 0};
    sink_entry(sink, facts);
    // The flush must come before the capture is read, or text still held by the plain output would
    // be missing here and turn up in a later capture.
    plain_output_flush();
    return testing::internal::GetCapturedStdout();
}

// Returns all that run writes to standard output, flushed before the capture ends. GoogleTest
// allows one capture of stdout at a time, so run must not itself call this function or
// verbose_line_of.
std::string plain_of(auto run)
{
    testing::internal::CaptureStdout();
    run();
    plain_output_flush();
    return testing::internal::GetCapturedStdout();
}

// Gives each test fresh memory, a reset screen and model, and a new list. The model starts empty,
// so the first entry a test stores is number 1. Tests that build strings without these are plain
// TESTs and go without the fixture.
class Forms : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        setup_memory(memory_program_units);
        screen_reset();
        model_reset();
        list = string_list_create();
    }

    // Made anew for each test; the tests hand it to form_sink_for_window.
    StringList* list = nullptr;
};

} // namespace

TEST_F(Forms, EachRecordGivesItsVerboseLineAndJsonObject)
{
    // Each record as it is and, when its name is printable ASCII, judged so
    // as the walk hands it on.
    for (const FormCase& c : form_cases) {
        for (const JudgedFacts& way : both_ways(facts_of(c.record))) {
            const EntryFacts& facts = way.facts;
            SCOPED_TRACE(c.what + way.way);
            EXPECT_EQ(verbose_line_of(facts), c.verbose + "\n");
            // A new sink for each way, so nothing carries over from the entry before. The archive
            // is begun first because each entry object repeats its path.
            JsonSink json{};
            const std::string line = plain_of([&] {
                sink_archive_begins(json, "dir/a.zip");
                sink_entry(json, facts);
            });
            EXPECT_EQ(line, "{\"type\":\"entry\",\"archive\":\"dir/a.zip\"," + c.json +
                                ",\"zip64\":" + (c.record.zip64 ? "true" : "false") +
                                ",\"offset\":4096,\"container\":[],\"depth\":0}\n");
        }
    }
}

// Reads the name as UTF-8, the reading in which hidden characters past code page 437 can occur.
std::string json_name_of(std::string_view name)
{
    return json_string_of_name(DecodedName{bytes_of(name), true});
}

// What every form shows as "?" JSON writes as escapes, a surrogate pair past
// U+FFFF; what the forms show as itself, JSON writes as it is.
TEST(JsonNames, WhatTheFormsHideIsEscaped)
{
    struct Case {
        const char* what;
        std::string_view name;
        std::string_view json;
    };
    // Past U+FFFF the escape is a surrogate pair: U+110BD less 0x10000 is 0x10BD, whose upper bits
    // give d804 and lower ten bits dcbd. Marks are counted for each character: of six after "a"
    // four stay and two are escaped, and the mark after "b" stays, as the count starts again. A
    // joiner stays between two emoji but is escaped when a letter follows.
    const Case cases[] = {
        {"soft hyphen, grapheme joiner", "a\u00ad\u034fb", "\"a\\u00ad\\u034fb\""},
        {"Arabic number signs and end of ayah", "\u0600\u0605\u06dd\u070f",
         "\"\\u0600\\u0605\\u06dd\\u070f\""},
        {"pound and nasr marks, Arabic disputed end of ayah", "\u0890\u0891\u08e2",
         "\"\\u0890\\u0891\\u08e2\""},
        {"Hangul fillers", "\u115f\u1160\u3164\uffa0", "\"\\u115f\\u1160\\u3164\\uffa0\""},
        {"Khmer vowels inherent", "\u17b4\u17b5", "\"\\u17b4\\u17b5\""},
        {"Mongolian selectors and separator", "\u180b\u180e\u180f", "\"\\u180b\\u180e\\u180f\""},
        {"unassigned and deprecated format characters", "\u2065\u206a\u206f",
         "\"\\u2065\\u206a\\u206f\""},
        {"variation selectors", "x\ufe00\ufe0d", "\"x\\ufe00\\ufe0d\""},
        {"interlinear annotation", "\ufff9\ufffb", "\"\\ufff9\\ufffb\""},
        {"Kaithi and Egyptian format characters", "\U000110bd\U000110cd\U00013430\U00013438",
         "\"\\ud804\\udcbd\\ud804\\udccd\\ud80d\\udc30\\ud80d\\udc38\""},
        {"shorthand format controls, musical symbols", "\U0001bca0\U0001d17a",
         "\"\\ud82f\\udca0\\ud834\\udd7a\""},
        {"tags", "\U000e0001\U000e0041\U000e0fff",
         "\"\\udb40\\udc01\\udb40\\udc41\\udb43\\udfff\""},
        {"noncharacters of every plane", "\ufdd0\ufdef\ufffe\uffff\U0001fffe\U0010ffff",
         "\"\\ufdd0\\ufdef\\ufffe\\uffff\\ud83f\\udffe\\udbff\\udfff\""},
        {"zero-width joiner between emoji", "\U0001f468\u200d\U0001f469",
         "\"\U0001f468\u200d\U0001f469\""},
        {"zero-width joiner after an emoji only", "\U0001f468\u200da", "\"\U0001f468\\u200da\""},
        {"style selector after a visible character stays", "\u2764\ufe0f", "\"\u2764\ufe0f\""},
        {"style selector after ASCII stays", "a\ufe0e", "\"a\ufe0e\""},
        {"style selector first or doubled", "\ufe0fa\ufe0f\ufe0f", "\"\\ufe0fa\ufe0f\\ufe0f\""},
        {"marks past the fourth", "a\u0301\u0301\u0301\u0301\u0301\u0301b\u0301",
         "\"a\u0301\u0301\u0301\u0301\\u0301\\u0301b\u0301\""},
        {"private use and its neighbours stay", "\ue000\U0010fffd\ufdcf\ufdf0",
         "\"\ue000\U0010fffd\ufdcf\ufdf0\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_name_of(c.name), c.json) << c.what;
    }
}

// A code page 437 name's bytes are glyphs that show as themselves; its
// controls are escapes; the path of a nested entry keeps counting marks and
// style selectors across the containers' part.
TEST(JsonNames, CodePage437AndPathsGoByTheSameRule)
{
    // In code page 437 bytes 0x84 and 0xFF are characters, a-umlaut and the no-break space, and
    // come out as UTF-8. Controls 0x01 and 0x7F are escaped, not turned into the glyphs that code
    // page draws for them.
    EXPECT_EQ(json_string_of_name(DecodedName{bytes_of("\x01\x84\xff\x7f"), false}),
              "\"\\u0001\u00e4\u00a0\\u007f\"");
    EXPECT_EQ(json_string_of_path("dir/\u202e\U000e0041.zip"), "\"dir/\\u202e\\udb40\\udc41.zip\"");
    // A path is read as UTF-8: each of the two bad bytes becomes a replacement character of its
    // own, written as an escape.
    EXPECT_EQ(json_string_of_path("\xff\xfe"), "\"\\ufffd\\ufffd\"");
}

// The long window's verbose row of model entry `number`, in code page 437:
// the form's head over the model's view of the entry, then its whole path.
std::string window_verbose_line(std::uint32_t number)
{
    const EntryFacts facts = model_facts(number);
    char head[verbose_head_capacity];
    // Built from the length returned, since the head has no terminating null.
    std::string line(head, verbose_line_head(head, facts));
    // Room for the converted path, cut back below to the bytes really written. Without the resize
    // the string would keep null bytes at its end and match no expected line.
    std::string path(4 * facts.name.size() + 16, '\0');
    path.resize(
        entry_path_to_cp437(facts, reinterpret_cast<std::uint8_t*>(path.data()), path.size()));
    return line + path;
}

TEST_F(Forms, TheWindowsVerboseLineIsTheSameInCodePage437)
{
    // The encrypted Zip64 case, whose name has two characters outside ASCII: five bytes in UTF-8
    // but three in code page 437, where each e-acute is the byte 0x82.
    const FormCase& c = form_cases[4];
    model_reset();
    WindowVerboseSink sink{};
    sink_archive_begins(sink, "x.zip");
    sink_entry(sink, facts_of(c.record));
    // Stops here if the entry was not stored, since reading entry 1 below would then mean nothing.
    ASSERT_EQ(model_count(), 1u);
    // The expected line ends in the name as UTF-8; taking off that many bytes leaves the head,
    // which is the same in both encodings.
    const std::string head = c.verbose.substr(0, c.verbose.size() - c.record.name.size());
    EXPECT_EQ(window_verbose_line(1), head + "\x82t\x82");
    // A name longer than a Text holds is kept whole, for the row to scroll to
    // its end.
    const std::string many(400, 'n');
    // The record holds a view, so `many` is a named string that outlives its use. The copy keeps
    // the sizes and flags, so the same head is expected before the long name.
    Record record = c.record;
    record.name = many;
    sink_entry(sink, facts_of(record));
    EXPECT_EQ(window_verbose_line(2), head + many);
}

TEST(VerboseRatio, TheSpaceSavedRoundsHalfToEven)
{
    struct Case {
        std::uint64_t compressed;
        std::uint64_t size;
        bool known;
        std::string shown;
    };
    // As 100 * (1 - compressed / size) comes out in doubles.
    const Case cases[] = {
        {0, 0, true, "   -"},       {5, 0, true, "   -"},
        {1, 2, false, "   -"},      {0, 7, true, "100%"},
        {7, 7, true, "  0%"},       {1, 8, true, " 88%"}, // 87.5
        {3, 200, true, " 98%"},                           // 98.5
        {1, 200, true, "100%"},                           // 99.5
        {995, 1000, true, "  1%"},                        // just above 0.5 in doubles
        {1001, 1000, true, "  0%"},                       // -0.1: never "-0%"
        {1006, 1000, true, " -1%"}, {9, 8, true, "-12%"}, // -12.5
        {11, 8, true, "-38%"},                            // -37.5
        {3, 1, true, "-200%"},      {UINT64_MAX, 1, true, "-1844674407370955161600%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The longest case, with UINT64_MAX compressed bytes for one byte of data, takes 24
        // characters, which fits.
        char out[32];
        const std::size_t length = verbose_ratio(out, c.compressed, c.size, c.known);
        EXPECT_EQ(std::string(out, length), c.shown);
    }
}

TEST_F(Forms, VerboseTotalsCountWhatWasListed)
{
    // The second entry has no known sizes: it adds to the count of entries and nothing to the
    // sums, so the first archive shows 2 entries with 1000 and 250.
    const EntryFacts known = facts_of(form_cases[1].record);   // 1000, 250
    const EntryFacts unknown = facts_of(form_cases[3].record); // sizes not known
    // Three archives through one sink: a blank line parts each from the one before, the totals
    // start again for each, and the last line sums them all. The empty archive counts among the 3
    // archives and shows "-" for its ratio.
    const std::string one = plain_of([&] {
        PlainVerboseSink sink{true, false, {}, {}, 0};
        sink_archive_begins(sink, "a.zip");
        sink_entry(sink, known);
        sink_entry(sink, unknown);
        // The totals come from what the sink was handed, not from the walk's result: a default
        // WalkResult is passed, yet the line says 2 entries.
        sink_archive_ends(sink, WalkResult{});
        sink_archive_begins(sink, "empty.zip");
        sink_archive_ends(sink, WalkResult{});
        sink_archive_begins(sink, "b.zip");
        sink_entry(sink, known);
        sink_archive_ends(sink, WalkResult{});
        sink_run_ends(sink);
    });
    const std::string line = form_cases[1].verbose + "\n";
    const std::string open = form_cases[3].verbose + "\n";
    EXPECT_EQ(one, "a.zip:\n" + line + open +
                       "        1000          250  75% 2 entries\n"
                       "\nempty.zip:\n"
                       "           0            0    - 0 entries\n"
                       "\nb.zip:\n" +
                       line +
                       "        1000          250  75% 1 entries\n"
                       "\n"
                       "        2000          500  75% 3 entries in 3 archives\n");
    // One archive: its totals, and no sum.
    const std::string alone = plain_of([&] {
        PlainVerboseSink sink{false, false, {}, {}, 0};
        sink_archive_begins(sink, "a.zip");
        sink_entry(sink, known);
        sink_archive_ends(sink, WalkResult{});
        sink_run_ends(sink);
    });
    EXPECT_EQ(alone, line + "        1000          250  75% 1 entries\n");
}

TEST_F(Forms, TotalsStopAtTheLargestNumber)
{
    Record record = form_cases[0].record;
    // Two entries of 2^64 - 2 bytes would wrap to 18446744073709551612 if simply added. The total
    // must stay at 18446744073709551615, in both the size and the compressed sum.
    record.size = record.compressed = UINT64_MAX - 1;
    const std::string written = plain_of([&] {
        JsonSink sink{};
        sink_archive_begins(sink, "a.zip");
        sink_entry(sink, facts_of(record));
        sink_entry(sink, facts_of(record));
        sink_archive_ends(sink, WalkResult{2, WalkEnd::closed, false, 0, 0});
    });
    // The archive record has no object inside it, so the last brace opened in the output is where
    // it starts.
    const std::string last = written.substr(written.rfind('{'));
    EXPECT_EQ(last, "{\"type\":\"archive\",\"archive\":\"a.zip\",\"entries\":2,"
                    "\"size\":18446744073709551615,\"compressed\":18446744073709551615,"
                    "\"end\":\"closed\",\"skipped\":0}\n");
}

TEST_F(Forms, JsonArchiveRecordsSayHowEachWalkEnded)
{
    const EntryFacts facts = facts_of(form_cases[0].record);
    struct Case {
        WalkEnd end;
        std::uint64_t skipped;
        const char* shown;
    };
    // One case for each way of ending, with skipped counts that differ so that the number shown
    // must come from the result passed in.
    const Case cases[] = {{WalkEnd::closed, 0, "closed"},
                          {WalkEnd::cut_off, 17, "cut_off"},
                          {WalkEnd::not_archive, 0, "not_archive"},
                          {WalkEnd::invalid_signature, 3, "invalid_signature"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // A new sink for each case keeps the counts at one entry. The walk's result says 9, and
        // the record must still give 1, the number the sink was handed.
        JsonSink sink{};
        const std::string written = plain_of([&] {
            // The path has a control, a quote and a byte that is not UTF-8, so the record must
            // escape it by the same rule as names.
            sink_archive_begins(sink, "a\x01\"b\xff.zip");
            sink_entry(sink, facts);
            sink_archive_ends(sink, WalkResult{9, c.end, false, c.skipped, 0});
        });
        const std::size_t last = written.rfind('{');
        EXPECT_EQ(written.substr(last),
                  std::string("{\"type\":\"archive\",\"archive\":\"a\\u0001\\\"b\\ufffd.zip\","
                              "\"entries\":1,\"size\":1234,\"compressed\":1234,\"end\":\"") +
                      c.shown + "\",\"skipped\":" + std::to_string(c.skipped) + "}\n");
    }
}

TEST_F(Forms, TheChecksArchiveRecordIsTheJsonFormsWithItsCounts)
{
    const std::string path = "a\x01\"b\xff.zip";
    const WalkResult result{3, WalkEnd::cut_off, false, 17, 0};
    // Left without its closing brace: the listing closes it at once, while the check adds its own
    // counts first.
    const std::string record =
        "{\"type\":\"archive\",\"archive\":\"a\\u0001\\\"b\\ufffd.zip\",\"entries\":2,"
        "\"size\":18446744073709551615,\"compressed\":3,\"end\":\"cut_off\",\"skipped\":17";
    const std::string listed = plain_of([&] {
        // This call takes the path already written as a JSON string, quotes included, which is why
        // json_string_of_path comes first here and why a quoted "x" is passed further down.
        json_archive_record(json_string_of_path(path), ListedTotals{2, UINT64_MAX, 3, 0}, result);
    });
    EXPECT_EQ(listed, record + "}\n");
    const std::string checked = plain_of([&] {
        // The report is given the raw path and must arrive at the same escaped text. A count of 0
        // notes is still written, not left out.
        CheckReport report = check_report_begin(path, true);
        report.problems = 12;
        report.notes = 0;
        check_report_summary(report, CheckTotals{2, UINT64_MAX, 3}, result);
    });
    EXPECT_EQ(checked, record + ",\"problems\":12,\"notes\":0}\n");
    // Any counts, after the record's own fields.
    const JsonCount counts[] = {{"one", 1}, {"many", 1000000}};
    const std::string more =
        plain_of([&] { json_archive_record("\"x\"", ListedTotals{}, WalkResult{}, counts); });
    EXPECT_EQ(more, "{\"type\":\"archive\",\"archive\":\"x\",\"entries\":0,\"size\":0,"
                    "\"compressed\":0,\"end\":\"closed\",\"skipped\":0,\"one\":1,"
                    "\"many\":1000000}\n");
}

TEST_F(Forms, JsonNamesOfAnyLengthAreWrittenWhole)
{
    // Each byte takes six in its escape: far more than one line's room.
    Record record = form_cases[0].record;
    // 65535 is the longest name a ZIP header's 16-bit length can give. At six characters a byte it
    // grows to 393210 in the output, and the archive's path of 4095 bytes to 24570.
    const std::string controls(65535, '\x01');
    record.name = controls;
    JsonSink sink{};
    const std::string written = plain_of([&] {
        sink_archive_begins(sink, std::string(4095, '\x02'));
        sink_entry(sink, facts_of(record));
    });
    // Repeats an escape to build the expected text without using the code under test.
    const auto escaped = [](int count, const char* escape) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += escape;
        }
        return text;
    };
    const std::string head = "{\"type\":\"entry\",\"archive\":\"" + escaped(4095, "\\u0002") +
                             "\",\"name\":\"" + escaped(65535, "\\u0001") + "\",\"size\":1234,";
    // Start and end are compared separately: the start covers both long strings up to the size,
    // the end shows that the record was finished after them.
    EXPECT_EQ(written.substr(0, head.size()), head);
    const std::string tail = "\"offset\":4096,\"container\":[],\"depth\":0}\n";
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
    // One newline in all, at the end: a long record must not be broken into several lines.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
}

TEST_F(Forms, JsonNamesEscapeWhatNeedsItWhereverItStands)
{
    // Runs of plain bytes are copied eight at a time, and a run's last few
    // bytes with the eight that end it: every place of a byte that needs an
    // escape, in names shorter and longer than a word and across the room
    // asked for every 1,024 bytes, must come out as a byte-by-byte escape.
    const auto escaped = [](const std::string& name) {
        std::string text;
        for (const char byte : name) {
            switch (byte) {
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\x7f':
                text += "\\u007f";
                break;
            default:
                text += byte;
            }
        }
        return text;
    };
    std::vector<std::size_t> lengths;
    for (std::size_t length = 1; length <= 20; ++length) {
        lengths.push_back(length);
    }
    // Lengths on both sides of 1024, of 1024 + 8 and past 2 * 1024, where a run of eight bytes can
    // meet the edge at which room is asked for again.
    for (const std::size_t length : {1020, 1023, 1024, 1025, 1031, 1032, 1033, 2049}) {
        lengths.push_back(length);
    }
    for (const std::size_t length : lengths) {
        for (const char special : {'"', '\\', '\n', '\x7f'}) {
            // The first and last bytes, the middle, the start of the last eight, and both sides of
            // the 1,024-byte edge. In short names several of these fall on the same place, which
            // merely repeats a case.
            const std::size_t places[] = {0,
                                          1,
                                          length / 2,
                                          length - 1,
                                          length > 8 ? length - 8 : 0,
                                          length > 2 ? length - 2 : 0,
                                          1023,
                                          1024};
            for (const std::size_t place : places) {
                // Skips places the name does not have, such as 1 in a name of one byte, or 1023 in
                // most lengths; writing there would be past its end.
                if (place >= length) {
                    continue;
                }
                std::string name(length, 'a');
                for (std::size_t i = 0; i < length; ++i) {
                    // Letters run through the alphabet, so neighbouring groups of eight differ: a
                    // group copied twice, left out or put in the wrong place changes the text,
                    // which a name of one repeated letter would hide.
                    name[i] = static_cast<char>('a' + i % 26);
                }
                name[place] = special;
                SCOPED_TRACE(std::to_string(length) + " bytes, escape at " + std::to_string(place));
                Record record = form_cases[0].record;
                record.name = name;
                // As handed on by the walk, which judges a name printable
                // ASCII or not, and without that judgement.
                for (const JudgedFacts& way : both_ways(facts_of(record))) {
                    JsonSink sink{};
                    const std::string written = plain_of([&] {
                        sink_archive_begins(sink, "a.zip");
                        sink_entry(sink, way.facts);
                    });
                    // The quotes and the neighbouring keys are part of the text sought, so a match
                    // means the whole name, with nothing added before or after it.
                    const std::string want = ",\"name\":\"" + escaped(name) + "\",\"size\":";
                    EXPECT_NE(written.find(want), std::string::npos) << written.substr(0, 200);
                }
            }
        }
    }
}

TEST_F(Forms, TheChoiceFollowsFormPlaceAndFilter)
{
    // A filter made from no patterns counts as no filter: it must give the bare sink, just as a
    // null pointer does. One with a pattern wraps the same sink in a FilteredSink.
    const MemberFilter none = member_filter_make({}, {});
    const std::vector<std::string> globs{"*.txt"};
    const MemberFilter some = member_filter_make(globs, {});
    EXPECT_TRUE(std::holds_alternative<WindowShortSink>(
        form_sink_for_window(OutputForm::standard, list, &none).form));
    EXPECT_TRUE(std::holds_alternative<WindowShortSink>(
        form_sink_for_window(OutputForm::short_lines, list, nullptr).form));
    EXPECT_TRUE(std::holds_alternative<WindowLongSink>(
        form_sink_for_window(OutputForm::long_lines, list, &none).form));
    EXPECT_TRUE(std::holds_alternative<WindowVerboseSink>(
        form_sink_for_window(OutputForm::verbose, list, &none).form));
    EXPECT_TRUE(std::holds_alternative<FilteredSink<WindowVerboseSink>>(
        form_sink_for_window(OutputForm::verbose, list, &some).form));
    // The standard form depends on the place: short lines in the window, long lines in plain
    // output.
    EXPECT_TRUE(std::holds_alternative<PlainLongSink>(
        form_sink_for_plain(OutputForm::standard, false, &none).form));
    EXPECT_TRUE(std::holds_alternative<PlainShortSink>(
        form_sink_for_plain(OutputForm::short_lines, false, &none).form));
    EXPECT_TRUE(std::holds_alternative<PlainVerboseSink>(
        form_sink_for_plain(OutputForm::verbose, false, &none).form));
    EXPECT_TRUE(
        std::holds_alternative<JsonSink>(form_sink_for_plain(OutputForm::json, true, &none).form));
    // The flag for headings must reach the sink inside the filter; the assertion on the type comes
    // first because std::get throws for any other alternative.
    const OutputSink filtered = form_sink_for_plain(OutputForm::long_lines, true, &some);
    ASSERT_TRUE(std::holds_alternative<FilteredSink<PlainLongSink>>(filtered.form));
    EXPECT_TRUE(std::get<FilteredSink<PlainLongSink>>(filtered.form).inner.headings);
    EXPECT_FALSE(form_uses_window(OutputForm::json));
    EXPECT_TRUE(form_long_window(OutputForm::verbose));
    EXPECT_FALSE(form_long_window(OutputForm::standard));
}

TEST_F(Forms, TheListedCountAndTheMarksComeThroughTheFilter)
{
    const std::vector<std::string> globs{"*.txt"};
    const MemberFilter some = member_filter_make(globs, {});
    OutputSink sink = form_sink_for_window(OutputForm::verbose, list, &some);
    Record record = form_cases[0].record;
    // The sink's type is known only at run time, so the calls go through a generic lambda that is
    // compiled for each alternative.
    std::visit(
        [&](auto& form) {
            sink_archive_begins(form, "a.zip");
            sink_entry(form, facts_of(record));
            // Changes the name in the record already used; facts_of builds new facts from it, and
            // this name does not match *.txt.
            record.name = "skip.bin";
            sink_entry(form, facts_of(record));
        },
        sink.form);
    // The walk reports both entries. Behind the filter one was listed, and that is the count
    // wanted; a sink without a filter has no count of its own to differ, so the walk's 2 is given
    // back.
    const WalkResult walked{2, WalkEnd::closed, false, 0, 0};
    EXPECT_EQ(form_entries_listed(sink, walked), 1u);
    // One mark after the filtered listing, and none from the bare sink below.
    EXPECT_EQ(sink_marks(sink).size(), 1u);
    const OutputSink bare = form_sink_for_window(OutputForm::short_lines, list, nullptr);
    EXPECT_EQ(form_entries_listed(bare, walked), 2u);
    EXPECT_TRUE(sink_marks(bare).empty());
}

TEST(Digits, EveryLengthOfNumber)
{
    // Around each power of ten, where the count of digits changes; at each
    // power of two, where the bit length the count starts from changes
    // (the 32-bit edge among them); and the largest number of all.
    std::vector<std::uint64_t> numbers{0, UINT64_MAX};
    for (int bit = 0; bit < 64; ++bit) {
        // Each power of two and the number before it: for bit 32 these are 4294967295 and
        // 4294967296. Shifting a 64-bit one keeps the higher bits from being lost in an int.
        numbers.insert(numbers.end(), {(std::uint64_t{1} << bit) - 1, std::uint64_t{1} << bit});
    }
    for (std::uint64_t power = 1; power <= 10'000'000'000'000'000'000u; power *= 10) {
        numbers.insert(numbers.end(), {power - 1, power, power + 1});
        // 10^19 is the largest power of ten that 64 bits hold. Multiplied again it would wrap to
        // 7766279631452241920, which still meets the loop's condition, so the loop has to be left
        // here.
        if (power == 10'000'000'000'000'000'000u) {
            break;
        }
    }
    for (const std::uint64_t number : numbers) {
        const std::string want = std::to_string(number);
        // No terminating null is written; the string takes the length returned. The longest
        // number, UINT64_MAX, has 20 digits.
        char out[digits_most];
        EXPECT_EQ(std::string(out, digits_write(out, number)), want);
        char column[32];
        // Twelve is the least width, not a limit: shorter numbers are padded on the left and
        // longer ones written whole. The size is compared first because 12 - want.size() is
        // unsigned and would wrap.
        EXPECT_EQ(std::string(column, digits_column(column, 12, number, true)),
                  want.size() < 12 ? std::string(12 - want.size(), ' ') + want : want);
    }
    char column[32];
    // With the flag false the number given, 5, must not appear; a "?" takes its place at the right
    // edge of the column.
    EXPECT_EQ(std::string(column, digits_column(column, 12, 5, false)), "           ?");
    // Exactly eight digits with no terminating null, in lower case, the leading zero kept.
    char hex[8];
    digits_hex8(hex, 0x0123abcd);
    EXPECT_EQ(std::string(hex, 8), "0123abcd");
}
