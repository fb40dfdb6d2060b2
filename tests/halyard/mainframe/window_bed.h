// A main window as the program makes one, over local shells in a home of
// their own, for the window's tests.
#pragma once

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QStringList>
#include <QtTest/QtTest>

#include <string>
#include <vector>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/local_stream.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "tests/foundation/qt_test_loop.h"
#include "tests/halyard/app/app_bed.h"
#include "tests/halyard/screen_dump.h"
#include "tests/halyard/session/tab_bed.h"

namespace {

using Halyard::MainFrameWindow;
using twtest::PumpFor;
using twtest::PumpUntil;

std::string ShotFolder() { return twtest::AppShotFolder(); }

GlobalConfig* TerminalGlobals()
{
    twtest::TabTestApp();
    GlobalConfig* global = GetGlobalConfig(kProductTerminalClient);
    // These windows close with live shells; the disconnect question has tests of its own.
    global->SetFlag("Show Confirm Disconnect Dialog", false);
    // Tabs here take the window's size; the geometry warning has tests of its own.
    global->SetFlag("Suppress Different Geometry Dialog", true);
    return global;
}

// Sets a global flag for one test.
struct FlagFor {
    FlagFor(const char* name, bool value) : name(name), old(GetGlobalConfig()->GetFlag(name))
    {
        GetGlobalConfig()->SetFlag(name, value);
    }
    ~FlagFor() { GetGlobalConfig()->SetFlag(name, old); }
    const char* name;
    bool old;
};

// Clicks the menu bar's menu open, then each submenu, then the action, as a
// user does; `shot` saves the last menu while it is open.
inline void ChooseFromMenus(MainFrameWindow* window, std::vector<const char*> menus, const char* action,
                            const char* shot = nullptr)
{
    Halyard::MainMenuBar* bar = window->GetMenuBar();
    QMenu* top = bar->Menu(menus[0]);
    ASSERT_TRUE(top) << menus[0];
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(top->menuAction()).center());
    ASSERT_TRUE(PumpUntil([&] { return top->isVisible(); }, 60000)) << menus[0];
    QMenu* open = top;
    for (size_t i = 1; i < menus.size(); ++i) {
        QMenu* sub = bar->Menu(menus[i]);
        QTest::mouseClick(open, Qt::LeftButton, Qt::NoModifier, open->actionGeometry(sub->menuAction()).center());
        ASSERT_TRUE(PumpUntil([&] { return sub->isVisible(); }, 60000)) << menus[i];
        open = sub;
    }
    if (shot)
        open->grab().save(QString::fromStdString(ShotFolder() + "/" + shot + ".png"), "PNG");
    QAction* target = bar->Action(action);
    ASSERT_TRUE(target) << action;
    ASSERT_TRUE(target->isVisible()) << action << " is not shown";
    ASSERT_TRUE(target->isEnabled()) << action;
    QTest::mouseClick(open, Qt::LeftButton, Qt::NoModifier, open->actionGeometry(target).center());
    // The click has run the action; the menus close on their way out, and what
    // the action queued (layouts of the bars it showed or hid) runs.
    ASSERT_TRUE(PumpUntil([&] { return !top->isVisible() && !open->isVisible(); }, 60000))
        << action << ": its menus stayed open";
    twtest::UntilQueuedRan();
}

// The status bar's rows and columns field as it reads ("24 Rows, 80 Cols").
inline QString StatusSizeText(MainFrameWindow* window)
{
    auto* label = window->findChild<QLabel*>("statusField3");
    return label ? label->text().simplified() : QString();
}

// What the status bar shows, field by field: its labels that are not hidden, then the
// toolkit's passing message when there is one.
inline QStringList StatusFieldTexts(MainFrameWindow* window)
{
    QStringList texts;
    for (QLabel* label : window->statusBar()->findChildren<QLabel*>())
        if (!label->isHidden())
            texts << label->text().simplified();
    if (!window->statusBar()->currentMessage().isEmpty())
        texts << window->statusBar()->currentMessage();
    return texts;
}

// A window as the program makes one, over local shells in a home of their own.
struct WindowBed {
    WindowBed()
    {
        TerminalGlobals();
        static twtest::TempDir* home = &twtest::ProgramTempDir("mainframehome");
        static std::string homePath = home->path();
        Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
            account.shell = "/bin/sh";
            account.home = homePath;
            return true;
        });
        window = new MainFrameWindow(true, 0);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window)) << "the main window was not shown";
    }
    ~WindowBed()
    {
        delete window.data();
        // The sessions' deferred deletions, before the shells' account lookup goes.
        twtest::UntilQueuedRan();
        Halyard::LocalStream::SetAccountLookup(nullptr);
    }
    bool Open(const char* name)
    {
        VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", name));
        VReportMessageParams report;
        return window->OpenSession(config.Get(), report);
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < window->GetSessionCount(); ++i)
            names.push_back(window->GetTabTitle(i).toStdString());
        return names;
    }
    QAction* Action(const char* name) { return window->GetMenuBar()->Action(name); }
    // The first tab's view and session, its screen as text, a line typed there.
    Halyard::TermView* View() { return window->GetTabs()[0]->GetView(); }
    Halyard::TermSession* Session() { return View()->GetSession(); }
    std::string Screen() { return twtest::ScreenText(Session()->GetScreen()); }
    bool Shows(const std::string& text, int ms = 60000)
    {
        return PumpUntil([&] { return Screen().find(text) != std::string::npos; }, ms);
    }
    // The shell's prompt on the cursor's row: all a line printed is on the
    // screen, so a selection made now is not cleared by rows still coming.
    bool AtPrompt(int ms = 60000)
    {
        return PumpUntil([&] {
            std::string row = twtest::CursorRowText(Session()->GetScreen());
            return !row.empty() && (row.back() == '#' || row.back() == '$');
        }, ms);
    }
    void Type(const std::string& line)
    {
        View()->setFocus();
        QTest::keyClicks(View(), QString::fromStdString(line));
        QTest::keyClick(View(), Qt::Key_Return);
    }
    void Choose(std::vector<const char*> menus, const char* action, const char* shot = nullptr)
    {
        ChooseFromMenus(window, std::move(menus), action, shot);
    }
    void Shot(const char* name)
    {
        // Layouts and repaints already asked for, so the picture shows the state checked.
        twtest::UntilQueuedRan();
        window->grab().save(QString::fromStdString(ShotFolder() + "/" + name + ".png"), "PNG");
    }
    QPointer<MainFrameWindow> window;
};

}  // namespace
