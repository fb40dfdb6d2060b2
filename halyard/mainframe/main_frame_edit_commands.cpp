// The Edit commands that follow the keyboard focus: Copy and Paste reach
// the active view, or the session manager pane while it has the focus; in
// the command window its own keys do the editing. The two "Go to" items
// move the focus and name where it goes next. Send Break and Reset act on
// the command session.
#include "halyard/mainframe/main_frame_window.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>

#include "foundation/reports/report_message.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/command_window.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/main_frame_focus.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/window_session_manager.h"
#include "halyard/emulation/terminal_emulator.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "options/session_manager/connect_view.h"
#include "widgets/mdi/client_area.h"

namespace Halyard {

namespace {

const uint32_t kTextGotoCommandWindow = 0x61000320;   // "&Go to Command Window"
const uint32_t kTextGotoSessionWindow = 0x61000321;   // "Go &to Session Window"
const uint32_t kTextGotoSessionManager = 0x61000322;  // "Go &to Session Manager"
// The session manager's edit commands.
const int kPaneCopy = 1;
const int kPanePaste = 2;

bool Holds(QWidget* outer, QWidget* inner)
{
    return outer && inner && (outer == inner || outer->isAncestorOf(inner));
}

CommandWindow* CommandPaneOf(MainFrameWindow* window) { return window->findChild<CommandWindow*>(); }

QWidget* SessionPaneOf(MainFrameWindow* window)
{
    MainFrameCommands* commands = window->GetCommands();
    return commands && commands->GetSessionManager() ? commands->GetSessionManager()->GetConnectView() : nullptr;
}

TermView* ActiveView(MainFrameWindow* window)
{
    return window->GetCentralArea() ? ViewOfFrame(window->GetCentralArea()->GetActiveSubWindow()) : nullptr;
}

// Where the focus settled, kept for when it must come back: only the three
// places count, a toolbar or the connect bar's entry leaves it as it was.
void NoteFocusLocation(MainFrameWindow* window, QWidget* now)
{
    WindowSessionManager* sessions = window->GetCommands() ? window->GetCommands()->GetSessionManager() : nullptr;
    if (!sessions)
        return;
    EditFocus focus = EditFocusOf(window);
    if (focus == EditFocus::kCommandWindow)
        sessions->SetFocusLocation(kFocusCommandWindow);
    else if (focus == EditFocus::kSessionManager)
        sessions->SetFocusLocation(kFocusSessionManager);
    else if (qobject_cast<TermView*>(now))
        sessions->SetFocusLocation(kFocusSessionWindow);
}

}  // namespace

void FocusActiveSession(MainFrameWindow* window)
{
    window->activateWindow();
    if (TermView* view = ActiveView(window))
        view->setFocus();
    else
        window->setFocus();
}

EditFocus EditFocusOf(MainFrameWindow* window)
{
    QWidget* focus = QApplication::focusWidget();
    CommandWindow* command = CommandPaneOf(window);
    if (command && command->isVisible() && Holds(command, focus))
        return EditFocus::kCommandWindow;
    QWidget* pane = SessionPaneOf(window);
    if (pane && pane->isVisible() && Holds(pane, focus))
        return EditFocus::kSessionManager;
    return EditFocus::kSessionWindow;
}

void RefreshGotoTexts(MainFrameWindow* window)
{
    MainMenuBar* bar = window->GetMenuBar();
    EditFocus focus = EditFocusOf(window);
    if (QAction* command = bar->Action("actionGotoCommandSessionWindow")) {
        command->setEnabled(true);
        command->setText(MenuText(focus == EditFocus::kCommandWindow ? kTextGotoSessionWindow
                                                                     : kTextGotoCommandWindow));
    }
    if (QAction* manager = bar->Action("actionGotoSessionManager")) {
        WindowSessionManager* sessions =
            window->GetCommands() ? window->GetCommands()->GetSessionManager() : nullptr;
        manager->setEnabled(sessions && sessions->IsAvailable());
        manager->setText(MenuText(focus == EditFocus::kSessionManager ? kTextGotoSessionWindow
                                                                      : kTextGotoSessionManager));
    }
}

void FollowEditFocus(MainFrameWindow* window)
{
    RefreshGotoTexts(window);
    // A pane that shows itself a moment later is named right when the menu opens.
    QObject::connect(window->GetMenuBar()->Menu("menuEdit"), &QMenu::aboutToShow, window,
                     [window] { RefreshGotoTexts(window); });
    QObject::connect(qApp, &QApplication::focusChanged, window, [window](QWidget*, QWidget* now) {
        if (!now || now->window() != window)
            return;
        NoteFocusLocation(window, now);
        RefreshGotoTexts(window);
        // Outside the terminal the focused pane takes the edit keys itself.
        if (MainFrameCommands* commands = window->GetCommands())
            commands->ApplyEditShortcuts(EditFocusOf(window) == EditFocus::kSessionWindow);
    });
}

void MainFrameWindow::RouteEditCommand(int paneCommand, void (TermView::*viewCommand)())
{
    switch (EditFocusOf(this)) {
    case EditFocus::kSessionManager:
        ConnectViewEditCommand(SessionPaneOf(this), paneCommand);
        break;
    case EditFocus::kCommandWindow:
        break;
    case EditFocus::kSessionWindow:
        if (TermView* view = ViewOfFrame(SubWindowOf(GetCommandSession())))
            (view->*viewCommand)();
        break;
    }
}

void MainFrameWindow::OnEditCopy() { RouteEditCommand(kPaneCopy, &TermView::OnEditCopy); }
void MainFrameWindow::OnEditPaste() { RouteEditCommand(kPanePaste, &TermView::OnEditPaste); }

void MainFrameWindow::OnEditSendBreak()
{
    if (TermSession* session = GetCommandSession())
        session->ExecuteFunction(kFunctionTnBreak);
}

void MainFrameWindow::OnEditReset()
{
    TermSession* session = GetCommandSession();
    if (!session || session->IsLocked() || !session->GetEmulator())
        return;
    session->GetEmulator()->ResetTerminal();
    if (TermView* view = ViewOfFrame(SubWindowOf(session)))
        view->InvalidateAll();
}

void MainFrameWindow::OnPopupOpenUrl()
{
    if (TermView* view = ActiveView(this))
        view->OnPopupOpenURL();
}

void MainFrameWindow::OnGotoCommandSessionWindow()
{
    bool inCommand = EditFocusOf(this) == EditFocus::kCommandWindow;
    activateWindow();
    CommandWindow* pane = CommandPaneOf(this);
    if (inCommand || !pane) {
        FocusActiveSession(this);
    } else {
        if (!pane->isVisible())
            m_menuBar->Action("actionViewCommandWindow")->trigger();
        pane->GetCommandEdit()->setFocus();
    }
    RefreshGotoTexts(this);
}

void MainFrameWindow::OnGotoSessionManager()
{
    WindowSessionManager* sessions = m_commands ? m_commands->GetSessionManager() : nullptr;
    if (!sessions || !sessions->IsAvailable())
        return;
    if (EditFocusOf(this) == EditFocus::kSessionManager) {
        FocusActiveSession(this);
    } else {
        if (!sessions->IsShown())
            sessions->Toggle();
        activateWindow();
        ConnectViewFocus(sessions->GetConnectView());
    }
    RefreshGotoTexts(this);
}

void MainFrameWindow::OnGotoConnectBar()
{
    if (WindowSessionManager* sessions = m_commands ? m_commands->GetSessionManager() : nullptr)
        sessions->GotoConnectBar();
}

}  // namespace Halyard
