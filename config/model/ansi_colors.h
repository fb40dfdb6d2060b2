// The sixteen ANSI colours a terminal starts with: the default of every
// "ANSI Color RGB" value, normal colours 0 to 7 then bold 0 to 7, each
// 0x00BBGGRR.
#pragma once

#include "config/profile_values.h"

extern const CustomColors kDefaultAnsiColors;
