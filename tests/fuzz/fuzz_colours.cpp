// Fuzzes the colour parser: any specification sets the slots without a fault,
// and a word's value is -1 or within what ten characters can add up to
// (running sum below 128, times 16, plus a foreground sum below 256).
#include "screen/colours.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Text specification = text_from(std::string_view(reinterpret_cast<const char*>(data), size));
    set_colours(specification);
    std::int16_t attribute = parse_colour_pair(specification);
    if (attribute < -1 || attribute > 127 * 16 + 255) {
        std::abort();
    }
    return 0;
}
