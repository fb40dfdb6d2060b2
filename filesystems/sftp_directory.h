// An IDirectory over one SFTP handle: a listing or a change watch. Each
// operation is one request on the channel; the channel answers requests on
// the handle to its owner, this directory.
#pragma once

#include <cstdint>

#include "filesystems/remote_file_system.h"
#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_sinks.h"
#include "foundation/runtime/critical_section.h"

namespace Interface {
class SftpDirectory : public IDirectory,
                      public SSH2::IHandleSink,
                      public SSH2::INameSink,
                      public SSH2::IStatusSink,
                      public SSH2::IDirectoryChangeSink {};
}  // namespace Interface

class SftpDirectory : public VUnknown<Interface::SftpDirectory> {
public:
    explicit SftpDirectory(SSH2::SftpChannel* channel);
    ~SftpDirectory() override;
    SftpDirectory(const SftpDirectory&) = delete;
    SftpDirectory& operator=(const SftpDirectory&) = delete;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // IDirectory
    void SetCookie(int cookie) override;
    int GetCookie() override;
    void SetSink(IDirectorySink* sink) override;
    void Open(const char* path) override;
    void OpenChangeWatch(const char* path, bool subdirectories, uint32_t filter, uint32_t value) override;
    void ReadNext() override;
    void ReadChanges() override;
    void Close() override;
    bool IsCaseSensitive() override { return m_caseSensitive; }

    // Replies from the channel.
    void OnHandle(uint32_t status, const wchar_t* text, SSH2::SftpHandle* handle,
                  const SSH2::SftpAttributes* attributes, uintptr_t context) override;
    void OnName(uint32_t status, const wchar_t* text, const VString* name, const SSH2::SftpAttributes* attributes,
                uintptr_t context) override;
    void OnStatus(uint32_t status, const wchar_t* text, uintptr_t context) override;
    void OnEntryAdded(const VString& name) override;
    void OnEntryRemoved(const VString& name) override;
    void OnEntryModified(const VString& name) override;
    void OnEntryRenamed(const VString& oldName, const VString& newName) override;
    void OnUnnamedChange() override;
    void OnOtherChange(const VString& name) override;

    enum State { kIdle = 0, kOpening = 1, kReadingEntries = 2, kReadingChanges = 3, kClosing = 4 };

private:
    IDirectorySink* GetSink();            // referenced, or null
    IDirectorySink::IChange* GetChangeSink();   // referenced, or null
    SSH2::SftpHandle* TakeHandleRef();    // referenced, or null
    void SetState(State state);
    // A request on a directory that holds no handle fails as a lost channel.
    void FailWithoutHandle();

    // Let go in reverse: handle, sink, channel, lock.
    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<SSH2::SftpChannel> m_channel;
    VUnknownPointer<IDirectorySink> m_sink;
    VUnknownPointer<SSH2::SftpHandle> m_handle;
    bool m_caseSensitive;
    State m_state;
    // Closed while its open was out: the handle the open brings is closed.
    bool m_closeWhenOpen = false;
    int m_cookie;
};
