// Byte counts as the user reads them: a plain or grouped number, or
// kilobytes and larger units ("KB", "MB"... or "Ko", "Mo"... under a
// French numeric locale).
#pragma once

#include <cstdint>
#include <locale>
#include <string>

#include "foundation/text/vstring.h"

// Writes n into out with a unit and returns true; below 1024 bytes (unless
// alwaysKilobytes) writes the plain number and returns false. Partial units
// are shown upward. Grouped texts use the numeric locale's separators.
bool FormatSizeText(uint64_t n, VString& out, bool alwaysKilobytes, bool grouped);

// The decimal number with the numeric locale's digit grouping.
void FormatGroupedNumber(uint64_t value, VString& out);

// The byte-count styles of the programs' options: 1 grouped number, 2 size
// text with automatic unit (rounded to the nearest shown decimal, not
// upward), 3 kilobytes grouped, others the plain number.
// The suffix (" bytes", or null for none) follows only a text without unit.
void FormatByteCount(uint64_t value, VString& out, int style, const char* suffix);

// The locale of the process's numeric category, "C" and "POSIX" standing
// for the user's default; the stream's global locale when it cannot be built.
std::locale GetNumericLocale();

// Appends what printf's "%.2f" writes for value (the numeric locale's
// decimal point), without going through printf for the values a transfer
// line shows.
void AppendFixedHundredths(std::string& out, double value);
