// The dockable session manager: the session tree with its toolbar and
// filter box in a dock window of the main window, docked, floating or
// hidden behind an auto-hide bar, its placement kept through the sink.
#pragma once

#include <QDockWidget>
#include <QRect>

#include <cstdint>

#include "config/model/global_config.h"
#include "options/session_manager/connect_dialog.h"

class QMainWindow;
class QToolBar;
class VAutoHideBar;

// Dock-area codes of the stored record and the toolkit's areas, both ways;
// a code outside 1 to 3 means left.
Qt::DockWidgetArea DockAreaFromCode(int code);
int DockCodeFromArea(Qt::DockWidgetArea area);

// The placement record as the pane changes it, apart from the widgets.
class ConnectViewBase : public ConnectDialogBase {
public:
    explicit ConnectViewBase(IConnectDialogSink* sink) : ConnectDialogBase(sink) {}

    // A default record without sink.
    DockWindowState ReadState();
    // Fields 0 to 2 from the current placement.
    void SaveDockState();
    // Fields 3 and 4: the content's size while docked or slid out.
    void RecordDockedSize(int width, int height);
    // Field 0 := 1 and the rectangle, right and bottom one past the end.
    void RecordFloatingRect(const QRect& frame, bool moved);
    // Side of the companion window: 0 to 3 (see DockWindowState); the
    // stored side without a companion.
    int GetSplitSide();
    // The rule behind it for the pane P and companion C in dock area `code`.
    static int SplitSide(const QRect& pane, const QRect& companion, int code);

    virtual int GetDockArea() = 0;
    virtual bool GetPaneGeometry(QRect& rect) = 0;
    virtual bool GetCompanionGeometry(QRect& rect) = 0;

private:
    void Write(const DockWindowState& state);
};

class ConnectView : public QDockWidget, public ConnectViewBase {
    Q_OBJECT
public:
    ConnectView(const QString& title, bool hideProductToggles, bool alwaysInTab, bool selectionMode,
                const char* initialPath, IConnectDialogSink* sink);
    ~ConnectView() override;

    // ConnectDialogBase and ISessionTreeHost.
    SessionTreeWidget* GetTree() override { return m_tree; }
    QWidget* GetWidget() override { return this; }
    void EnableConnectButton(bool) override {}
    void EndDialog(int how) override;
    FilterEditBox* GetFilterBox() const override { return m_filter; }
    void ToggleAutoHide() override;
    bool HideAutoHidePane() override;
    int GetDockState() override;
    void NotifyPlacement() override;
    void AutoHideOnFocusLoss() override;
    int GetDockArea() override;
    bool GetPaneGeometry(QRect& rect) override;
    bool GetCompanionGeometry(QRect& rect) override;

    // Places the pane in the stored area; keepHidden leaves auto-hide off.
    void Place(bool keepHidden);
    void RestoreDocking() { Place(false); }
    // Registers the pane with the sink and shows it where it was.
    void ShowPane();
    void ScrollToCurrentItem();
    void SetAlwaysInTab(bool on);
    void SetPaneVisible(bool visible);
    void RefreshTree();
    bool ConnectSelectionInTabs(bool inTab);
    bool HasFocus(bool includeFilter);
    bool IsAutoHide() const { return m_autoHide; }
    bool IsPaneVisible() const;
    void ShowAutoHideBar(bool show);
    void SuppressFocusOutHide();
    VAutoHideBar* GetAutoHideBar() const { return m_bar; }

    class ConnectViewLayoutWidget : public QWidget {
    public:
        explicit ConnectViewLayoutWidget(ConnectView* pane);
        QSize sizeHint() const override;

    protected:
        void resizeEvent(QResizeEvent* event) override;

    private:
        ConnectView* m_pane;
    };

public slots:
    void OnDockLocationChanged(Qt::DockWidgetArea area);
    void OnDockStateChanged();
    void OnFloatButtonClicked();
    void ToggleFloatState();

protected:
    // A title-bar double click: floats or docks, and places a pane that
    // came back floating.
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QMainWindow* HostWindow() const;
    bool BesideVisibleCompanion();
    void FinishDoubleClick();
    void CreateAutoHideBar(int code);

    FilterEditBox* m_filter = nullptr;
    SessionTreeWidget* m_tree = nullptr;
    VAutoHideBar* m_bar = nullptr;
    bool m_autoHide = false;
    int m_defaultWidth = 205;
    bool m_notYetShown = true;
    bool m_placed = false;
};

// The library's entry points for the pane: each does nothing (false) for
// null or a widget that is no pane.
// The pane of a main window that implements the sink, made on first use
// and shown; null without sink.
ConnectView* ShowConnectView(QWidget* mainWindow, bool singleProduct);
void ConnectViewRefresh(QWidget* pane);
bool ConnectViewHasFocus(QWidget* widget, bool includeChildren);
// 0 cut, 1 copy, 2 paste, when the pane has the focus.
bool ConnectViewEditCommand(QWidget* widget, int command);
// Show: auto-hidden when `autoHideMode` is set, else shown unless visible.
// Hide: an auto-hidden pane hides and sets the byte, a visible docked pane
// hides and clears it.
void ConnectViewShow(bool show, QWidget* widget, uint8_t& autoHideMode);
// A session-manager key command (the tree's action of that number) while
// the tree has the focus and the pane is visible; false otherwise or when
// the action is off.
bool ConnectViewRunCommand(QWidget* widget, int command);
// The properties of the tree's current session.
void ConnectViewEditSession(QWidget* widget);
// Slides a slid-out auto-hidden pane back in (false) or keeps it out.
void ConnectViewShowAutoHide(QWidget* widget, bool show);
void ConnectViewFocus(QWidget* widget);
void ConnectViewFocusFilter(QWidget* widget);
void ConnectViewSaveState(QWidget* widget);
bool ConnectViewIsAutoHide(QWidget* widget);
// The folder of the tree's current item.
VString ConnectViewGetCurrentFolder(QWidget* widget);
// From now on the filter box and the tree ignore losing the focus.
void ConnectViewPrepareClose(QWidget* widget);
