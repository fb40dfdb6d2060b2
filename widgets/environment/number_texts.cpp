#include "widgets/environment/number_texts.h"

#include <QLocale>

#include <cstdint>

#include "widgets/helpers/string_bridges.h"

void RoundToThousandths(double& value)
{
    double scaled = value * 1000 + 0.5;
    // Beyond a 32-bit count of thousandths there is nothing to round.
    if (!(scaled > -2147483648.0 && scaled < 2147483648.0))
        return;
    value = (double)(int32_t)scaled / 1000;
}

VString FormatDecimalText(double value)
{
    RoundToThousandths(value);
    VString text;
    AssignVStringFromQString(text, QLocale().toString(value, 'g', 6));
    return text;
}
