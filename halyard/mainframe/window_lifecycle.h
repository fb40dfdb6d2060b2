// The session lifecycle of one main window: its tab groups, its active
// session and its tabs, and the lifecycle commands of its File menu.
#pragma once

#include "halyard/mainframe/session_lifecycle.h"

namespace Halyard {

class MainFrameWindow;

class WindowLifecycle : public SessionLifecycle {
public:
    explicit WindowLifecycle(MainFrameWindow* window) : m_window(window) {}

    std::vector<std::vector<TermSession*>> GetSessionGroups() override;
    TermSession* GetActiveSession() override;
    QWidget* GetWindow() override;
    void SetExiting(bool exiting) override;
    void UpdateSessionTab(TermSession* session) override;
    void CloseSessionTab(TermSession* session) override;

    // Asks for the tab's new label; the user's label stays.
    void RenameTab(TermSession* session);

    // Connects the File menu's lifecycle actions.
    void WireActions();

private:
    MainFrameWindow* m_window;
};

}  // namespace Halyard
