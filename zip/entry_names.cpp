/*
 * Picks and converts the names an entry can go by. A Unicode path record counts only while its
 * CRC-32 matches the header's name, so a record left behind by a rename is ignored. The charset
 * decoding writes straight into the facts, while the shown name is a fresh string.
 */
#include "zip/entry_names.h"

#include "names/name_charset.h"
#include "names/names.h"
#include "platform/little_endian.h"
#include "zip/extra_fields.h"

#include <zlib.h>

bool entry_unicode_path(std::span<const std::uint8_t> extra,
                        std::span<const std::uint8_t> header_name,
                        std::span<const std::uint8_t>* name)
{
    // The Unicode path record holds a version byte, the CRC-32 of the
    // header's name field, then the name in UTF-8.
    constexpr std::uint16_t unicode_path_id = 0x7075;
    constexpr std::size_t unicode_path_head = 5;
    std::size_t at = 0;
    ExtraRecord record;
    while (extra_field_next(extra, &at, &record)) {
        if (!record.whole) {
            return false;
        }
        if (record.id != unicode_path_id) {
            continue;
        }
        const std::span<const std::uint8_t> data = record.data;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, header_name.data(), static_cast<uInt>(header_name.size())));
        // The size is tested first, so the version and CRC bytes exist before they are read;
        // exactly 5 bytes would mean an empty name.
        if (data.size() <= unicode_path_head || data[0] != 1 || get_u32(data.data() + 1) != crc) {
            return false;
        }
        const std::span<const std::uint8_t> text = data.subspan(unicode_path_head);
        if (!name_utf8_valid(text)) {
            return false;
        }
        *name = text;
        return true;
    }
    return false;
}

bool entry_name_charset_decode(EntryFacts& facts, bool cut)
{
    const CharsetName decoded = name_charset_convert(facts.header_name, cut);
    facts.name_source = NameSource::charset;
    facts.name = decoded.text;
    facts.name_replaced = decoded.replaced;
    facts.name_plain = decoded.plain;
    // Constant, so that the inline caller's chain of conditions yields true once decoding has run.
    return true;
}

std::string entry_shown_name(const EntryFacts& facts)
{
    // A 10-byte name gets 34 bytes; the resize then cuts the string to the length returned.
    std::string name(3 * facts.name.size() + 4, '\0');
    std::size_t columns = 0;
    name.resize(
        name_to_utf8(facts.name, entry_name_encoding(facts), name.data(), SIZE_MAX, &columns));
    return name;
}
