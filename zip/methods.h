// Methods: the one table of the compression methods the ZIP format names:
// each one's number, its names as the verbose and JSON forms show them,
// whether the recovery search finds a header of it plausible, and whether
// zipshow has a decoder for it. Constants and lookups, no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::uint16_t method_stored = 0;
constexpr std::uint16_t method_deflated = 8;
constexpr std::uint16_t method_aes = 99;

struct MethodInfo {
    std::uint16_t method;
    std::string_view verbose; // "" for a method shown by number; deflate adds its level letter
    std::string_view json;    // "" likewise: "unknown"
    bool plausible;           // defined by the format: a header of it may be a real one
    bool decoded;             // zipshow decodes its data
};

// Every method the format defines (0-10, 12, 14, 16, 18-20, 93-99), in order.
inline constexpr MethodInfo method_table[] = {
    {0, "Stored", "stored", true, true},
    {1, "", "", true, false},
    {2, "", "", true, false},
    {3, "", "", true, false},
    {4, "", "", true, false},
    {5, "", "", true, false},
    {6, "", "", true, false},
    {7, "", "", true, false},
    {method_deflated, "Defl:", "deflate", true, true},
    {9, "Defl64", "deflate64", true, false},
    {10, "", "", true, false},
    {12, "BZip2", "bzip2", true, true},
    {14, "LZMA", "lzma", true, true},
    {16, "", "", true, false},
    {18, "", "", true, false},
    {19, "", "", true, false},
    {20, "", "", true, false},
    {93, "Zstd", "zstd", true, true},
    {94, "", "", true, false},
    {95, "XZ", "xz", true, true},
    {96, "", "", true, false},
    {97, "", "", true, false},
    {98, "PPMd", "ppmd", true, false},
    {method_aes, "AES", "aes", true, false},
};

// Methods 0 to 10 stand at their own places: nearly every entry's is found
// at once.
constexpr std::uint16_t method_first_gap = 11;
static_assert([] {
    for (std::uint16_t method = 0; method < method_first_gap; ++method) {
        if (method_table[method].method != method) {
            return false;
        }
    }
    return true;
}());

// The entry of `method` in the table, or null for a method the format does
// not define.
inline const MethodInfo* method_info(std::uint16_t method)
{
    if (method < method_first_gap) {
        return &method_table[method];
    }
    for (const MethodInfo& info : method_table) {
        if (info.method == method) {
            return &info;
        }
    }
    return nullptr;
}

// Whether zipshow decodes the data of `method` (-t, -p).
inline bool method_decoded(std::uint16_t method)
{
    const MethodInfo* info = method_info(method);
    return info != nullptr && info->decoded;
}

// Whether a header of `method` may be a real one.
inline bool method_plausible(std::uint16_t method)
{
    const MethodInfo* info = method_info(method);
    return info != nullptr && info->plausible;
}

// The method's name as the verbose form shows it ("BZip2"; "Defl:" for
// deflate, before its level letter), or "Unk:" and its number in at least 3
// digits ("Unk:077").
std::string method_verbose_name(std::uint16_t method);
