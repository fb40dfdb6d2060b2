#include "widgets/helpers/combo_helpers.h"

#include <QComboBox>

#include "foundation/text/string_array.h"
#include "widgets/helpers/string_bridges.h"

int TriStateToComboIndex(int value)
{
    switch (value) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    default: return 1;
    }
}

int ComboIndexToTriState(int index)
{
    switch (index) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    default: return 2;
    }
}

void FillComboFromStringArray(QComboBox* combo, const VStringArray& strings, const VString& value,
                              bool caseSensitive)
{
    int selected = 0;
    for (unsigned i = 0; i < strings.GetCount(); ++i) {
        const VString& entry = strings.GetAt(i);
        combo->addItem(ToQString(entry));
        bool equal = caseSensitive ? entry == value : entry.CompareNoCase(value) == 0;
        if (equal)
            selected = (int)i;
    }
    combo->setCurrentIndex(selected);
}
