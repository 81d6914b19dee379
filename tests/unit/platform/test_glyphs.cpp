#include "platform/glyphs.h"

#include <gtest/gtest.h>

namespace
{

// Decodes one UTF-8 sequence of 1 to 3 bytes; 0xFFFFFFFF when malformed.
char32_t decode(const char* bytes, std::size_t length)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (length == 1 && byte(0) < 0x80) {
        return byte(0);
    }
    if (length == 2 && (byte(0) & 0xE0) == 0xC0 && (byte(1) & 0xC0) == 0x80) {
        char32_t code = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        return code >= 0x80 ? code : 0xFFFFFFFF;
    }
    if (length == 3 && (byte(0) & 0xF0) == 0xE0 && (byte(1) & 0xC0) == 0x80 &&
        (byte(2) & 0xC0) == 0x80) {
        char32_t code = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        return code >= 0x800 ? code : 0xFFFFFFFF;
    }
    return 0xFFFFFFFF;
}

TEST(Glyphs, PrintableAsciiIsItself)
{
    for (int byte = 0x20; byte < 0x7F; ++byte) {
        EXPECT_EQ(glyph_code_point(static_cast<std::uint8_t>(byte)), char32_t(byte)) << byte;
    }
}

// The code page 437 chart as printed, sixteen bytes a line; 0x00 has no
// shape and shows as a blank, 0xFF is the no-break space.
constexpr const char* chart[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno",  "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»",  "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩",  "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

// Length of the UTF-8 sequence that starts with `lead`.
std::size_t sequence_length(char lead)
{
    auto byte = static_cast<unsigned char>(lead);
    return byte < 0x80 ? 1 : byte < 0xE0 ? 2 : 3;
}

TEST(Glyphs, EveryByteAsTheChartDrawsIt)
{
    for (int line = 0; line < 16; ++line) {
        const char* glyphs = chart[line];
        for (int k = 0; k < 16; ++k) {
            int byte = line * 16 + k;
            std::size_t length = sequence_length(*glyphs);
            EXPECT_EQ(glyph_code_point(static_cast<std::uint8_t>(byte)), decode(glyphs, length))
                << std::hex << byte;
            glyphs += length;
        }
        EXPECT_EQ(*glyphs, '\0') << "chart line " << line;
    }
}

TEST(Glyphs, EveryByteHasAVisibleShapeAndAShortestUtf8Form)
{
    for (int byte = 0; byte < 256; ++byte) {
        char32_t code = glyph_code_point(static_cast<std::uint8_t>(byte));
        EXPECT_FALSE(code < 0x20 || (code >= 0x7F && code < 0xA0)) << byte;
        char out[3];
        std::size_t length = glyph_utf8(static_cast<std::uint8_t>(byte), out);
        ASSERT_GE(length, 1u);
        ASSERT_LE(length, 3u);
        EXPECT_EQ(decode(out, length), code) << byte;
    }
}

} // namespace
