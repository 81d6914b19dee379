#include "platform/calendar.h"

#include <ctime>

namespace
{

// The local zone's lead over UTC, as the C library converts (leap seconds of
// a "right/" zone included), for one UTC day throughout which it does not
// change. Nearly every entry of an archive falls on a day met before, and
// then costs no call.
struct LocalDay {
    bool zone_read;
    bool known;
    std::int64_t day; // since 1970, in UTC
    std::int64_t lead;
};

} // namespace

static LocalDay local_day;

constexpr std::int64_t day_seconds = 86400;

// The days from 1970-01-01 to the date (H. Hinnant's days_from_civil).
static std::int64_t days_of(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto of_era = static_cast<unsigned>(year - era * 400);
    const unsigned of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// What the local fields of `seconds` read as, counted as seconds of UTC,
// less `seconds`: the zone's lead at that moment. False when the C library
// cannot convert it.
static bool lead_at(std::int64_t seconds, std::int64_t* lead, std::tm* fields)
{
    const auto moment = static_cast<std::time_t>(seconds);
    if (static_cast<std::int64_t>(moment) != seconds || localtime_r(&moment, fields) == nullptr) {
        return false;
    }
    const std::int64_t days =
        days_of(std::int64_t{fields->tm_year} + 1900, static_cast<unsigned>(fields->tm_mon + 1),
                static_cast<unsigned>(fields->tm_mday));
    *lead = days * day_seconds + fields->tm_hour * 3600 + fields->tm_min * 60 + fields->tm_sec -
            seconds;
    return true;
}

// Reads the lead for the day of `seconds` into the cache: known when it is
// the same at the day's first and last second. No zone changes its offset
// twice within a day and back (none of tzdata's does within two), so then it
// holds all day.
static void read_day(std::int64_t day)
{
    local_day.day = day;
    local_day.known = false;
    std::tm fields{};
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (lead_at(day * day_seconds, &first, &fields) &&
        lead_at(day * day_seconds + day_seconds - 1, &last, &fields) && first == last) {
        local_day.known = true;
        local_day.lead = first;
    }
}

bool calendar_local(std::int64_t seconds, CalendarTime* at)
{
    const std::int64_t day = seconds / day_seconds - (seconds % day_seconds < 0 ? 1 : 0);
    if (!local_day.zone_read) {
        tzset();
        local_day.zone_read = true;
        read_day(day);
    } else if (day != local_day.day) {
        read_day(day);
    }
    if (local_day.known) {
        *at = calendar_of_seconds(seconds + local_day.lead);
    } else {
        // The day the clocks change, or a leap second: as the C library says.
        std::tm fields{};
        std::int64_t lead = 0;
        if (!lead_at(seconds, &lead, &fields)) {
            return false;
        }
        *at = CalendarTime{static_cast<std::int32_t>(std::int64_t{fields.tm_year} + 1900),
                           static_cast<std::uint8_t>(fields.tm_mon + 1),
                           static_cast<std::uint8_t>(fields.tm_mday),
                           static_cast<std::uint8_t>(fields.tm_hour),
                           static_cast<std::uint8_t>(fields.tm_min),
                           static_cast<std::uint8_t>(fields.tm_sec)};
    }
    return at->year >= calendar_first_year && at->year <= calendar_last_year;
}
