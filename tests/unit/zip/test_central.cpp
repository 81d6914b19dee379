// The central directory's reader on archives built byte by byte: the records'
// fields as they were written, the place of the directory behind a prefix
// (offsets that count it or not), the end record behind a comment and before
// bytes after it, the Zip64 end records, and each kind of damage becoming a
// fault; on a regular file from the end, and forward on a pipe.
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "zip/central.h"
#include "zip/central_records.h"
#include "zip/source_file.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace zip_builder;

// A test reads one archive at a time: read_file or read_stream leaves its descriptor in `fd` and
// the result in `directory`. To read another one, close `fd` and call central_reset first, since a
// directory already read is not read again.
class Central : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = temp_dir_make("central");
        ASSERT_FALSE(dir.empty());
        central_reset(directory);
    }
    void TearDown() override
    {
        if (fd >= 0) {
            close(fd);
        }
        temp_dir_remove(dir);
    }

    // Reads the directory of `bytes` as a regular file.
    bool read_file(const Bytes& bytes)
    {
        const std::string path = (dir / "archive.zip").string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before it is opened for reading. Truncating matters in the loops, which write
        // archives of different lengths to the same path.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        fd = open(path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        return central_read_file(source_file(fd, bytes.size(), 0), directory);
    }

    // Reads `bytes` as a stream through a pipe, forward from `from`.
    bool read_stream(const Bytes& bytes, std::uint64_t from)
    {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        EXPECT_LT(bytes.size(), 60000u); // fits in the pipe without a reader
        EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // With the last write end closed, the reader meets the end of the stream after these bytes
        // instead of waiting for more.
        close(ends[1]);
        fd = ends[0];
        reader_begin(*reader, source_stream(fd, SourceWait{}));
        EXPECT_TRUE(reader_skip(*reader, from) || from == 0);
        return central_read_forward(*reader, directory);
    }

    bool has_fault(CentralFaultKind kind, const std::string& part) const
    {
        for (const CentralFault& fault : directory.faults) {
            if (fault.kind == kind && fault.detail.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::string name_of(std::size_t record) const
    {
        const auto name = central_name(directory, directory.records.at(record));
        return std::string(name.begin(), name.end());
    }

    std::filesystem::path dir;
    int fd = -1;
    CentralDirectory directory;
    std::unique_ptr<Reader> reader = std::make_unique<Reader>();
};

// A layout with the changes `change` makes.
template <typename Change> Layout layout(Change change)
{
    Layout changed;
    change(changed);
    return changed;
}

Layout zip64_layout()
{
    return layout([](Layout& l) { l.zip64 = true; });
}

std::vector<Entry> three_entries()
{
    std::vector<Entry> entries = {stored("first.txt", "hello"), stored("dir/", ""),
                                  stored("third.bin", std::string(300, 'x'))};
    // The upper 16 bits carry the Unix mode: a regular file with 0644, then a directory with 0755.
    entries[0].attributes = 0100644u << 16;
    entries[1].attributes = 040755u << 16;
    // The local header and the central record get the same values, so the entry does not
    // contradict itself. The data stays 300 stored bytes; 8 and 90000 are only what the records
    // say, and no test here unpacks them.
    entries[2].local.method = entries[2].central.method = 8;
    entries[2].local.flags = entries[2].central.flags = 0x0800;
    entries[2].local.crc = entries[2].central.crc = 0xCAFEF00D;
    entries[2].local.uncompressed = entries[2].central.uncompressed = 90000;
    entries[2].comment = "a comment";
    return entries;
}

} // namespace

TEST_F(Central, ReadsEveryFieldOfEachRecord)
{
    const Built built = build(three_entries());
    ASSERT_TRUE(read_file(built.bytes));
    EXPECT_TRUE(directory.whole);
    EXPECT_TRUE(directory.faults.empty());
    EXPECT_EQ(directory.prefix, 0);
    EXPECT_EQ(directory.start, built.directory_offset);
    EXPECT_EQ(directory.end_offset, built.end_offset);
    ASSERT_EQ(directory.records.size(), 3u);
    EXPECT_EQ(name_of(0), "first.txt");
    EXPECT_EQ(name_of(1), "dir/");
    EXPECT_EQ(name_of(2), "third.bin");
    const CentralRecord& third = directory.records[2];
    EXPECT_EQ(third.method, 8);
    EXPECT_EQ(third.flags, 0x0800);
    EXPECT_EQ(third.crc32, 0xCAFEF00Du);
    EXPECT_EQ(third.compressed_size, 300u);
    EXPECT_EQ(third.uncompressed_size, 90000u);
    EXPECT_EQ(third.comment_length, 9);
    EXPECT_EQ(third.local_offset, built.local_offsets[2]);
    // The builder's own time and date, which three_entries leaves alone. DOS times count in steps
    // of two seconds, so the even 44 survives.
    EXPECT_EQ(third.mod_time, dos_time(10, 30, 44));
    EXPECT_EQ(third.mod_date, dos_date(2021, 6, 15));
    EXPECT_EQ(directory.records[0].external_attributes >> 16, 0100644u);
    EXPECT_EQ(directory.records[1].external_attributes >> 16, 040755u);
}

TEST_F(Central, AReadIsMadeOncePerArchive)
{
    ASSERT_TRUE(read_file(build(three_entries()).bytes));
    // Emptied by hand, the records show whether the second call reads: it is given no descriptor
    // and no bytes, yet returns true and leaves them empty.
    directory.records.clear();
    EXPECT_TRUE(central_read_file(source_file(-1, 0, 0), directory));
    EXPECT_TRUE(directory.records.empty());
    central_reset(directory);
    EXPECT_FALSE(directory.tried);
}

// (what, layout, prefix expected)
struct PlaceCase {
    const char* what;
    Layout layout;
    std::int64_t prefix;
};

const PlaceCase place_cases[] = {
    {"a stub in front", layout([](Layout& l) { l.prefix = Bytes(1000, '#'); }), 1000},
    {"four bytes in front", layout([](Layout& l) { l.prefix = "\x7f\x45\x4c\x46"; }), 4},
    {"a stub and offsets that count it (zip -A)", layout([](Layout& l) {
         // These offsets already include the 777 bytes, so nothing is left to add and the prefix
         // is 0.
         l.prefix = Bytes(777, '#');
         l.offsets_count_prefix = true;
     }),
     0},
    {"a 64 KiB stub", layout([](Layout& l) { l.prefix = Bytes(65536, 's'); }), 65536},
    {"Zip64 end records behind a stub", layout([](Layout& l) {
         l.prefix = Bytes(300, '#');
         l.zip64 = true;
     }),
     300},
};

TEST_F(Central, FindsTheDirectoryBehindAPrefix)
{
    for (const PlaceCase& test : place_cases) {
        SCOPED_TRACE(test.what);
        central_reset(directory);
        const Built built = build(three_entries(), test.layout);
        ASSERT_TRUE(read_file(built.bytes));
        EXPECT_TRUE(directory.whole);
        // The streamed part runs only when the check fails, so faults[0] is not touched while the
        // list is empty.
        EXPECT_TRUE(directory.faults.empty()) << directory.faults[0].detail;
        EXPECT_EQ(directory.prefix, test.prefix);
        EXPECT_EQ(directory.start, built.directory_offset);
        for (std::size_t i = 0; i < 3; ++i) {
            std::uint64_t offset = 0;
            ASSERT_TRUE(central_local_offset(directory, directory.records[i], &offset));
            // The recorded offset with the prefix applied: behind the stub of 1000 bytes, the
            // first entry's 0 becomes 1000.
            EXPECT_EQ(offset, built.local_offsets[i]);
        }
        close(fd);
        fd = -1;
    }
}

TEST_F(Central, TheEndRecordStandsBehindItsCommentAndBeforeTrailingBytes)
{
    // A comment that quotes an end record: the real one is the one whose
    // comment reaches the end of the file.
    Bytes quoted;
    // A full end record of 22 bytes with a comment length of 0: 4 for the signature, 16 zeros, 2
    // for the length. Inside the comment four bytes, " end", follow it, so its own comment would
    // stop short of the end of the file.
    put32(quoted, 0x06054B50);
    quoted += Bytes(16, '\0');
    put16(quoted, 0);
    const Built commented =
        build(three_entries(), layout([&](Layout& l) { l.comment = "note " + quoted + " end"; }));
    ASSERT_TRUE(read_file(commented.bytes));
    EXPECT_EQ(directory.end_offset, commented.end_offset);
    EXPECT_EQ(directory.comment_length, 5 + quoted.size() + 4);
    EXPECT_EQ(directory.after_end, 0u);
    EXPECT_EQ(directory.records.size(), 3u);
    close(fd);
    central_reset(directory);

    // Here no end record's comment reaches the end of the file. The real one is still accepted,
    // and the 123 bytes left over are counted without becoming a fault.
    const Built trailing = build(three_entries(), layout([](Layout& l) {
                                     l.comment = "hi";
                                     l.after = Bytes(123, 'z');
                                 }));
    ASSERT_TRUE(read_file(trailing.bytes));
    EXPECT_EQ(directory.end_offset, trailing.end_offset);
    EXPECT_EQ(directory.after_end, 123u);
    EXPECT_TRUE(directory.faults.empty());
}

TEST_F(Central, AnEmptyArchiveHasAWholeDirectoryOfNoRecords)
{
    ASSERT_TRUE(read_file(build({}).bytes));
    EXPECT_TRUE(directory.whole);
    EXPECT_TRUE(directory.records.empty());
    EXPECT_TRUE(directory.faults.empty());
}

TEST_F(Central, Zip64FieldsOfARecordAreResolved)
{
    std::vector<Entry> entries = {stored("big.bin", "abc")};
    RecordFacts& central = entries[0].central;
    // 0xFFFFFFFF in a 32-bit field sends the reader to the Zip64 extra field, which lists
    // uncompressed size, compressed size and offset in that order. 4000000000 would fit in 32 bits
    // but is still taken from there, because the marker decides and not the value.
    central.compressed = central.uncompressed = 0xFFFFFFFF;
    central.extra = zip64_extra({5000000000ull, 4000000000ull, 3});
    entries[0].offset_override = 0xFFFFFFFF;
    ASSERT_TRUE(read_file(build(entries, zip64_layout()).bytes));
    EXPECT_TRUE(directory.zip64);
    ASSERT_EQ(directory.records.size(), 1u);
    EXPECT_TRUE(directory.records[0].zip64_record);
    EXPECT_EQ(directory.records[0].uncompressed_size, 5000000000ull);
    EXPECT_EQ(directory.records[0].compressed_size, 4000000000ull);
    EXPECT_EQ(directory.records[0].local_offset, 3u);
}

TEST_F(Central, TheUnicodePathIsTheNameShown)
{
    // The header name is 8 bytes in code page 437, the extra field's text 9 in UTF-8. Both stay
    // available: central_name still gives the header's bytes.
    const Bytes field_name = "caf\x82.txt";
    const Bytes text = "caf\xc3\xa9.txt";
    Entry entry = stored(field_name, "x");
    entry.central.extra = unicode_path_extra(field_name, text);
    ASSERT_TRUE(read_file(build({entry}).bytes));
    const auto shown = central_unicode_text(directory, directory.records.at(0));
    EXPECT_EQ(std::string(shown.begin(), shown.end()), text);
    EXPECT_EQ(name_of(0), field_name);
}

// (what, archive, fault kind, a part of its detail, records read, found)
struct DamageCase {
    const char* what;
    Bytes bytes;
    CentralFaultKind kind;
    const char* detail;
    std::size_t records;
    // Whether a directory was found at all, which is what the read returns. It can be true
    // together with a fault.
    bool found;
};

Bytes without_central_bytes(std::size_t count)
{
    // The end record kept, the last `count` bytes of the directory cut out.
    Built built = build(three_entries());
    // The bytes go from just before the end record, which moves up but still states the old size
    // and offset. The third record ends with a 9-byte name and a 9-byte comment, so cutting 20
    // reaches into its fixed part.
    built.bytes.erase(built.end_offset - count, count);
    return built.bytes;
}

Bytes record_past_end()
{
    // The second record's name length runs it past the directory's end.
    Built built = build(three_entries());
    const std::size_t second = built.directory_offset + 46 + 9; // past "first.txt"
    // Byte 29 is the high byte of the name length. "dir/" has length 4, so it becomes 0x4004, or
    // 16388 bytes, far more than the directory holds.
    built.bytes[second + 29] = '\x40';
    return built.bytes;
}

std::vector<DamageCase> damage_cases()
{
    return {
        {"no end record", "just some text\n", CentralFaultKind::damaged, "no end record", 0, false},
        {"a directory cut short", without_central_bytes(20), CentralFaultKind::damaged,
         "record 3 at offset", 2, true},
        {"more entries counted than held",
         build(three_entries(), layout([](Layout& l) { l.count_shift = 2; })).bytes,
         CentralFaultKind::damaged, "counts 5 entries, the directory holds 3", 3, true},
        {"a size past the start of the file",
         build(three_entries(), layout([](Layout& l) { l.size_shift = 1000000; })).bytes,
         CentralFaultKind::damaged, "would run past its end records", 3, true},
        {"an offset past the end of the file",
         build(three_entries(), layout([](Layout& l) {
                   // Both ways to the directory have to miss. Counting the size back from the end
                   // record lands one byte early, and the recorded offset lies about 1 GiB past
                   // the file.
                   l.prefix = "ab";
                   l.size_shift = 1;
                   l.offset_shift = 1 << 30;
               }))
             .bytes,
         CentralFaultKind::damaged, "no central directory header", 0, false},
        {"a record past the directory's end", record_past_end(), CentralFaultKind::damaged,
         "record 2 at offset", 1, true},
        {"Zip64 counts that disagree",
         build(three_entries(), layout([](Layout& l) {
                   l.zip64 = true;
                   l.zip64_count_shift = 1;
               }))
             .bytes,
         CentralFaultKind::damaged, "counts 4 entries, the directory holds 3", 3, true},
        {"a locator that points elsewhere",
         build(three_entries(), layout([](Layout& l) {
                   // A wrong locator does not stop the reader: it still finds all three records
                   // and reports the difference.
                   l.zip64 = true;
                   l.locator_shift = 7;
               }))
             .bytes,
         CentralFaultKind::zip64_differs, "the locator names offset", 3, true},
    };
}

TEST_F(Central, DamageBecomesAFaultWithinTheFile)
{
    for (const DamageCase& test : damage_cases()) {
        SCOPED_TRACE(test.what);
        central_reset(directory);
        EXPECT_EQ(read_file(test.bytes), test.found);
        EXPECT_TRUE(has_fault(test.kind, test.detail))
            << (directory.faults.empty() ? "no fault" : directory.faults[0].detail);
        EXPECT_EQ(directory.records.size(), test.records);
        close(fd);
        fd = -1;
    }
}

TEST_F(Central, TheZip64EndRecordMustAgreeWithTheEndRecord)
{
    Built built = build(three_entries(), zip64_layout());
    // The end record's count, 0xFFFF as written, set to a count of its own.
    built.bytes[built.end_offset + 10] = 7;
    // The count is little-endian, so this clears its high byte. With 7 in place of the 0xFFFF
    // marker, the two records disagree; the Zip64 one wins and three records are read.
    built.bytes[built.end_offset + 11] = 0;
    ASSERT_TRUE(read_file(built.bytes));
    EXPECT_TRUE(has_fault(CentralFaultKind::zip64_differs, "entry count is 7"));
    EXPECT_EQ(directory.records.size(), 3u);
}

TEST_F(Central, ReadsForwardOnAStream)
{
    const Built built = build(three_entries(), layout([](Layout& l) {
                                  l.zip64 = true;
                                  l.comment = "zz";
                                  l.after = "tail";
                              }));
    // Skips to the directory first, as the forward reader starts at its first record. It then goes
    // on through the end records to count the 2 comment bytes and the 4 after them.
    ASSERT_TRUE(read_stream(built.bytes, built.directory_offset));
    EXPECT_TRUE(directory.whole);
    EXPECT_TRUE(directory.faults.empty()) << directory.faults[0].detail;
    EXPECT_TRUE(directory.zip64);
    EXPECT_EQ(directory.records.size(), 3u);
    EXPECT_EQ(name_of(2), "third.bin");
    EXPECT_EQ(directory.comment_length, 2);
    EXPECT_EQ(directory.after_end, 4u);
    EXPECT_EQ(directory.prefix, 0);
}

TEST_F(Central, AStreamThatEndsInsideItsDirectoryIsDamaged)
{
    const Built built = build(three_entries());
    // The cut takes the end record and the directory's last 10 bytes, one more than the third
    // record's comment. The read still returns true, with the two complete records kept and
    // `whole` false.
    ASSERT_TRUE(read_stream(built.bytes.substr(0, built.end_offset - 10), built.directory_offset));
    EXPECT_FALSE(directory.whole);
    EXPECT_TRUE(has_fault(CentralFaultKind::damaged, "cut short"));
    EXPECT_EQ(directory.records.size(), 2u);
}
