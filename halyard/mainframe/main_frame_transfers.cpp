// The window's Transfer sends. Each runs on the session files were dropped
// on (the drop menu), else on the command session; the session's file
// commands decide between the dropped files and asking for them.
#include "halyard/mainframe/main_frame_window.h"

#include <memory>

#include "halyard/mainframe/command_states.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/session/session_file_commands.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/tftp/tftp_app.h"
#include "halyard/tftp/tftp_server.h"
#include "halyard/transfers/session_transfer_commands.h"
#include "halyard/transfers/zmodem_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"

namespace Halyard {

namespace {

const char kCommandsName[] = "transferCommands";

// A session's file commands live with its view, so that the last file sent
// is remembered for the tab's life and the choosers open over the view.
class ViewTransferCommands : public QObject {
public:
    explicit ViewTransferCommands(TermView* view)
        : QObject(view), chooser_(view), commands_(view->GetSession(), chooser_)
    {
        setObjectName(kCommandsName);
    }
    SessionFileCommands& Commands() { return commands_; }

private:
    DialogTransferChooser chooser_;
    SessionFileCommands commands_;
};

SessionFileCommands* CommandsOf(TermView* view)
{
    if (!view || !view->GetSession())
        return nullptr;
    QObject* found = view->findChild<QObject*>(kCommandsName, Qt::FindDirectChildrenOnly);
    auto* held = static_cast<ViewTransferCommands*>(found);
    if (!held)
        held = new ViewTransferCommands(view);
    return &held->Commands();
}

void RunOnTransferSession(const MainFrameWindow& window, void (SessionFileCommands::*command)())
{
    TermSession* session = window.GetTransferSession();
    for (TermViewTab* tab : window.GetTabs())
        if (tab->GetView()->GetSession() == session) {
            if (SessionFileCommands* commands = CommandsOf(tab->GetView()))
                (commands->*command)();
            return;
        }
}

}  // namespace

void MainFrameWindow::OnTransferSendAscii() { RunOnTransferSession(*this, &SessionFileCommands::SendAscii); }

void MainFrameWindow::OnTransferSendBinary() { RunOnTransferSession(*this, &SessionFileCommands::SendBinary); }

void MainFrameWindow::OnTransferSendXmodem() { RunOnTransferSession(*this, &SessionFileCommands::SendXmodem); }

void MainFrameWindow::OnTransferSendYmodem() { RunOnTransferSession(*this, &SessionFileCommands::SendYmodem); }

void MainFrameWindow::OnTransferSendKermit() { RunOnTransferSession(*this, &SessionFileCommands::SendKermit); }

void MainFrameWindow::OnTransferReceiveAscii()
{
    RunOnTransferSession(*this, &SessionFileCommands::ReceiveAscii);
    // The toggle shows whether a capture runs, also after a cancelled dialog.
    if (m_commands)
        m_commands->Refresh();
}

void MainFrameWindow::OnTransferReceiveXmodem() { RunOnTransferSession(*this, &SessionFileCommands::ReceiveXmodem); }

void MainFrameWindow::OnTransferReceiveYmodem() { RunOnTransferSession(*this, &SessionFileCommands::ReceiveYmodem); }

void MainFrameWindow::OnTransferReceiveKermit() { RunOnTransferSession(*this, &SessionFileCommands::ReceiveKermit); }

void MainFrameWindow::OnTransferZmodemUploadList()
{
    // With Start Upload pressed the host's receiver gets the list at once.
    if (TermSession* session = GetTransferSession())
        EditZmodemUploadList(session);
    if (m_commands)
        m_commands->Refresh();
}

void MainFrameWindow::OnTransferStartZmodemUpload()
{
    // The receiver the host starts takes the dropped files, else the upload list.
    if (TermSession* session = GetTransferSession())
        StartZmodemUpload(session);
}

void MainFrameWindow::OnTransferTftpServer()
{
    ToggleTftpServerFromMenu();
    // One server serves the process: every window's item follows it.
    bool running = IsTftpServerRunning();
    for (MainFrameWindow* window : Windows()) {
        window->GetMenuBar()->Action("actionTransferTftpServer")->setText(
            MenuText(running ? kTextStopTftpServer : kTextStartTftpServer));
        if (MainFrameCommands* commands = window->GetCommands())
            commands->SetTftpRunning(running);
    }
}

}  // namespace Halyard
