// The choices a user makes in the SSH2 pages' check lists.
#pragma once

#include <QListWidget>

namespace ssh2test {

// Only the row reading `text` checked.
inline void OnlyChecked(QListWidget* list, const char* text)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(list->item(i)->text() == text ? Qt::Checked : Qt::Unchecked);
}

// Every row checked, "None" only when `noneToo`.
inline void AllChecked(QListWidget* list, bool noneToo)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(noneToo || list->item(i)->text() != "None" ? Qt::Checked : Qt::Unchecked);
}

}  // namespace ssh2test
