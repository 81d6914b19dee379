// Zip64: the fields a ZIP64 extra record (id 1) holds in place of the
// 32-bit ones that say 0xFFFFFFFF, read one way for the local and the
// central headers. No state.
#pragma once

#include <cstdint>
#include <span>

constexpr std::uint16_t zip64_extra_id = 0x0001;
// What a 32-bit size or offset holds when the Zip64 record gives it.
constexpr std::uint32_t zip64_in_record = 0xFFFFFFFF;

// Reads the Zip64 record of `extra`, if there is one: each field of
// `fields` (in the order the format gives: the original size, the
// compressed size, the local header's offset) that holds zip64_in_record
// takes the next 8 bytes of the record, while it has them. Whether there is
// such a record; *taken says which fields it gave (bit k for fields[k]).
bool zip64_read(std::span<const std::uint8_t> extra, std::span<std::uint64_t* const> fields,
                unsigned* taken);
