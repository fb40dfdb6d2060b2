/*
 * Turns each directory call into one request on the SFTP channel and hands the replies to the
 * directory's sink. A request first stores its state in m_state, because a status reply arrives
 * with context 0 and OnStatus has only that state to tell which sink method to call; a second
 * request begun before the answer would change where it goes. The handle arrives in OnHandle,
 * serves the reads and leaves through Close. m_lock guards the sink, handle, state and cookie, and
 * is released before the sink or the channel is called.
 */
#include "filesystems/sftp_directory.h"
#include "filesystems/sftp_errors.h"

#include "filesystems/sftp_file_system.h"
#include "foundation/runtime/scoped_lock.h"
#include "ssh/library_settings.h"

namespace {

// Bit tested in the server's default file system value: 0x6 gives case-sensitive names, 0x4 does
// not.
const uint32_t kCaseSensitiveNames = 0x2;

// Answers a request made on a directory without a handle, from the
// dispatcher, as the channel would answer a closed handle.
class DeferredStatus : public VUnknown<IDeferredProcedure> {
public:
    // The counted reference keeps the directory alive while the procedure waits in the queue.
    explicit DeferredStatus(SftpDirectory* directory) : m_directory(AddRefPointer(directory)) {}
    // Goes through OnStatus like a real reply, so the state set before the failure picks the
    // listener: OnReadEnd after ReadNext, OnChangesRead after ReadChanges.
    void Execute(uintptr_t) override { m_directory->OnStatus(9, L"The directory is not open.", 0); }

private:
    VUnknownPointer<SftpDirectory> m_directory;
};

}  // namespace

SftpDirectory::SftpDirectory(SSH2::SftpChannel* channel)
    : m_lock(new VCriticalSection()), m_channel(AddRefPointer(channel)), m_caseSensitive(true), m_state(kIdle),
      m_cookie(0)
{
    SSH2::SftpDefaultFsAttribs attribs;
    // Without these attributes names stay case-sensitive. The flag is written only in the
    // constructor, which is why IsCaseSensitive reads it without the lock.
    if (m_channel->GetDefaultFsAttribs(&attribs) && attribs.present)
        m_caseSensitive = (attribs.value & kCaseSensitiveNames) != 0;
}

SftpDirectory::~SftpDirectory() {}

uint32_t SftpDirectory::QueryInterface(const IID& iid, void** out)
{
    // Each cast selects the subobject of that base. The caller uses the bare pointer as that
    // interface, so passing `this` uncast would give it the wrong method table.
    void* p = nullptr;
    if (iid == SSH2::IID_ISftpHandleSink)
        p = static_cast<SSH2::IHandleSink*>(this);
    else if (iid == SSH2::IID_ISftpNameSink)
        p = static_cast<SSH2::INameSink*>(this);
    else if (iid == SSH2::IID_ISftpStatusSink)
        p = static_cast<SSH2::IStatusSink*>(this);
    else if (iid == SSH2::IID_ISftpDirectoryChangeSink)
        p = static_cast<SSH2::IDirectoryChangeSink*>(this);
    return AnswerQueryInterface(this, p, out);
}

void SftpDirectory::SetCookie(int cookie)
{
    ScopedLock lock(m_lock);
    m_cookie = cookie;
}

int SftpDirectory::GetCookie()
{
    ScopedLock lock(m_lock);
    return m_cookie;
}

void SftpDirectory::SetSink(IDirectorySink* sink)
{
    VUnknownPointer<IDirectorySink> held = AddRefPointer(sink);
    {
        ScopedLock lock(m_lock);
        // The old sink moves into `held` and is released after the lock is gone, since its release
        // may run code that comes back here.
        std::swap(m_sink, held);
    }
    held.Reset();
}

IDirectorySink* SftpDirectory::GetSink()
{
    return CopyUnderLock(m_lock, m_sink).Detach();
}

IDirectorySink::IChange* SftpDirectory::GetChangeSink()
{
    VUnknownPointer<IDirectorySink> sink(GetSink());
    void* out = nullptr;
    // A sink without the change interface gives null, and the callers then drop the event.
    if (!sink || sink->QueryInterface(IID_IDirectoryChangeSink, &out) != 0)
        return nullptr;
    return static_cast<IDirectorySink::IChange*>(out);
}

SSH2::SftpHandle* SftpDirectory::TakeHandleRef()
{
    // Despite the name, m_handle stays in place; the caller gets a reference of its own, which
    // keeps the handle valid if Close runs meanwhile.
    return CopyUnderLock(m_lock, m_handle).Detach();
}

void SftpDirectory::SetState(State state)
{
    ScopedLock lock(m_lock);
    m_state = state;
}

void SftpDirectory::FailWithoutHandle()
{
    VUnknownPointer<DeferredStatus> failure(new DeferredStatus(this));
    IDeferredProcedureDispatcher* dispatcher = SSH2::GetDispatcher();
    // Queued, the failure arrives after the read call has returned; with no dispatcher it reaches
    // the sink inside that call.
    if (dispatcher)
        dispatcher->Queue(failure, 0);
    else
        failure->Execute(0);
}

// ---- Requests ----

void SftpDirectory::Open(const char* path)
{
    // Set before the request goes out, so that even an immediate refusal finds kOpening and is
    // told as OnOpen.
    SetState(kOpening);
    m_channel->OpenDirectory(path, static_cast<SSH2::IHandleSink*>(this), 0);
}

void SftpDirectory::OpenChangeWatch(const char* path, bool subdirectories, uint32_t filter, uint32_t value)
{
    SetState(kOpening);
    // The channel refuses it with "Operation unsupported." when the server
    // does not list the extension.
    m_channel->OpenDirectoryChange(path, subdirectories, filter, value, static_cast<SSH2::IHandleSink*>(this), 0);
}

void SftpDirectory::ReadNext()
{
    SetState(kReadingEntries);
    VUnknownPointer<SSH2::SftpHandle> handle(TakeHandleRef());
    if (!handle) {
        FailWithoutHandle();
        return;
    }
    m_channel->ReadDirectory(handle, nullptr, 0);
}

void SftpDirectory::ReadChanges()
{
    SetState(kReadingChanges);
    VUnknownPointer<SSH2::SftpHandle> handle(TakeHandleRef());
    if (!handle) {
        FailWithoutHandle();
        return;
    }
    m_channel->ReadDirectoryChanges(handle, nullptr, 0);
}

void SftpDirectory::Close()
{
    VUnknownPointer<SSH2::SftpHandle> handle;
    {
        ScopedLock lock(m_lock);
        // Moving the handle out under the lock makes a second Close find none, so it is closed
        // once. With no handle and no open under way, nothing is sent and the sink hears nothing.
        handle = std::move(m_handle);
        if (handle)
            m_state = kClosing;
        else if (m_state == kOpening)
            m_closeWhenOpen = true;
    }
    // The reference goes to the channel.
    if (handle)
        m_channel->CloseHandle(handle.Detach(), static_cast<SSH2::IStatusSink*>(this), 0);
}

// ---- Replies ----

void SftpDirectory::OnHandle(uint32_t status, const wchar_t* text, SSH2::SftpHandle* handle,
                             const SSH2::SftpAttributes*, uintptr_t)
{
    // The sink may drop the last outside reference to the directory during its callback; `self`
    // keeps the object alive until the method returns.
    VUnknownPointer<IDirectory> self = AddRefPointer(static_cast<IDirectory*>(this));
    VUnknownPointer<IDirectorySink> sink(GetSink());
    bool closeNow = false;
    {
        ScopedLock lock(m_lock);
        // Closed unheard while opening: nobody waits for this folder any
        // more, and the handle would hold it and the channel for good.
        closeNow = m_closeWhenOpen && !sink && status == 0 && handle;
        m_closeWhenOpen = false;
        if (closeNow)
            m_state = kClosing;
    }
    if (closeNow) {
        // CloseHandle consumes a reference and `handle` is only borrowed here, so one is added for
        // it.
        m_channel->CloseHandle(AddRefPointer(handle).Detach(), static_cast<SSH2::IStatusSink*>(this), 0);
        return;
    }
    if (status == 0 && handle) {
        VUnknownPointer<SSH2::SftpHandle> held = AddRefPointer(handle);
        {
            ScopedLock lock(m_lock);
            // A handle held from an earlier open ends up in `held` and is released outside the
            // lock.
            std::swap(m_handle, held);
        }
        held.Reset();
    }
    VUnknownPointer<VReportMessageParams> report(MakeSftpStatusReport(status, text));
    if (sink)
        sink->OnOpen(this, report);
}

void SftpDirectory::OnName(uint32_t status, const wchar_t* text, const VString* name,
                           const SSH2::SftpAttributes* attributes, uintptr_t)
{
    VUnknownPointer<IDirectory> self = AddRefPointer(static_cast<IDirectory*>(this));
    VUnknownPointer<IDirectorySink> sink(GetSink());
    if (!sink)
        return;
    if (status == 0 && name && attributes) {
        sink->OnEntry(this, name->GetString(), attributes, m_caseSensitive);
        return;
    }
    // One name that could not be accepted does not end the listing. The explicit length keeps
    // bytes after an embedded zero.
    if (status == SSH2::kSftpErrParse && name) {
        sink->OnEntryRefused(this, std::string(name->GetString(), size_t(name->GetLength())));
        return;
    }
    // The end of the listing is its normal end.
    VUnknownPointer<VReportMessageParams> report(status == 1 ? nullptr : MakeSftpStatusReport(status ? status : 4, text));
    // Status 1 gives a null report. A status 0 that lacks its name or attributes is reported as 4,
    // so it cannot pass for success.
    sink->OnReadEnd(this, report);
}

void SftpDirectory::OnStatus(uint32_t status, const wchar_t* text, uintptr_t)
{
    VUnknownPointer<IDirectory> self = AddRefPointer(static_cast<IDirectory*>(this));
    State state;
    VUnknownPointer<SSH2::SftpHandle> forgotten;
    {
        ScopedLock lock(m_lock);
        // Copied before the reset below, as the switch needs the state the request was made in.
        // Only a finished close returns to kIdle; after other answers the state stays until the
        // next request.
        state = m_state;
        if (state == kClosing) {
            forgotten = std::move(m_handle);
            m_state = kIdle;
        }
    }
    forgotten.Reset();
    VUnknownPointer<VReportMessageParams> report(MakeSftpStatusReport(status, text));
    switch (state) {
    case kOpening:
        if (VUnknownPointer<IDirectorySink> sink{GetSink()})
            sink->OnOpen(this, report);
        break;
    case kReadingEntries:
        if (VUnknownPointer<IDirectorySink> sink{GetSink()})
            sink->OnReadEnd(this, report);
        break;
    case kReadingChanges:
        if (VUnknownPointer<IDirectorySink::IChange> changes{GetChangeSink()})
            changes->OnChangesRead(this, report);
        break;
    case kClosing:
        if (VUnknownPointer<IDirectorySink> sink{GetSink()})
            sink->OnClose(this, report);
        break;
    default: break;
    }
}

// Change events leave m_state alone; the status that ends the read is told separately, through
// OnChangesRead.
void SftpDirectory::OnEntryAdded(const VString& name)
{
    if (VUnknownPointer<IDirectorySink::IChange> changes{GetChangeSink()})
        changes->OnAction1(this, name.GetString());
}

void SftpDirectory::OnEntryRemoved(const VString& name)
{
    if (VUnknownPointer<IDirectorySink::IChange> changes{GetChangeSink()})
        changes->OnAction2(this, name.GetString());
}

void SftpDirectory::OnEntryModified(const VString& name)
{
    if (VUnknownPointer<IDirectorySink::IChange> changes{GetChangeSink()})
        changes->OnAction3(this, name.GetString());
}

void SftpDirectory::OnEntryRenamed(const VString& oldName, const VString& newName)
{
    if (VUnknownPointer<IDirectorySink::IChange> changes{GetChangeSink()})
        changes->OnRenameAction(this, oldName.GetString(), newName.GetString());
}

void SftpDirectory::OnUnnamedChange()
{
    if (VUnknownPointer<IDirectorySink::IChange> changes{GetChangeSink()})
        changes->OnAction254(this);
}

void SftpDirectory::OnOtherChange(const VString& name)
{
    if (VUnknownPointer<IDirectorySink::IChange> changes{GetChangeSink()})
        changes->OnOtherAction(this, name.GetString());
}
