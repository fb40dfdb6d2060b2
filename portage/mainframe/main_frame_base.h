// The main window's logic without widgets: which panes and bars show, the
// keyboard-focus area, the connect bar, the notifications to and from the
// other running copies, the tab groups with the local window kept alone,
// the stored placement and the close check. Whatever touches a widget is
// asked of the window through the virtual operations below.
#pragma once

#include <QRect>

#include <cstdint>
#include <vector>

#include "config/profile_values.h"
#include "foundation/runtime/broadcast.h"
#include "options/session_manager/connect_dialog_sink.h"

class GlobalConfig;
class IMainFrameCommands;
class VProfileTabState;

// Where the keyboard focus is, as the edit commands route it.
enum FocusArea : int32_t {
    kFocusChildWindow = 0,
    kFocusTransferQueue = 1,
    kFocusSessionManager = 2,
    kFocusConnectBar = 3,
};

// Message codes the window shows.
const uint32_t kMsgTransferInProgress = 0xE105002F;
const uint32_t kMsgConnectBarSyntax = 0xE105001D;

// Show states of the placement record.
const uint32_t kShowNormal = 1;
const uint32_t kShowMaximized = 3;
const uint32_t kShowMinimized = 6;

// A child window as the tab logic sees it: an opaque handle.
using ChildHandle = void*;

struct TabGroupInfo {
    std::vector<ChildHandle> windows;   // in tab order
    QRect geometry;                     // in the area's coordinates
};

// Three quarters of the available rectangle's width and height, truncated.
QSize ThreeQuartersOf(const QRect& available);

class MainFrameBase : public VBroadcastSink, public IConnectDialogSink {
public:
    MainFrameBase(IMainFrameCommands* commands, GlobalConfig* global);
    ~MainFrameBase() override;

    // Binds the receiver of the other copies' notifications; the sibling is
    // notified too when both clients are installed.
    void RegisterForBroadcasts(const VString& ownName, const VString& siblingName);
    void OnBroadcast(uint32_t id, bool flag, IPacket* packet) override;
    // False when a copy could not be told; the failure is reported.
    bool AnnounceGlobalOptions(bool flag);
    bool SaveAndAnnounceGlobalOptions(bool flag);

    IMainFrameCommands* GetCommands() const { return m_commands; }
    GlobalConfig* GetGlobal() const { return m_global; }

    // ---- panes and bars
    bool IsSessionManagerAvailable() const;
    void ApplyViewSettings();
    void DetachSessionManager();
    void UpdateSessionManagerBase();
    void ToggleToolbar();
    void ToggleConnectBar();
    void ToggleStatusBar();
    void ToggleTransferQueue();
    void ToggleSessionManager();
    void ToggleLocalWindow();
    void OnTransferQueueHidden();

    // ---- focus
    int32_t GetFocusArea() const { return m_focusArea; }
    virtual void SetFocusArea(int32_t area) { m_focusArea = area; }
    // Alt+R: into the bar, or back to the active window.
    void GotoConnectBar() override;
    // Return in the bar; false keeps the focus in the bar.
    bool ProcessConnectBar();

    // ---- tab groups
    void MergeTabGroups();
    void ArrangeLocalWindow();
    void RestoreGroupSizes();
    void TabSplit(bool sideBySide);
    void SingleTabGroup();
    void ToggleTabs();
    // True when the window's group already suits it (local alone, or not).
    bool GroupOf(ChildHandle window, bool* notLast = nullptr);
    void OnChildFrameActivatedBase(ChildHandle window);
    void SaveTabState();
    VProfileTabState* TabState() const;

    // ---- placement and closing
    void SetPlacementValid(bool valid) { m_placementValid = valid; }
    bool IsPlacementValid() const { return m_placementValid; }
    // Right and bottom inclusive.
    const QRect& TrackedRect() const { return m_tracked; }
    void SetTrackedRect(const QRect& rect) { m_tracked = rect; }
    // The stored record into the tracked rectangle; false when none.
    bool LoadTrackedPlacement(VWindowPlacement& stored);
    bool GetPlacement(VWindowPlacement& out);
    void SaveWindowState();
    bool CanCloseMainWindow();

    // ---- IConnectDialogSink, in one place
    void BroadcastSessionChange(bool sortChanged, bool otherInstances) override;
    void RefreshConnectView() override;
    QWidget* GetConnectView() override { return m_pane; }
    DockWindowState GetSessionManagerState() override;
    void SetSessionManagerState(const DockWindowState& state) override;
    bool AttachConnectView(QWidget* pane) override;
    void ConnectSessions(std::vector<SessionConfig*>& sessions, int mode) override;
    void DetachConnectView() override;
    int OnConnectViewPlacement(QWidget* widget) override;
    void RestoreFocus() override;
    QKeySequence GetCommandShortcut(int id) override;

protected:
    // The pane, forgotten: the caller deletes it.
    QWidget* TakeConnectView()
    {
        QWidget* pane = m_pane;
        m_pane = nullptr;
        return pane;
    }

    // ---- what the window does
    virtual void SetViewMode(bool tabbed) = 0;
    virtual bool IsTabbedView() = 0;
    virtual std::vector<TabGroupInfo> GetTabGroups() = 0;
    virtual void MoveActiveToGroup(bool next) = 0;
    virtual void SplitTabGroups(bool sideBySide) = 0;
    virtual void ActivateChildFrame(ChildHandle window) = 0;
    virtual ChildHandle GetActiveChildFrame(bool* maximized = nullptr) = 0;
    virtual bool IsLocalChild(ChildHandle window) = 0;
    virtual bool IsDividerSideBySide() = 0;
    virtual void SetGroupGeometry(int group, const QRect& rect) = 0;
    virtual void BeginWaitAndSuspend() {}
    virtual void EndWaitAndResume() {}
    virtual void AdaptExplorerLayouts() {}
    virtual void RestoreExplorerLayouts() {}

    virtual QWidget* GetTransferQueueWindow() = 0;
    virtual void ShowTransferQueue(bool show) = 0;
    virtual void ShowToolbar(bool show) = 0;
    virtual void ShowConnectBar(bool show) = 0;
    virtual void ShowStatusBar(bool show) = 0;
    virtual void SetTitle(const char* text) = 0;
    virtual void UpdateSessionManager() { UpdateSessionManagerBase(); }
    virtual void DeleteObject(QWidget* object) = 0;
    virtual void RebuildToolbar() = 0;
    virtual VString GetConnectBarText() = 0;
    virtual void ClearConnectBar() = 0;
    virtual bool IsConnectBarVisible() = 0;
    virtual bool ConnectBarHasFocus() = 0;
    virtual void FocusConnectBar() = 0;
    // The active child window, or the main window without one.
    virtual void FocusActiveChild() = 0;
    virtual void FocusMainWindow() = 0;
    virtual bool IsMaximizedWindow() = 0;
    virtual bool IsMinimizedWindow() = 0;
    virtual bool IsTransferQueueShown();
    // A message box without a parent window (warning icon).
    virtual void ShowMessage(uint32_t code);
    // The global configuration written to the store.
    virtual bool SaveGlobalConfig();

private:
    IMainFrameCommands* m_commands;
    GlobalConfig* m_global;
    bool m_placementValid = false;
    QWidget* m_pane = nullptr;
    uint8_t m_paneMode = 0;
    uint8_t m_arrangedOnce = 0;
    int32_t m_focusArea = kFocusChildWindow;
    bool m_broadcasting = false;
    QRect m_tracked{0, 0, 0, 0};
};
