/*
 * Checks the two glyph lookups by byte value. Code points from glyph_code_point are compared with
 * literal values, and the bytes from glyph_utf8 are turned back by decode and compared with the
 * code point for the same byte, so the two lookups cannot drift apart unnoticed.
 */
#include "screen/glyphs.h"

#include <gtest/gtest.h>

namespace
{

// Decodes one UTF-8 sequence of 1 to 3 bytes; 0xFFFFFFFF when malformed.
char32_t decode(const char* bytes, std::size_t length)
{
    // Plain char may be signed; without the cast a byte such as 0xE2 could be negative and pass as
    // below 0x80.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (length == 1 && byte(0) < 0x80) {
        return byte(0);
    }
    if (length == 2 && (byte(0) & 0xE0) == 0xC0 && (byte(1) & 0xC0) == 0x80) {
        char32_t code = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        // Refuses an overlong form: C1 81 has the right bit pattern but gives 0x41, which fits in
        // one byte.
        return code >= 0x80 ? code : 0xFFFFFFFF;
    }
    if (length == 3 && (byte(0) & 0xF0) == 0xE0 && (byte(1) & 0xC0) == 0x80 &&
        (byte(2) & 0xC0) == 0x80) {
        // For example E2 98 BA gives 0x2000 + 0x600 + 0x3A = 0x263A.
        char32_t code = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        return code >= 0x800 ? code : 0xFFFFFFFF;
    }
    return 0xFFFFFFFF;
}

TEST(Glyphs, PrintableAsciiIsItself)
{
    // Stops before 0x7F, which has a shape of its own in the chart below.
    for (int byte = 0x20; byte < 0x7F; ++byte) {
        EXPECT_EQ(glyph_code_point(static_cast<std::uint8_t>(byte)), char32_t(byte)) << byte;
    }
}

TEST(Glyphs, ChartShapes)
{
    struct Case {
        std::uint8_t byte;
        char32_t code_point;
    } cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'},
        {0x07, U'\u2022'}, {0x08, U'\u25D8'}, {0x09, U'\u25CB'}, {0x0A, U'\u25D9'},
        {0x0D, U'\u266A'}, {0x0F, U'\u263C'}, {0x10, U'\u25BA'}, {0x18, U'\u2191'},
        {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
        {0x81, U'\u00FC'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'},
        {0xBA, U'\u2551'}, {0xBB, U'\u2557'}, {0xBC, U'\u255D'}, {0xBF, U'\u2510'},
        {0xC0, U'\u2514'}, {0xC4, U'\u2500'}, {0xC8, U'\u255A'}, {0xC9, U'\u2554'},
        {0xCD, U'\u2550'}, {0xD9, U'\u2518'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'},
        {0xE0, U'\u03B1'}, {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xF8, U'\u00B0'},
        {0xFB, U'\u221A'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glyph_code_point(c.byte), c.code_point) << int(c.byte);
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
        // The buffer has no room for a fourth byte or a terminator, so a wrong length ends the
        // test before decode reads past it.
        ASSERT_LE(length, 3u);
        EXPECT_EQ(decode(out, length), code) << byte;
    }
}

} // namespace
