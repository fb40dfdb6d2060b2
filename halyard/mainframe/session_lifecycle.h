// Ending, restarting, locking and saving the sessions of one main window:
// the disconnect and close questions, reconnecting (one at a time when
// connections are serialized), the refusal to exit while a session is
// locked, lock and unlock of one or every session, and the save of the
// sessions and the remembered-session list under the cross-process save lock.
//
// The window supplies its sessions and the questions; everything runs on
// the user-interface thread.
#pragma once

#include <QString>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class QWidget;

namespace Halyard {

class TermSession;

// The topic of reports shown to the user.
const int32_t kTopicShownToUser = 100;

// One remembered session: its tab group and its path.
using RememberedSession = std::pair<int32_t, std::string>;
// "Remembered Sessions List V2" holds each pair as "<group>,<path>".
std::vector<std::string> FormatRememberedSessions(const std::vector<RememberedSession>& sessions);
std::vector<RememberedSession> ParseRememberedSessions(const std::vector<std::string>& lines);

class SessionLifecycle {
public:
    virtual ~SessionLifecycle();

    // --- what the window supplies ---
    // The sessions of each tab bar in order (one group when tiled).
    virtual std::vector<std::vector<TermSession*>> GetSessionGroups() = 0;
    virtual TermSession* GetActiveSession() = 0;
    virtual QWidget* GetWindow() = 0;
    virtual void SetExiting(bool exiting) = 0;
    virtual void UpdateSessionTab(TermSession* session) = 0;
    virtual void CloseSessionTab(TermSession* session) = 0;
    // The questions; the result codes of the message boxes and dialogs.
    virtual int AskDisconnect(const QString& text);
    virtual int AskDisconnectAll();
    virtual int RunLockSessionDialog(TermSession* session, bool& all, VUnicodeString& password);
    virtual int RunUnlockSessionDialog(TermSession* session, bool& all, VUnicodeString& password);

    // --- the operations ---
    bool ConfirmDisconnect(TermSession* session, bool closingAll);
    bool ConfirmClose(TermSession* session, bool closingAll);
    void DisconnectSession(TermSession* session);
    void DisconnectAll();
    bool CanCloseWindow();
    // The window's close event, after CanCloseWindow: true lets it close.
    bool CloseWindow();
    bool CanCloseTabs();
    void CloseAllTabs(bool onlyDisconnected);
    bool ReconnectSession(TermSession* session);
    void ReconnectAll();
    // The next queued session tries to connect; one whose attempt ends at
    // once is followed by the next.
    void ReconnectNextQueued();
    // A session reported a change: when it was the queue's attempt and that
    // attempt has ended, the next queued one goes.
    void OnSessionChanged(TermSession* session);
    // Kind 1: one may reconnect; kind 4: one may disconnect.
    bool AnySessionCan(int kind);
    void LockOrUnlockSession(TermSession* session);
    void LockSessions(const VUnicodeString& password);
    void UnlockSessions(const VUnicodeString& password);
    // Unforced: only with "Auto Save Options" on. False when the save failed.
    bool SaveSettings(bool force);

    size_t GetQueuedCount() const { return m_queue.size(); }
    bool GetLockAllChoice() const { return m_lockAll; }

private:
    std::vector<TermSession*> AllSessions();

    bool m_closing = false;
    bool m_lockAll = false;
    std::deque<VUnknownPointer<TermSession>> m_queue;
    // The queued session whose attempt is running.
    VUnknownPointer<TermSession> m_attempt;
};

}  // namespace Halyard
