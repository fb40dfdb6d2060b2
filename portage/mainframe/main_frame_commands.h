// The application's side of the main window's global commands: one call per
// menu command that belongs to the application rather than to a window, and
// the few questions the window asks it. The application implements it; every
// call has a harmless default so the window works before a command exists.
#pragma once

#include <vector>

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class ChildFrame;
class IRoutedWindow;
class SessionConfig;

class IMainFrameCommands {
public:
    virtual ~IMainFrameCommands() = default;

    // File menu.
    virtual void OnFileConnect() {}
    virtual void OnFileQuickConnect() {}
    virtual void OnFileOpenURL() {}
    // Options, Tools, Help and the terminal-client button.
    virtual void OnOptionsGlobalOptions() {}
    virtual void OnToolsQuickSynchronize() {}
    virtual void OnToolsSynchronize() {}
    virtual void OnToolsKeyGenerationWizard() {}
    virtual void OnToolsConvertPrivateKey() {}
    virtual void OnToolsManageAgentKeys() {}
    virtual void OnToolsChangeConfigPassphrase() {}
    virtual void OnToolsExportSettings() {}
    virtual void OnToolsImportSettings() {}
    virtual void OnHelp() {}
    virtual void OnHelpWebPage() {}
    virtual void OnHelpContactSupport() {}
    virtual void OnHelpForumsPage() {}
    virtual void OnHelpAbout() {}
    virtual void OnLaunchHalyard() {}
    virtual bool CanRunKeyGenerationWizard() { return false; }
    virtual bool CanConvertPrivateKey() { return false; }
    virtual bool CanManageAgentKeys() { return false; }

    // Sessions typed into the connect bar: the session (one reference for
    // the caller) and the folder to open, false when it cannot be had.
    virtual bool LoadNamedSession(const VString& path, SessionConfig*& session, VString& folder);
    // The saved sessions under a session folder, in order.
    virtual VStringArray SessionsInFolder(const VString&) { return VStringArray(); }
    virtual bool LoadUrlSession(const VString& location, SessionConfig*& session, VString& folder);
    // Opens the session window; takes the reference.
    virtual bool OpenSession(SessionConfig* session, const VString& folder);
    // The session-manager pane made and shown (the dockable form).
    virtual void CreateSessionManager() {}
    // The local window opened, or closed when it is open.
    virtual void OpenLocalWindow() {}
    virtual void CloseLocalWindow() {}
    virtual bool HasLocalWindow() { return false; }
    // A broadcast changed the global options: reload and apply them.
    virtual void ApplyGlobalOptions() {}
    // The sessions chosen in the session manager, opened.
    virtual void OpenSavedSessions(const std::vector<SessionConfig*>&) {}
    // Closing: whether a transfer runs, whether every document may close,
    // then the documents closed, the open sessions remembered.
    virtual bool IsTransferRunning() { return false; }
    virtual bool CanCloseAllDocuments() { return true; }
    virtual void CloseAllDocuments() {}
    virtual void RememberOpenSessions() {}
    virtual void QuitWhenLastWindowCloses() {}
    // The routing answers for a child window that does not give them
    // itself; null for none. Valid until the next call.
    virtual IRoutedWindow* RoutingFor(ChildFrame*) { return nullptr; }
    // The window is going: whatever the application keeps of it (its menus,
    // the queue's list) is let go while it still exists.
    virtual void DetachMainFrame() {}
};
