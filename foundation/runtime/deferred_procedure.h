// Units of work handed to a dispatcher, to run later on the dispatcher's
// thread outside the caller's stack.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"

class IDeferredProcedure : public IUnknown {
public:
    // The argument's meaning belongs to the procedure (often a record that
    // Execute frees).
    virtual void Execute(uintptr_t argument) = 0;
};

class IDeferredProcedureDispatcher : public IUnknown {
public:
    // Takes a reference to the procedure; callable from any thread.
    virtual void Queue(IDeferredProcedure* procedure, uintptr_t argument) = 0;
    virtual void Close() = 0;
    // True when another thread may queue while the owner's thread drains on
    // its own (it wakes when work arrives), so work can be moved off it.
    virtual bool DrainsWorkFromOtherThreads() { return false; }
};
