// The central area's tab menu, and the filter on each child frame that
// keeps Ctrl+W for the terminal and opens the tab menu on a right click.
#pragma once

#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>

#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace Halyard {

class MainFrameWindow;
class TermView;

// The terminal view a child frame holds; null for none.
TermView* ViewOfFrame(QMdiSubWindow* frame);

// Set on a frame the program closes itself: its close asks nothing.
constexpr const char* kClosedByProgram = "closedByProgram";

class TabMenu : public QObject {
    Q_OBJECT
public:
    // The actions in menu order.
    enum Entry {
        kRename, kReconnect, kDisconnect, kClose, kCloseAllDisconnected, kCloseAll, kLock,
        kClone, kCloneInNewWindow, kSendToNewWindow, kSftp, kSessionOptions
    };

    explicit TabMenu(MainFrameWindow* window);
    ~TabMenu() override;

    QMenu* Menu() const { return m_menu; }
    // The twelve actions in menu order.
    const std::vector<QAction*>& Actions() const { return m_actions; }
    // The menu acts on the frame's session; shown at the global point without waiting.
    void Popup(QMdiSubWindow* frame, const QPoint& global);
    // The actions act on the frame's session, enabled as it allows.
    void Retarget(QMdiSubWindow* frame);
    QMdiSubWindow* Target() const { return m_target; }

private:
    void Run(int index);

    MainFrameWindow* m_window;
    QMenu* m_menu;
    std::vector<QAction*> m_actions;
    QPointer<QMdiSubWindow> m_target;
};

// Also tells the frame's view of the frame's resizes (a user's resize ends its tiling).
class ChildFrameFilter : public QObject {
public:
    ChildFrameFilter(QMdiSubWindow* frame, TabMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMdiSubWindow* m_frame;
    TabMenu* m_menu;
    // The left button is held on the frame's border or title.
    bool m_dragging = false;
    // The frame's last told state was maximised.
    bool m_maximized;
};

}  // namespace Halyard
