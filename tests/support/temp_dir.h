// Temporary directories for the unit tests that work on real files: each
// test makes its own, empty, under $TMPDIR (else /tmp) and removes it with
// everything it holds.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A new empty directory whose name starts with `prefix`; the empty path when
// none can be made.
inline std::filesystem::path temp_dir_make(const std::string& prefix)
{
    const char* base = std::getenv("TMPDIR");
    std::string name =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "_XXXXXX";
    if (mkdtemp(name.data()) == nullptr)
        return {};
    return name;
}

// Removes `dir` and everything below it; the empty path is left alone.
inline void temp_dir_remove(const std::filesystem::path& dir)
{
    if (dir.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
