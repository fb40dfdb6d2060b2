// The file client's one top-level window: the menu bar, the toolbar in its
// two layouts with the connect bar, the status bar, the tabbed document area
// and the transfer-queue dock. Document-bound actions are rebound to the
// active child window at each activation and idle pass; global commands go
// to the application through IMainFrameCommands.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include "portage/frames/child_frame.h"
#include "portage/mainframe/command_routes.h"
#include "portage/mainframe/main_frame_base.h"

class GuiAppBase;
class QAction;
class QMenu;
class QToolButton;
class QWidgetAction;
class QtSignalEmitter;
class QuickConnectBarEdit;
class TransferQueueFrame;
class VMdiClientArea;
struct ActionSpec;

class MainFrame : public QMainWindow, public MainFrameBase, public ChildFrameHost {
    Q_OBJECT
public:
    // `app` owns the documents and the queue; `commands` answers the global
    // commands (both outlive the window).
    MainFrame(GuiAppBase* app, IMainFrameCommands* commands, GlobalConfig* global, bool broadcasts = true);
    ~MainFrame() override;

    // By object name ("actionFileConnect", "menuGoTo"...); null for none.
    QAction* Action(const char* name) const;
    QMenu* Menu(const char* name) const;
    QMenu* FileMenu() const { return Menu("menuFile"); }
    QAction* RecentPlace() const { return Action("actionRecentSession"); }
    TransferQueueFrame* Queue() const { return m_queue; }
    VMdiClientArea* Area() const { return m_area; }
    QuickConnectBarEdit* ConnectBarEdit() const { return m_barEdit; }
    QAction* ConnectBarAction() const;

    // The one rebinding primitive: drops the action's binding, enables it
    // exactly when there is a handler, and connects it to that handler.
    void BindAction(QObject* action, const RouteHandler& handler);

    void BuildToolbar();
    void ApplyToolbarStyle();
    // The stored placement applied as the application shows the window.
    bool ApplyPlacement(const VWindowPlacement& placement);
    void ShowWithState(int state);
    // The application's start-up sequence: stored placement or the default
    // size, then shown in `requested` state.
    void ShowAtStart(int requested);
    bool InitializeLayout();
    void NotifyConnectViewOfMove(bool shown);
    // The refresh runs at once instead of on the next loop pass.
    void RefreshNow() { OnIdleProcessing(); }

    // ChildFrameHost.
    QWidget* GetHostWindow() override { return this; }
    VMdiClientArea* GetClientArea() override { return m_area; }
    void OnActivateChildFrame(ChildFrame* frame) override;
    void OnChildFrameActivated(ChildFrame* frame) override;
    GuiAppBase* GetApplication() override { return m_app; }
    void OnDocumentWindowClosing(ChildFrame*) override { SaveTabState(); }
    QMenu* GetSharedMenu(const char* name) override { return Menu(name); }
    QAction* GetSharedAction(const char* name) override { return Action(name); }
    void RefreshCommandStates() override { RefreshNow(); }

    void SetFocusArea(int32_t area) override;
    QWidget* GetMainWindow() override { return this; }
    QWidget* GetCompanionDockWidget() override;
    void GotoSessionManager() override { OnEditGotoSessionManager(); }
    void GotoTransferSessionWindow() override { OnEditGotoTransferSessionWindow(); }
    void GotoConnectBar() override { OnGotoConnectBar(); }

public slots:
    void OnFileExit();
    void OnEditGotoTransferSessionWindow();
    void OnEditGotoSessionManager();
    void OnGotoSessionFilter();
    void OnViewToolbar();
    void OnViewConnectBar();
    void OnViewStatusBar();
    void OnViewLocalWindow();
    void OnViewTransferQueue();
    void OnViewSessionManager();
    void OnWindowCascade();
    void OnWindowTile();
    void OnWindowSingleTabGroup();
    void OnWindowTabHorizontally();
    void OnWindowTabVertically();
    void OnWindowTabs();
    void OnShowWindowMenu();
    void OnFocusChanged(QWidget* oldWidget, QWidget* nowWidget);
    void OnFrameworkStateChanged();
    void OnIdleProcessing();
    void OnToolbarContextMenuRequested();
    void OnIconAndText();
    void OnIconOnly();
    void OnTextOnly();
    void OnUseSmallSize();
    void OnQuickConnectProcessText();
    void OnGotoConnectBar();
    void OnFileConnectGroup();
    void OnOpenSessionManager();
    void OnUpdateOpenSessionManager();
    bool IsFocusInConnectBar();
    void OnEditSessionInConnectView();
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    // Fills "Open Bookmark" from the active window as it opens.
    void OnShowBookmarkMenu();

protected:
    // MainFrameBase.
    void SetViewMode(bool tabbed) override;
    bool IsTabbedView() override;
    std::vector<TabGroupInfo> GetTabGroups() override;
    void MoveActiveToGroup(bool next) override;
    void SplitTabGroups(bool sideBySide) override;
    void ActivateChildFrame(ChildHandle window) override;
    ChildHandle GetActiveChildFrame(bool* maximized = nullptr) override;
    bool IsLocalChild(ChildHandle window) override;
    bool IsDividerSideBySide() override;
    void SetGroupGeometry(int group, const QRect& rect) override;
    void BeginWaitAndSuspend() override;
    void EndWaitAndResume() override;
    void AdaptExplorerLayouts() override;
    void RestoreExplorerLayouts() override;
    QWidget* GetTransferQueueWindow() override;
    void ShowTransferQueue(bool show) override;
    void ShowToolbar(bool show) override;
    void ShowConnectBar(bool show) override;
    void ShowStatusBar(bool show) override;
    void SetTitle(const char* text) override;
    void UpdateSessionManager() override;
    void DeleteObject(QWidget* object) override;
    void RebuildToolbar() override;
    VString GetConnectBarText() override;
    void ClearConnectBar() override;
    bool IsConnectBarVisible() override;
    bool ConnectBarHasFocus() override;
    void FocusConnectBar() override;
    void FocusActiveChild() override;
    void FocusMainWindow() override;
    bool IsMaximizedWindow() override { return isMaximized(); }
    bool IsMinimizedWindow() override { return isMinimized(); }
    bool IsTransferQueueShown() override;

    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The routing answers of a child window; null for none.
    IRoutedWindow* RoutingOf(ChildFrame* child);
    void CreateMenus();
    QAction* CreateAction(const ActionSpec& spec, QWidget* owner);
    QToolButton* DropDown(const char* name, const char* text, const char* icons, QAction* textFrom,
                          QAction* tipsFrom, const char* iconText);
    QIcon IconOf(const char* files) const;
    void RelabelGotoActions();
    void SetToolbarStyle(int style);
    void ConnectEditRefresh();

    GuiAppBase* m_app;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QMenu*> m_menus;
    // The connection each routed action or emitter holds to its handler.
    QHash<QObject*, QMetaObject::Connection> m_routeConnections;
    QtSignalEmitter* m_cutEmitter;
    QtSignalEmitter* m_copyEmitter;
    QtSignalEmitter* m_pasteEmitter;
    VMdiClientArea* m_area;
    TransferQueueFrame* m_queue;
    QToolBar* m_toolbar;
    QuickConnectBarEdit* m_barEdit = nullptr;
    QWidgetAction* m_barAction = nullptr;
    QAction* m_halyardAction = nullptr;
    QAction* m_sessionManagerAction = nullptr;
    QString m_substituteUserText;
    bool m_refreshPending = false;
    bool m_shownOnce = false;
    bool m_editRefreshConnected = false;
    VWindowPlacement m_stored;
    bool m_haveStored = false;
};
