// Date-and-time texts of file times, backslash escapes, the diagnostic trace
// file and the socket error of a report message.
#pragma once

#include <cstdint>

#include "foundation/base/platform_types.h"
#include "foundation/text/vstring.h"

struct VSystemTime;
class IReportMessageParams;

const unsigned kTimeTextShortDate = 1;   // "%x" rather than "%A, %B %d, %Y"
const unsigned kTimeTextNoSeconds = 4;   // with the short date: "%H:%M"

bool FormatSystemTimeText(const VSystemTime& time, unsigned flags, VString& out);
bool FormatFileTimeTextUtc(const FILETIME& time, unsigned flags, VString& out);
// In local time; out is emptied on failure.
bool FormatFileTimeText(const FILETIME& time, unsigned flags, VString& out);

// \NNN (octal, up to three digits), \b \e \n \r \t; any other escaped
// character stands for itself; a final lone backslash is dropped.
VString UnescapeBackslashes(const VString& text);

// Appends "<local time>.000 : " and the formatted text to the trace file,
// "TarnwickTrace<n>" in the temporary folder, created (0600) on first use.
void TraceOutput(const char* format, ...);

// The message's code, with 0xE1040018 as EHOSTUNREACH.
uint32_t ToSocketErrorCode(IReportMessageParams& message);
