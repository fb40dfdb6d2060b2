/*
 * Checks conversions between 100-nanosecond ticks counted from 1601, seconds counted from 1970,
 * broken-down system times and formatted text. Time values hold 32-bit seconds, so many cases sit
 * at the edges of that range, where checked conversions refuse, and the 64-bit functions saturate
 * instead. Local time depends on the TZ variable of the process; those tests use a fixture that
 * switches zones and restores the old setting. Their expected results come from the date program,
 * run as a separate process with the same zone.
 */
#include "foundation/time/time_functions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/reports/report_message.h"
#include "support/process.h"

namespace {

// Shortens the tables below. One tick is 100 nanoseconds, so a second has 10,000,000 of them.
FILETIME Ticks(uint64_t v)
{
    return UInt64ToFileTime(v);
}

TEST(FileTime, ConversionsToAndFromPosixSeconds)
{
    // The large constant is the tick count of 1970-01-01, 0 in POSIX seconds. Earlier times are
    // subtracted from it, down to 2147483648 seconds for INT32_MIN.
    EXPECT_EQ(FileTimeToUInt64(UnixTimeToFileTime(VTimeValue(0))), 116444736000000000ull);
    EXPECT_EQ(FileTimeToUInt64(UnixTimeToFileTime(VTimeValue(-1))), 116444736000000000ull - 10000000);
    EXPECT_EQ(FileTimeToUInt64(UnixTimeToFileTime(VTimeValue(INT32_MIN))),
              116444736000000000ull - 21474836480000000ull);

    // A time fits when its seconds fit a signed 32-bit integer. Fractions are cut toward zero: 15
    // ticks before 1970 still gives 0, while 10000001 ticks before it gives -1. For entries that
    // don't fit, the seconds field is not used.
    struct Case {
        uint64_t ticks;
        bool fits;
        int32_t seconds;
    } cases[] = {
        {116444736000000000ull, true, 0},
        {116444736000000000ull + 15, true, 0},            // truncated toward zero
        {116444736000000000ull - 15, true, 0},
        {116444736000000000ull - 10000001, true, -1},
        {116444736000000000ull + 21474836470000000ull, true, INT32_MAX},
        {116444736000000000ull + 21474836480000000ull, false, INT32_MIN},  // 2038-01-19 03:14:08
        {130000000000000000ull * 1 + 30000000000000000ull, false, 0},      // year 2108
        {0, false, 0},                                                      // 1601
        {UINT64_MAX, false, 0},                                             // past 2^63 ticks
    };
    for (const Case& c : cases) {
        VTimeValue out(12345);
        bool fits = FileTimeToUnixTimeChecked(Ticks(c.ticks), &out);
        EXPECT_EQ(fits, c.fits) << c.ticks;
        // The output is examined only after success; on failure the return value is what counts.
        if (fits) {
            EXPECT_EQ(out.GetValue(), c.seconds) << c.ticks;
        }
        // The unchecked form has no way to report failure and returns 0, which is also the valid
        // result for 1970.
        EXPECT_EQ(FileTimeToUnixTime(Ticks(c.ticks)).GetValue(), fits ? c.seconds : 0) << c.ticks;
    }
    // A time in the year 2100.
    VSystemTime y2100 = {2100, 1, 0, 1, 0, 0, 0, 0};
    FILETIME ft;
    EXPECT_FALSE(y2100.ToFileTime(&ft));
    // 4102444800 is 2100-01-01 in POSIX seconds, well above the 32-bit maximum of 2147483647.
    uint64_t ticks2100 = 116444736000000000ull + 4102444800ull * 10000000ull;
    VTimeValue out;
    EXPECT_FALSE(FileTimeToUnixTimeChecked(Ticks(ticks2100), &out));
}

// 64-bit seconds to ticks saturate at both ends; ticks to seconds are exact
// (floored) everywhere, past 2^63 too, and give back what they came from.
TEST(FileTime, SixtyFourBitSecondsSaturateAtTheEndsOfTheRange)
{
    const uint64_t kLast = UINT64_MAX;
    // The back fields are what the ticks convert to, which differs from the input wherever that
    // was rounded or saturated. Nanoseconds count forward even from negative seconds: -1 s and
    // 999999900 ns lie 100 ns before 1970, exactly one tick below it.
    struct Case {
        const char* name;
        int64_t seconds;
        uint32_t nanoseconds;
        uint64_t ticks;
        int64_t backSeconds;   // of `ticks`
        uint32_t backNanoseconds;
    } cases[] = {
        {"1970", 0, 0, 116444736000000000ull, 0, 0},
        {"one tick after 1970", 0, 100, 116444736000000001ull, 0, 100},
        {"below a tick", 0, 99, 116444736000000000ull, 0, 0},
        {"2023", 1700000000, 999999900, 116444736000000000ull + 17000000009999999ull, 1700000000, 999999900},
        {"just before 1970", -1, 999999900, 116444736000000000ull - 1, -1, 999999900},
        {"first tick, 1601", -11644473600ll, 0, 0, -11644473600ll, 0},
        {"a second before 1601", -11644473601ll, 0, 0, -11644473600ll, 0},
        {"far past", -1000000000000ll, 0, 0, -11644473600ll, 0},
        {"most negative", INT64_MIN, 0, 0, -11644473600ll, 0},
        {"2^63 ticks", 910692730085ll, 477580800, 1ull << 63, 910692730085ll, 477580800},
        {"last tick", 1833029933770ll, 955161500, kLast, 1833029933770ll, 955161500},
        {"a tick past the last", 1833029933770ll, 955161600, kLast, 1833029933770ll, 955161500},
        {"far future", 2000000000000ll, 0, kLast, 1833029933770ll, 955161500},
        {"largest", INT64_MAX, 999999999, kLast, 1833029933770ll, 955161500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnixToFileTicks(c.seconds, c.nanoseconds), c.ticks);
        // The preset 7 shows that the nanoseconds are written even when they are 0.
        uint32_t nanoseconds = 7;
        EXPECT_EQ(FileTicksToUnix(c.ticks, &nanoseconds), c.backSeconds);
        EXPECT_EQ(nanoseconds, c.backNanoseconds);
        // Converting the returned pair again must give the same ticks, at the saturated ends too.
        EXPECT_EQ(UnixToFileTicks(c.backSeconds, c.backNanoseconds), c.ticks);
    }
    // The sum is formed in 64 bits; in 32 bits it would overflow before the clamp could act.
    EXPECT_EQ(ClampToInt32(int64_t(INT32_MAX) + 1), INT32_MAX);
    EXPECT_EQ(ClampToInt32(int64_t(INT32_MIN) - 1), INT32_MIN);
    EXPECT_EQ(ClampToInt32(-5), -5);
}

TEST(FileTime, SystemTimeRoundTripsAndNormalises)
{
    // The third field is the day of the week, ahead of the day of the month. The conversion
    // doesn't depend on it: 1970-01-01 was a Thursday, yet the entry with weekday 0 still gives 0
    // seconds. Months and days outside their range carry over into the neighbouring month or year.
    struct Case {
        VSystemTime in;
        bool ok;
        int64_t seconds;  // expected POSIX seconds
    } cases[] = {
        {{1970, 1, 0, 1, 0, 0, 0, 0}, true, 0},
        {{2015, 6, 3, 17, 12, 30, 45, 999}, true, 1434544245},  // milliseconds ignored
        {{2016, 3, 0, 0, 0, 0, 0, 0}, true, 1456704000},        // day 0: 2016-02-29
        {{2015, 13, 0, 1, 0, 0, 0, 0}, true, 1451606400},       // month 13: 2016-01
        {{1969, 12, 0, 31, 23, 59, 59, 0}, false, 0},           // -1 reads as failure
        {{1969, 12, 0, 31, 23, 59, 58, 0}, true, -2},
    };
    for (const Case& c : cases) {
        FILETIME ft;
        bool ok = c.in.ToFileTime(&ft);
        EXPECT_EQ(ok, c.ok) << c.in.wYear << "-" << c.in.wMonth << "-" << c.in.wDay;
        if (!ok)
            continue;
        // For times before 1970 the unsigned subtraction wraps, and the cast to a signed type
        // turns it into the negative distance. The entry for -2 relies on this.
        EXPECT_EQ(int64_t(FileTimeToUInt64(ft) - 116444736000000000ull) / 10000000, c.seconds);
    }
    VSystemTime back;
    ASSERT_TRUE(FileTimeToSystemTime(UnixTimeToFileTime(VTimeValue(1434544245)), &back));
    // The 3 stands for Wednesday, which the conversion has to work out from the date. The
    // milliseconds are 0 because the source held whole seconds.
    VSystemTime expected = {2015, 6, 3, 17, 12, 30, 45, 0};
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
    // Tick 0 lies in 1601, before the earliest time that 32-bit seconds can hold.
    EXPECT_FALSE(FileTimeToSystemTime(Ticks(0), &back));

    struct tm broken;
    expected.ToTm(&broken);
    // A tm counts years from 1900 and months from 0, so 2015 becomes 115 and June becomes 5. The
    // daylight-saving flag of -1 means "not known".
    EXPECT_EQ(broken.tm_year, 115);
    EXPECT_EQ(broken.tm_mon, 5);
    EXPECT_EQ(broken.tm_isdst, -1);
    EXPECT_EQ(TimeGm(&broken), 1434544245);
    VSystemTime fromTm;
    TmToSystemTime(broken, &fromTm);
    EXPECT_EQ(std::memcmp(&fromTm, &expected, sizeof fromTm), 0);
}

TEST(FileTime, SpansComparisonsAndElapsedText)
{
    FILETIME a = Ticks(1000), b = Ticks(5000);
    EXPECT_EQ(CompareFileTimes(a, b), -1);
    EXPECT_EQ(CompareFileTimes(b, a), 1);
    EXPECT_EQ(CompareFileTimes(a, a), 0);
    EXPECT_EQ(CompareFileTimes(Ticks(1ull << 63), Ticks(1)), 1);  // unsigned
    EXPECT_EQ(FileTimeSpan(a, b), 4000u);
    // With the end before the start the span is 0; a plain unsigned subtraction would give a huge
    // number instead.
    EXPECT_EQ(FileTimeSpan(b, a), 0u);
    EXPECT_EQ(FileTimeToUInt64(FileTimeSpanAsFileTime(a, b)), 4000u);
    EXPECT_DOUBLE_EQ(FileTimeToSeconds(Ticks(25000000)), 2.5);
    // The low half comes first in the argument list.
    EXPECT_EQ(MakeUInt64(0x89ABCDEF, 0x01234567), 0x0123456789ABCDEFull);
    FILETIME split = UInt64ToFileTime(0x0123456789ABCDEFull);
    EXPECT_EQ(split.dwLowDateTime, 0x89ABCDEFu);
    EXPECT_EQ(split.dwHighDateTime, 0x01234567u);

    // 12345678901 ticks are 1234.5678901 seconds, so 20 minutes, 34 seconds and 567 milliseconds,
    // with the rest cut off and not rounded. Hours are not carried into days and may need more
    // than two digits, as in "100:00:00".
    struct Case {
        uint64_t ticks;
        bool ms;
        const wchar_t* text;
    } cases[] = {
        {12345678901ull, true, L"00:20:34.567"},
        {12345678901ull, false, L"00:20:34"},
        {0, true, L"00:00:00.000"},
        {100ull * 36000000000ull, false, L"100:00:00"},
        {36000000000ull * 25 + 600000000ull * 59 + 10000000ull * 59 + 9990000, true,
         L"25:59:59.999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatElapsedTime(Ticks(c.ticks), c.ms), c.text) << c.ticks;

    // Elapsed since 10 seconds ago is about 10 seconds, and never negative.
    FILETIME before = UnixTimeToFileTime(CurrentTime() - VTimeSpan(10));
    uint64_t elapsed = FileTimeToUInt64(ElapsedSinceFileTime(before));
    EXPECT_GE(elapsed, 10u * 10000000u);
    // The upper bound leaves several seconds of slack for a slow machine.
    EXPECT_LT(elapsed, 20u * 10000000u);
    FILETIME future = UnixTimeToFileTime(CurrentTime() + VTimeSpan(1000));
    EXPECT_EQ(FileTimeToUInt64(ElapsedSinceFileTime(future)), 0u);
}

TEST(TimeSpan, PartsTruncateTowardZero)
{
    // The total fields count whole units of the full span, and the others hold what is left after
    // the next larger unit. 90061 seconds is 86400 + 3600 + 60 + 1: 25 hours in total, but 1 hour
    // beside the 1 day. Negative spans keep the sign in each part, so -90 gives -1 minute and -30
    // seconds.
    struct Case {
        int32_t seconds;
        int days, totalHours, hours, totalMinutes, minutes, secs;
    } cases[] = {
        {-90, 0, 0, 0, -1, -1, -30},
        {90061, 1, 25, 1, 1501, 1, 1},
        {-90061, -1, -25, -1, -1501, -1, -1},
        {0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        VTimeSpan s(c.seconds);
        EXPECT_EQ(s.GetDays(), c.days) << c.seconds;
        EXPECT_EQ(s.GetTotalHours(), c.totalHours) << c.seconds;
        EXPECT_EQ(s.GetHours(), c.hours) << c.seconds;
        EXPECT_EQ(s.GetTotalMinutes(), c.totalMinutes) << c.seconds;
        EXPECT_EQ(s.GetMinutes(), c.minutes) << c.seconds;
        EXPECT_EQ(s.GetSeconds(), c.secs) << c.seconds;
        EXPECT_EQ(s.GetTotalSeconds(), c.seconds);
    }
    // The four arguments are days, hours, minutes and seconds, in that order.
    EXPECT_EQ(VTimeSpan(1, 1, 1, 1).GetTotalSeconds(), 90061);
    VTimeSpan total(10);
    total += VTimeSpan(5);
    total -= VTimeSpan(20);
    EXPECT_EQ(total.GetTotalSeconds(), -5);
    EXPECT_TRUE(VTimeSpan(3) < VTimeSpan(4));

    VTimeValue t(100);
    EXPECT_EQ((t + VTimeSpan(50)).GetValue(), 150);
    EXPECT_EQ((t - VTimeSpan(150)).GetValue(), -50);
    // The second argument is subtracted from the first: 10 - 25 = -15.
    EXPECT_EQ(VTimeValue::Difference(VTimeValue(10), VTimeValue(25)).GetTotalSeconds(), -15);
    EXPECT_EQ((VTimeValue(INT32_MAX) + VTimeSpan(1)).GetValue(), INT32_MIN);  // no overflow check
    EXPECT_TRUE(VTimeValue(1) < VTimeValue(2));
    EXPECT_TRUE(VTimeValue(2) >= VTimeValue(2));
}

TEST(TimeValue, ParseReadsUtcAndKeepsTheValueOnFailure)
{
    VTimeValue value(77);
    // One object serves both calls: its code is still 0 after the success and set after the
    // failure.
    VReportMessageParams errors;
    ASSERT_TRUE(value.Parse("%Y%m%d%H%M%SZ", "20150617123045Z", errors));
    EXPECT_EQ(value.GetValue(), 1434544245);
    EXPECT_EQ(errors.GetCode(), 0u);
    // The text is one digit short. The parse must refuse it and leave the earlier result in place.
    EXPECT_FALSE(value.Parse("%Y%m%d%H%M%SZ", "2015061712304Z", errors));
    EXPECT_EQ(value.GetValue(), 1434544245);
    EXPECT_EQ(errors.GetCode(), 0xE1040079u);
    FILETIME ft = value.ToFileTime();
    VTimeValue back;
    back.FromFileTime(ft);
    EXPECT_EQ(back, value);
    // Unlike a failed Parse, a file time outside the range does replace the value, with 0.
    back.FromFileTime(Ticks(0));
    EXPECT_EQ(back.GetValue(), 0);
}

// Local-time conversions, checked against date(1) in several zones.
class ZoneTest : public ::testing::Test {
protected:
    // The old value is copied into a string because a later setenv may invalidate the pointer from
    // getenv.
    void SetUp() override
    {
        const char* tz = getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz)
            savedTz_ = tz;
    }
    // An unset TZ and an empty one mean different things, so a variable that was missing is
    // removed again. The final tzset makes the C library drop the test's zone.
    void TearDown() override
    {
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Setting the variable is not enough by itself; tzset makes the C library read it again, which
    // localtime_r isn't required to do.
    static void UseZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }
    // Asks date for the expected text. The zone is passed in the child's environment, so the
    // result doesn't depend on the zone this process is using.
    static std::string DateOf(const char* zone, int64_t seconds, const char* format)
    {
        twtest::ProcessResult r = twtest::RunProcess(
            {"date", "-d", "@" + std::to_string(seconds), std::string("+") + format}, "",
            {{"TZ", zone}});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        std::string out = r.output;
        // date ends its output with a newline that the compared texts lack.
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

private:
    bool hadTz_ = false;
    std::string savedTz_;
};

// Asia/Kolkata is five and a half hours ahead of UTC, and Australia/Lord_Howe moves its clock by
// only half an hour, so code that assumes whole hours fails here.
const char* const kZones[] = {"UTC", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe",
                              "Europe/Paris"};
// Around daylight-saving changes, before 1970, and near the end of the range.
const int32_t kInstants[] = {0,          -86400 * 400, 1000000000, 1425796199, 1425796200,
                             1446357600, 1459000000,   2147483647, 1234567890};

TEST_F(ZoneTest, LocalBreakdownAndFormattingMatchDate)
{
    for (const char* zone : kZones) {
        UseZone(zone);
        for (int32_t instant : kInstants) {
            std::string where = std::string(zone) + " @" + std::to_string(instant);
            // The last field is the weekday from 1 for Monday to 7 for Sunday; the two numberings
            // below are mapped onto it.
            std::string expected = DateOf(zone, instant, "%Y-%m-%d %H:%M:%S %u");
            VTimeValue value(instant);
            EXPECT_EQ(std::string(FormatLocalTime(value, "%Y-%m-%d %H:%M:%S %u").GetString()),
                      expected)
                << where;
            VSystemTime st;
            ASSERT_TRUE(value.ToLocalSystemTime(&st)) << where;
            char fields[64];
            // Here Sunday is 0 and has to become 7, while the other days already agree.
            snprintf(fields, sizeof fields, "%04u-%02u-%02u %02u:%02u:%02u %u", st.wYear, st.wMonth,
                     st.wDay, st.wHour, st.wMinute, st.wSecond,
                     st.wDayOfWeek == 0 ? 7u : unsigned(st.wDayOfWeek));
            EXPECT_EQ(fields, expected) << where;
            // GetDayOfWeek starts with Sunday as 1, so Sunday becomes 7 and the rest move down by
            // one: Monday is 2 and becomes 1.
            snprintf(fields, sizeof fields, "%04d-%02d-%02d %02d:%02d:%02d %d", value.GetYear(),
                     value.GetMonth(), value.GetDay(), value.GetHour(), value.GetMinute(),
                     value.GetSecond(), value.GetDayOfWeek() == 1 ? 7 : value.GetDayOfWeek() - 1);
            EXPECT_EQ(fields, expected) << where;

            // The local wall clock read back as UTC: the zone's offset.
            FILETIME local;
            // For instant 2147483647 in a zone east of UTC, the local clock lies beyond 32-bit
            // seconds. The conversion still has to succeed, since its result is in ticks.
            ASSERT_TRUE(FileTimeToLocalFileTime(UnixTimeToFileTime(value), &local)) << where;
            // West of UTC the local ticks are the smaller ones; the wrapped difference becomes
            // negative through the cast.
            int64_t offset = int64_t(FileTimeToUInt64(local) - FileTimeToUInt64(UnixTimeToFileTime(value))) /
                             10000000;
            std::string z = DateOf(zone, instant, "%z");  // +hhmm
            // The sign is read apart from the digits so that it applies to the minutes as well as
            // the hours. "+0530" gives 5 * 3600 + 30 * 60 = 19800 seconds.
            int sign = z[0] == '-' ? -1 : 1;
            int64_t expectedOffset = sign * (std::stoi(z.substr(1, 2)) * 3600 + std::stoi(z.substr(3, 2)) * 60);
            EXPECT_EQ(offset, expectedOffset) << where;

            // UTC formatting must ignore the zone that is set at this point.
            EXPECT_EQ(std::string(FormatUtcTime(value, "%Y-%m-%d %H:%M:%S").GetString()),
                      DateOf("UTC", instant, "%Y-%m-%d %H:%M:%S"))
                << where;
        }
    }
}

TEST_F(ZoneTest, LocalFieldsGiveTheInstantDateFinds)
{
    // None of these wall times falls into a daylight-saving change, so each one names a single
    // instant.
    struct Case {
        const char* zone;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"America/New_York", 2015, 7, 4, 12, 0, 0},
        {"Asia/Kolkata", 2001, 9, 9, 7, 16, 40},
        {"Australia/Lord_Howe", 2016, 1, 15, 23, 30, 0},
        {"UTC", 1969, 7, 20, 20, 17, 40},
        {"Europe/Paris", 2015, 14, 1, 0, 0, 0},  // month 14: February of the next year
    };
    for (const Case& c : cases) {
        UseZone(c.zone);
        VTimeValue value;
        value.FromLocalFields(c.year, c.month, c.day, c.hour, c.minute, c.second);
        char when[64];
        // date needs a month from 1 to 12, so the carry is done here: month 14 of 2015 gives year
        // 2015 + 13 / 12 = 2016 and month 13 % 12 + 1 = 2.
        int year = c.year + (c.month - 1) / 12, month = (c.month - 1) % 12 + 1;
        snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", year, month, c.day, c.hour,
                 c.minute, c.second);
        // date reads the same wall time in the same zone and prints its POSIX seconds.
        twtest::ProcessResult r =
            twtest::RunProcess({"date", "-d", when, "+%s"}, "", {{"TZ", c.zone}});
        // This has to stop the test on failure, because stoll throws when the output holds no
        // number.
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(int64_t(value.GetValue()), std::stoll(r.output)) << c.zone << " " << when;
    }
}

TEST(Clock, CurrentTimesAgree)
{
    VTimeValue now = CurrentTime();
    VTimeValue other;
    GetCurrentTime(&other);
    // The second reading may fall into the next second, so a difference of 1 is accepted.
    EXPECT_LE((other - now).GetTotalSeconds(), 1);
    VSystemTime utc;
    GetUtcSystemTime(&utc);
    EXPECT_LT(utc.wMilliseconds, 1000);
    VSystemTime fromClock;
    ASSERT_TRUE(FileTimeToSystemTime(UnixTimeToFileTime(CurrentTime()), &fromClock));
    // The two times come from separate clock readings, so the smaller fields could differ; only
    // the year is compared.
    EXPECT_EQ(utc.wYear, fromClock.wYear);
    VSystemTime local;
    GetLocalSystemTime(&local);
    EXPECT_GE(local.wMonth, 1);
    EXPECT_LE(local.wMonth, 12);
    struct tm mine;
    // With a buffer from the caller, the result is that buffer's own address.
    EXPECT_EQ(UtcTimeOf(VTimeValue(0), &mine), &mine);
    EXPECT_EQ(mine.tm_year, 70);
    // A null buffer is allowed and still gives a usable result.
    EXPECT_NE(LocalTimeOf(VTimeValue(0), nullptr), nullptr);
}

}  // namespace
