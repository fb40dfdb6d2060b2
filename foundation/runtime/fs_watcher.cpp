/*
 * Answers requests to watch folders without setting up any watch: AddWatch ends in the same error
 * whatever its arguments. RemoveWatch works on the slots of m_watches under the lock.
 */
#include "foundation/runtime/fs_watcher.h"

#include "foundation/runtime/scoped_lock.h"
#include "foundation/runtime/vmutex.h"

namespace {

const uint32_t kCodeParameterIncorrect = 0xE10C0005;

void SetError(IReportMessageParams* error)
{
    // Callers that do not want the reason may pass null.
    if (error)
        error->Reset(kCodeParameterIncorrect);
}

}  // namespace

WatchInfo::~WatchInfo() = default;

VFileSystemWatcher::VFileSystemWatcher(IDeferredProcedureDispatcher* dispatcher)
    : m_dispatcher(AddRefPointer(dispatcher)), m_lock(NewMutex()), m_watches(3, 2, 0)
{
}

VFileSystemWatcher::~VFileSystemWatcher()
{
    m_watches.RemoveAll();
    m_lock.Reset();
    m_dispatcher.Reset();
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
    // Handles are indexes into m_watches: with a count of 3, only 0 to 2 pass.
    if (handle < 0 || (unsigned int)handle >= m_watches.GetCount()) {
        SetError(error);
        return false;
    }
    // Declared after the guard, so this reference is dropped while the lock is still held.
    VUnknownPointer<WatchInfo> watch(std::move(m_watches[handle]));
    if (!watch)
        return true;
    watch->sink.Reset();
    watch->cookie = 0;
    SetError(error);
    return false;
}
