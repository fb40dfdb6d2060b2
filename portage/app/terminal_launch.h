// Starting the terminal client on the session of the active window, with
// the same configuration folder: a saved session by its path, an unsaved
// one by its connection. The process gets an argument list, each value one
// argument (a quote in a user or firewall name cannot add switches), and
// never a password: the terminal client asks for it when it connects.
#pragma once

#include <QStringList>

#include "foundation/text/vstring.h"

class QWidget;
class SessionConfig;

const uint32_t kTerminalClientNotStarted = 0xE105000A;

// What the launch asks of the main window.
class ITerminalLaunchHost {
public:
    virtual ~ITerminalLaunchHost() = default;
    virtual bool IsLocalWindowActive() = 0;
    // The session of the active session window (no reference added), or null.
    virtual SessionConfig* GetActiveSessionConfig() = 0;
    virtual QWidget* GetLaunchParent() = 0;
    virtual VString GetConfigurationFolder() = 0;
};

// "/F" folder, then "/T" when in a tab and "/S" path when a path is given.
QStringList TerminalArgumentsForSession(const VString& folder, const VString& sessionPath, bool inTab);
// "/F" folder, "/Firewall=name", "/T", "/L" user, "/P" port (SFTP only), the
// host last; a part without its value is left out.
QStringList TerminalArgumentsForConnection(const VString& folder, SessionConfig& session, bool inTab);

// False when nothing was started; a missing terminal client is shown in a
// box without a parent, a start that fails over the host's window.
bool LaunchTerminalClientWithSession(ITerminalLaunchHost& host, const VString& sessionPath);
bool LaunchTerminalClientWithConnection(ITerminalLaunchHost& host, SessionConfig& session);
// The menu command: nothing unless both clients are installed; the active
// session window's session when the terminal client can use it, else the
// configuration folder alone.
void LaunchTerminalClientFromWindow(ITerminalLaunchHost& host);
