// File > Log Session and Raw Log Session: the command session's log starts
// or stops (the log asks for its file when the session names none); without
// any session the window prepares one from "Default" that the next tab
// takes, or drops the one it prepared.
#include "halyard/mainframe/main_frame_window.h"

#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/runtime/connect_arguments.h"
#include "halyard/session/term_session_hooks.h"
#include "halyard/session/term_session_qt.h"
#include "widgets/dialogs/message_box.h"

namespace Halyard {

void MainFrameWindow::OnLogSession() { ToggleSessionLog(false); }
void MainFrameWindow::OnRawLogSession() { ToggleSessionLog(true); }

void MainFrameWindow::ToggleSessionLog(bool raw)
{
    VReportMessageParams report;
    if (TermSession* session = GetCommandSession()) {
        if (!session->ToggleLog(raw, report) && report.GetCode())
            VReportMessageBox(this, report, kBoxIconWarning, nullptr);
    } else if (m_pendingLog) {
        m_pendingLog->Close();
        m_pendingLog.reset();
    } else if (SessionLogFactory factory = GetSessionLogFactory()) {
        VUnknownPointer<SessionConfig> defaults(LoadStoredSession("Default"));
        if (defaults)
            m_pendingLog.reset(factory(nullptr, defaults.Get(), raw, report));
        if (!m_pendingLog && report.GetCode())
            VReportMessageBox(this, report, kBoxIconWarning, nullptr);
    }
    if (m_commands)
        m_commands->Refresh();
}

void MainFrameWindow::HandPendingLogTo(TermSession* session)
{
    if (m_pendingLog && session && IsTabbedArrangement())
        session->SetSessionLog(m_pendingLog.release());
}

}  // namespace Halyard
