// The calendar: dates of day numbers against dates known by heart, UTC and
// local times against the C library's own conversion over years of seconds
// (the nights the clocks change among them), met in file order and in no
// order, and the years the forms cannot write refused.
#include "platform/calendar.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{

// Every local time here is New York's; set before the first conversion reads
// the zone.
const bool zone_set = setenv("TZ", "America/New_York", 1) == 0;

std::string text(const CalendarTime& at)
{
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u %02u:%02u:%02u", at.year, at.month, at.day,
                  at.hour, at.minute, at.second);
    return out;
}

std::string text(const std::tm& fields)
{
    CalendarTime at{fields.tm_year + 1900,
                    static_cast<std::uint8_t>(fields.tm_mon + 1),
                    static_cast<std::uint8_t>(fields.tm_mday),
                    static_cast<std::uint8_t>(fields.tm_hour),
                    static_cast<std::uint8_t>(fields.tm_min),
                    static_cast<std::uint8_t>(fields.tm_sec)};
    return text(at);
}

std::string libc_local(std::int64_t seconds)
{
    const auto moment = static_cast<std::time_t>(seconds);
    std::tm fields{};
    localtime_r(&moment, &fields);
    return text(fields);
}

std::string libc_utc(std::int64_t seconds)
{
    const auto moment = static_cast<std::time_t>(seconds);
    std::tm fields{};
    gmtime_r(&moment, &fields);
    return text(fields);
}

long libc_offset(std::int64_t seconds)
{
    const auto moment = static_cast<std::time_t>(seconds);
    std::tm fields{};
    localtime_r(&moment, &fields);
    return fields.tm_gmtoff;
}

std::string local(std::int64_t seconds)
{
    CalendarTime at{};
    return calendar_local(seconds, &at) ? text(at) : "refused";
}

// Seconds from 1901 to 2100, a few hundred times a year, and the minutes
// around each change of the clocks in New York from 2000 on.
std::vector<std::int64_t> moments()
{
    std::vector<std::int64_t> all;
    std::mt19937_64 random(26);
    for (std::int64_t at = -2'200'000'000; at < 4'100'000'000; at += 40'009) {
        all.push_back(at + static_cast<std::int64_t>(random() % 40'009));
    }
    for (std::int64_t hour = 946'684'800 / 3600; hour < 1'900'000'000 / 3600; ++hour) {
        if (libc_offset(hour * 3600 - 1) != libc_offset(hour * 3600)) {
            for (std::int64_t minute = -90; minute <= 90; ++minute) {
                all.push_back(hour * 3600 + minute * 60 + 17);
            }
        }
    }
    return all;
}

} // namespace

TEST(Calendar, DatesOfDayNumbers)
{
    struct Case {
        std::int64_t day;
        std::string date;
    };
    const Case cases[] = {
        {0, "1970-01-01"},       {-1, "1969-12-31"},      {59, "1970-03-01"},
        {10957, "2000-01-01"},   {11017, "2000-03-01"},   {11016, "2000-02-29"},
        {-25508, "1900-03-01"},  {-25509, "1900-02-28"},  {-135140, "1600-01-01"},
        {2932896, "9999-12-31"}, {-719162, "0001-01-01"}, {47482, "2100-01-01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(calendar_date_of_day(c.day)).substr(0, 10), c.date) << c.day;
    }
}

TEST(Calendar, UtcAsTheCLibraryHasIt)
{
    for (const std::int64_t seconds : moments()) {
        ASSERT_EQ(text(calendar_utc(seconds)), libc_utc(seconds)) << seconds;
    }
    EXPECT_EQ(text(calendar_utc(253'402'300'799)), "9999-12-31 23:59:59");
    EXPECT_EQ(text(calendar_utc(-11'644'473'600)), "1601-01-01 00:00:00");
}

TEST(Calendar, LocalTimeAsTheCLibraryHasItInFileOrderAndInNone)
{
    ASSERT_TRUE(zone_set);
    std::vector<std::int64_t> all = moments();
    for (const std::int64_t seconds : all) {
        ASSERT_EQ(local(seconds), libc_local(seconds)) << seconds;
    }
    std::shuffle(all.begin(), all.end(), std::mt19937_64(9));
    for (const std::int64_t seconds : all) {
        ASSERT_EQ(local(seconds), libc_local(seconds)) << seconds;
    }
}

TEST(Calendar, TheNightsTheClocksChange)
{
    ASSERT_TRUE(zone_set);
    // 2020-03-08: 01:59:59 EST, then 03:00:00 EDT; 2020-11-01: 01:59:59 EDT,
    // then 01:00:00 EST.
    EXPECT_EQ(local(1583650799), "2020-03-08 01:59:59");
    EXPECT_EQ(local(1583650800), "2020-03-08 03:00:00");
    EXPECT_EQ(local(1604210399), "2020-11-01 01:59:59");
    EXPECT_EQ(local(1604210400), "2020-11-01 01:00:00");
    // A day later, and the days around, one hour apart from UTC again.
    EXPECT_EQ(local(1604296800), "2020-11-02 01:00:00");
    EXPECT_EQ(local(1583564400), "2020-03-07 02:00:00");
}

TEST(Calendar, YearsTheFormsCannotWriteAreRefused)
{
    ASSERT_TRUE(zone_set);
    EXPECT_EQ(local(253'402'300'799), "9999-12-31 18:59:59");
    EXPECT_EQ(local(253'402'318'800), "refused"); // 10000-01-01 00:00 locally
    EXPECT_EQ(local(-62'135'596'800), "refused"); // 0000-12-31 19:00 locally
}
