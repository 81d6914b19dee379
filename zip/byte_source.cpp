/*
 * Repeats a source's positional reads, each of which may come up short, until the request is
 * filled.
 */
#include "zip/byte_source.h"

std::uint32_t source_read_fully_at(ByteSource& source, std::uint64_t offset, std::uint8_t* into,
                                   std::uint32_t count)
{
    std::uint32_t delivered = 0;
    while (delivered < count) {
        const std::uint32_t more =
            source_read_at(source, offset + delivered, into + delivered, count - delivered);
        // The end, a failed read and a stream all give 0; looping on would not finish.
        if (more == 0) {
            break;
        }
        delivered += more;
    }
    return delivered;
}
