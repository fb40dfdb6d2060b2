// The panes and bars of the main window: view toggles, focus moves between
// the session manager, the transfer queue, the connect bar and the active
// window, and the connect bar's Return.
#include "portage/mainframe/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <QToolBar>
#include <QWidgetAction>

#include "config/model/global_config.h"
#include "portage/mainframe/main_frame_commands.h"
#include "portage/transfers/transfer_queue_frame.h"
#include "portage/transfers/transfer_queue_view.h"
#include "widgets/mdi/client_area.h"
#include "widgets/widgets/line_edit.h"
#include "options/session_manager/connect_view.h"

void MainFrame::OnViewToolbar()
{
    ToggleToolbar();
}

void MainFrame::OnViewConnectBar()
{
    ToggleConnectBar();
}

void MainFrame::OnViewStatusBar()
{
    ToggleStatusBar();
}

void MainFrame::OnViewLocalWindow()
{
    ToggleLocalWindow();
}

void MainFrame::OnViewTransferQueue()
{
    ToggleTransferQueue();
}

void MainFrame::OnViewSessionManager()
{
    ToggleSessionManager();
}

bool MainFrame::IsTransferQueueShown()
{
    // Answers from the option, not from the widget, so the two must be kept in step;
    // ShowTransferQueue does that when hiding is refused.
    return GetGlobal()->GetFlag("Show Transfer Queue Window");
}

QWidget* MainFrame::GetTransferQueueWindow()
{
    return m_queue;
}

QWidget* MainFrame::GetCompanionDockWidget()
{
    return m_queue;
}

// The toggle may already have cleared the option when the queue refuses to hide. Without setting
// it again, IsTransferQueueShown would deny a queue that is still on screen.
void MainFrame::ShowTransferQueue(bool show)
{
    // A queue that runs transfers stays; the option follows what shows.
    if (!m_queue->SetQueueShown(show))
        GetGlobal()->SetFlag("Show Transfer Queue Window", true);
    RelabelGotoActions();
}

void MainFrame::ShowToolbar(bool show)
{
    m_toolbar->setVisible(show);
}

void MainFrame::ShowConnectBar(bool show)
{
    // A widget in a tool bar is shown and hidden through its action, not by its own setVisible().
    m_barAction->setVisible(show);
}

void MainFrame::ShowStatusBar(bool show)
{
    statusBar()->setVisible(show);
}

void MainFrame::SetTitle(const char* text)
{
    setWindowTitle(QString::fromUtf8(text ? text : ""));
}

void MainFrame::UpdateSessionManager()
{
    UpdateSessionManagerBase();
    RelabelGotoActions();
}

void MainFrame::DeleteObject(QWidget* object)
{
    // The object is gone at once, not at the next turn of the event loop, so this must not be
    // reached from one of its own handlers.
    delete object;
}

VString MainFrame::GetConnectBarText()
{
    // Before the edit exists the text is simply empty.
    return m_barEdit ? VString(m_barEdit->text().toUtf8().constData()) : VString();
}

void MainFrame::ClearConnectBar()
{
    if (m_barEdit)
        m_barEdit->clear();
}

bool MainFrame::IsConnectBarVisible()
{
    // isVisible() is also false while a parent, such as the main window, is hidden.
    return m_barEdit && m_barEdit->isVisible();
}

bool MainFrame::ConnectBarHasFocus()
{
    return m_barEdit && m_barEdit->hasFocus();
}

void MainFrame::FocusConnectBar()
{
    m_barEdit->setFocus(Qt::ShortcutFocusReason);
}

void MainFrame::FocusActiveChild()
{
    // The window is activated first, since focus given inside an inactive window takes effect only
    // once that window becomes active.
    activateWindow();
    auto* frame = qobject_cast<ChildFrame*>(m_area->GetActiveSubWindow());
    // The focus goes to the first that exists: the active view, the content widget, the child
    // frame, and the main window when no child frame is active. The area is recorded as the child
    // window in every case.
    QWidget* target = this;
    if (frame)
        target = frame->GetActiveView() ? frame->GetActiveView()
                                        : frame->GetContentWidget() ? frame->GetContentWidget() : frame;
    target->setFocus(Qt::OtherFocusReason);
    SetFocusArea(kFocusChildWindow);
}

void MainFrame::FocusMainWindow()
{
    setFocus(Qt::OtherFocusReason);
}

void MainFrame::OnEditGotoTransferSessionWindow()
{
    activateWindow();
    QWidget* view = m_queue->GetView();
    // Works as a switch: from the focused queue it leads back to the active window, from elsewhere
    // into the queue.
    if (view && view->isVisible() && view->hasFocus()) {
        FocusActiveChild();
    } else {
        // The view command toggles, so it may run only while the option is off; otherwise it would
        // hide the queue just asked for.
        if (!GetGlobal()->GetFlag("Show Transfer Queue Window"))
            OnViewTransferQueue();
        if (view) {
            view->setFocus(Qt::ShortcutFocusReason);
            SetFocusArea(kFocusTransferQueue);
        }
    }
    RelabelGotoActions();
}

void MainFrame::OnEditGotoSessionManager()
{
    if (!IsSessionManagerAvailable())
        return;
    activateWindow();
    // The same switch as for the transfer queue, between the pane and the active window.
    if (ConnectViewHasFocus(GetConnectView(), true)) {
        FocusActiveChild();
    } else {
        if (!GetGlobal()->GetFlag("Show Session Manager"))
            OnViewSessionManager();
        // The pane is asked for again rather than kept from above, since showing the session
        // manager may have created it.
        ConnectViewFocus(GetConnectView());
        SetFocusArea(kFocusSessionManager);
    }
    RelabelGotoActions();
}

void MainFrame::OnGotoSessionFilter()
{
    if (!IsSessionManagerAvailable())
        return;
    activateWindow();
    // Unlike the switch above, a second call stays in the filter and does not lead back to the
    // active window.
    if (!GetGlobal()->GetFlag("Show Session Manager"))
        OnViewSessionManager();
    ConnectViewFocusFilter(GetConnectView());
}

void MainFrame::OnOpenSessionManager()
{
    if (!IsSessionManagerAvailable())
        return;
    activateWindow();
    if (!GetGlobal()->GetFlag("Show Session Manager")) {
        // Sets the option outright instead of toggling it, then lets the update bring the pane in
        // line. The update has to come before the focus call, which needs the pane.
        GetGlobal()->SetFlag("Show Session Manager", true);
        UpdateSessionManager();
    }
    ConnectViewFocus(GetConnectView());
}

void MainFrame::OnFileConnectGroup()
{
    // Falls back to the application's own connect command where there is no session manager.
    if (IsSessionManagerAvailable())
        OnOpenSessionManager();
    else
        GetCommands()->OnFileConnect();
}

void MainFrame::OnUpdateOpenSessionManager()
{
    m_sessionManagerAction->setEnabled(IsSessionManagerAvailable());
}

bool MainFrame::IsFocusInConnectBar()
{
    return IsConnectBarVisible() && ConnectBarHasFocus();
}

void MainFrame::OnGotoConnectBar()
{
    activateWindow();
    MainFrameBase::GotoConnectBar();
}

void MainFrame::OnEditSessionInConnectView()
{
    // Goes by the recorded focus area, not by which widget has the focus at this moment.
    if (GetFocusArea() == kFocusSessionManager)
        ConnectViewEditSession(GetConnectView());
}

void MainFrame::OnQuickConnectProcessText()
{
    // On failure the focus returns to the bar, so the text can be corrected and entered again.
    if (!ProcessConnectBar())
        FocusConnectBar();
}
