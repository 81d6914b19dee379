#include "app/plain_output.h"

#include "platform/os.h"
#include "runtime/runtime.h"
#include "screen/glyphs.h"

#include <cerrno>
#include <cstring>

struct PlainOutput {
    char buffer[plain_output_capacity];
    std::size_t used;
    int error; // of the first failed write
};

static PlainOutput output;

// Length of the well-formed UTF-8 sequence at bytes[0], 0 when there is none.
// The ranges of the second byte shut out overlong forms, surrogates and code
// points past U+10FFFF.
static std::uint16_t utf8_sequence_length(const std::uint8_t* bytes, std::uint16_t left)
{
    const std::uint8_t lead = bytes[0];
    std::uint16_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    if (length > left) {
        return 0;
    }
    if (bytes[1] < low || bytes[1] > high) {
        return 0;
    }
    for (std::uint16_t i = 2; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

PlainLine plain_line(const Text& text)
{
    PlainLine line{};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.chars);
    const std::uint16_t length = text_length(text);
    std::uint16_t at = 0;
    while (at < length) {
        const std::uint16_t run = utf8_sequence_length(bytes + at, length - at);
        if (run == 0) {
            line.length += glyph_utf8(bytes[at], line.bytes + line.length);
            ++at;
            continue;
        }
        // C0 controls and DEL are one byte; the C1 controls are C2 80-C2 9F.
        const bool control = (run == 1 && (bytes[at] < 0x20 || bytes[at] == 0x7F)) ||
                             (run == 2 && bytes[at] == 0xC2 && bytes[at + 1] <= 0x9F);
        if (control) {
            line.bytes[line.length++] = '?';
        } else {
            std::memcpy(line.bytes + line.length, bytes + at, run);
            line.length += run;
        }
        at += run;
    }
    return line;
}

void plain_output_write_line(const Text& text)
{
    const PlainLine line = plain_line(text);
    char* at = plain_output_reserve(line.length + 1u);
    std::memcpy(at, line.bytes, line.length);
    at[line.length] = '\n';
    plain_output_commit(line.length + 1u);
}

char* plain_output_reserve(std::size_t count)
{
    // A flush moves the free end back to the start, so a reserved pointer holds only until the
    // next flush.
    if (output.used + count > sizeof output.buffer) {
        plain_output_flush();
    }
    return output.buffer + output.used;
}

void plain_output_commit(std::size_t count)
{
    output.used += count;
}

void plain_output_flush()
{
    if (output.used == 0) {
        return;
    }
    std::size_t count = output.used;
    output.used = 0;
    if (output.error != 0) {
        return;
    }
    output.error = platform_write_stdout(output.buffer, count);
    // Only where SIGPIPE is ignored: the reader has gone, and so has the
    // point of going on.
    if (output.error == EPIPE) {
        runtime_exit(exit_failure);
    }
}

int plain_output_error()
{
    return output.error;
}
