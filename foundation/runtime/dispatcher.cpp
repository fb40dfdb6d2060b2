/*
 * Runs queued procedures in order, with the lock released during each one. In the message-driven
 * dispatcher, Queue appends an entry and posts a notification if it claimed the wake-up;
 * OnNotification then clears the claim and drains the queue. The queue and both flags change under
 * one lock, so an entry is not left behind without a drain or a wake-up to come. The global
 * dispatcher is a plain pointer without a lock, so callers must order its creation, use and
 * release themselves.
 */
#include "foundation/runtime/dispatcher.h"

#include "foundation/reports/report_router.h"
#include "foundation/runtime/scoped_lock.h"

namespace {

const int kWakeUpCode = 1;

VMsgDeferredProcedureDispatcher* g_dispatcher = nullptr;

}  // namespace

VDeferredProcedureDispatcher::VDeferredProcedureDispatcher()
    : m_lock(new VCriticalSection()), m_dispatching(false), m_wakeUpClaimed(false)
{
}

VDeferredProcedureDispatcher::~VDeferredProcedureDispatcher()
{
    DispatchPending();
    // Left over only when destroyed from inside a drain: dropped unexecuted.
    m_queue.clear();
    m_lock.Reset();
}

void VDeferredProcedureDispatcher::Queue(IDeferredProcedure* procedure, uintptr_t argument)
{
    ScopedLock guard(m_lock);
    m_queue.push_back(Entry{AddRefPointer(procedure), argument});
}

bool VDeferredProcedureDispatcher::QueueAndClaimWakeUp(IDeferredProcedure* procedure, uintptr_t argument)
{
    ScopedLock guard(m_lock);
    m_queue.push_back(Entry{AddRefPointer(procedure), argument});
    // A running drain looks at the queue again before it ends, under this lock.
    if (m_dispatching || m_wakeUpClaimed)
        return false;
    // Three calls before the owner wakes return true, false, false: one notification serves all
    // three entries.
    m_wakeUpClaimed = true;
    return true;
}

void VDeferredProcedureDispatcher::WakeUpArrived()
{
    ScopedLock guard(m_lock);
    m_wakeUpClaimed = false;
}

bool VDeferredProcedureDispatcher::DispatchPending()
{
    ScopedLock guard(m_lock);
    // A nested or concurrent drain would start later entries before the current procedure has
    // finished.
    if (m_dispatching)
        return false;
    m_dispatching = true;
    bool result = !m_queue.empty();
    while (!m_queue.empty()) {
        Entry head = std::move(m_queue.front());
        m_queue.pop_front();
        // Execute runs unlocked so that the procedure and other threads can queue meanwhile; the
        // loop test then sees their entries.
        guard.Unlock();
        head.procedure->Execute(head.argument);
        guard.Lock();
        head.procedure.Reset();
    }
    // Cleared under the same hold of the lock that found the queue empty, so the next entry sees
    // no drain and claims a wake-up.
    m_dispatching = false;
    return result;
}

bool DispatchDeferredProcedures(VDeferredProcedureDispatcher* dispatcher)
{
    VUnknownPointer<VDeferredProcedureDispatcher> held = AddRefPointer(dispatcher);
    return held->DispatchPending();
}

VMsgDeferredProcedureDispatcher::VMsgDeferredProcedureDispatcher()
{
}

VMsgDeferredProcedureDispatcher::~VMsgDeferredProcedureDispatcher()
{
}

void VMsgDeferredProcedureDispatcher::Queue(IDeferredProcedure* procedure, uintptr_t argument)
{
    if (QueueAndClaimWakeUp(procedure, argument))
        PostNotification(kWakeUpCode, 0, 0);
}

void VMsgDeferredProcedureDispatcher::Close()
{
    Shutdown();
}

int VMsgDeferredProcedureDispatcher::OnNotification(int code, int wparam, intptr_t lparam)
{
    if (code != kWakeUpCode)
        return CommonUI::VNotificationSink::OnNotification(code, wparam, lparam);
    // This must come before the drain. Cleared afterwards, an entry queued just after the drain
    // ended would find the wake-up still claimed, post nothing and stay stranded.
    WakeUpArrived();
    DispatchDeferredProcedures(this);
    return 0;
}

VMsgDeferredProcedureDispatcher* CreateMsgDeferredProcedureDispatcher(IReportMessageParams** error)
{
    VUnknownPointer<VMsgDeferredProcedureDispatcher> dispatcher(new VMsgDeferredProcedureDispatcher());
    if (dispatcher->Create())
        return dispatcher.Detach();
    if (error)
        *error = new VReportMessageParams(dispatcher->GetLastError());
    return nullptr;
}

bool CreateDeferredProcedureDispatcher()
{
    VUnknownPointer<IReportMessageParams> error;
    VMsgDeferredProcedureDispatcher* dispatcher = CreateMsgDeferredProcedureDispatcher(error.Receive());
    if (!dispatcher) {
        VReportMessageParams report(kErrorDispatcherNotCreated);
        report.AddArgument(error ? error->GetText() : "<null message>");
        ReportMessage(-1, report);
        return false;
    }
    // The old dispatcher goes only once its replacement exists, so a failed creation leaves the
    // current one in place.
    ReleaseDeferredProcedureDispatcher();
    g_dispatcher = dispatcher;
    return true;
}

VMsgDeferredProcedureDispatcher* GetDeferredProcedureDispatcher()
{
    return g_dispatcher;
}

void ReleaseDeferredProcedureDispatcher()
{
    // The global is already null when this local pointer lets go, so procedures run by a final
    // drain get null from GetDeferredProcedureDispatcher.
    VUnknownPointer<VMsgDeferredProcedureDispatcher> dispatcher(g_dispatcher);
    g_dispatcher = nullptr;
}
