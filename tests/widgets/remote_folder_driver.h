// What the remote folder dialog tests share: the engine's statuses as a
// dialog operation hands them on, and "New Folder..." chosen by keyboard.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTest>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "widgets/remote/remote_file_operation.h"
#include "widgets/remote/remote_folder_tree.h"
#include "widget_test_support.h"
#include "../foundation/qt_test_loop.h"

namespace twtest {

const uint32_t kEngineEndOfListing = 0xE0000012;
const uint32_t kEngineCancelled = 0xE0000015;

inline uint32_t MapRemoteStatus(uint32_t engine)
{
    if (engine == kEngineEndOfListing)
        return 0;
    if (engine == kEngineCancelled)
        return kRemoteStatusCancelled;
    return engine;
}

// "/a/b" gives "/a" and "/a/b", as SplitPath hands out its components.
inline std::vector<std::wstring> RemotePathComponents(const std::wstring& whole)
{
    std::vector<std::wstring> out;
    for (size_t at = whole.find(L'/', 1);; at = whole.find(L'/', at + 1)) {
        out.push_back(whole.substr(0, at));
        if (at == std::wstring::npos)
            return out;
    }
}

// An absolute `path` stands alone; an empty one is the base.
inline VUnicodeString JoinRemotePath(const wchar_t* base, const wchar_t* path)
{
    std::wstring p = path;
    return (p.empty() || p[0] == L'/') ? (p.empty() ? base : path) : (std::wstring(base) + L"/" + p).c_str();
}

// A folder named `name`; null: the new-folder caption.
inline void FolderDisplayInfo(const wchar_t* name, RemoteEntryDisplayInfo* info)
{
    if (info->mask & RemoteEntryDisplayInfo::kText)
        info->text = VUnicodeString(name ? name : L"New folder");
    if (info->mask & RemoteEntryDisplayInfo::kIcon)
        info->icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
}

// Opens the tree's context menu from the keyboard, chooses "New Folder..."
// and hands the name editor to `edit`. The menu offers it only once the
// tree's listings are done, so that is waited for first; a menu it cannot
// use is closed again, a failed check rather than a menu nobody answers.
inline void ChooseNewFolder(VRemoteFileDialogTreeView* tree, std::function<void(QLineEdit*)> edit)
{
    ASSERT_TRUE(PumpUntil([tree] { return !tree->IsBusy(); }, 60000)) << "the tree stayed busy";
    Later([tree, edit] {
        QMenu* menu = nullptr;
        if (!PumpUntil([&] { return (menu = FindShown<QMenu>()) != nullptr; }, 60000)) {
            ADD_FAILURE() << "no context menu opened";
            return;
        }
        QAction* create = menu->actions().value(0);
        if (!create || create->text() != "&New Folder..." || !create->isEnabled()) {
            ADD_FAILURE() << "the menu offers no enabled \"New Folder...\"";
            menu->close();
            return;
        }
        menu->setActiveAction(create);
        QTest::keyClick(menu, Qt::Key_Return);
        if (menu->isVisible()) {
            ADD_FAILURE() << "the menu stayed open";
            menu->close();
            return;
        }
        Later([tree, edit] {
            // The placeholder waits for the selection's listing.
            QLineEdit* editor = nullptr;
            ASSERT_TRUE(PumpUntil([&] { return (editor = tree->findChild<QLineEdit*>()) != nullptr; }, 60000));
            EXPECT_EQ(editor->text(), "New folder");
            edit(editor);
        });
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QCoreApplication::sendEvent(tree->viewport(), &event);
}

}  // namespace twtest
