// What the file-type tests share: a type added to a set as the store would
// give it, the rows of a list, and an entry typed in place over the
// placeholder of the file type editor as a user types it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "config/model/file_types.h"

namespace twtest {

inline void AddFileType(VFileTypeManager& types, const char* name, std::vector<const char*> extensions,
                        int transfer = kFileTypeUseGlobalTransfer, const char* command = "",
                        std::vector<const wchar_t*> fileNames = {})
{
    VFileTypeDefinition definition;
    definition.SetName(name);
    for (const char* e : extensions)
        definition.m_extensions.Add(e);
    for (const wchar_t* f : fileNames)
        definition.m_fileNames.Add(f);
    definition.m_transferType = transfer;
    definition.m_openCommand = command;
    VReportMessageParams report;
    ASSERT_GE(types.Add(definition, report), 0) << name;
}

inline std::vector<std::string> Rows(QTreeWidget* list, int column = 0)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.push_back(list->topLevelItem(i)->text(column).toStdString());
    return rows;
}

// The line edit of an open in-place editor of the list, or null.
inline QLineEdit* OpenEditor(QTreeWidget* list)
{
    for (QLineEdit* edit : list->findChildren<QLineEdit*>())
        if (edit->isVisible())
            return edit;
    return nullptr;
}

// Adds through the button, empties the placeholder's editor, types and
// ends with `key`.
inline void TypeInPlace(QWidget& d, const char* list, const char* add, const QString& text, Qt::Key key)
{
    auto* tree = d.findChild<QTreeWidget*>(list);
    ASSERT_TRUE(tree) << list;
    d.findChild<QPushButton*>(add)->click();
    QLineEdit* editor = OpenEditor(tree);
    ASSERT_TRUE(editor) << "the placeholder's editor opens";
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, key);
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

}  // namespace twtest
