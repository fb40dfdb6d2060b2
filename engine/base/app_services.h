// What the engine asks of the program it runs in: timers keyed by number,
// and whether it is the console tool. The program installs its application
// object at start-up; without one the engine's helpers cannot start.
#pragma once

#include "foundation/base/unknown.h"

class ITimerDispatcherSink : public IUnknown {
public:
    virtual void OnTimer(unsigned int id) = 0;
};

// Timers repeat every interval until killed; ticks arrive on the thread that
// made the dispatcher. The dispatcher holds a reference on the sink of each
// running timer.
class ITimerDispatcher : public IUnknown {
public:
    // False for an id already running on this dispatcher.
    virtual bool SetTimer(ITimerDispatcherSink* sink, unsigned int id, unsigned int intervalMs) = 0;
    virtual bool KillTimer(ITimerDispatcherSink* sink, unsigned int id) = 0;
};

class IApp : public IUnknown {
public:
    // A new dispatcher for the caller (one reference); false when none.
    virtual bool CreateTimerDispatcher(ITimerDispatcher** out) = 0;
    virtual bool IsConsole() = 0;
};

// The installed application object (no reference added), or null.
IApp* GetApp();
// Holds a reference on the new object and lets the old one go.
void SetApp(IApp* app);
