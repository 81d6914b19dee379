// The model: every field of an entry kept as the facts gave it, names of
// every kind and the containers' paths of nested entries, the view as facts
// that each plain form formats as it formats the walk's own facts (archives
// built byte by byte and walked), more entries than a string list holds, the
// cut of hostile names past the arena's budget, and the memory an entry
// takes.
#include "cli/archive_walk.h"
#include "model/model.h"
#include "out/entry_path.h"
#include "out/long_form.h"
#include "out/plain_output.h"
#include "out/short_form.h"
#include "out/verbose_form.h"
#include "support/sources.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "zip/walk.h"
#include "zip/walk_nested.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace
{

// The span borrows the caller's bytes and copies nothing, so the text must outlive every use of
// it.
std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(std::span<const std::uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The model is state shared by the whole process. Resetting it before each test makes numbering
// start at 1, and resetting it afterwards leaves no entries for the next test.
class Model : public testing::Test
{
  protected:
    void SetUp() override
    {
        model_reset();
    }
    void TearDown() override
    {
        model_reset();
    }
};

// Facts with a value in every field the model keeps, each case another.
struct FactsCase {
    // Printed by SCOPED_TRACE when a check on this case fails.
    const char* what;
    EntryFacts facts;
};

// Starts from zeroed facts, so a test sets only the fields it is about. Both name spans point into
// the caller's text, which must live until the model has taken the entry.
EntryFacts facts_named(std::string_view name, NameSource source)
{
    EntryFacts facts{};
    facts.name = bytes_of(name);
    facts.header_name = facts.name;
    facts.name_source = source;
    facts.fields_whole = true;
    return facts;
}

// Each case is a copy of an earlier one with some fields changed, so the order of the blocks
// matters. The names are string literals, so the spans inside the facts stay valid after the
// return.
std::vector<FactsCase> facts_cases()
{
    EntryFacts plain = facts_named("readme.txt", NameSource::cp437);
    plain.name_printable = true;
    plain.compressed_size = 1234;
    plain.uncompressed_size = 5678;
    plain.compressed_known = plain.uncompressed_known = true;
    plain.version_needed = 20;
    plain.flags = 0x0002;
    plain.method = 8;
    plain.mod_time = 0x6B3C;
    plain.mod_date = 0x5A2F;
    plain.crc32 = 0xDEADBEEF;
    plain.header_offset = 96;
    // The local header's 30 fixed bytes and the 10 of "readme.txt" put the data at 136.
    plain.data_offset = 96 + 30 + 10;

    EntryFacts huge = plain;
    // The two sizes differ by one, so a model that swapped them would fail the test. Neither fits
    // in 32 bits.
    huge.compressed_size = ~0ull - 1;
    huge.uncompressed_size = ~0ull;
    huge.compressed_from = huge.uncompressed_from = SizeSource::zip64;
    huge.zip64_record = true;
    huge.header_offset = (1ull << 40) + 3;
    // The extra 20 bytes are a zip64 field: 4 of id and length, then two sizes of 8 bytes.
    huge.data_offset = huge.header_offset + 30 + 10 + 20;
    huge.mode_known = true;
    // Octal: a symbolic link with all permission bits, so the file type bits have to be kept as
    // well.
    huge.mode = 0120777;
    huge.mtime_source = TimeSource::extended;
    huge.mtime = -86400; // before 1970: the field is signed

    // Streamed: the descriptor's CRC-32 and sizes.
    EntryFacts streamed = plain;
    streamed.flags = entry_flag_descriptor | entry_flag_encrypted;
    // The header's CRC-32 is 0 and the descriptor's is not, so the test can tell which of the two
    // the model kept.
    streamed.crc32 = 0;
    streamed.descriptor_read = true;
    streamed.descriptor_crc32 = 0x01020304;
    streamed.compressed_from = streamed.uncompressed_from = SizeSource::descriptor;

    // Its descriptor never came: neither sizes nor CRC-32 are known.
    EntryFacts open = streamed;
    // The descriptor flag is still set, copied from the case above; only the mark that it was read
    // is gone.
    open.descriptor_read = false;
    open.descriptor_crc32 = 0;
    open.compressed_size = open.uncompressed_size = 0;
    open.compressed_known = open.uncompressed_known = false;
    open.compressed_from = open.uncompressed_from = SizeSource::header;
    open.fields_whole = false;

    // A header whose name and extra fields take more than 64 KiB.
    EntryFacts far = plain;
    far.header_offset = 7;
    // Name and extra fields take 70000 bytes here, so the data begins 70030 bytes after its
    // header, a distance that 16 bits can't hold.
    far.data_offset = 7 + 30 + 65535 + 4465;

    // Built from fresh facts, not from the plain entry, so its sizes stay 0 and unknown. The name
    // ends in U+FFFD, as a replaced character does.
    EntryFacts replaced = facts_named("caf\xef\xbf\xbd", NameSource::charset);
    replaced.name_replaced = true;
    replaced.flags = entry_flag_utf8;
    replaced.method = 99;
    replaced.mtime_source = TimeSource::ntfs;
    replaced.mtime = (1ll << 40) + 5;
    return {{"a plain entry", plain},
            {"sizes and offsets past 32 bits, a mode", huge},
            {"streamed, its descriptor read", streamed},
            {"streamed, its descriptor not come", open},
            {"its data past 64 KiB of header", far},
            {"decoded from a character set", replaced}};
}

TEST_F(Model, EveryFieldIsKeptAsTheFactsGaveIt)
{
    const std::vector<FactsCase> cases = facts_cases();
    // All cases are appended before the first is read back, so a later entry that disturbed an
    // earlier one would show.
    for (const FactsCase& c : cases) {
        model_append(c.facts);
    }
    ASSERT_EQ(model_count(), cases.size());
    for (std::uint32_t number = 1; number <= cases.size(); ++number) {
        // Entries are numbered from 1 and the vector from 0.
        const EntryFacts& given = cases[number - 1].facts;
        SCOPED_TRACE(cases[number - 1].what);
        const ModelEntry entry = model_entry(number);
        EXPECT_EQ(entry.uncompressed_size, given.uncompressed_size);
        EXPECT_EQ(entry.compressed_size, given.compressed_size);
        EXPECT_EQ(entry.header_offset, given.header_offset);
        EXPECT_EQ(entry.data_offset, given.data_offset);
        // An entry has one CRC-32 field: the descriptor's value where a descriptor was read,
        // otherwise the header's. The streamed case must give 0x01020304, not 0.
        EXPECT_EQ(entry.crc32, given.descriptor_read ? given.descriptor_crc32 : given.crc32);
        EXPECT_EQ(entry.method, given.method);
        EXPECT_EQ(entry.flags, given.flags);
        EXPECT_EQ(entry.mod_time, given.mod_time);
        EXPECT_EQ(entry.mod_date, given.mod_date);
        // A mode that isn't known reads as 0.
        EXPECT_EQ(entry.mode, given.mode_known ? given.mode : 0);
        EXPECT_EQ(entry.mtime_source, given.mtime_source);
        // A time is kept only when it came from an extra field; with the DOS source the date and
        // time fields carry it and this one is 0.
        EXPECT_EQ(entry.mtime, given.mtime_source != TimeSource::dos ? given.mtime : 0);
        EXPECT_EQ(entry.name_source, given.name_source);
        EXPECT_EQ(entry.depth, 0);
        EXPECT_EQ(entry.nesting, 0u);
        EXPECT_EQ(entry.verdict, 0);
        EXPECT_EQ(entry.uncompressed_known, given.uncompressed_known);
        EXPECT_EQ(entry.compressed_known, given.compressed_known);
        EXPECT_EQ(entry.crc_known, entry_crc_known(given));
        EXPECT_EQ(entry.descriptor_read, given.descriptor_read);
        EXPECT_EQ(entry.zip64_record, given.zip64_record);
        EXPECT_EQ(entry.mode_known, given.mode_known);
        EXPECT_EQ(entry.name_replaced, given.name_replaced);
        EXPECT_EQ(entry.name_printable, given.name_printable);
        EXPECT_EQ(entry.fields_whole, given.fields_whole);
        EXPECT_FALSE(model_name(number).cut);

        // The second half goes the other way: the facts rebuilt from the model must equal those
        // given.
        const EntryFacts view = model_facts(number);
        // Compared as text because the view's span points to other storage than the given one.
        EXPECT_EQ(text_of(view.name), text_of(given.name));
        EXPECT_EQ(view.name_source, given.name_source);
        EXPECT_EQ(view.name_replaced, given.name_replaced);
        EXPECT_EQ(view.name_printable, given.name_printable);
        EXPECT_EQ(view.fields_whole, given.fields_whole);
        EXPECT_EQ(view.compressed_size, given.compressed_size);
        EXPECT_EQ(view.uncompressed_size, given.uncompressed_size);
        EXPECT_EQ(view.compressed_known, given.compressed_known);
        EXPECT_EQ(view.uncompressed_known, given.uncompressed_known);
        EXPECT_EQ(view.zip64_record, given.zip64_record);
        EXPECT_EQ(view.descriptor_read, given.descriptor_read);
        EXPECT_EQ(view.flags, given.flags);
        EXPECT_EQ(view.method, given.method);
        EXPECT_EQ(view.mod_time, given.mod_time);
        EXPECT_EQ(view.mod_date, given.mod_date);
        // The CRC-32 is compared through the helpers, not field by field, so the view is free to
        // hold it in either of the two CRC fields.
        EXPECT_EQ(entry_crc_known(view), entry_crc_known(given));
        EXPECT_EQ(entry_crc(view), entry_crc(given));
        EXPECT_EQ(view.header_offset, given.header_offset);
        EXPECT_EQ(view.data_offset, given.data_offset);
        EXPECT_EQ(view.mode_known, given.mode_known);
        EXPECT_EQ(view.mtime_source, given.mtime_source);
        // Compared with the entry, checked above, because a given time is not kept when its source
        // is DOS.
        EXPECT_EQ(view.mtime, entry.mtime);
        EXPECT_EQ(view.nesting, nullptr);
    }
}

// A mode is known where the walk read the directory: for every entry, or
// from one on.
TEST_F(Model, ModesFromTheFirstEntryOrFromOneLater)
{
    for (const std::uint32_t first : {1u, 3u}) {
        SCOPED_TRACE(first);
        // SetUp runs once per test, not once per round, so the second round needs its own reset.
        model_reset();
        for (std::uint32_t n = 1; n <= 5; ++n) {
            EntryFacts facts = facts_named("f", NameSource::cp437);
            // Entry 4 never has a mode, which leaves a gap after known ones. With first = 3 only
            // entries 3 and 5 have one; with first = 1, entries 1, 2, 3 and 5.
            facts.mode_known = n >= first && n != 4;
            // Set even where the mode is marked unknown, so the model must give 0 there and not
            // pass this value through. Adding n makes each mode different, so one read from a
            // neighbour's place fails.
            facts.mode = static_cast<std::uint16_t>(0100600 + n);
            model_append(facts);
        }
        for (std::uint32_t n = 1; n <= 5; ++n) {
            const bool known = n >= first && n != 4;
            EXPECT_EQ(model_entry(n).mode_known, known) << n;
            EXPECT_EQ(model_entry(n).mode, known ? 0100600 + n : 0) << n;
            EXPECT_EQ(model_facts(n).mode, known ? 0100600 + n : 0) << n;
        }
    }
}

TEST_F(Model, NamesOfEveryKindComeBackWithHowToReadThem)
{
    // 196605 bytes, a length that doesn't fit in 16 bits.
    const std::string longest(3 * 65535, 'n'); // a charset's longest decoded name
    const struct {
        std::string name;
        NameSource source;
        bool utf8;
    } cases[] = {
        // Longer than the arena's first block: into the next.
        {longest, NameSource::charset, true},
        {"K\x84SE\x01\x7f.TXT", NameSource::cp437, false},
        {"\xc3\xa9t\xc3\xa9", NameSource::utf8_by_flag, true},
        {"\xe4\xb8\xad.txt", NameSource::utf8_by_validity, true},
        {"\xe2\x82\xac", NameSource::unicode_path, true},
        {"\xe3\x83\x86\xef\xbf\xbd", NameSource::charset, true},
        {"", NameSource::cp437, false},
        {std::string("a\0b", 3), NameSource::cp437, false},
        {longest, NameSource::charset, true},
    };
    for (const auto& c : cases) {
        model_append(facts_named(c.name, c.source));
    }
    for (std::uint32_t number = 1; number <= std::size(cases); ++number) {
        SCOPED_TRACE(number);
        const ModelName name = model_name(number);
        // Compared by length, not up to a NUL: the name "a\0b" must come back with all 3 bytes,
        // and the empty name as empty.
        EXPECT_EQ(text_of(name.bytes), cases[number - 1].name);
        // Of the sources listed here, only cp437 is read as code page 437; the others hold UTF-8.
        EXPECT_EQ(name.utf8, cases[number - 1].utf8);
        EXPECT_FALSE(name.cut);
        EXPECT_EQ(model_containers(number), "");
    }
}

TEST_F(Model, NestedEntriesKeepTheirContainersPathOncePerArchive)
{
    // The nestings below refer to these strings and the facts point to the nestings, so all of
    // them are declared outside the loops that use them.
    const std::string containers[] = {"lib/a.jar!/", "lib/a.jar!/b.jar!/", "lib/c.jar!/"};
    const std::uint8_t depths[] = {1, 2, 1};
    EntryNesting nestings[3];
    for (int k = 0; k < 3; ++k) {
        // Only the third container is marked stray, so the flag has to follow its own archive.
        nestings[k] = EntryNesting{depths[k], {}, containers[k], "", "", k == 2};
    }
    // The jar, two entries in it, one in a jar inside it, one more in the
    // first, then another jar's and the top level again.
    const struct {
        const char* name;
        int nesting; // -1: the top level
    } walked[] = {{"lib/a.jar", -1}, {"x.class", 0}, {"y.class", 0}, {"z.class", 1},
                  {"w.class", 0},    {"v.class", 2}, {"end.txt", -1}};
    for (const auto& entry : walked) {
        EntryFacts facts = facts_named(entry.name, NameSource::cp437);
        facts.nesting = entry.nesting >= 0 ? &nestings[entry.nesting] : nullptr;
        model_append(facts);
    }
    for (std::uint32_t number = 1; number <= std::size(walked); ++number) {
        SCOPED_TRACE(walked[number - 1].name);
        const int nesting = walked[number - 1].nesting;
        const std::string expected = nesting >= 0 ? containers[nesting] : "";
        EXPECT_EQ(model_containers(number), expected);
        EXPECT_EQ(model_entry(number).depth, nesting >= 0 ? depths[nesting] : 0);
        const EntryFacts view = model_facts(number);
        EXPECT_EQ(entry_depth(view), nesting >= 0 ? depths[nesting] : 0);
        // The whole path as the long forms write it.
        std::string path(entry_path_room(view, 1 << 20), '\0');
        // The buffer was sized by the room the path may need; this trims it to the bytes written.
        path.resize(entry_path_to_utf8(view, path.data(), 1 << 20));
        EXPECT_EQ(path, expected + walked[number - 1].name);
        // A top-level view has no nesting to look at, so the flag is checked for nested entries
        // only.
        if (nesting >= 0) {
            EXPECT_EQ(view.nesting->stray, nestings[nesting].stray);
        }
    }
    // Entries of the same archive share its path, not a copy each; the
    // first archive's again after the inner one is another stretch of it.
    EXPECT_EQ(model_entry(2).nesting, model_entry(3).nesting);
    // Equal pointers, not just equal text: entries 2 and 3 read the same stored path.
    EXPECT_EQ(model_containers(2).data(), model_containers(3).data());
    EXPECT_NE(model_entry(3).nesting, model_entry(4).nesting);
    // Entry 5 is back in the first jar, right after the inner jar's entry 4, and must not inherit
    // its nesting.
    EXPECT_NE(model_entry(4).nesting, model_entry(5).nesting);
    EXPECT_NE(model_entry(5).nesting, model_entry(6).nesting);
}

// The lines each plain form writes for `facts`, and its path in code page
// 437 as the windows' cells take it.
std::string forms_of(const EntryFacts& facts)
{
    // The forms write to standard output, so it is captured. The sinks are made anew on each call,
    // so nothing carries over from one entry to the next and the text depends on the facts alone.
    testing::internal::CaptureStdout();
    PlainShortSink plain_short{};
    sink_entry(plain_short, facts);
    PlainLongSink plain_long{false, false};
    sink_entry(plain_long, facts);
    PlainVerboseSink verbose{false, false, {}, {}, 0};
    sink_entry(verbose, facts);
    // Output still waiting in the buffer would miss this capture and turn up in a later one, so
    // the flush comes before the captured text is taken.
    plain_output_flush();
    std::string lines = testing::internal::GetCapturedStdout();
    std::string cells(4 * 65536 + 64, '\0');
    // The call returns how many cells it wrote; without the trim the unused zero bytes would be
    // part of the comparison.
    cells.resize(
        entry_path_to_cp437(facts, reinterpret_cast<std::uint8_t*>(cells.data()), cells.size()));
    return lines + cells;
}

// A sink that keeps each entry in the model, and what the forms make of the
// walk's own facts.
struct FormsSink {
    // One string per entry in the order walked, so forms[n - 1] belongs to entry n of the model.
    std::vector<std::string> forms;
};

// The walk calls these for any sink; this one has nothing to do at an archive's start or end.
void sink_archive_begins(FormsSink&, std::string_view) {}
void sink_archive_ends(FormsSink&, const WalkResult&) {}
void sink_entry(FormsSink& sink, const EntryFacts& facts)
{
    // One string is pushed for each entry appended. Skipping either step would shift every later
    // comparison.
    sink.forms.push_back(forms_of(facts));
    model_append(facts);
}

using zip_builder::Bytes;

// Builds a Unicode path extra field: id, length, version 1, the CRC-32 of the header's name, then
// the UTF-8 name. The CRC ties the field to that name, so header_name must be exactly the name in
// the entry's header.
Bytes unicode_path(const std::string& header_name, const std::string& text)
{
    Bytes extra;
    zip_builder::put16(extra, 0x7075);
    // The length counts what follows it: 1 byte of version, 4 of CRC-32 and the text. The 10-byte
    // name used below gives 15.
    zip_builder::put16(extra, 5 + text.size());
    extra += '\x01';
    zip_builder::put32(extra, crc32(0, reinterpret_cast<const Bytef*>(header_name.data()),
                                    static_cast<uInt>(header_name.size())));
    return extra + text;
}

// An archive of entries of many kinds; inside it a stored jar (-R).
Bytes archive_of_every_kind()
{
    using zip_builder::stored;
    std::vector<zip_builder::Entry> inner{stored("org/x/Lookup.class", "class"),
                                          stored("K\x84SE.TXT", "k")};
    // These four and the five added below make nine top-level entries; the jar among them holds
    // two more. One name is 309 bytes long and one is made of control characters, which the forms
    // have to deal with.
    std::vector<zip_builder::Entry> entries{
        stored("readme.txt", "hello"), stored("lib/a.jar", zip_builder::build(inner).bytes),
        stored(std::string(300, 'd') + "/deep.txt", "d"), stored("\x01\x1b[2J\x7f", "c")};
    zip_builder::Entry utf8 = stored("\xc3\xa9t\xc3\xa9", "u");
    // Only the header says encrypted and method 99; the data is still one plain byte. The walk
    // lists entries and doesn't unpack them.
    utf8.local.flags = entry_flag_utf8 | entry_flag_encrypted;
    utf8.local.method = 99;
    entries.push_back(utf8);
    zip_builder::Entry unicode = stored("old-name", "p");
    unicode.local.extra = unicode_path("old-name", "\xe4\xb8\xad\xe6\x96\x87.txt");
    entries.push_back(unicode);
    zip_builder::Entry wide = stored("wide.bin", "w");
    // All ones in both 32-bit sizes send the reader to the zip64 field, which gives the real
    // sizes, 1 and 1.
    wide.local.compressed = wide.local.uncompressed = 0xFFFFFFFF;
    wide.local.extra = zip_builder::zip64_extra({1, 1});
    entries.push_back(wide);
    // Streamed and empty: its descriptor's CRC-32 is 0, and known.
    zip_builder::Entry empty = stored("empty.log", "");
    empty.local.flags = entry_flag_descriptor;
    empty.local.crc = 0;
    // The descriptor stands where data would: its signature, then CRC-32, compressed size and
    // uncompressed size, 4 bytes each and all three 0.
    zip_builder::put32(empty.data, 0x08074B50);
    zip_builder::put32(empty.data, 0);
    zip_builder::put32(empty.data, 0);
    zip_builder::put32(empty.data, 0);
    entries.push_back(empty);
    zip_builder::Entry deflated = stored("packed.txt", "zz");
    deflated.local.method = 8;
    deflated.local.flags = 4;
    // A claimed size that differs from the two bytes of data, so the forms have two different
    // sizes to show.
    deflated.local.uncompressed = 70000;
    entries.push_back(deflated);
    for (zip_builder::Entry& entry : entries) {
        // The central record is copied after all edits above, so flags, sizes and extra fields
        // agree in both places. An edit made after this loop would reach only the local header.
        entry.central = entry.local;
    }
    return zip_builder::build(entries).bytes;
}

TEST_F(Model, EveryFormFormatsTheViewAsItFormatsTheWalksFacts)
{
    const std::filesystem::path dir = temp_dir_make("model");
    ASSERT_FALSE(dir.empty());
    const std::string path = (dir / "kinds.zip").string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is opened below.
    std::ofstream(path, std::ios::binary) << archive_of_every_kind();
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "-R" : "top level");
        model_reset();
        FileHandle handle = 0;
        ArchiveSource source = ArchiveSource::regular_file;
        ASSERT_EQ(file_open_archive(&handle, path.c_str(), false, &source, nullptr), 1);
        auto reader = std::make_unique<Reader>();
        reader_begin(*reader, test_file_source(handle));
        const WalkOptions options{false};
        Walker walker;
        walk_begin(walker, *reader, options);
        FormsSink sink;
        NestedListing listing{};
        if (nested) {
            // The listing is prepared before the nested walk and released after it; the plain walk
            // needs neither.
            nested_prepare(listing, nested_default_limit);
            nested_walk_into(listing, walker, sink, path);
            nested_release(listing);
        } else {
            walk_into(walker, sink, path);
        }
        // The file is closed before the model is read, so the views can rest only on what the
        // model kept.
        file_close(handle);
        // Nine entries at the top level. With nesting the jar is still listed itself, and its two
        // entries come on top: 11.
        ASSERT_EQ(sink.forms.size(), nested ? 11u : 9u);
        ASSERT_EQ(model_count(), sink.forms.size());
        for (std::uint32_t number = 1; number <= model_count(); ++number) {
            SCOPED_TRACE(number);
            // The same formatting runs on the model's view and, earlier, on the walk's own facts.
            // Any field a form uses that the view lost shows as a difference in the text.
            EXPECT_EQ(forms_of(model_facts(number)), sink.forms[number - 1]);
        }
    }
    temp_dir_remove(dir);
}

TEST_F(Model, HoldsMoreEntriesThanAStringList)
{
    constexpr std::uint32_t count = 200000;
    for (std::uint32_t n = 1; n <= count; ++n) {
        // The string is gone after each round, so the names read back later must be the model's
        // own copies.
        const std::string name = "entry" + std::to_string(n);
        EntryFacts facts = facts_named(name, NameSource::cp437);
        facts.uncompressed_size = n;
        facts.header_offset = 64ull * n;
        // The append returns the new entry's number, which runs from 1 without gaps.
        ASSERT_EQ(model_append(facts), n);
    }
    ASSERT_EQ(model_count(), count);
    // A second pass after all the appends, so growth of the store must leave early entries
    // readable.
    for (std::uint32_t n = 1; n <= count; ++n) {
        ASSERT_EQ(model_entry(n).uncompressed_size, n);
        ASSERT_EQ(model_entry(n).header_offset, 64ull * n);
        ASSERT_EQ(text_of(model_name(n).bytes), "entry" + std::to_string(n));
    }
}

TEST_F(Model, PastItsBudgetLongNamesKeepTheirFirstBytes)
{
    const std::string big(60000, 'b');
    std::uint32_t whole = 0;
    // The bound is twice the budget, so the loop ends even if the model never cuts a name; the
    // assertion after it then fails.
    while (whole < 2 * model_whole_bytes / big.size()) {
        model_append(facts_named(big, NameSource::cp437));
        ++whole;
        if (model_name(whole).cut) {
            break;
        }
        ASSERT_EQ(model_name(whole).bytes.size(), big.size());
    }
    // The first one past the budget keeps 255 bytes, marked cut.
    const ModelName cut = model_name(whole);
    ASSERT_TRUE(cut.cut);
    EXPECT_EQ(cut.bytes.size(), model_cut_bytes);
    // The cut begins exactly where the budget is used up. If the tenth name were the first one
    // cut, the nine before it, 540000 bytes, would have reached the budget, and the first eight,
    // 480000 bytes, would not.
    EXPECT_GE((whole - 1) * big.size(), model_whole_bytes);
    EXPECT_LT((whole - 2) * big.size(), model_whole_bytes);
    // A UTF-8 name is cut before a character, a short name is whole.
    const std::string euros = std::string(254, 'e') + "\xe2\x82\xac" + std::string(100, 'e');
    model_append(facts_named(euros, NameSource::utf8_by_flag));
    EXPECT_EQ(text_of(model_name(model_count()).bytes), std::string(254, 'e'));
    model_append(facts_named("short.txt", NameSource::cp437));
    EXPECT_EQ(text_of(model_name(model_count()).bytes), "short.txt");
    EXPECT_FALSE(model_name(model_count()).cut);
    // The last but one is the name with the euro sign: a name that lost bytes is marked, the short
    // one after it isn't.
    EXPECT_TRUE(model_name(model_count() - 1).cut);
}

// Resident memory of the process, in bytes.
std::size_t resident_bytes()
{
    // The first number in this file is the total size and the second the resident part, both in
    // pages, so two are read and the second is scaled by the page size.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(Model, AMillionEntriesStayLean)
{
    constexpr std::uint32_t count = 1000000;
    // The names are made before the first measurement, so their memory isn't counted as the
    // model's.
    std::vector<std::string> names;
    names.reserve(count);
    for (std::uint32_t n = 0; n < count; ++n) {
        char name[16];
        // Six digits are enough up to 999999, so every name has 11 characters and fits the buffer
        // with its NUL.
        std::snprintf(name, sizeof name, "f%06u.txt", n);
        names.emplace_back(name);
    }
    const std::size_t before = resident_bytes();
    for (std::uint32_t n = 0; n < count; ++n) {
        EntryFacts facts = facts_named(names[n], NameSource::cp437);
        facts.name_printable = true;
        facts.uncompressed_size = n;
        model_append(facts);
    }
    const std::size_t grown = resident_bytes() - before;
    // A record of 32 bytes and an 11-byte name after its length, in regions
    // of 2 MiB; the pages the process holds for them (and, under the
    // sanitizers, an eighth more for their shadow) well under the 150 bytes
    // an entry may take.
    EXPECT_LE(model_bytes(), count * 48ull);
    // The lower bound guards the measurement itself: growth below the 32 bytes of each record
    // would mean the records weren't counted.
    EXPECT_GE(grown, count * 32ull);
    EXPECT_LE(grown, count * 60ull);
    RecordProperty("model_bytes_per_entry", std::to_string(model_bytes() / count));
    RecordProperty("resident_bytes_per_entry", std::to_string(grown / count));
    // Numbers start at 1 and n at 0, so the last entry holds count - 1.
    EXPECT_EQ(model_entry(count).uncompressed_size, count - 1);
}

} // namespace
