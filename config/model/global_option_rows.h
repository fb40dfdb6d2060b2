// The rows the global options are made from: a name, a kind, a default
// and a rule applied when the value is read. The shared and file-transfer
// rows live with GlobalConfig, the terminal client's in their own file.
#pragma once

#include <cstddef>
#include <cstdint>

enum OptionKind {
    kFlag,
    kNumber,      // 32-bit signed
    kShort,       // read as 32 bits, held as 16-bit signed
    kPort,        // 16-bit unsigned
    kByte,
    kText,
    kPath,        // bound to the name + " V2"
    kSecret,      // encrypted text under the plain name
    kListView,
    kTabState,
    kExplorerFrame,
    kPlacement,
    kColors,      // sixteen 0x00BBGGRR words
    kList,
    kDate,
    kDockState,
    kEdgeOffset,  // decimal text, a leading "-" measuring from the far edge
};

enum LoadRule {
    kNoRule,
    kClamp,             // brought into low..high
    kDefaultOutside,    // outside low..high gives the default
    kSystemDefault,     // 0 or less is -1, the system's own size
    kSortOrder,         // taken over from "Sort Alphabetical" when absent
    kOnInTerminal,      // the default is on in the terminal client only
    kLowByte,           // only the low byte is held
    kOlderName,         // when absent, read under the older name in `text`
};

// Traits of a row.
const unsigned kPerClient = 1;     // " PRTG" after the name in the file client
const unsigned kUpdatePrefix = 2;  // "PRTG " or "HLY " before the name
const unsigned kReadOnly = 4;      // read, never written: a policy value

struct OptionRow {
    const char* name;
    OptionKind kind;
    int32_t number;      // default of numbers and flags
    const char* text;    // default of texts
    unsigned traits;
    LoadRule rule;
    int32_t low;
    int32_t high;
};

#define TW_FLAG(name, on) {name, kFlag, on, nullptr, 0, kNoRule, 0, 0}
#define TW_NUMBER(name, value) {name, kNumber, value, nullptr, 0, kNoRule, 0, 0}
#define TW_TEXT(name, value) {name, kText, 0, value, 0, kNoRule, 0, 0}
#define TW_OF_KIND(name, kind) {name, kind, 0, "", 0, kNoRule, 0, 0}
#define TW_STATE(name, kind, value) {name, kind, 0, value, 0, kNoRule, 0, 0}

// The terminal client's options.
extern const OptionRow kTerminalRows[];
extern const size_t kTerminalRowCount;
