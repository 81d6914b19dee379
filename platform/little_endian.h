// Little-endian fields: how ZIP records and the string list's blocks store
// their numbers, read from and written to plain bytes. Inline, no state;
// the walk, the names and the string list use them.
#pragma once

#include <cstdint>

inline std::uint16_t get_u16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t get_u32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(get_u16(bytes)) |
           static_cast<std::uint32_t>(get_u16(bytes + 2)) << 16;
}

inline std::uint64_t get_u64(const std::uint8_t* bytes)
{
    return static_cast<std::uint64_t>(get_u32(bytes)) |
           static_cast<std::uint64_t>(get_u32(bytes + 4)) << 32;
}

inline void put_u16(std::uint8_t* bytes, std::uint16_t value)
{
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}
