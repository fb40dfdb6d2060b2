/*
 * Converts times between UTC and a zone's local time, from parsed zone-file rules or from a
 * Windows-style record with a bias and two yearly dates. A zone holds a shared byte block, filled
 * through LoadInto and SetRules; an offset query reads the block as a rule record, and the bias
 * found is applied by AddMinutes on tick counts. The local zone comes from a process-wide cache
 * behind a lock. The database walks a zone folder and keeps sorted entries for lookup and
 * stepping. The record-based functions at the end compare tick counts with the two dates instead.
 */
#include "foundation/time/time_zone.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ctime>
#include <strings.h>
#include <vector>

#include "foundation/files/directory.h"
#include "foundation/files/paths.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/time/zone_rules.h"

namespace {

// Ticks are FILETIME units of 100 ns, so a minute is 60 * 10,000,000 of them.
const int64_t kTicksPerMinute = 600000000LL;
const int64_t kTicksPerMs = 10000;
const int64_t kTicksPerDay = 864000000000LL;
// LoadInto tells the loader that each buffer is this big, so a non-null buffer passed to it needs
// at least this many bytes.
const size_t kAbbreviationSize = 128;

// Tried in this order; the UTC files come last, so they count only when no local-time file loads.
const char* const kLocalZoneFiles[] = {
    "/etc/localtime",
    "/usr/share/zoneinfo/localtime",
    "/usr/share/lib/zoneinfo/localtime",
    "/usr/share/zoneinfo/UTC",
    "/usr/share/lib/zoneinfo/UTC",
};

// Loads one zone file and gives the zone its own copy of the rules. A failed load leaves the zone
// as it was. A null abbreviation buffer goes along with size 0, meaning the text is not wanted.
bool LoadInto(const char* path, VTimeZone& zone, char* standard, char* daylight)
{
    const ZoneRules* rules = nullptr;
    size_t size = 0;
    if (!LoadZoneRules(path, &rules, &size, standard, standard ? kAbbreviationSize : 0, daylight,
                       daylight ? kAbbreviationSize : 0))
        return false;
    // The pointer refers to the loader's own record, which a later load overwrites, so the bytes
    // are copied at once.
    zone.SetRules(rules, size);
    return true;
}

bool ToUnixSeconds(const VSystemTime& time, int32_t* seconds)
{
    FILETIME ft;
    VTimeValue value;
    if (!time.ToFileTime(&ft) || !FileTimeToUnixTimeChecked(ft, &value))
        return false;
    *seconds = value.GetValue();
    return true;
}

// Gives a time as one tick count that can be added to and compared. Milliseconds are put back by
// hand: 500 ms adds 5,000,000 ticks.
bool ToTicks(const VSystemTime& time, int64_t* ticks)
{
    FILETIME ft;
    if (!time.ToFileTime(&ft))
        return false;
    // The calendar conversion keeps whole seconds only.
    *ticks = int64_t(FileTimeToUInt64(ft)) + int64_t(time.wMilliseconds % 1000) * kTicksPerMs;
    return true;
}

bool FromTicks(int64_t ticks, VSystemTime* out)
{
    // Cast to unsigned, a negative count would turn into a date far in the future.
    if (ticks < 0)
        return false;
    if (!FileTimeToSystemTime(UInt64ToFileTime(uint64_t(ticks)), out))
        return false;
    // 15,000,000 ticks are 1500 ms, and the remainder 500 is the part within the second.
    out->wMilliseconds = uint16_t((ticks / kTicksPerMs) % 1000);
    return true;
}

// Month 0 marks an absent date, so a record cleared to zeros has no daylight rule.
bool IsEmptyRule(const VSystemTime& date)
{
    return date.wMonth == 0;
}

// The day of the week and the milliseconds stay 0, so a caller that needs the weekday must convert
// the time to FILETIME and back.
VSystemTime MakeTime(int year, int month, int day, int hour, int minute, int second)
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

}  // namespace

// --- VTimeZone --------------------------------------------------------------

VTimeZone::VTimeZone()
{
    // Every connection makes a local zone; reading and parsing the file each
    // time was a visible part of a small file's transfer, so the rules are
    // kept while the file they came from stays the same, and that is looked
    // at no more than once a second.
    struct Cache {
        VCriticalSection lock;
        // Position in kLocalZoneFiles of the cached file; SIZE_MAX while nothing has been loaded.
        size_t index = SIZE_MAX;
        struct stat file = {};
        // A steady clock, so setting the system time cannot stretch or cut the one-second
        // interval.
        std::chrono::steady_clock::time_point checked;
        Rules rules;
    };
    // Allocated once and not deleted, so a zone built while static objects are destroyed at exit
    // still finds it.
    static Cache* cache = new Cache();
    const auto now = std::chrono::steady_clock::now();
    {
        ScopedLock guard(&cache->lock);
        // Within the second not even stat is called; the zone just takes a share of the cached
        // block.
        if (cache->index != SIZE_MAX && now - cache->checked < std::chrono::seconds(1)) {
            m_rules = cache->rules;
            return;
        }
    }
    // The search restarts at the first path, so a file that appears earlier in the list replaces
    // the cached one at the next check.
    for (size_t i = 0; i < sizeof kLocalZoneFiles / sizeof kLocalZoneFiles[0]; ++i) {
        struct stat st;
        // stat follows links, so pointing /etc/localtime at another zone shows up as a different
        // inode.
        if (stat(kLocalZoneFiles[i], &st) != 0)
            continue;
        ScopedLock guard(&cache->lock);
        if (cache->index == i && cache->file.st_dev == st.st_dev && cache->file.st_ino == st.st_ino &&
            cache->file.st_size == st.st_size && cache->file.st_mtim.tv_sec == st.st_mtim.tv_sec &&
            cache->file.st_mtim.tv_nsec == st.st_mtim.tv_nsec) {
            cache->checked = now;
            m_rules = cache->rules;
            return;
        }
        // The lock stays held during the load, so other constructors wait and then find the result
        // in the cache. A file that does not parse passes the turn to the next path. If none
        // loads, m_rules stays null and offset queries return false.
        if (LoadInto(kLocalZoneFiles[i], *this, nullptr, nullptr)) {
            cache->index = i;
            cache->file = st;
            cache->checked = now;
            // Copies the pointer only; cache and zone share the same bytes.
            cache->rules = m_rules;
            return;
        }
    }
}

VTimeZone::VTimeZone(const void* rules, size_t size)
{
    SetRules(rules, size);
}

VTimeZone::~VTimeZone() {}

void VTimeZone::SetRules(const void* rules, size_t size)
{
    // Gives up this zone's share only; copies made earlier keep the old block alive.
    m_rules.reset();
    if (rules != nullptr && size != 0) {
        const unsigned char* bytes = static_cast<const unsigned char*>(rules);
        m_rules = std::make_shared<const std::vector<unsigned char>>(bytes, bytes + size);
    }
}

bool VTimeZone::GetOffsetAt(const VSystemTime* utc, int* bias, bool* daylight) const
{
    // The block is about to be read as a ZoneRules record, so one that is too short counts as no
    // rules.
    if (m_rules == nullptr || m_rules->size() < sizeof(ZoneRules))
        return false;
    // Declared outside the if because utc may point to it until the lookup is done.
    VSystemTime now;
    if (utc == nullptr) {
        GetUtcSystemTime(&now);
        utc = &now;
    }
    int32_t seconds;
    // The rules are searched by 32-bit seconds, so a time that does not convert has no answer.
    if (!ToUnixSeconds(*utc, &seconds))
        return false;
    return GetZoneOffset(reinterpret_cast<const ZoneRules*>(m_rules->data()), VTimeValue(seconds), bias,
                         daylight);
}

bool VTimeZone::GetBiasAt(const VSystemTime* utc, int* bias) const
{
    return GetOffsetAt(utc, bias, nullptr);
}

bool VTimeZone::IsDaylightAt(const VSystemTime* utc, bool* daylight) const
{
    return GetOffsetAt(utc, nullptr, daylight);
}

// With a bias of 300, a local 12:00 gives 17:00 UTC. The time goes into the lookup unconverted,
// since the bias needed to convert it is what is being asked for.
bool VTimeZone::LocalToUtc(const VSystemTime* local, VSystemTime* utc) const
{
    int bias;
    if (local == nullptr || !GetBiasAt(local, &bias))
        return false;
    return AddMinutes(bias, *local, utc);
}

// The reverse of LocalToUtc: with a bias of 300, 17:00 UTC gives 12:00 local.
bool VTimeZone::UtcToLocal(const VSystemTime* utc, VSystemTime* local) const
{
    int bias;
    if (utc == nullptr || !GetBiasAt(utc, &bias))
        return false;
    return SubtractMinutes(bias, *utc, local);
}

bool AddMinutes(int64_t minutes, const VSystemTime& in, VSystemTime* out)
{
    int64_t ticks;
    if (!ToTicks(in, &ticks))
        return false;
    // Checked before multiplying, because the product of a larger count would overflow 64 bits.
    if (minutes > INT64_MAX / kTicksPerMinute || minutes < -(INT64_MAX / kTicksPerMinute))
        return false;
    int64_t delta = minutes * kTicksPerMinute;
    // The first test stops a sum above INT64_MAX before it is formed; the second refuses times
    // before the FILETIME epoch.
    if ((delta > 0 && ticks > INT64_MAX - delta) || ticks + delta < 0)
        return false;
    return FromTicks(ticks + delta, out);
}

bool SubtractMinutes(int64_t minutes, const VSystemTime& in, VSystemTime* out)
{
    // INT64_MIN has no positive counterpart, so it cannot be negated.
    if (minutes == INT64_MIN)
        return false;
    return AddMinutes(-minutes, in, out);
}

bool LoadZoneByName(const char* name, VTimeZone& zone, const char* folder)
{
    if (name == nullptr || *name == '\0')
        return false;
    VString path = CombinePath(VString(folder != nullptr ? folder : kZoneInfoFolder), VString(name));
    return LoadInto(path.GetString(), zone, nullptr, nullptr);
}

// --- VTimeZoneDatabase --------------------------------------------------------

VTimeZoneDatabase::VTimeZoneDatabase(bool loadNow, const char* folder)
    : m_folder(folder != nullptr ? folder : kZoneInfoFolder), m_cursor(0)
{
    if (loadNow)
        Load();
}

// The array holds plain pointers, so the entries made by Load are freed here. Pointers from
// FindZone must not be used after this.
VTimeZoneDatabase::~VTimeZoneDatabase()
{
    for (unsigned i = 0; i < m_entries.GetCount(); ++i)
        delete m_entries[i];
}

// Walks the folder tree breadth first: the queue holds paths relative to m_folder, starting with
// the empty one for the folder itself. Files the loader rejects are passed over, the rest become
// entries, and the whole list is sorted at the end.
void VTimeZoneDatabase::Load()
{
    // Links to folders are not followed: a loop, or a link out of the
    // folder, cannot make the walk endless or leave the zone folder.
    std::vector<VString> queue(1, VString());
    char standard[kAbbreviationSize], daylight[kAbbreviationSize];
    for (size_t next = 0; next < queue.size(); ++next) {
        // A copy, not a reference, because push_back below can reallocate the queue.
        const VString relative = queue[next];
        VString folder = relative.IsEmpty() ? m_folder : CombinePath(m_folder, relative);
        VDirectoryReader reader;
        // A folder that cannot be opened is skipped and the walk goes on.
        if (reader.Open(folder.GetString()) != 0)
            continue;
        VString name;
        while (reader.Next(name)) {
            VString entryName = relative.IsEmpty() ? name : CombinePath(relative, name);
            if (reader.IsDirectory()) {
                // The dot test keeps out "." and "..", which would send the walk round in circles.
                // Links to files are still loaded further down.
                if (name[0] != '.' && !reader.IsLink())
                    queue.push_back(entryName);
                continue;
            }
            Entry* entry = new Entry;
            if (!LoadInto(CombinePath(m_folder, entryName).GetString(), entry->zone, standard,
                          daylight)) {
                delete entry;   // not a zone file
                continue;
            }
            entry->name = entryName;
            entry->standardAbbreviation = standard;
            entry->daylightAbbreviation = daylight;
            entry->displayName = entryName;
            m_entries.Add(entry);
        }
    }
    // The pointers are sorted in a vector and written back. The sort is stable, so names equal
    // apart from case keep the order in which the walk met them.
    std::vector<Entry*> sorted;
    for (unsigned i = 0; i < m_entries.GetCount(); ++i)
        sorted.push_back(m_entries[i]);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) {
        return strcasecmp(a->displayName.GetString(), b->displayName.GetString()) < 0;
    });
    for (unsigned i = 0; i < m_entries.GetCount(); ++i)
        m_entries[i] = sorted[i];
    // Positions have changed, so stepping with Next starts again.
    m_cursor = 0;
}

const VTimeZoneDatabase::Entry* VTimeZoneDatabase::FindZone(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (unsigned i = 0; i < m_entries.GetCount(); ++i) {
        const Entry* entry = m_entries[i];
        if (!entry->name.IsEmpty() && strcasecmp(entry->name.GetString(), name) == 0)
            return entry;
    }
    return nullptr;
}

bool VTimeZoneDatabase::GetZone(const char* name, VTimeZone& zone, VString* abbreviation) const
{
    if (name == nullptr || *name == '\0') {
        zone = VTimeZone();
        return true;
    }
    const Entry* entry = FindZone(name);
    if (entry == nullptr)
        return false;
    bool daylight;
    // Asked before zone is written, so a named entry without a usable answer leaves both outputs
    // untouched.
    if (!entry->zone.IsDaylightAt(nullptr, &daylight))
        return false;
    zone = entry->zone;
    if (abbreviation != nullptr)
        *abbreviation = daylight ? entry->daylightAbbreviation : entry->standardAbbreviation;
    return true;
}

const char* VTimeZoneDatabase::FindZoneNameByAbbreviation(const char* abbreviation) const
{
    if (abbreviation == nullptr || *abbreviation == '\0')
        return nullptr;
    struct WindowsName {
        const char* abbreviations[4];
        const char* name;
    };
    static const WindowsName kWindowsNames[] = {
        {{"CUT", "UTC", "GMT", "UT"}, "GMT Standard"},
        {{"AST", "ADT"}, "Atlantic Standard"},
        {{"EST", "EDT"}, "Eastern Standard"},
        {{"CST", "CDT"}, "Central Standard"},
        {{"MST", "MDT"}, "Mountain Standard"},
        {{"PST", "PDT"}, "Pacific Standard"},
        {{"YST", "YDT"}, "Alaskan Standard"},
        {{"HST", "HDT"}, "Hawaiian Standard"},
    };
    const char* windowsName = nullptr;
    for (const WindowsName& w : kWindowsNames)
        for (const char* a : w.abbreviations)
            if (a != nullptr && strcasecmp(a, abbreviation) == 0)
                windowsName = w.name;
    // Entries are in name order and the first match wins, so when several zones share an
    // abbreviation, the one first in the alphabet is returned. For "EDT" that is the first entry
    // whose daylight abbreviation is EDT. The returned text belongs to the entry.
    for (unsigned i = 0; i < m_entries.GetCount(); ++i) {
        const Entry* entry = m_entries[i];
        const VString& standard = entry->standardAbbreviation;
        const VString& daylight = entry->daylightAbbreviation;
        if (windowsName != nullptr &&
            strncasecmp(standard.GetString(), windowsName, strlen(windowsName)) == 0)
            return entry->name.GetString();
        if (!standard.IsEmpty() && strcasecmp(standard.GetString(), abbreviation) == 0)
            return entry->name.GetString();
        if (!daylight.IsEmpty() && strcasecmp(daylight.GetString(), abbreviation) == 0)
            return entry->name.GetString();
    }
    return nullptr;
}

bool VTimeZoneDatabase::Next(VString& name, VString& displayName)
{
    if (m_cursor >= m_entries.GetCount())
        return false;
    const Entry* entry = m_entries[m_cursor++];
    name = entry->name;
    displayName = entry->displayName;
    return true;
}

// --- Windows-style zone information ------------------------------------------

int GetLocalTimeZoneInformation(VTimeZoneInformation* info)
{
    memset(info, 0, sizeof *info);
    time_t now = time(nullptr);
    struct tm fields;
    if (gmtime_r(&now, &fields) == nullptr)
        return -1;
    // Makes mktime read the UTC fields as local standard time, so Bias is the standard one. mktime
    // then sets tm_isdst to what applies at that time, and the return value is taken from it.
    fields.tm_isdst = 0;
    time_t asLocal = mktime(&fields);
    // One hour east of UTC, 12:00 UTC read as local time is 11:00 UTC, so the difference is -3600
    // seconds and Bias is -60.
    info->Bias = int32_t((int64_t(asLocal) - int64_t(now)) / 60);
    if (fields.tm_isdst > 0)
        return 2;
    if (fields.tm_isdst == 0)
        return 1;
    return 0;
}

// Steps through the month day by day and keeps the latest day with the wanted weekday, stopping at
// occurrence wDay. For wDay 5 in a month with only four such days the loop runs out, and the
// fourth, which is the last, remains in *out.
bool RuleDateInYear(int year, const VSystemTime& rule, FILETIME* out)
{
    int month = rule.wMonth;
    // The month's length is the distance between its first day and that of the next month; after
    // December that is January of the following year.
    int nextYear = month == 12 ? year + 1 : year;
    int nextMonth = month == 12 ? 1 : month + 1;
    int64_t first, firstOfNext;
    if (!ToTicks(MakeTime(year, month, 1, 0, 0, 0), &first) ||
        !ToTicks(MakeTime(nextYear, nextMonth, 1, 0, 0, 0), &firstOfNext))
        return false;
    int days = int((firstOfNext - first) / kTicksPerDay);
    int occurrences = 0;
    for (int day = 1; day <= days; ++day) {
        VSystemTime wanted = MakeTime(year, month, day, rule.wHour, rule.wMinute, rule.wSecond);
        FILETIME ft;
        VSystemTime back;
        if (!wanted.ToFileTime(&ft) || !FileTimeToSystemTime(ft, &back))
            return false;
        // A field that changes on the way to FILETIME and back was out of range, such as an hour
        // of 25, so the rule is refused.
        if (back.wYear != wanted.wYear || back.wMonth != wanted.wMonth ||
            back.wDay != wanted.wDay || back.wHour != wanted.wHour ||
            back.wMinute != wanted.wMinute || back.wSecond != wanted.wSecond)
            return false;
        if (back.wDayOfWeek == rule.wDayOfWeek) {
            *out = ft;
            if (++occurrences == rule.wDay)
                break;
        }
    }
    return true;
}

bool IsDaylightTimeByInformation(const VTimeZoneInformation* info, const VSystemTime* utc,
                                 int* state)
{
    if (IsEmptyRule(info->StandardDate) || IsEmptyRule(info->DaylightDate)) {
        *state = -1;
        return true;
    }
    VSystemTime now;
    if (utc == nullptr) {
        GetUtcSystemTime(&now);
        utc = &now;
    }
    VSystemTime localStandard;
    // The UTC time is moved to the zone's standard clock, which also decides the year the yearly
    // dates are worked out for.
    if (!SubtractMinutes(int64_t(info->Bias) + info->StandardBias, *utc, &localStandard))
        return false;
    int64_t local;
    if (!ToTicks(localStandard, &local))
        return false;
    FILETIME daylightStart, standardStart;
    // A date with a year is a single instant and is used as it stands; year 0 means a yearly rule.
    if (info->DaylightDate.wYear != 0) {
        if (!info->DaylightDate.ToFileTime(&daylightStart))
            return false;
    } else if (!RuleDateInYear(localStandard.wYear, info->DaylightDate, &daylightStart)) {
        return false;
    }
    if (info->StandardDate.wYear != 0) {
        if (!info->StandardDate.ToFileTime(&standardStart))
            return false;
    } else if (!RuleDateInYear(localStandard.wYear, info->StandardDate, &standardStart)) {
        return false;
    }
    int64_t dst = int64_t(FileTimeToUInt64(daylightStart));
    int64_t std = int64_t(FileTimeToUInt64(standardStart));
    bool daylight;
    // With daylight time from October to April, December passes the first test and February the
    // second, while July passes neither. In the other order both limits must hold.
    if (dst > std)   // southern hemisphere: daylight time spans the new year
        daylight = local >= dst || local < std;
    else
        daylight = local >= dst && local < std;
    *state = daylight ? 1 : 0;
    return true;
}

bool GetBiasByInformation(const VTimeZoneInformation* info, const VSystemTime* time, int* bias,
                          int* state)
{
    VTimeZoneInformation local;
    if (info == nullptr) {
        GetLocalTimeZoneInformation(&local);
        info = &local;
    }
    // A caller's 0 or 1 is taken as the answer and the dates are not examined; only -1 leads to
    // the calculation.
    int current = state != nullptr ? *state : -1;
    bool noRule = IsEmptyRule(info->StandardDate) || IsEmptyRule(info->DaylightDate);
    if (!noRule && current == -1) {
        if (!IsDaylightTimeByInformation(info, time, &current))
            return false;
        if (state != nullptr)
            *state = current;
    }
    // The biases come from stored or received descriptions: a sum that no
    // minute count holds is no zone.
    int64_t value = int64_t(info->Bias) + (!noRule && current == 1 ? info->DaylightBias : info->StandardBias);
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    if (bias != nullptr)
        *bias = int(value);
    return true;
}

// The local time stands in for UTC when the bias is looked up. state is a copy, so a value worked
// out here does not reach the caller.
bool LocalToUtcByInformation(const VTimeZoneInformation* info, const VSystemTime& local,
                             VSystemTime* utc, int state)
{
    int bias;
    if (!GetBiasByInformation(info, &local, &bias, &state))
        return false;
    return AddMinutes(bias, local, utc);
}
