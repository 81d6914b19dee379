// The nested listing's readers and walk: a range of a file read by position
// without moving the file, the bytes of another reader passed through, and
// those bytes inflated (to the end of the deflate stream, within a length,
// within a budget, or up to damage), each leaving the outer reader right
// after the bytes it took; and a stored archive inside a regular file listed
// in place, its large entry never read.
#include "cli/archive_walk.h"
#include "cli/forms.h"
#include "cli/testing.h"
#include "model/model.h"
#include "out/messages.h"
#include "out/testing.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "support/sinks.h"
#include "support/sources.h"
#include "support/temp_dir.h"
#include "tui/window_text.h"
#include "zip/reader.h"
#include "zip/source_range.h"
#include "zip/source_through.h"
#include "zip/walk.h"
#include "zip/walk_nested.h"

#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace
{

using Bytes = std::string;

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

// A stored entry: its local header, name and data.
Bytes stored(const std::string& name, const Bytes& data)
{
    Bytes entry;
    put32(entry, 0x04034B50);
    put16(entry, 20);
    put16(entry, 0);
    put16(entry, 0);
    put16(entry, 0);
    put16(entry, 0x5021);
    put32(entry, 0);
    put32(entry, static_cast<std::uint32_t>(data.size()));
    put32(entry, static_cast<std::uint32_t>(data.size()));
    put16(entry, static_cast<std::uint16_t>(name.size()));
    put16(entry, 0);
    return entry + name + data;
}

// A central directory header of no entry and the end record that counts
// `count` entries, the directory starting `at` in its archive: the walk
// ends there.
Bytes closing(std::uint16_t count, std::size_t at)
{
    Bytes bytes;
    put32(bytes, 0x02014B50);
    bytes += Bytes(42, '\0');
    put32(bytes, 0x06054B50);
    put32(bytes, 0);
    put16(bytes, count);
    put16(bytes, count);
    put32(bytes, 46);
    put32(bytes, static_cast<std::uint32_t>(at));
    put16(bytes, 0);
    return bytes;
}

Bytes random_bytes(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// `data` as a raw deflate stream, as ZIP stores it.
Bytes deflated(const Bytes& data)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Bytes the process has read through read(2) and pread(2) so far.
std::uint64_t bytes_read_so_far()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

class NestedReaders : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = temp_dir_make("nested");
        ASSERT_FALSE(dir.empty());
        setup_memory(memory_program_units);
        messages_reset();
        messages_hold();
    }
    void TearDown() override
    {
        for (const int fd : open_files) {
            close(fd);
        }
        messages_reset();
        temp_dir_remove(dir);
    }

    std::string write_file(const Bytes& bytes)
    {
        const std::string path = (dir / ("file" + std::to_string(files++))).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    int open_file(const Bytes& bytes)
    {
        const int fd = open(write_file(bytes).c_str(), O_RDONLY);
        open_files.push_back(fd);
        return fd;
    }

    // Everything `reader` delivers, read as the walk reads.
    static Bytes read_all(Reader& reader)
    {
        Bytes got;
        while (reader_fill(reader, 1) > 0) {
            const std::uint32_t count = reader_available(reader);
            got.append(reinterpret_cast<const char*>(reader_here(reader)), count);
            reader_consume(reader, count);
        }
        return got;
    }

    // What the parent holds from its position on.
    static Bytes rest_of(Reader& parent)
    {
        return read_all(parent);
    }

    std::unique_ptr<Reader> outer = std::make_unique<Reader>();
    std::unique_ptr<Reader> inner = std::make_unique<Reader>();
    std::filesystem::path dir;
    std::vector<int> open_files;
    int files = 0;
};

} // namespace

TEST_F(NestedReaders, ARangeIsReadByPositionAndLeavesTheFileWhereItWas)
{
    const Bytes before = random_bytes(1000, 1);
    const Bytes range = random_bytes(700 * 1024, 2);
    const int handle = open_file(before + range + "after");
    ASSERT_EQ(lseek(handle, 17, SEEK_SET), 17);
    reader_begin(*inner, source_range(handle, before.size(), range.size()));
    EXPECT_EQ(read_all(*inner), range);
    EXPECT_EQ(lseek(handle, 0, SEEK_CUR), 17);

    // A skip inside the range is a seek within it; one past its end fails.
    reader_begin(*inner, source_range(handle, before.size(), range.size()));
    ASSERT_EQ(reader_fill(*inner, 4), 4u);
    ASSERT_TRUE(reader_skip(*inner, 600 * 1024));
    EXPECT_EQ(reader_offset(*inner), 600u * 1024);
    EXPECT_EQ(read_all(*inner), range.substr(600 * 1024));
    reader_begin(*inner, source_range(handle, before.size(), range.size()));
    EXPECT_FALSE(reader_skip(*inner, range.size() + 1));
}

TEST_F(NestedReaders, ThroughTakesItsLengthAndNoMore)
{
    // Longer than a block, so that the parent reads on while the child takes.
    const Bytes taken = random_bytes(reader_block_bytes + 5000, 3);
    const Bytes rest = random_bytes(3000, 4);
    reader_begin(*outer, source_stream(open_file(taken + rest), SourceWait{}));
    ASSERT_EQ(reader_fill(*outer, 10), 10u);
    reader_begin(*inner, source_through(*outer, taken.size()));
    EXPECT_EQ(read_all(*inner), taken);
    EXPECT_EQ(inner->source.taken, taken.size());
    EXPECT_EQ(reader_offset(*outer), taken.size());
    EXPECT_EQ(rest_of(*outer), rest);
}

TEST_F(NestedReaders, InflatingStopsAtTheStreamsEndOrItsLength)
{
    const Bytes data = random_bytes(400 * 1024, 5) + Bytes(300 * 1024, 'z');
    const Bytes compressed = deflated(data);
    const Bytes rest = "PK\x07\x08 and what follows";
    Inflation* inflation = inflation_create();
    ASSERT_NE(inflation, nullptr);
    for (const bool open_length : {true, false}) {
        SCOPED_TRACE(open_length ? "open length" : "known length");
        reader_begin(*outer, test_file_source(open_file(compressed + rest)));
        InflateBudget budget{1ull << 30, false};
        reader_begin(*inner,
                     inflation_source(*outer, inflation, open_length ? 0 : compressed.size(),
                                      open_length, &budget));
        EXPECT_EQ(read_all(*inner), data);
        EXPECT_EQ(inflation_state(inflation), InflateState::ended);
        EXPECT_EQ(inner->source.taken, compressed.size());
        EXPECT_EQ(budget.left, (1ull << 30) - data.size());
        EXPECT_FALSE(budget.spent);
        EXPECT_EQ(rest_of(*outer), rest);
    }
    inflation_release(inflation);
}

TEST_F(NestedReaders, InflatingEndsAtTheBudgetAtDamageAndAtAShortLength)
{
    const Bytes data = Bytes(1 << 20, 'a');
    const Bytes compressed = deflated(data);
    Inflation* inflation = inflation_create();
    ASSERT_NE(inflation, nullptr);

    reader_begin(*outer, test_file_source(open_file(compressed)));
    InflateBudget budget{64 * 1024, false};
    reader_begin(*inner, inflation_source(*outer, inflation, compressed.size(), false, &budget));
    EXPECT_EQ(read_all(*inner), data.substr(0, 64 * 1024));
    EXPECT_EQ(inflation_state(inflation), InflateState::refused);
    EXPECT_TRUE(budget.spent);
    EXPECT_EQ(budget.left, 0u);

    // A block type of 3 is no deflate data.
    reader_begin(*outer, test_file_source(open_file("\x07garbage")));
    budget = InflateBudget{1 << 20, false};
    reader_begin(*inner, inflation_source(*outer, inflation, 8, false, &budget));
    EXPECT_EQ(read_all(*inner), "");
    EXPECT_EQ(inflation_state(inflation), InflateState::damaged);

    // The header's length ends the data before the stream does.
    reader_begin(*outer, test_file_source(open_file(compressed)));
    reader_begin(*inner,
                 inflation_source(*outer, inflation, compressed.size() / 2, false, &budget));
    EXPECT_LT(read_all(*inner).size(), data.size());
    EXPECT_EQ(inflation_state(inflation), InflateState::cut_short);
    EXPECT_EQ(reader_offset(*outer), compressed.size() / 2);
    inflation_release(inflation);
}

TEST_F(NestedReaders, AStoredArchiveInAFileIsListedInPlace)
{
    // 16 MiB inside the inner archive, which the walk seeks over both times.
    const Bytes big(16 << 20, 'b');
    const Bytes jar_entries = stored("big.bin", big) + stored("small.txt", "s");
    const Bytes jar = jar_entries + closing(2, jar_entries.size());
    const Bytes war_entries =
        stored("a.txt", "a") + stored("lib/big.jar", jar) + stored("z.txt", "z");
    const Bytes war = war_entries + closing(3, war_entries.size());
    const std::string path = write_file(war);

    StringList* list = string_list_create();
    OutputSink sink = sink_for_window(list, true);
    NestedListing listing{};
    nested_prepare(listing, nested_default_limit);
    WalkOptions options{false};
    const std::uint64_t read_before = bytes_read_so_far();
    const WalkResult result = walk_archive(*outer, sink, options, path.c_str(), &listing);
    const std::uint64_t read = bytes_read_so_far() - read_before;
    nested_release(listing);

    EXPECT_EQ(result.entries, 5u);
    EXPECT_TRUE(walk_listed_whole(result));
    // The whole paths the long window shows, from the model.
    std::vector<std::string> names;
    for (std::uint32_t item = 1; item <= model_count(); ++item) {
        std::string scratch;
        const ModelName path = window_item_path_bytes(item, scratch);
        names.emplace_back(path.bytes.begin(), path.bytes.end());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "lib/big.jar", "lib/big.jar!/big.bin",
                                               "lib/big.jar!/small.txt", "z.txt"}));
    EXPECT_EQ(messages_held(), "");
    // The headers' blocks and the top-level file's last 64 KiB (where its
    // walk checks its end) and no more: neither walk read the big entry's
    // data.
    constexpr std::uint64_t tail_read = 65557 + 20 + 56;
    EXPECT_GT(read, tail_read);
    EXPECT_LT(read, tail_read + 64u * 1024);
}

namespace
{

// A deflated entry whose sizes and CRC-32 come in a descriptor after its
// data, as a writer into a pipe leaves it.
Bytes streamed_deflated(const std::string& name, const Bytes& data)
{
    const Bytes compressed = deflated(data);
    Bytes entry;
    put32(entry, 0x04034B50);
    put16(entry, 20);
    put16(entry, 0x0008);
    put16(entry, 8);
    put16(entry, 0);
    put16(entry, 0x5021);
    put32(entry, 0);
    put32(entry, 0);
    put32(entry, 0);
    put16(entry, static_cast<std::uint16_t>(name.size()));
    put16(entry, 0);
    entry += name + compressed;
    put32(entry, 0x08074B50);
    put32(entry, static_cast<std::uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size())));
    put32(entry, static_cast<std::uint32_t>(compressed.size()));
    put32(entry, static_cast<std::uint32_t>(data.size()));
    return entry;
}

// One item the nested walk answered: an entry's whole path and its size
// (-1 unknown), or a diagnostic's text.
std::string item_text(const NestedListing& listing, WalkItem item)
{
    if (item == WalkItem::diagnostic) {
        return "! " + diagnostic_text(listing.diagnostic);
    }
    const EntryFacts& facts = *listing.facts;
    std::string path = facts.nesting != nullptr ? std::string(facts.nesting->decoded_prefix) : "";
    path.append(reinterpret_cast<const char*>(facts.name.data()), facts.name.size());
    return path + " " + (facts.uncompressed_known ? std::to_string(facts.uncompressed_size) : "?") +
           (facts.descriptor_read ? " crc " + std::to_string(facts.descriptor_crc32) : "");
}

} // namespace

TEST_F(NestedReaders, AContainersLineWaitsForItsDescriptorWithinTheHoldsLimit)
{
    // In a stream, a jar deflated with its sizes in a descriptor: its line
    // is answered once the descriptor has been read, its entries' behind it.
    const Bytes jar_entries = stored("a.class", "aaaa") + stored("b.class", "bbbbbbbb");
    // Damage after its entries: the diagnostic waits behind them too.
    const Bytes jar = jar_entries + "XXXXjunk";
    const Bytes war_entries = stored("index.html", "<html/>") +
                              streamed_deflated("lib/x.jar", jar) + stored("z.txt", "zz");
    const Bytes war = war_entries + closing(3, war_entries.size());
    const std::string crc = std::to_string(
        crc32(0, reinterpret_cast<const Bytef*>(jar.data()), static_cast<uInt>(jar.size())));
    const std::string whole = "lib/x.jar " + std::to_string(jar.size()) + " crc " + crc;
    struct Case {
        const char* what;
        std::uint64_t limit;
        std::vector<std::string> items;
    };
    const std::vector<std::string> contents = {"lib/x.jar!/a.class 4", "lib/x.jar!/b.class 8"};
    // Room for the jar and one entry behind it, not two: what is held goes
    // out as it stands, the rest after it, in order.
    const std::uint64_t two_items = 2 * sizeof(HeldItem) + 256;
    const Case cases[] = {
        {"room for all", nested_hold_limit, {"index.html 7", whole, contents[0], contents[1]}},
        {"no room", 16, {"index.html 7", "lib/x.jar ?", contents[0], contents[1]}},
        {"room for two", two_items, {"index.html 7", "lib/x.jar ?", contents[0], contents[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader_begin(*outer, source_stream(open_file(war), SourceWait{}));
        Walker walker;
        const WalkOptions options{false};
        walk_begin(walker, *outer, options);
        NestedListing listing{};
        nested_prepare(listing, nested_default_limit, c.limit);
        nested_begin(listing, walker);
        std::vector<std::string> items;
        for (WalkItem item = nested_next(listing); item != WalkItem::end;
             item = nested_next(listing)) {
            items.push_back(item_text(listing, item));
        }
        nested_release(listing);
        std::vector<std::string> expected = c.items;
        expected.push_back("! invalid signature!");
        expected.push_back("z.txt 2");
        EXPECT_EQ(items, expected);
    }
}
