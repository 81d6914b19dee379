/*
 * Measures the records that close a ZIP archive and moves a Reader over them. Two signature tables
 * answer the yes-or-no questions, and closing_record_length works out a record's whole length from
 * its first bytes. Both loops fill the reader, measure and skip, one record at a time;
 * record_pass_closing goes on past the end record, while record_pass_to_end_record stops on it.
 * Neither puts the reader back when it returns false.
 */
#include "zip/closing.h"

#include "platform/little_endian.h"
#include "zip/signatures.h"

#include <span>

// The end record's fixed part.
constexpr std::uint32_t end_record_bytes = 22;

constexpr std::uint32_t closing_signatures[] = {
    signature_central_header, signature_end_record,         signature_zip64_end_record,
    signature_zip64_locator,  signature_archive_extra_data, signature_digital_signature,
};

// Unlike the table above it holds the local header, since another entry may come next, and leaves
// out the archive extra data record and the digital signature.
constexpr std::uint32_t following_signatures[] = {
    signature_local_header,     signature_central_header, signature_end_record,
    signature_zip64_end_record, signature_zip64_locator,
};

static bool is_one_of(std::uint32_t signature, std::span<const std::uint32_t> table)
{
    for (const std::uint32_t entry : table) {
        if (entry == signature) {
            return true;
        }
    }
    return false;
}

bool record_is_closing(std::uint32_t signature)
{
    return is_one_of(signature, closing_signatures);
}

bool record_may_follow_data(std::uint32_t signature)
{
    return is_one_of(signature, following_signatures);
}

// The length of the closing record at `bytes` (`available` of them read),
// or 0 when it is none or its fixed part is cut off.
static std::uint64_t closing_record_length(const std::uint8_t* bytes, std::uint32_t available)
{
    struct Shape {
        std::uint32_t signature;
        std::uint32_t fixed;  // bytes before the variable part
        std::uint8_t lengths; // 16-bit lengths of the variable parts, from `at`
        std::uint8_t at;
    };
    // The Zip64 end record and the archive extra data record give their
    // length in a wider field, read below.
    constexpr Shape shapes[] = {
        {signature_central_header, central_header_bytes, 3, 28},
        {signature_end_record, end_record_bytes, 1, 20},
        {signature_zip64_locator, 20, 0, 0},
        {signature_digital_signature, 6, 1, 4},
        {signature_zip64_end_record, 12, 0, 0},
        {signature_archive_extra_data, 8, 0, 0},
    };
    const std::uint32_t signature = get_u32(bytes);
    for (const Shape& shape : shapes) {
        if (shape.signature != signature) {
            continue;
        }
        // A cut-off record gets the same 0 as a foreign one; the signature tells the two apart.
        if (available < shape.fixed) {
            return 0;
        }
        // An end record with a 5-byte comment gives 22 + 5 = 27; a central header adds the three
        // lengths at offsets 28, 30 and 32.
        std::uint64_t length = shape.fixed;
        for (std::uint8_t n = 0; n < shape.lengths; ++n) {
            length += get_u16(bytes + shape.at + 2 * n);
        }
        if (signature == signature_zip64_end_record) {
            length += get_u64(bytes + 4);
        } else if (signature == signature_archive_extra_data) {
            length += get_u32(bytes + 4);
        }
        return length;
    }
    return 0;
}

bool record_pass_closing(Reader& reader)
{
    for (;;) {
        const std::uint32_t available = reader_fill(reader, central_header_bytes);
        if (available < 4) {
            return false;
        }
        const std::uint32_t signature = get_u32(reader_here(reader));
        const std::uint64_t length = closing_record_length(reader_here(reader), available);
        if (length == 0) {
            // Length 0 under a closing signature is a record cut off by the end of the file, so
            // false; under another signature it is foreign data that follows, so true.
            return !record_is_closing(signature);
        }
        if (!reader_skip(reader, length)) {
            return false;
        }
        if (signature == signature_end_record) {
            // Fewer than four bytes after the end record count as nothing following.
            return reader_fill(reader, 4) >= 4;
        }
    }
}

bool record_pass_to_end_record(Reader& reader)
{
    for (;;) {
        const std::uint32_t available = reader_fill(reader, central_header_bytes);
        if (available < 4) {
            return false;
        }
        const std::uint32_t signature = get_u32(reader_here(reader));
        // Tested before the skip, so that the reader stays on the end record.
        if (signature == signature_end_record) {
            return reader_fill(reader, end_record_bytes) == end_record_bytes;
        }
        const std::uint64_t length = closing_record_length(reader_here(reader), available);
        if (length == 0 || !reader_skip(reader, length)) {
            return false;
        }
    }
}
