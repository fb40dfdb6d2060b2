/*
 * Drives a real property tree dialog through its modal loop, using pages that can refuse to be
 * left. A modal case queues its steps with twtest::Later and then calls DoModal, which returns 1
 * after an accepted OK and 2 after Cancel, reject or close, so the queued steps have to close the
 * dialog themselves. The steps change the tree's current item or click a button, let the event
 * loop run, and compare the shown page, the tree and the page counters. A state map, when given,
 * carries selection and expansion between dialogs and has to outlive them. The screenshot case
 * repeats this in a child process.
 */
#include "widgets/property_tree/property_tree_dialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"
#include "widgets/property_tree/property_tree_page.h"
#include "widget_test_support.h"

namespace {

// Counts how often the dialog activates the page and how often it asks for the page's data. The
// counters reveal an extra or missing call even when the right page ends up on screen.
class TestPage : public VPropertyTreePage {
public:
    explicit TestPage(const char* title)
    {
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        // section(':', 0, 0) keeps what precedes the first colon, so "First:First Header" fills
        // the edit with "First"; a title without a colon is kept whole.
        edit = new QLineEdit(QString(title).section(':', 0, 0), this);
        layout->addWidget(edit);
    }

    bool OnSetActive() override
    {
        ++shown;
        return true;
    }
    // Returning false is the veto: the dialog then neither changes page nor closes on OK. The call
    // is counted before the answer, so refused attempts count too.
    bool UpdateData() override
    {
        ++asked;
        return !refuse;
    }

    QLineEdit* edit;
    bool refuse = false;
    int shown = 0;
    int asked = 0;
};

// Lets the zero-delay decisions of the dialog run.
void Settle()
{
    // Several passes are made because a handled event may queue another zero-delay step, which a
    // single pass could leave waiting.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

QPushButton* Button(VPropertyTreeDialog& dialog, QDialogButtonBox::StandardButton which)
{
    return dialog.findChild<QDialogButtonBox*>("pbtnbox")->button(which);
}

QWidget* ShownPage(VPropertyTreeDialog& dialog)
{
    return dialog.findChild<QStackedWidget*>("pstack")->currentWidget();
}

TEST(PropertyTreeDialog, RefusingPageKeepsTheSelectionAndTheDialog)
{
    twtest::App();
    VPropertyPageStateMap map;
    VPropertyTreeDialog dialog("Options", &map, nullptr);
    auto* first = new TestPage("First:First Header");
    auto* second = new TestPage("Second:Second Header");
    dialog.AddPage(first);
    dialog.AddPage(second);
    first->refuse = true;

    twtest::Later([&] {
        Settle();
        EXPECT_EQ(ShownPage(dialog), first);
        EXPECT_EQ(dialog.GetHeader()->text(), "First Header");
        // Whether the page may be left is decided from the event loop, so the result is read after
        // Settle: the first item is current again and the second page was never activated.
        dialog.GetTree()->setCurrentItem(second->GetTreeItem());
        Settle();
        EXPECT_EQ(dialog.GetTree()->currentItem(), first->GetTreeItem());
        EXPECT_EQ(ShownPage(dialog), first);
        EXPECT_EQ(second->shown, 0);
        Button(dialog, QDialogButtonBox::Ok)->click();
        Settle();
        EXPECT_TRUE(dialog.isVisible());
        first->refuse = false;
        dialog.GetTree()->setCurrentItem(second->GetTreeItem());
        Settle();
        EXPECT_EQ(ShownPage(dialog), second);
        EXPECT_EQ(dialog.GetHeader()->text(), "Second Header");
        Button(dialog, QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    // The three requests are the refused move, the refused OK and the accepted move. The second
    // page was asked once, by the OK that closed the dialog.
    EXPECT_EQ(first->asked, 3);
    EXPECT_EQ(second->asked, 1);
    EXPECT_EQ(dialog.findChild<QLabel*>("plblCategory")->text(), "Category:");
    EXPECT_EQ(Button(dialog, QDialogButtonBox::Ok)->text().count('&'), 0);
}

// Builds the same dialog on a map twice: the second run comes back on the
// page and branches the first one left.
struct OptionsRun {
    // The pages below are created without a parent and handed over in the constructor body; this
    // struct never deletes them.
    VPropertyTreeDialog dialog;
    TestPage* general = new TestPage("General:General");
    TestPage* appearance = new TestPage("Appearance:Global Appearance");
    TestPage* colors = new TestPage("Colors:Appearance Colors");
    TestPage* terminal = new TestPage("Terminal:Terminal");
    TestPage* keys = new TestPage("Keys:Terminal Keys");

    explicit OptionsRun(VPropertyPageStateMap* map) : dialog("Global Options", map, nullptr)
    {
        dialog.AddPage(general);
        dialog.AddPage(appearance);
        // Sub pages make the tree two levels deep: Colors sits under Appearance and Keys under
        // Terminal, with General as a plain first page.
        appearance->AddSubPage(colors);
        dialog.AddPage(terminal);
        terminal->AddSubPage(keys);
    }
};

TEST(PropertyTreeDialog, SecondRunShowsTheLastPageAndBranches)
{
    twtest::App();
    VPropertyPageStateMap map;
    {
        // The enclosing scope destroys this dialog before the second one is built, so the map is
        // the only link between the two runs.
        OptionsRun run(&map);
        twtest::Later([&] {
            Settle();
            EXPECT_EQ(ShownPage(run.dialog), run.general);
            run.dialog.GetTree()->setCurrentItem(run.colors->GetTreeItem());
            Settle();
            // The selected page is in the Appearance branch, so closing Terminal does not touch
            // the selection and only changes what is remembered about that branch.
            run.terminal->GetTreeItem()->setExpanded(false);
            Settle();
            Button(run.dialog, QDialogButtonBox::Ok)->click();
        });
        EXPECT_EQ(run.dialog.DoModal(), 1);
    }
    {
        OptionsRun run(&map);
        twtest::Later([&] {
            Settle();
            EXPECT_EQ(ShownPage(run.dialog), run.colors);
            EXPECT_EQ(run.dialog.GetTree()->currentItem(), run.colors->GetTreeItem());
            EXPECT_TRUE(run.appearance->GetTreeItem()->isExpanded());
            EXPECT_FALSE(run.terminal->GetTreeItem()->isExpanded());
            // Zero activations show that the remembered page is opened directly, without a detour
            // through the first page.
            EXPECT_EQ(run.general->shown, 0);
            run.dialog.reject();
        });
        EXPECT_EQ(run.dialog.DoModal(), 2);
    }
    // A new run of the program starts on the first page, all expanded.
    VPropertyPageStateMap fresh;
    OptionsRun run(&fresh);
    twtest::Later([&] {
        Settle();
        EXPECT_EQ(ShownPage(run.dialog), run.general);
        EXPECT_TRUE(run.terminal->GetTreeItem()->isExpanded());
        run.dialog.close();
    });
    EXPECT_EQ(run.dialog.DoModal(), 2);
}

TEST(PropertyTreeDialog, HiddenSelectedPageFallsBackToTheFirst)
{
    twtest::App();
    VPropertyPageStateMap map;
    // release() gives up ownership so the raw pointer can be kept for a later check; reset() below
    // hands the object to the map's record, which keeps it alive until then.
    auto* remembered = std::make_unique<VPropertyPageState>().release();
    remembered->selected = true;
    // Records are found by the whole title, header part included, so this key has to equal the
    // title of run.appearance. It is stored before the pages are added, as a previous run would
    // have left it.
    map.FindOrAdd(VString("Appearance:Global Appearance"))->value.reset(remembered);

    OptionsRun run(&map);
    run.dialog.HidePage(run.appearance);
    twtest::Later([&] {
        Settle();
        EXPECT_EQ(ShownPage(run.dialog), run.general);
        EXPECT_EQ(run.appearance->shown, 0);
        // Falling back also corrects the record: the mark set to true above is false once another
        // page has been shown instead.
        EXPECT_FALSE(remembered->selected);
        run.dialog.UnhidePage(run.appearance);
        EXPECT_FALSE(run.appearance->GetTreeItem()->isHidden());
        run.dialog.close();
    });
    EXPECT_EQ(run.dialog.DoModal(), 2);
}

TEST(PropertyTreeDialog, CollapsingAboveARefusingPageExpandsItAgain)
{
    twtest::App();
    VPropertyPageStateMap map;
    OptionsRun run(&map);
    twtest::Later([&] {
        Settle();
        run.dialog.GetTree()->setCurrentItem(run.keys->GetTreeItem());
        Settle();
        ASSERT_EQ(ShownPage(run.dialog), run.keys);
        run.keys->refuse = true;
        // Collapsing Terminal would hide the selected Keys page, so it counts as leaving Keys and
        // needs that page's consent. Refused, the branch opens again; granted, the selection moves
        // up to Terminal.
        run.terminal->GetTreeItem()->setExpanded(false);
        Settle();
        EXPECT_TRUE(run.terminal->GetTreeItem()->isExpanded());
        EXPECT_EQ(run.dialog.GetTree()->currentItem(), run.keys->GetTreeItem());
        EXPECT_EQ(ShownPage(run.dialog), run.keys);
        run.keys->refuse = false;
        run.terminal->GetTreeItem()->setExpanded(false);
        Settle();
        EXPECT_EQ(run.dialog.GetTree()->currentItem(), run.terminal->GetTreeItem());
        EXPECT_EQ(ShownPage(run.dialog), run.terminal);
        run.dialog.close();
    });
    EXPECT_EQ(run.dialog.DoModal(), 2);
}

TEST(PropertyTreeDialog, WithoutPagesOnlyCancelCloses)
{
    twtest::App();
    VPropertyTreeDialog dialog(nullptr, nullptr, nullptr);
    bool openAfterOk = false;
    twtest::Later([&] {
        Button(dialog, QDialogButtonBox::Ok)->click();
        Settle();
        // Visibility is noted while the modal loop still runs, because after DoModal the dialog is
        // closed whichever button did it.
        openAfterOk = dialog.isVisible();
        Button(dialog, QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_TRUE(openAfterOk);
}

TEST(PropertyTreeDialog, TitlesSplitAndSharedRecords)
{
    twtest::App();
    struct Split {
        const char* title;
        const char* tree;
        const char* header;
    } cases[] = {
        {"Options", "Options", ""},
        {"FTP:FTP Options", "FTP", "FTP Options"},
        {"a:b:c", "a", "b"},
        {":only header", "", "only header"},
        {"", "", ""},
    };
    for (const Split& c : cases) {
        // Both outputs start as "x", so a part left unset would show: "Options" has to give an
        // empty header, not "x". Text after a second colon is dropped, as "a:b:c" gives "a" and
        // "b".
        VString tree("x"), header("x");
        SplitPageTitle(VString(c.title), tree, header);
        EXPECT_EQ(tree, c.tree) << c.title;
        EXPECT_EQ(header, c.header) << c.title;
    }

    VPropertyPageStateMap map;
    VPropertyTreeDialog dialog("Twins", &map, nullptr);
    auto* one = new TestPage("Same:Same");
    auto* two = new TestPage("Same:Same");
    dialog.AddPage(one);
    dialog.AddPage(two);
    // Two pages with the same full title share one record, so collapsing the second changes the
    // state kept for both.
    EXPECT_EQ(map.GetCount(), 1);
    two->SetExpanded(false);
    EXPECT_FALSE(map.Find(VString("Same:Same"))->value->expanded);
    EXPECT_EQ(dialog.GetTree()->topLevelItem(0)->text(0), "Same");
    // No map: the dialog works and remembers nothing.
    VPropertyTreeDialog forgetful("No map", nullptr, nullptr);
    auto* page = new TestPage("Alone:Alone");
    forgetful.AddPage(page);
    page->SetSelected(true);
    EXPECT_EQ(forgetful.GetPageStateMap(), nullptr);
}

// The usual tree width suits the usual font; a larger one widens the tree
// rather than cutting the longest title off, and a short one keeps it.
TEST(PropertyTreeDialog, TheTreeWidensForTitlesThatWouldNotFit)
{
    twtest::App();
    for (const char* title : {"Short", "A page title far longer than the tree is wide"}) {
        VPropertyTreeDialog dialog("Widths", nullptr, nullptr);
        auto* parent = new TestPage("Parent");
        auto* page = new TestPage(title);
        dialog.AddPage(parent);
        parent->AddSubPage(page);
        // visualItemRect gives no usable rectangle for an item inside a collapsed branch, so the
        // branch is opened before measuring.
        dialog.GetTree()->expandAll();
        dialog.show();
        Settle();
        QTreeWidget* tree = dialog.GetTree();
        QTreeWidgetItem* item = page->GetTreeItem();
        const QRect shown = tree->visualItemRect(item);
        const int needed = tree->fontMetrics().horizontalAdvance(item->text(0));
        // The left edge already contains the indentation of the nested item; adding the text width
        // gives the right end of the title, which has to lie within the viewport.
        EXPECT_LE(shown.left() + needed, tree->viewport()->width()) << title;
        if (std::string(title) == "Short") {
            EXPECT_EQ(tree->width(), 195);
        }
        dialog.reject();
    }
}

// Samples every second pixel of every second row, which still hits any solid patch of two by two
// pixels. The colour has to match exactly, and an empty image gives false because there is nothing
// to visit.
bool ShowsTheHeaderBand(const QImage& shot)
{
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (shot.pixelColor(x, y) == QColor(123, 149, 223))
                return true;
    return false;
}

// Run in a child process on the Xvfb display by the test below.
TEST(PropertyTreeScreen, DISABLED_Shot)
{
    const char* out = getenv("TW_SCREENSHOT");
    ASSERT_NE(out, nullptr);
    twtest::App();
    VPropertyPageStateMap map;
    OptionsRun run(&map);
    run.dialog.resize(640, 420);
    run.dialog.move(0, 0);
    twtest::Later([&] {
        Settle();
        run.dialog.GetTree()->setCurrentItem(run.colors->GetTreeItem());
        Settle();
        // The server paints when it gets to it: wait until the dialog is on screen.
        QImage shot;
        // 200 tries with waits of 50 ms allow at least ten seconds. The last picture is saved even
        // if the band never appeared, and the colour check in the parent process then fails.
        for (int i = 0; i < 200; ++i) {
            QTest::qWait(50);
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            if (ShowsTheHeaderBand(shot))
                break;
        }
        EXPECT_TRUE(shot.save(QString::fromUtf8(out), "PNG"));
        run.dialog.close();
    });
    run.dialog.DoModal();
}

TEST(PropertyTreeDialog, ScreenshotUnderXvfb)
{
    twtest::XvfbServer xvfb;
    if (!xvfb.Start())
        TW_SKIP_WITHOUT_PEER(xvfb.why());
    std::string folder = std::string(getenv("TW_BINARY_DIR")) + "/screenshots";
    // The result is ignored because the folder may exist from an earlier run.
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/property_tree_dialog.png";
    // A picture left by an earlier run could satisfy the checks below even if the child wrote
    // none, so it is deleted first.
    remove(path.c_str());
    // /proc/self/exe starts this same test binary again. The filter picks the disabled case, which
    // runs only with the extra flag, and the environment points Qt at the virtual display.
    twtest::ProcessResult child = twtest::RunProcess(
        {"/proc/self/exe", "--gtest_filter=PropertyTreeScreen.DISABLED_Shot", "--gtest_also_run_disabled_tests"},
        "",
        {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", xvfb.display()}, {"XAUTHORITY", xvfb.authorityFile()},
         {"TW_SCREENSHOT", path}});
    ASSERT_EQ(child.exitCode, 0) << child.output << child.errors;
    QImage shot(QString::fromStdString(path));
    ASSERT_FALSE(shot.isNull()) << path;
    // The header band is painted: its colour is on the screen.
    EXPECT_TRUE(ShowsTheHeaderBand(shot));
}

}  // namespace
