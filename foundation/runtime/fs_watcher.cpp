#include "foundation/runtime/fs_watcher.h"

#include "foundation/runtime/scoped_lock.h"
#include "foundation/runtime/vmutex.h"

namespace {

const uint32_t kCodeParameterIncorrect = 0xE10C0005;

void SetError(IReportMessageParams* error)
{
    if (error)
        error->Reset(kCodeParameterIncorrect);
}

}  // namespace

WatchInfo::~WatchInfo()
{
    IFileSystemWatcherSink* s = sink;
    sink = nullptr;
    if (s)
        s->Release();
}

VFileSystemWatcher::VFileSystemWatcher(IDeferredProcedureDispatcher* dispatcher)
    : m_dispatcher(dispatcher), m_lock(NewMutex()), m_watches(3, 2, 0)
{
    if (m_dispatcher)
        m_dispatcher->AddRef();
}

VFileSystemWatcher::~VFileSystemWatcher()
{
    for (WatchInfo* w : m_watches)
        if (w)
            w->Release();
    m_watches.RemoveAll();
    ISynchObject* lock = m_lock;
    m_lock = nullptr;
    lock->Release();
    IDeferredProcedureDispatcher* dispatcher = m_dispatcher;
    m_dispatcher = nullptr;
    if (dispatcher)
        dispatcher->Release();
}

bool VFileSystemWatcher::AddWatch(const char* path, int, IFileSystemWatcherSink* sink, intptr_t, int*,
                                  IReportMessageParams* error)
{
    if (path && sink) {
        ScopedLock guard(m_lock);
    }
    SetError(error);
    return false;
}

bool VFileSystemWatcher::RemoveWatch(int handle, IReportMessageParams* error)
{
    ScopedLock guard(m_lock);
    if (handle < 0 || (unsigned int)handle >= m_watches.GetCount()) {
        SetError(error);
        return false;
    }
    WatchInfo* watch = m_watches[handle];
    if (!watch)
        return true;
    m_watches[handle] = nullptr;
    IFileSystemWatcherSink* sink = watch->sink;
    watch->sink = nullptr;
    watch->cookie = 0;
    if (sink)
        sink->Release();
    watch->Release();
    SetError(error);
    return false;
}
