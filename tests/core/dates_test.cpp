/*
 * Checks ClassKStd's conversions between K_DATETIME and unsigned 32-bit seconds since 1970, in
 * both directions. Fixed cases pin the edges, among them clamped and wrapped input, while a sweep
 * compares the result with gmtime_r and converts it back. Leap years are tested by the distance
 * between two timestamps.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "core/kmod_std.h"

namespace {

// Parts are cut to 8 bits here, so a value above 255 would reach the conversion as a different
// number.
K_DATETIME Date(uint32_t y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0)
{
    return K_DATETIME{y, uint8_t(mo), uint8_t(d), uint8_t(h), uint8_t(mi), uint8_t(s)};
}

}  // namespace

TEST(Dates, KnownTimestamps)
{
    struct Case {
        K_DATETIME date;
        uint32_t timestamp;
    } cases[] = {
        {Date(1970, 1, 1), 0},
        {Date(2000, 3, 1), 951868800},
        {Date(1969, 12, 31, 23, 59, 59), 0},
        {Date(1972, 2, 29), 68169600},
        {Date(2038, 1, 19, 3, 14, 7), 2147483647u},
        {Date(2038, 1, 19, 3, 14, 8), 2147483648u},
        {Date(2106, 2, 7, 6, 28, 15), 4294967295u},
        {Date(2106, 2, 7, 6, 28, 16), 0},                 // wraps in 32 bits
        {Date(1970, 0, 0), 0},                            // month 0 and day 0 count as 1
        {Date(1970, 13, 1), 334 * 86400u},                // month above 12 counts as 12
        {Date(1970, 1, 1, 25, 61, 70), 25 * 3600u + 61 * 60 + 70},  // not range-checked
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassKStd::DateTimeToTimestamp(&c.date), c.timestamp) << c.date.year << "-" << int(c.date.month);
    // The way back, close to leap days: 951868800 is 11017 days of 86400 seconds, the day after 29
    // February 2000.
    K_DATETIME d;
    ClassKStd::TimestampToDateTime(&d, 951868800);
    EXPECT_EQ(d.year, 2000u);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 1);
    ClassKStd::TimestampToDateTime(&d, 68169600);
    EXPECT_EQ(d.year, 1972u);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 29);
}

// Against the C library's UTC conversion across the whole 32-bit range.
TEST(Dates, MatchTheCLibraryOverTheWholeRange)
{
    // The step is 608394 seconds, 7 days plus 3594, so the time of day shifts from sample to
    // sample. The counter has 64 bits because a 32-bit one would wrap and never pass the limit.
    for (uint64_t t = 0; t <= 0xFFFFFFFFull; t += 86399ull * 7 + 3601) {
        const time_t tt = static_cast<time_t>(t);
        struct tm ref;
        ASSERT_NE(gmtime_r(&tt, &ref), nullptr);
        K_DATETIME d;
        ClassKStd::TimestampToDateTime(&d, uint32_t(t));
        ASSERT_EQ(d.year, uint32_t(ref.tm_year + 1900)) << t;
        ASSERT_EQ(d.month, ref.tm_mon + 1) << t;
        ASSERT_EQ(d.day, ref.tm_mday) << t;
        ASSERT_EQ(d.hour, ref.tm_hour) << t;
        ASSERT_EQ(d.minute, ref.tm_min) << t;
        ASSERT_EQ(d.second, ref.tm_sec) << t;
        ASSERT_EQ(ClassKStd::DateTimeToTimestamp(&d), uint32_t(t));
    }
    // The step above is even, so it misses odd limits such as 2147483647 and 4294967295.
    for (uint32_t t : {0u, 1u, 86399u, 86400u, 2147483647u, 2147483648u, 4294967295u}) {
        const time_t tt = t;
        struct tm ref;
        gmtime_r(&tt, &ref);
        K_DATETIME d;
        ClassKStd::TimestampToDateTime(&d, t);
        EXPECT_EQ(d.year, uint32_t(ref.tm_year + 1900)) << t;
        EXPECT_EQ(d.day, ref.tm_mday) << t;
        EXPECT_EQ(d.second, ref.tm_sec) << t;
        EXPECT_EQ(ClassKStd::DateTimeToTimestamp(&d), t);
    }
}

TEST(Dates, LeapYearsFollowTheGregorianRule)
{
    struct Case {
        uint32_t year;
        bool leap;
    } cases[] = {{1972, true}, {1900 + 100, true}, {2100, false}, {2001, false}, {2096, true}};
    for (const Case& c : cases) {
        const K_DATETIME feb28 = Date(c.year, 2, 28), mar1 = Date(c.year, 3, 1);
        // From 28 February to 1 March is 172800 seconds in 2000, divisible by 400, but 86400 in
        // 2100, divisible by 100 and not by 400.
        const uint32_t gap = ClassKStd::DateTimeToTimestamp(&mar1) - ClassKStd::DateTimeToTimestamp(&feb28);
        EXPECT_EQ(gap, (c.leap ? 2u : 1u) * 86400) << c.year;
    }
}
