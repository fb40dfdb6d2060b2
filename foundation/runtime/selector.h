// Readiness of non-blocking descriptors, reported to their owners.
#pragma once

#include "foundation/base/unknown.h"

class ISelectable : public IUnknown {
public:
    virtual void OnCanRead(int fd) = 0;
    virtual void OnCanWrite(int fd) = 0;
    // Raised by no selector; implementations leave it empty.
    virtual void OnException(int fd) = 0;
};

class ISelector : public IUnknown {
public:
    enum RunResult { kRunDispatched = 0, kRunStopped = 1, kRunFailed = 2 };

    // Makes the descriptor non-blocking and watches it; false when its flags
    // cannot be set. Registering again replaces the selectable.
    virtual bool Register(int fd, ISelectable* selectable) = 0;
    virtual void Unregister(int fd) = 0;
    virtual void EnableWrite(int fd, bool on) = 0;
    // Every call with on = true earns one extra read notification.
    virtual void EnableRead(int fd, bool on) = 0;
    virtual int RunOnce() = 0;
    virtual void Stop() = 0;
};
