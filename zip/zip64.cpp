/*
 * Walks the extra records to the first Zip64 one and widens the caller's fields in place from its
 * data.
 */
#include "zip/zip64.h"

#include "platform/little_endian.h"
#include "zip/extra_fields.h"

bool zip64_read(std::span<const std::uint8_t> extra, std::span<std::uint64_t* const> fields,
                unsigned* taken)
{
    *taken = 0;
    std::size_t at = 0;
    ExtraRecord record;
    while (extra_field_next(extra, &at, &record)) {
        if (record.id != zip64_extra_id) {
            continue;
        }
        std::span<const std::uint8_t> data = record.data;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            // An unmarked field consumes nothing: with only fields 0 and 2 marked, field 2 takes
            // bytes 8 to 15.
            if (*fields[k] == zip64_in_record && data.size() >= 8) {
                *fields[k] = get_u64(data.data());
                *taken |= 1u << k;
                data = data.subspan(8);
            }
        }
        // True even when the record was too short to fill a marked field, which then keeps its
        // marker.
        return true;
    }
    return false;
}
