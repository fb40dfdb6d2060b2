// The Qt core application the runtime tests share, and event-loop pumping.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace twtest {

// One QCoreApplication per test program, made on first use, never destroyed.
inline QCoreApplication* QtApp()
{
    static int argc = 1;
    static char name[] = "tw_runtime_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return app;
}

// Runs a nested event loop until pred() holds or timeoutMs passes; true when
// pred() held. Deferred deletions posted inside it are carried out.
template <class Pred>
bool PumpUntil(Pred pred, int timeoutMs = 5000)
{
    QtApp();
    if (pred())
        return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    // What held when the loop stopped: a state seen once (a thread gone,
    // whose number the system may give to another) counts though it passed.
    bool held = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        held = pred();
        if (held || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    return held || pred();
}

// Until what was queued so far has run: posted events, deferred deletions
// and the timers due before one started now.
inline void UntilQueuedRan()
{
    QtApp();  // its timer needs the application's thread
    bool ran = false;
    QTimer::singleShot(5, [&ran] { ran = true; });
    PumpUntil([&ran] { return ran; });
}

// Runs the event loop for about ms milliseconds.
inline void PumpFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    PumpUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

}  // namespace twtest
