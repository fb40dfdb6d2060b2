// Path patterns with date, host, port and session macros (log file names,
// download folders, key paths).
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

struct VSystemTime;
class VReportMessageParams;

const uint32_t kErrorBadPathMacro = 0xE1040065u;        // the variable '%1' is not valid
const uint32_t kErrorUnmatchedPercent = 0xE1040066u;    // "Unmatched percent character found."

// %Y %y %M %D %h %m %s %t of the time (UTC now when none), %P port (not 0),
// %S session, %H host with ':' as '_', %% one '%'; environment references
// and a leading "~user" first. Empty on error, with errors set.
VString ExpandPathMacros(const VString& pattern, VReportMessageParams& errors, const char* host,
                         const char* session, const VSystemTime* time, uint32_t port);
VString ExpandPathMacros(const VString& pattern, const char* host, const char* session,
                         const VSystemTime* time, uint32_t port);
// The pattern expanded with port 0 equals the path, ignoring case.
bool ExpandedPathEquals(const VString& pattern, const VString& path, const char* host,
                        const char* session, const VSystemTime* time);
