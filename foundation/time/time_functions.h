// Times: FILETIME ticks, POSIX seconds (VTimeValue, VTimeSpan) and calendar
// fields (VSystemTime), and the conversions between them.
//
// FILETIME counts 100-ns ticks since 1601-01-01 UTC; POSIX second 0 is tick
// 116444736000000000. VTimeValue holds signed 32-bit seconds, so only
// 1901-12-13 to 2038-01-19 is representable; conversions outside that fail.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "foundation/base/platform_types.h"
#include "foundation/text/vstring.h"

class VReportMessageParams;

const uint64_t kFileTimeUnixEpoch = 116444736000000000ull;
const uint64_t kFileTimeTicksPerSecond = 10000000ull;

// Calendar fields, as the platform's SYSTEMTIME.
struct VSystemTime {
    uint16_t wYear;          // full year
    uint16_t wMonth;         // 1-12
    uint16_t wDayOfWeek;     // 0 = Sunday
    uint16_t wDay;           // 1-31
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;

    // Read as UTC; out-of-range fields are normalised (day 0 is the last day
    // of the month before). False before 1970 or beyond the 32-bit range.
    bool ToFileTime(FILETIME* out) const;
    // Year - 1900, month - 1, day of year 0, daylight flag -1.
    void ToTm(struct tm* out) const;
};

void TmToSystemTime(const struct tm& in, VSystemTime* out);
// The platform's UTC calendar-to-seconds on a copy of `in`.
time_t TimeGm(const struct tm* in);

class VTimeSpan {
public:
    VTimeSpan() : m_seconds(0) {}
    explicit VTimeSpan(int32_t seconds) : m_seconds(seconds) {}
    VTimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds)
        : m_seconds(int32_t(((int64_t(days) * 24 + hours) * 60 + minutes) * 60 + seconds)) {}

    void Copy(const VTimeSpan& other) { m_seconds = other.m_seconds; }
    void Assign(int32_t seconds) { m_seconds = seconds; }

    // Divisions truncate toward zero: a negative span has negative parts.
    int32_t GetDays() const { return m_seconds / 86400; }
    int32_t GetTotalHours() const { return m_seconds / 3600; }
    int32_t GetHours() const { return GetTotalHours() - GetDays() * 24; }
    int32_t GetTotalMinutes() const { return m_seconds / 60; }
    int32_t GetMinutes() const { return GetTotalMinutes() - GetTotalHours() * 60; }
    int32_t GetTotalSeconds() const { return m_seconds; }
    int32_t GetSeconds() const { return m_seconds - GetTotalMinutes() * 60; }

    bool operator==(const VTimeSpan& o) const { return m_seconds == o.m_seconds; }
    bool operator!=(const VTimeSpan& o) const { return m_seconds != o.m_seconds; }
    bool operator<(const VTimeSpan& o) const { return m_seconds < o.m_seconds; }
    bool operator>(const VTimeSpan& o) const { return m_seconds > o.m_seconds; }
    bool operator<=(const VTimeSpan& o) const { return m_seconds <= o.m_seconds; }
    bool operator>=(const VTimeSpan& o) const { return m_seconds >= o.m_seconds; }
    VTimeSpan operator+(const VTimeSpan& o) const { return VTimeSpan(Add(m_seconds, o.m_seconds)); }
    VTimeSpan operator-(const VTimeSpan& o) const { return VTimeSpan(Sub(m_seconds, o.m_seconds)); }
    VTimeSpan& operator+=(const VTimeSpan& o) { m_seconds = Add(m_seconds, o.m_seconds); return *this; }
    VTimeSpan& operator-=(const VTimeSpan& o) { m_seconds = Sub(m_seconds, o.m_seconds); return *this; }

    // 32-bit wrapping arithmetic, as the seconds have no overflow check.
    static int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
    static int32_t Sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

private:
    int32_t m_seconds;
};

class VTimeValue {
public:
    VTimeValue() : m_seconds(0) {}
    explicit VTimeValue(int32_t seconds) : m_seconds(seconds) {}

    void Copy(const VTimeValue& other) { m_seconds = other.m_seconds; }
    void Assign(int32_t seconds) { m_seconds = seconds; }
    int32_t GetValue() const { return m_seconds; }

    FILETIME ToFileTime() const;
    // 0 when the time does not fit.
    void FromFileTime(const FILETIME& time);
    // Local calendar fields (month 1-12), normalised by the platform.
    void FromLocalFields(int year, int month, int day, int hour, int minute, int second,
                         int daylight = -1);
    // Reads the text by the format as UTC; on failure the value is unchanged
    // and `errors` holds the parser's report.
    bool Parse(const char* format, const char* text, VReportMessageParams& errors);

    // Starts from 1900-01-01 00:00:00.000; false when the breakdown fails.
    bool ToLocalSystemTime(VSystemTime* out) const;
    int GetYear() const;
    int GetMonth() const;      // 1-12
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday .. 7

    static VTimeSpan Difference(const VTimeValue& a, const VTimeValue& b)
    {
        return VTimeSpan(VTimeSpan::Sub(a.m_seconds, b.m_seconds));
    }

    bool operator==(const VTimeValue& o) const { return m_seconds == o.m_seconds; }
    bool operator!=(const VTimeValue& o) const { return m_seconds != o.m_seconds; }
    bool operator<(const VTimeValue& o) const { return m_seconds < o.m_seconds; }
    bool operator>(const VTimeValue& o) const { return m_seconds > o.m_seconds; }
    bool operator<=(const VTimeValue& o) const { return m_seconds <= o.m_seconds; }
    bool operator>=(const VTimeValue& o) const { return m_seconds >= o.m_seconds; }
    VTimeSpan operator-(const VTimeValue& o) const { return Difference(*this, o); }
    VTimeValue operator-(const VTimeSpan& s) const
    {
        return VTimeValue(VTimeSpan::Sub(m_seconds, s.GetTotalSeconds()));
    }
    VTimeValue operator+(const VTimeSpan& s) const
    {
        return VTimeValue(VTimeSpan::Add(m_seconds, s.GetTotalSeconds()));
    }
    VTimeValue& operator+=(const VTimeSpan& s)
    {
        m_seconds = VTimeSpan::Add(m_seconds, s.GetTotalSeconds());
        return *this;
    }
    VTimeValue& operator-=(const VTimeSpan& s)
    {
        m_seconds = VTimeSpan::Sub(m_seconds, s.GetTotalSeconds());
        return *this;
    }

private:
    bool LocalFields(struct tm* out) const;

    int32_t m_seconds;
};

// Clocks.
void GetCurrentTime(VTimeValue* out);
VTimeValue CurrentTime();
// Now, with milliseconds from the microsecond clock.
void GetLocalSystemTime(VSystemTime* out);
void GetUtcSystemTime(VSystemTime* out);

// FILETIME conversions.
inline uint64_t FileTimeToUInt64(const FILETIME& t)
{
    return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}
inline FILETIME UInt64ToFileTime(uint64_t v)
{
    FILETIME t;
    t.dwLowDateTime = uint32_t(v);
    t.dwHighDateTime = uint32_t(v >> 32);
    return t;
}
inline uint64_t MakeUInt64(uint32_t low, uint32_t high) { return uint64_t(high) << 32 | low; }

// 64-bit POSIX seconds and file-time ticks, for times a VTimeValue cannot
// hold. Ticks from seconds saturate at 0 (1601) and UINT64_MAX (year 60056);
// seconds from ticks are exact for every tick count, floored, with the
// nanoseconds past them.
uint64_t UnixToFileTicks(int64_t seconds, uint32_t nanoseconds = 0);
int64_t FileTicksToUnix(uint64_t ticks, uint32_t* nanoseconds = nullptr);
// The same seconds clamped to the range a 32-bit count holds.
int32_t ClampToInt32(int64_t seconds);

FILETIME UnixTimeToFileTime(VTimeValue seconds);
// Stores the truncated 32-bit value either way; true when it fits.
bool FileTimeToUnixTimeChecked(const FILETIME& time, VTimeValue* out);
VTimeValue FileTimeToUnixTime(const FILETIME& time);
// UTC fields, milliseconds 0.
bool FileTimeToSystemTime(const FILETIME& time, VSystemTime* out);
// The local wall-clock time as ticks; the part below a second is dropped.
bool FileTimeToLocalFileTime(const FILETIME& time, FILETIME* out);
int CompareFileTimes(const FILETIME& a, const FILETIME& b);
double FileTimeToSeconds(const FILETIME& time);
// to - from, or 0 when to is earlier.
uint64_t FileTimeSpan(const FILETIME& from, const FILETIME& to);
FILETIME FileTimeSpanAsFileTime(const FILETIME& from, const FILETIME& to);
// From `from` to now in whole seconds.
FILETIME ElapsedSinceFileTime(const FILETIME& from);
// "hh:mm:ss" or "hh:mm:ss.mmm"; hours are not wrapped at 24.
std::wstring FormatElapsedTime(const FILETIME& span, bool withMilliseconds);

// The platform's breakdowns. Without a record they return its shared one
// (main thread only); with one they fill it and return it. Null on failure.
struct tm* LocalTimeOf(VTimeValue value, struct tm* out);
struct tm* UtcTimeOf(VTimeValue value, struct tm* out);
// strftime of the breakdown, at most 255 bytes.
VString FormatLocalTime(VTimeValue value, const char* format);
VString FormatUtcTime(VTimeValue value, const char* format);
