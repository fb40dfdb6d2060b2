// Combo boxes showing stored values.
#pragma once

#include "foundation/text/vstring.h"

class QComboBox;
class VStringArray;

// A three-way setting (0, 1, 2) shown in a combo whose last two entries are
// in the other order.
int TriStateToComboIndex(int value);
int ComboIndexToTriState(int index);

// Appends the strings and selects the last one equal to `value` (array
// index; 0 when none is).
void FillComboFromStringArray(QComboBox* combo, const VStringArray& strings, const VString& value,
                              bool caseSensitive = true);
