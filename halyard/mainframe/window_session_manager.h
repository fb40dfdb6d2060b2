// A main window's side of the session manager: the docked pane of saved
// sessions (made the first time it is asked for), the sessions it connects,
// and the "saved sessions changed" news it sends to and takes from the other
// running instances.
//
//   window->GetCommands()->GetSessionManager()->ShowPane();
//   manager->OnSessionsChangedElsewhere(true);   // another instance saved
#pragma once

#include <functional>

#include "halyard/mainframe/window_session_manager_base.h"

namespace Halyard {

class MainFrameWindow;

// How the program tells the other instances that the saved sessions changed
// (the two values travel with the news); set once at start-up.
void SetSessionsChangedBroadcast(std::function<void(bool sortChanged, bool otherInstances)> send);
// How the program reloads its global options from the store; set once.
void SetGlobalOptionsReload(std::function<void()> reload);

class WindowSessionManager : public WindowSessionManagerBase {
public:
    explicit WindowSessionManager(MainFrameWindow* window);
    ~WindowSessionManager() override;

    // The pane exists while the window has one; made and shown on demand.
    QWidget* GetConnectView() override { return m_pane; }
    QWidget* ShowPane();
    // With "Use Dockable Session Manager" on, or while a pane exists.
    bool IsAvailable() const;
    // The View menu's toggle (menu function 59): shows the pane or hides it.
    // Outside docked mode only a pane that exists is toggled, and it goes
    // altogether once hidden.
    void Toggle();
    bool IsShown() const { return m_pane && m_shown; }
    // The View menu's entry: enabled while available, checked while shown.
    void RefreshAction();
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
    bool IsTabbedMode() override;
    void GotoSessionManager() override;
    void GotoTransferSessionWindow() override;

protected:
    bool IsPane(QWidget* widget) override;
    bool IsPaneVisible() override;
    bool IsPaneAutoHide() override;
    bool HasSessions() override;
    void HoldTerminalSize() override;
    void FitWindowToTerminal() override;
    void ArrangeSubWindows() override;
    void FocusSessionWindow() override;
    bool IsConnectBarShown() override;
    bool ConnectBarHasFocus() override;
    void FocusConnectBar() override;

private:
    void RemovePane();

    MainFrameWindow* m_window;
    QWidget* m_pane = nullptr;
    bool m_shown = false;
    // The terminal's size when the pane began its layout change; 0 none.
    int m_heldRows = 0;
    int m_heldColumns = 0;
};

}  // namespace Halyard
