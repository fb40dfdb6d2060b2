// Time zones from the system's zone files: local times of a zone to UTC and
// back, the list of zones under the zoneinfo folder, and a Windows-style
// description of a zone by a bias and two yearly rules.
//
// A bias is always minutes with UTC = local time + bias.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/base/platform_types.h"
#include "foundation/time/time_functions.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

class ITimeZone : public IUnknown {
public:
    virtual bool LocalToUtc(const VSystemTime* local, VSystemTime* utc) = 0;
};

class VTimeZone {
public:
    // The local zone: the first of the usual local-time files that loads.
    VTimeZone();
    VTimeZone(const VTimeZone& other) = default;
    VTimeZone(const void* rules, size_t size);
    VTimeZone& operator=(const VTimeZone& other) = default;
    virtual ~VTimeZone();

    // Frees the old copy; copies the new one when both are given.
    void SetRules(const void* rules, size_t size);
    bool HasRules() const { return m_rules != nullptr; }

    // At a UTC time (null = now); either out-value may be null.
    bool GetOffsetAt(const VSystemTime* utc, int* bias, bool* daylight) const;
    bool GetBiasAt(const VSystemTime* utc, int* bias) const;
    bool IsDaylightAt(const VSystemTime* utc, bool* daylight) const;

    // The bias is taken at the local time read as if it were UTC.
    bool LocalToUtc(const VSystemTime* local, VSystemTime* utc) const;
    bool UtcToLocal(const VSystemTime* utc, VSystemTime* local) const;

private:
    // Never changed once made, so copies share one block.
    using Rules = std::shared_ptr<const std::vector<unsigned char>>;
    Rules m_rules;
};

class VTimeZoneI : public VUnknown<ITimeZone>, public VTimeZone {
public:
    VTimeZoneI() {}   // the local zone
    VTimeZoneI& operator=(const VTimeZone& zone)
    {
        VTimeZone::operator=(zone);
        return *this;
    }
    bool LocalToUtc(const VSystemTime* local, VSystemTime* utc) override
    {
        return VTimeZone::LocalToUtc(local, utc);
    }
};

// Through FILETIME ticks; false when the count would leave its range.
bool AddMinutes(int64_t minutes, const VSystemTime& in, VSystemTime* out);
bool SubtractMinutes(int64_t minutes, const VSystemTime& in, VSystemTime* out);

// Loads folder + name (folder null = "/usr/share/zoneinfo").
bool LoadZoneByName(const char* name, VTimeZone& zone, const char* folder = nullptr);

class VTimeZoneDatabase {
public:
    struct Entry {
        VString name;                  // relative to the folder, e.g. "Europe/Paris"
        VString standardAbbreviation;
        VString daylightAbbreviation;
        VString displayName;           // the name
        VTimeZone zone;
    };

    // With loadNow, scans the folder (null = "/usr/share/zoneinfo") at once.
    explicit VTimeZoneDatabase(bool loadNow = true, const char* folder = nullptr);
    ~VTimeZoneDatabase();
    VTimeZoneDatabase(const VTimeZoneDatabase&) = delete;
    VTimeZoneDatabase& operator=(const VTimeZoneDatabase&) = delete;

    void Load();
    unsigned GetCount() const { return m_entries.GetCount(); }

    // Ignoring case; null when no entry has the name.
    const Entry* FindZone(const char* name) const;
    // An empty or null name gives the local zone, the abbreviation untouched;
    // else the entry's rules and the abbreviation in force now.
    bool GetZone(const char* name, VTimeZone& zone, VString* abbreviation) const;
    // The first zone, in name order, that a Windows-style name or one of its
    // abbreviations matches; null for none.
    const char* FindZoneNameByAbbreviation(const char* abbreviation) const;

    void Reset() { m_cursor = 0; }
    bool Next(VString& name, VString& displayName);

private:
    VString m_folder;
    VArray<Entry*> m_entries;   // sorted by display name, ignoring case
    unsigned m_cursor;
};

// Windows-style zone description. A date with year 0 is a yearly rule
// (month, day of week with 0 = Sunday, occurrence 1-5 in wDay with 5 = the
// last, time of day); a month of 0 in either date means no daylight time.
struct VTimeZoneInformation {
    int32_t Bias;
    wchar_t StandardName[32];
    VSystemTime StandardDate;
    int32_t StandardBias;
    wchar_t DaylightName[32];
    VSystemTime DaylightDate;
    int32_t DaylightBias;
};

// The local bias now; 2 daylight time, 1 standard time, 0 unknown, -1 when
// the time could not be broken down (the record then stays cleared).
int GetLocalTimeZoneInformation(VTimeZoneInformation* info);
// state: 1 daylight, 0 standard, -1 no daylight rule. utc null = now.
bool IsDaylightTimeByInformation(const VTimeZoneInformation* info, const VSystemTime* utc,
                                 int* state);
// info null = the local record; *state -1 is first worked out.
bool GetBiasByInformation(const VTimeZoneInformation* info, const VSystemTime* time, int* bias,
                          int* state);
bool LocalToUtcByInformation(const VTimeZoneInformation* info, const VSystemTime& local,
                             VSystemTime* utc, int state);
// The instant of a yearly rule in the year.
bool RuleDateInYear(int year, const VSystemTime& rule, FILETIME* out);
