// Where the sessions a user, a list or the command line chooses open: a tab
// of this window, a new main window, or a new instance of the program; and
// the queue that opens them one at a time under "Serialize Connections".
//
//   window->GetOpening()->ConnectSessions(chosen, kOpenInWindows);
//   window->GetOpening()->OpenSession(config, kOpenHere, false);
#pragma once

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

#include "foundation/base/unknown.h"
#include "halyard/mainframe/always_on_top.h"

class SessionConfig;

namespace Halyard {

class MainFrameWindow;
class TermSession;

// Open modes: 1 this window; 2 another window (or process) unless this one
// counts as empty; 3 like 2 for the first session of a list, 1 after it.
const int kOpenHere = 1;
const int kOpenInWindows = 2;
const int kOpenFirstElsewhere = 3;

// Starts another instance of the program with the arguments, each one
// argument; false when it could not start. Set by the application.
void SetNewInstanceLauncher(std::function<bool(const QStringList& arguments)> launch);

// A global option's flag; `fallback` while the option is unknown.
bool GlobalOptionOn(const char* name, bool fallback);

// The arguments that open the saved session in another instance: the
// firewall when one is named, then "/S" and the path. Never a password.
QStringList SessionArguments(SessionConfig* config);

class SessionOpening {
public:
    explicit SessionOpening(MainFrameWindow* window);
    ~SessionOpening();

    // One session, by the window's rules: an unusable protocol is said and
    // nothing opens (false); an only, unconnected tab is reused; with
    // sessions here and a mode other than 1 it opens in a new window (or a
    // new instance with "Launch New Windows in a Separate Process").
    bool OpenSessionInWindow(SessionConfig* config, int mode, bool newTab, bool reuse);
    bool OpenSession(SessionConfig* config, int mode, bool newTab)
    {
        return OpenSessionInWindow(config, mode, newTab, false);
    }
    // What the session manager chose: several in mode 2 from a window that
    // is not empty go together into one new window (or instance); else
    // they open here by `mode`. The caller keeps its references.
    void ConnectSessions(const std::vector<SessionConfig*>& sessions, int mode);
    // Opens the list here (TN3270 sessions each in a window of their own),
    // or queues it while "Serialize Connections" is on.
    void ConnectSessionList(const std::vector<SessionConfig*>& list, int mode);
    // The next queued session opens; one attempt runs at a time.
    void ConnectNextQueued();
    // A session reported a change: once the queue's attempt has ended, the
    // next queued session goes.
    void OnSessionChanged(TermSession* session);
    size_t GetPendingCount() const { return m_pending.size(); }

    // No session, or one that is neither connected nor connecting.
    bool IsWindowEmpty() const;

    // The File menu's connect commands: with the session manager pane
    // focused its selection connects, else the connect dialog runs.
    void OnFileConnect();
    void OnTabNew();
    void OnFileQuickConnect();
    // A new session of the "Local Shell" protocol, made as quick connect
    // makes one; nothing without such a protocol module.
    void OnFileConnectLocalShell();
    void WireActions();

    WindowAlwaysOnTop& GetAlwaysOnTop() { return m_onTop; }

private:
    // A tab for the configuration: the active unconnected session takes it
    // unless `newTab`; connection failures are shown.
    bool CreateSessionTab(SessionConfig* config, bool newTab);
    bool LaunchInNewInstance(const std::vector<SessionConfig*>& list);
    MainFrameWindow* OpenSessionsInNewWindow(const std::vector<SessionConfig*>& list);
    // A new window for a session opened from this one: maximised or full
    // screen like this one, else beside it.
    MainFrameWindow* MakeWindowFor(SessionConfig* config);
    // Opens the configuration taken from the queue; true when the queue
    // waits for its attempt.
    bool OpenQueued(SessionConfig* config, int mode);
    void ConnectFromPaneOrDialog(bool inTabs);
    // A window with no session yet goes where the session places its
    // window: "X/Y Position", or the window state saved with it.
    void PlaceEmptyWindowFor(SessionConfig* config);

    MainFrameWindow* m_window;
    WindowAlwaysOnTop m_onTop;
    std::deque<VUnknownPointer<SessionConfig>> m_pending;
    // The queued session whose attempt is running.
    VUnknownPointer<TermSession> m_attempt;
};

}  // namespace Halyard
