// The archive walk on archives built byte by byte in temporary files: plain
// entries, data descriptors in their four forms after known and unknown data
// lengths, Zip64 records, split markers, closing records, and damaged or
// foreign files. Expected lines come from the facts put into each archive;
// the entries go to the window's short list, or to a sink that keeps the
// facts the walk hands it.
#include "cli/archive_walk.h"
#include "cli/forms.h"
#include "cli/testing.h"
#include "names/name_charset.h"
#include "out/messages.h"
#include "out/testing.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "screen/text_screen.h"
#include "support/sinks.h"
#include "support/sources.h"
#include "support/temp_dir.h"
#include "zip/reader.h"
#include "zip/walk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using Bytes = std::string;

// Low byte first, as ZIP stores its numbers. put32 and put64 are built on this, low half first, so
// 0x04034B50 comes out as the bytes 50 4B 03 04, which begin with "PK".
void put16(Bytes& bytes, std::uint16_t value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}

void put32(Bytes& bytes, std::uint32_t value)
{
    put16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(bytes, static_cast<std::uint16_t>(value >> 16));
}

void put64(Bytes& bytes, std::uint64_t value)
{
    put32(bytes, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
    put32(bytes, static_cast<std::uint32_t>(value >> 32));
}

constexpr std::uint32_t local_signature = 0x04034B50;
constexpr std::uint32_t central_signature = 0x02014B50;
constexpr std::uint32_t end_signature = 0x06054B50;
constexpr std::uint32_t descriptor_signature = 0x08074B50;
constexpr std::uint16_t streamed = 0x0008;
// All ones in a 32-bit size field says that the real size stands in the Zip64 extra record.
constexpr std::uint32_t in_zip64 = 0xFFFFFFFF;

// Seven bits of years from 1980, four of month, five of day. 2021-06-15 gives 41 << 9 | 6 << 5 |
// 15 = 21199. The last year that fits is 2107, which one of the listing tests uses.
std::uint16_t dos_date(int year, int month, int day)
{
    return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// Seconds are kept in steps of two, so an odd second loses one. 10:30:44 gives 10 << 11 | 30 << 5
// | 22 = 21462.
std::uint16_t dos_time(int hour, int minute, int second)
{
    return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// What goes into a local header, and also what the expected line is made from. The sizes are
// claims that nothing here checks against the data: `stored` makes them true, other tests leave
// them wrong on purpose.
struct Facts {
    std::string name;
    std::uint16_t flags = 0;
    std::uint32_t compressed = 0;
    std::uint32_t uncompressed = 0;
    Bytes extra = {};
    int year = 2021, month = 6, day = 15, hour = 10, minute = 30;
    // Zero writes the real length of the name. Another value is written in its place while the
    // name stays as it is, which makes a header that promises more bytes than follow.
    std::uint16_t name_length_override = 0;
    std::uint16_t method = 0;
};

// Thirty fixed bytes, then the name and the extra field; tests that reckon data offsets rely on
// that 30. Version 20, second 44 and the CRC-32 are constants: the CRC-32 is not that of the data,
// and the facts test looks for this very value.
Bytes local_header(const Facts& facts)
{
    Bytes bytes;
    put32(bytes, local_signature);
    put16(bytes, 20);
    put16(bytes, facts.flags);
    put16(bytes, facts.method);
    put16(bytes, dos_time(facts.hour, facts.minute, 44));
    put16(bytes, dos_date(facts.year, facts.month, facts.day));
    put32(bytes, 0x12345678);
    put32(bytes, facts.compressed);
    put32(bytes, facts.uncompressed);
    put16(bytes, facts.name_length_override != 0 ? facts.name_length_override
                                                 : static_cast<std::uint16_t>(facts.name.size()));
    put16(bytes, static_cast<std::uint16_t>(facts.extra.size()));
    return bytes + facts.name + facts.extra;
}

// A record of 46 fixed bytes and the name, zero in all but its signature and name length. With its
// extra and comment lengths zero it ends right after the name, but it tells no sizes and no
// offset; central_record does.
Bytes central_header(const std::string& name)
{
    Bytes bytes;
    put32(bytes, central_signature);
    bytes += Bytes(24, '\0');
    put16(bytes, static_cast<std::uint16_t>(name.size()));
    bytes += Bytes(16, '\0');
    return bytes + name;
}

// An end record counting `count` entries in a directory of `size` bytes at
// `offset`.
Bytes end_record(std::uint16_t count = 0, std::uint32_t size = 0, std::uint32_t offset = 0)
{
    // The record is 22 bytes. The count goes in twice, for this disk and for the whole archive,
    // and the last two bytes are a comment length of zero, which end_record_with cuts off to put
    // in its own.
    Bytes bytes;
    put32(bytes, end_signature);
    put32(bytes, 0);
    put16(bytes, count);
    put16(bytes, count);
    put32(bytes, size);
    put32(bytes, offset);
    put16(bytes, 0);
    return bytes;
}

// Two choices crossed: with or without the leading signature, and sizes of 4 or 8 bytes. The four
// are 16, 24, 12 and 20 bytes long, in the order named.
enum Form { signed_narrow, signed_wide, bare_narrow, bare_wide };
constexpr Form all_forms[] = {signed_narrow, signed_wide, bare_narrow, bare_wide};

bool form_signed(Form form)
{
    return form == signed_narrow || form == signed_wide;
}

Bytes descriptor(Form form, std::uint64_t compressed, std::uint64_t uncompressed)
{
    Bytes bytes;
    if (form_signed(form)) {
        put32(bytes, descriptor_signature);
    }
    // A fixed CRC-32, not computed from any data, so that a test can recognise it in the facts as
    // read from a descriptor.
    put32(bytes, 0xCAFEF00D);
    if (form == signed_wide || form == bare_wide) {
        put64(bytes, compressed);
        put64(bytes, uncompressed);
    } else {
        put32(bytes, static_cast<std::uint32_t>(compressed));
        put32(bytes, static_cast<std::uint32_t>(uncompressed));
    }
    return bytes;
}

// A Zip64 extra record holding the given 64-bit values in order.
Bytes zip64_extra(std::initializer_list<std::uint64_t> values)
{
    Bytes bytes;
    put16(bytes, 0x0001);
    // Only the length of the values is counted, 8 bytes each, not the 4 bytes of id and length in
    // front. Callers give the uncompressed size first and the compressed one second, as the record
    // orders them.
    put16(bytes, static_cast<std::uint16_t>(values.size() * 8));
    for (std::uint64_t value : values) {
        put64(bytes, value);
    }
    return bytes;
}

// Data of `length` bytes without any "P", so that no signature hides in it.
Bytes plain_data(std::size_t length)
{
    Bytes bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>('a' + i % 26);
    }
    return bytes;
}

Bytes two_digits(int value)
{
    char text[8];
    // Only the last two digits are kept, so the years 1995 and 2107 become "95" and "07".
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

// The line the facts call for; `size` is the size column's text.
std::string expected(const Facts& facts, const std::string& size)
{
    // Names here are code page 437: NUL shows as "?", other control bytes
    // stay for the window to paint as glyphs.
    std::string name = facts.name.substr(0, 14);
    // Runs on the 14 characters already cut out, so each NUL takes one column like any other byte.
    for (char& c : name) {
        c = c == '\0' ? '?' : c;
    }
    name.resize(14, ' ');
    // Name in 14 columns, size right-aligned in 9, then date and time. The size text must not be
    // longer than 9 characters, since the unsigned subtraction would wrap; the longest used here,
    // the one ending in "T", fills all nine.
    return name + std::string(9 - size.size(), ' ') + size + " " + two_digits(facts.month) + "/" +
           two_digits(facts.day) + "/" + two_digits(facts.year) + " " + two_digits(facts.hour) +
           ":" + two_digits(facts.minute);
}

// For sizes shown as plain digits. Those of several gigabytes are shown with a unit, and their
// tests pass the text themselves.
std::string expected(const Facts& facts, std::uint64_t size)
{
    return expected(facts, std::to_string(size));
}

// Builds on one cycle: reset, put an archive together, walk it, compare lines and messages. The
// tests that run through a table call `reset` for each case, because the list and the held
// messages would otherwise carry over from the case before.
class Walk : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        reset();
        dir = temp_dir_make("walk");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        temp_dir_remove(dir);
    }

    // A fresh arena, screen and list, for each case of a table.
    void reset()
    {
        // The arena comes first, for the list is created in it, and the sink is then made for that
        // new list. Pointers into the old arena must not be used after this.
        setup_memory(memory_program_units);
        screen_reset();
        list = string_list_create();
        messages_reset();
        // Messages are held back from here on, so that a test can read them with messages_held.
        // Those of an earlier case have just been dropped.
        messages_hold();
        sink = sink_for_window(list, false);
        // Recovery is off again after every reset, so a case that wants it has to set
        // `options.recover` after the call, not before.
        options = WalkOptions{false};
    }

    std::string path() const
    {
        return (dir / "archive.zip").string();
    }

    std::uint32_t walk(const Bytes& archive)
    {
        // The stream is a temporary that ends with this statement, so the file is written out and
        // closed before the walk opens it. Truncating matters because all cases use the same path
        // and a shorter archive may follow a longer one.
        std::ofstream(path(), std::ios::binary | std::ios::trunc) << archive;
        // The whole result stays in the member for tests that ask how the walk ended; the count
        // returned is its `entries`, which can be higher than the number of lines in the list.
        result = walk_archive(*reader, sink, options, path().c_str());
        return result.entries;
    }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        // The list is numbered from 1, so the last line has the number `count`.
        for (std::uint16_t n = 1; n <= string_list_count(list); ++n) {
            result.emplace_back(text_view(string_list_get(list, n)));
        }
        return result;
    }

    bool message_shown() const
    {
        // Looks for this one message. Others, such as "cut off before its central directory", do
        // not count, which is why tests with truncated files can still expect false here.
        return messages_held().find("invalid signature!") != std::string::npos;
    }

    std::unique_ptr<Reader> reader = std::make_unique<Reader>();
    StringList* list = nullptr;
    OutputSink sink;
    WalkOptions options{};
    WalkResult result{};
    fs::path dir;
};

// An entry with its data stored and its sizes in the header.
Bytes stored(Facts& facts, const Bytes& data)
{
    // Writes both sizes into the caller's facts, equal because the data is not compressed. Code
    // that needs the header again later, as for its length, can build it from the same facts.
    facts.compressed = facts.uncompressed = static_cast<std::uint32_t>(data.size());
    return local_header(facts) + data;
}

} // namespace

// The directory behind the entries names just the first and the end record counts none, so the
// four lines can come from nowhere but the local headers. The facts take in a midnight, the last
// date a header can hold, a name longer than its column, an empty name and empty data.
TEST_F(Walk, ListsEntriesInHeaderOrder)
{
    Facts a{.name = "readme.txt", .year = 1995, .month = 7, .day = 14, .hour = 13, .minute = 45};
    Facts b{.name = "dir/", .year = 2000, .month = 1, .day = 1, .hour = 0, .minute = 0};
    Facts c{.name = "a-long-file-name.dat",
            .year = 2107,
            .month = 12,
            .day = 31,
            .hour = 23,
            .minute = 59};
    Facts d{.name = ""};
    Bytes archive = stored(a, plain_data(1234)) + stored(b, "") + stored(c, plain_data(70000)) +
                    stored(d, "x") + central_header(a.name) + end_record();
    EXPECT_EQ(walk(archive), 4u);
    EXPECT_EQ(lines(), (std::vector<std::string>{expected(a, 1234), expected(b, 0),
                                                 expected(c, 70000), expected(d, 1)}));
    EXPECT_FALSE(message_shown());
}

TEST_F(Walk, ReadsTheDescriptorAfterDataOfKnownLength)
{
    // What may stand after the descriptor. Its form is not marked anywhere in the header, so the
    // record that follows is what tells 4-byte sizes from 8-byte ones.
    enum Follower { local, central, file_end, garbage };
    for (Form form : all_forms) {
        for (Follower follower : {local, central, file_end, garbage}) {
            SCOPED_TRACE(::testing::Message() << "form " << form << " follower " << follower);
            reset();
            Bytes data = plain_data(300);
            // The header gives the compressed size but leaves the other at 0. A line with 4321
            // therefore proves that the descriptor was read.
            Facts first{.name = "first", .flags = streamed, .compressed = 300};
            Facts second{.name = "second"};
            Bytes archive = local_header(first) + data + descriptor(form, 300, 4321);
            std::vector<std::string> want{expected(first, 4321)};
            if (follower == local) {
                archive += stored(second, "12345") + central_header("first");
                want.push_back(expected(second, 5));
            } else if (follower == central) {
                archive += central_header("first") + end_record();
            } else if (follower == garbage) {
                archive += "not a record at all";
            }
            // Followed by nothing it knows, the walk reads the implied
            // narrow form, signed when the signature is there.
            bool readable = follower != garbage || form == signed_narrow || form == bare_narrow;
            EXPECT_EQ(walk(archive), want.size());
            // In a wide form read as narrow, the upper half of the 8-byte 300 stands where the
            // second size is expected, so 4321 cannot come out. In those two cases the count is
            // checked and the line is not.
            if (readable) {
                EXPECT_EQ(lines(), want);
            }
            EXPECT_EQ(message_shown(), follower == garbage);
        }
    }
}

TEST_F(Walk, FindsTheEndOfStreamedData)
{
    enum Follower { local, central, file_end };
    // Three lengths shorter than any descriptor, one of them zero, and one of many vector steps'
    // worth of data. The search has to find the end at once in the first and far on in the last.
    for (std::size_t length :
         {std::size_t{0}, std::size_t{2}, std::size_t{11}, std::size_t{5000}}) {
        for (Form form : all_forms) {
            for (Follower follower : {local, central, file_end}) {
                SCOPED_TRACE(::testing::Message() << "length " << length << " form " << form
                                                  << " follower " << follower);
                reset();
                // The compressed size is left at 0, so the end of the data must be searched for.
                // The 17 is a marker: it shows up in the line when the header's size was kept,
                // 99999 when the descriptor was found.
                Facts first{.name = "streamed.bin", .flags = streamed, .uncompressed = 17};
                Facts second{.name = "next"};
                Bytes archive =
                    local_header(first) + plain_data(length) + descriptor(form, length, 99999);
                std::vector<std::string> want{expected(first, 99999)};
                if (follower == local) {
                    archive += stored(second, "abc") + end_record();
                    want.push_back(expected(second, 3));
                } else if (follower == central) {
                    archive += central_header(first.name);
                } else if (!form_signed(form)) {
                    // A bare descriptor at the end is not recognised: the
                    // header's size stands and the walk ends.
                    want = {expected(first, 17)};
                }
                EXPECT_EQ(walk(archive), want.size());
                EXPECT_EQ(lines(), want);
                EXPECT_FALSE(message_shown());
            }
        }
    }
}

TEST_F(Walk, StreamedDataMayHoldSignaturesThatAreNotItsEnd)
{
    // Stands at offset 3 of the data and claims a length of 1, so its size does not match its
    // place and it must be passed over.
    Bytes fake_descriptor = descriptor(signed_narrow, 1, 2);
    Bytes local_mark;
    put32(local_mark, local_signature);
    // A descriptor whose compressed size matches its offset but that no
    // record follows.
    Bytes data = "abc" + fake_descriptor + local_mark;
    // The size is taken before the append: 3 + 16 + 4 = 23 bytes so far, which is also where this
    // bare descriptor begins. Its length is right, and only the "zz" behind it, no record, gives
    // it away.
    data += descriptor(bare_narrow, data.size(), 5) + "zz";
    // The same trap with a signature: it begins at offset 37 and claims 37, but "tail" follows it.
    Bytes matching_but_unfollowed = descriptor(signed_narrow, data.size(), 77);
    data += matching_but_unfollowed + "tail";
    Bytes dense;
    // 16,000 bytes of nothing but local signatures, so that the search meets a possible end every
    // four bytes and has to turn each down. The data ends at 16,057 bytes, the number the real
    // descriptor carries.
    for (int i = 0; i < 4000; ++i) {
        dense += local_mark;
    }
    data += dense;
    Facts first{.name = "tricky", .flags = streamed};
    Facts second{.name = "after"};
    Bytes archive = local_header(first) + data + descriptor(signed_narrow, data.size(), 31337) +
                    stored(second, "q") + central_header("tricky");
    EXPECT_EQ(walk(archive), 2u);
    EXPECT_EQ(lines(), (std::vector<std::string>{expected(first, 31337), expected(second, 1)}));
    EXPECT_FALSE(message_shown());
}

// A central record of `name`, its data `compressed` bytes long, for the
// local header at `offset`.
Bytes central_record(const std::string& name, std::uint32_t compressed, std::uint32_t offset)
{
    // Has the same 46 fixed bytes as central_header, with flags, sizes and offset filled in. Both
    // sizes get the compressed length; the expected lines take theirs from the descriptor or the
    // local header.
    Bytes bytes;
    put32(bytes, central_signature);
    put16(bytes, 20);
    put16(bytes, 20);
    put16(bytes, streamed);
    bytes += Bytes(10, '\0'); // method, time, date, CRC-32
    put32(bytes, compressed);
    put32(bytes, compressed);
    put16(bytes, static_cast<std::uint16_t>(name.size()));
    bytes += Bytes(12, '\0'); // extra and comment lengths, disk, attributes
    put32(bytes, offset);
    return bytes + name;
}

// Where the header leaves the length to a descriptor, a regular file's
// central directory says where the data ends: a descriptor standing there,
// as the search would take one, wins over one the search meets first in the
// data; where none stands there, the search decides.
TEST_F(Walk, TheDirectorysLengthFindsTheEndOfStreamedData)
{
    Bytes local_mark;
    put32(local_mark, local_signature);
    // The search stops after "abc": a descriptor of 3 bytes that a local
    // header's signature follows.
    const Bytes data = "abc" + descriptor(signed_narrow, 3, 9) + local_mark + plain_data(500);
    Facts first{.name = "tricky", .flags = streamed};
    Facts second{.name = "after"};
    const Bytes entries = local_header(first) + data +
                          descriptor(signed_narrow, data.size(), 4242) + stored(second, "q");
    // Counts back from the end of the entries: the last one is its header and the single byte "q".
    // The name and extra field alone decide the header's length, so building it again gives the
    // right number.
    const auto second_at =
        static_cast<std::uint32_t>(entries.size() - local_header(second).size() - 1);
    // The data is 3 + 16 + 4 + 500 = 523 bytes. Told 523, the walk finds the real descriptor there
    // and shows 4242. Told 7, it finds none at that place and falls back to the search, which
    // stops at the one after "abc" and shows 9.
    for (const std::uint32_t told : {static_cast<std::uint32_t>(data.size()), 7u}) {
        SCOPED_TRACE(told);
        reset();
        const Bytes directory =
            central_record("tricky", told, 0) + central_record("after", 1, second_at);
        // Here the end record gives the true count, size and offset of the directory, which the
        // walk needs to reach it before it goes through the entries. The number of entries is not
        // compared, since it depends on where the first one was taken to end.
        walk(entries + directory +
             end_record(2, static_cast<std::uint32_t>(directory.size()),
                        static_cast<std::uint32_t>(entries.size())));
        const std::vector<std::string> shown = lines();
        // Stops the test before `front` is called on an empty vector.
        ASSERT_FALSE(shown.empty());
        if (told == data.size()) {
            EXPECT_EQ(shown,
                      (std::vector<std::string>{expected(first, 4242), expected(second, 1)}));
            EXPECT_FALSE(message_shown());
        } else {
            // Having ended the first entry too early, the walk goes on from a local signature
            // inside the data. What it makes of that is left open, so the first line alone is
            // compared.
            EXPECT_EQ(shown.front(), expected(first, 9));
        }
    }
}

// The scan reads 256 KiB + 28 bytes first and then blocks of 256 KiB behind
// 28 carried bytes; descriptors on both block ends in every form.
TEST_F(Walk, FindsDescriptorsAcrossBlockEnds)
{
    constexpr std::size_t first_block = 256 * 1024 + 28;
    // The second block brings 256 KiB of which 28 are not new here, so it ends at 262,172 +
    // 262,116 = 524,288 bytes of data.
    constexpr std::size_t second_block = first_block + 256 * 1024 - 28;
    for (std::size_t boundary : {first_block, second_block}) {
        // The longest descriptor is 24 bytes and the signature after it 4, 28 together. Starting
        // 30 before the boundary they end 2 bytes short of it, and the lengths then move them over
        // it byte by byte until they start 4 bytes behind it.
        for (std::size_t length = boundary - 30; length <= boundary + 4; ++length) {
            for (Form form : all_forms) {
                SCOPED_TRACE(::testing::Message() << "length " << length << " form " << form);
                reset();
                Facts first{.name = "big", .flags = streamed};
                Facts second{.name = "small"};
                // The uncompressed size is one more than the length, so a line made from the wrong
                // one of the two would be noticed.
                Bytes archive = local_header(first) + plain_data(length) +
                                descriptor(form, length, length + 1) + stored(second, "12") +
                                central_header("big");
                EXPECT_EQ(walk(archive), 2u);
                EXPECT_EQ(lines(), (std::vector<std::string>{expected(first, length + 1),
                                                             expected(second, 2)}));
            }
        }
    }
}

TEST_F(Walk, StreamedEntryCutOffKeepsItsHeaderSize)
{
    Facts first{.name = "whole"};
    // No descriptor follows the 300,000 bytes, so the search runs to the end of the file. The
    // entry must still be listed, with the 600000 its header gives.
    Facts cut{.name = "cut", .flags = streamed, .uncompressed = 600000};
    Bytes archive = stored(first, "1234") + local_header(cut) + plain_data(300000);
    EXPECT_EQ(walk(archive), 2u);
    EXPECT_EQ(lines(), (std::vector<std::string>{expected(first, 4), expected(cut, 600000)}));
    EXPECT_FALSE(message_shown());
}

TEST_F(Walk, TakesSizesFromTheZip64Record)
{
    constexpr std::uint64_t five_gib = 5ull << 30;
    Bytes timestamp;
    put16(timestamp, 0x5455);
    put16(timestamp, 5);
    // The literal is in two parts because "a" to "d" are hex digits: written as one, they would be
    // taken into the \x escape.
    timestamp += "\x01"
                 "abcd";
    // The timestamp record stands in front, so the reader has to step over a foreign record by its
    // length to reach the Zip64 one. There the first value is the uncompressed size and the 10 is
    // the length of the data.
    Facts both{.name = "both",
               .compressed = in_zip64,
               .uncompressed = in_zip64,
               .extra = timestamp + zip64_extra({five_gib, 10})};
    // Only the uncompressed field is all ones, so the record holds that value alone. Taking the
    // lone value for the compressed size would lose the entry behind it. The line shows 5242881K,
    // one more than the 5242880K of the first.
    Facts only_size{.name = "only-size",
                    .compressed = 3,
                    .uncompressed = in_zip64,
                    .extra = zip64_extra({five_gib + 1024})};
    Facts last{.name = "last"};
    Bytes archive = local_header(both) + plain_data(10) + local_header(only_size) + plain_data(3) +
                    stored(last, "") + central_header("both");
    EXPECT_EQ(walk(archive), 3u);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           expected(both, std::to_string(five_gib / 1024) + "K"),
                           expected(only_size, std::to_string(five_gib / 1024 + 1) + "K"),
                           expected(last, 0)}));
    EXPECT_FALSE(message_shown());
}

TEST_F(Walk, ReadsWideDescriptorsWithAndWithoutZip64Record)
{
    constexpr std::uint64_t six_gib = 6ull << 30;
    // Sizes left to the descriptor, in the header and in its Zip64 record.
    Facts zip64{.name = "zip64",
                .flags = streamed,
                .compressed = in_zip64,
                .uncompressed = in_zip64,
                .extra = zip64_extra({0, 0})};
    // Java and Go: 8-byte sizes for a big entry without any Zip64 record.
    Facts java{.name = "java", .flags = streamed};
    // Three ways to a wide descriptor: a Zip64 record with zero sizes, no Zip64 record at all, and
    // here a compressed size known from the header. Read with 4-byte sizes, each would give a
    // wrong size and leave the walk inside the descriptor.
    Facts known{.name = "known", .flags = streamed, .compressed = 7};
    Facts last{.name = "last"};
    Bytes archive = local_header(zip64) + plain_data(40) + descriptor(signed_wide, 40, six_gib) +
                    local_header(java) + plain_data(50) + descriptor(signed_wide, 50, six_gib) +
                    local_header(known) + plain_data(7) + descriptor(bare_wide, 7, 70) +
                    stored(last, "") + central_header("zip64");
    std::string six = std::to_string(six_gib / 1024) + "K";
    EXPECT_EQ(walk(archive), 4u);
    EXPECT_EQ(lines(), (std::vector<std::string>{expected(zip64, six), expected(java, six),
                                                 expected(known, 70), expected(last, 0)}));
    EXPECT_FALSE(message_shown());
}

TEST_F(Walk, SkipsASplitMarkerInFrontOfTheFirstHeader)
{
    // The first value is the same number as the descriptor signature, so nothing but its place at
    // the very start of the file makes it a marker.
    for (std::uint32_t marker : {0x08074B50u, 0x30304B50u}) {
        SCOPED_TRACE(marker);
        reset();
        Facts a{.name = "a"};
        Facts b{.name = "b"};
        Bytes front;
        put32(front, marker);
        EXPECT_EQ(walk(front + stored(a, "1") + stored(b, "22") + central_header("a")), 2u);
        EXPECT_EQ(lines(), (std::vector<std::string>{expected(a, 1), expected(b, 2)}));
        EXPECT_FALSE(message_shown());

        // Anywhere else the marker is a record the walk does not know.
        reset();
        // The marker now follows an entry. The walk stops there with the message, and the intact
        // entry behind it is not listed.
        EXPECT_EQ(walk(stored(a, "1") + front + stored(b, "22")), 1u);
        EXPECT_EQ(lines(), (std::vector<std::string>{expected(a, 1)}));
        EXPECT_TRUE(message_shown());
    }
}

TEST_F(Walk, ClosingRecordsEndTheWalkSilently)
{
    for (std::uint32_t signature :
         {0x02014B50u, 0x06054B50u, 0x06064B50u, 0x07064B50u, 0x08064B50u, 0x05054B50u}) {
        SCOPED_TRACE(signature);
        Bytes record;
        put32(record, signature);
        // Eighteen zero bytes make the record 22 long, the length of an end record without a
        // comment.
        record += Bytes(18, '\0');
        reset();
        EXPECT_EQ(walk(record), 0u);
        EXPECT_TRUE(lines().empty());
        EXPECT_FALSE(message_shown());

        reset();
        Facts a{.name = "a"};
        // The entry after the closing record must not show up: the count stays 1. Any one of these
        // signatures ends the walk, whatever comes later.
        EXPECT_EQ(walk(stored(a, "xy") + record + stored(a, "xy")), 1u);
        EXPECT_EQ(lines(), (std::vector<std::string>{expected(a, 2)}));
        EXPECT_FALSE(message_shown());
    }
}

TEST_F(Walk, OtherRecordsEndTheWalkWithTheMessage)
{
    Facts a{.name = "a"};
    // A complete archive for the case with a program in front. Its 202 leading bytes are not
    // searched through, since recovery is off, so none of its entries is listed.
    Bytes archive = stored(a, "xy") + central_header("a");
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t lines;
    };
    const Case cases[] = {
        {"text file", "hello, this is no archive\n", 0},
        {"five bytes", "hello", 0},
        {"program in front", "MZ" + Bytes(200, '\x90') + archive, 0},
        {"garbage after an entry", stored(a, "xy") + "garbage", 1},
    };
    // Five bytes are enough for this message. The three-byte file in the next test cannot hold a
    // signature and has to end without it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        EXPECT_EQ(walk(c.bytes), c.lines);
        EXPECT_EQ(lines().size(), c.lines);
        EXPECT_TRUE(message_shown());
    }
}

TEST_F(Walk, ShortAndMissingFilesGiveNothing)
{
    // A right signature and then 6 of the 26 bytes that belong after it, so the header cannot be
    // read and no entry may be made from it.
    Bytes ten;
    put32(ten, local_signature);
    ten += Bytes(6, '\0');
    for (const Bytes& bytes : {Bytes(), Bytes("PK\x03", 3), ten}) {
        SCOPED_TRACE(bytes.size());
        reset();
        EXPECT_EQ(walk(bytes), 0u);
        EXPECT_TRUE(lines().empty());
        EXPECT_FALSE(message_shown());
    }
    // A path that does not exist and one that is a directory both give `not_opened`, without a
    // line in the list.
    EXPECT_EQ(walk_archive(*reader, sink, options, (dir / "missing.zip").c_str()).end,
              WalkEnd::not_opened);
    EXPECT_EQ(walk_archive(*reader, sink, options, dir.c_str()).end, WalkEnd::not_opened);
    EXPECT_EQ(string_list_count(list), 0);
    EXPECT_FALSE(message_shown());
}

TEST_F(Walk, DamagedEntriesEndTheWalkQuietly)
{
    // Claims 500 bytes of name where 8 follow. The entry is listed with the part that is there.
    Facts name_cut{.name = "name-cut", .name_length_override = 500};
    Facts extra_cut{.name = "extra-cut", .extra = Bytes(10, 'e')};
    // The claimed length lies far behind the end of the file. The entry keeps its 77, and the
    // intact header placed 100 bytes on must not be picked up.
    Facts data_cut{.name = "data-cut", .compressed = 0xF0000000, .uncompressed = 77};
    // Its compressed size, 2^63, is one more than a signed 64-bit offset can hold. The walk has to
    // end there instead of seeking to a negative or wrapped place.
    Facts huge{.name = "huge",
               .compressed = in_zip64,
               .uncompressed = in_zip64,
               .extra = zip64_extra({~0ull, 1ull << 63})};
    Facts next{.name = "next"};
    Bytes extra_header = local_header(extra_cut);
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> lines;
    };
    // 2^64 - 1 divided by 1024 four times is 16777215, so the text is "16777215T", exactly as wide
    // as the size column.
    std::string largest = std::to_string(~0ull / 1024 / 1024 / 1024 / 1024) + "T";
    const Case cases[] = {
        {"name past the end", local_header(name_cut), {expected(name_cut, 0)}},
        {"extra past the end",
         extra_header.substr(0, extra_header.size() - 4),
         {expected(extra_cut, 0)}},
        {"data far past the end",
         local_header(data_cut) + plain_data(100) + stored(next, "1"),
         {expected(data_cut, 77)}},
        {"Zip64 size of 2^63",
         local_header(huge) + plain_data(100) + stored(next, "1"),
         {expected(huge, largest)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        EXPECT_EQ(walk(c.bytes), c.lines.size());
        EXPECT_EQ(lines(), c.lines);
        EXPECT_FALSE(message_shown());
    }
}

TEST_F(Walk, NamesShowNulAsQuestionMarkControlsAsGlyphsAndLongFieldsSkippedWhole)
{
    // The longest name a 16-bit length can give. The list shows 14 characters of it, but all 65535
    // must be skipped or the next header would be missed.
    Facts longest{.name = std::string(65535, 'x')};
    longest.name.replace(0, 4, "Long");
    // The length 9 is given so that the string goes on behind its NUL.
    Facts with_nul{.name = std::string("ab\0cdefgh", 9)};
    // Holds an escape sequence that would clear a terminal. The window's list keeps these bytes as
    // they are.
    Facts controls{.name = "\x01\x1b[2J\x7f\xff"};
    Facts last{.name = "last"};
    Bytes archive = stored(longest, "123") + stored(with_nul, "") + stored(controls, "4") +
                    stored(last, "56") + central_header("x");
    EXPECT_EQ(walk(archive), 4u);
    EXPECT_EQ(lines(), (std::vector<std::string>{expected(longest, 3), expected(with_nul, 0),
                                                 expected(controls, 1), expected(last, 2)}));
    EXPECT_FALSE(message_shown());
}

TEST_F(Walk, CountsTheLinesAFullListDrops)
{
    // Room for the reserve, the list record and one block of lines (each
    // with its header unit), and not for a second block.
    setup_memory(memory_reserve_units + 1 + 3 + 131 + 20);
    // The list made by `reset` belonged to the arena just replaced, so a new one is created in the
    // small one.
    list = string_list_create();
    Bytes archive;
    Facts entry{.name = "entry"};
    for (int i = 0; i < 80; ++i) {
        archive += stored(entry, "z");
    }
    EXPECT_EQ(walk(archive), 80u);
    // How many lines fit depends on the size of a block, so the test asks for some but not all.
    // The walk itself goes on to the end and counts all 80.
    EXPECT_LT(string_list_count(list), 80);
    EXPECT_GT(string_list_count(list), 0);
}

TEST_F(Walk, TellsHowEachFileEnded)
{
    Facts a{.name = "a"};
    Facts big{.name = "big", .compressed = 1000, .uncompressed = 1000};
    Facts streamed_cut{.name = "cut", .flags = streamed};
    struct Case {
        const char* what;
        Bytes bytes;
        WalkEnd end;
        std::uint32_t lines;
        // Must be the complete text after the path. An empty string means that nothing at all may
        // be held, not even the start of a line.
        const char* message; // after "zipshow: PATH: ", or "" for none
    };
    const Case cases[] = {
        {"central directory", stored(a, "1") + central_header("a") + end_record(1, 47, 31),
         WalkEnd::closed, 1, ""},
        {"central directory without an end record", stored(a, "1") + central_header("a"),
         WalkEnd::cut_in_directory, 1, "cut off in its central directory"},
        {"central directory cut short",
         stored(a, "1") + (central_header("a") + end_record(1, 47, 31)).substr(0, 40),
         WalkEnd::cut_in_directory, 1, "cut off in its central directory"},
        {"end record only", end_record(), WalkEnd::closed, 0, ""},
        {"no central directory", stored(a, "1"), WalkEnd::cut_off, 1,
         "cut off before its central directory"},
        {"data cut", local_header(big) + plain_data(10), WalkEnd::cut_off, 1,
         "cut off before its central directory"},
        {"streamed entry without descriptor", local_header(streamed_cut) + plain_data(50),
         WalkEnd::cut_off, 1, "cut off before its central directory"},
        {"empty file", "", WalkEnd::not_archive, 0, "not a ZIP archive"},
        {"three bytes", "PK\x03", WalkEnd::not_archive, 0, "not a ZIP archive"},
        {"half a header", local_header(a).substr(0, 20), WalkEnd::not_archive, 0,
         "not a ZIP archive"},
        {"text", "just some text, not an archive", WalkEnd::invalid_signature, 0,
         "invalid signature!"},
    };
    // A file of fewer than 4 bytes, or one that ends inside its first header, is `not_archive`.
    // One whose first 4 bytes can be read and are no known signature is `invalid_signature`.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        EXPECT_EQ(walk(c.bytes), c.lines);
        EXPECT_EQ(result.end, c.end);
        // Of all these ways to end, `closed` is the one that counts as listed whole.
        EXPECT_EQ(walk_listed_whole(result), c.end == WalkEnd::closed);
        const std::string want =
            *c.message == '\0' ? "" : "zipshow: " + path() + ": " + c.message + "\n";
        // Compares all that was held, so a second message or a missing line break fails too.
        EXPECT_EQ(messages_held(), want);
    }
}

TEST_F(Walk, StreamedEntryWhoseDescriptorNeverCameHasNoSize)
{
    Facts open{.name = "open", .flags = streamed};
    Facts sized{.name = "sized", .flags = streamed, .uncompressed = 500};
    for (Facts* facts : {&open, &sized}) {
        SCOPED_TRACE(facts->name);
        reset();
        EXPECT_EQ(walk(local_header(*facts) + plain_data(100)), 1u);
        // A zero in the header of a streamed entry means that its writer did not know the size, so
        // with no descriptor found the column shows "?". A size other than zero is taken at its
        // word.
        const std::string size = facts->uncompressed == 0 ? "?" : "500";
        EXPECT_EQ(lines(), std::vector<std::string>{expected(*facts, size)});
    }
}

TEST_F(Walk, ReadsAStreamForwardOnly)
{
    Facts a{.name = "first", .flags = streamed};
    Facts b{.name = "second"};
    Bytes data = plain_data(300000);
    Bytes archive = local_header(a) + data + descriptor(signed_narrow, data.size(), 777) +
                    stored(b, plain_data(70000));
    const Bytes directory = central_header("first") + central_header("second");
    // archive.size() is read before the append, so it is the length of the entries, which is the
    // offset where the directory begins.
    archive += directory + end_record(2, static_cast<std::uint32_t>(directory.size()),
                                      static_cast<std::uint32_t>(archive.size()));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A second process does the writing because a pipe holds far less than these 370,000 bytes:
    // one process doing both would block in `write` with nobody reading.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(ends[0]);
        // In small pieces, as a network delivers them.
        for (std::size_t at = 0; at < archive.size(); at += 1000) {
            std::size_t count = std::min<std::size_t>(1000, archive.size() - at);
            // A count below the one asked for is treated as a failure here. The writer then stops,
            // and the walk sees an archive cut off.
            if (write(ends[1], archive.data() + at, count) != static_cast<ssize_t>(count)) {
                _exit(1);
            }
        }
        // `_exit` ends the child on the spot. A return would run the rest of the test, and the
        // removal of the temporary directory, a second time.
        _exit(0);
    }
    // The parent has to give up its own writing end, or the pipe would stay open after the child
    // is done and the walk would wait for more instead of seeing the end.
    close(ends[1]);
    result = walk_handle(*reader, sink, options, static_cast<FileHandle>(ends[0]),
                         ArchiveSource::stream, "-");
    // Closed before the wait: if the walk stopped early, the child's next write then fails instead
    // of blocking, and waitpid can return.
    close(ends[0]);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(result.end, WalkEnd::closed);
    EXPECT_EQ(lines(), (std::vector<std::string>{expected(a, 777), expected(b, 70000)}));
    EXPECT_EQ(messages_held(), "");
}

TEST_F(Walk, RecoveryFindsTheNextPlausibleHeader)
{
    Facts a{.name = "alpha.txt"};
    Facts b{.name = "beta.txt"};
    Facts c{.name = "gamma.txt"};
    const Bytes first = stored(a, "12345");
    const Bytes second = stored(b, "678");
    const Bytes third = stored(c, "9");
    Bytes broken = second;
    // Leaves the "PK" and overwrites bytes 2 to 21, which spoils the signature and the compressed
    // size. The search has to see that this mark begins no header and go on to the next.
    broken.replace(2, 20, Bytes(20, '\xEE'));
    Bytes implausible_header = second;
    // Index 8 follows signature, version and flags, so this is the low byte of the method.
    implausible_header[8] = 11; // a reserved method
    Bytes nul_in_name = second;
    // The name begins at 30, so "beta.txt" becomes "be", a NUL and "a.txt".
    nul_in_name[30 + 2] = '\0';
    // A local header in stored data that the walk must skip over whole.
    Facts decoy{.name = "decoy"};
    const Bytes hiding = stored(decoy, "x");
    Facts carrier{.name = "carrier"};
    // The compressed size is 2^64 - 10. In its case below the data begins at offset 101, and
    // adding the two in 64 bits would wrap round to 91, an offset inside the file. Such a header
    // must be refused, not followed.
    const Bytes far_zip64 = local_header(Facts{.name = "far",
                                               .compressed = in_zip64,
                                               .uncompressed = in_zip64,
                                               .extra = zip64_extra({~0ull, ~0ull - 9})});
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> lines;
        std::string message;
        // Whether the listing counts as whole. Bytes skipped in front of the first header leave it
        // so; damage between or after entries, and a file cut off, do not.
        bool whole;
    };
    const std::string p = "zipshow: " + path() + ": ";
    const std::uint64_t damage = first.size();
    // A header that the walk reaches from the entry before it is accepted despite odd fields if a
    // record, or the end of the file, comes where its data should end. With "junk" there it is
    // dropped and counted as skipped, 41 + 4 = 45 bytes. One met in the search must also have its
    // data inside the file.
    const Case cases[] = {
        {"stub before the first header",
         Bytes("#!/bin/sh\nexit 0\n") + first + second + central_header("a"),
         {expected(a, 5), expected(b, 3)},
         p + "skipped 17 bytes before the first header\n",
         true},
        {"zeros between entries",
         first + Bytes(4096, '\0') + second + central_header("a"),
         {expected(a, 5), expected(b, 3)},
         p + "invalid signature! at offset " + std::to_string(damage) + "; skipped 4096 bytes\n",
         false},
        {"a broken header",
         first + broken + third + central_header("a"),
         {expected(a, 5), expected(c, 1)},
         p + "invalid signature! at offset " + std::to_string(damage) + "; skipped " +
             std::to_string(second.size()) + " bytes\n",
         false},
        // The chain's headers stand on the record after their data.
        {"an implausible header, a record after its data",
         first + implausible_header + third + central_header("a"),
         {expected(a, 5), expected(b, 3), expected(c, 1)},
         "",
         true},
        {"a NUL in a header's name, a record after its data",
         first + nul_in_name + third + central_header("a"),
         {expected(a, 5), expected(Facts{.name = Bytes("be\0a.txt", 8)}, 3), expected(c, 1)},
         "",
         true},
        {"an implausible header, junk after its data",
         first + implausible_header + "junk" + third + central_header("a"),
         {expected(a, 5), expected(c, 1)},
         p + "invalid signature! at offset " + std::to_string(damage) + "; skipped " +
             std::to_string(second.size() + 4) + " bytes\n",
         false},
        {"a NUL in a header's name, the file ending in its data",
         first + nul_in_name.substr(0, nul_in_name.size() - 1),
         {expected(a, 5), expected(Facts{.name = Bytes("be\0a.txt", 8)}, 3)},
         p + "cut off before its central directory\n",
         false},
        {"a header found whose Zip64 size runs past any offset",
         first + "junk" + far_zip64 + second + central_header("a"),
         {expected(a, 5), expected(b, 3)},
         p + "invalid signature! at offset " + std::to_string(damage) + "; skipped " +
             std::to_string(4 + far_zip64.size()) + " bytes\n",
         false},
        {"a header found whose data runs past the end",
         first + "junk" + local_header(Facts{.name = "far", .compressed = 999}) + "xyz",
         {expected(a, 5)},
         p + "invalid signature! at offset " + std::to_string(damage) +
             "; no local header after it\n",
         false},
        {"nothing after the damage",
         first + Bytes(100, 'j'),
         {expected(a, 5)},
         p + "invalid signature! at offset " + std::to_string(damage) +
             "; no local header after it\n",
         false},
        {"a header hidden in data",
         stored(carrier, hiding) + second + central_header("a"),
         {expected(carrier, hiding.size()), expected(b, 3)},
         "",
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset();
        // Set after `reset`, which turns it off.
        options.recover = true;
        walk(k.bytes);
        EXPECT_EQ(lines(), k.lines);
        EXPECT_EQ(messages_held(), k.message);
        EXPECT_EQ(walk_listed_whole(result), k.whole);
    }
}

namespace
{

Bytes end_record_with(const Bytes& comment, std::uint16_t comment_length)
{
    // Takes the comment length apart from the comment, so that a record can claim 999 bytes and
    // end sooner. The last two bytes of the plain record, its zero length, are cut away first.
    return end_record().substr(0, 20) +
           Bytes{static_cast<char>(comment_length & 0xFF), static_cast<char>(comment_length >> 8)} +
           comment;
}

Bytes zip64_end_and_locator()
{
    Bytes bytes;
    put32(bytes, 0x06064B50);
    // This length counts what follows the field itself: 44 fixed bytes and 6 more. The record is
    // 62 bytes in all, and a walk that assumed the fixed 56 would land on filler bytes instead of
    // the locator.
    put64(bytes, 44 + 6);
    bytes += Bytes(44 + 6, 'e'); // the fixed fields and 6 bytes of extensible data
    put32(bytes, 0x07064B50);
    return bytes + Bytes(16, '\0');
}

Bytes digital_signature(const Bytes& data)
{
    Bytes bytes;
    put32(bytes, 0x05054B50);
    // The length covers the data alone, so the record is 6 bytes longer than what it announces.
    put16(bytes, static_cast<std::uint16_t>(data.size()));
    return bytes + data;
}

} // namespace

TEST_F(Walk, RecoveryReadsOverTheClosingRecordsToWhatFollows)
{
    Facts a{.name = "a"};
    Facts b{.name = "b"};
    Facts ghost{.name = "ghost"};
    const Bytes first = stored(a, "1");
    const Bytes second = stored(b, "22");
    // What would stand as an entry if the walk searched where it reads over.
    const Bytes hidden = stored(ghost, "boo") + end_record();
    // The hidden entry is used as the name of the second record. A walk that searched the
    // directory for headers, rather than stepping over it record by record, would list "ghost".
    const Bytes directory = central_header(Bytes(3, 'n')) + central_header(hidden);
    const std::string p = "zipshow: " + path() + ": ";
    // Without recovery the walk stops at the first closing record, which
    // these end records (counting no entry, naming no directory) do not
    // account for: the damage line follows.
    const std::string none_counted =
        p + "the central directory lists 0 entries, 1 were listed; --check shows which\n";
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> lines;
        std::string message;
        // How many of the lines above are left when the walk stops at the first closing record.
        // They are the first ones, so one number is enough.
        std::size_t lines_without_recovery;
        std::string message_without_recovery;
    };
    const Bytes closed = first + directory + end_record();
    const Bytes commented = first + end_record_with(hidden, hidden.size());
    const Case cases[] = {
        {"another archive",
         closed + second + end_record(),
         {expected(a, 1), expected(b, 2)},
         p + "another archive at offset " + std::to_string(closed.size()) + "\n",
         1,
         none_counted},
        {"a comment", commented, {expected(a, 1)}, "", 1, none_counted},
        {"a comment and another archive",
         commented + second + end_record(),
         {expected(a, 1), expected(b, 2)},
         p + "another archive at offset " + std::to_string(commented.size()) + "\n",
         1,
         none_counted},
        {"a comment longer than the file",
         first + end_record_with(hidden, 999),
         {expected(a, 1)},
         "",
         1,
         none_counted},
        {"the Zip64 records and a signature",
         first + directory + digital_signature(hidden) + zip64_end_and_locator() + end_record(),
         {expected(a, 1)},
         "",
         1,
         none_counted},
        {"a directory cut off",
         first + directory.substr(0, 60),
         {expected(a, 1)},
         "",
         1,
         p + "cut off in its central directory\n"},
        {"junk after the end",
         closed + "trailing junk, no archive",
         {expected(a, 1)},
         "",
         1,
         none_counted},
        {"three bytes after the end", closed + "PK\x03", {expected(a, 1)}, "", 1, none_counted},
        {"an empty archive first",
         end_record() + second + end_record(),
         {expected(b, 2)},
         p + "another archive at offset 22\n",
         0,
         ""},
    };
    // Each case is walked twice, with recovery and without, on the same bytes.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset();
        options.recover = true;
        walk(k.bytes);
        EXPECT_EQ(lines(), k.lines);
        EXPECT_EQ(messages_held(), k.message);
        // Reading on behind a closing record does no harm to the result: in each of these cases
        // the listing counts as whole, even with the directory cut off or junk at the end.
        EXPECT_TRUE(walk_listed_whole(result));
        reset();
        walk(k.bytes);
        EXPECT_EQ(lines(), std::vector<std::string>(k.lines.begin(),
                                                    k.lines.begin() + k.lines_without_recovery));
        EXPECT_EQ(messages_held(), k.message_without_recovery);
        // Without recovery the listing is whole just when no message was held, which here is the
        // empty archive in front: it counts 0 entries and 0 were listed.
        EXPECT_EQ(walk_listed_whole(result), k.message_without_recovery.empty());
    }
}

namespace
{

// What a sink is handed, kept: the facts with their bytes copied, and the
// archives begun and ended.
struct Kept {
    EntryFacts facts;
    std::string name;
    std::string header_name;
};

// Goes to walk_into in place of a real output. The three functions below are overloads for this
// type, and walk_into reaches them through it; each one appends, so the order of the calls is
// kept.
struct KeepingSink {
    std::vector<std::string> archives;
    std::vector<Kept> entries;
    std::vector<WalkResult> ends;
};

void sink_archive_begins(KeepingSink& sink, std::string_view path)
{
    sink.archives.emplace_back(path);
}

void sink_entry(KeepingSink& sink, const EntryFacts& facts)
{
    sink.entries.push_back({facts, std::string(facts.name.begin(), facts.name.end()),
                            std::string(facts.header_name.begin(), facts.header_name.end())});
}

void sink_archive_ends(KeepingSink& sink, const WalkResult& result)
{
    sink.ends.push_back(result);
}

std::uint32_t crc32_of(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        // The cast matters for bytes from 0x80 on: a negative char would spread ones over the
        // upper 24 bits and spoil the sum.
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // One bit at a time with the reversed polynomial, as ZIP's CRC-32 has it. Starting
            // from all ones and inverting the result belong to the same definition.
            crc = (crc & 1) != 0 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFF;
}

// A Unicode path record for `header_name`, holding `text`.
Bytes unicode_path_extra(const std::string& header_name, const std::string& text)
{
    Bytes bytes;
    put16(bytes, 0x7075);
    // The 5 are the version byte and the CRC-32 in front of the text.
    put16(bytes, static_cast<std::uint16_t>(5 + text.size()));
    bytes += '\x01';
    // Ties the field to one header name. A field made for "OTHER" and put beside a different name
    // therefore does not apply, which is how one case below is built.
    put32(bytes, crc32_of(header_name));
    return bytes + text;
}

// Adds walks that hand over complete facts instead of list lines, from a file or through a pipe.
// `reset` knows nothing of `kept`, so tests with several cases have to empty it themselves.
class WalkFacts : public Walk
{
  protected:
    void keep(const Bytes& archive)
    {
        std::ofstream(path(), std::ios::binary | std::ios::trunc) << archive;
        FileHandle handle = 0;
        ArchiveSource source = ArchiveSource::regular_file;
        // A failed assertion returns from this function alone. The calling test goes on, and its
        // check on the number of entries then stops it.
        ASSERT_EQ(file_open_archive(&handle, path().c_str(), false, &source, nullptr), 1);
        // The reader is set to the open file first, since the walker begins on that reader. The
        // handle has to stay open until walk_into is back.
        reader_begin(*reader, test_file_source(handle));
        Walker walker;
        walk_begin(walker, *reader, options);
        result = walk_into(walker, kept, path());
        file_close(handle);
    }

    // As keep, the archive coming through a pipe from a writer of its own.
    void keep_stream(const Bytes& archive)
    {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            close(ends[0]);
            const bool whole = write_all(ends[1], archive);
            _exit(whole ? 0 : 1);
        }
        // Without this the parent would hold a writing end itself, and neither the walk nor the
        // loop that empties the pipe would ever see its end.
        close(ends[1]);
        reader_begin(*reader, test_stream_source(ends[0]));
        Walker walker;
        walk_begin(walker, *reader, options);
        result = walk_into(walker, kept, "-");
        // Whatever the walk left unread must not keep the writer waiting.
        char rest[4096];
        while (read(ends[0], rest, sizeof rest) > 0) {
        }
        close(ends[0]);
        int status = 0;
        waitpid(writer, &status, 0);
    }

    static bool write_all(int to, const Bytes& bytes)
    {
        for (std::size_t at = 0; at < bytes.size();) {
            // A write to a pipe may take fewer bytes than it was given. The loop goes on behind
            // those taken and gives up on an error or a zero.
            const ssize_t written = write(to, bytes.data() + at, bytes.size() - at);
            if (written <= 0) {
                return false;
            }
            at += static_cast<std::size_t>(written);
        }
        return true;
    }

    KeepingSink kept;
};

} // namespace

TEST_F(WalkFacts, HandsEachArchiveAndEntryToTheSinkWithItsHeaderFacts)
{
    Facts a{.name = "alpha.txt",
            .flags = 0x0006,
            .extra = Bytes("\x99\x99\x02\x00xy", 6),
            .year = 1999,
            .month = 12,
            .day = 31,
            .hour = 23,
            .minute = 59,
            .method = 8};
    Facts b{.name = "b"};
    const Bytes first = stored(a, plain_data(100));
    const Bytes entries = first + stored(b, "");
    const Bytes directory = central_header("a");
    // Here the end record agrees with what stands in the file, two entries and the directory's
    // true size and offset, so that nothing but the header facts is put to the test.
    keep(entries + directory +
         end_record(2, static_cast<std::uint32_t>(directory.size()),
                    static_cast<std::uint32_t>(entries.size())));
    EXPECT_EQ(kept.archives, std::vector<std::string>{path()});
    ASSERT_EQ(kept.entries.size(), 2u);
    const EntryFacts& facts = kept.entries[0].facts;
    EXPECT_EQ(kept.entries[0].name, "alpha.txt");
    EXPECT_EQ(facts.header_offset, 0u);
    // 30 fixed bytes, 9 of name and 6 of extra field: the data begins at 45.
    EXPECT_EQ(facts.data_offset, 30u + 9 + 6);
    EXPECT_EQ(std::string(facts.extra.begin(), facts.extra.end()), a.extra);
    EXPECT_EQ(facts.version_needed, 20);
    EXPECT_EQ(facts.flags, 0x0006);
    EXPECT_EQ(facts.method, 8);
    EXPECT_EQ(facts.crc32, 0x12345678u);
    EXPECT_EQ(facts.mod_date, dos_date(1999, 12, 31));
    EXPECT_EQ(facts.mod_time, dos_time(23, 59, 44));
    EXPECT_EQ(facts.compressed_size, 100u);
    EXPECT_EQ(facts.uncompressed_size, 100u);
    EXPECT_EQ(facts.compressed_from, SizeSource::header);
    EXPECT_EQ(facts.uncompressed_from, SizeSource::header);
    EXPECT_TRUE(facts.compressed_known && facts.uncompressed_known && facts.fields_whole);
    EXPECT_FALSE(facts.zip64_record || facts.descriptor_read);
    EXPECT_EQ(kept.entries[1].facts.header_offset, first.size());
    ASSERT_EQ(kept.ends.size(), 1u);
    EXPECT_EQ(kept.ends[0].entries, 2u);
    EXPECT_EQ(kept.ends[0].end, WalkEnd::closed);
    // The first entry is 145 bytes and the second 31, so the walk ended at 176, where the
    // directory begins and not where the file ends.
    EXPECT_EQ(kept.ends[0].end_offset, first.size() + 30 + 1);
    EXPECT_EQ(result.entries, 2u);
}

TEST_F(WalkFacts, TellsWhereEachSizeCameFrom)
{
    constexpr std::uint64_t five_gib = 5ull << 30;
    Facts zip64{.name = "zip64",
                .compressed = in_zip64,
                .uncompressed = in_zip64,
                .extra = zip64_extra({five_gib, 10})};
    Facts after_known{.name = "known", .flags = streamed, .compressed = 7};
    Facts scanned{.name = "scanned", .flags = streamed};
    Facts never_came{.name = "open", .flags = streamed};
    // Four origins of a size in one file. The scanned entry's 300,000 bytes are more than the
    // first block of the scan, so its name has to outlast a move of the buffer. The last entry has
    // no descriptor, and the file ends in its data.
    keep(local_header(zip64) + plain_data(10) + local_header(after_known) + plain_data(7) +
         descriptor(signed_narrow, 7, 70) + local_header(scanned) + plain_data(300000) +
         descriptor(bare_wide, 300000, 123456) + local_header(never_came) + plain_data(50));
    ASSERT_EQ(kept.entries.size(), 4u);
    struct Want {
        std::uint64_t compressed;
        std::uint64_t uncompressed;
        SizeSource from;
        bool known;
        bool zip64_record;
        bool descriptor_read;
    };
    // One origin serves both sizes, as they come from the same place in every row. In the last row
    // the zeros are merely what the header held, so both count as unknown.
    const Want wants[] = {
        {10, five_gib, SizeSource::zip64, true, true, false},
        {7, 70, SizeSource::descriptor, true, false, true},
        {300000, 123456, SizeSource::descriptor, true, false, true},
        {0, 0, SizeSource::header, false, false, false},
    };
    for (std::size_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(kept.entries[n].name);
        const EntryFacts& facts = kept.entries[n].facts;
        EXPECT_EQ(facts.compressed_size, wants[n].compressed);
        EXPECT_EQ(facts.uncompressed_size, wants[n].uncompressed);
        EXPECT_EQ(facts.compressed_from, wants[n].from);
        EXPECT_EQ(facts.uncompressed_from, wants[n].from);
        EXPECT_EQ(facts.compressed_known, wants[n].known);
        EXPECT_EQ(facts.uncompressed_known, wants[n].known);
        EXPECT_EQ(facts.zip64_record, wants[n].zip64_record);
        EXPECT_EQ(facts.descriptor_read, wants[n].descriptor_read);
        // Without a descriptor this must stay 0, so that the header's CRC-32 is not passed off as
        // one read there.
        EXPECT_EQ(facts.descriptor_crc32, wants[n].descriptor_read ? 0xCAFEF00Du : 0u);
    }
    // The names of entries whose data the reader moved over are whole.
    EXPECT_EQ(kept.entries[2].name, "scanned");
    EXPECT_EQ(kept.entries[3].facts.data_offset, kept.entries[3].facts.header_offset + 30 + 4);
    EXPECT_EQ(result.end, WalkEnd::cut_off);
}

TEST_F(WalkFacts, TellsHowEachNameIsRead)
{
    constexpr std::uint16_t utf8_flag = 0x0800;
    struct Case {
        const char* what;
        Facts facts;
        std::string name;
        NameSource source;
    };
    // The flag alone does not settle it: a flagged name that is not valid UTF-8 falls back to code
    // page 437, and an unflagged one that is valid counts as UTF-8. A Unicode path field wins over
    // the header if its CRC-32 fits the header's name.
    const Case cases[] = {
        {"ascii", {.name = "plain.txt"}, "plain.txt", NameSource::cp437},
        {"code page 437", {.name = "K\x84SE.TXT"}, "K\x84SE.TXT", NameSource::cp437},
        {"valid UTF-8", {.name = "\xc3\xbc.txt"}, "\xc3\xbc.txt", NameSource::utf8_by_validity},
        {"UTF-8 with the flag",
         {.name = "\xc3\xbc.txt", .flags = utf8_flag},
         "\xc3\xbc.txt",
         NameSource::utf8_by_flag},
        {"invalid UTF-8 with the flag",
         {.name = "\xff.txt", .flags = utf8_flag},
         "\xff.txt",
         NameSource::cp437},
        {"Unicode path field",
         {.name = "K\x84SE.TXT", .extra = unicode_path_extra("K\x84SE.TXT", "K\xc3\xa4se.txt")},
         "K\xc3\xa4se.txt",
         NameSource::unicode_path},
        {"field for another name",
         {.name = "K\x84SE.TXT", .extra = unicode_path_extra("OTHER", "K\xc3\xa4se.txt")},
         "K\x84SE.TXT",
         NameSource::cp437},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        kept = KeepingSink{};
        // A copy, because `stored` writes the sizes into the facts it is given and the table is
        // const.
        Facts facts = c.facts;
        keep(stored(facts, "1") + central_header("a"));
        ASSERT_EQ(kept.entries.size(), 1u);
        EXPECT_EQ(kept.entries[0].name, c.name);
        // The header's bytes must come through untouched even where the name was taken from the
        // extra field.
        EXPECT_EQ(kept.entries[0].header_name, c.facts.name);
        EXPECT_EQ(kept.entries[0].facts.name_source, c.source);
    }
}

TEST_F(WalkFacts, NamesNotMarkedAsUtf8AreDecodedFromTheCharsetChosen)
{
    constexpr std::uint16_t utf8_flag = 0x0800;
    struct Case {
        const char* what;
        Facts facts;
        std::size_t kept_bytes; // of the name, where the file ends inside it; 0: whole
        std::string name;
        NameSource source;
        bool replaced;
    };
    // With a set chosen, unflagged names are not tested for UTF-8 any more. A backslash value as
    // second byte belongs to its character. In "\x81 x\xff" the space cannot complete the first
    // byte, so it is kept and both bad bytes are replaced. A flagged but invalid name still goes
    // to code page 437, not to the set.
    const Case cases[] = {
        {"ascii", {.name = "plain.txt"}, 0, "plain.txt", NameSource::charset, false},
        {"Shift-JIS",
         {.name = "\x83\x65\x83\x58\x83\x67.txt"},
         0,
         "テスト.txt",
         NameSource::charset,
         false},
        {"a second byte of 0x5C",
         {.name = "\x95\x5c.txt"},
         0,
         "表.txt",
         NameSource::charset,
         false},
        {"bytes not valid in the set",
         {.name = "\x81 x\xff"},
         0,
         "\ufffd x\ufffd",
         NameSource::charset,
         true},
        // Valid UTF-8 without the flag is read as the set says: two
        // half-width katakana.
        {"valid UTF-8 without the flag", {.name = "\xc3\xbc"}, 0, "ﾃｼ", NameSource::charset, false},
        {"UTF-8 with the flag",
         {.name = "\xc3\xbc.txt", .flags = utf8_flag},
         0,
         "\xc3\xbc.txt",
         NameSource::utf8_by_flag,
         false},
        {"invalid UTF-8 with the flag",
         {.name = "\x83\x65", .flags = utf8_flag},
         0,
         "\x83\x65",
         NameSource::cp437,
         false},
        {"Unicode path field",
         {.name = "\x83\x65", .extra = unicode_path_extra("\x83\x65", "K\xc3\xa4se.txt")},
         0,
         "K\xc3\xa4se.txt",
         NameSource::unicode_path,
         false},
        {"cut inside a character", {.name = "ab\x83\x65"}, 3, "ab", NameSource::charset, false},
    };
    // Holds for the whole process and is not undone by `reset`, so once before the loop is enough.
    ASSERT_TRUE(name_charset_choose("CP932").ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        kept = KeepingSink{};
        Facts facts = c.facts;
        Bytes archive = stored(facts, "1") + central_header("a");
        if (c.kept_bytes != 0) {
            // Ends the file inside the name, which begins at 30. With 3 bytes kept, "ab" and a
            // lone lead byte remain: the incomplete character is dropped and does not count as
            // replaced.
            archive.resize(30 + c.kept_bytes);
        }
        keep(archive);
        ASSERT_EQ(kept.entries.size(), 1u);
        EXPECT_EQ(kept.entries[0].name, c.name);
        EXPECT_EQ(kept.entries[0].facts.name_source, c.source);
        EXPECT_EQ(kept.entries[0].facts.name_replaced, c.replaced);
    }
    // Puts the choice back, or later tests would have their names decoded from this set.
    name_charset_reset();
}

TEST_F(WalkFacts, ANameCutByTheEndOfTheFileKeepsItsEncoding)
{
    // The file ends inside the name, within a UTF-8 sequence valid so far:
    // the name is still UTF-8, not code page 437 because of its cut tail.
    struct Case {
        std::string name;
        std::size_t kept_bytes;
        NameSource source;
    };
    // Three bytes of the first name end on the lead byte of a pair, and four of the second end two
    // bytes into a character of three: both could still have become valid. The 0xFF of the third
    // can stand in no UTF-8 text, cut or not.
    const Case cases[] = {
        {"ab\xc3\xbc.txt", 3, NameSource::utf8_by_validity},
        {"\xc3\xbc\xe2\x82\xac.txt", 4, NameSource::utf8_by_validity},
        {"ab\xff\xbc.txt", 3, NameSource::cp437},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        kept = KeepingSink{};
        Facts facts{.name = c.name};
        Bytes archive = stored(facts, "1");
        // The header still tells the full length of the name, and the bytes for it run out.
        archive.resize(30 + c.kept_bytes);
        keep(archive);
        ASSERT_EQ(kept.entries.size(), 1u);
        EXPECT_EQ(kept.entries[0].header_name, c.name.substr(0, c.kept_bytes));
        EXPECT_EQ(kept.entries[0].facts.name_source, c.source);
    }
}

TEST_F(WalkFacts, CountsTheBytesRecoverySkips)
{
    Facts a{.name = "a"};
    Facts b{.name = "b"};
    options.recover = true;
    const Bytes first = stored(a, "1");
    const Bytes second = stored(b, "22");
    // The first entry is 32 bytes and the second 33. The third therefore begins at 17 + 32 + 33 +
    // 100 = 182, and 17 + 100 = 117 bytes are skipped.
    keep(Bytes(17, '#') + first + second + Bytes(100, '\0') + first + central_header("a"));
    ASSERT_EQ(kept.ends.size(), 1u);
    EXPECT_EQ(kept.ends[0].skipped, 117u);
    EXPECT_EQ(kept.ends[0].entries, 3u);
    // It is the gap between entries that counts as damage. The stub in front alone would not, as
    // the next test shows.
    EXPECT_TRUE(kept.ends[0].damaged);
    ASSERT_EQ(kept.entries.size(), 3u);
    EXPECT_EQ(kept.entries[0].facts.header_offset, 17u);
    EXPECT_EQ(kept.entries[2].facts.header_offset, 17 + first.size() + second.size() + 100);
}

TEST_F(WalkFacts, RecoveryHoldsAHeaderWhoseDataEndsPastAStreamsBuffer)
{
    // Each header's data runs past what the buffer holds: the walk reads on
    // through it and takes the header once the record after it has come.
    const Bytes stub = "#!/bin/sh\nexit 0\n";
    Facts big{.name = "big.bin", .extra = Bytes("\x99\x99\x02\x00xy", 6)};
    // One buffer's worth and 1000 bytes more. On a stream the walk cannot look ahead to the record
    // after the data and come back, so it must hold the header's facts while the buffer is used
    // for what follows.
    const Bytes data = plain_data(reader_buffer_bytes + 1000);
    // The compressed size is known and the other left to the descriptor, so 4242 can only come
    // from there.
    Facts sized_streamed{.name = "streamed.bin",
                         .flags = streamed,
                         .compressed = static_cast<std::uint32_t>(data.size())};
    // An odd method, in an entry at the very start of the stream. The walk comes to it without a
    // search and accepts it because a record follows its data.
    Facts odd{.name = "odd.bin", .method = 77};
    Facts after{.name = "after"};
    struct Case {
        const char* what;
        Bytes front;
        Bytes entry;
        std::uint64_t uncompressed;
        SizeSource from;
        std::string message;
    };
    const Case cases[] = {
        {"found after a stub", stub, stored(big, data), data.size(), SizeSource::header,
         "zipshow: -: skipped 17 bytes before the first header\n"},
        {"found, a descriptor after its data", stub,
         local_header(sized_streamed) + data + descriptor(signed_narrow, data.size(), 4242), 4242,
         SizeSource::descriptor, "zipshow: -: skipped 17 bytes before the first header\n"},
        {"reached by the chain, its fields odd", "", stored(odd, data), data.size(),
         SizeSource::header, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset();
        kept = KeepingSink{};
        options.recover = true;
        keep_stream(k.front + k.entry + stored(after, "1") + central_header("a"));
        ASSERT_EQ(kept.entries.size(), 2u);
        const EntryFacts& facts = kept.entries[0].facts;
        // Tells which facts made the entry from what sets the cases apart: the one with a
        // descriptor, the one with nothing in front, and the remaining one.
        const Facts& header = k.from == SizeSource::descriptor ? sized_streamed
                              : k.front.empty()                ? odd
                                                               : big;
        EXPECT_EQ(kept.entries[0].name, header.name);
        EXPECT_EQ(facts.header_offset, k.front.size());
        EXPECT_EQ(facts.data_offset,
                  k.front.size() + 30 + header.name.size() + header.extra.size());
        // Name and extra field have to be whole although more than a full buffer was read between
        // taking them from the header and handing them over.
        EXPECT_EQ(std::string(facts.extra.begin(), facts.extra.end()), header.extra);
        EXPECT_EQ(facts.compressed_size, data.size());
        EXPECT_EQ(facts.uncompressed_size, k.uncompressed);
        EXPECT_EQ(facts.uncompressed_from, k.from);
        EXPECT_EQ(kept.entries[1].name, "after");
        EXPECT_EQ(messages_held(), k.message);
        EXPECT_EQ(result.end, WalkEnd::closed);
        // Neither skipping a stub nor an odd header confirmed by the record behind it counts as
        // damage.
        EXPECT_FALSE(result.damaged);
    }
}
