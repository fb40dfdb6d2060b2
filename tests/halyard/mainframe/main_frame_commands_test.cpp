// The window's commands as a user meets them over local shells: the states
// without a session, the status fields, menu functions aimed at a tab that
// is not the active one, the edit keys of "CUA Copy Paste" and the connect bar.
#include "halyard/mainframe/main_frame_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QWidgetAction>
#include <QtTest/QtTest>

#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/screen/term_screen.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "halyard/mainframe/window_numbers.h"
#include "halyard/session/debug_event_trace.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "widgets/mdi/client_area.h"

namespace {

// Finds a status field by its object name. The tests below use 0 for the message, 2 for the cursor
// position, 3 for the terminal size and 5 for the elapsed time.
QLabel* Field(MainFrameWindow* window, int index)
{
    return window->findChild<QLabel*>(QString("statusField%1").arg(index));
}

// The index counts tabs in the window's own order and must be below the number of tabs, as nothing
// checks it. No reference is added, so a caller that outlives the tab has to take its own.
Halyard::TermSession* SessionAt(MainFrameWindow* window, int index)
{
    return window->GetTabs()[size_t(index)]->GetView()->GetSession();
}

TEST(MainFrameCommandStates, WithoutASessionTheTableHolds)
{
    WindowBed bed;
    struct Row {
        const char* action;
        bool enabled;
    };
    const Row rows[] = {
        {"actionFileConnect", true}, {"actionFileQuickConnect", true}, {"actionTabNew", true},
        {"actionFileExit", true}, {"actionEditClearScrollback", true}, {"actionEditClearScreen", true},
        {"actionEditClearScreenAndScrollback", true}, {"actionEditReset", true},
        {"actionViewCommandWindow", true}, {"actionViewStatusBar", true}, {"actionViewButtonBar", true},
        {"actionAlwaysOnTop", true}, {"actionGlobalOptions", true}, {"actionToolsKeymapEditor", true},
        {"actionTransferTftpServer", true}, {"actionHelpFinder", true}, {"actionAppAbout", true},
        {"actionViewMenuBar", true}, {"actionViewToolbar", true}, {"actionViewConnectBar", true},
        {"actionOptionsAutoSaveOptions", true}, {"actionOptionsSaveSettingsNow", true},
        {"actionViewFullScreen", true},
        {"actionFileReconnect", false}, {"actionFileReconnectAll", false}, {"actionFileDisconnect", false},
        {"actionFileDisconnectAll", false}, {"actionTabCloneSession", false}, {"actionTabNewSftp", false},
        {"actionLockSession", false}, {"actionPrintAutoWithDialog", false}, {"actionPrintScreenWithDialog", false},
        {"actionPrintSelectionWithDialog", false}, {"actionPrintEjectPage", false}, {"actionPrintCancel", false},
        {"actionPrintAuto", false}, {"actionPrintScreen", false}, {"actionPrintSelection", false},
        {"actionToolbarPrint", false}, {"actionEditCopy", false}, {"actionEditPaste", false},
        {"actionEditCopyPaste", false}, {"actionEditPasteAsQuotation", false}, {"actionEditSelectAll", false},
        {"actionEditFind", false}, {"actionEditPrintSelection", false}, {"actionEditSendBreak", false},
        {"actionViewHorizontalScrollBar", false}, {"actionViewVerticalScrollBar", false},
        {"actionSessionOptions", false}, {"actionTransferSendAscii", false}, {"actionTransferReceiveAscii", false},
        {"actionTransferSendBinary", false}, {"actionTransferSendKermit", false},
        {"actionTransferReceiveKermit", false}, {"actionTransferSendXmodem", false},
        {"actionTransferReceiveXmodem", false}, {"actionTransferSendYmodem", false},
        {"actionTransferReceiveYmodem", false}, {"actionTransferZmodemUploadList", false},
        {"actionTransferStartZmodemUpload", false}, {"actionTransferPasteFilenames", false},
        {"actionToolsPublicKeyAssistant", false},
        // Available: docked mode is the terminal client's default.
        {"actionViewSessionManager", true},
    };
    // Twice: as built, and after the last tab closed.
    for (int pass = 0; pass < 2; ++pass) {
        // The states are compared one by one with EXPECT, so a single run lists every action that
        // is off, with the pass it happened in.
        for (const Row& row : rows)
            EXPECT_EQ(bed.Action(row.action)->isEnabled(), row.enabled) << row.action << " pass " << pass;
        EXPECT_FALSE(bed.window->findChild<QAction*>("pactionOpenUrl")->isEnabled());
        EXPECT_EQ(bed.Action("actionTransferTftpServer")->text().toStdString(),
                  pass == 0 ? "Start &TFTP Sever" : "Start TFTP Server");
        EXPECT_EQ(bed.window->windowTitle().toStdString(), "not connected - Halyard");
        EXPECT_EQ(Field(bed.window, 0)->text().toStdString(), "Ready");
        // An empty field keeps its width by holding spaces, 14 for the size and 6 for the cursor
        // position, rather than an empty text.
        EXPECT_EQ(Field(bed.window, 3)->text(), QString(14, ' '));
        EXPECT_EQ(Field(bed.window, 2)->text(), QString(6, ' '));
        if (pass == 0) {
            ASSERT_TRUE(bed.Open("shell"));
            // Shows that the session really changed the states. Without this the second pass could
            // succeed merely because nothing had ever been enabled.
            EXPECT_TRUE(bed.Action("actionEditSelectAll")->isEnabled());
            // The tab's parent is the MDI subwindow around it, and closing that is what removes
            // the session from the window.
            bed.window->GetTabs()[0]->parentWidget()->close();
            ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 0; }));
            // The closed tab's deferred deletion, before the next pass.
            twtest::UntilQueuedRan();
        }
    }
}

TEST(MainFrameCommandStates, StatusFieldsShowTheActiveSessionAndTheSizeFieldFollowsItsOption)
{
    GlobalConfig* global = TerminalGlobals();
    WindowBed bed;
    ASSERT_TRUE(bed.Open("shell"));
    Halyard::TermSession* session = bed.window->GetActiveSession();
    ASSERT_TRUE(PumpUntil([&] { return session->IsConnected(); }));
    session->RefreshMenus();
    // The expected text is built from the session's real size, since the window decides how many
    // rows fit. With 24 rows and 80 columns it reads "24 Rows, 80 Cols".
    QString size = QString("%1 Rows, %2 Cols").arg(session->GetRows()).arg(session->GetColumns());
    EXPECT_EQ(Field(bed.window, 3)->text(), size);
    EXPECT_TRUE(Field(bed.window, 3)->isVisible());
    EXPECT_EQ(bed.window->windowTitle().toStdString(), "shell - Halyard");
    EXPECT_TRUE(bed.Action("actionFileDisconnect")->isEnabled());
    EXPECT_TRUE(bed.Action("actionEditSendBreak")->isEnabled());
    bed.Shot("main_frame_status_fields");

    global->SetFlag("Show Window Size Indicator", false);
    // The option is applied through a fresh report from the session. The field must then be both
    // hidden and blanked to the 14 spaces it has without a session.
    session->RefreshMenus();
    EXPECT_FALSE(Field(bed.window, 3)->isVisible());
    EXPECT_EQ(Field(bed.window, 3)->text(), QString(14, ' '));
    // The flag lives in the global settings and not in this window, so it is put back for whatever
    // runs next.
    global->SetFlag("Show Window Size Indicator", true);
}

// The view sets the edit entries: Copy and Paste come back with a session,
// Copy and Paste together needs a selection.
TEST(MainFrameCommandStates, TheActiveViewSetsTheEditEntries)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("shell"));
    Halyard::TermSession* session = bed.window->GetActiveSession();
    ASSERT_TRUE(PumpUntil([&] { return session->IsConnected(); }));
    // Waits for the prompt so that there is text on the screen for Select All to pick up.
    ASSERT_TRUE(bed.AtPrompt()) << bed.Screen();
    session->RefreshMenus();
    EXPECT_TRUE(bed.Action("actionEditCopy")->isEnabled());
    EXPECT_TRUE(bed.Action("actionEditPaste")->isEnabled());
    EXPECT_FALSE(bed.Action("actionEditCopyPaste")->isEnabled()) << "nothing is selected";
    bed.Action("actionEditSelectAll")->trigger();
    // The entry is polled because the state may follow the selection with a delay.
    EXPECT_TRUE(PumpUntil([&] { return bed.Action("actionEditCopyPaste")->isEnabled(); }, 3000));
}

TEST(MainFrameCommandStates, ElapsedTimeAndCursorFollowTheActiveSessionWithoutAReport)
{
    // The flag is set before the window is built, so the elapsed time field is wanted from the
    // start.
    TerminalGlobals()->SetFlag("Show Elapsed Time", true);
    WindowBed bed;
    ASSERT_TRUE(bed.Open("shell"));
    Halyard::TermSession* session = bed.window->GetActiveSession();
    ASSERT_TRUE(PumpUntil([&] { return session->IsConnected(); }));
    // This is the last report the test asks for. From here on the fields have to change without
    // any call to RefreshMenus.
    session->RefreshMenus();
    // The connected time counts on by itself.
    QString elapsed = Field(bed.window, 5)->text();
    EXPECT_TRUE(PumpUntil([&] { return Field(bed.window, 5)->text() != elapsed; }, 4000)) << elapsed.toStdString();
    EXPECT_EQ(Field(bed.window, 5)->text().size(), 12);
    EXPECT_TRUE(Field(bed.window, 5)->text().contains(":"));
    // Host output moves the cursor down; the field follows.
    auto expected = [&] {
        // Computed anew at each poll, because the cursor may still be moving while the field
        // catches up. A position read once could already be out of date.
        return Halyard::CursorPositionText(true, true, session->GetCursorRow(), session->GetCursorColumn());
    };
    int row = session->GetCursorRow();
    session->Paste(U"echo; echo; echo; echo\r");
    // Each of the four echoes ends a line, so the cursor must come down by at least four rows. The
    // newline of the typed command can add another, hence >= and not ==.
    ASSERT_TRUE(PumpUntil([&] { return session->GetCursorRow() >= row + 4; }));
    EXPECT_TRUE(PumpUntil([&] { return Field(bed.window, 2)->text() == expected(); }, 3000))
        << Field(bed.window, 2)->text().toStdString() << " for " << expected().toStdString();
}

TEST(MainFrameCommandStates, CuaCopyPasteSwitchesTheEditKeysWithTheActiveSession)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("plain"));
    // The tab opened last is the active one, so the session with the option is in front when its
    // keys are checked.
    ASSERT_TRUE(bed.Open("cua"));
    Halyard::TermSession* cua = SessionAt(bed.window, 1);
    cua->Terminal().m_cuaCopyPaste.SetValue(true);
    cua->RefreshMenus();
    struct Case {
        const char* action;
        const char* plain;
        const char* withCua;
    };
    const Case cases[] = {{"actionEditCopy", "Ctrl+Ins, Ctrl+Shift+C", "Ctrl+C"},
                          {"actionEditPaste", "Shift+Ins, Ctrl+Shift+V", "Ctrl+V"},
                          {"actionEditSelectAll", "Ctrl+Shift+A", "Ctrl+A"},
                          {"actionEditFind", "", "Ctrl+F"}};
    auto keys = [&](const char* action) {
        QStringList texts;
        for (const QKeySequence& key : bed.Action(action)->shortcuts())
            texts << key.toString();
        // Joins the shortcuts in their order, so the order is compared too. An action without
        // shortcuts gives an empty text, which is what Find has in the plain session.
        return texts.join(", ").toStdString();
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys(c.action), c.withCua) << c.action;
    // The other tab brings the default keys back.
    bed.window->GetCentralArea()->ActivateSubWindow(qobject_cast<QMdiSubWindow*>(bed.window->GetTabs()[0]->parentWidget()));
    // First the session switch is awaited, then the keys separately, as the shortcuts may follow
    // the new active session a little later.
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetActiveSession() == SessionAt(bed.window, 0); }));
    EXPECT_TRUE(PumpUntil([&] { return std::all_of(std::begin(cases), std::end(cases), [&](const Case& c) { return keys(c.action) == c.plain; }); }))
        << "the default keys came back";
    // The wait above only tells that some keys were wrong. This loop repeats the comparison to
    // name the action.
    for (const Case& c : cases)
        EXPECT_EQ(keys(c.action), c.plain) << c.action;
}

TEST(MainFrameMenuFunctions, ScrollAndThemeCodesAreNoMenuFunctions)
{
    WindowBed bed;
    Halyard::MainFrameCommands* commands = bed.window->GetCommands();
    std::vector<int> refused;
    // Only codes expected to be refused are tried: 0 to 16, 69 to 81 and 150 to 160, 41 in all.
    // The others are menu functions, and calling them here could open dialogs or close the window.
    for (int code = 0; code <= 160; ++code)
        if ((code < 17 || (code > 68 && code < 82) || code > 149) && !commands->DoMenuFunction(code, nullptr))
            refused.push_back(code);
    std::vector<int> expected;
    for (int code = 0; code <= 160; ++code)
        if (code < 17 || (code > 68 && code < 82) || code > 149)
            expected.push_back(code);
    // Comparing the lists rather than a count makes a failure show which code was accepted, as it
    // is missing from the first list.
    EXPECT_EQ(refused, expected);
    // A disabled action answers true and does nothing.
    EXPECT_FALSE(bed.Action("actionFileDisconnect")->isEnabled());
    // The result tells whether the code is a menu function at all, not whether anything was done.
    EXPECT_TRUE(commands->DoMenuFunction(21, nullptr));
}

TEST(MainFrameMenuFunctions, AFunctionAimedAtAnInactiveTabActsThereAndTheActionsComeBack)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("first"));
    ASSERT_TRUE(bed.Open("second"));
    Halyard::TermSession* first = SessionAt(bed.window, 0);
    Halyard::TermSession* second = SessionAt(bed.window, 1);
    ASSERT_EQ(bed.window->GetActiveSession(), second);
    auto text = [](Halyard::TermSession* session) { return twtest::ScreenText(session->GetScreen()); };
    // A cleared screen may still hold spaces and line ends, so only other characters count as
    // text.
    auto blank = [&](Halyard::TermSession* session) {
        return text(session).find_first_not_of(" \n") == std::string::npos;
    };
    // Each shell prints a line of its own.
    for (Halyard::TermSession* session : {first, second}) {
        ASSERT_TRUE(PumpUntil([&] { return session->IsConnected(); }));
        // The shell works out the sum, so its output "mark-2" differs from the typed
        // "mark-$((1+1))". The echo of the command therefore cannot be mistaken for its output.
        session->Paste(U"echo mark-$((1+1))\r");
    }
    // Each marker printed and its shell's prompt after it, so nothing comes after the clear.
    auto done = [&](Halyard::TermSession* session) {
        // The row is tested for being empty before back() is called, which is undefined on an
        // empty string. The last character tells a root prompt, '#', from a user's, '$', and
        // either will do.
        std::string row = twtest::CursorRowText(session->GetScreen());
        return text(session).find("mark-2\n") != std::string::npos && !row.empty() && (row.back() == '#' || row.back() == '$');
    };
    ASSERT_TRUE(PumpUntil([&] { return done(first) && done(second); }, 60000)) << text(first) << text(second);

    // 47: Clear Screen, for the tab that is not the active one.
    EXPECT_TRUE(bed.window->GetCommands()->DoMenuFunction(47, first));
    EXPECT_TRUE(blank(first)) << text(first);
    // The active tab keeps its text, so the function went to the session it was given and not to
    // the one in front.
    EXPECT_FALSE(blank(second)) << text(second);
    EXPECT_EQ(bed.window->GetActiveSession(), second);
    // The menu's action reaches the active tab again.
    bed.Action("actionEditClearScreen")->trigger();
    // If the actions were still aimed at the first tab after DoMenuFunction, this would clear that
    // one again and leave the second full.
    EXPECT_TRUE(blank(second)) << text(second);
}

TEST(MainFrameMenuFunctions, DisconnectAimedAtAnInactiveTabEndsOnlyThatSession)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("first"));
    ASSERT_TRUE(bed.Open("second"));
    Halyard::TermSession* first = SessionAt(bed.window, 0);
    Halyard::TermSession* second = SessionAt(bed.window, 1);
    for (Halyard::TermSession* session : {first, second})
        ASSERT_TRUE(PumpUntil([&] { return session->IsConnected(); }));
    ASSERT_EQ(bed.window->GetActiveSession(), second);
    // The connection itself enables Disconnect, no other report needed.
    ASSERT_TRUE(PumpUntil([&] { return bed.Action("actionFileDisconnect")->isEnabled(); }, 3000));
    // 21: Disconnect, for the tab that is not the active one.
    EXPECT_TRUE(bed.window->GetCommands()->DoMenuFunction(21, first));
    EXPECT_TRUE(PumpUntil([&] { return !first->IsConnected(); }));
    // What the disconnect queued, which must leave the other tab be.
    twtest::UntilQueuedRan();
    // Checked only after the queued work has run, since a disconnect that reached the wrong tab
    // late would otherwise go unnoticed.
    EXPECT_TRUE(second->IsConnected());
    EXPECT_EQ(bed.window->GetActiveSession(), second);
}

TEST(MainFrameConnectBar, ReturnOpensATabCtrlReturnAWindowAndAnEmptyFieldNothing)
{
    WindowBed bed;
    // The connect bar is a widget action, and its default widget is the line edit that receives
    // the keys.
    auto* edit = qobject_cast<QLineEdit*>(bed.window->GetMenuBar()->QuickConnectAction()->defaultWidget());
    ASSERT_NE(edit, nullptr);
    // Windows are counted relative to this number, so the test does not depend on how many exist
    // when it starts.
    int windows = MainFrameWindow::Windows().size();

    QTest::keyClick(edit, Qt::Key_Return);
    // Gives a wrongly started connection the chance to show up before the counts are compared.
    twtest::UntilQueuedRan();
    EXPECT_EQ(bed.window->GetSessionCount(), 0);
    EXPECT_EQ(MainFrameWindow::Windows().size(), windows);

    QTest::keyClicks(edit, "raw://127.0.0.1:9");
    QTest::keyClick(edit, Qt::Key_Return);
    // Only the tab is awaited, not a connection, so it does not matter whether anything listens at
    // that address.
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 1; }));
    // The field must be empty again, or the address typed next would be appended to this one.
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(MainFrameWindow::Windows().size(), windows);

    QTest::keyClicks(edit, "raw://127.0.0.1:9");
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([&] { return MainFrameWindow::Windows().size() == windows + 1; }));
    // The first window still has just its one tab, so Ctrl+Return put the session in the new
    // window and not in both.
    EXPECT_EQ(bed.window->GetSessionCount(), 1);
    MainFrameWindow* other = MainFrameWindow::Windows().last();
    EXPECT_EQ(other->GetSessionCount(), 1);
    // The test deletes this window itself, because it was opened by the connect bar and not
    // through the bed.
    delete other;
    twtest::UntilQueuedRan();
}

}  // namespace

namespace {

TEST(WindowNumbers, SessionsAnswerTheirWindowsNumberAndNoneOnceTheirTabIsGone)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("one"));
    ASSERT_TRUE(bed.Open("two"));
    auto* other = new MainFrameWindow(true, 0);
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", "three"));
    VReportMessageParams report;
    ASSERT_TRUE(other->OpenSession(config.Get(), report));
    uint32_t first = Halyard::GetSessionWindowNumber(SessionAt(bed.window, 0));
    EXPECT_NE(first, 0u);
    // The number belongs to the window, so two tabs of one window answer the same one.
    EXPECT_EQ(Halyard::GetSessionWindowNumber(SessionAt(bed.window, 1)), first);
    EXPECT_EQ(first, bed.window->GetWindowNumber());
    uint32_t second = Halyard::GetSessionWindowNumber(SessionAt(other, 0));
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    // Zero means no window, which is why the real numbers above are first checked to differ from
    // it.
    EXPECT_EQ(Halyard::GetSessionWindowNumber(nullptr), 0u);

    // A session whose view went answers none.
    Halyard::TermSession* held = SessionAt(other, 0);
    // Deleting the window would otherwise be free to destroy the session, and the query below
    // would use a dangling pointer. Release at the end gives this reference back.
    held->AddRef();
    delete other;
    twtest::UntilQueuedRan();
    EXPECT_EQ(Halyard::GetSessionWindowNumber(held), 0u);
    held->Release();
}

// The process's event trace: what happened since `from` (a total count), oldest first.
std::vector<std::pair<uint32_t, uint32_t>> TraceSince(uint64_t from)
{
    Halyard::DebugEventTrace& trace = Halyard::GetDebugEventTrace();
    // Expects from to be a count read earlier. A larger value than the present total would wrap
    // around, as the subtraction is unsigned.
    size_t fresh = size_t(trace.GetTotalCount() - from);
    size_t held = trace.GetHeldCount();
    std::vector<std::pair<uint32_t, uint32_t>> events;
    // Starts at the first event that is new. With 64 events held and 10 new ones it reads 54 to
    // 63. If 80 are new but only 64 held, it starts at 0 and the oldest 16 are missing from the
    // result.
    for (size_t i = held > fresh ? held - fresh : 0; i < held; ++i) {
        uint32_t kind = 0, id = 0;
        if (trace.GetEvent(i, kind, id))
            events.push_back({kind, id});
    }
    return events;
}

TEST(WindowNumbers, TheTraceNamesEachWindowAndTheWindowOfEachSession)
{
    using Trace = Halyard::DebugEventTrace;
    WindowBed bed;
    // Read after the bed has built its own window, so that window's creation is not among the
    // events compared.
    uint64_t start = Halyard::GetDebugEventTrace().GetTotalCount();
    auto* other = new MainFrameWindow(true, 0);
    // The number is kept because it is needed for the comparison after the window has been
    // deleted.
    uint32_t number = other->GetWindowNumber();
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", "traced"));
    VReportMessageParams report;
    ASSERT_TRUE(other->OpenSession(config.Get(), report));
    Halyard::TermSession* session = SessionAt(other, 0);
    ASSERT_TRUE(PumpUntil([&] { return session->IsConnected(); }));
    session->Paste(U"exit\r");
    ASSERT_TRUE(PumpUntil([&] { return !session->IsConnected(); }));
    // The shell's end is handled completely before the window goes, so the disconnect is recorded
    // ahead of the window's destruction.
    twtest::UntilQueuedRan();
    delete other;
    twtest::UntilQueuedRan();
    using Event = std::pair<uint32_t, uint32_t>;
    std::vector<Event> expected = {{Trace::kFrameCreated, number},
                                   {Trace::kSessionConnecting, number},
                                   {Trace::kSessionDisconnected, number},
                                   {Trace::kFrameDestroyed, number}};
    // The whole list is compared, so an extra event, a missing one or a changed order fails as
    // well as a wrong number.
    EXPECT_EQ(TraceSince(start), expected);
    EXPECT_NE(number, bed.window->GetWindowNumber());
}

}  // namespace
