// The main window's menus, toolbar layouts and toolbar styles with a fresh
// configuration.
#include "main_frame_support.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <fstream>
#include <sstream>

namespace {

using twtest::FrameBed;

// Resolves against TW_SOURCE_DIR, or the current directory when it is unset, so without the
// variable the test must run from the source root. There "menus.txt" becomes
// "./tests/portage/mainframe/testdata/menus.txt".
std::string GoldenPath(const char* name)
{
    const char* source = getenv("TW_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/portage/mainframe/testdata/" + name;
}

// A file that cannot be opened gives an empty string and no error. A missing golden file therefore
// shows up as a failed comparison against the whole walked text.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One line per entry: depth, text with "&", status tip, shortcut, check.
void Walk(QMenu* menu, int depth, std::string& out)
{
    for (QAction* action : menu->actions()) {
        out += std::string(size_t(depth) * 2, ' ');
        if (action->isSeparator()) {
            // A separator is written without its other properties, so a hidden one looks the same
            // as a visible one.
            out += "----\n";
            continue;
        }
        out += action->text().toStdString();
        out += " | " + action->statusTip().toStdString();
        // Portable text keeps the file independent of the platform's own key names and of
        // translation.
        out += " | " + action->shortcut().toString(QKeySequence::PortableText).toStdString();
        if (action->isCheckable())
            out += action->isChecked() ? " | checked" : " | unchecked";
        if (!action->isVisible())
            out += " | hidden";
        out += "\n";
        // The submenu's entries follow directly below its own line, one level deeper, which is two
        // more spaces.
        if (action->menu())
            Walk(action->menu(), depth + 1, out);
    }
}

// Lists the toolbar in order, with a comma after each entry, the last included, and "|" for a
// separator. Two actions around a separator give "first,|,second,", which is why the expected
// strings end in a comma.
std::string ToolbarItems(QToolBar* toolbar)
{
    std::string out;
    for (QAction* action : toolbar->actions()) {
        if (action->isSeparator()) {
            out += "|,";
        } else if (action->objectName().isEmpty()) {
            // A widget placed with addWidget.
            out += toolbar->widgetForAction(action)->objectName().toStdString() + ",";
        } else {
            out += action->objectName().toStdString() + ",";
        }
    }
    return out;
}

// TW_WRITE_GOLDEN=1 writes the file afresh, to be reviewed before it is
// committed.
TEST(MainFrameMenus, TheMenuBarMatchesTheGoldenFile)
{
    FrameBed bed;
    bed.frame->show();
    // Some states change only at a refresh, as the connect bar toggle's does, so it runs before
    // the walk reads them.
    bed.frame->RefreshNow();
    std::string walked;
    for (QAction* top : bed.frame->menuBar()->actions()) {
        walked += "[" + top->text().toStdString() + "]\n";
        // Walk uses the menu without a null check, so each entry of the menu bar must have one.
        Walk(top->menu(), 1, walked);
    }
    walked += "[detached " + bed.frame->Menu("menuGoTo")->title().toStdString() + "]\n";
    Walk(bed.frame->Menu("menuGoTo"), 1, walked);
    // The text is already collected, so the size matters only for the picture.
    bed.frame->resize(1000, 650);
    twtest::SaveShot(bed.frame, "main_frame_no_child_window");
    // Only the variable's presence counts, so TW_WRITE_GOLDEN=0 writes as well. The temporary
    // stream closes at the end of the statement, so the comparison below reads the new text back
    // and passes if the write succeeded.
    if (getenv("TW_WRITE_GOLDEN"))
        std::ofstream(GoldenPath("menus.txt")) << walked;
    EXPECT_EQ(walked, ReadFile(GoldenPath("menus.txt")));
}

// The style is the number stored in the configuration, and iconSize is the side of a square icon.
struct ToolbarCase {
    const char* name;
    int style;
    const char* expected;
    int iconSize;
    Qt::ToolButtonStyle buttons;
};
// GoogleTest finds this by argument lookup and prints the name in failures instead of the struct's
// raw bytes.
void PrintTo(const ToolbarCase& c, std::ostream* os) { *os << c.name; }

class MainFrameToolbar : public ::testing::TestWithParam<ToolbarCase> {};

TEST_P(MainFrameToolbar, TheLayoutAndStyleFollowTheStoredToolbarStyle)
{
    const ToolbarCase& c = GetParam();
    // The style goes in through the configuration callback and no toolbar command is called
    // afterwards, so the checks see the layout the window comes up with.
    FrameBed bed([&](GlobalConfig& global) { global.SetNumber("Portage Toolbar Style", c.style); });
    QToolBar* toolbar = bed.frame->findChild<QToolBar*>("mainToolBar");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(ToolbarItems(toolbar), c.expected);
    EXPECT_EQ(toolbar->iconSize(), QSize(c.iconSize, c.iconSize));
    EXPECT_EQ(toolbar->toolButtonStyle(), c.buttons);
}

// The terminal client is not beside the test program, so no launcher.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MainFrameToolbar,
    ::testing::Values(
        ToolbarCase{"Grouped",
                    2,
                    "toolButtonConnect,actionFileReconnect,actionFileDisconnect,|,toolButtonSynchronize,"
                    "actionOptionsSessionOptions,toolButtonTools,actionOptionsUsePgp,toolbarSpacer,actionConnectBar,|,"
                    "actionHelpTopics,",
                    24, Qt::ToolButtonTextUnderIcon},
        ToolbarCase{"Classic",
                    1,
                    "actionFileConnect,actionFileQuickConnect,actionFileReconnect,actionFileDisconnect,"
                    "actionConnectBar,|,actionEditCut,actionEditCopy,actionEditPaste,|,actionViewRefresh,"
                    "actionViewStop,|,actionFileDelete,actionFileProperties,|,actionViewFolderTree,actionCDUp,|,"
                    "actionToolsQuickSynchronize,actionToolsPublicKeyAssistant,|,actionOptionsUsePgp,|,"
                    "actionHelpTopics,",
                    16, Qt::ToolButtonIconOnly}),
    [](const ::testing::TestParamInfo<ToolbarCase>& info) { return std::string(info.param.name); });

TEST(MainFrameToolbarStyle, IconOnlyAndSmallSizeAreStoredAndTheSameStyleAgainSavesNothing)
{
    FrameBed bed;
    QToolBar* toolbar = bed.frame->findChild<QToolBar*>("mainToolBar");
    bed.frame->OnIconAndText();
    // The fresh configuration already shows icons with text, so choosing that again must not save.
    EXPECT_EQ(bed.frame->saves, 0);
    bed.frame->OnIconOnly();
    // The icon-only command stores 3. Style 1 also has icon-only buttons but comes with the
    // classic layout, so the number and not just the button style is checked.
    EXPECT_EQ(bed.global->GetNumber("Portage Toolbar Style"), 3);
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    bed.frame->OnUseSmallSize();
    // The command toggles. The style 2 layout comes up with 24 pixel icons, and one call leads to
    // 32 pixels and a stored 0.
    EXPECT_EQ(toolbar->iconSize(), QSize(32, 32));
    EXPECT_EQ(bed.frame->saves, 2);
    // Reading the file back shows that the values reached the disk and not just the configuration
    // in memory.
    std::string stored = bed.folder.Read("Global.ini");
    EXPECT_TRUE(twtest::Holds(stored, twtest::Dword("Portage Toolbar Style", 3))) << stored;
    EXPECT_TRUE(twtest::Holds(stored, twtest::Dword("Portage Use Small Size Toolbar Icons", 0))) << stored;
}

TEST(MainFrameToolbarStyle, TheConnectDropDownOffersTheSessionManagerOnlyWhenOneIsAvailable)
{
    for (bool dockable : {false, true}) {
        // The bed lives for one pass of the loop, so each setting gets its own window and an empty
        // list of calls.
        FrameBed bed([&](GlobalConfig& global) { global.SetFlag("Use Dockable Session Manager", dockable); });
        auto* button = bed.frame->findChild<QToolButton*>("toolButtonConnect");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->defaultAction()->menu()->actions().first()->text().toStdString(),
                  dockable ? "Session Manager" : "&Connect...");
        // Without a session manager the click opens the connect dialog;
        // with one, the pane is made.
        button->click();
        // The whole list is compared, so a click that ran both commands, or one of them twice,
        // would fail.
        EXPECT_EQ(bed.commands.calls, std::vector<std::string>{dockable ? "session manager" : "connect"});
    }
}

}  // namespace

#include "moc_main_frame_support.cpp"
