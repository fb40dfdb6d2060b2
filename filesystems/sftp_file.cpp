#include "filesystems/sftp_file.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "filesystems/sftp_file_system.h"
#include "foundation/containers/packet.h"
#include "foundation/runtime/scoped_lock.h"
#include "ssh/library_settings.h"
#include "ssh/transport/ssh_packet.h"

namespace {

const uint32_t kDefaultStatFlags = 0x3D;

// Fails one request of a file that holds no handle, from the dispatcher.
class DeferredFailure : public VUnknown<IDeferredProcedure> {
public:
    DeferredFailure(SftpFile* file, SftpFile::Request* request) : m_file(AddRefPointer(file)), m_request(request) {}
    void Execute(uintptr_t) override
    {
        // Complete frees the request.
        m_file->Complete(m_request.release(), 9, L"The file is not open.", nullptr);
    }

private:
    VUnknownPointer<SftpFile> m_file;
    std::unique_ptr<SftpFile::Request> m_request;
};

}  // namespace

SftpFile::SftpFile(SSH2::SftpChannel* channel)
    : m_lock(new VCriticalSection()), m_channel(AddRefPointer(channel))
{
}

SftpFile::~SftpFile() {}

uint32_t SftpFile::QueryInterface(const IID& iid, void** out)
{
    void* p = nullptr;
    if (iid == SSH2::IID_ISftpHandleSink)
        p = static_cast<SSH2::IHandleSink*>(this);
    else if (iid == SSH2::IID_ISftpDataSink)
        p = static_cast<SSH2::IDataSink*>(this);
    else if (iid == SSH2::IID_ISftpStatusSink)
        p = static_cast<SSH2::IStatusSink*>(this);
    else if (iid == SSH2::IID_ISftpStatSink)
        p = static_cast<SSH2::IStatSink*>(this);
    else if (iid == SSH2::IID_ISftpExtendedSink)
        p = static_cast<SSH2::IExtendedSink*>(this);
    return AnswerQueryInterface(this, p, out);
}

uint32_t SftpFile::OpenFlags(int disposition, uint32_t access)
{
    uint32_t flags;
    switch (disposition) {
    case kFileCreateNew: flags = 0; break;
    case kFileCreateAlways: flags = 1; break;
    case kFileOpenAlways: flags = 3; break;
    case kFileTruncateExisting: flags = 4; break;
    default: flags = 2; break;
    }
    if ((access & 0x4) && !(access & 0x2))
        flags |= 0x10;
    return flags;
}

void SftpFile::SetSink(IFileSink* sink)
{
    VUnknownPointer<IFileSink> held = AddRefPointer(sink);
    {
        ScopedLock lock(m_lock);
        std::swap(m_sink, held);
    }
    held.Reset();
}

IFileSink* SftpFile::GetSink()
{
    return CopyUnderLock(m_lock, m_sink).Detach();
}

SSH2::SftpHandle* SftpFile::TakeHandleRef()
{
    return CopyUnderLock(m_lock, m_handle).Detach();
}

bool SftpFile::IsOpen()
{
    ScopedLock lock(m_lock);
    return m_handle != nullptr;
}

void SftpFile::FailLater(Request* request)
{
    VUnknownPointer<DeferredFailure> failure(new DeferredFailure(this, request));
    IDeferredProcedureDispatcher* dispatcher = SSH2::GetDispatcher();
    if (dispatcher)
        dispatcher->Queue(failure, 0);
    else
        failure->Execute(0);
}

// ---- Requests ----

void SftpFile::Open(const char* path, uint32_t access, int disposition, const SSH2::SftpAttributes& attributes,
                    uintptr_t cookie)
{
    SSH2::SftpAttributes attrs(attributes);
    attrs.SetVersion(m_channel);
    {
        ScopedLock lock(m_lock);
        m_path = path;
        m_opening = true;
    }
    Request* request = new Request{'o', cookie, VUnknownPointer<IBuffer>(), 0};
    m_channel->OpenFileEx(path, access, OpenFlags(disposition, access), &attrs,
                          static_cast<SSH2::IHandleSink*>(this), reinterpret_cast<uintptr_t>(request));
}

void SftpFile::Read(uintptr_t cookie, IBuffer* buffer, uint64_t offset, uint32_t length)
{
    Request* request = new Request{'r', cookie, AddRefPointer(buffer), length};
    VUnknownPointer<SSH2::SftpHandle> handle(TakeHandleRef());
    if (!handle) {
        FailLater(request);
        return;
    }
    m_channel->Read(handle, offset, length, nullptr, reinterpret_cast<uintptr_t>(request));
}

void SftpFile::Write(uintptr_t cookie, IBuffer* buffer, uint64_t offset)
{
    Request* request = new Request{'w', cookie, AddRefPointer(buffer), 0};
    VUnknownPointer<SSH2::SftpHandle> handle(TakeHandleRef());
    if (!handle || !buffer) {
        FailLater(request);
        return;
    }
    // By reference: the request's one copy is the one the link makes.
    m_channel->WriteBuffer(handle, offset, buffer, nullptr, reinterpret_cast<uintptr_t>(request));
}

void SftpFile::FStat(uint32_t flags, uintptr_t cookie)
{
    Request* request = new Request{'s', cookie, VUnknownPointer<IBuffer>(), 0};
    VUnknownPointer<SSH2::SftpHandle> handle(TakeHandleRef());
    if (!handle) {
        FailLater(request);
        return;
    }
    m_channel->FStat(handle, flags ? flags : kDefaultStatFlags, nullptr, reinterpret_cast<uintptr_t>(request));
}

void SftpFile::FSetStat(const SSH2::SftpAttributes& attributes, uintptr_t cookie)
{
    Request* request = new Request{'S', cookie, VUnknownPointer<IBuffer>(), 0};
    VUnknownPointer<SSH2::SftpHandle> handle(TakeHandleRef());
    if (!handle) {
        FailLater(request);
        return;
    }
    SSH2::SftpAttributes attrs(attributes);
    attrs.SetVersion(m_channel);
    m_channel->FSetStat(handle, attrs, nullptr, reinterpret_cast<uintptr_t>(request));
}

void SftpFile::RequestReceipt(uintptr_t cookie, const char* text, unsigned char flag)
{
    Request* request = new Request{'q', cookie, VUnknownPointer<IBuffer>(), 0};
    VUnknownPointer<SSH2::SftpHandle> handle(TakeHandleRef());
    if (!handle) {
        FailLater(request);
        return;
    }
    m_channel->RequestReceipt(handle, VString(text ? text : ""), flag != 0, nullptr,
                              reinterpret_cast<uintptr_t>(request));
}

void SftpFile::SendReceipt(uintptr_t cookie, const VString& receipt)
{
    Request* request = new Request{'Q', cookie, VUnknownPointer<IBuffer>(), 0};
    VUnknownPointer<SSH2::SftpHandle> handle(TakeHandleRef());
    if (!handle) {
        FailLater(request);
        return;
    }
    m_channel->SendReceipt(handle, receipt, nullptr, reinterpret_cast<uintptr_t>(request));
}

void SftpFile::Close(uintptr_t cookie)
{
    Request* request = new Request{'c', cookie, VUnknownPointer<IBuffer>(), 0};
    VUnknownPointer<SSH2::SftpHandle> handle;
    {
        ScopedLock lock(m_lock);
        handle = std::move(m_handle);
        if (!handle && m_opening && !m_closeAfterOpen) {
            // Left open, the handle that comes would hold this file for ever.
            m_closeAfterOpen.reset(request);
            return;
        }
    }
    if (!handle) {
        FailLater(request);
        return;
    }
    CloseHandle(handle.Detach(), request);
}

void SftpFile::CloseHandle(SSH2::SftpHandle* handle, Request* request)
{
    // The reply goes to this file as the handle's owner; the reference goes to the channel.
    m_channel->CloseHandle(handle, static_cast<SSH2::IStatusSink*>(this), reinterpret_cast<uintptr_t>(request));
}

// ---- Replies ----

namespace {

// The request a generic failure answered, as the report names it.
const char* OperationName(char kind)
{
    switch (kind) {
    case 'o': return "open";
    case 'r': return "read";
    case 'w': return "write";
    case 's': return "fstat";
    case 'S': return "fsetstat";
    case 'c': return "close";
    default: return nullptr;
    }
}

}  // namespace

void SftpFile::Complete(Request* request, uint32_t status, const wchar_t* text,
                        const SSH2::SftpAttributes* attributes)
{
    // A sink may drop the last reference to the file from its callback.
    VUnknownPointer<IFile> self = AddRefPointer(static_cast<IFile*>(this));
    VUnknownPointer<IFileSink> sink(GetSink());
    VString path;
    {
        ScopedLock lock(m_lock);
        path = m_path;
    }
    VUnknownPointer<VReportMessageParams> report(
        MakeSftpStatusReport(status, text, OperationName(request->kind), path.GetString()));
    if (sink) {
        switch (request->kind) {
        case 'o': sink->OnOpen(this, request->cookie, report); break;
        case 'r': sink->OnRead(this, request->cookie, report, request->buffer); break;
        case 'w':
            sink->OnWrite(this, request->cookie, report, request->buffer,
                          request->buffer ? int(request->buffer->GetDataLength()) : 0);
            break;
        case 's': sink->OnFStat(this, request->cookie, report, report ? nullptr : attributes); break;
        case 'S': sink->OnFSetStat(this, request->cookie, report); break;
        case 'q': {
            // A bare success is not the reply a receipt request expects.
            VUnknownPointer<VReportMessageParams> unexpected;
            if (!report)
                unexpected = MakeSftpStatusReport(4, L"Unexpected Success.");
            sink->OnRequestReceipt(this, request->cookie, report ? report.Get() : unexpected.Get(), nullptr);
            break;
        }
        case 'Q': sink->OnSendReceipt(this, request->cookie, report); break;
        case 'c': sink->OnClose(this, request->cookie, report); break;
        default: break;
        }
    }
    delete request;
}

void SftpFile::OnHandle(uint32_t status, const wchar_t* text, SSH2::SftpHandle* handle,
                        const SSH2::SftpAttributes*, uintptr_t context)
{
    VUnknownPointer<IFile> self = AddRefPointer(static_cast<IFile*>(this));
    Request* request = reinterpret_cast<Request*>(context);
    std::unique_ptr<Request> close;
    {
        ScopedLock lock(m_lock);
        m_opening = false;
        close = std::move(m_closeAfterOpen);
    }
    if (status == 0 && handle && !close) {
        VUnknownPointer<SSH2::SftpHandle> held = AddRefPointer(handle);
        {
            ScopedLock lock(m_lock);
            std::swap(m_handle, held);
        }
        held.Reset();
    }
    // The open is answered before the close that waited for it.
    Complete(request, status, text, nullptr);
    if (!close)
        return;
    if (status == 0 && handle)
        CloseHandle(AddRefPointer(handle).Detach(), close.release());
    else
        FailLater(close.release());
}

unsigned char* SftpFile::GetDataTarget(uint32_t length, uintptr_t context, IUnknown** keeper)
{
    Request* request = reinterpret_cast<Request*>(context);
    IBuffer* buffer = request->buffer;
    // More than was asked for is refused by OnData, from the reply itself.
    if (request->kind != 'r' || !buffer || length > request->length || length > buffer->GetCapacity())
        return nullptr;
    *keeper = AddRefPointer(static_cast<IUnknown*>(buffer)).Detach();
    return buffer->GetData();
}

void SftpFile::OnData(uint32_t status, const wchar_t* text, uint32_t length, const void* data, uintptr_t context)
{
    Request* request = reinterpret_cast<Request*>(context);
    // An empty DATA is no end of file (only a STATUS says that): it comes
    // back as an empty read, which the stream asks again.
    IBuffer* buffer = request->buffer;
    if (status == 0 && (buffer || length > 0)) {
        if (!buffer || length > request->length || length > buffer->GetCapacity()) {
            // More than was asked for: the reply is malformed, never copied.
            Complete(request, 5, L"The server sent more data than was asked for.", nullptr);
            return;
        }
        if (length > 0 && data != buffer->GetData())
            memcpy(buffer->GetData(), data, length);
        buffer->SetDataLength(length);
    }
    Complete(request, status, text, nullptr);
}

void SftpFile::OnStatus(uint32_t status, const wchar_t* text, uintptr_t context)
{
    Complete(reinterpret_cast<Request*>(context), status, text, nullptr);
}

void SftpFile::OnStat(uint32_t status, const wchar_t* text, const SSH2::SftpAttributes* attributes,
                      uintptr_t context)
{
    Complete(reinterpret_cast<Request*>(context), status, text, attributes);
}

void SftpFile::OnExtendedReply(SSH2::SSHPacket* packet, uintptr_t context)
{
    Request* request = reinterpret_cast<Request*>(context);
    VUnknownPointer<IFileSink> sink(GetSink());
    if (request->kind == 'q' && sink) {
        VByteRange rest = {uint32_t(packet->GetRemaining()), packet->GetReadPointer()};
        VUnknownPointer<VPacket> reply(new VPacket(rest));
        sink->OnRequestReceipt(this, request->cookie, nullptr, reply);
        delete request;
        return;
    }
    Complete(request, 0, nullptr, nullptr);
}
