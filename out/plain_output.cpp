/*
 * Collects output in one static buffer and writes it in large blocks. A writer asks
 * plain_output_reserve for room, fills it, then commits what it used; only the commit moves
 * `used`, so nothing else may reserve or flush in between. The first write error is kept and makes
 * later flushes discard what is queued.
 */
#include "out/plain_output.h"

#include "names/names.h"
#include "out/progress_line.h"
#include "platform/os.h"
#include "runtime/runtime.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

struct PlainOutput {
    char buffer[plain_output_capacity];
    std::size_t used;
    int error; // of the first failed write
};

static PlainOutput output;

void plain_output_write_line(std::string_view bytes)
{
    // Allowing three bytes of output for one of input, 87,379 bytes need at most 262,142 with the
    // 5 extra, which fits the buffer's 262,144.
    const std::size_t longest = (plain_output_capacity - 5) / 3;
    const std::span<const std::uint8_t> name(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size() < longest ? bytes.size() : longest);
    char* out = plain_output_reserve(3 * name.size() + 5);
    std::size_t columns = 0;
    const std::size_t length =
        name_to_utf8(name, name_encoding(name, false), out, SIZE_MAX, &columns);
    out[length] = '\n';
    plain_output_commit(length + 1);
}

void plain_output_heading(std::string_view path, bool* written)
{
    if (*written) {
        plain_output_write_line("");
    }
    plain_output_write_line(std::string(path) + ":");
    *written = true;
}

char* plain_output_reserve(std::size_t count)
{
    if (output.used + count > sizeof output.buffer) {
        plain_output_flush();
    }
    return output.buffer + output.used;
}

void plain_output_commit(std::size_t count)
{
    output.used += count;
}

void plain_output_write(std::string_view bytes)
{
    // Pieces keep each reserve within the buffer whatever the length: 150,000 bytes go as 65,536,
    // 65,536 and 18,928.
    constexpr std::size_t piece = 64 * 1024;
    while (!bytes.empty()) {
        const std::size_t count = bytes.size() < piece ? bytes.size() : piece;
        std::memcpy(plain_output_reserve(count), bytes.data(), count);
        plain_output_commit(count);
        bytes.remove_prefix(count);
    }
}

void plain_output_flush()
{
    if (output.used == 0) {
        return;
    }
    std::size_t count = output.used;
    // Emptied before the error check and the write, so that a reserve finds room even after a
    // failure.
    output.used = 0;
    if (output.error != 0) {
        return;
    }
    progress_before_output();
    output.error = platform_write_stdout(output.buffer, count).code;
    // Only where SIGPIPE is ignored: the reader has gone, and so has the
    // point of going on.
    if (output.error == EPIPE) {
        runtime_exit(exit_failure);
    }
}

Status plain_output_status()
{
    return Status{output.error};
}
