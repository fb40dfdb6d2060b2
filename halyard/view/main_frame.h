// A stand-in for the terminal client's main window, as far as its views
// need one: the left margin, the tab, maximise and suppression states, the
// zoom flags and counts, fitting the window to a view's logical size, the
// title and the blink timer. The main-window subsystem replaces it.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <vector>

#include "halyard/session/term_doc.h"
#include "halyard/view/term_session_iterator.h"

namespace Halyard {

class TermView;

class MainFrame : public QObject, public ITermMainFrame, public ITabManager, public ICentralWidget {
    Q_OBJECT

public:
    MainFrame();
    ~MainFrame() override;

    void AddView(TermView* view);
    void RemoveView(TermView* view);
    // The session asked that its tab close; a window closes it from the event loop.
    virtual void CloseView(TermView*) {}

    int GetLeftMargin() const { return leftMargin_; }
    void SetLeftMargin(int pixels) { leftMargin_ = pixels; }
    void SetTabbed(bool tabbed) { tabbed_ = tabbed; }
    // The view is maximised inside the window; the window's own state is the toolkit's.
    bool IsMaximized() const { return maximized_; }
    void SetMaximized(bool maximized) { maximized_ = maximized; }
    // Whether the view counts as maximised: here the flag above; a window
    // asks its own state (tabbed: the window's, else the view's sub-window's).
    virtual bool IsViewMaximized(TermView*) { return maximized_; }
    // While set, views do not resize the window to their logical size.
    bool IsResizeSuppressed() const { return suppressResize_; }
    void SetResizeSuppressed(bool on) { suppressResize_ = on; }
    // A second suppression the window keeps for itself, read in every mode.
    bool IsMainResizeSuppressed() const { return mainSuppressResize_; }
    void SetMainResizeSuppressed(bool on) { mainSuppressResize_ = on; }
    // Set while the window makes a tab, and while its arrangement changes
    // (leaving: from tabs to sub-windows).
    bool IsCreatingTab() const { return creatingTab_; }
    void SetCreatingTab(bool on) { creatingTab_ = on; }
    bool IsSwitchingTabMode() const { return switchingTabMode_; }
    bool IsLeavingTabbedMode() const { return leavingTabbedMode_; }
    void SetSwitchingTabMode(bool switching, bool leaving)
    {
        switchingTabMode_ = switching;
        leavingTabbedMode_ = leaving;
    }
    // The window itself is maximised or full screen.
    virtual bool IsMaximizedOrFullScreen() { return maximized_; }
    // Every view whose session uses `source` applies `changed`.
    void PropagateSessionConfig(SessionConfig* source, SessionConfig* changed);
    // The user's changed options reached this window's tabs: the application
    // hears of it (a window tells it; counted here).
    virtual void NotifyConfigChanged(SessionConfig* /*source*/, SessionConfig* /*changed*/) { ++configNotices_; }
    int GetConfigNotices() const { return configNotices_; }
    // The session options of the view's session (a window runs its dialog).
    virtual void ShowSessionOptions(TermView*) {}
    // A view changed its font (a zoom step): in tabbed mode every other view
    // whose session shares the configuration takes the configuration's font.
    void PropagateViewFont(TermView* from);
    // The tabs the idle turn walks, in their order: here each view's tab,
    // or the view itself when it is shown without one.
    QList<ITermViewTab*> GetTabs() override;
    // One idle pass: the sessions take turns, each processing its received
    // data, until one had some. True when one did.
    bool RunIdleTurn();
    // Set for the length of one window zoom, or one font zoom the window follows.
    bool IsWindowZooming() const { return windowZooming_; }
    void SetWindowZooming(bool on) { windowZooming_ = on; }
    bool IsFontZooming() const { return fontZooming_; }
    void SetFontZooming(bool on) { fontZooming_ = on; }
    // Font steps taken in place of window zooms.
    int GetZoomCount() const { return zoomCount_; }
    void SetZoomCount(int count) { zoomCount_ = count; }
    // The window's rectangle before its first zoom, kept until the zoom is reset.
    bool GetZoomRect(QRect* rect) const;
    void SetZoomRect(const QRect& rect) { zoomRect_ = rect; zoomRectSet_ = true; }
    void ForgetZoomRect() { zoomRectSet_ = false; }
    // Set while the window tiles or cascades its sub-windows.
    bool IsArranging() const { return arranging_; }
    void SetArranging(bool on) { arranging_ = on; }
    // The windows are arranged (tiled or cascaded) in untabbed mode.
    bool IsArranged() const { return arranged_; }
    void SetArranged(bool on) { arranged_ = on; }
    // The automatic tiling of sub-windows added to an untabbed window: 0
    // leaves them where they are (cascade), 1 tiles them. A window keeps it
    // in the global tab state too.
    int GetTileMode() const { return tileMode_; }
    virtual void SetTileMode(int mode) { tileMode_ = mode; }
    // Every view learns whether automatic tiling placed it.
    void SetViewsArranged(bool tiled);
    // Every view's coming resizes are the layout's.
    void RelayoutViews();
    // Every tab shows its scroll bars as the options now say; a window then
    // fits itself around its terminal.
    virtual void ApplyScrollBarsToAllTabs() {}
    // The command line's "/MAX_COLS" (0: none) and "/COLOR_SCHEME" (empty: none).
    int GetMaxColumns() const { return maxColumns_; }
    void SetMaxColumns(int columns) { maxColumns_ = columns; }
    const VString& GetColorScheme() const { return colorScheme_; }
    void SetColorScheme(const VString& name) { colorScheme_ = name; }
    // The view asks that the window fit its rows and columns; counted here,
    // the window resizes itself.
    virtual void FitToLogicalSize(TermView* view, int rows, int columns);
    int GetFitCount() const { return fitCount_; }
    // Untabbed: the child window holding the view takes its size hint.
    void FitChildToView(TermView* view);
    int GetChildFitCount() const { return childFitCount_; }
    // The rows and columns of the last fit asked for.
    int GetFitRows() const { return fitRows_; }
    int GetFitColumns() const { return fitColumns_; }
    // Views in this window: a tabbed window with one tab keeps its size.
    int GetViewCount() const { return int(views_.size()); }
    void SetTitle(const VString& title) { title_ = title; }
    // Printing can be offered: to a printer, or to a PDF file without one;
    // a test may decide in its place.
    bool IsPrintingAvailable() const;
    void SetPrintingAvailable(bool on) { printingAvailable_ = on ? 1 : 0; }
    // "/NOSELECT": clicks never select.
    bool IsNoSelect() const { return noSelect_; }
    void SetNoSelect(bool on) { noSelect_ = on; }
    // Control+Tab: +1 the next tab, -1 the previous; 0 when Control is let go.
    virtual void SwitchTab(int direction) { tabSwitches_.push_back(direction); }
    virtual void EndTabSwitching() { tabSwitches_.push_back(0); }
    const std::vector<int>& GetTabSwitches() const { return tabSwitches_; }
    // The link opener: the program gets the link as its one argument, with no
    // shell between; a link that could pass for an option is refused.
    void SetUrlOpener(const QString& program) { urlOpener_ = program; }
    bool OpenUrl(const QString& url);
    void SetStatusText(const VString& text) { statusText_ = text; }
    VString GetStatusText() const { return statusText_; }
    // Where the program shows errors to the user (a message box in the program).
    void ShowError(const VString& text) { errors_.push_back(text); }
    const std::vector<VString>& GetErrors() const { return errors_; }
    VString GetTitle() const { return title_; }
    // The context menu at the view's point, its link entry labelled and enabled
    // as given. It is shown without waiting; GetContextMenu gives it.
    void ShowContextMenu(TermView* view, const QPoint& point, const VString& linkLabel, bool linkEnabled);
    QMenu* GetContextMenu() const { return contextMenu_; }
    // The one-time question about the right button: 1 when the user confirmed.
    // Until the session's own dialog exists the answer is the one set here.
    virtual int RunRightClickPopup(QWidget* parent);
    void SetRightClickAnswer(int answer) { rightClickAnswer_ = answer; }
    int GetRightClickAsks() const { return rightClickAsks_; }
    // The drop menu at the global point, for files dropped on a remote
    // session: true when an entry was chosen. Answered here as set.
    virtual bool ShowDropMenu(TermView*, const QPoint& point)
    {
        dropMenuPoints_.push_back(point);
        return dropMenuAnswer_;
    }
    void SetDropMenuAnswer(bool chosen) { dropMenuAnswer_ = chosen; }
    const std::vector<QPoint>& GetDropMenuPoints() const { return dropMenuPoints_; }
    // The once-a-second timer of the sessions' idle checks.
    QTimer* GetIdleTimer() { return &idle_; }
    // The blink timer drives text and cursor blinking of every view.
    void StartBlinkTimer(int milliseconds);
    void StopBlinkTimer() { blink_.stop(); }
    void Blink();

    // --- ITermMainFrame ---
    bool IsActive() override { return true; }
    void Activate(int) override {}
    bool IsTabbed() override { return tabbed_; }
    void Update() override {}
    bool IsClosing() override { return false; }
    void Close() override {}
    void UpdateTitle(TermSession*) override {}
    void RefreshStatusBar() override {}
    void StartFrameTimer() override;
    void RefreshMenus() override {}
    void UpdateActions(TermSession*, bool) override {}
    void SetTabText(TermSession*, const VString&) override {}
    bool IsCommandWindowVisible() override { return false; }
    void ToggleCommandWindow() override {}
    TermSession* GetActiveSession() override;
    void DetachSession(TermSession*) override {}
    ITabManager* GetTabManager() override { return this; }
    // A session's options changed: its views take the colour scheme and the appearance.
    bool ApplyConfigChanges(TermSession* session, SessionConfig* config, bool force) override;
    bool IsLastSession(TermSession*) override { return views_.size() <= 1; }
    bool ConfirmTabClose(TermSession*) override { return true; }

    // --- ITabManager ---
    bool IsActive(TermSession* session) override { return session == GetActiveSession(); }
    // The shown tab draws its cursor even without the keyboard focus.
    bool IsShown(TermSession* session) override { return session == GetActiveSession(); }
    void Refresh() override {}
    void UpdateTab(TermSession*) override {}
    VString ComputeTitle(SessionConfig*) override { return title_; }
    // As the session does without a tab manager: the key's string, or its function.
    void ExecuteKeyFunction(TermSession* session, int function, const VString& argument, const VString&,
                            bool meta) override;
    // The host's 80/132-column switch and the views' logical sizes resize the session.
    void ResizeTab(TermSession* session, int rows, int columns) override;
    bool OpenUrl(const VString& url) override { return OpenUrl(QString::fromUtf8(url.GetString())); }
    // Until the main window runs them, commands and script files are
    // recorded (a command is agreed to and "succeeds").
    bool ConfirmHostCommand(TermSession*, const VString&) override { return true; }
    void RunCommand(const VString& command, std::function<void(bool)> done) override;
    void RunScriptFile(TermSession* session, const VString& path, bool flag) override;
    const std::vector<VString>& GetCommandsRun() const { return commandsRun_; }
    const std::vector<VString>& GetScriptsRun() const { return scriptsRun_; }

private:
    std::vector<TermView*> views_;
    // The session that had the last idle turn; the next turn starts after it.
    TermSession* lastTurn_ = nullptr;
    // Owned by its view, which may go first.
    QPointer<QMenu> contextMenu_;
    int rightClickAnswer_ = 0;
    int rightClickAsks_ = 0;
    bool dropMenuAnswer_ = false;
    std::vector<QPoint> dropMenuPoints_;
    QTimer idle_;
    static const int kFrameWaitMs = 5;
    QTimer frameTimer_;
    QTimer blink_;
    bool blinkHidden_ = false;
    int leftMargin_ = 0;
    bool tabbed_ = true;
    bool maximized_ = false;
    bool suppressResize_ = false;
    bool mainSuppressResize_ = false;
    bool creatingTab_ = false;
    bool switchingTabMode_ = false;
    bool leavingTabbedMode_ = false;
    bool windowZooming_ = false;
    bool fontZooming_ = false;
    bool arranged_ = false;
    int tileMode_ = 1;
    bool arranging_ = false;
    int zoomCount_ = 0;
    QRect zoomRect_;
    bool zoomRectSet_ = false;
    int maxColumns_ = 0;
    VString colorScheme_;
    int fitCount_ = 0;
    int childFitCount_ = 0;
    int configNotices_ = 0;
    int fitRows_ = 0;
    int fitColumns_ = 0;
    VString title_;
    bool noSelect_ = false;
    int printingAvailable_ = -1;
    QString urlOpener_ = "xdg-open";
    std::vector<int> tabSwitches_;
    VString statusText_;
    std::vector<VString> errors_;
    std::vector<VString> commandsRun_;
    std::vector<VString> scriptsRun_;
};

}  // namespace Halyard
