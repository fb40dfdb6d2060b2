// What the session-tree tests share: a configuration folder written through
// the store and made the process's, the product identity, a test host that
// records what the tree asks of its holder, and a dump of the tree.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "config/model/config_folder.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/session_database.h"
#include "config/model/sibling_programs.h"
#include "config/profile_store.h"
#include "protocols/protocol_test_support.h"
#include "support/case_names.h"
#include "support/process.h"
#include "widgets/dialogs/result_codes.h"
#include "widgets/widget_test_support.h"
#include "options/session_tree/session_tree_host.h"
#include "options/session_tree/session_tree_widget.h"

namespace twtest {

// Terminal and transfer protocol of one stored session ("None" or "" for none).
struct StoredSession {
    // The members are filled in order by brace initialisation, so an entry that stops after the
    // transfer name leaves host null, and Store then sets no host name at all.
    const char* path;
    const char* terminal;
    const char* transfer;
    const char* host;
};

// The named child of a window; a failure when there is none.
template <class T>
T* Child(QWidget* parent, const char* name)
{
    // findChild searches the whole subtree, not just direct children. A missing child is reported
    // with EXPECT because the ASSERT macros need a void function, so the null still reaches the
    // caller, who must not use it blindly.
    T* child = parent->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Stands in for the dialog around the tree. Calls from the tree are counted or stored in the
// public fields for the test to read, while filter works the other way: the test fills it and the
// tree fetches it through GetFilterText.
class TreeHost : public QWidget, public ISessionTreeHost {
public:
    // The two flags are dropped, so a test can tell how often the database was reported changed
    // but not with which arguments.
    void NotifySessionDatabaseChanged(bool, bool) override { ++changes; }
    void NotifyRefresh() override { ++refreshes; }
    void EnableConnectButton(bool enable) override { connectEnabled = enable; }
    // Codes are appended rather than overwritten, so an end requested twice shows up as two
    // entries.
    void EndDialog(int how) override { ended.push_back(how); }
    bool HostSupportsTabs() override { return true; }
    bool FilterHasFocus() override { return false; }
    VString GetFilterText() override { return filter; }
    void SetConnectModeOverride(int mode) override { modeOverride = mode; }

    int changes = 0;
    int refreshes = 0;
    bool connectEnabled = false;
    std::vector<int> ended;
    VString filter;
    int modeOverride = 0;
};

// SetUp and TearDown bracket process-wide state: the store factory, the global configuration, the
// product id and the installed flags. A test first writes its sessions with the Store methods,
// then calls MakeTree, then inspects the tree through the static helpers.
class SessionTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        // The factory that was active is kept for TearDown. The global configuration is released
        // right after the switch, so that one obtained under the earlier factory is not carried
        // into this test.
        saved_ = SetIniFileStoreFactory(&folder.Factory());
        ReleaseGlobalConfig();
        SetStoredProductId(kProductFileClient);
        SetFileClientInstalled(true);
        SetTerminalClientInstalled(false);
        RegisterFileTransferModules();
        RegisterTerminalModules();
        // Callback and dialogs are global as well, so whatever an earlier test installed is
        // replaced by nothing and by a default set.
        SetSessionOptionsCallback(nullptr);
        SetSessionTreeDialogs(SessionTreeDialogs());
    }
    void TearDown() override
    {
        // The trees go first because each is a child widget of its host. Destroying a host first
        // would delete its tree through Qt's parent ownership, and the unique_ptr in trees_ would
        // then delete it a second time.
        trees_.clear();
        hosts_.clear();
        ReleaseGlobalConfig();
        // This must happen before the fixture's folder member is destroyed, since the factory in
        // use until here belongs to it.
        SetIniFileStoreFactory(saved_);
        SetStoredProductId(-1);
        SetFileClientInstalled(false);
        SetTerminalClientInstalled(false);
        SetSessionOptionsCallback(nullptr);
    }

    // Saves the sessions in the order given. A failed save ends this method only, leaving the
    // later sessions unstored; the calling test runs on unless it checks for a fatal failure.
    void Store(const std::vector<StoredSession>& sessions)
    {
        VProfileStore store(nullptr);
        // The database works on the root key of the store, so the store is declared first and
        // thereby outlives it.
        SessionDatabase db(*store.GetRootKey());
        for (const StoredSession& s : sessions) {
            VUnknownPointer<SessionConfig> config(new SessionConfig());
            config->SetSessionPath(s.path);
            config->SetTerminalProtocolName(s.terminal);
            config->SetTransferProtocolName(s.transfer);
            if (s.host) {
                // The protocol names are set before this point, and either connect configuration
                // may be null. A session that has both gets the same host name in both.
                if (config->GetTransferConnectConfig())
                    config->GetTransferConnectConfig()->SetHostName(s.host);
                if (config->GetTerminalConnectConfig())
                    config->GetTerminalConnectConfig()->SetHostName(s.host);
            }
            ASSERT_TRUE(db.SaveSession(*config)) << s.path;
        }
    }
    void StoreFolder(const char* path)
    {
        VProfileStore store(nullptr);
        // AddFolder wants the parent and the new folder's own name apart, so the one path is split
        // into these two outputs first.
        VString parent, name;
        SplitSessionPath(path, parent, name);
        ASSERT_TRUE(SessionDatabase(*store.GetRootKey()).AddFolder(parent.GetString(), name.GetString()));
    }
    // Folder data written as the store keeps it.
    void StoreFolderData(const char* folder, const char* folders, const char* sessions)
    {
        VProfileStore store(nullptr);
        ProfileFolderData data(*store.GetRootKey(), folder);
        // Both lists are emptied so that the saved data holds exactly the names passed in,
        // whatever the object held after construction.
        data.folderList.RemoveAll();
        data.sessionList.RemoveAll();
        VString text;
        // Every name has to end with a colon, the last one too. "A:B:" yields A from position 0
        // and B from position 2, then stops at 4; an empty list adds nothing.
        auto split = [](const char* list, VStringArray& out) {
            std::string all = list;
            for (size_t at = 0; at < all.size();) {
                size_t colon = all.find(':', at);
                out.Add(all.substr(at, colon - at).c_str());
                at = colon + 1;
            }
        };
        split(folders, data.folderList);
        split(sessions, data.sessionList);
        ASSERT_TRUE(data.Save());
    }

    // The fixture keeps ownership of host and tree, and the returned pointer is valid until
    // TearDown. More trees can be made in one test: the vectors may grow, but the objects they
    // point to stay put.
    SessionTreeWidget* MakeTree(bool selectionMode = false, const char* initialPath = nullptr)
    {
        hosts_.push_back(std::make_unique<TreeHost>());
        TreeHost* host = hosts_.back().get();
        // The host is passed twice, once as the interface the tree calls and once as its parent
        // widget. HostOf relies on the latter.
        trees_.push_back(std::make_unique<SessionTreeWidget>(false, false, selectionMode, false, initialPath, host, host));
        SessionTreeWidget* tree = trees_.back().get();
        host->resize(320, 420);
        tree->resize(320, 420);
        // Showing the parent shows the tree with it. Editor needs this, as isVisible is false for
        // a widget whose window is not shown.
        host->show();
        return tree;
    }
    // The cast is unchecked and holds only for trees from MakeTree, whose parent is a TreeHost.
    TreeHost* HostOf(SessionTreeWidget* tree) { return static_cast<TreeHost*>(tree->parentWidget()); }

    // One line per item in display order, indented two blanks per level; a
    // "+" after an expanded folder, "*" after the current item.
    static std::string Dump(QTreeWidget* tree)
    {
        std::string out;
        // Without flags the iterator also visits the children of collapsed folders, so a missing
        // "+" does not mean that no deeper lines follow.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            int depth = 0;
            for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
                ++depth;
            // Depth is the number of ancestors: a grandchild of the top-level item gets four
            // blanks. An expanded current item ends in "+*".
            out += std::string(size_t(depth) * 2, ' ') + (*it)->text(0).toStdString();
            if ((*it)->isExpanded())
                out += "+";
            if (tree->currentItem() == *it)
                out += "*";
            out += "\n";
        }
        return out;
    }
    // The item of the path ("" the top-level item), or null.
    static QTreeWidgetItem* ItemAt(QTreeWidget* tree, const std::string& path)
    {
        QTreeWidgetItem* at = tree->topLevelItem(0);
        std::string rest = path;
        while (at && !rest.empty()) {
            size_t slash = rest.find('/');
            // For "A/B" the part is "A" and the rest "B". On the last step slash is npos, so
            // substr takes all that remains and the rest becomes empty, which ends the loop.
            std::string part = rest.substr(0, slash);
            rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < at->childCount() && !next; ++i)
                if (at->child(i)->text(0).toStdString() == part)
                    next = at->child(i);
            // Only a name not found yet leads to expansion, after which the children are searched
            // again. A lookup can thus change the expansion state that a later Dump prints.
            if (!next)
                at->setExpanded(true);   // fills a folder's sessions
            for (int i = 0; i < at->childCount() && !next; ++i)
                if (at->child(i)->text(0).toStdString() == part)
                    next = at->child(i);
            at = next;
        }
        return at;
    }
    // The open in-place editor, or null.
    static QLineEdit* Editor(QTreeWidget* tree)
    {
        // Closed editors linger until deleted later.
        QList<QLineEdit*> editors = tree->viewport()->findChildren<QLineEdit*>();
        // Searched from the end, where the more recently added children stand, and hidden ones are
        // passed over.
        for (int i = editors.size() - 1; i >= 0; --i)
            if (editors[i]->isVisible())
                return editors[i];
        return nullptr;
    }
    // Ends the open editor with the key; the view closes it from the event loop.
    static void EndEditor(QTreeWidget* tree, Qt::Key key)
    {
        QLineEdit* editor = Editor(tree);
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, key);
        QApplication::processEvents();
    }
    // Types the text into the open editor and ends it with the key.
    static void TypeIntoEditor(QTreeWidget* tree, const QString& text, Qt::Key key = Qt::Key_Return)
    {
        QLineEdit* editor = Editor(tree);
        ASSERT_NE(editor, nullptr);
        // Selecting everything makes the first typed character replace the old text instead of
        // adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        EndEditor(tree, key);
    }
    static void Select(QTreeWidget* tree, const std::vector<std::string>& paths)
    {
        // The earlier selection is dropped, then the items are added one by one. setSelected does
        // not move the current item, so the "*" in a Dump stays where it was.
        tree->clearSelection();
        for (const std::string& path : paths) {
            QTreeWidgetItem* item = ItemAt(tree, path);
            ASSERT_NE(item, nullptr) << path;
            item->setSelected(true);
        }
    }
    // The files of the Sessions folder as `ls -R` lists them.
    std::string ListSessionsFolder()
    {
        // The listing has a heading with the full path for each directory, so the output contains
        // the test's own folder path. The exit status is not looked at.
        ProcessResult ls = RunProcess({"ls", "-R", folder.Path() + "/Sessions"}, "", {});
        return ls.output;
    }
    std::string ReadSessionFile(const std::string& file)
    {
        return ReadFileContents(folder.Path() + "/Sessions/" + file);
    }

    // googletest builds a new fixture object for each test, so each one gets its own folder
    // object.
    ConfigFolder folder;

private:
    VIniFileStoreFactory* saved_ = nullptr;
    std::vector<std::unique_ptr<TreeHost>> hosts_;
    std::vector<std::unique_ptr<SessionTreeWidget>> trees_;
};

}  // namespace twtest
