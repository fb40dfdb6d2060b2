/*
 * Checks the zone file loader, the POSIX rule parser and the offset query that reads the records
 * both produce. TZif images are put together in memory, damaged or filled to a limit, written to a
 * temporary folder and loaded, and the offsets are compared with worked-out instants. A second
 * group compares thousands of instants with Python's zoneinfo, run as a child process, so Python,
 * the system's zone folder and its posixrules file must be present. The loader hands out a shared
 * record, which the tests copy before they query it. Biases are minutes west of Greenwich, while
 * offsets in files and records are seconds east.
 */
#include "foundation/time/zone_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

const char kPython[] = "/usr/bin/python3";

// Builds a version-1 TZif image.
struct ZoneFileImage {
    struct Type {
        int32_t offset;
        int daylight;
        int abbreviation;
    };
    // transitionTypes runs parallel to this: entry i names the type that starts at transitions[i].
    // Bytes() writes one count for both, so a test that changes the length of one must change the
    // other as well.
    std::vector<int32_t> transitions;
    std::vector<int> transitionTypes;
    std::vector<Type> types;
    std::string chars;
    std::vector<std::pair<int32_t, int32_t>> leaps;
    bool indicators = true;
    char version = '\0';
    std::string after;   // bytes behind the data block
    // Counts written into the header; -1 = the real count.
    int leapCountOverride = -1;
    // An override changes the header and leaves the data alone. A time count of 40 over one real
    // transition makes the reader expect 39 * 5 = 195 bytes more, four for each instant and one
    // for its type.
    int typeCountOverride = -1;
    int timeCountOverride = -1;
    int charCountOverride = -1;

    // TZif numbers are big-endian. Going through an unsigned value keeps the sign out of the
    // shifts: -18000 becomes FF FF B9 B0.
    static void Put32(std::string& out, int32_t v)
    {
        uint32_t u = uint32_t(v);
        out += char(u >> 24);
        out += char(u >> 16);
        out += char(u >> 8);
        out += char(u);
    }

    std::string Bytes() const
    {
        // The format fixes the order: a 44-byte header of magic, version, 15 spare bytes and six
        // counts, then instants, type indexes, types, characters, leap records and indicator
        // flags. The Eastern image takes 44 + 4 + 1 + 12 + 8 + 0 + 4 = 73 bytes.
        std::string out = "TZif";
        out += version;
        out += std::string(15, '\0');
        int nIndicators = indicators ? int(types.size()) : 0;
        Put32(out, nIndicators);
        Put32(out, nIndicators);
        Put32(out, leapCountOverride >= 0 ? leapCountOverride : int(leaps.size()));
        Put32(out, timeCountOverride >= 0 ? timeCountOverride : int(transitions.size()));
        Put32(out, typeCountOverride >= 0 ? typeCountOverride : int(types.size()));
        Put32(out, charCountOverride >= 0 ? charCountOverride : int(chars.size()));
        for (int32_t t : transitions)
            Put32(out, t);
        for (int i : transitionTypes)
            out += char(i);
        for (const Type& t : types) {
            Put32(out, t.offset);
            out += char(t.daylight);
            out += char(t.abbreviation);
        }
        out += chars;
        for (auto& leap : leaps) {
            Put32(out, leap.first);
            Put32(out, leap.second);
        }
        for (int i = 0; i < nIndicators * 2; ++i)
            out += '\0';
        out += after;
        return out;
    }
};

// Eastern time with one transition into standard time in 2000.
ZoneFileImage EasternImage()
{
    ZoneFileImage image;
    // The length has to be given, because a plain literal would end at the first NUL and lose EST.
    image.chars = std::string("LMT\0EST\0", 8);
    image.types = {{-17762, 0, 0}, {-18000, 0, 4}};
    image.transitions = {946684800};   // 2000-01-01 00:00 UTC
    image.transitionTypes = {1};
    return image;
}

struct Offset {
    int bias;
    bool daylight;
};

Offset OffsetAt(const ZoneRules* rules, int32_t t)
{
    // The start value is no real bias, so a query that fails without writing cannot pass for an
    // offset of 0.
    Offset o{-99999, false};
    EXPECT_TRUE(GetZoneOffset(rules, VTimeValue(t), &o.bias, &o.daylight));
    return o;
}

class ZoneFileTest : public ::testing::Test {
protected:
    twtest::TempDir dir_{"zone"};

    std::string Write(const std::string& name, const std::string& bytes)
    {
        return dir_.Write(name, bytes);
    }

    // Loads and copies the shared record.
    bool Load(const std::string& path, ZoneRules* out, std::string* standard = nullptr,
              std::string* daylight = nullptr)
    {
        // Copying the bytes lets a test go on querying after another load, without relying on how
        // long the loader keeps the shared record. On failure the function returns before out is
        // written.
        const ZoneRules* rules = nullptr;
        size_t size = 0;
        char std_[8] = "x", dst_[8] = "x";
        if (!LoadZoneRules(path.c_str(), &rules, &size, std_, sizeof std_, dst_, sizeof dst_))
            return false;
        EXPECT_EQ(sizeof(ZoneRules), size);
        memcpy(out, rules, size);
        if (standard)
            *standard = std_;
        if (daylight)
            *daylight = dst_;
        return true;
    }
};

TEST_F(ZoneFileTest, LimitsAndChecksRefuseTheWholeFile)
{
    struct Case {
        const char* what;
        void (*change)(ZoneFileImage&);
        bool loads;
    };
    // Each case starts from a loadable image and changes at most one property, so a refusal points
    // to that property. The limits are 50 leap records, 1200 transitions and 50 characters, and
    // one more is refused. Index 8 equals the character count of 8 and still loads, while 9 does
    // not. An offset of INT32_MIN is refused because its negation, which the bias needs, does not
    // fit in 32 bits; INT32_MIN + 1 negates to INT32_MAX.
    const Case cases[] = {
        {"plain file", [](ZoneFileImage&) {}, true},
        {"50 leap records", [](ZoneFileImage& z) { z.leaps.assign(50, {0, 1}); }, true},
        {"51 leap records", [](ZoneFileImage& z) { z.leaps.assign(51, {0, 1}); }, false},
        {"no types", [](ZoneFileImage& z) { z.typeCountOverride = 0; }, false},
        {"1200 transitions",
         [](ZoneFileImage& z) {
             z.transitions.clear();
             for (int i = 0; i < 1200; ++i)
                 z.transitions.push_back(i * 1000);
             z.transitionTypes.assign(1200, 1);
         },
         true},
        {"1201 transitions",
         [](ZoneFileImage& z) {
             z.transitions.clear();
             for (int i = 0; i < 1201; ++i)
                 z.transitions.push_back(i * 1000);
             z.transitionTypes.assign(1201, 1);
         },
         false},
        {"50 characters", [](ZoneFileImage& z) { z.chars.resize(50, 'A'); }, true},
        {"51 characters", [](ZoneFileImage& z) { z.chars.resize(51, 'A'); }, false},
        {"transition to a missing type", [](ZoneFileImage& z) { z.transitionTypes = {2}; }, false},
        {"daylight flag 2", [](ZoneFileImage& z) { z.types[1].daylight = 2; }, false},
        {"abbreviation past the characters", [](ZoneFileImage& z) { z.types[1].abbreviation = 9; },
         false},
        {"abbreviation at the final NUL", [](ZoneFileImage& z) { z.types[1].abbreviation = 8; },
         true},
        {"data shorter than the counts", [](ZoneFileImage& z) { z.timeCountOverride = 40; },
         false},
        {"no indicators", [](ZoneFileImage& z) { z.indicators = false; }, true},
        {"offset -2^31", [](ZoneFileImage& z) { z.types[1].offset = INT32_MIN; }, false},
        {"offset -2^31 + 1", [](ZoneFileImage& z) { z.types[1].offset = INT32_MIN + 1; }, true},
    };
    for (const Case& c : cases) {
        ZoneFileImage image = EasternImage();
        c.change(image);
        ZoneRules rules;
        EXPECT_EQ(c.loads, Load(Write("zone", image.Bytes()), &rules)) << c.what;
    }

    ZoneRules rules;
    // The fuzz input: a type of offset -2^31 that the offset query negated.
    EXPECT_FALSE(Load(Write("fuzzed", twtest::FuzzRegressionInput("tzif", "utoff-int32-min")), &rules));
    EXPECT_FALSE(Load(Write("empty", ""), &rules));
    EXPECT_FALSE(Load(Write("short", "TZif2"), &rules));
    EXPECT_FALSE(Load(dir_.File("missing"), &rules));
}

TEST_F(ZoneFileTest, OffsetsAndAbbreviationsOfAFile)
{
    ZoneFileImage image;
    image.chars = std::string("LMT\0EDT\0EST\0", 12);
    image.types = {{-17762, 0, 0}, {-14400, 1, 4}, {-18000, 0, 8}};
    // The types run EST, EDT, EST, EDT, so the last change leaves daylight time in force with no
    // rule after it; that is why INT32_MAX still expects 240.
    image.transitions = {-1000000, 1000, 2000, 3000};
    image.transitionTypes = {2, 1, 2, 1};
    ZoneRules rules;
    std::string standard, daylight;
    ASSERT_TRUE(Load(Write("zone", image.Bytes()), &rules, &standard, &daylight));
    EXPECT_EQ("EST", standard);
    EXPECT_EQ("EDT", daylight);
    EXPECT_EQ(4, rules.transitionCount);
    // No transition uses type 0, so it holds for instants before the first one. Its 17762 seconds
    // west give 296 whole minutes, and the 2 seconds left over are dropped.
    EXPECT_EQ(0, rules.defaultType);

    struct Case {
        int32_t t;
        int bias;
        bool daylight;
    };
    const Case cases[] = {
        {-2000000, 296, false},   // before the first transition: LMT, truncated toward zero
        {-1000000, 300, false},   // a transition applies from its own second
        {999, 300, false},        {1000, 240, true}, {2500, 300, false},
        {3000, 240, true},        {INT32_MAX, 240, true},
    };
    for (const Case& c : cases) {
        Offset o = OffsetAt(&rules, c.t);
        EXPECT_EQ(c.bias, o.bias) << c.t;
        EXPECT_EQ(c.daylight, o.daylight) << c.t;
    }
    EXPECT_FALSE(GetZoneOffset(nullptr, VTimeValue(0), nullptr, nullptr));
}

TEST_F(ZoneFileTest, AbbreviationsAreCutToTheBuffer)
{
    ZoneFileImage image;
    image.chars = std::string("LONGNAME\0", 9);
    image.types = {{3600, 0, 0}};
    std::string path = Write("zone", image.Bytes());
    char small[5] = "zzzz", dst[4] = "zzz";
    // Null record and size pointers are accepted when just the names are wanted. Five bytes take
    // four letters and the NUL, so LONGNAME is cut to LONG instead of overrunning the buffer.
    ASSERT_TRUE(LoadZoneRules(path.c_str(), nullptr, nullptr, small, sizeof small, dst, sizeof dst));
    EXPECT_STREQ("LONG", small);
    EXPECT_STREQ("", dst);   // no daylight type: emptied

    char untouched[4] = "abc";
    EXPECT_FALSE(LoadZoneRules(dir_.File("missing").c_str(), nullptr, nullptr, untouched,
                               sizeof untouched, nullptr, 0));
    EXPECT_STREQ("abc", untouched);
}

TEST_F(ZoneFileTest, DefaultTypeBeforeTheFirstTransition)
{
    struct Case {
        const char* what;
        std::vector<ZoneFileImage::Type> types;
        std::vector<int> used;
        int expected;
    };
    // Type 0 is chosen outright if no transition uses it. Otherwise the first transition decides:
    // going to daylight type 2, the search runs down from 2 and meets standard type 1; going to
    // standard type 2, it runs up from 0 past the daylight type and again meets 1. With no
    // standard type at all the answer is 0.
    const Case cases[] = {
        {"type 0 unused", {{100, 1, 0}, {200, 0, 0}}, {1}, 0},
        {"first transition to daylight: standard type below it",
         {{100, 0, 0}, {200, 0, 0}, {300, 1, 0}}, {2, 0}, 1},
        {"first transition to standard: first standard type",
         {{100, 1, 0}, {200, 0, 0}, {300, 0, 0}}, {2, 0}, 1},
        {"only daylight types", {{100, 1, 0}, {200, 1, 0}}, {1, 0}, 0},
    };
    for (const Case& c : cases) {
        ZoneFileImage image;
        image.chars = std::string("X\0", 2);
        image.types = c.types;
        image.transitionTypes = c.used;
        image.transitions.clear();
        for (size_t i = 0; i < c.used.size(); ++i)
            image.transitions.push_back(int32_t(i) * 100);
        ZoneRules rules;
        ASSERT_TRUE(Load(Write("zone", image.Bytes()), &rules)) << c.what;
        EXPECT_EQ(c.expected, rules.defaultType) << c.what;
    }
}

TEST_F(ZoneFileTest, FooterRuleIsHonouredBeyondTheLastTransition)
{
    ZoneFileImage image = EasternImage();
    image.after = "\nEST5EDT,M3.2.0,M11.1.0\n";
    ZoneRules rules;
    std::string standard, daylight;
    ASSERT_TRUE(Load(Write("zone", image.Bytes()), &rules, &standard, &daylight));
    // The file's own two types stay and the rule adds its daylight and standard types, 2 + 2 = 4.
    EXPECT_EQ(4, rules.typeCount);
    EXPECT_EQ("EST", standard);
    EXPECT_EQ("EDT", daylight);

    struct Case {
        int32_t t;
        int bias;
        bool daylight;
    };
    // Several pairs sit on either side of a change, one second apart. The rule's times are local:
    // the start at 02:00 EST is 07:00 UTC and the end at 02:00 EDT is 06:00 UTC, so the end has to
    // be converted with the daylight offset.
    const Case cases[] = {
        {946684799, 296, false},    // still the file's own LMT
        {946684800, 300, false},    // the file's transition
        {959817600, 240, true},     // 2000-06-01: the rule, after the file's last transition
        {1435752000, 240, true},    // 2015-07-01 12:00 UTC
        {1421323200, 300, false},   // 2015-01-15 12:00 UTC
        {1425797999, 300, false},   // 2015-03-08 06:59:59 UTC, just before 02:00 EST
        {1425798000, 240, true},    // 2015-03-08 07:00 UTC
        {1446357599, 240, true},    // 2015-11-01 05:59:59 UTC
        {1446357600, 300, false},   // 2015-11-01 06:00 UTC = 02:00 EDT
        {2100000000, 240, true},    // 2036-07-18
    };
    for (const Case& c : cases) {
        Offset o = OffsetAt(&rules, c.t);
        EXPECT_EQ(c.bias, o.bias) << c.t;
        EXPECT_EQ(c.daylight, o.daylight) << c.t;
    }

    // A rule whose characters would push the file past 50 is left out.
    image.chars = std::string("LMT\0EST\0", 8) + std::string(38, 'P');
    image.after = "\nEST5EDT,M3.2.0,M11.1.0\n";
    ASSERT_TRUE(Load(Write("zone2", image.Bytes()), &rules));
    // The file's 46 characters are within the limit on their own, so it still loads and loses just
    // the rule: two types remain, and July 2015 is answered with the last transition's 300 instead
    // of 240.
    EXPECT_EQ(2, rules.typeCount);
    EXPECT_EQ(300, OffsetAt(&rules, 1435752000).bias);

    // A footer without the closing newline is not a rule.
    image = EasternImage();
    image.after = "\nEST5EDT,M3.2.0,M11.1.0";
    ASSERT_TRUE(Load(Write("zone3", image.Bytes()), &rules));
    EXPECT_EQ(2, rules.typeCount);
}

TEST_F(ZoneFileTest, RelativeNamesComeFromTheSystemZoneFolder)
{
    ZoneRules rules;
    std::string standard, daylight;
    ASSERT_TRUE(Load("America/New_York", &rules, &standard, &daylight));
    EXPECT_EQ("EST", standard);
    EXPECT_EQ("EDT", daylight);
    ASSERT_TRUE(Load(":Europe/Paris", &rules, &standard, &daylight));
    EXPECT_EQ("CET", standard);
    EXPECT_EQ("CEST", daylight);
    EXPECT_TRUE(Load("posixrules", &rules));
    EXPECT_TRUE(Load("/usr/share/zoneinfo/Asia/Tokyo", &rules));
    EXPECT_FALSE(Load("No/Such_Zone", &rules));
    EXPECT_FALSE(Load("../zoneinfo/No_Such", &rules));
    // The name is longer than a Linux path may be (4096 bytes), so the load has to fail instead of
    // cutting it to fit.
    EXPECT_FALSE(Load(std::string(5000, 'a'), &rules));
}

// Runs Python's zoneinfo over a list of instants; one "offset dst" line each.
std::vector<Offset> PythonOffsets(const std::string& zoneArgument, bool fromFile,
                                  const std::vector<int32_t>& instants)
{
    // Instants go in on standard input, since thousands of them would make a very long command
    // line. The second argument selects between a file path and a zone name. dst() gives a time
    // span that counts as false when it is zero, so it prints as 0 or 1.
    std::string script =
        "import sys, zoneinfo, datetime\n"
        "arg = sys.argv[1]\n"
        "z = zoneinfo.ZoneInfo.from_file(open(arg, 'rb')) if sys.argv[2] == '1' "
        "else zoneinfo.ZoneInfo(arg)\n"
        "for line in sys.stdin:\n"
        "    d = datetime.datetime.fromtimestamp(int(line), z)\n"
        "    print(int(d.utcoffset().total_seconds()), 1 if d.dst() else 0)\n";
    std::ostringstream input;
    for (int32_t t : instants)
        input << t << "\n";
    twtest::ProcessResult r = twtest::RunProcess(
        {kPython, "-c", script, zoneArgument, fromFile ? "1" : "0"}, input.str());
    EXPECT_EQ(0, r.exitCode) << r.errors;
    std::vector<Offset> out;
    std::istringstream lines(r.output);
    int offset, dst;
    // Seconds east become minutes west, cut toward zero as the loader's bias is: -17762 gives 296.
    while (lines >> offset >> dst)
        out.push_back({-offset / 60, dst != 0});
    // Callers match results to instants by position, so a missing line would lead to reads past
    // the end; they check the size again with an ASSERT before indexing.
    EXPECT_EQ(instants.size(), out.size());
    return out;
}

std::vector<int32_t> SampleInstants()
{
    // The step of 9 days and 7 hours moves both weekday and time of day from one sample to the
    // next. About 2600 instants come out; callers add the exact change instants, which this grid
    // would seldom hit.
    std::vector<int32_t> out;
    // Every 9 days and 7 hours from 1971 to 2037, plus the days around the
    // usual change dates.
    for (int64_t t = 31536000; t < 2140000000; t += 9 * 86400 + 7 * 3600)
        out.push_back(int32_t(t));
    return out;
}

TEST(ZoneRulesReference, RealZonesAgreeWithPythonZoneinfo)
{
    const char* zones[] = {"America/New_York", "Europe/Paris",   "Australia/Sydney",
                           "Asia/Kolkata",     "America/Sao_Paulo", "Australia/Lord_Howe",
                           "Pacific/Chatham",  "Europe/Moscow",  "America/St_Johns"};
    std::vector<int32_t> instants = SampleInstants();
    for (const char* zone : zones) {
        std::unique_ptr<ZoneRules> rules(new ZoneRules());
        const ZoneRules* shared;
        size_t size;
        ASSERT_TRUE(LoadZoneRules(zone, &shared, &size, nullptr, 0, nullptr, 0)) << zone;
        memcpy(rules.get(), shared, size);
        // Each transition and the second before it.
        std::vector<int32_t> all = instants;
        for (int i = 0; i < rules->transitionCount; ++i) {
            if (rules->transitions[i] > 31536000) {
                all.push_back(rules->transitions[i]);
                all.push_back(rules->transitions[i] - 1);
            }
        }
        std::vector<Offset> expected = PythonOffsets(zone, false, all);
        ASSERT_EQ(all.size(), expected.size());
        int mismatches = 0;
        // Five mismatches end the zone's comparison, so one wrong rule does not flood the log with
        // thousands of failures.
        for (size_t i = 0; i < all.size() && mismatches < 5; ++i) {
            Offset o = OffsetAt(rules.get(), all[i]);
            if (o.bias != expected[i].bias || o.daylight != expected[i].daylight) {
                ++mismatches;
                ADD_FAILURE() << zone << " at " << all[i] << ": bias " << o.bias << " dst "
                              << o.daylight << ", python " << expected[i].bias << " dst "
                              << expected[i].daylight;
            }
        }
    }
}

// A version-2 file with no transitions and only a footer: Python then follows
// the footer rule for every instant, which checks our rule parser.
std::string FooterOnlyFile(const std::string& rule)
{
    ZoneFileImage v1;
    v1.version = '2';
    v1.chars = std::string("UTC\0", 4);
    v1.types = {{0, 0, 0}};
    v1.indicators = false;
    std::string bytes = v1.Bytes();
    // The 64-bit block has the same shape: header, one type, characters.
    std::string v2 = bytes;
    // The first block can be repeated as it is because just instants and leap records are wider in
    // the 64-bit form, and there are none: 44 header bytes, 6 for the type and 4 characters make
    // 54 in both. The newlines around the rule mark it as the footer.
    return bytes + v2 + "\n" + rule + "\n";
}

TEST(ZoneRulesReference, PosixRulesAgreeWithPythonZoneinfo)
{
    // The last row has no gap between its years: 1 January 00:00 at UTC-4 and 31 December 25:00 at
    // UTC-3 are both 04:00 UTC on 1 January. A negative time counts back from midnight, so /-2
    // means 22:00 on the day before.
    const char* rules[] = {
        "EST5EDT,M3.2.0,M11.1.0",
        "CET-1CEST,M3.5.0,M10.5.0/3",
        "AEST-10AEDT,M10.1.0,M4.1.0/3",       // southern hemisphere
        "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
        "NZST-12NZDT,J60,J300",               // Julian days, 29 February not counted
        "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
        "ABC-5:30",                           // no daylight time at all
        "WART4WARST,J1/0,J365/25",            // daylight time all year
    };
    twtest::TempDir dir("tzrule");
    std::vector<int32_t> instants = SampleInstants();
    for (const char* text : rules) {
        std::unique_ptr<ZoneRules> parsed(new ZoneRules());
        ASSERT_TRUE(ParsePosixZoneRule(text, parsed.get())) << text;
        std::string path = dir.Write("rule", FooterOnlyFile(text));
        std::vector<int32_t> all = instants;
        for (int i = 0; i < parsed->transitionCount; ++i) {
            all.push_back(parsed->transitions[i]);
            all.push_back(parsed->transitions[i] - 1);
        }
        std::vector<Offset> expected = PythonOffsets(path, true, all);
        ASSERT_EQ(all.size(), expected.size());
        int mismatches = 0;
        for (size_t i = 0; i < all.size() && mismatches < 5; ++i) {
            // Before the first transition a bare rule has no history to agree on.
            if (parsed->transitionCount > 0 && all[i] < parsed->transitions[0])
                continue;
            Offset o = OffsetAt(parsed.get(), all[i]);
            if (o.bias != expected[i].bias || o.daylight != expected[i].daylight) {
                ++mismatches;
                ADD_FAILURE() << text << " at " << all[i] << ": bias " << o.bias << " dst "
                              << o.daylight << ", python " << expected[i].bias << " dst "
                              << expected[i].daylight;
            }
        }
    }
}

TEST(PosixZoneRule, TypesAndGrammar)
{
    std::unique_ptr<ZoneRules> r(new ZoneRules());
    ASSERT_TRUE(ParsePosixZoneRule("EST5EDT,M3.2.0,M11.1.0", r.get()));
    ASSERT_EQ(2, r->typeCount);
    EXPECT_EQ(-14400, r->types[0].utOffset);
    EXPECT_TRUE(r->types[0].isDaylight);
    EXPECT_STREQ("EDT", r->chars + r->types[0].abbreviationIndex);
    EXPECT_EQ(-18000, r->types[1].utOffset);
    EXPECT_FALSE(r->types[1].isDaylight);
    EXPECT_STREQ("EST", r->chars + r->types[1].abbreviationIndex);
    EXPECT_EQ(240, OffsetAt(r.get(), 1436011200).bias);   // July 2015
    EXPECT_TRUE(OffsetAt(r.get(), 1436011200).daylight);
    EXPECT_EQ(300, OffsetAt(r.get(), 1421323200).bias);   // January 2015
    EXPECT_FALSE(OffsetAt(r.get(), 1421323200).daylight);
    EXPECT_LE(r->transitionCount, 1200);
    EXPECT_EQ(0, r->leapCount);

    struct Case {
        const char* text;
        bool ok;
    };
    // The record is reused and just the return value is checked. Rows probe the bounds: hours end
    // at 167, minutes at 59, seconds at 60, months at 12, weeks at 5 and weekdays at 6, while J
    // days start at 1 and a bare day of 366 is refused. A semicolon may open the rule, change
    // times may be signed, and text left over at the end is refused.
    const Case cases[] = {
        {"XXX167", true},
        {"XXX168", false},
        {"XXX-167:59:60", true},
        {"XXX1:60", false},
        {"XXX1:00:61", false},
        {"XXX", false},                        // an offset must follow the name
        {"5", false},                          // no name
        {"<UTC+5", false},                     // unclosed quote
        {"<A-1>1<B-2>,M1.1.0,M12.5.6", true},
        {"EST5EDT,M13.1.0,M11.1.0", false},
        {"EST5EDT,M3.6.0,M11.1.0", false},
        {"EST5EDT,M3.2.7,M11.1.0", false},
        {"EST5EDT,J0,J100", false},
        {"EST5EDT,J1,J365", true},
        {"EST5EDT,366,10", false},
        {"EST5EDT4;M3.2.0,M11.1.0", true},
        {"EST5EDT,M3.2.0", false},
        {"EST5EDT,M3.2.0,M11.1.0x", false},
        {"EST5EDT4,M3.2.0/+1:30,M11.1.0/-3", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ok, ParsePosixZoneRule(c.text, r.get())) << c.text;
}

TEST(PosixZoneRule, ZeroBasedDaysCountTheLeapDay)
{
    // Python's zoneinfo reads a bare day as one-based, so it is no reference here.
    std::unique_ptr<ZoneRules> r(new ZoneRules());
    // Day 59 counted from 0 is 29 February in a leap year and 1 March otherwise. Day 299 of 1973
    // is 27 October, since 273 days have passed by the end of September. 02:00 XST is 05:00 UTC
    // and 02:00 XDT is 04:00 UTC.
    ASSERT_TRUE(ParsePosixZoneRule("XST3XDT,59,299", r.get()));
    struct Case {
        int32_t t;
        bool daylight;
    };
    const Case cases[] = {
        {68187599, false}, {68187600, true},     // 1972-02-29 02:00 XST, a leap year
        {99809999, false}, {99810000, true},     // 1973-03-01 02:00 XST
        {120542399, true}, {120542400, false},   // 1973-10-27 02:00 XDT
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.daylight, OffsetAt(r.get(), c.t).daylight) << c.t;
}

TEST(PosixZoneRule, ShapesOfTheResult)
{
    std::unique_ptr<ZoneRules> r(new ZoneRules());
    ASSERT_TRUE(ParsePosixZoneRule("JST-9", r.get()));
    EXPECT_EQ(1, r->typeCount);
    EXPECT_EQ(0, r->transitionCount);
    // POSIX counts hours west as positive, so -9 lies east of Greenwich: the offset is 32400
    // seconds and the bias -540 minutes.
    EXPECT_EQ(-540, OffsetAt(r.get(), 0).bias);

    // Daylight time lasting the whole year gives no transitions: perpetual daylight.
    ASSERT_TRUE(ParsePosixZoneRule("WART4WARST,J1/0,J365/26", r.get()));
    // The end at 26:00 daylight time is 05:00 UTC, an hour after the next year's start at 04:00
    // UTC, so standard time never gets a turn and its type is not kept.
    EXPECT_EQ(1, r->typeCount);
    EXPECT_EQ(0, r->transitionCount);
    EXPECT_EQ(180, OffsetAt(r.get(), 1000000000).bias);
    EXPECT_TRUE(OffsetAt(r.get(), 1000000000).daylight);

    // A missing daylight offset is one hour ahead of standard time.
    ASSERT_TRUE(ParsePosixZoneRule("<+0330>-3:30<+0430>,J79/24,J263/24", r.get()));
    EXPECT_EQ(16200, r->types[0].utOffset);
    EXPECT_EQ(12600, r->types[1].utOffset);
    EXPECT_STREQ("+0430", r->chars + r->types[0].abbreviationIndex);
}

TEST(PosixZoneRule, DaylightNameWithoutRulesBorrowsPosixrules)
{
    // posixrules holds the United States rules; a zone one hour east of
    // Greenwich changes at 02:00 of its own standard time on the same days.
    std::unique_ptr<ZoneRules> r(new ZoneRules());
    ASSERT_TRUE(ParsePosixZoneRule("CET-1CEST", r.get()));
    ASSERT_EQ(2, r->typeCount);
    // Standard time is type 0 here and daylight time type 1, the other way round from a rule that
    // brings its own dates.
    EXPECT_EQ(3600, r->types[0].utOffset);
    EXPECT_FALSE(r->types[0].isDaylight);
    EXPECT_EQ(7200, r->types[1].utOffset);
    EXPECT_TRUE(r->types[1].isDaylight);
    EXPECT_GT(r->transitionCount, 100);

    // 2015-03-08 02:00 CET = 01:00 UTC; 2015-11-01 02:00 CEST = 00:00 UTC.
    EXPECT_FALSE(OffsetAt(r.get(), 1425776399).daylight);
    // Both New York changes move by six hours. The spring one goes from 07:00 to 01:00 UTC, as the
    // standard times lie 5 + 1 hours apart; the autumn one goes from 06:00 to 00:00 UTC, as the
    // daylight times lie 4 + 2 hours apart. The dates stay those of the United States, not
    // Europe's.
    EXPECT_TRUE(OffsetAt(r.get(), 1425776400).daylight);
    EXPECT_EQ(-120, OffsetAt(r.get(), 1425776400).bias);
    EXPECT_TRUE(OffsetAt(r.get(), 1446335999).daylight);
    EXPECT_FALSE(OffsetAt(r.get(), 1446336000).daylight);
    EXPECT_EQ(-60, OffsetAt(r.get(), 1446336000).bias);
}

}  // namespace
