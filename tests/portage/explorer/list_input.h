// Typing into the file list as a user does: the cell of a row, the label
// editor that is open, and a rename started with a click and F2.
#pragma once

#include <QLineEdit>
#include <QTest>

#include <string>

#include "portage/views/explorer_list_view.h"

namespace twtest {

inline QRect CellRect(ExplorerListView* list, const std::string& name, int column)
{
    for (int i = 0; i < list->GetRowCount(); i++)
        if (list->model()->index(i, 0).data().toString().toStdString() == name)
            return list->visualRect(list->model()->index(i, column));
    return QRect();
}

// The label editor open in the list; null when none is.
inline QLineEdit* OpenEditor(ExplorerListView* list)
{
    for (QLineEdit* editor : list->viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

// A click on the row's Size, then F2: the name is what gets edited. The
// editor opened, or null.
inline QLineEdit* RenameByF2(ExplorerListView* list, const std::string& row)
{
    list->clearSelection();
    QRect cell = CellRect(list, row, 1);
    if (!cell.isValid())
        return nullptr;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::keyClick(list, Qt::Key_F2);
    return OpenEditor(list);
}

}  // namespace twtest
