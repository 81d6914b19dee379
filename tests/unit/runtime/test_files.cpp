// The file layer on temporary files: reads that write only what they deliver,
// seeks and skips at and past the end, the six open modes, and the names
// that are not regular files.
#include "runtime/files.h"
#include "support/temp_dir.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// A handle set to this value before an open shows whether a refused open wrote to it.
constexpr FileHandle untouched = 0xBEEF;
// Buffers hold this value before a read, so a byte that was not delivered still shows 0xAA
// afterwards.
constexpr unsigned char filler = 0xAA;

// Every test gets a fresh directory, and the three helpers resolve their names against it, so the
// tests share no files. The directory is removed after the test body, even when an assertion ended
// that body early.
class Files : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = temp_dir_make("files");
        // A fatal failure here keeps the test body from running. With an empty path, dir / name
        // would be a name relative to the current directory.
        ASSERT_FALSE(dir.empty());
        // A FIFO or device that made an open block would hang the test
        // instead of failing it.
        alarm(30);
    }
    void TearDown() override
    {
        // The alarm belongs to the process, so one left pending would end whichever later test was
        // running when it fired.
        alarm(0);
        temp_dir_remove(dir);
    }

    std::string path(const std::string& name) const
    {
        return (dir / name).string();
    }
    void put(const std::string& name, const std::string& bytes) const
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // bytes are in the file before the test opens it. An existing file is replaced.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string contents(const std::string& name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        // A missing file also gives an empty string, so a test that must tell missing from empty
        // asks the file system as well.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
};

// Bytes 0, 1, 2, ... as a file's contents, so every offset can be checked.
std::string counting(std::size_t size)
{
    std::string bytes(size, '\0');
    // The values run 3, 10, 17 and so on modulo 256. As 7 is odd, a value returns only after 256
    // bytes, and a read that is off by a few bytes cannot match.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

} // namespace

TEST_F(Files, ReadsWriteOnlyTheDeliveredBytes)
{
    const std::string data = counting(40);
    put("f", data);
    FileHandle h = untouched;
    ASSERT_EQ(file_open(&h, path("f").c_str(), open_read), 1);

    std::array<unsigned char, 64> buffer;
    buffer.fill(filler);
    // From offset 30 of 40 only 10 bytes remain, so the request for 30 comes back short. Bytes 10
    // to 29 of the buffer were asked for but not delivered and must keep the filler, like those
    // beyond the request.
    EXPECT_EQ(file_seek(h, 30, seek_start), 30u);
    EXPECT_EQ(file_read(h, buffer.data(), 30), 10);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        unsigned char expected = i < 10 ? static_cast<unsigned char>(data[30 + i]) : filler;
        EXPECT_EQ(buffer[i], expected) << "byte " << i;
    }

    buffer.fill(filler);
    // The position is now exactly at the end, where a read returns 0 and leaves the whole buffer
    // alone.
    EXPECT_EQ(file_read(h, buffer.data(), 30), 0);
    for (unsigned char byte : buffer)
        EXPECT_EQ(byte, filler);
    file_close(h);
}

TEST_F(Files, SeeksFromEachOrigin)
{
    const std::string data = counting(10);
    put("f", data);
    FileHandle h = untouched;
    ASSERT_EQ(file_open(&h, path("f").c_str(), open_read), 1);
    unsigned char byte = 0;

    // Three before the end of 10 bytes is offset 7. The read then moves to 8, which is why the
    // next seek of -4 lands on 4.
    EXPECT_EQ(file_seek(h, -3, seek_end), 7u);
    ASSERT_EQ(file_read(h, &byte, 1), 1);
    EXPECT_EQ(byte, static_cast<unsigned char>(data[7]));
    EXPECT_EQ(file_seek(h, -4, seek_current), 4u);
    EXPECT_EQ(file_position(h), 4u);
    EXPECT_EQ(file_seek(h, 2, seek_current), 6u);
    ASSERT_EQ(file_read(h, &byte, 1), 1);
    EXPECT_EQ(byte, static_cast<unsigned char>(data[6]));

    // A target before the start and an unknown origin fail and stay put.
    EXPECT_EQ(file_seek(h, -100, seek_current), 0xFFFFFFFFu);
    EXPECT_EQ(file_seek(h, 0, 3), 0xFFFFFFFFu);
    // Reading byte 6 left the position at 7, and neither failed seek may have moved it.
    EXPECT_EQ(file_position(h), 7u);

    // Past the end is allowed; the read there gives nothing.
    byte = filler;
    EXPECT_EQ(file_seek(h, 1000, seek_start), 1000u);
    EXPECT_EQ(file_read(h, &byte, 1), 0);
    EXPECT_EQ(byte, filler);
    // Seeking to 1000 moves only the position; the file keeps its 10 bytes.
    EXPECT_EQ(file_size(h), 10u);
    file_close(h);
}

TEST_F(Files, SkipsOnlyWithinTheFile)
{
    put("f", counting(100));
    FileHandle h = untouched;
    ASSERT_EQ(file_open(&h, path("f").c_str(), open_read), 1);

    EXPECT_EQ(file_skip(h, 40), 1);
    EXPECT_EQ(file_position(h), 40u);
    // 40 + 61 is 101, one past the end. The skip is refused as a whole, not shortened to the end,
    // while the 60 that follows reaches 100 exactly and is allowed.
    EXPECT_EQ(file_skip(h, 61), 0);
    EXPECT_EQ(file_position(h), 40u);
    EXPECT_EQ(file_skip(h, 60), 1);
    EXPECT_EQ(file_position(h), 100u);
    EXPECT_EQ(file_skip(h, 0), 1);
    EXPECT_EQ(file_skip(h, 1), 0);
    EXPECT_EQ(file_position(h), 100u);

    file_seek(h, 10, seek_start);
    // Added to position 10 in 64 bits, the last two values wrap to 9 and 0, which would look like
    // offsets inside the file. The first two have the top bit set and would turn negative as
    // signed offsets.
    for (std::uint64_t huge : {std::uint64_t{1} << 63, (std::uint64_t{1} << 63) + 90,
                               ~std::uint64_t{0}, ~std::uint64_t{0} - 9}) {
        EXPECT_EQ(file_skip(h, huge), 0) << huge;
        EXPECT_EQ(file_position(h), 10u) << huge;
    }

    // From a position already past the end nothing lies within the file.
    file_seek(h, 200, seek_start);
    // Even a skip of nothing fails here, although it succeeds at the exact end.
    EXPECT_EQ(file_skip(h, 0), 0);
    EXPECT_EQ(file_position(h), 200u);
    file_close(h);
}

TEST_F(Files, LargeReadsFillTheWholeCount)
{
    const std::string data = counting(300000);
    put("f", data);
    FileHandle h = untouched;
    ASSERT_EQ(file_open(&h, path("f").c_str(), open_read), 1);
    std::string buffer(200000, static_cast<char>(filler));
    // The count does not fit in 16 bits: cut to that width, 200000 would become 3392.
    ASSERT_EQ(file_read_large(h, buffer.data(), 200000), 200000u);
    EXPECT_EQ(buffer, data.substr(0, 200000));
    // Refilling removes the first read's bytes, so the check of the last 100000 proves that the
    // second read left them alone.
    buffer.assign(200000, static_cast<char>(filler));
    ASSERT_EQ(file_read_large(h, buffer.data(), 200000), 100000u);
    EXPECT_EQ(buffer.substr(0, 100000), data.substr(200000));
    EXPECT_EQ(buffer.substr(100000), std::string(100000, static_cast<char>(filler)));
    EXPECT_EQ(file_read_large(h, buffer.data(), 200000), 0u);
    file_close(h);
}

TEST_F(Files, OffsetsBeyondFourGiB)
{
    // The size needs more than 32 bits; its low 32 bits alone are 1073741841.
    constexpr std::uint64_t size = (std::uint64_t{5} << 30) + 17;
    put("big", "");
    std::error_code error;
    fs::resize_file(dir / "big", size, error);
    if (error)
        GTEST_SKIP() << "no sparse file of 5 GiB here: " << error.message();
    FileHandle h = untouched;
    ASSERT_EQ(file_open(&h, path("big").c_str(), open_read), 1);
    EXPECT_EQ(file_size(h), size);
    EXPECT_EQ(file_skip(h, size - 1), 1);
    EXPECT_EQ(file_position(h), size - 1);
    // A seek returns only the low 32 bits of the new position, here 1073741840, while
    // file_position gives all of it. Moving by 0 keeps the full position, so the read below still
    // gets the last byte.
    EXPECT_EQ(file_seek(h, 0, seek_current), static_cast<std::uint32_t>(size - 1));
    unsigned char byte = filler;
    EXPECT_EQ(file_read(h, &byte, 1), 1);
    // Growing a file fills it with zero bytes, so 0 instead of the filler shows that a byte was
    // delivered.
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(file_skip(h, 1), 0);
    EXPECT_EQ(file_position(h), size);
    file_close(h);
}

TEST_F(Files, FailedOpensLeaveTheHandleAndTheFiles)
{
    put("existing", "keep me");
    // These numbers must be refused before the file is touched: the existing file keeps its
    // contents and the missing one is not created.
    for (std::uint16_t mode : {0, 7, 0xFFFF}) {
        FileHandle h = untouched;
        EXPECT_EQ(file_open(&h, path("existing").c_str(), mode), 0) << mode;
        EXPECT_EQ(file_open(&h, path("missing").c_str(), mode), 0) << mode;
        EXPECT_EQ(h, untouched) << mode;
    }
    EXPECT_EQ(contents("existing"), "keep me");
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // Opening modes need an existing file and create none.
    for (std::uint16_t mode : {open_read, open_write, open_read_write}) {
        FileHandle h = untouched;
        EXPECT_EQ(file_open(&h, path("missing").c_str(), mode), 0) << mode;
        EXPECT_EQ(h, untouched) << mode;
        EXPECT_FALSE(fs::exists(dir / "missing")) << mode;
    }
}

TEST_F(Files, OnlyRegularFilesOpen)
{
    fs::create_directory(dir / "SUB");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    // The link itself is not a directory but leads to one, so the refusal has to depend on what
    // the name resolves to.
    fs::create_symlink(dir / "SUB", dir / "link");
    constexpr std::uint16_t every_mode[] = {open_read,       open_create,      open_write,
                                            open_read_write, open_create_read, open_create_write};
    constexpr std::uint16_t read_only[] = {open_read};
    constexpr std::uint16_t existing_only[] = {open_read, open_write, open_read_write};
    // The spans only refer to the mode arrays above, so those must outlive the cases.
    struct NameCase {
        std::string name;
        std::span<const std::uint16_t> modes;
    };
    // "SUB\" is how the search names the directory; no file has that name,
    // so only the modes that create make it.
    const NameCase cases[] = {
        {path("SUB"), every_mode},      {path("link"), every_mode}, {path("fifo"), every_mode},
        {path("SUB\\"), existing_only}, {"/dev/null", read_only},
    };
    for (const NameCase& c : cases) {
        for (std::uint16_t mode : c.modes) {
            FileHandle h = untouched;
            EXPECT_EQ(file_open(&h, c.name.c_str(), mode), 0) << c.name << " mode " << mode;
            EXPECT_EQ(h, untouched) << c.name << " mode " << mode;
        }
    }
    // The modes that create were tried on these names too and must not have replaced them with
    // files.
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_directory(dir / "SUB"));
    EXPECT_FALSE(fs::exists(dir / "SUB\\"));
}

TEST_F(Files, NameWithBackslashIsAFileOfItsOwn)
{
    // On this system the backslash is an ordinary character of a name.
    put("A.ZIP\\", "x");
    FileHandle h = untouched;
    EXPECT_EQ(file_open(&h, path("A.ZIP\\").c_str(), open_read), 1);
    file_close(h);
    // Only the name with the backslash exists, so this open fails unless the two names are treated
    // as one.
    EXPECT_EQ(file_open(&h, path("A.ZIP").c_str(), open_read), 0);
}

TEST_F(Files, CreateModesEmptyTheFile)
{
    for (std::uint16_t mode : {open_create, open_create_read, open_create_write}) {
        put("f", "old contents");
        FileHandle h = untouched;
        ASSERT_EQ(file_open(&h, path("f").c_str(), mode), 1) << mode;
        // The handle is still open here, so the file must be emptied by the open and not by the
        // close.
        EXPECT_EQ(contents("f"), "") << mode;
        EXPECT_EQ(file_size(h), 0u) << mode;
        char buffer[4] = {'a', 'b', 'c', 'd'};
        EXPECT_EQ(file_read(h, buffer, 4), 0) << mode;
        EXPECT_EQ(std::string(buffer, 4), "abcd") << mode;
        file_close(h);
    }
}

TEST_F(Files, CreateModesMakeMissingFilesWritable)
{
    for (std::uint16_t mode : {open_create, open_create_read, open_create_write}) {
        // The mode number in the name gives each mode a file that does not exist yet.
        const std::string name = "new" + std::to_string(mode);
        FileHandle h = untouched;
        ASSERT_EQ(file_open(&h, path(name).c_str(), mode), 1) << mode;
        file_close(h);
        EXPECT_TRUE(fs::is_regular_file(dir / name)) << mode;
        EXPECT_EQ(fs::file_size(dir / name), 0u) << mode;
        auto permissions = fs::status(dir / name).permissions();
        // Both owner permissions are expected in every mode, even where the handle itself only
        // reads or only writes.
        EXPECT_NE(permissions & fs::perms::owner_write, fs::perms::none) << mode;
        EXPECT_NE(permissions & fs::perms::owner_read, fs::perms::none) << mode;
    }
}

TEST_F(Files, EachModeGivesItsAccess)
{
    // One row per mode: what the handle may do, and what the file holds after the attempted write.
    // Modes that keep the contents show "XY" over the first two bytes, those that create show "XY"
    // alone, and a mode without write access shows no trace of it.
    struct ModeCase {
        std::uint16_t mode;
        bool reads;
        bool writes;
        const char* after_write; // the file after "XY" is written at offset 0
    };
    constexpr ModeCase cases[] = {
        {open_read, true, false, "abcdef"},  {open_create, true, true, "XY"},
        {open_write, false, true, "XYcdef"}, {open_read_write, true, true, "XYcdef"},
        {open_create_read, true, false, ""}, {open_create_write, false, true, "XY"},
    };
    for (const ModeCase& c : cases) {
        put("f", "abcdef");
        FileHandle h = untouched;
        ASSERT_EQ(file_open(&h, path("f").c_str(), c.mode), 1) << c.mode;
        EXPECT_EQ(file_write(h, "XY", 2), c.writes ? 2 : 0) << c.mode;
        // Read through a second stream before the close, so written bytes must not wait in a
        // buffer of the handle.
        EXPECT_EQ(contents("f"), c.after_write) << c.mode;
        // A successful write left the position at 2; without this seek the read would miss "XY".
        file_seek(h, 0, seek_start);
        char buffer[8] = {};
        std::uint16_t expected_read =
            c.reads ? static_cast<std::uint16_t>(contents("f").size()) : 0;
        EXPECT_EQ(file_read(h, buffer, 8), expected_read) << c.mode;
        EXPECT_EQ(std::string(buffer, expected_read), contents("f").substr(0, expected_read))
            << c.mode;
        file_close(h);
    }
}

TEST_F(Files, WritesGoWhereThePositionIs)
{
    FileHandle h = untouched;
    ASSERT_EQ(file_open(&h, path("f").c_str(), open_create), 1);
    EXPECT_EQ(file_write(h, "hello", 5), 5);
    // The file ends at 5, so writing at 8 leaves a gap of three bytes that read as zero, and the
    // size becomes 9.
    EXPECT_EQ(file_seek(h, 8, seek_start), 8u);
    EXPECT_EQ(file_write(h, "!", 1), 1);
    EXPECT_EQ(file_size(h), 9u);
    EXPECT_EQ(file_write(h, "", 0), 0);
    file_close(h);
    // The length is given because a string built from the literal alone would stop at the first
    // zero byte.
    EXPECT_EQ(contents("f"), std::string("hello\0\0\0!", 9));
}

TEST_F(Files, UnreadableFileFailsQuietly)
{
    put("secret", "x");
    put("readable", "y");
    fs::permissions(dir / "secret", fs::perms::none);
    fs::permissions(dir / "readable",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The unprivileged user needs search permission on the directory to reach either file.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // Root reads every file, so the opens run in a child as an unprivileged
    // user. The readable file shows that only the file's own mode refuses.
    constexpr int refused = 0, not_refused = 1, cannot_reach = 3;
    // Giving up root cannot be undone, so it happens in a child. The child leaves through _exit,
    // which skips the fixture's clean-up and the test framework, and reports only by its status.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after setuid the process would no longer have the right to
        // change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(cannot_reach);
        FileHandle readable = untouched;
        if (file_open(&readable, path("readable").c_str(), open_read) != 1)
            _exit(cannot_reach);
        FileHandle h = untouched;
        _exit(file_open(&h, path("secret").c_str(), open_read) == 0 && h == untouched
                  ? refused
                  : not_refused);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == cannot_reach)
        GTEST_SKIP() << "an unprivileged user cannot reach " << dir;
    EXPECT_EQ(WEXITSTATUS(status), refused);
}

TEST_F(Files, BareNamesOpenFromTheCurrentDirectory)
{
    fs::create_directory(dir / "here");
    std::ofstream(dir / "here" / "X.ZIP") << "zip";
    // The current directory is shared by the whole process. It is put back at the end, before
    // TearDown removes the directory the test moved into; the checks between do not return early,
    // so that step is reached.
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    FileHandle h = untouched;
    // The file lies one level down, so the bare name must not be found from here.
    EXPECT_EQ(file_open(&h, "X.ZIP", open_read), 0);
    fs::current_path(dir / "here");
    EXPECT_EQ(file_open(&h, "X.ZIP", open_read), 1);
    file_close(h);
    fs::current_path(before);
}
