// The views' sizing and appearance as the main window drives them, over live
// local shells: what a change of arrangement keeps, and changed options
// reaching every tab of a session.
#include "halyard/mainframe/main_frame_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QMdiSubWindow>
#include <QTimer>
#include <QtTest/QtTest>

#include <cstring>
#include <memory>
#include <regex>
#include <sstream>

#include "config/model/color_scheme_list.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/screen/term_screen.h"
#include "halyard/streams/local_stream.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "tests/halyard/app/app_bed.h"
#include "tests/halyard/session/tab_bed.h"
#include "tests/options/session_options/session_options_support.h"
#include "widgets/helpers/font_conversion.h"
#include "widgets/mdi/client_area.h"

namespace {

using Halyard::MainFrameWindow;
using Halyard::TermView;
using twtest::PumpUntil;

using Size = std::pair<int, int>;

struct SizingBed {
    SizingBed()
    {
        twtest::TabTestApp();
        static twtest::TempDir* home = &twtest::ProgramTempDir("viewsizinghome");
        static std::string homePath = home->path();
        Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
            account.shell = "/bin/sh";
            account.home = homePath;
            return true;
        });
        window = new MainFrameWindow(true, 0);
        window->resize(1000, 700);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window)) << "the main window was not shown";
    }
    ~SizingBed()
    {
        delete window.data();
        twtest::UntilQueuedRan();
        Halyard::LocalStream::SetAccountLookup(nullptr);
    }
    // A local shell; rows and columns of 0 keep the configuration's own.
    SessionConfig* Open(const char* name, int rows = 0, int columns = 0)
    {
        VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", name));
        if (rows > 0) {
            config->GetTerminalConfig().m_rows.SetValue(rows);
            config->GetTerminalConfig().m_cols.SetValue(int16_t(columns));
        }
        VReportMessageParams report;
        EXPECT_TRUE(window->OpenSession(config.Get(), report)) << name;
        return config.Get();
    }
    TermView* View(int index) { return window->GetTabs()[size_t(index)]->GetView(); }
    Size SessionSize(int index)
    {
        Halyard::TermScreen* screen = View(index)->GetSession()->GetScreen();
        return {screen->GetRows(), screen->GetColumns()};
    }
    std::string Screen(int index) { return twtest::ScreenText(View(index)->GetSession()->GetScreen()); }
    // What holds a session's input and output, for a failed wait's message.
    std::string Flow(int index)
    {
        Halyard::TermSessionQt* session = View(index)->GetSession();
        VUnknownPointer<Halyard::TermStream> stream = session->GetStream();
        std::ostringstream out;
        out << "held " << session->IsOutputHeld() << " stopped " << session->IsFlowStopped() << " unsent "
            << session->PendingSendBuffer().size();
        if (stream)
            out << " unread " << stream->ReceiveBuffer().Unread() << " arrivals " << stream->ReceiveBuffer().Arrivals()
                << " writes done " << stream->IsWriteQueueEmpty();
        return out.str();
    }
    void Type(int index, const std::string& line)
    {
        std::wstring text(line.begin(), line.end());
        text += L"\r";
        View(index)->GetSession()->SendText(text.c_str(), int(text.size()));
    }
    // The pty's size as the shell reports it, after a marker so old lines do not count.
    Size SttySize(int index, const char* marker)
    {
        Type(index, std::string("clear; echo ") + marker + "; stty size");
        std::regex answer(std::string(marker) + "\\n(\\d+) (\\d+)");
        std::smatch match;
        std::string text;
        PumpUntil([&] { text = Screen(index); return std::regex_search(text, match, answer); }, 60000);
        if (match.empty())
            return {0, 0};
        return {std::stoi(match[1]), std::stoi(match[2])};
    }
    bool WaitForPrompt(int index)
    {
        return PumpUntil([&] { return Screen(index).find_first_of("#$") != std::string::npos; }, 60000);
    }
    void Shot(const char* name)
    {
        // Layouts and repaints already asked for, so the picture shows the state checked.
        twtest::UntilQueuedRan();
        window->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/" + name + ".png"), "PNG");
    }
    QPointer<MainFrameWindow> window;
};

TEST(MainFrameViewSizing, LeavingTabbedModeKeepsEachSessionsSizeUntilTheUserResizesItsWindow)
{
    SizingBed bed;
    bed.Open("left");
    bed.Open("right");
    ASSERT_TRUE(bed.WaitForPrompt(0) && bed.WaitForPrompt(1));
    // Both tabs take the big window's size.
    bed.window->resize(1100, 750);
    ASSERT_TRUE(PumpUntil([&] { return bed.SessionSize(0) == bed.SessionSize(1); }, 60000));
    Size tabbed = bed.SessionSize(1);
    ASSERT_GT(tabbed.second, 80);
    // The status bar and the shell say the size the resize gave.
    auto* status = bed.window->findChild<QLabel*>("statusField3");
    ASSERT_NE(status, nullptr);
    const std::string expected = std::to_string(tabbed.first) + " Rows, " + std::to_string(tabbed.second) + " Cols";
    EXPECT_TRUE(PumpUntil([&] { return status->text().simplified().toStdString() == expected; }, 10000))
        << status->text().toStdString();
    EXPECT_EQ(bed.SttySize(1, "tabbed"), tabbed);
    bed.Shot("view_sizing_tabbed");

    // Tiled, each sub-window is half as large, but each session keeps its rows and columns.
    bed.window->GetMenuBar()->Action("actionWindowTile")->trigger();
    twtest::UntilQueuedRan();
    ASSERT_FALSE(bed.window->IsTabbedArrangement());
    bed.Shot("view_sizing_tiled");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(bed.View(i)->width(), bed.View(i)->GetCellWidth() * tabbed.second) << "the tiles are narrower";
        EXPECT_EQ(bed.SessionSize(i), tabbed);
        EXPECT_EQ(bed.SttySize(i, i ? "tiledB" : "tiledA"), tabbed);
    }

    // A resize of a tiled window is the user's: its session follows ("Resize Mode" 0).
    QMdiSubWindow* frame = bed.window->GetCentralArea()->AllSubWindows().first();
    TermView* view = Halyard::ViewOfFrame(frame);
    ASSERT_NE(view, nullptr);
    frame->resize(frame->width() - 20 * int(view->GetCellWidth()), frame->height());
    int index = bed.View(0) == view ? 0 : 1;
    // The sideways scroll bar of the narrower tile goes once the columns fit, and the rows follow.
    QScrollBar* sideways = bed.window->GetTabs()[size_t(index)]->HorizontalBar();
    ASSERT_TRUE(PumpUntil([&] { return view->GetSession()->GetColumns() < tabbed.second && !sideways->isVisible(); },
                          60000));
    // The bar's room goes to the view in a queued layout, and then to the rows.
    twtest::UntilQueuedRan();
    ASSERT_TRUE(PumpUntil([&] { return bed.SessionSize(index).first == view->RowsForHeight(view->height()); }, 10000))
        << "the rows followed the view's height";
    Size shell = bed.SttySize(index, "resized");
    EXPECT_EQ(shell, bed.SessionSize(index));
    EXPECT_EQ(shell.first, view->RowsForHeight(view->height()));
    bed.window->GetMenuBar()->Action("actionWindowTabs")->trigger();
}

void AppliesOptionsToEveryTab(const char* arrangement);

TEST(MainFrameViewSizing, ChangedOptionsReachEveryTabOfTheSessionAndKeepItsConnection)
{
    for (const char* arrangement : {"actionWindowTabs", "actionWindowTile"}) {
        SCOPED_TRACE(arrangement);
        AppliesOptionsToEveryTab(arrangement);
    }
}

}  // namespace

namespace {

void AppliesOptionsToEveryTab(const char* arrangement)
{
    GlobalConfig* global = GetGlobalConfig(kProductTerminalClient);
    ASSERT_NE(global, nullptr);
    SizingBed bed;
    bed.window->GetMenuBar()->Action(arrangement)->trigger();
    SessionConfig* source = bed.Open("options");
    ASSERT_TRUE(bed.WaitForPrompt(0));
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->CloneSession(bed.View(0)->GetSession(), false, report));
    ASSERT_EQ(bed.window->GetSessionCount(), 2);
    ASSERT_TRUE(bed.WaitForPrompt(1));
    ASSERT_EQ(bed.View(1)->GetSession()->GetConfigPtr(), source) << "a clone shares its session's options";

    ColorScheme traditional = global->GetColorSchemes().Find("Traditional").GetValue();
    ASSERT_FALSE(bed.View(0)->GetDisplay()->ColorSchemeEquals(traditional));
    VUnknownPointer<SessionConfig> changed(source->Clone());
    TerminalConfig& terminal = changed->GetTerminalConfig();
    terminal.m_colorScheme.SetValue("Traditional");
    terminal.m_cursorStyle.SetValue(Halyard::kCursorUnderline);
    terminal.m_resizeMode.SetValue(2);
    VLogFont font = terminal.m_normalFont.GetValue();
    QFont before = bed.View(0)->GetFont();
    ASSERT_GT(before.pointSize(), 0);
    QFont larger = before;
    larger.setPointSize(before.pointSize() + 4);
    QFontToLogFont(font, larger);
    terminal.m_normalFont.SetValue(font);

    QSize windowSize = bed.window->size();
    Size sessionSize = bed.SessionSize(0);
    bed.window->GetFrame()->PropagateSessionConfig(source, changed.Get());
    // What the new font queued (the window's or the tiles' new size).
    twtest::UntilQueuedRan();
    bool tabbed = strcmp(arrangement, "actionWindowTabs") == 0;
    bed.Shot(tabbed ? "view_sizing_options_tabs" : "view_sizing_options_tiled");
    // The larger font keeps the rows and columns: tabbed, the window grows
    // around them; tiled, the tiles do, and the main window is no tile to fit.
    EXPECT_EQ(bed.SessionSize(0), sessionSize);
    EXPECT_EQ(bed.SessionSize(1), sessionSize);
    if (tabbed)
        EXPECT_GT(bed.window->width(), windowSize.width());
    else
        EXPECT_EQ(bed.window->size(), windowSize) << "the main window is no sub-window to fit";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        TermView* view = bed.View(i);
        Halyard::TermSessionQt* session = view->GetSession();
        EXPECT_EQ(session->GetConfigPtr(), changed.Get());
        EXPECT_TRUE(view->GetDisplay()->ColorSchemeEquals(traditional));
        EXPECT_EQ(session->GetCursorStyle(), Halyard::kCursorUnderline);
        EXPECT_EQ(view->GetFont().pointSize(), before.pointSize() + 4);
        EXPECT_TRUE(session->IsConnected());
        // The background of an empty cell is the scheme's.
        QImage shot = view->grab().toImage();
        int x = view->width() - int(view->GetCellWidth()), y = view->height() - int(view->GetCellHeight());
        EXPECT_EQ(shot.pixel(x, y), qRgb(traditional.background[0] & 0xFF, (traditional.background[0] >> 8) & 0xFF,
                                         (traditional.background[0] >> 16) & 0xFF));
    }
    // The shell still answers, and now that the size is retained a larger window changes nothing.
    bed.Type(0, "echo still-here");
    EXPECT_TRUE(PumpUntil([&] { return bed.Screen(0).find("\nstill-here\n") != std::string::npos; }, 60000))
        << bed.Flow(0) << "\n" << bed.Screen(0);
    Size kept = bed.SessionSize(0);
    bed.window->resize(1300, 900);
    EXPECT_TRUE(PumpUntil([&] { return bed.window->size() == QSize(1300, 900); }, 10000)) << "the window took its size";
    twtest::UntilQueuedRan();
    EXPECT_EQ(bed.SessionSize(0), kept);
    EXPECT_EQ(bed.SttySize(0, "retained"), kept);
    bed.window->GetMenuBar()->Action("actionWindowTabs")->trigger();
}

}  // namespace

namespace {

// The window fits itself to a new tab: the session has the configured rows
// and columns, and so has the pty, whatever size the window had.
TEST(MainFrameViewSizing, ANewTabShowsItsConfiguredRowsAndColumnsAndItsCloneTheSame)
{
    struct Case {
        const char* arrangement;
        int rows, columns;
    };
    for (const Case& c : {Case{"actionWindowTabs", 30, 100}, Case{"actionWindowTile", 20, 70}}) {
        SCOPED_TRACE(c.arrangement);
        SizingBed bed;
        bed.window->GetMenuBar()->Action(c.arrangement)->trigger();
        bed.Open("sized", c.rows, c.columns);
        ASSERT_TRUE(bed.WaitForPrompt(0));
        // The new tab's queued re-tile.
        twtest::UntilQueuedRan();
        const Size configured{c.rows, c.columns};
        EXPECT_EQ(bed.SessionSize(0), configured);
        EXPECT_EQ(bed.SttySize(0, "first"), configured);
        TermView* view = bed.View(0);
        bool tiled = c.rows != 30;
        QMdiSubWindow* frame = bed.window->GetCentralArea()->AllSubWindows().first();
        if (tiled) {
            EXPECT_EQ(frame->geometry(), frame->parentWidget()->rect()) << "the one tile fills the area";
        } else {
            EXPECT_EQ(view->size(), view->PixelsForLogicalSize(c.rows, c.columns)) << "the view shows whole cells";
        }
        bed.Shot(tiled ? "view_new_tab_tiled" : "view_new_tab_tabs");

        VReportMessageParams report;
        ASSERT_TRUE(bed.window->CloneSession(view->GetSession(), false, report));
        ASSERT_TRUE(bed.WaitForPrompt(1));
        twtest::UntilQueuedRan();
        EXPECT_EQ(bed.SessionSize(1), configured);
        EXPECT_EQ(bed.SttySize(1, "clone"), configured);
        EXPECT_EQ(bed.SessionSize(0), configured) << "the first tab kept its size";
        if (tiled) {
            QList<QMdiSubWindow*> tiles = bed.window->GetCentralArea()->AllSubWindows();
            ASSERT_EQ(tiles.size(), 2);
            EXPECT_FALSE(tiles[0]->geometry().intersects(tiles[1]->geometry())) << "the clone is tiled beside it";
        }
        bed.window->GetMenuBar()->Action("actionWindowTabs")->trigger();
    }
}

// A zoom step of a maximised tabbed window changes the font of every tab
// that shares the session's configuration, and of no other.
TEST(MainFrameViewSizing, AFontZoomReachesTheClonesOfTheSessionOnly)
{
    SizingBed bed;
    bed.window->showMaximized();
    ASSERT_TRUE(PumpUntil([&] { return bed.window->isMaximized(); }, 10000)) << "the window maximised";
    bed.Open("zoomed");
    bed.Open("other");
    ASSERT_TRUE(bed.WaitForPrompt(0) && bed.WaitForPrompt(1));
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->CloneSession(bed.View(0)->GetSession(), false, report));
    ASSERT_TRUE(bed.WaitForPrompt(2));
    TermView* clone = bed.View(2);
    ASSERT_EQ(clone->GetSession()->GetConfigPtr(), bed.View(0)->GetSession()->GetConfigPtr());
    int before = bed.View(0)->GetFont().pointSize();
    ASSERT_GT(before, 0);

    bed.View(0)->ZoomIn();
    ASSERT_TRUE(PumpUntil([&] { return bed.View(0)->GetFont().pointSize() > before && clone->GetFont().pointSize() > before; }, 10000))
        << "the zoom reached the session and its clone";
    int after = bed.View(0)->GetFont().pointSize();
    ASSERT_GT(after, before);
    EXPECT_EQ(clone->GetFont().pointSize(), after);
    EXPECT_EQ(bed.View(1)->GetFont().pointSize(), before) << "another session keeps its font";
    clone->ZoomOut();
    EXPECT_TRUE(PumpUntil([&] { return bed.View(0)->GetFont().pointSize() == before && clone->GetFont().pointSize() == before; }, 10000))
        << "the clone's zoom out reached the session";
    EXPECT_EQ(bed.View(0)->GetFont().pointSize(), before) << "from the clone back to the session";
    EXPECT_EQ(clone->GetFont().pointSize(), before);
    EXPECT_TRUE(bed.View(0)->GetSession()->IsConnected() && clone->GetSession()->IsConnected());
}

// The options command of either tab of a session reaches both, and the
// connection stays up.
// A maximised tabbed window gives its session the rows and columns that
// fill it, but the configuration keeps the session's own size (the one a
// save stores); restored, the session has that size again.
TEST(MainFrameViewSizing, AMaximisedWindowsSizeIsNotStoredAsTheSessions)
{
    SizingBed bed;
    bed.Open("maximised", 24, 80);
    ASSERT_TRUE(bed.WaitForPrompt(0));
    twtest::UntilQueuedRan();
    ASSERT_EQ(bed.SessionSize(0), Size(24, 80));
    bed.window->showMaximized();
    ASSERT_TRUE(PumpUntil([&] { return bed.SessionSize(0) != Size(24, 80); }, 60000)) << "the session fills the window";
    bed.Shot("view_sizing_maximised");
    TerminalConfig& terminal = bed.View(0)->GetSession()->Terminal();
    EXPECT_EQ(Size(terminal.m_rows.GetValue(), terminal.m_cols.GetValue()), Size(24, 80));
    bed.window->showNormal();
    PumpUntil([&] { return bed.SessionSize(0) == Size(24, 80); }, 60000);
    EXPECT_EQ(bed.SessionSize(0), Size(24, 80));
    EXPECT_EQ(bed.SttySize(0, "restored"), Size(24, 80));
}

TEST(MainFrameViewSizing, OptionsAppliedFromEitherTabReachItsSessionsOtherTab)
{
    SizingBed bed;
    SessionConfig* source = bed.Open("options");
    ASSERT_TRUE(bed.WaitForPrompt(0));
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->CloneSession(bed.View(0)->GetSession(), false, report));
    ASSERT_TRUE(bed.WaitForPrompt(1));
    const int styles[] = {Halyard::kCursorUnderline, Halyard::kCursorBar};
    for (int caller = 0; caller < 2; ++caller) {
        SCOPED_TRACE(caller);
        SessionConfig* current = bed.View(caller)->GetSession()->GetConfigPtr();
        ASSERT_EQ(caller == 0, current == source);
        VUnknownPointer<SessionConfig> changed(current->Clone());
        changed->GetTerminalConfig().m_cursorStyle.SetValue(styles[caller]);
        bed.View(caller)->PropagateSessionConfig(changed.Get(), false);
        for (int i = 0; i < 2; ++i) {
            Halyard::TermSessionQt* session = bed.View(i)->GetSession();
            EXPECT_EQ(session->GetConfigPtr(), changed.Get()) << i;
            EXPECT_EQ(session->GetCursorStyle(), styles[caller]) << i;
            EXPECT_TRUE(session->IsConnected()) << i;
        }
    }
}

// Session Options from the window: what OK keeps reaches the session's
// every tab, the connection stays, and the application hears of it once;
// Cancel leaves the tabs on their configuration and says nothing.
TEST(MainFrameViewSizing, SessionOptionsKeptWithOkReachEveryTabAndTheApplication)
{
    struct Case {
        const char* name;
        bool ok;
        bool tabMenu;   // the tab's own menu rather than the window's
    };
    const Case cases[] = {{"ok", true, false}, {"cancel", false, false}, {"ok from the tab menu", true, true}};
    // The program finds itself at start; its terminal pages show then.
    SetTerminalClientInstalled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SizingBed bed;
        // Held: the tabs let go of it once they took the changed one.
        VUnknownPointer<SessionConfig> source = AddRefPointer(bed.Open("dialog"));
        ASSERT_TRUE(bed.WaitForPrompt(0));
        VReportMessageParams report;
        ASSERT_TRUE(bed.window->CloneSession(bed.View(0)->GetSession(), false, report));
        ASSERT_TRUE(bed.WaitForPrompt(1));
        ASSERT_FALSE(source->GetTerminalConfig().m_visualBell.GetValue());
        std::vector<std::pair<SessionConfig*, SessionConfig*>> notices;
        Halyard::SetConfigChangedNotice(
            [&](SessionConfig* from, SessionConfig* changed) { notices.emplace_back(from, changed); });
        bool shown = false;
        twtest::AnswerSessionOptionsDialog(
            [&](SessionOptionsDialog& dialog) {
                twtest::ClickCheckBoxOn(dialog, {"Terminal"}, "pchkVisualBell");
                if (c.ok)
                    dialog.grab().save(
                        QString::fromStdString(twtest::AppShotFolder() + "/session_options_terminal.png"), "PNG");
                if (c.ok)
                    twtest::PressOk(dialog);
                else
                    twtest::PressCancel(dialog);
            },
            shown);
        if (c.tabMenu) {
            QMdiSubWindow* frame = bed.window->GetCentralArea()->AllSubWindows().first();
            Halyard::TabMenu* menu = bed.window->GetTabMenu();
            menu->Popup(frame, frame->mapToGlobal(QPoint(10, 10)));
            QAction* entry = menu->Actions().back();
            ASSERT_EQ(entry->text().remove('&').toStdString().rfind("Session Options", 0), 0u) << entry->text().toStdString();
            entry->trigger();
            menu->Menu()->hide();
        } else {
            bed.window->GetMenuBar()->Action("actionSessionOptions")->trigger();
        }
        Halyard::SetConfigChangedNotice(nullptr);
        ASSERT_TRUE(shown) << "the dialog was run";
        SessionConfig* now = bed.View(0)->GetSession()->GetConfigPtr();
        EXPECT_EQ(now != source.Get(), c.ok);
        for (int i = 0; i < 2; ++i) {
            Halyard::TermSessionQt* session = bed.View(i)->GetSession();
            EXPECT_EQ(session->GetConfigPtr(), now) << i;
            EXPECT_EQ(session->Terminal().m_visualBell.GetValue(), c.ok) << i;
            EXPECT_TRUE(session->IsConnected()) << i;
        }
        if (c.ok) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].first, source.Get());
            EXPECT_EQ(notices[0].second, now);
        } else {
            EXPECT_TRUE(notices.empty());
        }
        EXPECT_FALSE(source->GetTerminalConfig().m_visualBell.GetValue()) << "the dialog edits a copy";
    }
    SetTerminalClientInstalled(false);
}

// Tiled sub-windows keep the places the arrangement gave them: a larger
// font in one tile leaves every tile its place and size, and that tile's
// session takes the rows and columns that now fit (the shell agrees).
TEST(MainFrameViewSizing, ATiledSessionKeepsItsTileAndTakesWhatFitsAfterAFontChange)
{
    SizingBed bed;
    bed.window->GetMenuBar()->Action("actionWindowTile")->trigger();
    SessionConfig* source = bed.Open("tiled-a");
    bed.Open("tiled-b");
    ASSERT_TRUE(bed.WaitForPrompt(0) && bed.WaitForPrompt(1));
    bed.window->GetMenuBar()->Action("actionWindowTile")->trigger();
    twtest::UntilQueuedRan();
    QList<QMdiSubWindow*> tiles = bed.window->GetCentralArea()->AllSubWindows();
    ASSERT_EQ(tiles.size(), 2);
    const QRect places[] = {tiles[0]->geometry(), tiles[1]->geometry()};
    ASSERT_FALSE(places[0].intersects(places[1]));
    const QSize window = bed.window->size();
    Size cells = bed.SessionSize(0), other = bed.SessionSize(1);

    VUnknownPointer<SessionConfig> changed(source->Clone());
    TerminalConfig& terminal = changed->GetTerminalConfig();
    QFont larger = bed.View(0)->GetFont();
    larger.setPointSize(larger.pointSize() + 6);
    VLogFont font = terminal.m_normalFont.GetValue();
    QFontToLogFont(font, larger);
    terminal.m_normalFont.SetValue(font);
    bed.View(0)->PropagateSessionConfig(changed.Get(), false);
    // What the new font queued, which must leave the tiles and the window be.
    twtest::UntilQueuedRan();
    bed.Shot("view_sizing_tiled_font");

    EXPECT_EQ(bed.window->size(), window);
    EXPECT_EQ(tiles[0]->geometry(), places[0]) << "the tile keeps its place and size";
    EXPECT_EQ(tiles[1]->geometry(), places[1]);
    Size now = bed.SessionSize(0);
    EXPECT_LT(now.first, cells.first) << "rows";
    EXPECT_LT(now.second, cells.second) << "columns";
    EXPECT_EQ(bed.SttySize(0, "tiled-font"), now);
    EXPECT_EQ(bed.SessionSize(1), other) << "the other session keeps its font and size";
}

// The window's idle turn walks its tabs: a tab flooded with output does not
// keep another from showing what its shell prints.
TEST(MainFrameViewSizing, ATabFloodedWithOutputLeavesTheOtherTabsTheirTurns)
{
    SizingBed bed;
    bed.Open("flood");
    bed.Open("quiet");
    ASSERT_TRUE(bed.WaitForPrompt(0) && bed.WaitForPrompt(1));
    bed.Type(0, "yes flooding");
    ASSERT_TRUE(PumpUntil([&] { return bed.Screen(0).find("flooding\nflooding") != std::string::npos; }, 60000))
        << bed.Screen(0);
    bed.Type(1, "echo turn-$((6*7))");
    EXPECT_TRUE(PumpUntil([&] { return bed.Screen(1).find("\nturn-42") != std::string::npos; }, 60000))
        << bed.Flow(1) << "\n" << bed.Screen(1);
    bed.View(0)->GetSession()->SendText(L"\x03", 1);
}

}  // namespace

namespace {

// A view whose sub-window is maximised zooms by growing the main window,
// and the reset gives the window its size back; a tiled one steps its font.
TEST(MainFrameViewSizing, AMaximisedSubWindowZoomsTheMainWindowAndATiledOneItsFont)
{
    for (bool maximised : {true, false}) {
        SCOPED_TRACE(maximised ? "maximised" : "tiled");
        SizingBed bed;
        bed.window->GetMenuBar()->Action("actionWindowTile")->trigger();
        bed.Open("zoom");
        ASSERT_TRUE(bed.WaitForPrompt(0));
        // Room below the window for it to grow.
        bed.window->move(0, 0);
        bed.window->resize(700, 450);
        QMdiSubWindow* frame = bed.window->GetCentralArea()->AllSubWindows().first();
        if (maximised)
            frame->showMaximized();
        ASSERT_TRUE(PumpUntil([&] { return bed.window->size() == QSize(700, 450); }, 10000)) << "the window took its size";
        twtest::UntilQueuedRan();
        TermView* view = bed.View(0);
        ASSERT_EQ(view->IsWindowMaximized(), maximised);
        QSize before = bed.window->size();
        int font = view->GetFont().pointSize();
        Size cells = bed.SessionSize(0);

        view->ZoomIn();
        EXPECT_TRUE(PumpUntil([&] { return maximised ? bed.window->height() == before.height() + 10 : view->GetFont().pointSize() > font; }, 10000))
            << "the zoom took effect";
        twtest::UntilQueuedRan();
        if (maximised) {
            // The font is scaled to the window, so the rows and columns stay.
            EXPECT_EQ(bed.window->height(), before.height() + 10);
            EXPECT_EQ(bed.SessionSize(0), cells);
        } else {
            EXPECT_EQ(bed.window->size(), before);
            EXPECT_GT(view->GetFont().pointSize(), font);
        }
        view->ZoomResetCommand();
        EXPECT_TRUE(PumpUntil([&] { return bed.window->size() == before && view->GetFont().pointSize() == font; }, 10000))
            << "the zoom reset took effect";
        EXPECT_EQ(bed.window->size(), before);
        EXPECT_EQ(view->GetFont().pointSize(), font);
        bed.window->GetMenuBar()->Action("actionWindowTabs")->trigger();
    }
}

}  // namespace
