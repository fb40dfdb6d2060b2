// The function names of key maps and button bars: rows 0 to 253 are the
// function codes 0 to 253, row 254 (code 0, empty name) ends the table.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

const int32_t kKeyFunctionNone = 0;
const int32_t kKeyFunctionSend = 1;
const int32_t kKeyFunctionRun = 2;
const int32_t kKeyFunctionLaunch = 3;
const int32_t kKeyFunctionDisabled = 4;
const int kKeymapFunctionRows = 255;

// Rows 0 to 254; 0 and "" for any other row.
int32_t KeymapFunctionCodeAt(int row);
const char* KeymapFunctionNameAt(int row);

// The first row's name with the code; "" when none.
VString KeymapFunctionName(int32_t code);
// Three older names first, then the table (exact), then two more older
// names; -1 when none matches. "" finds the end row's 0.
int MenuCommandFromName(const char* name);
