/*
 * Turns the pane's layout and focus callbacks into steps that the derived window carries out. A
 * layout change comes as a pair: the first callback notes the pane's visibility and has the
 * terminal's size held, the second clears the note and refits the window. Focus goes through
 * m_focusLocation, set at placement and read by RestoreFocus().
 */
#include "halyard/mainframe/window_session_manager_base.h"

#include "options/helpers/command_shortcuts.h"

namespace Halyard {

void WindowSessionManagerBase::OnConnectViewLayoutChanging()
{
    // Only ever raises the flag, so a repeated call with the pane already gone keeps the earlier
    // answer.
    if (IsPaneVisible())
        m_paneWasVisible = true;
    HoldTerminalSize();
}

void WindowSessionManagerBase::OnConnectViewLayoutChanged(bool keepSize)
{
    m_paneWasVisible = false;
    // An empty window has no terminal for a hide to be measured against.
    if (HasSessions())
        m_paneHideMode = IsPaneAutoHide() ? 1 : 0;
    if (!keepSize)
        FitWindowToTerminal();
    if (!IsTabbedMode())
        ArrangeSubWindows();
}

int WindowSessionManagerBase::OnConnectViewPlacement(QWidget* widget)
{
    m_focusLocation = IsPane(widget) ? kFocusSessionManager : kFocusSessionWindow;
    return m_focusLocation;
}

void WindowSessionManagerBase::RestoreFocus()
{
    // A focus the user put elsewhere stays there.
    if (m_focusLocation != kFocusSessionManager)
        return;
    // Reset first, so a repeated call returns early.
    m_focusLocation = kFocusSessionWindow;
    FocusSessionWindow();
}

void WindowSessionManagerBase::GotoConnectBar()
{
    if (IsConnectBarShown() && !ConnectBarHasFocus())
        FocusConnectBar();
    else
        FocusSessionWindow();
}

QKeySequence WindowSessionManagerBase::GetCommandShortcut(int code)
{
    QList<QKeySequence> keys = code > 0 ? GetShortcutForCommand(uint32_t(code), 0) : QList<QKeySequence>();
    return keys.isEmpty() ? QKeySequence() : keys.first();
}

}  // namespace Halyard
