/*
 * Carries a tab from its bar to another window by a Qt drag. The controller filters the bar's
 * mouse events, and once the pointer leaves the bar RunDrag stays inside QDrag::exec until the
 * drag ends. Meanwhile a window under the pointer reaches the controller through one process-wide
 * pointer, and either feeds the bar synthetic mouse events or names itself the target. The session
 * itself moves later, from a zero timer, so the dragged frame and the target have to be kept after
 * RunDrag returns.
 */
#include "halyard/mainframe/tab_drag.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QDrag>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>

#include <algorithm>

#include "foundation/reports/report_message.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/tab_functions.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/mdi/mdi_area.h"

namespace Halyard {

namespace {

const uint32_t kTn3270DragRefused = 0xE10000B6;

// One slot for the whole process, set before a drag and cleared after it. The destructor clears it
// as well, so that Running() does not return a deleted controller.
TabDragController*& RunningController()
{
    static TabDragController* running = nullptr;
    return running;
}

// Notes an Escape pressed while a drag runs. Installed once the drag has
// begun, so that it sees the key before the drag's own filter takes it.
class EscapeWatch : public QObject {
public:
    bool escaped = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            escaped = true;
        // The key is only noted; it must still reach the drag, which ends on it.
        return false;
    }
};

bool IsTn3270(TermSession* session)
{
    return session && session->Terminal().m_emulation.GetValue().CompareNoCase("TN3270") == 0;
}

}  // namespace

TabDragController::TabDragController(QTabBar* bar, VMdiArea* group, MainFrameWindow* window)
    : QObject(bar), m_bar(bar), m_group(group), m_window(window)
{
    bar->installEventFilter(this);
    connect(this, &TabDragController::TabDragStart, window, &MainFrameWindow::OnTabDragStart);
    connect(this, &TabDragController::TabDragComplete, window, &MainFrameWindow::OnTabDragComplete);
}

TabDragController::~TabDragController()
{
    if (RunningController() == this)
        RunningController() = nullptr;
}

TabDragController* TabDragController::Running() { return RunningController(); }

TermSession* TabDragController::GetDraggedSession() const
{
    // The frame is held by a QPointer, which turns null when the frame is deleted during the drag.
    TermView* view = m_dragged ? ViewOfFrame(m_dragged) : nullptr;
    return view ? view->GetSession() : nullptr;
}

// Only the move that started a drag is swallowed. Everything else goes on to the bar, which does
// its own moving of tabs.
bool TabDragController::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            m_pressPosition = mouse->pos();
            // tabAt gives -1 beside the tabs, so a press on the empty part of the bar cannot start
            // a drag.
            m_pressedIndex = m_bar->tabAt(mouse->pos());
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        break;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The m_dragging test matters because m_pressed stays true during the drag, and the
        // synthetic moves sent to the bar pass through this filter too.
        if (!m_dragging && m_pressed && m_pressedIndex >= 0 && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->pos() - m_pressPosition).manhattanLength() > QApplication::startDragDistance()) {
            int distance = QApplication::startDragDistance();
            // Only the top and bottom get a margin. With a distance of 10 and a bar 24 high, y
            // from -10 to 33 still belongs to the bar and y 34 starts the drag.
            QRect band = m_bar->rect().adjusted(0, -distance, 0, distance);
            if (!band.contains(mouse->pos())) {
                // Moved along the bar first, the pressed tab may sit elsewhere by now; it stays current.
                RunDrag(m_bar->currentIndex());
                // The controller may have been deleted during the drag, so no member is used after
                // RunDrag.
                return true;
            }
        }
        // Keeps the last position from before the drag, which SimulateRelease later replays to the
        // bar.
        if (!m_dragging)
            m_lastPosition = mouse->pos();
        break;
    }
    default:
        break;
    }
    return false;
}

void TabDragController::RunDrag(int index)
{
    // The bar's index is used as an index into the frames in creation order; the two orders have
    // to agree.
    QList<QMdiSubWindow*> frames = m_group->subWindowList(QMdiArea::CreationOrder);
    if (index < 0 || index >= frames.size())
        return;
    m_dragged = frames[index];
    m_dragging = true;
    m_target = nullptr;
    RunningController() = this;
    // exec runs an event loop in which the bar, and this controller as its child, can be deleted.
    QPointer<TabDragController> self(this);
    emit TabDragStart();
    auto* data = new QMimeData;
    data->setData(kTabDragFormat, TabDragPayload());
    // The window cannot close while the drag runs; the bar may lose its last tab.
    auto* drag = new QDrag(m_window);
    drag->setMimeData(data);
    drag->setPixmap(m_bar->grab(m_bar->tabRect(index)));
    EscapeWatch escape;
    QPointer<EscapeWatch> watching(&escape);
    // The timer fires inside exec's event loop. Qt asks the filter installed last first, which
    // puts this one ahead of the drag's.
    QTimer::singleShot(0, &escape, [watching] {
        if (watching)
            qApp->installEventFilter(watching);
    });
    Qt::DropAction action = drag->exec(Qt::MoveAction);
    qApp->removeEventFilter(&escape);
    drag->deleteLater();
    if (!self)
        return;
    RunningController() = nullptr;
    m_dragging = false;
    m_pressed = false;
    // Dropped nowhere: the bar still thinks its tab is held.
    if (action == Qt::IgnoreAction)
        SimulateRelease();
    // A move without a target is a drop on the tab's own bar or a refused session, and nothing is
    // left to do. The timer lets the mouse event that began the drag finish before a window may
    // close.
    if (action == Qt::MoveAction && m_target && m_target != m_window)
        QTimer::singleShot(0, this, &TabDragController::OnDelayedSendToExistingWindow);
    // Let go over the desktop, not escaped: the tab becomes a window of its own there.
    QPoint at = QCursor::pos();
    // No window of this program lies under the pointer. A lone tab stays, since moving it would
    // only exchange one window for another.
    if (action == Qt::IgnoreAction && !escape.escaped && !QApplication::topLevelAt(at) &&
        m_window->GetSessionCount() >= 2)
        QTimer::singleShot(0, this, [this, at] { OnDelayedSendToNewWindow(at); });
    emit TabDragComplete();
}

void TabDragController::OnDelayedSendToExistingWindow()
{
    // Both are read before the members are cleared, because GetDraggedSession depends on
    // m_dragged.
    QPointer<MainFrameWindow> target = m_target;
    TermSession* session = GetDraggedSession();
    m_target = nullptr;
    m_dragged = nullptr;
    if (!target || !session)
        return;
    VReportMessageParams report;
    // The source window may close on its way out: nothing of this controller is used after.
    m_window->MoveSessionTo(session, target, report);
}

void TabDragController::OnDelayedSendToNewWindow(const QPoint& at)
{
    TermSession* session = GetDraggedSession();
    m_dragged = nullptr;
    if (!session)
        return;
    // The new window, of this one's size, under the pointer and whole on its screen.
    QPoint corner = at;
    if (QScreen* screen = QGuiApplication::screenAt(at)) {
        QRect area = screen->availableGeometry();
        QSize size = m_window->frameGeometry().size();
        // On a screen from 0 to 1919, a window 800 wide let go at x 1500 starts at 1120. One wider
        // than the screen starts at the left edge, because max is applied last.
        corner.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width())));
        corner.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - size.height())));
    }
    MoveIntoNewWindow(m_window, session, &corner);
}

void TabDragController::SimulateMove(const QPoint& position)
{
    QMouseEvent move(QEvent::MouseMove, position, m_bar->mapToGlobal(position), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(m_bar, &move);
}

void TabDragController::SimulateReleaseAt(const QPoint& position)
{
    m_pressed = false;
    QMouseEvent release(QEvent::MouseButtonRelease, position, m_bar->mapToGlobal(position), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_bar, &release);
}

void TabDragController::SimulateRelease()
{
    // Not pressed any more, so the move below cannot start another drag.
    m_pressed = false;
    SimulateMove(m_lastPosition);
    SimulateReleaseAt(m_lastPosition);
}

void TabDragMovesOver(MainFrameWindow* window, const QPoint& position)
{
    TabDragController* controller = TabDragController::Running();
    // Only the window the tab came from moves its bar; over other windows nothing happens until
    // the drop.
    if (controller && controller->GetMainFrame() == window)
        controller->SimulateMove(controller->GetTabBar()->mapFrom(window, position));
}

void TabDroppedOn(MainFrameWindow* window, const QPoint& position)
{
    TabDragController* controller = TabDragController::Running();
    if (!controller)
        return;
    // No target is set on this path, so RunDrag sends the session nowhere.
    if (controller->GetMainFrame() == window) {
        // The bar puts the tab where it was let go.
        QPoint onBar = controller->GetTabBar()->mapFrom(window, position);
        controller->SimulateMove(onBar);
        controller->SimulateReleaseAt(onBar);
        return;
    }
    window->activateWindow();
    // RunDrag releases the bar only after an ignored drop. An accepted one has to release it here,
    // whether or not the session is then refused.
    controller->SimulateRelease();
    if (IsTn3270(controller->GetDraggedSession())) {
        // Shown once the drag has let the pointer go.
        QPointer<MainFrameWindow> shown(window);
        QTimer::singleShot(0, window, [shown] {
            VReportMessageParams report;
            report.Reset(kTn3270DragRefused);
            VMessageBoxQt(shown, QString::fromUtf8(report.GetTextNoNewline()), kMessageBoxWarning, "Halyard",
                          kTn3270DragRefused);
        });
        return;
    }
    controller->SetDropTargetWindow(window);
}

}  // namespace Halyard
