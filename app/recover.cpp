#include "app/recover.h"

#include "app/messages.h"

#include <cstring>
#include <string>

constexpr std::uint16_t largest_plausible_name = 4096;

// The methods the ZIP format defines: 0-10, 12, 14, 16, 18-20 and 93-99.
static bool method_defined(std::uint16_t method)
{
    return (method <= 10) || method == 12 || method == 14 || method == 16 ||
           (method >= 18 && method <= 20) || (method >= 93 && method <= 99);
}

// The checks of a local or central header's own fields: the version needed
// (its low byte), the method and the name's length.
static bool fields_plausible(std::uint16_t version_needed, std::uint16_t method,
                             std::uint16_t name_length)
{
    return (version_needed & 0xFF) <= 63 && method_defined(method) && name_length >= 1 &&
           name_length <= largest_plausible_name;
}

// Whether the name of the header at the reader's position holds no NUL, as
// far as the file goes. The buffer may move.
static bool name_free_of_nul(Reader& reader, const LocalFileHeader& header)
{
    const std::uint32_t delivered = reader_fill(reader, local_header_bytes + header.name_length);
    return delivered <= local_header_bytes ||
           std::memchr(reader_here(reader) + local_header_bytes, 0,
                       delivered - local_header_bytes) == nullptr;
}

bool recover_header_plausible(Reader& reader, const LocalFileHeader& header)
{
    return fields_plausible(header.version_needed, header.method, header.name_length) &&
           name_free_of_nul(reader, header);
}

static bool is_record_signature(std::uint32_t signature)
{
    return signature == signature_descriptor || record_may_follow_data(signature);
}

// Whether a header's data, where it ends within the bytes read, is followed
// there by a record (a descriptor of any form may stand between) or by the
// end of the file.
static bool data_end_plausible(const Reader& reader, const LocalFileHeader& header)
{
    const bool streamed = (header.flags & entry_flag_descriptor) != 0;
    if ((streamed && header.compressed_size == 0) || header.compressed_size == 0xFFFFFFFF) {
        return true;
    }
    const std::uint64_t data_end = static_cast<std::uint64_t>(reader.start) + local_header_bytes +
                                   header.name_length + header.extra_length +
                                   header.compressed_size;
    // Data that would end past the end of a regular file is no entry's.
    if (!reader.source.stream && reader.base + data_end > reader.source.size) {
        return false;
    }
    const std::uint32_t gaps[] = {0, 12, 16, 20, 24};
    bool checked = false;
    for (const std::uint32_t gap : gaps) {
        if (gap != 0 && !streamed) {
            break;
        }
        const std::uint64_t at = data_end + gap;
        if (at + 4 <= reader.end) {
            checked = true;
            if (is_record_signature(get_u32(reader.buffer + at))) {
                return true;
            }
        } else if (at == reader.end && !reader.source.stream &&
                   reader.base + reader.end == reader.source.size) {
            return true;
        }
    }
    return !checked && data_end + 4 > reader.end;
}

// A header the search found: plausible fields, a whole name without NUL and
// a plausible end of its data. The buffer may move.
static bool found_header_plausible(Reader& reader, const LocalFileHeader& header)
{
    const std::uint32_t needed = local_header_bytes + header.name_length;
    return fields_plausible(header.version_needed, header.method, header.name_length) &&
           reader_fill(reader, needed) == needed && name_free_of_nul(reader, header) &&
           data_end_plausible(reader, header);
}

// A central directory header whose fields could be one: after damage the
// search stops there. Program stubs hold the bare signatures as constants.
static bool central_header_plausible(Reader& reader)
{
    if (reader_fill(reader, central_header_bytes) < central_header_bytes) {
        return false;
    }
    const std::uint8_t* bytes = reader_here(reader);
    return fields_plausible(get_u16(bytes + 6), get_u16(bytes + 10), get_u16(bytes + 28));
}

enum class SearchEnd : std::uint8_t { header, closing, nothing };

// Reads forward from the reader's position for the next plausible local
// header (the reader is left on it) or, after an entry, a plausible central
// directory header.
static SearchEnd search_forward(Reader& reader, bool after_entry)
{
    for (;;) {
        if (reader_fill(reader, local_header_bytes) < 4) {
            reader.start = reader.end;
            return SearchEnd::nothing;
        }
        const std::uint32_t at = reader_find_mark(reader, reader.start, reader.end - 3);
        if (at == reader.end - 3) {
            reader.start = at;
            if (reader_fill(reader, local_header_bytes) < 4) {
                reader.start = reader.end;
                return SearchEnd::nothing;
            }
            continue;
        }
        reader.start = at;
        const std::uint32_t signature = get_u32(reader.buffer + at);
        if (after_entry && signature == signature_central_header &&
            central_header_plausible(reader)) {
            return SearchEnd::closing;
        }
        if (signature == signature_local_header &&
            reader_fill(reader, local_header_bytes) == local_header_bytes &&
            found_header_plausible(reader, local_header_from(reader_here(reader)))) {
            return SearchEnd::header;
        }
        reader_consume(reader, 1);
    }
}

bool recover_search(Reader& reader, std::string_view path, std::uint64_t bad_offset,
                    bool before_first_header, WalkResult& result)
{
    const SearchEnd found = search_forward(reader, !before_first_header);
    const std::uint64_t skipped = reader_offset(reader) - bad_offset;
    result.skipped += skipped;
    const std::string at_offset = "invalid signature! at offset " + std::to_string(bad_offset);
    if (found == SearchEnd::nothing) {
        message_about(path, at_offset + "; no local header after it");
        result.damaged = true;
        result.end = WalkEnd::invalid_signature;
        return false;
    }
    if (before_first_header && found == SearchEnd::header) {
        message_about(path,
                      "skipped " + std::to_string(skipped) + " bytes before the first header");
        return true;
    }
    message_about(path, at_offset + "; skipped " + std::to_string(skipped) + " bytes");
    result.damaged = true;
    return true;
}
