// The session tree over a large configuration folder: the first fill (the
// top level and one folder opened), opening every folder, a filter typed
// letter by letter and an alphabetical re-sort, each with the store
// look-ups it made, so that lazy filling shows.
//
//   session_tree_bench [sessions] [folders]     (default 5000 and 200)
#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/model/config_folder.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/session_database.h"
#include "config/model/sibling_programs.h"
#include "protocols/protocol_test_support.h"
#include "options/session_tree/session_tree_widget.h"

namespace {

// Counts the items that exist in the widget, including those under collapsed folders. Folders not
// yet filled add nothing for their contents, so the number shows how far lazy filling has gone.
int CountItems(QTreeWidget* tree)
{
    int count = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++count;
    return count;
}

// The item's user data holds a pointer stored as an integer. An item without it yields 0, hence a
// null pointer and kind 0.
int32_t DataKind(QTreeWidgetItem* item)
{
    auto* data = reinterpret_cast<SessionTreeItemData*>(item->data(0, Qt::UserRole).value<quintptr>());
    return data ? data->kind : 0;
}

// Measures one operation from construction to Report. The tree's look-up counter only gives a
// running total, so the starting value is kept and subtracted: 120 at the start and 150 at the
// report print 30. The clock starts last, after the counter has been read.
struct Step {
    QElapsedTimer clock;
    uint64_t reads;
    const SessionTreeWidget* tree;
    explicit Step(const SessionTreeWidget* t) : reads(t->GetStoreReadCount()), tree(t) { clock.start(); }
    void Report(const char* what, QTreeWidget* view)
    {
        printf("%-28s %9.1f ms %9llu store look-ups %7d items\n", what, clock.nsecsElapsed() / 1e6,
               (unsigned long long)(tree->GetStoreReadCount() - reads), CountItems(view));
    }
};

}  // namespace

int main(int argc, char** argv)
{
    int sessions = argc > 1 ? atoi(argv[1]) : 5000;
    int folders = argc > 2 ? atoi(argv[2]) : 200;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    twtest::ConfigFolder folder;
    // Session files as the store writes them; a session key holds "Is Session".
    for (int f = 0; f < folders; ++f) {
        char name[64];
        snprintf(name, sizeof name, "Group %03d", f);
        // Deals the sessions out in turn, so each number lands in exactly one folder. With 5000
        // sessions and 200 folders, folder 3 gets hosts 3, 203 and so on up to 4803, 25 in all.
        for (int s = f; s < sessions; s += folders) {
            char file[160];
            snprintf(file, sizeof file, "Sessions/%s/host%d.ini", name, s);
            char text[200];
            snprintf(text, sizeof text,
                     "D:\"Is Session\"=00000001\nS:\"Transfer Protocol Name\"=SFTP\nS:\"Hostname\"=h%d.example\n", s);
            folder.Put(file, text);
        }
    }
    // Set before the global configuration and the tree are first used, so that they read the
    // generated files.
    SetIniFileStoreFactory(&folder.Factory());
    SetStoredProductId(kProductFileClient);
    SetFileClientInstalled(true);
    twtest::RegisterFileTransferModules();
    // Starting in another order makes the later switch to kSortListing a real change.
    GetGlobalConfig()->SetNumber("Connect Dialog Sort Order", kSortLogical);
    printf("%d sessions in %d folders\n", sessions, folders);

    std::unique_ptr<SessionTreeWidget> tree;
    {
        // Step needs an existing tree to read its counter, but here the construction itself is
        // being timed, so the clock is separate and the new tree's whole count is printed.
        QElapsedTimer clock;
        clock.start();
        tree.reset(new SessionTreeWidget(false, false, false, false, nullptr, nullptr));
        QTreeWidgetItem* first = tree->topLevelItem(0)->child(0);
        first->setExpanded(true);
        printf("%-28s %9.1f ms %9llu store look-ups %7d items\n", "first fill + one folder",
               clock.nsecsElapsed() / 1e6, (unsigned long long)tree->GetStoreReadCount(), CountItems(tree.get()));
    }
    {
        Step step(tree.get());
        // The walk goes from a folder to its children before its siblings, so subfolders that
        // appear on expansion are reached in the same pass.
        for (QTreeWidgetItemIterator it(tree.get()); *it; ++it)
            if (DataKind(*it) == kItemFolder)
                (*it)->setExpanded(true);
        step.Report("full expansion", tree.get());
    }
    // Done outside any Step, so collapsing is charged to no figure.
    tree->collapseAll();
    std::string typed;
    // Each pass lengthens the filter, from "h" to "host12", with a new Step, so every line shows
    // the cost of one more letter and not a running sum.
    for (const char* letter : {"h", "o", "s", "t", "1", "2"}) {
        typed += letter;
        Step step(tree.get());
        tree->SetFilterText(typed.c_str(), false);
        step.Report(("filter \"" + typed + "\"").c_str(), tree.get());
    }
    {
        Step step(tree.get());
        tree->SetFilterText("", false);
        step.Report("filter cleared", tree.get());
    }
    {
        Step step(tree.get());
        tree->SetSortOrder(kSortListing);
        step.Report("alphabetical re-sort", tree.get());
    }
    // The tree goes first, while the store and configuration it works on are still in place. The
    // factory belongs to `folder`, a local of this function, so it is unregistered before that is
    // destroyed.
    tree.reset();
    SetIniFileStoreFactory(nullptr);
    ReleaseGlobalConfig();
    return 0;
}
