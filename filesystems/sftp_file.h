// An IFile over one SFTP handle: each operation is one request on the
// channel and each reply one call on the file's sink. The channel answers
// requests on the handle to the handle's owner, this file.
#pragma once

#include <cstdint>
#include <memory>

#include "filesystems/remote_file_system.h"
#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_sinks.h"
#include "foundation/runtime/critical_section.h"

namespace Interface {
class SftpFile : public IFile,
                 public SSH2::IHandleSink,
                 public SSH2::IDataSink,
                 public SSH2::IStatusSink,
                 public SSH2::IStatSink,
                 public SSH2::IExtendedSink {};
}  // namespace Interface

class SftpFile : public VUnknown<Interface::SftpFile> {
public:
    explicit SftpFile(SSH2::SftpChannel* channel);
    ~SftpFile() override;
    SftpFile(const SftpFile&) = delete;
    SftpFile& operator=(const SftpFile&) = delete;

    // The SFTP open flags for a disposition and desired access.
    static uint32_t OpenFlags(int disposition, uint32_t access);

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // IFile
    void SetSink(IFileSink* sink) override;
    void Open(const char* path, uint32_t access, int disposition, const SSH2::SftpAttributes& attributes,
              uintptr_t cookie) override;
    void Read(uintptr_t cookie, IBuffer* buffer, uint64_t offset, uint32_t length) override;
    void Write(uintptr_t cookie, IBuffer* buffer, uint64_t offset) override;
    void FStat(uint32_t flags, uintptr_t cookie) override;
    void FSetStat(const SSH2::SftpAttributes& attributes, uintptr_t cookie) override;
    void RequestReceipt(uintptr_t cookie, const char* text, unsigned char flag) override;
    void SendReceipt(uintptr_t cookie, const VString& receipt) override;
    void Close(uintptr_t cookie) override;
    bool IsOpen() override;
    void SetExpectedSize(uint64_t) override {}

    // Replies from the channel.
    void OnHandle(uint32_t status, const wchar_t* text, SSH2::SftpHandle* handle,
                  const SSH2::SftpAttributes* attributes, uintptr_t context) override;
    void OnData(uint32_t status, const wchar_t* text, uint32_t length, const void* data,
                uintptr_t context) override;
    // A read's data is received straight into the reader's buffer when it fits.
    unsigned char* GetDataTarget(uint32_t length, uintptr_t context, IUnknown** keeper) override;
    void OnStatus(uint32_t status, const wchar_t* text, uintptr_t context) override;
    void OnStat(uint32_t status, const wchar_t* text, const SSH2::SftpAttributes* attributes,
                uintptr_t context) override;
    void OnExtendedReply(SSH2::SSHPacket* packet, uintptr_t context) override;

    // One request in flight.
    struct Request {
        char kind;   // 'o' open, 'r' read, 'w' write, 's' fstat, 'S' fsetstat, 'q'/'Q' receipts, 'c' close
        uintptr_t cookie;
        VUnknownPointer<IBuffer> buffer;
        uint32_t length;
    };
    // Answers a request with a status, as its reply would.
    void Complete(Request* request, uint32_t status, const wchar_t* text, const SSH2::SftpAttributes* attributes);

private:
    SSH2::SftpHandle* TakeHandleRef();   // referenced, or null
    IFileSink* GetSink();                // referenced, or null
    // The handle is gone: the request fails later, outside the call.
    void FailLater(Request* request);
    // Sends the close of `handle` (the reference is taken), answered as `request`.
    void CloseHandle(SSH2::SftpHandle* handle, Request* request);

    // Let go in reverse: handle, sink, channel, lock.
    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<SSH2::SftpChannel> m_channel;
    VUnknownPointer<IFileSink> m_sink;
    VUnknownPointer<SSH2::SftpHandle> m_handle;
    VString m_path;   // as opened, named in generic failures
    bool m_opening = false;   // an open is out and not answered
    // A close asked while opening: it closes the handle the open brings.
    std::unique_ptr<Request> m_closeAfterOpen;
};
