// The names the key-map editor shows for key codes.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

// The key's table name without its "VK_" ("VK_F1" gives "F1"); a code
// without a name keeps its whole "0x" text.
VString GetKeyDisplayName(uint32_t key);
// The modifier texts of the set bits, then the name of the key without them
// ("Ctrl-Shift-F1").
VString GetKeyCombinationText(uint32_t key);
