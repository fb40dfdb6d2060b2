// Compiled zone files (TZif, RFC 8536, version-1 data block) and POSIX TZ
// rules: the offset from UTC and the daylight flag in force at an instant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/time/time_functions.h"

// The folder that relative zone names are taken from.
extern const char kZoneInfoFolder[];   // "/usr/share/zoneinfo"

const int kZoneMaxTransitions = 1200;
const int kZoneMaxTypes = 256;
const int kZoneMaxChars = 512;          // room for abbreviations
const int kZoneMaxFileChars = 50;       // what a zone file may declare
const int kZoneMaxLeaps = 50;

struct ZoneType {
    int32_t utOffset;              // seconds east of Greenwich
    unsigned char isDaylight;
    unsigned char isStandardTime;  // standard/wall indicator
    unsigned char isUtTime;        // UT/local indicator
    int32_t abbreviationIndex;     // into ZoneRules::chars
};

struct ZoneLeap {
    int32_t time;
    int64_t correction;
};

// Fixed in size so that the whole record can be copied as one block.
struct ZoneRules {
    int32_t leapCount;
    int32_t transitionCount;
    int32_t typeCount;
    int32_t charCount;
    int32_t transitions[kZoneMaxTransitions];   // POSIX seconds (VTimeValue)
    unsigned char transitionTypes[kZoneMaxTransitions];
    ZoneType types[kZoneMaxTypes];
    char chars[kZoneMaxChars];
    ZoneLeap leaps[kZoneMaxLeaps];
    int32_t defaultType;                        // in force before the first transition
};

// Loads a zone file (a leading ':' is skipped; relative names are taken from
// kZoneInfoFolder; null or empty means "localtime") together with the POSIX
// rule of a footer that follows the data block directly. The result lives in
// one process-wide record whose address and size are handed back; copy it at
// once. The abbreviation buffers, when given, receive the standard and the
// daylight abbreviation that the last transitions use. False, with nothing
// handed back, when the file cannot be loaded. Main thread only.
bool LoadZoneRules(const char* name, const ZoneRules** rules, size_t* size,
                   char* standardAbbreviation, size_t standardSize,
                   char* daylightAbbreviation, size_t daylightSize);

// The type in force at t: bias in minutes (UTC = local time + bias) and
// daylight flag, either out-value may be null. False without rules.
bool GetZoneOffset(const ZoneRules* rules, VTimeValue t, int* bias, bool* daylight);

// Parses a POSIX TZ rule such as "EST5EDT,M3.2.0,M11.1.0" into rules (no
// leap records). A daylight name without a rule list borrows the transitions
// of the zone file "posixrules". False when the text is not a valid rule.
bool ParsePosixZoneRule(const char* text, ZoneRules* rules);
