// The timer and deferred-call helper every long-running engine object owns.
//
// An owner makes a subclass that keeps a plain back pointer to it and turns
// OnDeferred and OnTimerFired into calls on the owner. Before the owner goes
// away it detaches the helper (clears the pointer, kills its timers) and
// releases it: a deferred call still queued keeps the helper alive and then
// finds no owner.
#pragma once

#include <cstdint>

#include "engine/base/app_services.h"
#include "foundation/runtime/deferred_procedure.h"

namespace Interface {
class HelperBase : public IDeferredProcedure, public ITimerDispatcherSink {};
}  // namespace Interface

// The three words of one deferred call; a selects the action.
struct HelperDeferredArgs {
    uint32_t a;
    uint32_t b;
    uint32_t c;
};

class HelperBase : public VUnknown<Interface::HelperBase> {
public:
    HelperBase();
    ~HelperBase() override;
    HelperBase(const HelperBase&) = delete;
    HelperBase& operator=(const HelperBase&) = delete;

    // A new timer dispatcher from the application (any held one released
    // first); false without one.
    bool Initialize();
    // As Initialize, but the dispatcher is made by the first SetTimer: an
    // owner that seldom sets one (a parallel job's file item) pays nothing
    // for it. Its timers must then be set on the thread that initialized it.
    bool InitializeOnFirstTimer();
    // False without a dispatcher or for an id already running.
    bool SetTimer(unsigned int id, unsigned int intervalMs);
    bool KillTimer(unsigned int id);

    // IDeferredProcedure: `argument` is what PostDeferredProcedure made of
    // the three words (a HelperDeferredArgs is freed here).
    void Execute(uintptr_t argument) override;
    // ITimerDispatcherSink.
    void OnTimer(unsigned int id) override;

protected:
    // The subclass's handlers; the base does nothing.
    virtual uint32_t OnDeferred(uint32_t a, uint32_t b, uint32_t c);
    virtual uint32_t OnTimerFired(unsigned int id);

private:
    bool MakeTimers();

    VUnknownPointer<ITimerDispatcher> m_timers;
    bool m_timersOnDemand = false;
};

// Queues target->Execute with the three words on the global dispatcher; it
// runs on the main thread after the current event. False when there is no
// global dispatcher.
bool PostDeferredProcedure(HelperBase* target, uint32_t a, uint32_t b, uint32_t c);
