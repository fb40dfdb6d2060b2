// The session tree over a stored configuration folder: what it shows under
// each sort order, product and filter, and what it reads lazily.
#include <gtest/gtest.h>

#include <unistd.h>

#include "session_tree_support.h"
#include "support/case_names.h"

namespace {

using twtest::SessionTreeTest;

// Stores one set of sessions whose names and protocols pull the sort orders, the product rules and
// the filter apart, so that the tests below can share it.
class SessionTreeModel : public SessionTreeTest {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        // Each row is a path, a terminal protocol, a transfer protocol and a host. s2 and s10 tell
        // character order from number order, Zeta and alpha show whether case counts, and TermOnly
        // and Dept/mail have no transfer protocol. Default occurs both at the root and in Dept
        // because only one of the two is hidden.
        Store({
            {"Default", "None", "SFTP", "template"},
            {"Zeta", "None", "SFTP", "zeta.example"},
            {"alpha", "None", "SFTP", "alpha.example"},
            {"s10", "None", "SFTP", "h10"},
            {"s2", "None", "SFTP", "h2"},
            {"TermOnly", "Telnet", "None", "t1"},
            {"Web-root", "Telnet", "SFTP", "w0"},
            {"Dept/web01", "None", "SFTP", "w1"},
            {"Dept/Default", "None", "SFTP", "d"},
            {"Dept/mail", "Telnet", "None", "m"},
            {"Dept/Sub/WEB02", "None", "SFTP", "w2"},
            {"Other/db", "None", "SFTP", "db"},
        });
        // Manual order of the root: a name that is gone, and names missing.
        StoreFolderData("", "Other:Dept:", "s2:gone:Zeta:");
    }
};

// The settings a tree is built with and the exact text it should then dump to.
struct DumpCase {
    const char* name;
    int product;
    int sortOrder;
    bool showOtherOnly;   // "Show Terminal/Transfer Only Sessions"
    // An empty string means that no filter is applied at all.
    const char* filter;
    // One item per line, indented by two spaces per level; "+" marks an expanded item and "*" the
    // selected one. Sub-folders of a closed folder are listed as well, but its sessions are not,
    // since they have not been read yet.
    const char* dump;
};
void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

// Alphabetical order compares characters, so Zeta comes before alpha and s10 before s2; logical
// order ignores case and puts s2 before s10. Manual order follows the stored lists, skips "gone"
// and adds the unlisted sessions at the end. The filter looks at session names: with "e", Other is
// dropped although its own name has an e, because its only session is db.
const DumpCase kDumps[] = {
    {"FileClientAlphabetical", kProductFileClient, kSortListing, true, "",
     "Sessions+*\n  Dept\n    Sub\n  Other\n  TermOnly\n  Web-root\n  Zeta\n  alpha\n  s10\n  s2\n"},
    {"FileClientLogical", kProductFileClient, kSortLogical, true, "",
     "Sessions+*\n  Dept\n    Sub\n  Other\n  alpha\n  s2\n  s10\n  TermOnly\n  Web-root\n  Zeta\n"},
    {"FileClientManual", kProductFileClient, kSortManual, true, "",
     "Sessions+*\n  Other\n  Dept\n    Sub\n  s2\n  Zeta\n  TermOnly\n  Web-root\n  alpha\n  s10\n"},
    {"FileClientWithoutTerminalOnly", kProductFileClient, kSortListing, false, "",
     "Sessions+*\n  Dept\n    Sub\n  Other\n  Web-root\n  Zeta\n  alpha\n  s10\n  s2\n"},
    {"TerminalClientWithoutTransferOnly", kProductTerminalClient, kSortListing, false, "",
     "Sessions+*\n  Dept\n    Sub\n  Other\n  TermOnly\n  Web-root\n"},
    {"FilterExpandsEveryFolderWithAMatch", kProductFileClient, kSortListing, true, "web",
     "Sessions+\n  Dept+\n    Sub+\n      WEB02*\n    web01\n  Web-root\n"},
    {"FilterKeepsTheProductRule", kProductFileClient, kSortListing, false, "e",
     "Sessions+\n  Dept+\n    Sub+\n      WEB02*\n    Default\n    web01\n  Web-root\n  Zeta\n"},
};

class SessionTreeDump : public SessionTreeModel, public ::testing::WithParamInterface<DumpCase> {};

// Product, sort order and flag are all set before MakeTree, so the tree is built with them; the
// filter is applied to the finished tree.
TEST_P(SessionTreeDump, ShowsTheStoredTree)
{
    const DumpCase& c = GetParam();
    SetStoredProductId(c.product);
    GetGlobalConfig()->SetNumber("Connect Dialog Sort Order", c.sortOrder);
    // The flag's name depends on the product: the file client can leave out sessions that only
    // have a terminal, the other client those that only transfer files.
    GetGlobalConfig()->SetFlag(c.product == kProductFileClient ? "Show Terminal Only Sessions"
                                                               : "Show Transfer Only Sessions",
                               c.showOtherOnly);
    SessionTreeWidget* tree = MakeTree();
    if (*c.filter) {
        // Must precede the filter text, since it decides where that call puts the selection. In
        // the "web" case this is WEB02, the first match from the top because folders come before
        // sessions.
        tree->SetSelectFirstMatch(true);
        tree->SetFilterText(c.filter, false);
    }
    EXPECT_EQ(Dump(tree), c.dump);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionTreeDump, ::testing::ValuesIn(kDumps), twtest::NameOfCase());

// The two Default sessions are told apart by indentation alone: a line with two spaces would be
// the one at the root, a line with four the one in Dept.
TEST_F(SessionTreeModel, DefaultIsHiddenOnlyAtTheRoot)
{
    SessionTreeWidget* tree = MakeTree();
    // Without this the sessions of Dept would not be in the dump and the second check would fail.
    ItemAt(tree, "Dept")->setExpanded(true);
    std::string dump = Dump(tree);
    EXPECT_EQ(dump.find("\n  Default\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n    Default\n"), std::string::npos) << dump;
}

// Compares whole dumps, so an extra expanded folder or a moved selection fails the test as well as
// a lost one.
TEST_F(SessionTreeModel, ClearingTheFilterRestoresExpansionAndSelection)
{
    SessionTreeWidget* tree = MakeTree();
    ItemAt(tree, "Other")->setExpanded(true);
    tree->setCurrentItem(ItemAt(tree, "Other/db"));
    std::string before = Dump(tree);
    tree->SetFilterText("web", false);
    // SetSelectFirstMatch was not called here, so with db filtered out the selection falls back to
    // the root instead of going to WEB02.
    EXPECT_EQ(Dump(tree), "Sessions+*\n  Dept+\n    Sub+\n      WEB02\n    web01\n  Web-root\n");
    tree->SetFilterText("", false);
    EXPECT_EQ(Dump(tree), before);
    // Guards the comparison above: two equal dumps would prove nothing if Other had not been open
    // and db not selected to begin with.
    EXPECT_NE(before.find("  Other+\n    db*\n"), std::string::npos) << before;
}

// Follows one folder through its first opening, which reads the store, and its second, which must
// not.
TEST_F(SessionTreeModel, FoldersAreFilledLazily)
{
    SessionTreeWidget* tree = MakeTree();
    QTreeWidgetItem* dept = ItemAt(tree, "Dept");
    ASSERT_NE(dept, nullptr);
    // Its sub-folder is there at once, its sessions not, and it shows an arrow.
    EXPECT_EQ(dept->childCount(), 1);
    // Qt normally draws the arrow only for items with children, so a folder whose sessions are
    // still unread needs this policy to look as if it can be opened.
    EXPECT_EQ(dept->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    uint64_t reads = tree->GetStoreReadCount();
    dept->setExpanded(true);
    // Sub was there before; Default, mail and web01 have now joined it.
    EXPECT_EQ(dept->childCount(), 4);
    EXPECT_GT(tree->GetStoreReadCount(), reads);
    reads = tree->GetStoreReadCount();
    dept->setExpanded(false);
    dept->setExpanded(true);
    // Closing the folder keeps its items, so opening it again costs no further read.
    EXPECT_EQ(tree->GetStoreReadCount(), reads);
}

// The second tree is never expanded by the test, so the open folders and the selected session in
// its dump can only come from what SaveExpandState stored.
TEST_F(SessionTreeModel, ExpandedFoldersComeBackFromTheStore)
{
    {
        SessionTreeWidget* tree = MakeTree();
        ItemAt(tree, "Dept/Sub")->setExpanded(true);
        tree->setCurrentItem(ItemAt(tree, "Dept/Sub/WEB02"));
        tree->SaveExpandState(false);
    }
    SessionTreeWidget* again = MakeTree();
    EXPECT_NE(Dump(again).find("  Dept+\n    Sub+\n      WEB02*\n"), std::string::npos) << Dump(again);
}

// Manual is the last of the orders, so one step further wraps to the first. The new order is
// written to the global configuration too, not just kept in the widget.
TEST_F(SessionTreeModel, CycleSortOrderGoesFromManualToAlphabetical)
{
    GetGlobalConfig()->SetNumber("Connect Dialog Sort Order", kSortManual);
    SessionTreeWidget* tree = MakeTree();
    tree->CycleSortOrder();
    EXPECT_EQ(tree->GetSortOrder(), kSortListing);
    EXPECT_EQ(GetGlobalConfig()->GetNumber("Connect Dialog Sort Order"), kSortListing);
}

// Damaged input may cost the stored order, but no session may disappear, and using an entry that
// cannot be read must leave the folder on disk as it was.
TEST_F(SessionTreeModel, UnreadableEntriesAndBrokenFolderDataLoseNothing)
{
    // A folder list without its ":" terminators reads as one name that
    // matches nothing; the folder's entries still all show.
    folder.Put("Sessions/Dept/__FolderData__.ini", "S:\"Session List\"=mail,web01\nS:\"Folder List\"=Sub\n");
    // A session file that cannot be opened at all, even by root.
    std::string unreadable = folder.Path() + "/Sessions/Other/gone.ini";
    // A link to a target that does not exist makes every attempt to open it fail. Taking away file
    // permissions would not do, since root ignores them.
    ASSERT_EQ(symlink("/nonexistent/gone.ini", unreadable.c_str()), 0);
    // Manual order is the one that uses the stored lists, so the broken data above would not be
    // put to the test under another order.
    GetGlobalConfig()->SetNumber("Connect Dialog Sort Order", kSortManual);
    SessionTreeWidget* tree = MakeTree();
    ItemAt(tree, "Dept")->setExpanded(true);
    ItemAt(tree, "Other")->setExpanded(true);
    std::string dump = Dump(tree);
    EXPECT_NE(dump.find("  Dept+\n    Sub\n    Default\n    mail\n    web01\n"), std::string::npos) << dump;
    // Selecting and connecting it does nothing and writes nothing.
    std::string before = ListSessionsFolder();
    // Whether the unreadable entry appears in the tree is left open; if it does, connecting to it
    // must not end the host.
    if (QTreeWidgetItem* gone = ItemAt(tree, "Other/gone")) {
        tree->setCurrentItem(gone);
        tree->Connect();
        EXPECT_TRUE(HostOf(tree)->ended.empty());
    }
    EXPECT_EQ(ListSessionsFolder(), before);
}

}  // namespace
