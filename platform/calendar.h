// Calendar: a moment as the fields of a calendar (year to second), from the
// seconds since 1970 (UTC) that extra fields hold: in UTC by arithmetic, in
// the local zone as the C library converts it (TZ respected). Its one record
// holds what it worked out for the days met before (the dates of day
// numbers, the local zone's lead over UTC on UTC days), which only its two
// conversions change: an archive's entries fall on few days.
#pragma once

#include <cstdint>

struct CalendarTime {
    std::int32_t year;
    std::uint8_t month; // 1 to 12
    std::uint8_t day;
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
};

// The years the forms write in four digits: a time outside them is not taken.
constexpr std::int32_t calendar_first_year = 1;
constexpr std::int32_t calendar_last_year = 9999;

// The date of the day `days` after 1970-01-01 in the proleptic Gregorian
// calendar (H. Hinnant's civil_from_days), at midnight.
constexpr CalendarTime calendar_date_of_day(std::int64_t days)
{
    days += 719468; // from 0000-03-01
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto of_era = static_cast<std::uint32_t>(days - era * 146097);
    const std::uint32_t year_of_era =
        (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const std::uint32_t of_year =
        of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::uint32_t shifted_month = (5 * of_year + 2) / 153; // from March
    const std::uint32_t day = of_year - (153 * shifted_month + 2) / 5 + 1;
    const std::uint32_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2);
    return CalendarTime{static_cast<std::int32_t>(year),
                        static_cast<std::uint8_t>(month),
                        static_cast<std::uint8_t>(day),
                        0,
                        0,
                        0};
}

// `seconds` since 1970 in UTC.
CalendarTime calendar_utc(std::int64_t seconds);

// `seconds` since 1970 in the local zone, into *at; false when the C library
// cannot convert it or its year is outside the four-digit years.
bool calendar_local(std::int64_t seconds, CalendarTime* at);
