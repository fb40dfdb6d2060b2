// The terminal client's main window: menu bar, main toolbar, status bar and
// a central area of session tabs (or tiled and cascaded sub-windows), with
// the window's placement and the tab drops it accepts. A process may hold
// several; each names its own tabs.
//
//   auto* window = new MainFrameWindow(true, maxColumns);
//   window->OpenSession(config, report);
//   window->show();
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "halyard/view/main_frame.h"

class QMdiSubWindow;
class QMimeData;
class QToolBar;
class SessionConfig;
class VMdiClientArea;

namespace Halyard {
class ISessionLog;
}

namespace Halyard {

class MainFrameCommands;
class MainFrameFind;
class RecentLists;
class SessionOpening;
class MainFrameWindow;
class MainMenuBar;
class TabMenu;
class TermView;
class TermViewTab;
class WindowLifecycle;
class WindowScripts;

// What the views and sessions of one window ask of it.
class WindowFrame : public MainFrame {
public:
    explicit WindowFrame(MainFrameWindow* window) : window_(window) {}

    using MainFrame::IsActive;
    using MainFrame::OpenUrl;
    bool IsActive() override;
    bool IsTabbed() override;
    bool IsClosing() override;
    void Close() override;
    void UpdateTitle(TermSession* session) override;
    void SetTabText(TermSession* session, const VString& text) override;
    TermSession* GetActiveSession() override;
    bool IsLastSession(TermSession* session) override;
    bool IsTitleInUse(TermSession* session, const VString& title) override;
    bool OpenClone(TermSession* session, bool sftpTab, TermSession** opened = nullptr) override;
    void CloseView(TermView* view) override;
    bool IsMaximizedOrFullScreen() override;
    // The view hooks (main_frame_view_hooks.cpp).
    void FitToLogicalSize(TermView* view, int rows, int columns) override;
    QList<ITermViewTab*> GetTabs() override;
    bool ShowDropMenu(TermView* view, const QPoint& point) override;
    bool IsViewMaximized(TermView* view) override;
    // Hands the changed configuration to the application's notice.
    void NotifyConfigChanged(SessionConfig* source, SessionConfig* changed) override;
    void ShowSessionOptions(TermView* view) override;
    // A session's state changed: the window's commands and fields follow.
    void RefreshStatusBar() override;
    void RefreshMenus() override;
    void UpdateActions(TermSession* session, bool hasConnection) override;
    bool OpenUrl(const VString& url) override;
    // The file runs in the session's tab (window_scripts.cpp).
    void RunScriptFile(TermSession* session, const VString& path, bool flag) override;
    // A host's command: asked first, then run beside the window (host_commands.cpp).
    bool ConfirmHostCommand(TermSession* session, const VString& command) override;
    void RunCommand(const VString& command, std::function<void(bool)> done) override;
    uint32_t GetWindowNumber() override;
    bool ConfirmTabClose(TermSession* session) override;
    int RunRightClickPopup(QWidget* parent) override;
    // Ctrl+Tab in a view and its end (tab_switch_history.cpp).
    void SwitchTab(int direction) override;
    void EndTabSwitching() override;
    // The tile mode is kept in the global tab state too (window_tiling.cpp).
    void SetTileMode(int mode) override;
    void ApplyScrollBarsToAllTabs() override;
    // A new size asked for a tile leaves every tiled session at its own size.
    void ResizeTab(TermSession* session, int rows, int columns) override;
    // The session's tab shows its state (tab_indicators.cpp).
    void UpdateTab(TermSession* session) override;

private:
    MainFrameWindow* window_;
};

// The drag data of a tab: this process's id in decimal.
extern const char kTabDragFormat[];
QByteArray TabDragPayload();
bool IsOwnTabDrag(const QMimeData* data);

// What the application does when the user changed a session's options in
// a window (`source` the configuration the tabs used, `changed` the new
// one); set by the application, none by default.
void SetConfigChangedNotice(std::function<void(SessionConfig* source, SessionConfig* changed)> notice);

class MainFrameWindow : public QMainWindow {
    Q_OBJECT
public:
    // `empty`: made at start-up or by New Window, not to receive sessions.
    MainFrameWindow(bool empty, int maxColumns, QWidget* parent = nullptr);
    ~MainFrameWindow() override;

    // A tab for the session, then its connection unless `connect` is off;
    // false with the reason in `report` when the connection could not
    // start (the tab stays).
    bool OpenSession(SessionConfig* config, VReportMessageParams& report, bool connect = true);
    // A second tab on the session's connection, as a terminal or an SFTP tab.
    // `opened`, when given, gets the new tab's session.
    bool CloneSession(TermSession* session, bool sftpTab, VReportMessageParams& report,
                      TermSession** opened = nullptr);
    // Hands the session's tab to `target`, which names it anew; a window
    // left without a session closes. False with the reason in `report` for
    // a TN3270 session.
    bool MoveSessionTo(TermSession* session, MainFrameWindow* target, VReportMessageParams& report);
    // A new empty window, shown 22 pixels right of and below this one.
    MainFrameWindow* MakeWindowBeside();
    int GetSessionCount() const;
    std::vector<TermViewTab*> GetTabs() const;
    QString GetTabTitle(int index) const;
    TermSession* GetActiveSession() const;
    MainMenuBar* GetMenuBar() const { return m_menuBar; }
    VMdiClientArea* GetCentralArea() const { return m_area; }
    QToolBar* GetMainToolBar() const { return m_toolbar; }
    MainFrame* GetFrame() { return &m_frame; }
    // Command states, status fields and menu functions; null while the window goes.
    MainFrameCommands* GetCommands() const { return m_commands.get(); }
    RecentLists* GetRecentLists() const { return m_recentLists.get(); }
    // Where sessions chosen for this window open (tab, window or process).
    SessionOpening* GetOpening() const { return m_opening.get(); }
    // The scripts and the recorder of this window's tabs.
    WindowScripts* GetScripts() const { return m_scripts.get(); }
    MainFrameFind* GetFind() const { return m_find; }
    // This window's own number, counted up across the process's windows.
    uint32_t GetWindowNumber() const { return m_windowNumber; }
    // The session commands act on: a menu function's own while it runs, else the active one.
    TermSession* GetCommandSession() const;
    bool IsExiting() const { return m_exiting; }
    void SetExiting(bool exiting) { m_exiting = exiting; }
    // Close, reconnect, lock and save of this window's sessions.
    WindowLifecycle* GetLifecycle() const { return m_lifecycle.get(); }
    // The first show offers the connect or quick connect dialogs (start-up
    // windows); not when the command line named something to connect.
    void SetStartupPrompts(bool commandLineNamedSomething)
    {
        m_startupPrompts = true;
        m_commandLineNamedSomething = commandLineNamedSomething;
    }
    // The command line gave "/POS": the first show goes to "X Position", "Y Position".
    void SetCommandLinePosition(bool given) { m_commandLinePosition = given; }
    bool HasCommandLinePosition() const { return m_commandLinePosition; }
    // Moves the frame's corner there, kept whole on a screen.
    void MoveKeepingOnScreen(const QPoint& position);
    bool IsTabbedArrangement() const;
    // "Disable Resize" of the tab group's first configuration; it outlives the group's sessions.
    int GetGroupDisableResize() const { return m_groupDisableResize; }
    void SetGroupDisableResize(int value) { m_groupDisableResize = value; }
    // The first free name among this window's other tabs.
    std::string MakeUniqueTabName(TermSession* session, const std::string& base);
    void CloseTabOf(TermView* view);
    void RefreshTitle(TermSession* session);
    // Null: the title of a window without a session.
    void ShowCaptionOf(TermSession* session);
    // The window may resize itself to a view: shown in its normal state and not held.
    bool CanFitToView() const;
    // The window grows or shrinks so that the view shows the rows and columns;
    // not while maximised, full screen or suppressed.
    void FitViewToLogicalSize(TermView* view, int rows, int columns);
    // The drop menu at the global point, its entries enabled for the files
    // dropped on the view; true when an entry was chosen.
    bool ShowDropMenu(TermView* view, const QPoint& point);
    // The session the Transfer commands act on: the one files were just
    // dropped on, else the command session.
    TermSession* GetTransferSession() const;
    // Tabbed: the window is maximised or full screen; else the view's sub-window is maximised.
    bool IsViewMaximized(TermView* view);
    // Sessions came or went: tile mode 1 tiles the sub-windows again, unless
    // the window is tabbed or the active sub-window is maximised (window_tiling.cpp).
    void AutomaticallyTile();
    // Every tab shows its scroll bars as the options now say, keeping its
    // rows and columns; a tabbed window fits itself around them.
    void ApplyScrollBarsToAllTabs();
    // Tabbed, the window grows or shrinks so that the active terminal keeps
    // its rows and columns (or the ones given) in what the bars and panes
    // leave of it.
    void FitWindowToTerminal(int rows = 0, int columns = 0);

    // The main windows of this process, oldest first.
    static QList<MainFrameWindow*> Windows();
    // Seconds since the epoch when the window was built.
    uint32_t GetCreationTime() const { return m_creationTime; }
    // Asks every window to close; true only when every one did (the event
    // loop then ends with the last window).
    static bool CloseEveryWindow();

    // The pop-up menus built from the menu actions.
    QMenu* GetViewContextMenu() const { return m_viewMenu; }
    QMenu* GetDropMenu() const { return m_dropMenu; }
    QMenu* GetCommandWindowMenu() const { return m_commandMenu; }
    TabMenu* GetTabMenu() const { return m_tabMenu; }
    // The toolbar's style menu while it is open.
    QMenu* GetToolbarMenu() const { return m_toolbarMenu; }
    // The scroll bar items checked as the active session shows its bars.
    void RefreshScrollBarChecks();
    // The log Log Session prepared while the window had no session; null for none.
    ISessionLog* GetPendingLog() const { return m_pendingLog.get(); }

public slots:
    void OnNewWindow();
    void OnCloseWindow();
    void OnFileExit();
    void OnWindowTabs();
    void OnWindowTile();
    void OnWindowCascade();
    void OnViewMenuBar();
    void OnViewToolbar();
    void OnViewStatusBar();
    void OnViewFullScreen();
    void OnShowMenuWindow();
    // A Window menu entry of the main windows: that window comes to the
    // front, shown normal.
    void OnWindowMenuList(QWidget* window);
    void OnTabCloneSession();
    void OnTabNewSftp();
    // The command session's options in the dialog; what OK keeps reaches
    // every tab of the session's configuration and is saved.
    void OnSessionOptions();
    void ShowSessionOptionsOf(TermView* view);
    // The drop menu's "Paste Path": the active session types the dropped names.
    void OnTransferPasteFilenames();
    // The Transfer sends, on the dropped files when they fit, else on the
    // files the user picks.
    void OnTransferSendAscii();
    void OnTransferSendBinary();
    void OnTransferSendXmodem();
    void OnTransferSendYmodem();
    void OnTransferSendKermit();
    void OnTransferStartZmodemUpload();
    // The Transfer receives (main_frame_transfers.cpp): the text capture
    // toggle and the three protocols; the Zmodem upload list's dialog.
    void OnTransferReceiveAscii();
    void OnTransferReceiveXmodem();
    void OnTransferReceiveYmodem();
    void OnTransferReceiveKermit();
    void OnTransferZmodemUploadList();
    // The toolbar's style menu and its choices ("Toolbar Style" 2, 3, 4).
    void OnToolbarContextMenuRequested();
    void OnIconAndText();
    void OnIconOnly();
    void OnTextOnly();
    void OnUseSmallSize();
    // The Script menu (window_scripts.cpp).
    void OnScriptRun();
    void OnScriptStop();
    void OnScriptStartRecording();
    void OnScriptStopRecording();
    void OnScriptCancelRecording();
    // A tab of this window is being dragged; a close asked for meanwhile waits for its end.
    void OnTabDragStart();
    void OnTabDragComplete();
    // The key tools the program installed (main_frame_key_tools.cpp); nothing without one.
    void OnToolsCreatePublicKey();
    void OnToolsConvertPrivateKey();
    void OnToolsManageAgentKeys();
    // The command session's connection runs its assistant; nothing without one.
    void OnToolsPublicKeyAssistant();
    // Tools > Change Configuration Passphrase (config_passphrase_slot.cpp):
    // the question, its answer saved for the next start.
    void OnToolsChangeConfigPassphrase();
    // The Edit commands the focus routes (main_frame_edit_commands.cpp):
    // Copy and Paste reach the active view, or the session manager pane
    // while it has the focus; the command window keeps its own keys.
    void OnEditCopy();
    void OnEditPaste();
    void OnEditSendBreak();
    void OnEditReset();
    void OnPopupOpenUrl();
    // The focus moves between the command window (or the session manager
    // pane) and the active session; the two items name where it goes next.
    void OnGotoCommandSessionWindow();
    void OnGotoSessionManager();
    // The connect bar's key (no menu entry): into the bar's entry, or back to the terminal.
    void OnGotoConnectBar();
    // The session log of the command session, or, without a session, the
    // one the next session takes (window_session_logs.cpp).
    void OnLogSession();
    void OnRawLogSession();
    // Starts the TFTP server, or stops the running one.
    void OnTransferTftpServer();
    // What the application answers (main_frame_app_commands.cpp): About,
    // the help pages, the settings export and import, page set-up.
    void OnAppAbout();
    void OnHelpFinder();
    void OnHelpWebPage();
    void OnHelpOrder();
    void OnHelpUpdateQuery();
    void OnHelpContactSupport();
    void OnHelpForumPage();
    void OnToolsExportSettings();
    void OnToolsImportSettings();
    void OnFilePageSetup();
    void OnOptionsAutoSaveOptions();
    // The View toggles of the connect bar, the transparency and the scroll
    // bars (window_view_toggles.cpp).
    void OnViewConnectBar();
    void OnViewWindowTransparency();
    void OnViewHorizontalScrollBar();
    void OnViewVerticalScrollBar();
    // The Window menu's hidden items.
    void OnWindowMinimize();
    void OnWindowZoom();
    void OnWindowBringAllToFront();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QMenu* createPopupMenu() override { return nullptr; }

private:
    void ToggleSessionLog(bool raw);
    // Copy or Paste where the focus is: the session manager's edit command, or the view's.
    void RouteEditCommand(int paneCommand, void (TermView::*viewCommand)());
    // The session's own scroll bar setting, or the global option (window_view_toggles.cpp).
    void ToggleScrollBar(bool horizontal);
    TermView* ViewOfActiveTab() const;
    // A new tab takes the log prepared without a session (tabbed windows only).
    void HandPendingLogTo(TermSession* session);
    void ApplyForm();
    void BuildToolbar();
    void SetToolbarStyle(int style);
    // A View menu bar toggle: the bar follows its action and the option keeps it.
    void ShowBar(const char* action, QWidget* bar, const char* option);
    // Tabbed: every tab takes the active tab's rows and columns.
    void SyncTabSizes();
    void BuildStatusBar();
    void BuildPopupMenus();
    void WireActions();
    void BindShortcuts();
    void ApplyArrangement(int mode);
    // The area's own re-tiling when it resizes is the layout's (window_tiling.cpp).
    void WatchAreaResizes();
    void PlaceOnFirstShow();
    void SavePlacement();
    QMdiSubWindow* SubWindowOf(TermSession* session) const;
    QMdiSubWindow* AddTab(TermViewTab* tab, const QString& title);
    // A new view in its tab: its first size, and the window fitted to it.
    void FinishNewTab(TermView* view);

    // Views report to the frame: it outlives the central area.
    WindowFrame m_frame;
    // Owned here, and gone before the window's children.
    std::unique_ptr<MainFrameCommands> m_commands;
    std::unique_ptr<RecentLists> m_recentLists;
    std::unique_ptr<WindowScripts> m_scripts;
    MainFrameFind* m_find = nullptr;
    uint32_t m_windowNumber;
    uint32_t m_creationTime;
    MainMenuBar* m_menuBar = nullptr;
    VMdiClientArea* m_area = nullptr;
    QToolBar* m_toolbar = nullptr;
    std::vector<QLabel*> m_statusFields;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_dropMenu = nullptr;
    QMenu* m_commandMenu = nullptr;
    TabMenu* m_tabMenu = nullptr;
    QPointer<QMenu> m_toolbarMenu;
    bool m_empty;
    bool m_placed = false;
    bool m_shown = false;
    bool m_exiting = false;
    bool m_commandLinePosition = false;
    bool m_tabDragRunning = false;
    bool m_startupPrompts = false;
    bool m_commandLineNamedSomething = false;
    bool m_closeAfterDrag = false;
    // Set while the window resizes to fit a view: the view's interim sizes ask for no fit.
    bool m_fittingView = false;
    int m_groupDisableResize = 2;
    // The window has arranged its sessions' sub-windows (tabs, tile or
    // cascade) since its first session came; cleared when the last one goes.
    bool m_arrangementMark = false;
    std::unique_ptr<WindowLifecycle> m_lifecycle;
    std::unique_ptr<SessionOpening> m_opening;
    std::unique_ptr<ISessionLog> m_pendingLog;
};

}  // namespace Halyard
