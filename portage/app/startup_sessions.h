// Every way a session window is opened: the connect dialog or the docked
// session manager, quick connect, the recent-file list, File > Open URL, and
// at start the command line, the auto session or the remembered sessions.
// The logic lives here; the main window and the application answer the
// small interfaces below.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class QObject;
class QWidget;
class SessionConfig;
class TransferCommandLine;
class VRecentFileList;

// Sessions, each with one reference.
using HeldSessions = std::vector<VUnknownPointer<SessionConfig>>;

const uint32_t kSessionNotFound = 0xE13D0030;
const uint32_t kSessionProtocolUnusable = 0xE13D002E;
const uint32_t kSessionsNotStarted = 0xA105000B;

// What opening a session asks of the application and its main window.
class ISessionOpenHost {
public:
    virtual ~ISessionOpenHost() = default;
    // The parent of boxes and dialogs; null before the main window exists.
    virtual QWidget* GetMainWindowWidget() = 0;
    // A session window on the session, its log told the description; false
    // when none was made or it did not start.
    virtual bool CreateSessionWindow(SessionConfig& session, const VString& description) = 0;
    // False when the user cancelled the question for a missing host.
    virtual bool PromptForHostname(SessionConfig& session) = 0;
    // Read by the next session window: the transfer type for a start path
    // that is a file; -1 for none.
    virtual void SetPendingConnectionHint(int hint) = 0;
    virtual void NotifyStateChanged() = 0;
    virtual void ActivateMainWindow() = 0;
    // The docked session manager.
    virtual bool HasSessionManagerPane() = 0;
    virtual bool IsSessionManagerPaneVisible() = 0;
    virtual bool SessionManagerPaneHasFocus() = 0;
    virtual void FocusSessionManagerPane() = 0;
    // The folder of the pane's current item ("" for the top).
    virtual VString GetSessionManagerFolder() = 0;
    // The recent-file list; null while there is none.
    virtual VRecentFileList* GetRecentFileList() = 0;
    virtual void CreateRecentFileList() = 0;
    // Start-up only: the stock icons, the local window, and the main window
    // placed from "MainFrame Window Size" (a stored maximised state wins)
    // and shown in `showCommand` (0 hidden, 1 normal, 2 minimised, 3
    // maximised).
    virtual bool LoadStockIcons() = 0;
    virtual void PlaceAndShowMainWindow(int showCommand) = 0;
    virtual bool OpenLocalWindowAtStart() = 0;
};

// The dialogs the opening runs, in the real program those of the session
// manager library and the Open URL dialog.
class ISessionDialogs {
public:
    virtual ~ISessionDialogs() = default;
    // 1 (OK) with the sessions chosen, in order.
    // `dockable`: the docked session manager may be shown instead, which
    // answers Cancel and connects later by itself.
    virtual int RunConnect(bool dockable, QWidget* parent, HeldSessions& chosen) = 0;
    // 1 with a new session (one reference).
    virtual int RunQuickConnect(const VString& folder, QWidget* parent, SessionConfig*& session) = 0;
    virtual int RunOpenUrl(QWidget* parent, VString& text) = 0;
};
ISessionDialogs& GetLibrarySessionDialogs();

class SessionOpener {
public:
    SessionOpener(ISessionOpenHost& host, ISessionDialogs& dialogs = GetLibrarySessionDialogs())
        : m_host(host), m_dialogs(dialogs)
    {
    }

    // True when a session window was made.
    bool OpenSession(SessionConfig& session, const VString& description);
    // A session the command line names: its firewall (FIREWALL=name, or a
    // bare FIREWALL for the "Default" session's) replaces the session's, and
    // its key file (/I) and passphrase (/P) are used for this connection.
    bool OpenSessionWithCommandLineOverrides(SessionConfig& session, const VString& description);
    // A saved session by its path (one reference), or null after the
    // message; the path goes on the recent-file list.
    SessionConfig* LoadNamedSession(const VString& name, VString& description);
    // A session name, URL or host (one reference), or null after the message.
    SessionConfig* LoadUrlSession(const VString& text, VString& description);
    bool OpenSavedSession(SessionConfig& session);
    // Lets go of each of them once it is open.
    void OpenSavedSessions(HeldSessions& sessions);

    // The File commands.
    void Connect(bool focusPane);
    void QuickConnect();
    void OpenUrl();
    // An entry of the recent-file list; a name that no longer opens is
    // taken off the list.
    bool OpenRecentFile(const VString& name);
    void OnFileRecentFile(QObject* action);
    void AddToRecentFiles(const VString& name);

    // Once the main window exists. False when the program is to end: a
    // start dialog was cancelled or a start step failed; false with
    // `sessionsOpened` set when the start dialog's sessions were opened.
    bool ProcessStartupCommandLine(const TransferCommandLine& commandLine, int showCommand, bool& sessionsOpened);

private:
    void OpenStartSessions(const TransferCommandLine& commandLine);
    void OpenRememberedSessions(bool autoSessions);
    void ReportNotFound(const VString& name);
    void ShowProtocolUnusable(SessionConfig& session);

    ISessionOpenHost& m_host;
    ISessionDialogs& m_dialogs;
    const TransferCommandLine* m_commandLine = nullptr;
};
