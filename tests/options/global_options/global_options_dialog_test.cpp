// The global options dialog's tree for each install, its title, the page it
// makes but never shows, the tree states kept between runs, and the
// protocol modules' pages.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStackedWidget>
#include <QTreeWidget>

#include "options/global_options/global_options_support.h"
#include "options/global_options/web_browser_page.h"
#include "tests/foundation/qt_test_loop.h"

namespace {

using namespace twtest;

// Every entry as "-text(heading)", a "-" per level, in tree order.
std::string TreeWithHeadings(VPropertyTreeDialog& dialog)
{
    std::string out;
    // A std::function is used because the lambda calls itself by name for the children; it
    // captures by reference and does not outlive this call.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        dialog.GetTree()->setCurrentItem(item);
        // The page follows the selection by a posted call: wait for it.
        const int index = item->data(0, Qt::UserRole).toInt();
        // The heading may be read only once the dialog has reached the item's page, or it would
        // still be that of the previous entry. A hidden item ends the wait at once, yet is still
        // written out with the heading then showing.
        EXPECT_TRUE(PumpUntil([&] { return item->isHidden() || dialog.GetCurrentPageIndex() == index; }, 60000)) << item->text(0).toStdString();
        // An entry two levels down, such as Advanced under File Transfer and Options, comes out as
        // "--Advanced(Advanced);".
        out += std::string(size_t(depth), '-') + item->text(0).toStdString() + "(" +
               dialog.GetHeader()->text().toStdString() + ");";
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < dialog.GetTree()->topLevelItemCount(); ++i)
        walk(dialog.GetTree()->topLevelItem(i), 0);
    return out;
}

const char kGeneral[] =
    "General(General);-Configuration Paths(Configuraton Paths);-Default Session(Default Session Setup);";
const char kTerminal[] =
    "Terminal(Terminal);-Appearance(Global Appearance);--ANSI Color(ANSI Color);--Advanced(Advanced);"
    "-Tabs/Tiling(Tabs/Tiling);-Printing(Global Printing);-TFTP Server(TFTP Server);-Advanced(Advanced);";
// The File Transfer branch is split in three because File Types, between this part and Filters, is
// present in just some of the cases.
const char kFileTransferHead[] =
    "File Transfer(File Transfer);-Options(Options);--Advanced(Advanced);-View(View);-FTP(FTP);-TLS(TLS);"
    "-Sound(Sound);";
const char kFileTypes[] = "-File Types(File Types);";
const char kFilters[] = "-Filters(Filters);";
// The two SSH entries come from the fake module pages the bed registers, which is why they follow
// Firewall in each expected tree.
const char kTail[] = "Firewall(Firewall);SSH2(SSH2);SSH Host Keys(SSH Host Keys);";

TEST(GlobalOptionsTree, EachInstallShowsItsClientsPagesInOrder)
{
    const std::string portage = std::string(kFileTransferHead) + kFileTypes + kFilters;
    struct {
        const char* name;
        Install install;
        bool halyardRuns;
        // Decides whether the dialog gets manager pointers or nulls. With nulls the File Types
        // entry is absent, while Filters stays.
        bool managers;
        std::string tree;
    } cases[] = {
        {"portage_alone", kPortageAlone, false, true, kGeneral + portage + kTail},
        {"portage_alone_without_managers", kPortageAlone, false, false,
         std::string(kGeneral) + kFileTransferHead + kFilters + kTail},
        {"halyard_alone", kHalyardAlone, false, false, std::string(kGeneral) + kTerminal + kTail},
        {"both_from_portage", kBothClients, false, true, kGeneral + (kTerminal + portage) + kTail},
        {"both_from_halyard", kBothClients, true, false,
         std::string(kGeneral) + kTerminal + kFileTransferHead + kFilters + kTail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The install decides which branches appear. With both clients installed, halyardRuns
        // changes the running product but both branches remain.
        GlobalOptionsBed bed(c.install, c.halyardRuns);
        VFileTypeManager* types = reinterpret_cast<VFileTypeManager*>(&bed);
        VIconManager* icons = reinterpret_cast<VIconManager*>(&bed);
        GlobalOptionsArgs args = ClientArgs(bed.Product());
        GlobalOptionsDialog dialog(bed.Global(), "", args.trayEnabled, false, false, args.blinkInterval,
                                   args.printing, false, nullptr, c.managers ? types : nullptr,
                                   c.managers ? icons : nullptr, nullptr, false);
        dialog.show();
        Settle();
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Global Options");
        EXPECT_EQ(TreeWithHeadings(dialog), c.tree);
        // The page made with the terminal pages is in no entry.
        auto* browser = dialog.WebBrowserPage();
        // The page exists wherever the terminal client is installed, even when the file client is
        // the one running.
        EXPECT_EQ(browser != nullptr, c.install != kPortageAlone);
        if (browser) {
            EXPECT_EQ(browser->objectName(), "GlobalWebBrowserPage");
            EXPECT_EQ(browser->windowTitle(), "Web Browser:Web Browser Setup");
            auto* label = browser->findChild<QLabel*>("plbl");
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), "Web Browser Page");
            EXPECT_EQ(label->font().pointSize(), 12);
            EXPECT_TRUE(label->font().bold());
            // The page has a title like the others, so the tree text is searched to prove that it
            // was not added as an entry.
            EXPECT_EQ(TreeText(dialog).find("Web Browser"), std::string::npos);
            EXPECT_FALSE(browser->isVisible());
        }
    }
}

TEST(GlobalOptionsTree, TheModulesPagesAreDetachedThenReleasedWithTheDialog)
{
    // The bed resets the shared call counters, so it has to be made before the dialog whose calls
    // are counted.
    GlobalOptionsBed bed;
    {
        GlobalOptionsDialog dialog(bed.Global(), "", true, false, false, 100, false, false, nullptr, nullptr,
                                   nullptr, nullptr, false);
        // Building the dialog is enough to make the module's pages; it is never shown here. The
        // inner scope then destroys it while the bed and its registry are still alive.
        EXPECT_EQ(Calls().pagesMade, 1);
        EXPECT_EQ(Calls().pagesDetached, 0);
    }
    EXPECT_EQ(Calls().pagesDetached, 1);
    EXPECT_EQ(Calls().pagesReleased, 1);
}

TEST(GlobalOptionsTree, TheThreeAdvancedEntriesKeepTheirOwnStatesAndASecondRunOpensOnTheLastPage)
{
    // One bed serves the three runs, because its constructor clears the kept page states; a new
    // bed per run would lose what the previous run left.
    GlobalOptionsBed bed(kBothClients);
    GlobalOptionsArgs args = ClientArgs(bed.Product());
    RunGlobalDialog(bed.Global(), args, [](GlobalOptionsDialog& dialog) {
        // Collapse the branch over the transfer advanced entry and leave
        // the terminal advanced entry selected.
        TreeItem(dialog, {"File Transfer", "Options"})->setExpanded(false);
        Settle();
        Select(dialog, {"Terminal", "Advanced"});
        PressOk(dialog);
    });
    RunGlobalDialog(bed.Global(), args, [](GlobalOptionsDialog& dialog) {
        QTreeWidgetItem* current = dialog.GetTree()->currentItem();
        // A failed ASSERT leaves just this callback. RunGlobalDialog then cancels the dialog if it
        // is still visible, so the run still ends.
        ASSERT_TRUE(current);
        EXPECT_EQ(current->text(0), "Advanced");
        // Three entries are called "Advanced", so the text alone proves little; the parent tells
        // which one was restored.
        EXPECT_EQ(current->parent()->text(0), "Terminal") << "the terminal advanced entry, not another";
        EXPECT_FALSE(TreeItem(dialog, {"File Transfer", "Options"})->isExpanded());
        // Appearance was not touched in the first run, so it shows that collapsing Options did not
        // spread to another branch.
        EXPECT_TRUE(TreeItem(dialog, {"Terminal", "Appearance"})->isExpanded());
        TreeItem(dialog, {"File Transfer", "Options"})->setExpanded(true);
        Settle();
        Select(dialog, {"File Transfer", "Options", "Advanced"});
        // This run ends with Cancel, and the next one must still open on the entry selected here:
        // the tree state is kept whichever button is pressed.
        PressCancel(dialog);
    });
    RunGlobalDialog(bed.Global(), args, [](GlobalOptionsDialog& dialog) {
        QTreeWidgetItem* current = dialog.GetTree()->currentItem();
        ASSERT_TRUE(current);
        // Entry and parent are joined as "entry<parent", so one comparison tells this Advanced
        // from the one under Terminal. The callback presses nothing, which leaves the cancelling
        // to RunGlobalDialog.
        EXPECT_EQ(current->text(0).toStdString() + "<" + current->parent()->text(0).toStdString(),
                  "Advanced<Options");
    });
}

}  // namespace
