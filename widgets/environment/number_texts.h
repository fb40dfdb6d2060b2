// Rounding and showing decimal numbers (printing margins).
#pragma once

#include "foundation/text/vstring.h"

// (value * 1000 + 0.5) truncated toward zero, divided by 1000.
void RoundToThousandths(double& value);
// Rounded, then 'g' with 6 significant digits in the default locale.
VString FormatDecimalText(double value);
