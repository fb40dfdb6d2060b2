// Deferred-procedure dispatchers: a locked first-in first-out queue drained
// by its owner, and the same queue bound to the Qt event loop.
#pragma once

#include <cstdint>
#include <deque>

#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/runtime/notification_sink.h"
#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"

// The reference count comes from VUnknown<VDeferredProcedureDispatcher>.
class VDeferredProcedureDispatcher : public IDeferredProcedureDispatcher {
public:
    VDeferredProcedureDispatcher();
    ~VDeferredProcedureDispatcher() override;

    void Queue(IDeferredProcedure* procedure, uintptr_t argument) override;
    void Close() override {}

    // Runs what is queued, in order, on the calling thread. True when the
    // queue held an entry when the drain began; false when it was empty or
    // another drain is running.
    bool DispatchPending();

protected:
    // Queues the entry; true when the caller must wake the owner: no drain
    // is running (a running one takes the entry too) and no wake-up has
    // been claimed since the last one arrived.
    bool QueueAndClaimWakeUp(IDeferredProcedure* procedure, uintptr_t argument);
    // The claimed wake-up has arrived; the next entry claims a new one.
    void WakeUpArrived();

private:
    struct Entry {
        VUnknownPointer<IDeferredProcedure> procedure;
        uintptr_t argument;
    };
    VUnknownPointer<ISynchObject> m_lock;
    bool m_dispatching;
    bool m_wakeUpClaimed;
    std::deque<Entry> m_queue;
};

// Keeps the dispatcher alive across the drain, so a procedure may release
// the last outside reference.
bool DispatchDeferredProcedures(VDeferredProcedureDispatcher* dispatcher);

// Queuing wakes the creating thread through one posted notification per
// batch; that thread drains the queue, and what is queued meanwhile (by the
// procedures themselves or by other threads) runs in the same drain without
// another notification.
class VMsgDeferredProcedureDispatcher : public VUnknown<VDeferredProcedureDispatcher>,
                                        public CommonUI::VNotificationSink {
public:
    VMsgDeferredProcedureDispatcher();
    ~VMsgDeferredProcedureDispatcher() override;

    void Queue(IDeferredProcedure* procedure, uintptr_t argument) override;
    void Close() override;
    bool DrainsWorkFromOtherThreads() override { return true; }
    int OnNotification(int code, int wparam, intptr_t lparam) override;
};

// A new dispatcher owned by the calling thread (count 1), or null with the
// sink's error copied to *error when it is asked for.
VMsgDeferredProcedureDispatcher* CreateMsgDeferredProcedureDispatcher(IReportMessageParams** error);

const uint32_t kErrorDispatcherNotCreated = 0xE1050033u;

// The program's global dispatcher. Creation is a start-up step on the main
// thread; a failure is reported (kErrorDispatcherNotCreated) and fails the start-up. The
// programs release it in their exit step, while the Qt application still
// exists; what is still queued runs then.
bool CreateDeferredProcedureDispatcher();
VMsgDeferredProcedureDispatcher* GetDeferredProcedureDispatcher();  // no reference added
void ReleaseDeferredProcedureDispatcher();
