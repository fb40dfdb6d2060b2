// A tab pulled off its bar drags to another main window of this process,
// which takes the session over once the drag has ended. A controller
// watches one tab bar; the window under the pointer asks the running one.
//
//   new TabDragController(bar, group, window);   // owned by the bar
//   TabDragController::Running()                 // the drag now running
//
// Along the bar a tab only moves within it (the bar's own handling); the
// drag starts once the pointer leaves the bar by more than the start-drag
// distance. Let go over the desktop, a tab of a window holding several
// becomes a window of its own there.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QMdiSubWindow;
class QTabBar;
class VMdiArea;

namespace Halyard {

class MainFrameWindow;
class TermSession;

class TabDragController : public QObject {
    Q_OBJECT
public:
    TabDragController(QTabBar* bar, VMdiArea* group, MainFrameWindow* window);
    ~TabDragController() override;

    // The controller whose drag runs now; null when none.
    static TabDragController* Running();

    MainFrameWindow* GetMainFrame() const { return m_window; }
    QTabBar* GetTabBar() const { return m_bar; }
    // The session of the dragged tab; null once its tab is gone.
    TermSession* GetDraggedSession() const;
    // The window that accepted the drop; it takes the session when the drag ends.
    void SetDropTargetWindow(MainFrameWindow* window) { m_target = window; }

    // Synthetic input for the tab bar, so that it moves the tab to where it
    // was dropped or leaves its own drag state.
    void SimulateMove(const QPoint& position);
    void SimulateReleaseAt(const QPoint& position);
    void SimulateRelease();

signals:
    void TabDragStart();
    void TabDragComplete();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void OnDelayedSendToExistingWindow();
    // A tab let go over the desktop leaves for a new window there.
    void OnDelayedSendToNewWindow(const QPoint& at);

private:
    void RunDrag(int index);

    QTabBar* m_bar;
    VMdiArea* m_group;
    MainFrameWindow* m_window;
    bool m_pressed = false;
    int m_pressedIndex = -1;
    QPoint m_pressPosition;
    QPoint m_lastPosition;
    QPointer<QMdiSubWindow> m_dragged;
    bool m_dragging = false;
    QPointer<MainFrameWindow> m_target;
};

// The window's side of a tab drag over it (a drag of this process's tab
// data): over its own tab bar the bar follows the pointer; a drop there
// moves the tab within the bar, a drop elsewhere names this window the
// target (a TN3270 session is refused with a message).
void TabDragMovesOver(MainFrameWindow* window, const QPoint& position);
void TabDroppedOn(MainFrameWindow* window, const QPoint& position);

}  // namespace Halyard
