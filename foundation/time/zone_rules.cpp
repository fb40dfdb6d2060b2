/*
 * Turns zone files and POSIX TZ text into one fixed-size rule record and answers which offset
 * holds at a given second. LoadZoneRules reads a file through LoadZoneFile, which checks the
 * header counts before filling the arrays and may pass a trailing text rule to ParsePosixZoneRule
 * for more transitions. That parser can itself load the default rule file, with footer handling
 * off so that the two do not recurse. The result lies in a file-wide record that the next
 * successful load replaces, so callers must copy it first. GetZoneOffset then searches the
 * transitions by time.
 */
#include "foundation/time/zone_rules.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

const char kZoneInfoFolder[] = "/usr/share/zoneinfo";

namespace {

const int kHeaderSize = 44;
// The read stops at this size; LoadZoneFile then checks that the data its header announces lies
// within what was read.
const int kMaxFileBytes = 29408;
const int kMaxPathBytes = 4096;
const char kDefaultRuleFile[] = "posixrules";
// First Sunday in April to last Sunday in October. The leading comma lets it be parsed like the
// tail of a full TZ text.
const char kDefaultRuleText[] = ",M4.1.0,M10.5.0";

const int32_t kSecondsPerHour = 3600;
const int32_t kSecondsPerDay = 86400;
const int kEpochYear = 1970;
const int kYearsPerRepeat = 400;

// The first index is 1 for a leap year.
const int kMonthLengths[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Zone files store numbers with the high byte first. The bytes are widened to unsigned before
// shifting, so a set top bit does not overflow a signed int.
int32_t ReadInt32(const unsigned char* p)
{
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

// Adds delta to *value unless the sum leaves the signed 32-bit range.
bool AddWithoutOverflow(int32_t* value, int32_t delta)
{
    int64_t sum = int64_t(*value) + delta;
    if (sum < INT32_MIN || sum > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(sum);
    return true;
}

// Declared ahead because the loader and the TZ text parser call each other.
bool LoadZoneFile(const char* name, ZoneRules* rules, bool extension);

// --- POSIX TZ rules -------------------------------------------------------

enum RuleKind { kJulianDay, kDayOfYear, kMonthWeekDay };

// The kind decides how the fields are read: day is 1 to 365 for kJulianDay, 0 to 365 for
// kDayOfYear and a weekday from 0 (Sunday) to 6 for kMonthWeekDay. Only the last kind sets week
// and month.
struct RuleDate {
    RuleKind kind;
    int day;
    int week;
    int month;
    int32_t time;   // seconds after local midnight
};

// An unquoted name ends at the first digit, comma or sign: in "EST5EDT" the first name stops at
// the 5.
const char* SkipName(const char* p)
{
    while (*p != '\0' && !(*p >= '0' && *p <= '9') && *p != ',' && *p != '-' && *p != '+')
        ++p;
    return p;
}

// Returns the position after the digits, or null when there are none or the value is out of range.
// A null p is passed through, and *out is written only on success.
const char* ReadNumber(const char* p, int* out, int minimum, int maximum)
{
    if (p == nullptr || !(*p >= '0' && *p <= '9'))
        return nullptr;
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        // Tested after each digit, so a long run of digits is refused before value can overflow.
        if (value > maximum)
            return nullptr;
        ++p;
    }
    if (value < minimum)
        return nullptr;
    *out = value;
    return p;
}

// hh[:mm[:ss]], hours up to a week.
const char* ReadSeconds(const char* p, int32_t* out)
{
    int hours;
    p = ReadNumber(p, &hours, 0, 24 * 7 - 1);
    if (p == nullptr)
        return nullptr;
    // "5:30" gives 18000 + 1800 = 19800 seconds.
    int32_t seconds = hours * kSecondsPerHour;
    if (*p == ':') {
        int minutes;
        p = ReadNumber(p + 1, &minutes, 0, 59);
        if (p == nullptr)
            return nullptr;
        seconds += minutes * 60;
        if (*p == ':') {
            int secs;
            // 60 is accepted to allow for a leap second.
            p = ReadNumber(p + 1, &secs, 0, 60);
            if (p == nullptr)
                return nullptr;
            seconds += secs;
        }
    }
    *out = seconds;
    return p;
}

// An optional sign, then a time. In TZ text a positive offset lies west of UTC: "EST5" gives
// 18000, and callers negate it for utOffset, which is positive east.
const char* ReadOffset(const char* p, int32_t* out)
{
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    p = ReadSeconds(p, out);
    if (p != nullptr && negative)
        *out = -*out;
    return p;
}

// "M3.2.0/3" is the second Sunday in March at 03:00: month 3, week 2, day 0, time 10800. Null is
// returned for anything malformed.
const char* ReadRuleDate(const char* p, RuleDate* rule)
{
    if (*p == 'J') {
        rule->kind = kJulianDay;
        p = ReadNumber(p + 1, &rule->day, 1, 365);
    } else if (*p == 'M') {
        rule->kind = kMonthWeekDay;
        p = ReadNumber(p + 1, &rule->month, 1, 12);
        if (p == nullptr || *p++ != '.')
            return nullptr;
        p = ReadNumber(p, &rule->week, 1, 5);
        if (p == nullptr || *p++ != '.')
            return nullptr;
        p = ReadNumber(p, &rule->day, 0, 6);
    } else if (*p >= '0' && *p <= '9') {
        rule->kind = kDayOfYear;
        p = ReadNumber(p, &rule->day, 0, 365);
    } else {
        return nullptr;
    }
    if (p == nullptr)
        return nullptr;
    if (*p == '/')
        return ReadOffset(p + 1, &rule->time);
    // Without "/time" the change happens at 02:00.
    rule->time = 2 * kSecondsPerHour;
    return p;
}

// Seconds from the start of the year (UTC) to the rule's instant, given the
// offset (positive west) of the time the rule is written in.
int32_t RuleTime(int year, const RuleDate& rule, int32_t offset)
{
    int leap = IsLeapYear(year) ? 1 : 0;
    int32_t value = 0;
    switch (rule.kind) {
    case kJulianDay:
        // 29 February is never counted.
        value = (rule.day - 1) * kSecondsPerDay;
        // Day 60 is 1 March in every year, so in a leap year it and later days move on by one.
        if (leap && rule.day >= 60)
            value += kSecondsPerDay;
        break;
    case kDayOfYear:
        // Counted from 0 with 29 February included, so no leap correction is needed.
        value = rule.day * kSecondsPerDay;
        break;
    case kMonthWeekDay: {
        // Zeller's congruence for the weekday of the month's first day.
        int m1 = (rule.month + 9) % 12 + 1;
        int yy0 = rule.month <= 2 ? year - 1 : year;
        int yy1 = yy0 / 100;
        int yy2 = yy0 % 100;
        int dow = ((26 * m1 - 2) / 10 + 1 + yy2 + yy2 / 4 + yy1 / 4 - 2 * yy1) % 7;
        // The century term can make the remainder negative. March 2024 gives -2, which becomes 5,
        // a Friday.
        if (dow < 0)
            dow += 7;
        // Zero-based day of the first wanted weekday. For a Sunday in March 2024, 0 - 5 + 7 = 2,
        // which is 3 March.
        int d = rule.day - dow;
        if (d < 0)
            d += 7;
        for (int i = 1; i < rule.week; ++i) {
            // Stops at the month's end, so week 5 means the last one: Sundays in October 2024 go
            // 5, 12, 19, 26, and 33 is past the month, leaving 27 October.
            if (d + 7 >= kMonthLengths[leap][rule.month - 1])
                break;
            d += 7;
        }
        value = d * kSecondsPerDay;
        for (int i = 0; i < rule.month - 1; ++i)
            value += kMonthLengths[leap][i] * kSecondsPerDay;
        break;
    }
    }
    // For M3.2.0 in 2024 at offset 18000, 69 days + 7200 + 18000 makes 5986800 seconds, which is
    // 10 March, 07:00 UTC.
    return value + rule.time + offset;
}

void SetType(ZoneType* type, int32_t utOffset, bool daylight, int32_t abbreviation)
{
    type->utOffset = utOffset;
    type->isDaylight = daylight ? 1 : 0;
    type->isStandardTime = 0;
    type->isUtTime = 0;
    type->abbreviationIndex = abbreviation;
}

// Reads a name, quoted in <> or plain; null when malformed.
const char* ReadZoneName(const char* p, const char** name, size_t* length)
{
    if (*p == '<') {
        ++p;
        *name = p;
        while (*p != '\0' && *p != '>')
            ++p;
        if (*p != '>')
            return nullptr;
        *length = size_t(p - *name);
        return p + 1;
    }
    *name = p;
    p = SkipName(p);
    *length = size_t(p - *name);
    return p;
}

// Two transitions a year from 1970 on, from the start and end rules.
void BuildYearlyTransitions(ZoneRules* rules, const RuleDate& start, const RuleDate& end,
                            int32_t stdOffset, int32_t dstOffset)
{
    int count = 0;
    int32_t janFirst = 0;
    int yearLimit = kEpochYear + kYearsPerRepeat;
    for (int year = kEpochYear; year < yearLimit; ++year) {
        int32_t startTime = RuleTime(year, start, stdOffset);
        int32_t endTime = RuleTime(year, end, dstOffset);
        int32_t yearSeconds = (IsLeapYear(year) ? 366 : 365) * kSecondsPerDay;
        bool reversed = endTime < startTime;
        // South of the equator daylight time ends before it starts within a year. The two are
        // swapped to keep the transitions ascending, and their types are swapped with them.
        if (reversed) {
            int32_t swap = startTime;
            startTime = endTime;
            endTime = swap;
        }
        // A pair that spans the whole year is left out, since the clock then does not change.
        if (reversed ||
            (startTime < endTime && endTime - startTime < yearSeconds + (stdOffset - dstOffset))) {
            // Leaves the loop unless there is room for both transitions of the year.
            if (kZoneMaxTransitions - 2 < count)
                break;
            yearLimit = year + kYearsPerRepeat + 1;
            rules->transitions[count] = janFirst;
            // An overflow ends the list, and count then covers only the entries completed. 2038
            // begins at 2145916800, so a start in March passes 2147483647 and goes no further.
            if (!AddWithoutOverflow(&rules->transitions[count], startTime))
                break;
            rules->transitionTypes[count++] = reversed ? 1 : 0;
            rules->transitions[count] = janFirst;
            if (!AddWithoutOverflow(&rules->transitions[count], endTime))
                break;
            rules->transitionTypes[count++] = reversed ? 0 : 1;
        }
        if (!AddWithoutOverflow(&janFirst, yearSeconds))
            break;
    }
    rules->transitionCount = count;
    rules->typeCount = count == 0 ? 1 : 2;   // none at all: perpetual daylight time
}

// Keeps the transitions of "posixrules" but moves them to the parsed offsets.
void AdaptDefaultRules(ZoneRules* rules, int32_t stdOffset, int32_t dstOffset, size_t stdLength)
{
    // The standard offset the loaded transitions were made for, positive west, taken from the
    // first standard transition; 0 if there is none.
    int32_t theirStdOffset = 0;
    for (int i = 0; i < rules->transitionCount; ++i) {
        const ZoneType& type = rules->types[rules->transitionTypes[i]];
        if (!type.isDaylight) {
            theirStdOffset = -type.utOffset;
            break;
        }
    }
    for (int i = 0; i < rules->transitionCount; ++i) {
        // A copy, as the type of this transition is renumbered on the next line. types[] itself
        // must stay unchanged until the loop ends.
        const ZoneType type = rules->types[rules->transitionTypes[i]];
        rules->transitionTypes[i] = type.isDaylight;
        if (!type.isUtTime) {
            // With default rules for offset 18000 and a text saying PST8PDT, each change moves by
            // 28800 - 18000 = 10800 seconds, so it falls at the same local hour. Transitions
            // marked as UT stay put.
            int64_t moved = int64_t(rules->transitions[i]) + stdOffset - theirStdOffset;
            if (moved < INT32_MIN)
                moved = INT32_MIN;
            else if (moved > INT32_MAX)
                moved = INT32_MAX;
            rules->transitions[i] = static_cast<int32_t>(moved);
        }
        if (!type.isDaylight)
            theirStdOffset = -type.utOffset;
    }
    SetType(&rules->types[0], -stdOffset, false, 0);
    // Both names lie one after the other in chars, so the daylight name starts after the standard
    // name and its terminator.
    SetType(&rules->types[1], -dstOffset, true, int32_t(stdLength + 1));
    rules->typeCount = 2;
}

}  // namespace

// Parses a whole TZ text such as "EST5EDT,M3.2.0,M11.1.0". Everything is built in work and copied
// at the end, so *rules is unchanged when false is returned.
bool ParsePosixZoneRule(const char* text, ZoneRules* rules)
{
    if (text == nullptr)
        return false;
    const char* stdName;
    size_t stdLength;
    const char* p = ReadZoneName(text, &stdName, &stdLength);
    if (p == nullptr || stdLength == 0)
        return false;
    int32_t stdOffset;
    p = ReadOffset(p, &stdOffset);
    if (p == nullptr)
        return false;
    // Counts the terminator too, and is checked before any name is copied into chars.
    size_t charCount = stdLength + 1;
    if (charCount > size_t(kZoneMaxChars))
        return false;

    std::unique_ptr<ZoneRules> work(new ZoneRules());
    const char* dstName = nullptr;
    size_t dstLength = 0;
    if (*p != '\0') {
        p = ReadZoneName(p, &dstName, &dstLength);
        if (p == nullptr || dstLength == 0)
            return false;
        charCount += dstLength + 1;
        if (charCount > size_t(kZoneMaxChars))
            return false;
        int32_t dstOffset;
        if (*p != '\0' && *p != ',' && *p != ';') {
            p = ReadOffset(p, &dstOffset);
            if (p == nullptr)
                return false;
        } else {
            // Daylight time is one hour ahead unless stated: offset 18000 becomes 14400.
            dstOffset = stdOffset - kSecondsPerHour;
        }
        bool haveDefaultRules = false;
        if (*p == '\0') {
            // No dates given, so the default rule file is tried, then the built-in text. The false
            // argument stops that file's footer from being parsed here again. A failed load can
            // leave work partly filled, so the branch for explicit dates starts from an empty
            // record.
            haveDefaultRules = LoadZoneFile(kDefaultRuleFile, work.get(), false);
            if (!haveDefaultRules)
                p = kDefaultRuleText;
        }
        if (*p == ',' || *p == ';') {
            RuleDate start, end;
            p = ReadRuleDate(p + 1, &start);
            if (p == nullptr || *p++ != ',')
                return false;
            p = ReadRuleDate(p, &end);
            // Anything left over after the second date makes the text invalid.
            if (p == nullptr || *p != '\0')
                return false;
            *work = ZoneRules();
            SetType(&work->types[0], -dstOffset, true, int32_t(stdLength + 1));
            SetType(&work->types[1], -stdOffset, false, 0);
            BuildYearlyTransitions(work.get(), start, end, stdOffset, dstOffset);
        } else {
            if (*p != '\0' || !haveDefaultRules)
                return false;
            AdaptDefaultRules(work.get(), stdOffset, dstOffset, stdLength);
        }
        // Leap seconds loaded along with the default rules are dropped.
        work->leapCount = 0;
    } else {
        work->typeCount = 1;
        SetType(&work->types[0], -stdOffset, false, 0);
    }
    work->defaultType = 0;
    work->charCount = int32_t(charCount);
    memcpy(work->chars, stdName, stdLength);
    work->chars[stdLength] = '\0';
    if (dstLength != 0) {
        memcpy(work->chars + stdLength + 1, dstName, dstLength);
        work->chars[stdLength + 1 + dstLength] = '\0';
    }
    *rules = *work;
    return true;
}

namespace {

// --- Zone files -----------------------------------------------------------

bool ResolveZonePath(const char* name, char* path)
{
    if (name == nullptr || *name == '\0')
        name = "localtime";
    if (*name == ':')
        ++name;
    if (*name == '/') {
        // >= rather than > leaves room for the terminator that strcpy adds.
        if (strlen(name) >= size_t(kMaxPathBytes) || access(name, R_OK) != 0)
            return false;
        strcpy(path, name);
        return true;
    }
    size_t folderLength = strlen(kZoneInfoFolder);
    if (folderLength + 1 + strlen(name) >= size_t(kMaxPathBytes))
        return false;
    memcpy(path, kZoneInfoFolder, folderLength);
    path[folderLength] = '/';
    strcpy(path + folderLength + 1, name);
    // A name with dots could climb out of the folder; it must at least be readable.
    if (strchr(name, '.') != nullptr && access(path, R_OK) != 0)
        return false;
    return true;
}

// Picks the type for times before the first transition. A type 0 that no transition uses is taken
// as meant for that. Otherwise, if the first change is to daylight time, the nearest standard type
// listed before it is preferred, then the first standard type at all, and finally type 0.
int DefaultType(const ZoneRules& rules)
{
    bool typeZeroUsed = false;
    for (int i = 0; i < rules.transitionCount; ++i) {
        if (rules.transitionTypes[i] == 0) {
            typeZeroUsed = true;
            break;
        }
    }
    if (!typeZeroUsed)
        return 0;
    if (rules.transitionCount > 0 && rules.types[rules.transitionTypes[0]].isDaylight) {
        for (int i = rules.transitionTypes[0] - 1; i >= 0; --i)
            if (!rules.types[i].isDaylight)
                return i;
    }
    for (int i = 0; i < rules.typeCount; ++i)
        if (!rules.types[i].isDaylight)
            return i;
    return 0;
}

// Appends a footer rule's transitions after the file's last one.
void ApplyFooterRule(ZoneRules* rules, const char* text)
{
    std::unique_ptr<ZoneRules> rule(new ZoneRules());
    // A footer without daylight time has one type and adds nothing, so it is ignored, as is one
    // whose names would not fit.
    if (!ParsePosixZoneRule(text, rule.get()) || rule->typeCount != 2 ||
        rules->charCount + rule->charCount > kZoneMaxFileChars)
        return;
    memcpy(rules->chars + rules->charCount, rule->chars, size_t(rule->charCount));
    int i = 0;
    for (; i < rule->transitionCount; ++i) {
        // Generated transitions start in 1970, so those not later than the file's last one are
        // skipped to keep the times ascending.
        if (rules->transitionCount == 0 ||
            rules->transitions[rules->transitionCount - 1] < rule->transitions[i])
            break;
    }
    for (; i < rule->transitionCount && rules->transitionCount < kZoneMaxTransitions; ++i) {
        rules->transitions[rules->transitionCount] = rule->transitions[i];
        // The new types are added after the loop, so typeCount is still the file's own count here.
        // With 3 file types, rule type 1 becomes 4.
        rules->transitionTypes[rules->transitionCount] =
            static_cast<unsigned char>(rules->typeCount + rule->transitionTypes[i]);
        ++rules->transitionCount;
    }
    for (int t = 0; t < rule->typeCount; ++t) {
        ZoneType type = rule->types[t];
        // The rule's names were appended behind the file's, so with 12 characters already there,
        // index 0 becomes 12.
        type.abbreviationIndex += rules->charCount;
        rules->types[rules->typeCount++] = type;
    }
    // Raised last, because the copy and the index shift above need the old value.
    rules->charCount += rule->charCount;
}

// Reads the first data block of a zone file: header, transition times, their types, type records,
// names, leap seconds, then the two flag arrays. *rules can be partly filled when false is
// returned, so callers pass a record they can discard.
bool LoadZoneFile(const char* name, ZoneRules* rules, bool extension)
{
    char path[kMaxPathBytes];
    if (!ResolveZonePath(name, path))
        return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kMaxFileBytes + 1]);
    ssize_t got = read(fd, buffer.get(), kMaxFileBytes);
    // close comes first in the condition, so the descriptor is released even when the read failed.
    if (close(fd) != 0 || got <= 0)
        return false;
    if (got < kHeaderSize)
        return false;

    const unsigned char* header = buffer.get();
    int32_t utCount = ReadInt32(header + 20);
    int32_t stdCount = ReadInt32(header + 24);
    int32_t leapCount = ReadInt32(header + 28);
    int32_t timeCount = ReadInt32(header + 32);
    int32_t typeCount = ReadInt32(header + 36);
    int32_t charCount = ReadInt32(header + 40);
    // Each count is checked against its array before anything is stored. The two flag arrays are
    // either absent or have one byte for each type.
    if (leapCount < 0 || leapCount > kZoneMaxLeaps || typeCount < 1 || typeCount > kZoneMaxTypes ||
        timeCount < 0 || timeCount > kZoneMaxTransitions || charCount < 0 ||
        charCount > kZoneMaxFileChars || (utCount != 0 && utCount != typeCount) ||
        (stdCount != 0 && stdCount != typeCount))
        return false;
    // For 2 transitions, 2 types and 8 name characters that is 10 + 12 + 8 = 30 bytes. Once this
    // much is known to be there, the loops below need no end checks.
    int64_t needed = int64_t(timeCount) * 5 + int64_t(typeCount) * 6 + charCount +
                     int64_t(leapCount) * 8 + stdCount + utCount;
    if (got - kHeaderSize < needed)
        return false;

    *rules = ZoneRules();
    rules->leapCount = leapCount;
    rules->transitionCount = timeCount;
    rules->typeCount = typeCount;
    rules->charCount = charCount;
    const unsigned char* p = header + kHeaderSize;
    for (int i = 0; i < timeCount; ++i, p += 4)
        rules->transitions[i] = ReadInt32(p);
    for (int i = 0; i < timeCount; ++i, ++p) {
        // Checked here because later lookups use the value as an index into types without testing
        // it again.
        if (*p >= typeCount)
            return false;
        rules->transitionTypes[i] = *p;
    }
    for (int i = 0; i < typeCount; ++i, p += 6) {
        ZoneType& type = rules->types[i];
        type.utOffset = ReadInt32(p);
        // RFC 8536 forbids -2^31, the one offset that cannot be negated.
        if (type.utOffset == INT32_MIN || p[4] > 1 || p[5] > charCount)
            return false;
        type.isDaylight = p[4];
        type.abbreviationIndex = p[5];
    }
    memcpy(rules->chars, p, size_t(charCount));
    rules->chars[charCount] = '\0';
    p += charCount;
    for (int i = 0; i < leapCount; ++i, p += 8) {
        rules->leaps[i].time = ReadInt32(p);
        rules->leaps[i].correction = ReadInt32(p + 4);
    }
    for (int i = 0; i < typeCount; ++i) {
        unsigned char value = 0;
        // An absent array reads as 0 for every type, and p moves only when the array is there.
        if (stdCount != 0 && (value = *p++) > 1)
            return false;
        rules->types[i].isStandardTime = value;
    }
    for (int i = 0; i < typeCount; ++i) {
        unsigned char value = 0;
        if (utCount != 0 && (value = *p++) > 1)
            return false;
        rules->types[i].isUtTime = value;
    }

    // A version-1 block followed directly by "\n<rule>\n".
    size_t rest = size_t(buffer.get() + got - p);
    // If a second header follows the block instead of a newline, there is no footer to use. Two
    // free type slots are needed because a rule adds two.
    if (extension && rest > 2 && p[0] == '\n' && p[rest - 1] == '\n' &&
        rules->typeCount + 2 <= kZoneMaxTypes) {
        char* text = reinterpret_cast<char*>(const_cast<unsigned char*>(p));
        // The closing newline becomes the terminator that the text parser needs.
        text[rest - 1] = '\0';
        ApplyFooterRule(rules, text + 1);
    }
    // Worked out after the footer, because its transitions count too.
    rules->defaultType = DefaultType(*rules);
    return true;
}

// Cuts a name that is too long and still terminates it. size must not be 0, which the caller
// checks.
void CopyAbbreviation(char* buffer, size_t size, const char* text)
{
    size_t length = strlen(text);
    if (length >= size)
        length = size - 1;
    memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// The record LoadZoneRules hands out; its contents last until the next successful load.
ZoneRules g_loadedRules;

}  // namespace

bool LoadZoneRules(const char* name, const ZoneRules** rules, size_t* size,
                   char* standardAbbreviation, size_t standardSize,
                   char* daylightAbbreviation, size_t daylightSize)
{
    // Loaded into a separate record, so a failed load leaves the previous rules in place.
    std::unique_ptr<ZoneRules> loaded(new ZoneRules());
    if (!LoadZoneFile(name, loaded.get(), true))
        return false;
    g_loadedRules = *loaded;
    if (rules != nullptr)
        *rules = &g_loadedRules;
    if (size != nullptr)
        *size = sizeof g_loadedRules;

    bool wantStandard = standardAbbreviation != nullptr && standardSize != 0;
    bool wantDaylight = daylightAbbreviation != nullptr && daylightSize != 0;
    if (wantStandard)
        standardAbbreviation[0] = '\0';
    if (wantDaylight)
        daylightAbbreviation[0] = '\0';
    // Stay empty when the zone has no type of that kind, such as a zone without daylight time.
    const char* standard = "";
    const char* daylight = "";
    const ZoneRules& r = g_loadedRules;
    // First a fallback from the type list, then the transitions override it, so the name used by
    // the latest change wins. Old names such as LMT remain only where no transition of the same
    // kind exists.
    for (int i = 0; i < r.typeCount; ++i) {
        const ZoneType& type = r.types[i];
        (type.isDaylight ? daylight : standard) = r.chars + type.abbreviationIndex;
    }
    for (int i = 0; i < r.transitionCount; ++i) {
        const ZoneType& type = r.types[r.transitionTypes[i]];
        (type.isDaylight ? daylight : standard) = r.chars + type.abbreviationIndex;
    }
    if (wantStandard)
        CopyAbbreviation(standardAbbreviation, standardSize, standard);
    if (wantDaylight)
        CopyAbbreviation(daylightAbbreviation, daylightSize, daylight);
    return true;
}

bool GetZoneOffset(const ZoneRules* rules, VTimeValue time, int* bias, bool* daylight)
{
    const int32_t t = time.GetValue();
    if (rules == nullptr)
        return false;
    // Holds for times before the first transition, and for zones without transitions.
    int type = rules->defaultType;
    int count = rules->transitionCount;
    if (count > 0 && t >= rules->transitions[0]) {
        int low = 0, high = count;   // last transition at or before t lies in [low, high)
        // Relies on ascending times. With 100, 200, 300 and t = 250, low moves to 1, high to 2,
        // and the change at 200 applies.
        while (high - low > 1) {
            int mid = low + (high - low) / 2;
            if (rules->transitions[mid] <= t)
                low = mid;
            else
                high = mid;
        }
        type = rules->transitionTypes[low];
    }
    const ZoneType& zoneType = rules->types[type];
    if (bias != nullptr)
        *bias = -zoneType.utOffset / 60;
    if (daylight != nullptr)
        *daylight = zoneType.isDaylight != 0;
    return true;
}
