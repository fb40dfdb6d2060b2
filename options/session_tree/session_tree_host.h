// What the session tree needs from outside itself: the window that holds it
// (the connect dialog or the session-manager pane), and the dialogs and
// callbacks the application registers with the session-manager library.
#pragma once

#include <cstdint>

#include <QStringList>

#include "foundation/text/vstring.h"

class QWidget;
class SessionConfig;

// The holder of a session tree; the tree finds it by casting its parent.
class ISessionTreeHost {
public:
    virtual ~ISessionTreeHost() = default;
    virtual void NotifySessionDatabaseChanged(bool sortChanged, bool otherInstances) = 0;
    virtual void NotifyRefresh() = 0;
    virtual void EnableConnectButton(bool enable) = 0;
    // 1: the sessions are in the tree's connect list; 2: the other program
    // was started.
    virtual void EndDialog(int how) = 0;
    virtual bool HostSupportsTabs() = 0;
    virtual bool FilterHasFocus() = 0;
    virtual VString GetFilterText() = 0;
    // 2: the next connect opens a new window.
    virtual void SetConnectModeOverride(int mode) = 0;
    virtual void ToggleAutoHide() {}
    virtual bool HideAutoHidePane() { return false; }
    // 0 docked, 1 floating, 2 auto-hide (the pane only).
    virtual int GetDockState() { return 0; }
    virtual void NotifyPlacement() {}
    virtual void AutoHideOnFocusLoss() {}
};

// The session options dialog: (configuration, page flags, several
// sessions, new session, parent) -> 1 for OK, the configuration then
// holding the changes.
using SessionOptionsCallback = int (*)(SessionConfig* config, uint32_t pageFlags, bool severalSessions,
                                       bool newSession, QWidget* parent);
void SetSessionOptionsCallback(SessionOptionsCallback callback);
SessionOptionsCallback GetSessionOptionsCallback();

// The dialogs of the session manager that the tree opens, registered by the
// library; each answers as a cancelled dialog while none is registered.
struct SessionTreeDialogs {
    // Quick connect: 1 with a new configuration (one reference) in `out`.
    int (*quickConnect)(SessionConfig** out, const char* folder, int productId, QWidget* parent, bool inTab) = nullptr;
    // The host-name prompt for a session: true with the name typed.
    bool (*promptHostName)(const char* sessionName, VString& host, QWidget* parent) = nullptr;
    // The warning before connecting more than `limit` sessions: true to go on.
    bool (*multiConnectWarning)(int count, int limit, QWidget* parent) = nullptr;
    // The new-session wizard: 12325 when finished, `keepWizard` its flag.
    int (*newSessionWizard)(SessionConfig* config, int productId, bool& keepWizard, QWidget* parent) = nullptr;
};
void SetSessionTreeDialogs(const SessionTreeDialogs& dialogs);
const SessionTreeDialogs& GetSessionTreeDialogs();

// The arguments before /S that open the other program on the same
// configuration folder: {"/F", folder}.
void SetSiblingLaunchPrefix(const QStringList& prefix);
QStringList GetSiblingLaunchPrefix();
