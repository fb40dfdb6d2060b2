// Watching local folders for changes. This platform has no change
// notification: every watch request is refused, and callers go on without.
#pragma once

#include <cstdint>

#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"

class IFileSystemWatcherSink : public IUnknown {
public:
    // A change below the watched folder; never called on this platform.
    virtual void OnFileSystemChange(int handle, intptr_t cookie) = 0;
};

class WatchInfo : public VUnknown<IUnknown> {
public:
    WatchInfo() : index(0), cookie(0), state(0) {}
    ~WatchInfo() override;
    int index;
    VUnknownPointer<IFileSystemWatcherSink> sink;
    intptr_t cookie;
    int state;
};

class VFileSystemWatcher : public VUnknown<IDeferredProcedure> {
public:
    explicit VFileSystemWatcher(IDeferredProcedureDispatcher* dispatcher);
    ~VFileSystemWatcher() override;

    void Execute(uintptr_t) override {}

    // Always false with 0xE10C0005; no watch is made, *handle is untouched.
    bool AddWatch(const char* path, int flags, IFileSystemWatcherSink* sink, intptr_t cookie, int* handle,
                  IReportMessageParams* error);
    bool RemoveWatch(int handle, IReportMessageParams* error);
    void Close() {}

private:
    VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
    VUnknownPointer<ISynchObject> m_lock;
    VArray<VUnknownPointer<WatchInfo>> m_watches;
    VArray<WatchInfo*> m_pendingChanges;
};
