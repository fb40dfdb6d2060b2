/*
 * Converts between FILETIME ticks, POSIX seconds and calendar fields. Calendar conversions pass
 * through struct tm and the platform's time functions, while tick conversions are integer
 * arithmetic around the 1601 to 1970 offset. VTimeValue paths check or narrow to 32 bits;
 * UnixToFileTicks and FileTicksToUnix work on 64-bit seconds. Formatting breaks a time down into a
 * local record first, and a failed breakdown becomes an empty string.
 */
#include "foundation/time/time_functions.h"

#include <sys/time.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "foundation/reports/report_router.h"

namespace {

bool FitsInt32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// Undoes the offsets of struct tm, whose years count from 1900 and months from 0: tm_year 124 and
// tm_mon 0 become 2024 and 1.
void FillFromTm(const struct tm& in, VSystemTime* out, uint16_t milliseconds)
{
    out->wYear = uint16_t(in.tm_year + 1900);
    out->wMonth = uint16_t(in.tm_mon + 1);
    out->wDayOfWeek = uint16_t(in.tm_wday);
    out->wDay = uint16_t(in.tm_mday);
    out->wHour = uint16_t(in.tm_hour);
    out->wMinute = uint16_t(in.tm_min);
    out->wSecond = uint16_t(in.tm_sec);
    out->wMilliseconds = milliseconds;
}

VString FormatTm(const struct tm* broken, const char* format)
{
    if (!broken)
        return VString();
    char buffer[256];
    size_t n = strftime(buffer, sizeof buffer - 1, format, broken);
    // strftime returns 0 when the result does not fit and leaves the buffer unspecified; ending it
    // at n then gives an empty string.
    buffer[n] = '\0';
    return VString(buffer);
}

}  // namespace

// Calendar fields.

void VSystemTime::ToTm(struct tm* out) const
{
    // Clears the platform's additional fields too, such as a zone offset, which are not assigned
    // below.
    std::memset(out, 0, sizeof *out);
    out->tm_year = int(wYear) - 1900;
    out->tm_mon = int(wMonth) - 1;
    out->tm_mday = wDay;
    out->tm_hour = wHour;
    out->tm_min = wMinute;
    out->tm_sec = wSecond;
    out->tm_wday = wDayOfWeek;
    out->tm_yday = 0;
    out->tm_isdst = -1;
}

bool VSystemTime::ToFileTime(FILETIME* out) const
{
    struct tm broken;
    ToTm(&broken);
    time_t seconds = TimeGm(&broken);
    // -1 is both timegm's error value and the last second of 1969, so that second is refused as
    // well. On failure out stays untouched.
    if (seconds == time_t(-1) || !FitsInt32(seconds))
        return false;
    *out = UnixTimeToFileTime(VTimeValue(int32_t(seconds)));
    return true;
}

void TmToSystemTime(const struct tm& in, VSystemTime* out)
{
    FillFromTm(in, out, 0);
}

time_t TimeGm(const struct tm* in)
{
    // timegm normalises the record it is given, so a copy keeps the caller's fields as they were.
    struct tm copy = *in;
    return timegm(&copy);
}

// VTimeValue.

FILETIME VTimeValue::ToFileTime() const
{
    return UnixTimeToFileTime(*this);
}

void VTimeValue::FromFileTime(const FILETIME& time)
{
    *this = FileTimeToUnixTime(time);
}

void VTimeValue::FromLocalFields(int year, int month, int day, int hour, int minute, int second,
                                 int daylight)
{
    struct tm broken;
    std::memset(&broken, 0, sizeof broken);
    broken.tm_year = year - 1900;
    broken.tm_mon = month - 1;
    broken.tm_mday = day;
    broken.tm_hour = hour;
    broken.tm_min = minute;
    broken.tm_sec = second;
    // A negative value lets mktime work out whether daylight time applies; zero or a positive
    // value states it.
    broken.tm_isdst = daylight;
    m_seconds = int32_t(mktime(&broken));
}

bool VTimeValue::Parse(const char* format, const char* text, VReportMessageParams& errors)
{
    VSystemTime fields;
    if (!ParseTimeString(format, text, &fields, errors))
        return false;
    struct tm broken;
    fields.ToTm(&broken);
    // TimeGm rather than mktime keeps the machine's time zone out of the result. Parsed
    // milliseconds are dropped.
    m_seconds = int32_t(TimeGm(&broken));
    return true;
}

bool VTimeValue::LocalFields(struct tm* out) const
{
    // localtime_r takes a pointer to time_t, so the 32-bit count is widened into a variable first.
    time_t t = m_seconds;
    return localtime_r(&t, out) != nullptr;
}

bool VTimeValue::ToLocalSystemTime(VSystemTime* out) const
{
    // Set before the breakdown, so a failure still leaves a complete date in out.
    out->wYear = 1900;
    out->wMonth = 1;
    out->wDayOfWeek = 0;
    out->wDay = 1;
    out->wHour = out->wMinute = out->wSecond = out->wMilliseconds = 0;
    struct tm broken;
    if (!LocalFields(&broken))
        return false;
    FillFromTm(broken, out, 0);
    return true;
}

// Each getter does its own breakdown and returns 0 if that fails. The expression reads the record
// under the name b, so that name must match in the uses below.
#define TW_LOCAL_FIELD(name, expr)        \
    int VTimeValue::name() const          \
    {                                     \
        struct tm b;                      \
        if (!LocalFields(&b))             \
            return 0;                     \
        return expr;                      \
    }
TW_LOCAL_FIELD(GetYear, b.tm_year + 1900)
TW_LOCAL_FIELD(GetMonth, b.tm_mon + 1)
TW_LOCAL_FIELD(GetDay, b.tm_mday)
TW_LOCAL_FIELD(GetHour, b.tm_hour)
TW_LOCAL_FIELD(GetMinute, b.tm_min)
TW_LOCAL_FIELD(GetSecond, b.tm_sec)
TW_LOCAL_FIELD(GetDayOfWeek, b.tm_wday + 1)
#undef TW_LOCAL_FIELD

// Clocks.

void GetCurrentTime(VTimeValue* out)
{
    out->Assign(int32_t(time(nullptr)));
}

VTimeValue CurrentTime()
{
    VTimeValue now;
    GetCurrentTime(&now);
    return now;
}

void GetLocalSystemTime(VSystemTime* out)
{
    // One clock reading supplies both seconds and milliseconds; two readings could straddle a
    // second and pair mismatched parts.
    struct timeval now;
    gettimeofday(&now, nullptr);
    time_t t = now.tv_sec;
    struct tm broken;
    localtime_r(&t, &broken);
    FillFromTm(broken, out, uint16_t(now.tv_usec / 1000));
}

void GetUtcSystemTime(VSystemTime* out)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    time_t t = now.tv_sec;
    struct tm broken;
    gmtime_r(&t, &broken);
    FillFromTm(broken, out, uint16_t(now.tv_usec / 1000));
}

// FILETIME.

uint64_t UnixToFileTicks(int64_t seconds, uint32_t nanoseconds)
{
    // This is -11644473600, the POSIX second of 1601-01-01. The quotient is made signed before it
    // is negated.
    const int64_t earliest = -int64_t(kFileTimeUnixEpoch / kFileTimeTicksPerSecond);
    if (seconds < earliest)
        return 0;
    uint64_t since1601 = uint64_t(seconds) - uint64_t(earliest);   // exact: seconds >= earliest
    uint64_t fraction = nanoseconds / 100;
    // The limit is divided instead of multiplying the seconds, so the test itself cannot overflow.
    // The fraction is set aside first to leave room for the addition.
    if (since1601 > (UINT64_MAX - fraction) / kFileTimeTicksPerSecond)
        return UINT64_MAX;
    return since1601 * kFileTimeTicksPerSecond + fraction;
}

int64_t FileTicksToUnix(uint64_t ticks, uint32_t* nanoseconds)
{
    // Whole seconds since 1601 fit in 41 bits, so nothing here can wrap.
    int64_t seconds = int64_t(ticks / kFileTimeTicksPerSecond) -
                      int64_t(kFileTimeUnixEpoch / kFileTimeTicksPerSecond);
    // The remainder is counted from 1601 and so is not negative: the tick just before 1970 gives
    // second -1 and 999999900 nanoseconds.
    if (nanoseconds)
        *nanoseconds = uint32_t(ticks % kFileTimeTicksPerSecond) * 100;
    return seconds;
}

int32_t ClampToInt32(int64_t seconds)
{
    return seconds < INT32_MIN ? INT32_MIN : seconds > INT32_MAX ? INT32_MAX : int32_t(seconds);
}

FILETIME UnixTimeToFileTime(VTimeValue seconds)
{
    return UInt64ToFileTime(UnixToFileTicks(seconds.GetValue()));
}

bool FileTimeToUnixTimeChecked(const FILETIME& time, VTimeValue* out)
{
    // Truncated toward zero, as the callers have always read it; in
    // unsigned steps, as ticks past 2^63 would wrap a signed difference.
    uint64_t raw = FileTimeToUInt64(time);
    // Half a second before 1970 gives 0 here, where FileTicksToUnix gives -1.
    int64_t seconds = raw >= kFileTimeUnixEpoch ? int64_t((raw - kFileTimeUnixEpoch) / kFileTimeTicksPerSecond)
                                                : -int64_t((kFileTimeUnixEpoch - raw) / kFileTimeTicksPerSecond);
    out->Assign(int32_t(seconds));
    return FitsInt32(seconds);
}

VTimeValue FileTimeToUnixTime(const FILETIME& time)
{
    VTimeValue value;
    // A time out of range reads the same as 1970 itself; the checked form tells them apart.
    if (!FileTimeToUnixTimeChecked(time, &value))
        return VTimeValue(0);
    return value;
}

bool FileTimeToSystemTime(const FILETIME& time, VSystemTime* out)
{
    VTimeValue seconds;
    if (!FileTimeToUnixTimeChecked(time, &seconds))
        return false;
    time_t t = seconds.GetValue();
    struct tm broken;
    if (!gmtime_r(&t, &broken))
        return false;
    FillFromTm(broken, out, 0);
    return true;
}

bool FileTimeToLocalFileTime(const FILETIME& time, FILETIME* out)
{
    VTimeValue seconds;
    if (!FileTimeToUnixTimeChecked(time, &seconds))
        return false;
    time_t t = seconds.GetValue();
    struct tm broken;
    if (!localtime_r(&t, &broken))
        return false;
    // Reading local fields as UTC builds the zone offset into the count: at UTC+2, 12:00 UTC
    // becomes 14:00, which is 7200 seconds more.
    time_t local = TimeGm(&broken);
    int64_t ticks = int64_t(local) * int64_t(kFileTimeTicksPerSecond);
    *out = UInt64ToFileTime(uint64_t(ticks) + kFileTimeUnixEpoch);
    return true;
}

int CompareFileTimes(const FILETIME& a, const FILETIME& b)
{
    uint64_t x = FileTimeToUInt64(a), y = FileTimeToUInt64(b);
    // Compared rather than subtracted, as a 64-bit difference may not fit an int.
    return x < y ? -1 : x > y ? 1 : 0;
}

double FileTimeToSeconds(const FILETIME& time)
{
    // A double holds 53 bits exactly, so present-day tick counts lose their lowest digits, while
    // short spans stay exact in ticks before the division.
    return double(FileTimeToUInt64(time)) / double(kFileTimeTicksPerSecond);
}

uint64_t FileTimeSpan(const FILETIME& from, const FILETIME& to)
{
    uint64_t a = FileTimeToUInt64(from), b = FileTimeToUInt64(to);
    return b >= a ? b - a : 0;
}

FILETIME FileTimeSpanAsFileTime(const FILETIME& from, const FILETIME& to)
{
    return UInt64ToFileTime(FileTimeSpan(from, to));
}

FILETIME ElapsedSinceFileTime(const FILETIME& from)
{
    // Now has no fraction of a second, so a start within the current second can lie after it and
    // gives 0.
    return FileTimeSpanAsFileTime(from, UnixTimeToFileTime(CurrentTime()));
}

std::wstring FormatElapsedTime(const FILETIME& span, bool withMilliseconds)
{
    uint64_t ticks = FileTimeToUInt64(span);
    // Each step takes one unit and keeps the rest: 36610050000 ticks give 1 hour, 1 minute, 1
    // second and 5 ms, or "01:01:01.005".
    unsigned long long hours = ticks / 36000000000ull;
    ticks %= 36000000000ull;
    unsigned long long minutes = ticks / 600000000ull;
    ticks %= 600000000ull;
    unsigned long long seconds = ticks / 10000000ull;
    ticks %= 10000000ull;
    unsigned long long milliseconds = ticks / 10000ull;
    // The largest tick count has nine digits of hours, so the longest text needs 20 characters
    // with its terminator.
    wchar_t buffer[32];
    if (withMilliseconds)
        swprintf(buffer, 32, L"%02llu:%02llu:%02llu.%03llu", hours, minutes, seconds, milliseconds);
    else
        swprintf(buffer, 32, L"%02llu:%02llu:%02llu", hours, minutes, seconds);
    return std::wstring(buffer);
}

// Breakdowns.

struct tm* LocalTimeOf(VTimeValue value, struct tm* out)
{
    time_t t = value.GetValue();
    // Without out, the result is the platform's shared record, which a later call may overwrite.
    return out ? localtime_r(&t, out) : localtime(&t);
}

struct tm* UtcTimeOf(VTimeValue value, struct tm* out)
{
    time_t t = value.GetValue();
    return out ? gmtime_r(&t, out) : gmtime(&t);
}

VString FormatLocalTime(VTimeValue value, const char* format)
{
    // A record of its own keeps the formatting independent of the shared one.
    struct tm broken;
    return FormatTm(LocalTimeOf(value, &broken), format);
}

VString FormatUtcTime(VTimeValue value, const char* format)
{
    struct tm broken;
    return FormatTm(UtcTimeOf(value, &broken), format);
}
