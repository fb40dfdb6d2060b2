// What the session manager asks of the program's main window. The window
// implements it and registers it for itself; the session manager looks up
// the parent it is given, and skips every call when none is registered.
#pragma once

#include <QKeySequence>

#include <vector>

#include "config/model/global_config.h"
#include "options/session_tree/session_tree_base.h"

class QWidget;

class IConnectDialogSink : public ISessionDatabaseChanged {
public:
    // The session-manager pane, or null before it exists.
    virtual QWidget* GetConnectView() = 0;
    virtual DockWindowState GetSessionManagerState() = 0;
    virtual void SetSessionManagerState(const DockWindowState& state) = 0;
    // The window's other dock window, or null.
    virtual QWidget* GetCompanionDockWidget() = 0;
    // False the first time: the window placed a new pane.
    virtual bool AttachConnectView(QWidget* pane) = 0;
    virtual QWidget* GetMainWindow() = 0;
    // Opens the sessions (each holds a reference for the call); mode 1 in
    // tabs, 2 in windows.
    virtual void ConnectSessions(std::vector<SessionConfig*>& sessions, int mode) = 0;
    virtual void OnConnectViewLayoutChanged(bool) {}
    virtual void OnConnectViewLayoutChanging() {}
    virtual void DetachConnectView() = 0;
    // 1 the companion window, 2 the pane, 0 other.
    virtual int OnConnectViewPlacement(QWidget*) { return 0; }
    virtual void GotoSessionManager() {}
    virtual void GotoTransferSessionWindow() {}
    virtual void GotoConnectBar() {}
    virtual bool IsConnectingFromDialog() { return true; }
    virtual void RestoreFocus() {}
    virtual QKeySequence GetCommandShortcut(int) { return QKeySequence(); }
    virtual bool SupportsTabs() { return false; }
    // The window shows its sessions as tabs (not tiles or cascaded windows).
    virtual bool IsTabbedMode() { return false; }
};

// Registers the window's sink; null unregisters. The registration also
// ends when the window is destroyed.
void SetConnectDialogSink(QWidget* window, IConnectDialogSink* sink);
// The sink registered for exactly that widget, or null.
IConnectDialogSink* FindConnectDialogSink(QWidget* parent);
