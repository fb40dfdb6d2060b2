// A mouse drag with the real pointer on an X display, as xdotool makes it,
// while this process goes on answering the X server.
#pragma once

#include <QPoint>
#include <QTest>
#include <QWidget>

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

// A mouse drag with the real pointer from `from` in one view to `to` in
// another, as xdotool makes it; its exit code.
inline int DragWithTheMouse(QWidget* source, QPoint from, QWidget* target, QPoint to, const std::string& log)
{
    auto global = [](QWidget* viewport, QPoint at) {
        QPoint point = viewport->mapToGlobal(at);
        return std::to_string(point.x()) + " " + std::to_string(point.y());
    };
    std::string script = "xdotool mousemove " + global(source, from) + " sleep 0.3 mousedown 1 sleep 0.2 mousemove " +
                         global(source, from + QPoint(30, 10)) + " sleep 0.2 mousemove " + global(target, to) +
                         " sleep 0.3 mousemove " + global(target, to + QPoint(5, 0)) + " sleep 0.3 mouseup 1";
    return RunWhilePumping({"sh", "-c", script}, log);
}

}  // namespace twtest
