/*
 * Builds the argument list for the terminal client and starts it, after checking that the client
 * is installed. LaunchTerminalClientFromWindow picks between a saved session's path, the
 * connection values of the default session and the configuration folder alone. The two launch
 * functions take the folder and the parent window from the host and read the tab option at the
 * time of the launch.
 */
#include "portage/app/terminal_launch.h"

#include "config/model/connect_config.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/sibling_programs.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "options/sibling_launch.h"

namespace {

bool OpenInTab()
{
    return ::GetGlobalConfig()->GetFlag("Open Sessions In Tab");
}

bool TerminalClientFound()
{
    // A missing client is reported here, so callers just return false and add no message of their
    // own.
    if (IsTerminalClientInstalled())
        return true;
    VReportMessageParams message(kTerminalClientNotStarted);
    VReportMessageBoxNoParent(message, kBoxOk | kBoxIconWarning, nullptr);
    return false;
}

}  // namespace

QStringList TerminalArgumentsForSession(const VString& folder, const VString& sessionPath, bool inTab)
{
    QStringList arguments{"/F", ToQString(folder)};
    // Without a path the tab switch is left out too, even when inTab is true.
    if (sessionPath.IsEmpty())
        return arguments;
    if (inTab)
        arguments << "/T";
    arguments << "/S" << ToQString(sessionPath);
    return arguments;
}

QStringList TerminalArgumentsForConnection(const VString& folder, SessionConfig& session, bool inTab)
{
    // With folder /cfg, firewall corp, a tab, user ann and SFTP on port 2222 the list is /F, /cfg,
    // /Firewall=corp, /T, /L, ann, /P, 2222, then the host. The firewall shares one argument with
    // its switch; the other values follow theirs as separate arguments.
    QStringList arguments{"/F", ToQString(folder)};
    IConnectConfig* transfer = session.GetTransferConnectConfig();
    IConnectConfig* terminal = session.GetTerminalConnectConfig();
    VString firewall = transfer ? transfer->GetFirewallName() : VString();
    // The model answers "None" for no firewall.
    if (!firewall.IsEmpty() && firewall.CompareNoCase("None") != 0)
        arguments << "/Firewall=" + ToQString(firewall);
    if (inTab)
        arguments << "/T";
    VString user = transfer ? transfer->GetUserName() : VString();
    if (!user.IsEmpty())
        arguments << "/L" << ToQString(user);
    // SFTP runs over SSH, so its port can serve a terminal connection as well. The port of another
    // transfer protocol would lead the terminal client to the wrong service.
    if (transfer && session.GetTransferProtocolName().CompareNoCase("SFTP") == 0)
        arguments << "/P" << QString::number(transfer->GetPort());
    arguments << (terminal ? ToQString(terminal->GetHostName()) : QString());
    return arguments;
}

bool LaunchTerminalClientWithSession(ITerminalLaunchHost& host, const VString& sessionPath)
{
    if (!TerminalClientFound())
        return false;
    return LaunchTerminalClient(host.GetLaunchParent(),
                                TerminalArgumentsForSession(host.GetConfigurationFolder(), sessionPath, OpenInTab()));
}

bool LaunchTerminalClientWithConnection(ITerminalLaunchHost& host, SessionConfig& session)
{
    if (!TerminalClientFound())
        return false;
    return LaunchTerminalClient(host.GetLaunchParent(),
                                TerminalArgumentsForConnection(host.GetConfigurationFolder(), session, OpenInTab()));
}

void LaunchTerminalClientFromWindow(ITerminalLaunchHost& host)
{
    if (!AreBothClientsInstalled())
        return;
    // While the local window is active the session counts as none, and the client starts with the
    // configuration folder alone. The same happens for a session that cannot connect a terminal.
    SessionConfig* session = host.IsLocalWindowActive() ? nullptr : host.GetActiveSessionConfig();
    if (session && session->CanConnectTerminal()) {
        // The default session's path would not carry the values of this connection, so they are
        // passed as arguments. Other sessions are named by their path and the client reads the
        // rest itself.
        if (session->IsDefaultSession())
            LaunchTerminalClientWithConnection(host, *session);
        else
            LaunchTerminalClientWithSession(host, session->GetSessionPath());
        return;
    }
    LaunchTerminalClientWithSession(host, VString());
}
