/*
 * Checks local and UTC conversion from three sides: zone objects loaded by name, a database that
 * walks a folder of zone files, and Windows-style records that describe a zone by biases and
 * yearly change dates. Times are built by one helper and compared as text through another, so day
 * of week and milliseconds count just where a test reads them directly. The folder tests build
 * their tree from the system's own zone files, so those must be installed. The last test changes
 * the process's TZ and takes the override away again before it ends.
 */
#include "foundation/time/time_zone.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// The record is zeroed first, so day of week and milliseconds stay 0 until a test sets them. Year
// 0 with a week number as the day gives a yearly change rule: Time(0, 11, 1, 2) reads as the first
// Sunday of November at 02:00.
VSystemTime Time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    VSystemTime t;
    memset(&t, 0, sizeof t);
    t.wYear = uint16_t(year);
    t.wMonth = uint16_t(month);
    t.wDay = uint16_t(day);
    t.wHour = uint16_t(hour);
    t.wMinute = uint16_t(minute);
    t.wSecond = uint16_t(second);
    return t;
}

std::string Show(const VSystemTime& t)
{
    char text[40];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay,
             t.wHour, t.wMinute, t.wSecond);
    return text;
}

TEST(TimeZone, LocalTimesOfNamedZones)
{
    struct Case {
        const char* zone;
        VSystemTime local;
        const char* utc;
    };
    // Several rows carry across a date boundary: 00:30 on 1 July in Paris, two hours ahead of UTC,
    // lands in June; 03:00 on a leap day less 5:30 lands on 28 February; 10:00 on 1 January in
    // Sydney less 11 hours lands in the old year.
    const Case cases[] = {
        {"America/New_York", Time(2015, 7, 1, 12), "2015-07-01 16:00:00"},
        {"America/New_York", Time(2015, 1, 15, 12), "2015-01-15 17:00:00"},
        {"Europe/Paris", Time(2015, 7, 1, 0, 30), "2015-06-30 22:30:00"},
        {"Asia/Kolkata", Time(2020, 2, 29, 3, 0), "2020-02-28 21:30:00"},
        {"Australia/Sydney", Time(2016, 1, 1, 10), "2015-12-31 23:00:00"},
        {"UTC", Time(2037, 12, 31, 23, 59, 59), "2037-12-31 23:59:59"},
    };
    for (const Case& c : cases) {
        VTimeZone zone(nullptr, 0);
        ASSERT_TRUE(LoadZoneByName(c.zone, zone)) << c.zone;
        VSystemTime utc;
        ASSERT_TRUE(zone.LocalToUtc(&c.local, &utc)) << c.zone;
        EXPECT_EQ(c.utc, Show(utc)) << c.zone;
        // The way back must give the same local time. That holds for these rows because none lies
        // in an hour that a clock change repeats or skips.
        VSystemTime back;
        ASSERT_TRUE(zone.UtcToLocal(&utc, &back)) << c.zone;
        EXPECT_EQ(Show(c.local), Show(back)) << c.zone;
    }

    VTimeZone zone(nullptr, 0);
    ASSERT_TRUE(LoadZoneByName("America/New_York", zone));
    VSystemTime july = Time(2015, 7, 1, 16);
    int bias = 0;
    bool daylight = false;
    ASSERT_TRUE(zone.GetOffsetAt(&july, &bias, &daylight));
    EXPECT_EQ(240, bias);
    EXPECT_TRUE(daylight);
    EXPECT_FALSE(LoadZoneByName("No/Such_Zone", zone));
}

TEST(TimeZone, WithoutRulesEveryConversionFails)
{
    VTimeZone none(nullptr, 0);
    EXPECT_FALSE(none.HasRules());
    VSystemTime t = Time(2015, 7, 1), out;
    EXPECT_FALSE(none.LocalToUtc(&t, &out));
    EXPECT_FALSE(none.UtcToLocal(&t, &out));
    int bias;
    EXPECT_FALSE(none.GetBiasAt(nullptr, &bias));

    VTimeZone local;   // the machine's zone
    EXPECT_TRUE(local.HasRules());
    VTimeZone copy(local);
    EXPECT_TRUE(copy.GetBiasAt(nullptr, &bias));
    copy = none;
    EXPECT_FALSE(copy.HasRules());

    VTimeZoneI* shared = new VTimeZoneI();
    // The rules are replaced through the raw pointer and queried through the interface, so the
    // second call fails as expected if both reach one object and no copy of the old rules stays in
    // use.
    VUnknownPointer<ITimeZone> asInterface(shared);
    EXPECT_TRUE(asInterface->LocalToUtc(&t, &out));
    *shared = none;
    EXPECT_FALSE(asInterface->LocalToUtc(&t, &out));
}

TEST(TimeZone, AddAndSubtractMinutes)
{
    VSystemTime out;
    VSystemTime t = Time(2015, 12, 31, 23, 30);
    // Milliseconds must come through the addition unchanged. The day of week is left at 0,
    // although 31 December 2015 is a Thursday, so the 5 expected below has to be worked out from
    // the resulting date.
    t.wMilliseconds = 250;
    ASSERT_TRUE(AddMinutes(45, t, &out));
    EXPECT_EQ("2016-01-01 00:15:00", Show(out));
    EXPECT_EQ(250, out.wMilliseconds);
    EXPECT_EQ(5, out.wDayOfWeek);   // a Friday
    ASSERT_TRUE(SubtractMinutes(24 * 60, t, &out));
    EXPECT_EQ("2015-12-30 23:30:00", Show(out));
    // A minute is 600,000,000 FILETIME ticks, so these counts overflow 64 bits. INT64_MIN also has
    // no positive counterpart, so subtraction cannot simply negate its argument and add.
    EXPECT_FALSE(AddMinutes(INT64_MAX, t, &out));
    EXPECT_FALSE(SubtractMinutes(INT64_MIN, t, &out));
}

class ZoneFolderTest : public ::testing::Test {
protected:
    twtest::TempDir dir_{"zones"};

    // The parent folder is made first; mkdir -p succeeds when it already exists, so several zones
    // can share one. The relative target path is also the name under which the database lists the
    // zone.
    void Copy(const std::string& from, const std::string& to)
    {
        std::string target = dir_.File(to);
        std::string folder = target.substr(0, target.rfind('/'));
        twtest::RunProcess({"mkdir", "-p", folder});
        dir_.Write(to, twtest::ReadFileContents("/usr/share/zoneinfo/" + from));
    }
};

TEST_F(ZoneFolderTest, ScanSortAndFind)
{
    Copy("America/New_York", "b/New_York");
    Copy("America/Chicago", "A/Chicago");
    Copy("Europe/London", "c/London");
    Copy("Asia/Tokyo", "c/deeper/Tokyo");
    Copy("Asia/Tokyo", ".hidden/Tokyo");
    dir_.Write("zone.tab", "# a text file among the zone files\nUS\t+404251-0740023\tAmerica/New_York\n");
    dir_.Write("c/notes.txt", "not a zone\n");
    // The link leads back to the top of the tree, so a walk that followed it would come round to
    // the same folders again and again.
    ASSERT_EQ(0, symlink(dir_.path().c_str(), dir_.File("c/loop").c_str()));
    // A linked folder is not walked, even one that holds zones.
    Copy("Europe/Paris", "linked/Paris");
    // The real folder gets a name with a leading dot, which the scan passes over, so Paris could
    // enter the list just through the link made next.
    ASSERT_EQ(0, rename(dir_.File("linked").c_str(), dir_.File(".store").c_str()));
    ASSERT_EQ(0, symlink(dir_.File(".store").c_str(), dir_.File("Linked").c_str()));
    ASSERT_EQ(0, symlink("/", dir_.File("root").c_str()));

    VTimeZoneDatabase db(true, dir_.path().c_str());
    VString name, display;
    std::string listed;
    db.Reset();
    while (db.Next(name, display)) {
        EXPECT_EQ(name, display);
        listed += std::string(name.GetString()) + ";";
    }
    // Hidden folders, text files and links add nothing. The order ignores case: by byte value the
    // L of London would sort before the d of deeper.
    EXPECT_EQ("A/Chicago;b/New_York;c/deeper/Tokyo;c/London;", listed);

    struct Find {
        const char* abbreviation;
        const char* zone;   // null = none
    };
    const Find finds[] = {
        {"edt", "b/New_York"}, {"CST", "A/Chicago"}, {"bst", "c/London"}, {"JST", "c/deeper/Tokyo"},
        {"GMT", "c/London"},   {"XYZ", nullptr},     {"", nullptr},
    };
    for (const Find& f : finds) {
        const char* found = db.FindZoneNameByAbbreviation(f.abbreviation);
        if (f.zone == nullptr)
            EXPECT_EQ(nullptr, found) << f.abbreviation;
        else
            EXPECT_STREQ(f.zone, found) << f.abbreviation;
    }

    ASSERT_NE(nullptr, db.FindZone("B/NEW_YORK"));
    EXPECT_EQ(VString("EST"), db.FindZone("b/New_York")->standardAbbreviation);
    EXPECT_EQ(VString("EDT"), db.FindZone("b/New_York")->daylightAbbreviation);
    EXPECT_EQ(nullptr, db.FindZone("zone.tab"));

    VTimeZone zone(nullptr, 0);
    VString abbreviation("untouched");
    ASSERT_TRUE(db.GetZone("a/chicago", zone, &abbreviation));
    // The call takes no instant, so the test does not fix the season and accepts either
    // abbreviation.
    EXPECT_TRUE(abbreviation == "CST" || abbreviation == "CDT") << abbreviation;
    VSystemTime local = Time(2015, 1, 15, 12), utc;
    ASSERT_TRUE(zone.LocalToUtc(&local, &utc));
    EXPECT_EQ("2015-01-15 18:00:00", Show(utc));

    abbreviation = "untouched";
    ASSERT_TRUE(db.GetZone("", zone, &abbreviation));
    EXPECT_EQ(VString("untouched"), abbreviation);
    EXPECT_TRUE(zone.HasRules());
    EXPECT_FALSE(db.GetZone("Nowhere/City", zone, &abbreviation));
}

TEST(TimeZoneDatabase, SystemFolder)
{
    VTimeZoneDatabase db;
    EXPECT_GT(db.GetCount(), 300u);
    EXPECT_NE(nullptr, db.FindZone("Europe/Paris"));
    EXPECT_EQ(nullptr, db.FindZone("zone.tab"));
    EXPECT_EQ(nullptr, db.FindZone("tzdata.zi"));
    // The first zone in name order whose daylight abbreviation is EDT.
    const char* found = db.FindZoneNameByAbbreviation("edt");
    ASSERT_NE(nullptr, found);
    VString name, display;
    db.Reset();
    while (db.Next(name, display)) {
        // Entries ahead of the one found must not carry EDT under either abbreviation, so a search
        // that returned a later match would fail here.
        const VTimeZoneDatabase::Entry* entry = db.FindZone(name.GetString());
        if (name == found) {
            EXPECT_EQ(VString("EDT"), entry->daylightAbbreviation);
            break;
        }
        EXPECT_NE(VString("EDT"), entry->daylightAbbreviation) << name;
        EXPECT_NE(VString("EDT"), entry->standardAbbreviation) << name;
    }
}

TEST(ZoneInformation, RuleDates)
{
    struct Case {
        int year;
        int month, dayOfWeek, occurrence, hour;
        const char* expected;
    };
    const Case cases[] = {
        {2015, 3, 0, 2, 2, "2015-03-08 02:00:00"},
        {2015, 5, 0, 5, 0, "2015-05-31 00:00:00"},   // the last Sunday is the last day
        {2015, 2, 6, 5, 1, "2015-02-28 01:00:00"},   // four Saturdays: the last one
        {2016, 2, 1, 5, 3, "2016-02-29 03:00:00"},   // a leap day
        {2015, 12, 4, 5, 23, "2015-12-31 23:00:00"}, // December rolls into January
        {2015, 11, 0, 1, 2, "2015-11-01 02:00:00"},
    };
    for (const Case& c : cases) {
        // In a rule the day field is the occurrence of the weekday, 1 to 5, and 5 means the last
        // one. March 2015 begins on a Sunday, so the second Sunday is the 8th; February 2015 has
        // no fifth Saturday, so 5 falls back to the 28th.
        VSystemTime rule = Time(0, c.month, c.occurrence, c.hour);
        rule.wDayOfWeek = uint16_t(c.dayOfWeek);
        FILETIME ft;
        ASSERT_TRUE(RuleDateInYear(c.year, rule, &ft)) << c.expected;
        VSystemTime got;
        ASSERT_TRUE(FileTimeToSystemTime(ft, &got));
        EXPECT_EQ(c.expected, Show(got));
    }
}

// Eastern time in the Windows form: bias 300, daylight from the second
// Sunday of March to the first Sunday of November, both at 02:00.
VTimeZoneInformation Eastern()
{
    VTimeZoneInformation info;
    memset(&info, 0, sizeof info);
    info.Bias = 300;
    info.StandardBias = 0;
    info.DaylightBias = -60;
    info.StandardDate = Time(0, 11, 1, 2);
    info.DaylightDate = Time(0, 3, 2, 2);
    return info;
}

TEST(ZoneInformation, DaylightAndBias)
{
    VTimeZoneInformation eastern = Eastern();
    VTimeZoneInformation southern;
    memset(&southern, 0, sizeof southern);
    southern.Bias = -600;   // Sydney
    southern.DaylightBias = -60;
    // Daylight time begins in October and ends in April, so it spans the new year: January is
    // daylight at -600 - 60 = -660 and July is standard at -600.
    southern.DaylightDate = Time(0, 10, 1, 2);
    southern.StandardDate = Time(0, 4, 1, 3);
    // With the month fields at 0 there is no daylight rule; the state is then -1 and the result is
    // Bias alone.
    VTimeZoneInformation none;
    memset(&none, 0, sizeof none);
    none.Bias = -330;

    struct Case {
        const VTimeZoneInformation* info;
        VSystemTime utc;
        int state;
        int bias;
    };
    const Case cases[] = {
        {&eastern, Time(2015, 7, 1, 12), 1, 240},
        {&eastern, Time(2015, 1, 15, 12), 0, 300},
        {&eastern, Time(2015, 3, 8, 6, 59), 0, 300},   // 01:59 standard time
        {&eastern, Time(2015, 3, 8, 7, 0), 1, 240},    // 02:00 standard time
        {&southern, Time(2016, 1, 10), 1, -660},
        {&southern, Time(2016, 7, 10), 0, -600},
        {&none, Time(2016, 7, 10), -1, -330},
    };
    for (const Case& c : cases) {
        int state = 99;
        ASSERT_TRUE(IsDaylightTimeByInformation(c.info, &c.utc, &state)) << Show(c.utc);
        EXPECT_EQ(c.state, state) << Show(c.utc);
        int bias = 0;
        // -1 asks the function to find the state itself. Without the reset it would use the value
        // left by the call above, and its own choice would go untested.
        state = -1;
        ASSERT_TRUE(GetBiasByInformation(c.info, &c.utc, &bias, &state)) << Show(c.utc);
        EXPECT_EQ(c.bias, bias) << Show(c.utc);
    }

    // A state given by the caller is used as it is.
    int bias, state = 0;
    VSystemTime july = Time(2015, 7, 1, 12);
    ASSERT_TRUE(GetBiasByInformation(&eastern, &july, &bias, &state));
    EXPECT_EQ(300, bias);

    VSystemTime utc;
    ASSERT_TRUE(LocalToUtcByInformation(&eastern, Time(2015, 7, 1, 12), &utc, -1));
    EXPECT_EQ("2015-07-01 16:00:00", Show(utc));

    // Biases whose sum no minute count holds describe no zone.
    VTimeZoneInformation wild = eastern;
    // State 0 adds StandardBias: INT32_MAX - 10 + 60 exceeds 32 bits and must be refused instead
    // of wrapping.
    wild.Bias = INT32_MAX - 10;
    wild.StandardBias = 60;
    state = 0;
    EXPECT_FALSE(GetBiasByInformation(&wild, &july, &bias, &state));
    EXPECT_FALSE(LocalToUtcByInformation(&wild, july, &utc, 0));
    wild.Bias = INT32_MIN + 10;
    // State 1 is needed in this direction, since the daylight bias of -60 takes the sum below
    // INT32_MIN while the standard bias of 60 would not.
    state = 1;
    EXPECT_FALSE(GetBiasByInformation(&wild, &july, &bias, &state));
}

TEST(ZoneInformation, LocalRecordAgreesWithDate)
{
    struct Case {
        const char* tz;
        int bias;   // standard bias of the zone
    };
    const Case cases[] = {{"UTC", 0}, {"America/New_York", 300}, {"Asia/Kolkata", -330}};
    for (const Case& c : cases) {
        // The record follows the process's TZ; compare with date(1) in the same zone.
        setenv("TZ", c.tz, 1);
        tzset();
        VTimeZoneInformation info;
        int result = GetLocalTimeZoneInformation(&info);
        twtest::ProcessResult date = twtest::RunProcess({"date", "+%Z %z"}, "", {{"TZ", c.tz}});
        // Bias keeps the standard offset even while daylight time runs; the season shows in the
        // result, 2 for daylight and 1 otherwise, so New York gives 300 all year.
        EXPECT_EQ(c.bias, info.Bias) << c.tz;
        EXPECT_EQ(0, info.StandardDate.wMonth);
        bool dst = date.output.find("EDT") != std::string::npos;
        EXPECT_EQ(dst ? 2 : 1, result) << c.tz << " " << date.output;
    }
    // Later tests in this process would otherwise run in the last zone of the table.
    unsetenv("TZ");
    tzset();
}

}  // namespace
