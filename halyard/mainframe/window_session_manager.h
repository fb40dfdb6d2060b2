// A main window's side of the session manager: the docked pane of saved
// sessions (made the first time it is asked for), the sessions it connects,
// and the "saved sessions changed" news it sends to and takes from the other
// running instances.
//
//   window->GetCommands()->GetSessionManager()->ShowPane();
//   manager->OnSessionsChangedElsewhere(true);   // another instance saved
#pragma once

#include <functional>

#include "ui/config/session_manager/connect_dialog_sink.h"

namespace Halyard {

class MainFrameWindow;

// How the program tells the other instances that the saved sessions changed
// (the two values travel with the news); set once at start-up.
void SetSessionsChangedBroadcast(std::function<void(bool sortChanged, bool otherInstances)> send);
// How the program reloads its global options from the store; set once.
void SetGlobalOptionsReload(std::function<void()> reload);

class WindowSessionManager : public IConnectDialogSink {
public:
    explicit WindowSessionManager(MainFrameWindow* window);
    ~WindowSessionManager() override;

    // The pane exists while the window has one; made and shown on demand.
    QWidget* GetConnectView() override { return m_pane; }
    QWidget* ShowPane();
    // With "Use Dockable Session Manager" on, or while a pane exists.
    bool IsAvailable() const;
    // Another instance changed the saved sessions; the pane, when there is
    // one, reads them anew, after the global options when `reloadOptions`.
    void OnSessionsChangedElsewhere(bool reloadOptions);

    void BroadcastSessionChange(bool sortChanged, bool otherInstances) override;
    void RefreshConnectView() override;
    DockWindowState GetSessionManagerState() override;
    void SetSessionManagerState(const DockWindowState& state) override;
    QWidget* GetCompanionDockWidget() override { return nullptr; }
    bool AttachConnectView(QWidget* pane) override;
    QWidget* GetMainWindow() override;
    void ConnectSessions(std::vector<SessionConfig*>& sessions, int mode) override;
    void DetachConnectView() override;
    bool SupportsTabs() override { return true; }

private:
    MainFrameWindow* m_window;
    QWidget* m_pane = nullptr;
};

}  // namespace Halyard
