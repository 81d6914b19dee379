/*
 * Finds the word for a ZIP compression method number by a linear search of a constant table, and
 * builds a text from the number itself when no entry matches.
 */
#include "app/method_names.h"

#include <string_view>

namespace
{

struct MethodName {
    std::uint16_t method;
    std::string_view name;
};

// The methods of the ZIP format's list (APPNOTE 4.4.5) that writers use.
constexpr MethodName method_names[] = {
    {0, "Stored"},     {1, "Shrunk"},   {2, "Reduced1"},   {3, "Reduced2"},   {4, "Reduced3"},
    {5, "Reduced4"},   {6, "Imploded"}, {8, "Deflated"},   {9, "Deflate64"},  {10, "DCL"},
    {12, "BZip2"},     {14, "LZMA"},    {16, "IBM CMPSC"}, {18, "IBM TERSE"}, {19, "IBM LZ77"},
    {93, "Zstandard"}, {94, "MP3"},     {95, "XZ"},        {96, "JPEG"},      {97, "WavPack"},
    {98, "PPMd"},      {99, "AES"},
};

} // namespace

std::string method_name(std::uint16_t method)
{
    for (const MethodName& known : method_names) {
        if (known.method == method) {
            return std::string(known.name);
        }
    }
    // Gaps inside the table end here as well as numbers past it: 7 gives "method 7".
    return "method " + std::to_string(method);
}
