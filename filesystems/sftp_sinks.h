// Result sinks of SFTP requests, the handle record, and the records that
// extension replies fill.
//
// Every request is answered by exactly one call on the sink interface that
// fits it (the channel asks the given sink for that interface). `text` is
// the server's message, or null when there is none. `context` is the
// caller's value handed back unchanged.
#pragma once

#include <cstdint>

#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

namespace SSH2 {

class SSHPacket;
class SftpAttributes;
class SftpHandle;

extern const IID IID_ISftpStatusSink;
extern const IID IID_ISftpStatSink;
extern const IID IID_ISftpNameSink;
extern const IID IID_ISftpHandleSink;
extern const IID IID_ISftpDataSink;
extern const IID IID_ISftpExtendedSink;
extern const IID IID_ISftpVFStatSink;
extern const IID IID_ISftpHashSink;
extern const IID IID_ISftpDirectoryChangeSink;

class IStatusSink : public IUnknown {
public:
    virtual void OnStatus(uint32_t status, const wchar_t* text, uintptr_t context) = 0;
};

// `attributes` is null on failure.
class IStatSink : public IUnknown {
public:
    virtual void OnStat(uint32_t status, const wchar_t* text, const SftpAttributes* attributes,
                        uintptr_t context) = 0;
};

// One call per entry; a listing ends with status 1 (end of file) or a failure.
// A listed name that holds a NUL byte comes whole with kSftpErrParse and no
// attributes, and the listing goes on.
class INameSink : public IUnknown {
public:
    virtual void OnName(uint32_t status, const wchar_t* text, const VString* name, const SftpAttributes* attributes,
                        uintptr_t context) = 0;
};

// The handle is the receiver's: it keeps it with AddRef, or lets it go.
class IHandleSink : public IUnknown {
public:
    virtual void OnHandle(uint32_t status, const wchar_t* text, SftpHandle* handle, const SftpAttributes* attributes,
                          uintptr_t context) = 0;
};

// The data points into the reply and is valid only during the call.
class IDataSink : public IUnknown {
public:
    virtual void OnData(uint32_t status, const wchar_t* text, uint32_t length, const void* data,
                        uintptr_t context) = 0;
    // Where the `length` bytes of the read's DATA reply may be received
    // directly (OnData then points there), with `*keeper` held on that
    // memory meanwhile; null when they should arrive in the reply.
    virtual unsigned char* GetDataTarget(uint32_t length, uintptr_t context, IUnknown** keeper)
    {
        (void)length;
        (void)context;
        (void)keeper;
        return nullptr;
    }
};

// The reply with its read position after the request id.
class IExtendedSink : public IUnknown {
public:
    virtual void OnExtendedReply(SSHPacket* packet, uintptr_t context) = 0;
};

struct SftpFsStats {
    uint64_t blockSize = 0;
    uint64_t fragmentSize = 0;
    uint64_t blocks = 0;
    uint64_t freeBlocks = 0;
    uint64_t blocksAvailable = 0;
    uint64_t files = 0;
    uint64_t freeFiles = 0;
    uint64_t availableFiles = 0;
    uint64_t fileSystemId = 0;
    uint64_t mountFlags = 0;
    uint64_t maxNameLength = 0;
    uint64_t userBlocksAvailable = 0;
};

class IVFStatSink : public IUnknown {
public:
    virtual void OnVFStat(uint32_t status, const wchar_t* text, const SftpFsStats* stats, uintptr_t context) = 0;
};

// Asked for IStatusSink too: the end of the hashes (status 1) or a failure.
class IHashSink : public IUnknown {
public:
    virtual void OnHash(uint32_t index, const char* algorithm, const unsigned char* hash, uint32_t length,
                        uintptr_t context) = 0;
};

// Asked for IStatusSink too: the end of the list or a failure.
class IDirectoryChangeSink : public IUnknown {
public:
    virtual void OnEntryAdded(const VString& name) = 0;
    virtual void OnEntryRemoved(const VString& name) = 0;
    virtual void OnEntryModified(const VString& name) = 0;
    virtual void OnEntryRenamed(const VString& oldName, const VString& newName) = 0;
    virtual void OnUnnamedChange() = 0;
    virtual void OnOtherChange(const VString& name) = 0;
};

// One entry of a volume-information reply.
struct SftpVolumeInfo {
    VString texts[4];
    uint32_t values[4] = {0, 0, 0, 0};  // in the wire's order 1, 2, 4, 3
    bool flag = false;
    VReportMessageParams report;
};

// A handle returned by SSH_FXP_HANDLE. Requests on it given no sink answer
// its owner (the sink of the opening request).
class SftpHandle : public VUnknown<IUnknown> {
public:
    SftpHandle(const VString& bytes, IUnknown* owner);
    ~SftpHandle() override;
    SftpHandle(const SftpHandle&) = delete;
    SftpHandle& operator=(const SftpHandle&) = delete;

    const VString& GetBytes() const { return m_bytes; }
    IUnknown* GetOwner() const { return m_owner.Get(); }   // no reference added
    // Shown in debug lines as 8 hexadecimal digits.
    uint32_t GetId() const { return m_id; }
    bool IsClosed() const { return m_closed; }
    // Drops the owner and the bytes (the handle has been closed).
    void Forget();

private:
    VString m_bytes;
    VUnknownPointer<IUnknown> m_owner;
    uint32_t m_id;
    bool m_closed;
};

}  // namespace SSH2
