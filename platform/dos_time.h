// DOS time: the packed date and time fields of ZIP's headers, as DOS wrote
// them, decoded once for every form that shows them. Fields out of their
// calendar range are kept as they are (a month of 15, a second of 62).
// Inline, no state.
#pragma once

#include <cstdint>

struct DosTime {
    std::uint16_t year;  // 1980 to 2107
    std::uint8_t month;  // 0 to 15
    std::uint8_t day;    // 0 to 31
    std::uint8_t hour;   // 0 to 31
    std::uint8_t minute; // 0 to 63
    std::uint8_t second; // 0 to 62, even
};

constexpr DosTime dos_time_decode(std::uint16_t date, std::uint16_t time)
{
    return DosTime{static_cast<std::uint16_t>(1980u + (date >> 9)),
                   static_cast<std::uint8_t>((date >> 5) & 0x0Fu),
                   static_cast<std::uint8_t>(date & 0x1Fu),
                   static_cast<std::uint8_t>(time >> 11),
                   static_cast<std::uint8_t>((time >> 5) & 0x3Fu),
                   static_cast<std::uint8_t>(2u * (time & 0x1Fu))};
}
