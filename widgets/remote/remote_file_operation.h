// What the remote folder dialog asks of the session it browses: every call
// starts work whose answer comes back later, on the main thread, through
// the sink.
#pragma once

#include <QIcon>

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vunicode_string.h"

// Statuses of the sink: 0 success, 125 cancelled, else a message code.
const uint32_t kRemoteStatusCancelled = 125;
const uint32_t kRemoteStatusNoSuchFile = 2;

class IRemoteFileDialogOperationSink {
public:
    // Returns whether the entry was taken.
    virtual bool OnFolderEntry(IUnknown* entry) = 0;
    virtual void OnListComplete(uint32_t status) = 0;
    virtual void OnInitialPath(uint32_t status, const wchar_t* path) = 0;
    virtual void OnCreateFolderComplete(uint32_t status) = 0;

protected:
    ~IRemoteFileDialogOperationSink() {}
};

struct RemoteEntryDisplayInfo {
    enum Mask : uint32_t { kText = 1, kIcon = 2 };
    uint32_t mask = 0;
    QIcon icon;
    VUnicodeString text;
};

class IRemoteFileDialogOperation : public IUnknown {
public:
    virtual void SetSink(IRemoteFileDialogOperationSink* sink) = 0;
    // Null lists the top of the remote file system.
    virtual void ListFolder(IUnknown* entry) = 0;
    virtual void ResolveInitialPath(const wchar_t* path) = 0;
    virtual void CreateFolder(const wchar_t* parentPath, const wchar_t* name, uint32_t flag) = 0;
    // A null entry: the new-folder caption and a folder icon.
    virtual void GetDisplayInfo(IUnknown* entry, RemoteEntryDisplayInfo* info) = 0;
    virtual int CompareEntries(IUnknown* a, IUnknown* b) = 0;
    virtual bool MayHaveChildren(IUnknown* entry) = 0;
    virtual bool IsFolder(IUnknown* entry) = 0;
    virtual bool IsSameEntry(IUnknown* component, IUnknown* entry) = 0;
    virtual bool HasName(IUnknown* entry, const wchar_t* name) = 0;
    virtual bool GetFullPath(IUnknown* entry, VUnicodeString& out) = 0;
    // One entry per component, top first, each with a reference for the caller.
    virtual bool SplitPath(const wchar_t* path, VArray<VUnknownPointer<IUnknown>>& out) = 0;
    virtual bool JoinPath(const wchar_t* base, const wchar_t* path, VUnicodeString& out) = 0;
};
