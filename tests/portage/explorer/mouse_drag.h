// A mouse drag with the real pointer on an X display, as xdotool makes it,
// while this process goes on answering the X server.
#pragma once

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QPoint>
#include <QTimer>
#include <QTest>
#include <QWidget>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"

namespace twtest {

// Runs a program while this process keeps answering the X server.
inline int RunWhilePumping(const std::vector<std::string>& argv, const std::string& log)
{
    pid_t pid = twtest::SpawnProcess(argv, log);
    if (pid <= 0)
        return -1;
    for (int waited = 0; waited < 20000; waited += 30) {
        int code = twtest::WaitForExit(pid, 10);
        if (code >= 0)
            return code;
        QTest::qWait(20);
    }
    return -1;
}

// Records where the drag over a view last was.
class DragOverWatch : public QObject {
public:
    explicit DragOverWatch(QWidget* viewport) { viewport->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            entered = true;
            at = static_cast<QDragMoveEvent*>(event)->pos();
        }
        return false;
    }
    bool entered = false;
    QPoint at;
};

// A mouse drag with the real pointer from the point `from` gives in one
// view to `to` in another, as xdotool makes it; its exit code. The drag
// runs an event loop of its own, so a timer paces the steps: each starts
// when the one before has ended and what it needs is seen (the pointer
// there, the button down, the drag begun, the target entered, the last
// move delivered). A view rebuilt under the press forgets the row pressed
// and begins no drag however the pointer moves; as a user would, the
// button is let go and pressed again where the row now is, past the
// double-click time so that the two presses stay two clicks.
inline int DragWithTheMouse(QWidget* source, const std::function<QPoint()>& from, QWidget* target, QPoint to,
                            const std::string& log)
{
    auto move = [](QWidget* viewport, QPoint at) {
        QPoint point = viewport->mapToGlobal(at);
        return std::vector<std::string>{"xdotool", "mousemove", std::to_string(point.x()), std::to_string(point.y())};
    };
    const QPoint end = to + QPoint(5, 0);
    DragOverWatch watch(target);
    QElapsedTimer elapsed;
    elapsed.start();
    QPoint pressAt = from();
    qint64 notBefore = 0;
    struct Step {
        const char* awaited;  // what the step waits for, named when it never comes
        std::function<bool()> ready;
        std::function<std::vector<std::string>()> argv;
        // Run again and again while not ready (none: just wait).
        std::function<std::vector<std::string>()> nudge;
    };
    int nudges = 0;
    const int kNudgesBeforePressingAgain = 40;
    int pressedAgain = 0;
    const std::vector<Step> steps = {
        {"the double-click time to pass", [&] { return elapsed.elapsed() >= notBefore; },
         [&] {
             pressAt = from();
             return move(source, pressAt);
         },
         nullptr},
        {"the pointer at the row", [&] { return QCursor::pos() == source->mapToGlobal(pressAt); },
         [] { return std::vector<std::string>{"xdotool", "mousedown", "1"}; }, nullptr},
        {"the button down", [] { return (QApplication::mouseButtons() & Qt::LeftButton) != 0; },
         [&] { return move(source, pressAt + QPoint(30, 10)); }, nullptr},
        // The view begins the drag on a later move than the first.
        {"the drag begun", [&] { return source->window()->findChild<QDrag*>() != nullptr; },
         [&] { return move(target, to); },
         [&] { return move(source, pressAt + QPoint(30 + 5 * (++nudges % 2), 10)); }},
        {"the target entered", [&] { return watch.entered; }, [&] { return move(target, end); }, nullptr},
        {"the last move delivered", [&] { return watch.at == end; },
         [] { return std::vector<std::string>{"xdotool", "mouseup", "1"}; }, nullptr},
    };
    const size_t kDragBegun = 3;
    size_t next = 0;
    pid_t running = -1;
    int code = 0;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (running > 0) {
            int exit = twtest::WaitForExit(running, 0);
            // Beyond the steps' bound, so that the last button release has its time.
            if (exit < 0 && elapsed.elapsed() < 90000)
                return;
            if (exit < 0)
                twtest::StopProcessGroup(running);
            running = -1;
            code = exit != 0 ? exit : code;
            if (next == 0)
                notBefore = elapsed.elapsed() + QApplication::doubleClickInterval() + 100;
        }
        if (next == steps.size())
            return;
        if (code != 0 || elapsed.elapsed() >= 60000) {
            // Let go of the button so that a begun drag ends.
            if (code == 0) {
                QPoint at = QCursor::pos();
                std::ofstream(log, std::ios::app)
                    << "the drag waited 60 s for " << steps[next].awaited << ": pointer at " << at.x() << ","
                    << at.y() << ", buttons " << int(QApplication::mouseButtons()) << ", target entered "
                    << watch.entered << " last at " << watch.at.x() << "," << watch.at.y() << ", pressed again "
                    << pressedAgain << " times\n";
            }
            code = code != 0 ? code : -1;
            next = steps.size() - 1;
        } else if (!steps[next].ready()) {
            if (next == kDragBegun && nudges >= kNudgesBeforePressingAgain) {
                nudges = 0;
                pressedAgain++;
                next = 0;
                running = twtest::SpawnProcess({"xdotool", "mouseup", "1"}, log);
                return;
            }
            if (steps[next].nudge)
                running = twtest::SpawnProcess(steps[next].nudge(), log);
            return;
        }
        running = twtest::SpawnProcess(steps[next++].argv(), log);
        if (running <= 0)
            code = -1;
    });
    pace.start(20);
    while (next < steps.size() || running > 0)
        QTest::qWait(20);
    return code;
}

inline int DragWithTheMouse(QWidget* source, QPoint from, QWidget* target, QPoint to, const std::string& log)
{
    return DragWithTheMouse(source, [from] { return from; }, target, to, log);
}

}  // namespace twtest
