// The request builders of the SFTP channel.
#include <sys/random.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_channel_internal.h"
#include "filesystems/sftp_errors.h"
#include "foundation/containers/buffer.h"
#include "foundation/runtime/scoped_lock.h"
#include "ssh/channels/channel_interfaces.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

// The state of one emulated REALPATH (a STAT, then a REALPATH).
class RealPathState : public VUnknown<IUnknown> {
public:
    VUnknownPointer<IUnknown> sink;
    uintptr_t context = 0;
    unsigned control = 0;
    // Starts as the composed path sent with the STAT. FinishRealPath replaces it with the server's
    // name, and a sink hears the final value.
    VString path;
    VString fileName;
    // Set when the STAT shows a regular file: the REALPATH then asks about the parent directory,
    // and fileName holds the last component until FinishRealPath joins it on again.
    bool split = false;
    // Guards against a second report: both REALPATH callbacks return at once when this is set.
    bool delivered = false;
    SftpAttributes attributes;
    // A REALPATH of the path sent with the STAT: the STAT's answer takes
    // it up when that is the request it would send, and leaves it
    // otherwise; an answer that comes before the STAT's waits here.
    bool early = false;
    // Read together with earlyTaken when the early answer arrives. STAT not answered: store the
    // answer. STAT answered and early answer taken: finish now. STAT answered but not taken: drop
    // it, because the path has been reported or a different REALPATH has been sent.
    bool statAnswered = false;
    bool earlyTaken = false;
    // Holds copies of the text and of the name, already converted from wire form, so that
    // OnRealPathStat can finish later without the REALPATH packet.
    struct Answer {
        bool given = false;
        uint32_t status = 0;
        VUnicodeString text;
        bool hasText = false;
        bool named = false;
        VString name;
    } earlyAnswer;
};

// The first name of a NAME reply.
bool ReadFirstName(uint32_t status, SSHPacket* packet, VString& name)
{
    // A success status alone is not enough, since the reply could be of another type whose body
    // would be misread as a count and a string.
    if (status != 0 || ReplyType(packet) != kFxpName)
        return false;
    SSHPacketNoThrowGuard guard(*packet);
    // The body starts at byte 9, after the 4-byte length, the 1-byte type and the 4-byte request
    // id of an SFTP packet.
    packet->SetReadPosition(9);
    uint32_t count;
    // The order matters: the name is read once the count has been read and is above zero. A NAME
    // reply with no entries therefore counts as no name.
    return packet->GetUInt32(count) && count > 0 && packet->GetString(name);
}

// The state of one overwriting rename on a server without posix-rename:
// the target is moved aside, the source renamed, and the moved-aside file
// removed only once that worked, or moved back when it did not, so the
// target is never lost.
class OverwriteRenameState : public VUnknown<IUnknown> {
public:
    VUnknownPointer<IUnknown> sink;
    uintptr_t context = 0;
    VString source;
    VString target;
    VString aside;
    // Set from the target's LSTAT and compared with the source's type in OnRenameSourceStat. It
    // stays false when the target's type could not be read.
    bool targetFolder = false;
    // True once the server has confirmed the move to aside. OnRenameDone goes by it to decide
    // whether there is an old file to remove or to put back.
    bool targetAside = false;
    uint32_t status = 0;
    VUnicodeString text;
    bool hasText = false;

    // The failure the caller hears once everything is back.
    void Keep(uint32_t code, const wchar_t* message)
    {
        // The text is copied, because later steps run in other callbacks before TellKept passes it
        // on. hasText remembers a null message, so that null is not turned into an empty text.
        status = code;
        hasText = message != nullptr;
        if (message)
            text = message;
    }
    void TellKept() { TellStatus(sink, status, hasText ? text.GetString() : nullptr, context); }
};

// A name beside the target that no other file is likely to have.
VString AsideName(const VString& target)
{
    // Mixed into the value so that successive calls differ even when the fallback below gives the
    // same number twice within one second.
    static unsigned counter = 0;
    uint32_t random = 0;
    // With GRND_NONBLOCK the call fails instead of waiting when the random pool is not ready yet.
    // The process id and the clock then stand in.
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != (ssize_t)sizeof random)
        random = uint32_t(getpid()) * 2654435761u ^ uint32_t(time(nullptr));
    VString aside;
    // A value of 0x1f for "/d/a.txt" gives "/d/a.txt.0000001f.renaming". Because the suffix goes
    // on the end, the file stays in its own directory and the move is a plain rename there.
    aside.FormatMessage("%1.%2!08x!.renaming", target.GetString(), random ^ ++counter);
    return aside;
}

// Accepts "C:/dir" and also longer prefixes such as "disk0:/dir". "/C:/dir" is refused for its
// leading slash, "C:" for having no slash, and ":/dir" for having nothing before the colon.
bool HasDrivePrefix(const VString& path)
{
    const char* p = path.GetString();
    if (p[0] == '/' || !strchr(p, '/'))
        return false;
    const char* colon = strchr(p, ':');
    return colon && colon != p && colon[1] == '/';
}

// Joins with exactly one added slash where one is needed: "/d" and "a" give "/d/a", "/" and "a"
// give "/a". An empty result gets no slash, which would turn a relative part into an absolute one.
void AppendComponent(VString& result, const VString& part)
{
    if (!result.IsEmpty() && result.GetString()[result.GetLength() - 1] != '/')
        result += '/';
    result += part;
}

// Applies the components from left to right, as a series of directory changes would. From
// "C:/home", the parts "docs" and "/tmp" give "C:/home/docs" and then "C:/tmp". A null path counts
// as empty, and a null compose returns the path unchanged.
VString ComposePath(const char* path, const VArray<VString>* compose)
{
    VString result(path ? path : "");
    if (!compose)
        return result;
    for (unsigned i = 0; i < compose->GetCount(); i++) {
        const VString& part = (*compose)[i];
        const char* p = part.GetString();
        if (p[0] == '/') {
            if (HasDrivePrefix(result)) {
                const char* r = result.GetString();
                // The added 1 keeps the colon: in "C:/home" it stands at index 1, so two
                // characters, "C:", are kept before the absolute part is added.
                VString prefix(r, int(strchr(r, ':') - r + 1), kStringNormal);
                prefix += part;
                result = prefix;
            } else {
                result = part;
            }
            continue;
        }
        const char* colon = strchr(p, ':');
        const char* slash = strchr(p, '/');
        // A colon ahead of the first slash marks a part with its own prefix, such as "D:/x", which
        // replaces everything so far. In "x/a:b" the colon comes after the slash, so that part is
        // appended.
        if (colon && colon != p && (!slash || colon < slash))
            result = part;
        else
            AppendComponent(result, part);
    }
    return result;
}

// Tells the caller the path a REALPATH answer gives.
void FinishRealPath(RealPathState& state, uint32_t status, const wchar_t* text, const VString* name)
{
    // A name from the server replaces the path. Without one, a failure is turned into success,
    // unless the connection is lost or control is kRealPathStatAlways; in those two cases the
    // status and text reach the caller as they came.
    if (status == 0 && name) {
        state.path = *name;
        text = nullptr;
    } else if (status != kSftpConnectionLost && state.control != SftpChannel::kRealPathStatAlways) {
        status = 0;
        text = nullptr;
    }
    // The server was asked about the parent directory, so its answer lacks the file name:
    // "/home/u" and "b.txt" become "/home/u/b.txt".
    if (state.split)
        AppendComponent(state.path, state.fileName);
    // Set before the sink is called, so that another answer handled while OnName runs finds it and
    // is dropped.
    state.delivered = true;
    if (VUnknownPointer<INameSink> names = QuerySink<INameSink>(state.sink, IID_ISftpNameSink)) {
        bool ok = status == 0;
        // The path and attributes are passed as pointers into the state, and as null on failure. A
        // sink that wants them after the call has to copy them.
        names->OnName(status, text, ok ? &state.path : nullptr, ok ? &state.attributes : nullptr, state.context);
    }
}

}  // namespace

SftpHandle::SftpHandle(const VString& bytes, IUnknown* owner)
    : m_bytes(bytes), m_owner(AddRefPointer(owner)), m_closed(false)
{
    // One counter serves every handle in the process. The id identifies a handle in the log and is
    // unrelated to the bytes the server gave.
    static int32_t counter = 0;
    m_id = uint32_t(AtomicIncrement(&counter));
}

SftpHandle::~SftpHandle()
{
    Forget();
}

// Lets go of the owner and the server's bytes while the object itself may live on through other
// references. It runs from CloseHandle and again from the destructor, where repeating it changes
// nothing.
void SftpHandle::Forget()
{
    m_closed = true;
    m_owner.Reset();
    m_bytes = VString();
}

// An explicit sink wins over the handle's owner; with neither, the result is null. It has to be
// called before Forget, which drops the owner, and for that reason CloseHandle resolves its target
// first.
IUnknown* SftpChannel::SinkFor(IUnknown* sink, SftpHandle* handle)
{
    if (sink)
        return sink;
    return handle ? handle->GetOwner() : nullptr;
}

// Registers a request and writes its id into the packet, so it must run before the body is
// written. On true, the caller adds the body and calls Send. On false, the failure has already
// been queued with the same sink, callback and context, and the caller just returns without
// reporting anything itself.
bool SftpChannel::Begin(BuiltRequest& built, unsigned char type, IUnknown* sink, Callback callback,
                        SftpHandle* handle, uintptr_t context, IUnknown* callerSink, void* extra,
                        bool alwaysCallback)
{
    ScopedLock lock(m_lock);
    if (!m_link) {
        // The tag is read while the lock is still held. The lock is then released, so that
        // QueueFailure is not called under it.
        uint32_t tag = m_reportTag;
        lock.Unlock();
        QueuedFailure* failure = new QueuedFailure;
        failure->type = type;
        failure->sink = AddRefPointer(sink);
        failure->callback = callback;
        failure->context = context;
        // The callback and callerSink go along with the failure, so a multi-step operation such as
        // the overwriting rename still reaches its next callback, with kSftpConnectionLost, and
        // can tell its caller.
        failure->callerSink = AddRefPointer(callerSink);
        failure->extra = extra;
        failure->alwaysCallback = alwaysCallback;
        failure->tag = tag;
        failure->status = kSftpConnectionLost;
        failure->text = SftpMessageText(kSftpErrConnectionLost);
        QueueFailure(failure);
        return false;
    }
    Request request;
    request.type = type;
    request.sink = AddRefPointer(sink);
    request.callback = callback;
    request.handle = AddRefPointer(handle);
    request.context = context;
    request.callerSink = AddRefPointer(callerSink);
    request.extra = extra;
    request.alwaysCallback = alwaysCallback;
    request.sentMs = SftpClockMs();
    request.tag = m_reportTag;
    // The id sent is the index of the slot. The lowest free slot is reused, otherwise the array
    // grows: with slots 0 and 2 busy and 1 free the id is 1, with all three busy it is 3. Entries
    // must therefore stay at their index while a request is outstanding.
    unsigned id = 0;
    while (id < m_requests.GetCount() && !m_requests[id].IsFree())
        id++;
    if (id == m_requests.GetCount())
        m_requests.Add(request);
    else
        m_requests[id] = std::move(request);
    built.id = id;
    built.packet->WriteUInt32(id);
    return true;
}

// Works on its own reference to the link. When the link has gone since Begin, the packet is
// dropped and nothing is reported from here; the request stays in the slot that Begin gave it.
void SftpChannel::Send(BuiltRequest& built, IUnknown* sendSink)
{
    VUnknownPointer<ISftpPacketLink> link = CopyLink();
    if (link)
        link->QueuePacket(built.packet, sendSink);
}

// Answers a request that the negotiated version cannot express. No slot is taken and nothing is
// sent; the failure goes through the queue, as a lost connection does in Begin, instead of calling
// the sink directly.
void SftpChannel::Refuse(unsigned char type, IUnknown* sink, SftpHandle* handle, uintptr_t context,
                         uint32_t status, uint32_t textCode)
{
    QueuedFailure* failure = new QueuedFailure;
    failure->type = type;
    failure->sink = AddRefPointer(sink);
    (void)handle;
    failure->context = context;
    failure->status = status;
    failure->text = SftpMessageText(textCode);
    failure->tag = ReportTag();
    QueueFailure(failure);
}

void SftpChannel::OpenFile(const char* path, uint32_t pflags, const SftpAttributes* attributes, IUnknown* sink,
                           uintptr_t context)
{
    // OpenFile and OpenFileEx hand over to each other by version: this one passes on from 5 up,
    // the other below 5. The two limits have to stay complementary, or the calls would go round in
    // a circle.
    if (GetVersion() >= 5) {
        // Translates the older flag word into an access mask and a disposition. For pflags 0x1A
        // the access is 0x102 and flags is 1; for 0x6 the access is 0x106 and flags is 0x12.
        uint32_t access = 0, flags = 0;
        if (pflags & 0x1)
            access |= 0x81;
        if (pflags & 0x2)
            access |= 0x102;
        if (pflags & 0x4) {
            access |= 0x106;
            flags |= 0x10;
        }
        // The order of the tests decides. Bit 0x20 wins over the others, and the pair 0x18 must be
        // tested before its single bits, or a request with both would end as 3 instead of 1. With
        // none of these bits set the value is 2.
        if (pflags & 0x20)
            flags |= 0;   // CREATE_NEW
        else if ((pflags & 0x18) == 0x18)
            flags |= 1;
        else if (pflags & 0x08)
            flags |= 3;
        else if (pflags & 0x10)
            flags |= 4;
        else
            flags |= 2;
        if (pflags & 0x40)
            flags |= 0x20;
        OpenFileEx(path, access, flags, attributes, sink, context);
        return;
    }
    Log(1, "SEND : Open: %1, mode 0x%2!x!", ShowPath(path).GetString(), pflags);
    BuiltRequest built(kFxpOpen);
    if (!Begin(built, kFxpOpen, sink, nullptr, nullptr, context))
        return;
    built.String(ToWireName(path));
    built.packet->WriteUInt32(pflags);
    // OPEN has an attributes field in every version, so an empty set is encoded when the caller
    // gives none.
    SftpAttributes empty(GetVersion());
    (attributes ? *attributes : empty).Encode(built.packet);
    Send(built);
}

void SftpChannel::OpenFileEx(const char* path, uint32_t access, uint32_t flags, const SftpAttributes* attributes,
                             IUnknown* sink, uintptr_t context)
{
    unsigned version = GetVersion();
    // Each of the four top bits is widened into a set of specific bits before it is masked away.
    // 0x80000000, for example, leaves 0x120089.
    if (access & 0x80000000)
        access |= 0x120089;
    if (access & 0x40000000)
        access |= 0x120116;
    if (access & 0x20000000)
        access |= 0x1200A0;
    if (access & 0x10000000)
        access |= 0x1F01FF;
    // Must follow the four tests above, because it clears the very bits they look at.
    access &= 0x0FFFFFFF;
    if (version < 5) {
        // Maps back to the older flag word for servers below version 5. Access 0x80000000, by now
        // 0x120089, meets the first mask and not the second, which gives 0x1.
        uint32_t pflags = 0;
        if (access & 0x20089)
            pflags |= 0x1;
        if (access & 0xC0112)
            pflags |= 0x2;
        // The reverse of the mapping in OpenFile: 0 gives 0x28, 1 gives 0x18, 3 gives 0x08 and 4
        // gives 0x10. The value 2 and the remaining ones add nothing.
        switch (flags & 7) {
        case 0: pflags |= 0x28; break;
        case 1: case 5: pflags |= 0x18; break;
        case 3: pflags |= 0x08; break;
        case 4: pflags |= 0x10; break;
        default: break;
        }
        if (flags & 0x18) {
            // Appending writes: servers open read-only without WRITE.
            pflags |= 0x04 | 0x2;
        }
        if (flags & 0x20)
            pflags |= 0x40;
        OpenFile(path, pflags, attributes, sink, context);
        return;
    }
    SftpSupported supported = GetSupported();
    // Cuts the flags to what the server supports before they are logged, so the log shows the
    // value that is sent.
    flags &= supported.openFlags;
    Log(5, "SEND : Open_v6: %1, access: 0x%2!x!, flags = 0x%3!x!", ShowPath(path).GetString(), access, flags);
    BuiltRequest built(kFxpOpen);
    if (!Begin(built, kFxpOpen, sink, nullptr, nullptr, context))
        return;
    built.String(ToWireName(path));
    built.packet->WriteUInt32(access);
    built.packet->WriteUInt32(flags);
    SftpAttributes empty(version);
    (attributes ? *attributes : empty).Encode(built.packet, supported.attributeMask, supported.attributeBits);
    Send(built);
}

// Closes on this side at once, whatever the server answers later. The call consumes the caller's
// reference, so the caller must not use the handle afterwards.
void SftpChannel::CloseHandle(SftpHandle* handle, IUnknown* sink, uintptr_t context)
{
    IUnknown* target = SinkFor(sink, handle);
    Log(5, "SEND : Close[%1!08x!]", handle->GetId());
    BuiltRequest built(kFxpClose);
    bool haveLink;
    {
        ScopedLock lock(m_lock);
        haveLink = m_link != nullptr;
    }
    if (!haveLink) {
        // Queued here and not through Begin, which would mark it with kSftpConnectionLost; no
        // status or text is set for a close without a link.
        QueuedFailure* failure = new QueuedFailure;
        failure->type = kFxpClose;
        failure->sink = AddRefPointer(target);
        failure->context = context;
        failure->tag = ReportTag();
        QueueFailure(failure);
    } else if (Begin(built, kFxpClose, target, nullptr, nullptr, context)) {
        // Has to be written before Forget below, which clears the bytes that identify the handle
        // to the server.
        built.Handle(handle);
    }
    // The caller's reference, taken over here, keeps the handle alive while
    // outstanding requests forget it (a listing is not continued).
    VUnknownPointer<SftpHandle> held(handle);
    VUnknownPointer<ISftpPacketLink> link;
    {
        ScopedLock lock(m_lock);
        // The table is shared with Begin, so it is searched under the lock. Several requests may
        // hold the same handle, and the loop goes through them all.
        for (unsigned i = 0; i < m_requests.GetCount(); i++)
            if (m_requests[i].handle == handle)
                m_requests[i].handle.Reset();
        link = m_link;
    }
    // The bytes owed go out before the CLOSE; the packet channel is called
    // without our lock, as for every send.
    if (link)
        link->AdjustWindow(0);
    handle->Forget();
    // This may release the last reference, so the handle must not be touched from here on.
    held.Reset();
    if (haveLink)
        Send(built);
}

// Asks for one block, with the sink falling back to the handle's owner. The request holds a
// reference to the handle until it is answered or CloseHandle clears it.
void SftpChannel::Read(SftpHandle* handle, uint64_t offset, uint32_t length, IUnknown* sink, uintptr_t context)
{
    BuiltRequest built(kFxpRead);
    if (!Begin(built, kFxpRead, SinkFor(sink, handle), nullptr, handle, context))
        return;
    built.Handle(handle);
    built.packet->WriteUInt64(offset);
    // A single request is capped at 32768 bytes. A caller asking for 100000 gets at most 32768
    // back and has to go by the returned length and ask again for the rest.
    built.packet->WriteUInt32(length > 0x8000 ? 0x8000 : length);
    Send(built);
}

// Unlike Read, this neither caps nor splits the length: one call makes one WRITE, so the caller
// chooses the block size.
void SftpChannel::Write(SftpHandle* handle, uint64_t offset, const void* data, uint32_t length, IUnknown* sink,
                        uintptr_t context)
{
    BuiltRequest built(kFxpWrite);
    if (!Begin(built, kFxpWrite, SinkFor(sink, handle), nullptr, handle, context))
        return;
    built.Handle(handle);
    built.packet->WriteUInt64(offset);
    built.Bytes(data, length);
    Send(built);
}

void SftpChannel::WriteBuffer(SftpHandle* handle, uint64_t offset, IBuffer* buffer, IUnknown* sink,
                              uintptr_t context)
{
    BuiltRequest built(kFxpWrite);
    if (!Begin(built, kFxpWrite, SinkFor(sink, handle), nullptr, handle, context))
        return;
    built.Handle(handle);
    built.packet->WriteUInt64(offset);
    built.packet->WriteBuffer(buffer, LengthUInt32);
    // A buffer that does not offer IQueueProgress leaves this null, and Send then goes out without
    // a progress sink.
    VUnknownPointer<IUnknown> progress;
    buffer->QueryInterface(IID_IQueueProgress, progress.ReceiveVoid());
    Send(built, progress);
}

void SftpChannel::LStat(const char* path, uint32_t flags, IUnknown* sink, uintptr_t context)
{
    Log(5, "SEND : LStat %1", ShowPath(path).GetString());
    BuiltRequest built(kFxpLStat);
    if (!Begin(built, kFxpLStat, sink, nullptr, nullptr, context))
        return;
    built.String(ToWireName(path));
    // The flags field exists from protocol version 4 on. Older servers get the path alone, and the
    // caller's flags are dropped.
    if (GetVersion() > 3)
        built.packet->WriteUInt32(flags);
    Send(built);
}

void SftpChannel::FStat(SftpHandle* handle, uint32_t flags, IUnknown* sink, uintptr_t context)
{
    Log(5, "SEND : FStat[%1!08x!]", handle->GetId());
    BuiltRequest built(kFxpFStat);
    if (!Begin(built, kFxpFStat, SinkFor(sink, handle), nullptr, handle, context))
        return;
    built.Handle(handle);
    if (GetVersion() > 3)
        built.packet->WriteUInt32(flags);
    Send(built);
}

void SftpChannel::Stat(const char* path, uint32_t flags, IUnknown* sink, uintptr_t context)
{
    Log(1, "SEND : Stat %1", ShowPath(path).GetString());
    BuiltRequest built(kFxpStat);
    if (!Begin(built, kFxpStat, sink, nullptr, nullptr, context))
        return;
    built.String(ToWireName(path));
    if (GetVersion() > 3)
        built.packet->WriteUInt32(flags);
    Send(built);
}

void SftpChannel::SetStat(const char* path, const SftpAttributes& attributes, IUnknown* sink, uintptr_t context)
{
    Log(5, "SEND : SetStat %1", ShowPath(path).GetString());
    // The supported masks are passed to Encode, so that the attributes are cut to what this server
    // takes.
    SftpSupported supported = GetSupported();
    BuiltRequest built(kFxpSetStat);
    if (!Begin(built, kFxpSetStat, sink, nullptr, nullptr, context))
        return;
    built.String(ToWireName(path));
    attributes.Encode(built.packet, supported.attributeMask, supported.attributeBits);
    Send(built);
}

void SftpChannel::FSetStat(SftpHandle* handle, const SftpAttributes& attributes, IUnknown* sink,
                           uintptr_t context)
{
    Log(5, "SEND : FSetStat[%1!08x!]", handle->GetId());
    SftpSupported supported = GetSupported();
    BuiltRequest built(kFxpFSetStat);
    if (!Begin(built, kFxpFSetStat, SinkFor(sink, handle), nullptr, handle, context))
        return;
    built.Handle(handle);
    attributes.Encode(built.packet, supported.attributeMask, supported.attributeBits);
    Send(built);
}

void SftpChannel::OpenDirectory(const char* path, IUnknown* sink, uintptr_t context)
{
    Log(5, "SEND : OpenDir %1", ShowPath(path).GetString());
    BuiltRequest built(kFxpOpenDir);
    if (!Begin(built, kFxpOpenDir, sink, nullptr, nullptr, context))
        return;
    built.String(ToWireName(path));
    Send(built);
}

// Asks for one batch of names. The handle stays in the request so that the listing can go on;
// CloseHandle clears it there to end the listing.
void SftpChannel::ReadDirectory(SftpHandle* handle, IUnknown* sink, uintptr_t context)
{
    Log(5, "SEND : Readdir[%1!08x!]", handle->GetId());
    BuiltRequest built(kFxpReadDir);
    if (!Begin(built, kFxpReadDir, SinkFor(sink, handle), nullptr, handle, context))
        return;
    built.Handle(handle);
    Send(built);
}

void SftpChannel::Remove(const char* path, IUnknown* sink, uintptr_t context)
{
    Log(5, "SEND : Remove %1", ShowPath(path).GetString());
    BuiltRequest built(kFxpRemove);
    // With no sink there is nobody to tell, so OnIgnoredReply takes the answer instead.
    if (!Begin(built, kFxpRemove, sink, sink ? nullptr : &SftpChannel::OnIgnoredReply, nullptr, context))
        return;
    built.String(ToWireName(path));
    Send(built);
}

void SftpChannel::MakeDirectory(const char* path, const SftpAttributes* attributes, IUnknown* sink,
                                uintptr_t context)
{
    Log(1, "SEND : MkDir %1", ShowPath(path).GetString());
    BuiltRequest built(kFxpMkDir);
    if (!Begin(built, kFxpMkDir, sink, nullptr, nullptr, context))
        return;
    built.String(ToWireName(path));
    SftpAttributes empty(GetVersion());
    (attributes ? *attributes : empty).Encode(built.packet);
    Send(built);
}

void SftpChannel::RemoveDirectory(const char* path, IUnknown* sink, uintptr_t context)
{
    Log(1, "SEND : RmDir %1", ShowPath(path).GetString());
    BuiltRequest built(kFxpRmDir);
    if (!Begin(built, kFxpRmDir, sink, nullptr, nullptr, context))
        return;
    built.String(ToWireName(path));
    Send(built);
}

// Takes one of three routes: a single RENAME, the posix-rename extension, or a chain of steps that
// emulates overwriting. RENAME is part of the protocol from version 2 on, so version 1 is refused.
void SftpChannel::Rename(const char* oldPath, const char* newPath, uint32_t flags, IUnknown* sink,
                         uintptr_t context)
{
    unsigned version = GetVersion();
    if (version < 2) {
        Refuse(kFxpRename, sink, nullptr, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    Log(1, "SEND : Rename %1 to %2", ShowPath(oldPath).GetString(), ShowPath(newPath).GetString());
    // Up to version 4 a RENAME has no flags field, so the wish to overwrite cannot be sent with it
    // and is met in one of the two ways below.
    if ((flags & kRenameOverwrite) && version <= 4) {
        if (HasExtension("posix-rename@openssh.com")) {
            // One atomic request: the target is never removed on its own.
            SSHPacket data;
            data.PutCString(oldPath);
            data.PutCString(newPath);
            SendExtendedRaw("posix-rename@openssh.com", data.GetPointerAt(0), uint32_t(data.GetLength()), sink,
                            nullptr, nullptr, context, nullptr, nullptr, 1, nullptr);
            return;
        }
        // The chain is: LSTAT the target, LSTAT the source, rename target to aside, rename source
        // to target, remove aside. Each request holds the state as its callerSink, which keeps it
        // alive from one callback to the next.
        VUnknownPointer<OverwriteRenameState> state(new OverwriteRenameState);
        state->sink = AddRefPointer(sink);
        state->context = context;
        state->source = oldPath;
        state->target = newPath;
        state->aside = AsideName(state->target);
        SendRenameLStat(state->target, &SftpChannel::OnRenameTargetStat, state);
        return;
    }
    BuiltRequest built(kFxpRename);
    if (!Begin(built, kFxpRename, sink, nullptr, nullptr, context))
        return;
    built.String(ToWireName(oldPath));
    built.String(ToWireName(newPath));
    if (version > 4)
        built.packet->WriteUInt32(flags);
    Send(built);
}

void SftpChannel::SendRenameStep(const VString& from, const VString& to, Callback callback, IUnknown* state)
{
    Log(1, "SEND : Rename %1 to %2", ShowPath(from.GetString()).GetString(), ShowPath(to.GetString()).GetString());
    BuiltRequest built(kFxpRename);
    // No sink is given: the answer goes to the callback, which gets the state back from
    // callerSink. If Begin fails, the same callback is queued with the failure, so the chain still
    // ends with an answer to the caller.
    if (!Begin(built, kFxpRename, nullptr, callback, nullptr, 0, state, nullptr, true))
        return;
    built.String(ToWireName(from));
    built.String(ToWireName(to));
    Send(built);
}

// Uses LSTAT and not STAT, so a symbolic link is judged as itself, which is also what a rename
// would move.
void SftpChannel::SendRenameLStat(const VString& path, Callback callback, IUnknown* state)
{
    Log(5, "SEND : LStat %1", ShowPath(path.GetString()).GetString());
    BuiltRequest built(kFxpLStat);
    if (!Begin(built, kFxpLStat, nullptr, callback, nullptr, 0, state, nullptr, true))
        return;
    built.String(ToWireName(path));
    if (GetVersion() > 3)
        built.packet->WriteUInt32(0x4);
    Send(built);
}

// The type an LSTAT reply gives; kSftpTypeNone when it gives none.
unsigned SftpChannel::ReplyFileType(uint32_t status, SSHPacket* packet)
{
    // A failed status, another reply type and attributes that cannot be decoded all give
    // kSftpTypeNone, which the callers treat as unknown and not as an error.
    if (status != kSftpOk || ReplyType(packet) != kFxpAttrs)
        return kSftpTypeNone;
    SSHPacketNoThrowGuard guard(*packet);
    packet->SetReadPosition(9);
    SftpAttributes attributes(GetVersion());
    return attributes.Decode(*packet) ? unsigned(attributes.type) : unsigned(kSftpTypeNone);
}

void SftpChannel::OnRenameTargetStat(Request& request, uint32_t status, const wchar_t* text, SSHPacket* packet)
{
    OverwriteRenameState* state = static_cast<OverwriteRenameState*>(request.callerSink.Get());
    // Nothing has been changed on the server yet, so the failure can be passed on as it is.
    if (status == kSftpConnectionLost) {
        TellStatus(state->sink, status, text, state->context);
        return;
    }
    if (status == kSftpNoSuchFile) {
        // Nothing to replace: a plain rename.
        SendRenameStep(state->source, state->target, &SftpChannel::OnRenameDone, state);
        return;
    }
    // Other failures do not stop the chain: the type is then unknown and the target counts as not
    // being a folder.
    state->targetFolder = ReplyFileType(status, packet) == kSftpTypeDirectory;
    SendRenameLStat(state->source, &SftpChannel::OnRenameSourceStat, state);
}

void SftpChannel::OnRenameSourceStat(Request& request, uint32_t status, const wchar_t* text, SSHPacket* packet)
{
    OverwriteRenameState* state = static_cast<OverwriteRenameState*>(request.callerSink.Get());
    // A missing source ends the operation here, before the target is moved out of the way for
    // nothing.
    if (status == kSftpConnectionLost || status == kSftpNoSuchFile) {
        TellStatus(state->sink, status, text, state->context);
        return;
    }
    unsigned type = ReplyFileType(status, packet);
    bool sourceFolder = type == kSftpTypeDirectory;
    // The check needs the source's type; when that is unknown the chain goes on and leaves the
    // decision to the server.
    if (type != kSftpTypeNone && sourceFolder != state->targetFolder) {
        // A POSIX rename never puts a folder in a file's place or a file in
        // a folder's: neither does this.
        VUnicodeString refusal = SftpMessageText(sourceFolder ? kSftpErrFolderOntoFile : kSftpErrFileOntoFolder);
        Log(1, "Rename: %1", VString(refusal).GetString());
        TellStatus(state->sink, kSftpFailure, refusal.GetString(), state->context);
        return;
    }
    // The first step that changes anything on the server. From here on a failure may have to be
    // undone.
    SendRenameStep(state->target, state->aside, &SftpChannel::OnRenameAside, state);
}

// The caller is told a status but not the aside name, so this log entry is where a user can find
// out what the old file is now called.
void SftpChannel::LogKeptAside(const VString& target, const VString& aside)
{
    Log(0, "Rename: the old %1 is kept as %2", ShowPath(target.GetString()).GetString(),
        ShowPath(aside.GetString()).GetString());
}

void SftpChannel::OnRenameAside(Request& request, uint32_t status, const wchar_t* text, SSHPacket*)
{
    OverwriteRenameState* state = static_cast<OverwriteRenameState*>(request.callerSink.Get());
    if (status == kSftpOk) {
        // Stays false when the target vanished between its LSTAT and this rename. The chain then
        // goes on as a plain rename with nothing to remove or restore.
        state->targetAside = true;
    } else if (status != kSftpNoSuchFile) {
        // The target stays where it is; nothing was changed.
        TellStatus(state->sink, status, text, state->context);
        return;
    }
    SendRenameStep(state->source, state->target, &SftpChannel::OnRenameDone, state);
}

void SftpChannel::OnRenameDone(Request& request, uint32_t status, const wchar_t* text, SSHPacket*)
{
    OverwriteRenameState* state = static_cast<OverwriteRenameState*>(request.callerSink.Get());
    // The new file is in place. The caller's answer waits for OnRenameAsideRemoved, which also
    // runs when Begin fails and queues the failure.
    if (status == kSftpOk && state->targetAside) {
        // Answered once the old file is gone, so that a listing the caller
        // makes next does not show it.
        Log(5, "SEND : Remove %1", ShowPath(state->aside.GetString()).GetString());
        BuiltRequest built(kFxpRemove);
        if (Begin(built, kFxpRemove, nullptr, &SftpChannel::OnRenameAsideRemoved, nullptr, 0, state, nullptr,
                  true)) {
            built.String(ToWireName(state->aside));
            Send(built);
        }
        return;
    }
    if (status == kSftpOk) {
        TellStatus(state->sink, status, text, state->context);
        return;
    }
    // Either there is nothing to move back, or the connection needed to do it is gone. In the
    // second case the old file may still lie under its aside name, so that name is logged.
    if (!state->targetAside || status == kSftpConnectionLost) {
        if (state->targetAside)
            LogKeptAside(state->target, state->aside);
        TellStatus(state->sink, status, text, state->context);
        return;
    }
    // The rename's own failure is what the caller hears, once the target
    // is back.
    state->Keep(status, text);
    SendRenameStep(state->aside, state->target, &SftpChannel::OnRenameRestored, state);
}

void SftpChannel::OnRenameAsideRemoved(Request& request, uint32_t status, const wchar_t* text, SSHPacket*)
{
    OverwriteRenameState* state = static_cast<OverwriteRenameState*>(request.callerSink.Get());
    // After a lost connection it is unknown whether the removal took place, so the aside name is
    // logged and the loss is reported, although the rename itself had worked.
    if (status == kSftpOk || status == kSftpConnectionLost) {
        if (status != kSftpOk)
            LogKeptAside(state->target, state->aside);
        TellStatus(state->sink, status, text, state->context);
        return;
    }
    // What was moved aside cannot go (a folder, say, that a plain rename
    // would not have replaced): everything goes back where it was, and the
    // caller hears why.
    state->Keep(status, text);
    // The source must go back first, because the target's name has to be free before the old file
    // can return to it in OnRenameUndone.
    SendRenameStep(state->target, state->source, &SftpChannel::OnRenameUndone, state);
}

void SftpChannel::OnRenameUndone(Request& request, uint32_t status, const wchar_t*, SSHPacket*)
{
    OverwriteRenameState* state = static_cast<OverwriteRenameState*>(request.callerSink.Get());
    // The new file still occupies the target's name, so the old one is left aside. The caller
    // hears the failure kept earlier, not this one.
    if (status != kSftpOk) {
        LogKeptAside(state->target, state->aside);
        state->TellKept();
        return;
    }
    SendRenameStep(state->aside, state->target, &SftpChannel::OnRenameRestored, state);
}

void SftpChannel::OnRenameRestored(Request& request, uint32_t status, const wchar_t*, SSHPacket*)
{
    OverwriteRenameState* state = static_cast<OverwriteRenameState*>(request.callerSink.Get());
    // The caller gets the kept failure whether or not the restore worked; a failed restore shows
    // up in the log alone.
    if (status != kSftpOk)
        LogKeptAside(state->target, state->aside);
    state->TellKept();
}

void SftpChannel::ReadLink(const char* path, IUnknown* sink, uintptr_t context)
{
    Log(1, "SEND : Readlink %1", ShowPath(path).GetString());
    BuiltRequest built(kFxpReadLink);
    if (!Begin(built, kFxpReadLink, sink, nullptr, nullptr, context))
        return;
    built.String(ToWireName(path));
    Send(built);
}

void SftpChannel::Link(const char* linkPath, const char* targetPath, bool symbolic, IUnknown* sink,
                       uintptr_t context)
{
    unsigned version = GetVersion();
    Log(1, "SEND : %1 %2 -> %3", symbolic ? "SymLink" : "HardLink", ShowPath(linkPath).GetString(),
        ShowPath(targetPath).GetString());
    // Before version 6 there is just the SYMLINK request, which cannot express a hard link.
    if (version < 6 && !symbolic) {
        Refuse(kFxpLink, sink, nullptr, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    unsigned char type = version >= 6 ? kFxpLink : kFxpSymLink;
    BuiltRequest built(type);
    if (!Begin(built, type, sink, nullptr, nullptr, context))
        return;
    // The two requests order their paths differently. For link "/a/l" to "/b/f", version 6 sends
    // "/a/l", "/b/f" and the symbolic flag. Below that "/b/f" goes first, the order OpenSSH uses;
    // swapping them there would create the link under the wrong name.
    if (version >= 6) {
        built.String(ToWireName(linkPath));
        built.String(ToWireName(targetPath));
        built.packet->WriteBool(symbolic);
    } else {
        built.String(ToWireName(targetPath));
        built.String(ToWireName(linkPath));
    }
    Send(built);
}

void SftpChannel::Block(SftpHandle* handle, uint64_t offset, uint64_t length, uint32_t mask, IUnknown* sink,
                        uintptr_t context)
{
    // Byte-range locks came with version 6. Older servers are not asked, and the caller gets the
    // refusal through the queue.
    if (GetVersion() < 6) {
        Refuse(kFxpBlock, SinkFor(sink, handle), handle, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    BuiltRequest built(kFxpBlock);
    if (!Begin(built, kFxpBlock, SinkFor(sink, handle), nullptr, handle, context))
        return;
    built.Handle(handle);
    built.packet->WriteUInt64(offset);
    built.packet->WriteUInt64(length);
    built.packet->WriteUInt32(mask);
    Send(built);
}

void SftpChannel::Unblock(SftpHandle* handle, uint64_t offset, uint64_t length, IUnknown* sink,
                          uintptr_t context)
{
    // Refused by the same version limit as Block, so a caller sees the same status for both on an
    // older server.
    if (GetVersion() < 6) {
        Refuse(kFxpUnblock, SinkFor(sink, handle), handle, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    BuiltRequest built(kFxpUnblock);
    if (!Begin(built, kFxpUnblock, SinkFor(sink, handle), nullptr, handle, context))
        return;
    built.Handle(handle);
    built.packet->WriteUInt64(offset);
    built.packet->WriteUInt64(length);
    Send(built);
}

// ---- real paths ----

void SftpChannel::RealPath(const char* path, const VArray<VString>* compose, unsigned control, IUnknown* sink,
                           uintptr_t context)
{
    unsigned version = GetVersion();
    // Keeps the low six bits as the value for the server. The options kRealPathPlain and
    // kRealPathFolderExpected are tested on the full control argument.
    unsigned char controlByte = control & 0x3F;
    if (version >= 6 || (control & kRealPathPlain)) {
        Log(1, "SEND : RealPath, base=%1", ShowPath(path).GetString());
        if (version >= 6 && compose)
            for (unsigned i = 0; i < compose->GetCount(); i++)
                Log(1, "SEND :           change-path=%1", ShowPath((*compose)[i].GetString()).GetString());
        BuiltRequest built(kFxpRealPath);
        if (!Begin(built, kFxpRealPath, sink, nullptr, nullptr, context))
            return;
        built.String(ToWireName(path));
        bool composeGiven = compose && compose->GetCount() > 0;
        // The control byte and the components are optional trailing fields. The byte comes before
        // the components, so it has to be written whenever there are any, even when its value is
        // kRealPathNoCheck.
        if (version >= 6 && (controlByte != kRealPathNoCheck || composeGiven)) {
            built.packet->WriteUInt8(controlByte);
            if (compose)
                for (unsigned i = 0; i < compose->GetCount(); i++)
                    built.String(ToWireName((*compose)[i]));
        }
        Send(built);
        return;
    }
    VUnknownPointer<RealPathState> state(new RealPathState);
    state->sink = AddRefPointer(sink);
    state->context = context;
    state->control = controlByte;
    // These servers take no components with a REALPATH, so the path is put together on this side
    // first.
    state->path = ComposePath(path, compose);
    state->attributes = SftpAttributes(version);
    // A folder's STAT is followed by the REALPATH of the same path, unless
    // the check is skipped on its answer.
    state->early = (control & kRealPathFolderExpected) && controlByte != kRealPathNoCheck;
    BuiltRequest built(kFxpStat);
    if (!Begin(built, kFxpStat, nullptr, &SftpChannel::OnRealPathStat, nullptr, 0, state, nullptr, true))
        return;
    built.String(ToWireName(state->path));
    if (version > 3)
        built.packet->WriteUInt32(0x3D);
    if (!state->early) {
        Send(built);
        return;
    }
    // Both are built before the STAT goes out: its answer may be handled
    // on another thread at once, and the state is then its to change.
    Log(1, "SEND : RealPath, base=%1", ShowPath(state->path.GetString()).GetString());
    BuiltRequest early(kFxpRealPath);
    // The second request has its own slot and callback but shares the state. The two answers may
    // come in either order; statAnswered, earlyTaken and earlyAnswer sort that out.
    bool begun = Begin(early, kFxpRealPath, nullptr, &SftpChannel::OnRealPathEarlyName, nullptr, 0, state, nullptr,
                       true);
    if (begun)
        early.String(ToWireName(state->path));
    Send(built);
    if (begun)
        Send(early);
}

// The later REALPATH of the emulation, sent once the STAT's answer has settled which path to ask
// about.
void SftpChannel::SendRealPathOf(const VString& target, Callback callback, IUnknown* state)
{
    Log(1, "SEND : RealPath, base=%1", ShowPath(target.GetString()).GetString());
    BuiltRequest built(kFxpRealPath);
    if (Begin(built, kFxpRealPath, nullptr, callback, nullptr, 0, state, nullptr, true)) {
        built.String(ToWireName(target));
        Send(built);
    }
}

void SftpChannel::OnRealPathStat(Request& request, uint32_t status, const wchar_t* text, SSHPacket* packet)
{
    RealPathState* state = static_cast<RealPathState*>(request.callerSink.Get());
    state->statAnswered = true;
    // Ends the operation without a REALPATH. It sets delivered first, so an early answer still on
    // its way is dropped.
    auto deliver = [&](uint32_t code, const wchar_t* message, bool withName) {
        state->delivered = true;
        if (VUnknownPointer<INameSink> names = QuerySink<INameSink>(state->sink, IID_ISftpNameSink))
            names->OnName(code, message, withName ? &state->path : nullptr, withName ? &state->attributes : nullptr,
                          state->context);
    };
    // A success status with another reply type, or with attributes that do not decode, is handled
    // like a failed STAT.
    bool statOk = status == 0 && ReplyType(packet) == kFxpAttrs;
    if (statOk) {
        SSHPacketNoThrowGuard guard(*packet);
        packet->SetReadPosition(9);
        if (!state->attributes.Decode(*packet))
            statOk = false;
    }
    if (!statOk) {
        // What a failed STAT means depends on control: kRealPathNoCheck reports success with an
        // unknown type, kRealPathStatAlways reports the failure, and other values go on to the
        // REALPATH. A lost connection is reported in each case.
        if (status == kSftpConnectionLost) {
            deliver(status, text, false);
            return;
        }
        if (state->control == kRealPathNoCheck) {
            // Starts from fresh attributes, so that nothing from a failed Decode reaches the sink.
            state->attributes = SftpAttributes(GetVersion());
            state->attributes.type = kSftpTypeUnknown;
            deliver(0, nullptr, true);
            return;
        }
        if (state->control == kRealPathStatAlways) {
            deliver(status, text, false);
            return;
        }
    } else if (state->control == kRealPathNoCheck) {
        deliver(0, nullptr, true);
        return;
    }
    VString target = state->path;
    // For a regular file the parent directory is resolved instead. "/home/u/b.txt" splits into
    // "/home/u" and "b.txt", "/b.txt" into "/" and "b.txt", and a bare "b.txt" into "." and
    // "b.txt".
    if (statOk && state->attributes.type == kSftpTypeRegular) {
        const char* p = state->path.GetString();
        const char* slash = strrchr(p, '/');
        VString directory = slash ? VString(p, int(slash - p), kStringNormal) : VString();
        // A slash at the very start leaves an empty directory, which would otherwise become "."
        // below and turn an absolute path into a relative one.
        if (slash && slash == p)
            directory = "/";
        state->fileName = slash ? VString(slash + 1) : state->path;
        if (directory.IsEmpty())
            directory = ".";
        state->split = true;
        target = directory;
    }
    // The early request asked about the whole path, so it fits just when no file name was split
    // off. If its answer is here already, finish now; if not, OnRealPathEarlyName finishes when it
    // comes.
    if (state->early && !state->split) {
        state->earlyTaken = true;
        const RealPathState::Answer& a = state->earlyAnswer;
        if (a.given)
            FinishRealPath(*state, a.status, a.hasText ? a.text.GetString() : nullptr, a.named ? &a.name : nullptr);
        return;
    }
    SendRealPathOf(target, &SftpChannel::OnRealPathName, state);
}

void SftpChannel::OnRealPathEarlyName(Request& request, uint32_t status, const wchar_t* text, SSHPacket* packet)
{
    RealPathState* state = static_cast<RealPathState*>(request.callerSink.Get());
    // Dropped when the caller has been told already, or when the STAT's answer led to a REALPATH
    // of the parent directory instead.
    if (state->delivered || (state->statAnswered && !state->earlyTaken))
        return;
    VString name;
    bool named = ReadFirstName(status, packet, name);
    if (named)
        name = FromWireName(name);
    if (state->earlyTaken) {
        FinishRealPath(*state, status, text, named ? &name : nullptr);
        return;
    }
    // The STAT is still unanswered, so whether this answer fits is not known yet. It is stored for
    // OnRealPathStat to use or ignore.
    RealPathState::Answer& a = state->earlyAnswer;
    a.given = true;
    a.status = status;
    a.hasText = text != nullptr;
    if (text)
        a.text = text;
    a.named = named;
    a.name = name;
}

void SftpChannel::OnRealPathName(Request& request, uint32_t status, const wchar_t* text, SSHPacket* packet)
{
    RealPathState* state = static_cast<RealPathState*>(request.callerSink.Get());
    // One operation gives the sink one answer, so an answer after delivery is ignored.
    if (state->delivered)
        return;
    VString name;
    bool named = ReadFirstName(status, packet, name);
    if (named)
        name = FromWireName(name);
    FinishRealPath(*state, status, text, named ? &name : nullptr);
}

}  // namespace SSH2
