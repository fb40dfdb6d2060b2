#include "foundation/runtime/dispatcher.h"

#include "foundation/reports/report_router.h"
#include "foundation/runtime/scoped_lock.h"

namespace {

const int kWakeUpCode = 1;

VMsgDeferredProcedureDispatcher* g_dispatcher = nullptr;

}  // namespace

VDeferredProcedureDispatcher::VDeferredProcedureDispatcher()
    : m_lock(new VCriticalSection()), m_dispatching(false)
{
}

VDeferredProcedureDispatcher::~VDeferredProcedureDispatcher()
{
    DispatchPending();
    // Left over only when destroyed from inside a drain: dropped unexecuted.
    for (Entry& e : m_queue)
        e.procedure->Release();
    m_queue.clear();
    ISynchObject* lock = m_lock;
    m_lock = nullptr;
    lock->Release();
}

void VDeferredProcedureDispatcher::Queue(IDeferredProcedure* procedure, uintptr_t argument)
{
    ScopedLock guard(m_lock);
    procedure->AddRef();
    m_queue.push_back(Entry{procedure, argument});
}

bool VDeferredProcedureDispatcher::DispatchPending()
{
    ScopedLock guard(m_lock);
    if (m_dispatching)
        return false;
    m_dispatching = true;
    bool result = !m_queue.empty();
    while (!m_queue.empty()) {
        Entry head = m_queue.front();
        head.procedure->AddRef();
        m_queue.pop_front();
        head.procedure->Release();  // the queue's reference
        guard.Unlock();
        head.procedure->Execute(head.argument);
        guard.Lock();
        head.procedure->Release();
    }
    m_dispatching = false;
    return result;
}

bool DispatchDeferredProcedures(VDeferredProcedureDispatcher* dispatcher)
{
    dispatcher->AddRef();
    bool result = dispatcher->DispatchPending();
    dispatcher->Release();
    return result;
}

VMsgDeferredProcedureDispatcher::VMsgDeferredProcedureDispatcher() : m_notificationPending(false)
{
}

VMsgDeferredProcedureDispatcher::~VMsgDeferredProcedureDispatcher()
{
}

void VMsgDeferredProcedureDispatcher::Queue(IDeferredProcedure* procedure, uintptr_t argument)
{
    VDeferredProcedureDispatcher::Queue(procedure, argument);
    if (!m_notificationPending.exchange(true))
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
    m_notificationPending = false;
    DispatchDeferredProcedures(this);
    return 0;
}

VMsgDeferredProcedureDispatcher* CreateMsgDeferredProcedureDispatcher(IReportMessageParams** error)
{
    VMsgDeferredProcedureDispatcher* dispatcher = new VMsgDeferredProcedureDispatcher();
    if (dispatcher->Create())
        return dispatcher;
    if (error)
        *error = new VReportMessageParams(dispatcher->GetLastError());
    dispatcher->Release();
    return nullptr;
}

bool CreateDeferredProcedureDispatcher()
{
    IReportMessageParams* error = nullptr;
    VMsgDeferredProcedureDispatcher* dispatcher = CreateMsgDeferredProcedureDispatcher(&error);
    if (!dispatcher) {
        VReportMessageParams report(kErrorDispatcherNotCreated);
        report.AddArgument(error ? error->GetText() : "<null message>");
        ReportMessage(-1, report);
        if (error)
            error->Release();
        return false;
    }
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
    VMsgDeferredProcedureDispatcher* dispatcher = g_dispatcher;
    g_dispatcher = nullptr;
    if (dispatcher)
        dispatcher->Release();
}
