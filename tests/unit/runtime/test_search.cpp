// The directory search on temporary directories: wildcard matching, the
// mask, byte order, the directory part, and the names it hands out.
#include "runtime/files.h"
#include "runtime/search.h"
#include "support/temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The six low bits are set, the hidden and directory bits among them, so neither kind of entry is
// held back when a test passes this mask.
constexpr std::uint8_t mask_all = 0x3F;

class Search : public ::testing::Test
{
  protected:
    // The working directory is saved because several tests change into the temporary directory to
    // search without a directory part.
    void SetUp() override
    {
        dir = temp_dir_make("search");
        ASSERT_FALSE(dir.empty());
        before = fs::current_path();
    }
    void TearDown() override
    {
        // Leave the temporary directory before removing it, or the process would stand in a
        // directory that is gone and later tests would start from there.
        fs::current_path(before);
        temp_dir_remove(dir);
    }

    // The stream is a temporary, closed when the statement ends, so the one-byte file exists on
    // return. It creates no parents: "arc/x.zip" needs directory("arc") first.
    void file(const fs::path& name) const
    {
        std::ofstream(dir / name) << "x";
    }
    void directory(const fs::path& name) const
    {
        fs::create_directories(dir / name);
    }
    // The pattern with this test's directory in front.
    Text in_dir(const std::string& name_pattern) const
    {
        return text_from(dir.string() + "/" + name_pattern);
    }

    fs::path dir;
    fs::path before;
};

std::string current_name()
{
    // The view is copied into a string before returning, since this Text ends with the function.
    Text name;
    found_name(&name);
    return std::string(text_view(name));
}

// Every name the search yields, as found_name gives it.
std::vector<std::string> all_found(const Text& pattern, std::uint8_t mask)
{
    std::vector<std::string> names;
    // Both calls return 1 while there is an entry and 0 at the end. find_next takes no argument
    // and goes on with the search started last, so each name is read before the next call moves
    // on.
    for (std::uint16_t found = find_first(pattern, mask); found == 1; found = find_next())
        names.push_back(current_name());
    return names;
}

using Names = std::vector<std::string>;

} // namespace

TEST(SearchStart, NothingBeforeTheFirstSearch)
{
    // A fresh process, so that no earlier test has searched yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, and its exit code carries the verdict back: 0 if all
    // three checks hold, otherwise 1. The name starts as "not empty", so a length of 0 shows that
    // found_name wrote to it.
    EXPECT_EXIT(
        {
            Text name = text_from("not empty");
            found_name(&name);
            bool empty = text_length(name) == 0 && found_real_name().empty() && find_next() == 0;
            std::exit(empty ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Only the star is a wildcard; question marks and brackets stand for themselves, and case counts.
// The whole name must match: "a*b" rejects "axxbx" because of the last x, but takes "abab" by
// letting the star stretch over "ba" instead of stopping at the first b.
TEST(SearchMatching, WildcardTable)
{
    struct MatchCase {
        const char* pattern;
        const char* name;
        bool matches;
    };
    constexpr MatchCase cases[] = {
        {"*", "", true},          {"*", "anything.zip", true},   {"a*b", "ab", true},
        {"a*b", "axxb", true},    {"a*b", "axxbx", false},       {"a*b", "abab", true},
        {"*.ZIP", "A.ZIP", true}, {"*.ZIP", "a.zip", false},     {"*.zip", "A.ZIP", false},
        {"*.zip", ".zip", true},  {"*.zip", "x.zip.bak", false}, {"**", "x", true},
        {"*a*a*", "aa", true},    {"*a*a*", "a", false},         {"*ab", "aab", true},
        {"a*", "a", true},        {"a*", "ba", false},           {"[a]", "a", false},
        {"[a]", "[a]", true},     {"[*", "[x].zip", true},       {"?", "x", false},
        {"?", "?", true},         {"a?c", "abc", false},         {"abc", "abc", true},
        {"abc", "abcd", false},   {"abcd", "abc", false},        {"", "", true},
        {"", "a", false},         {"\xE9*", "\xE9t\xE9", true},  {"*\\", "dir\\", true},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(find_name_matches(c.pattern, c.name), c.matches)
            << '"' << c.pattern << "\" against \"" << c.name << '"';
}

TEST_F(Search, EmptyPatternsFindNothing)
{
    file("a");
    fs::current_path(dir);
    EXPECT_EQ(find_first(text_from(""), mask_all), 0);
    // The pattern now ends in a slash, with a directory part but no name after it. File "a"
    // exists, so the 0 does not come from an empty directory.
    EXPECT_EQ(find_first(in_dir(""), mask_all), 0);
    EXPECT_EQ(current_name(), "");
}

TEST_F(Search, FilesAndDirectoriesUnderOneWildcard)
{
    file("A.ZIP");
    directory("B.ZIP");
    file("a.zip");
    file("A.TXT");
    file("C.ZIP.OLD");
    EXPECT_EQ(all_found(in_dir("*.ZIP"), mask_all), (Names{"A.ZIP", "B.ZIP\\"}));
    // An ended search stays ended, however often it is asked to go on.
    EXPECT_EQ(find_next(), 0);
    EXPECT_EQ(find_next(), 0);
}

TEST_F(Search, MaskKeepsOutHiddenAndDirectories)
{
    file("plain");
    file(".hidden");
    directory("sub");
    directory(".hiddendir");
    struct MaskCase {
        std::uint8_t mask;
        Names found;
    };
    // A mask bit adds a kind of entry and never takes the plain files away. An entry of two kinds
    // needs both bits: ".hiddendir" is missing under the hidden bit alone and under the directory
    // bit alone.
    const MaskCase cases[] = {
        {0x00, {"plain"}},
        {attribute_read_only | attribute_archive | attribute_system | attribute_volume, {"plain"}},
        {attribute_hidden, {".hidden", "plain"}},
        {attribute_directory, {"plain", "sub\\"}},
        {mask_all, {".hidden", ".hiddendir\\", "plain", "sub\\"}},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(all_found(in_dir("*"), c.mask), c.found) << int(c.mask);
    // A pattern without a wildcard goes through the mask too, so naming an entry exactly does not
    // bring it out.
    EXPECT_EQ(all_found(in_dir(".hidden"), 0x00), Names{});
    EXPECT_EQ(all_found(in_dir(".hidden"), attribute_hidden), Names{".hidden"});
    EXPECT_EQ(all_found(in_dir("sub"), attribute_hidden), Names{});
}

TEST_F(Search, NeverTheDotEntries)
{
    file(".profile");
    EXPECT_EQ(all_found(in_dir(".*"), mask_all), Names{".profile"});
    EXPECT_EQ(all_found(in_dir("."), mask_all), Names{});
    EXPECT_EQ(all_found(in_dir(".."), mask_all), Names{});
    // By the wildcard rule alone "*." would match both "." and "..", with the star standing for
    // nothing or for one dot.
    EXPECT_EQ(all_found(in_dir("*."), mask_all), Names{});
}

TEST_F(Search, LiteralNameFindsItsOneEntry)
{
    directory("SUB");
    // SUBWAY begins with the literal pattern "SUB" and must not be found by it.
    file("SUBWAY");
    file("X.ZIP");
    fs::current_path(dir);
    EXPECT_EQ(find_first(text_from("SUB"), mask_all), 1);
    EXPECT_EQ(current_name(), "SUB\\");
    EXPECT_EQ(found_real_name(), "SUB");
    EXPECT_EQ(find_next(), 0);
    EXPECT_EQ(all_found(text_from("X.ZIP"), mask_all), Names{"X.ZIP"});
    EXPECT_EQ(all_found(text_from("x.zip"), mask_all), Names{});
    EXPECT_EQ(all_found(text_from("Y.ZIP"), mask_all), Names{});
}

TEST_F(Search, DirectoryPartGivesBareNames)
{
    directory("arc");
    file("arc/x.zip");
    file("arc/y.zip");
    file("z.zip");
    fs::current_path(dir);
    EXPECT_EQ(all_found(text_from("arc/*.zip"), mask_all), (Names{"x.zip", "y.zip"}));
    EXPECT_EQ(all_found(text_from("arc/y.zip"), mask_all), Names{"y.zip"});
    EXPECT_EQ(all_found(text_from("*.zip"), mask_all), Names{"z.zip"});
    // A bare name is looked for where the program stands, not in arc.
    ASSERT_EQ(find_first(text_from("arc/*.zip"), mask_all), 1);
    // The preset value shows that a failed open leaves the handle untouched. The open fails
    // because "x.zip" lies in arc, while the working directory is its parent.
    FileHandle h = 0xBEEF;
    EXPECT_EQ(file_open(&h, std::string(found_real_name()).c_str(), open_read), 0);
    EXPECT_EQ(h, 0xBEEF);
}

TEST_F(Search, MissingDirectoryFindsNothingAndEndsTheOldSearch)
{
    file("a.zip");
    ASSERT_EQ(find_first(in_dir("*.zip"), mask_all), 1);
    // A search that fails to start still replaces the one before: the name "a.zip" is gone and
    // find_next has nothing to go on with.
    EXPECT_EQ(find_first(in_dir("nodir/*.zip"), mask_all), 0);
    EXPECT_EQ(current_name(), "");
    EXPECT_EQ(find_next(), 0);
    EXPECT_EQ(find_first(in_dir("nodir/a.zip"), mask_all), 0);
    // The directory part is taken as it is: the file is no directory.
    EXPECT_EQ(find_first(in_dir("a.zip/*"), mask_all), 0);
}

TEST_F(Search, NamesComeInByteOrder)
{
    // Created out of order; expected in the order of their bytes' values.
    const Names created = {"b", "a10", "\xE9t\xE9", "_", "B", "a2", "a", "Z", "a1", "~"};
    for (const std::string& name : created)
        file(name);
    // "a10" comes before "a2" because '1' is below '2' in the second byte; digits are not read as
    // numbers. Bytes compare as unsigned: 0xE9 sorts after '~' (0x7E), while as a signed char it
    // would be negative and come first.
    EXPECT_EQ(all_found(in_dir("*"), mask_all),
              (Names{"B", "Z", "_", "a", "a1", "a10", "a2", "b", "~", "\xE9t\xE9"}));
}

TEST_F(Search, FoundNameRepeatsAndRealNameHasNoBackslash)
{
    directory("dir");
    ASSERT_EQ(find_first(in_dir("d*"), mask_all), 1);
    EXPECT_EQ(current_name(), "dir\\");
    EXPECT_EQ(current_name(), "dir\\");
    EXPECT_EQ(found_real_name(), "dir");
}

TEST_F(Search, SymbolicLinks)
{
    directory("target");
    fs::create_directory_symlink(dir / "target", dir / "to_dir");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    // Links are judged by what they lead to, so "to_dir" gets the backslash of a directory.
    // "dangling" leads to nothing and counts as a plain file, which is why the mask 0x00 below
    // still finds it.
    EXPECT_EQ(all_found(in_dir("*"), mask_all), (Names{"dangling", "target\\", "to_dir\\"}));
    EXPECT_EQ(all_found(in_dir("to_dir"), mask_all), Names{"to_dir\\"});
    EXPECT_EQ(all_found(in_dir("dangling"), mask_all), Names{"dangling"});
    EXPECT_EQ(all_found(in_dir("*"), 0x00), Names{"dangling"});
}

TEST_F(Search, LongNamesAreCutToFitAText)
{
    const std::string longest(255, 'n');
    const std::string longest_dir(255, 'd');
    file(longest);
    directory(longest_dir);
    ASSERT_EQ(find_first(in_dir("n*"), mask_all), 1);
    EXPECT_EQ(current_name(), longest);
    ASSERT_EQ(find_first(in_dir("d*"), mask_all), 1);
    // 255 letters and the backslash would make 256 characters, one more than a Text holds, so the
    // last letter gives way and the backslash stays. The cut name no longer names the directory;
    // only found_real_name gives all 255 letters.
    EXPECT_EQ(current_name(), std::string(254, 'd') + "\\");
    EXPECT_EQ(found_real_name(), longest_dir);
}
