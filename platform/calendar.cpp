#include "platform/calendar.h"

#include <ctime>

constexpr std::int64_t day_seconds = 86400;
// Days remembered, each in the slot of its number's low bits.
constexpr std::uint32_t remembered_days = 1024;

namespace
{

struct DayDate {
    bool known;
    std::int64_t day;
    CalendarTime date;
};

// The local zone's lead over UTC (leap seconds of a "right/" zone included)
// on one UTC day: known when it is the same at its first and last second.
// No zone changes its offset and back within a day (none of tzdata's does
// within three), so then it holds all day.
struct DayLead {
    bool read;
    bool known;
    std::int64_t day;
    std::int64_t lead;
};

// The run of seconds [from, from + length) that the last conversion fell in,
// through which its date stays and `midnight` stands at its 00:00: the next
// entry of an archive mostly falls in it.
struct LastRun {
    std::int64_t from;
    std::uint64_t length;
    std::int64_t midnight;
    CalendarTime date;
};

struct Calendar {
    bool zone_read;
    DayDate dates[remembered_days];
    DayLead leads[remembered_days];
    LastRun last_utc;
    LastRun last_local;
};

} // namespace

static Calendar calendar;

static std::int64_t day_of(std::int64_t seconds)
{
    return seconds / day_seconds - (seconds % day_seconds < 0 ? 1 : 0);
}

// `date` at `in_day` seconds (below a day's) past its midnight.
static CalendarTime at_time(CalendarTime date, std::uint32_t in_day)
{
    const std::uint32_t minutes = in_day / 60;
    const std::uint32_t hours = minutes / 60;
    date.hour = static_cast<std::uint8_t>(hours);
    date.minute = static_cast<std::uint8_t>(minutes - 60 * hours);
    date.second = static_cast<std::uint8_t>(in_day - 60 * minutes);
    return date;
}

// The time of `seconds` when it falls in the last run.
static bool in_run(const LastRun& run, std::int64_t seconds, CalendarTime* at)
{
    if (static_cast<std::uint64_t>(seconds - run.from) >= run.length) {
        return false;
    }
    *at = at_time(run.date, static_cast<std::uint32_t>(seconds - run.midnight));
    return true;
}

// The date of the day `day` after 1970-01-01.
static const CalendarTime& date_of(std::int64_t day)
{
    DayDate& slot = calendar.dates[static_cast<std::uint64_t>(day) % remembered_days];
    if (!slot.known || slot.day != day) {
        slot = DayDate{true, day, calendar_date_of_day(day)};
    }
    return slot.date;
}

CalendarTime calendar_utc(std::int64_t seconds)
{
    CalendarTime at{};
    if (in_run(calendar.last_utc, seconds, &at)) {
        return at;
    }
    const std::int64_t day = day_of(seconds);
    const std::int64_t midnight = day * day_seconds;
    calendar.last_utc = LastRun{midnight, day_seconds, midnight, date_of(day)};
    return at_time(calendar.last_utc.date, static_cast<std::uint32_t>(seconds - midnight));
}

// The days from 1970-01-01 to the date (H. Hinnant's days_from_civil).
static std::int64_t days_of(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto of_era = static_cast<unsigned>(year - era * 400);
    const unsigned of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// The local fields of `seconds` into *fields, and what they read as counted
// without a zone, less `seconds`: the zone's lead at that moment. False when
// the C library cannot convert it.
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

// Off the way of the days met before, apart: its frame is the C library's.
[[gnu::noinline]] static void lead_read(DayLead& slot, std::int64_t day)
{
    if (!calendar.zone_read) {
        tzset();
        calendar.zone_read = true;
    }
    std::tm fields{};
    std::int64_t first = 0;
    std::int64_t last = 0;
    const bool known = lead_at(day * day_seconds, &first, &fields) &&
                       lead_at(day * day_seconds + day_seconds - 1, &last, &fields) &&
                       first == last;
    slot = DayLead{true, known, day, first};
}

// The time of a day the lead does not hold all of, as the C library gives
// it: the day the clocks change, or a leap second.
[[gnu::noinline]] static bool local_fields(std::int64_t seconds, CalendarTime* at)
{
    std::tm fields{};
    std::int64_t unused = 0;
    if (!lead_at(seconds, &unused, &fields)) {
        return false;
    }
    *at = CalendarTime{static_cast<std::int32_t>(std::int64_t{fields.tm_year} + 1900),
                       static_cast<std::uint8_t>(fields.tm_mon + 1),
                       static_cast<std::uint8_t>(fields.tm_mday),
                       static_cast<std::uint8_t>(fields.tm_hour),
                       static_cast<std::uint8_t>(fields.tm_min),
                       static_cast<std::uint8_t>(fields.tm_sec)};
    return true;
}

// calendar_local past the last run: the lead of the UTC day, and the local
// day it puts the time on, which make the next run.
[[gnu::noinline]] static bool local_anew(std::int64_t seconds, CalendarTime* at)
{
    const std::int64_t day = day_of(seconds);
    DayLead& lead = calendar.leads[static_cast<std::uint64_t>(day) % remembered_days];
    if (!lead.read || lead.day != day) {
        lead_read(lead, day);
    }
    // Every zone's lead is less than a day, so the local time falls on the
    // UTC day or next to it.
    const std::int64_t utc_midnight = day * day_seconds;
    const std::int64_t in_day = seconds - utc_midnight + lead.lead;
    if (!lead.known || in_day <= -day_seconds || in_day >= 2 * day_seconds) {
        calendar.last_local.length = 0;
        return local_fields(seconds, at);
    }
    const std::int64_t shift = in_day < 0 ? -1 : (in_day >= day_seconds ? 1 : 0);
    const std::int64_t midnight = utc_midnight + shift * day_seconds - lead.lead;
    const std::int64_t from = midnight > utc_midnight ? midnight : utc_midnight;
    const std::int64_t to =
        midnight < utc_midnight ? midnight + day_seconds : utc_midnight + day_seconds;
    calendar.last_local =
        LastRun{from, static_cast<std::uint64_t>(to - from), midnight, date_of(day + shift)};
    *at = at_time(calendar.last_local.date, static_cast<std::uint32_t>(seconds - midnight));
    return true;
}

bool calendar_local(std::int64_t seconds, CalendarTime* at)
{
    if (!in_run(calendar.last_local, seconds, at) && !local_anew(seconds, at)) {
        return false;
    }
    return at->year >= calendar_first_year && at->year <= calendar_last_year;
}
