// Extended requests of the SFTP channel and the decoders of their replies.
#include <cstring>

#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_channel_internal.h"
#include "filesystems/sftp_errors.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/utf8_strings.h"
#include "ssh/crypto/hashes.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

const IID IID_ISftpStatusSink = {0x3f1d7a01, 0x6c2e, 0x4b8a, {0x91, 0x0d, 0x52, 0x7e, 0x11, 0xa4, 0x30, 0x01}};
const IID IID_ISftpStatSink = {0x3f1d7a02, 0x6c2e, 0x4b8a, {0x91, 0x0d, 0x52, 0x7e, 0x11, 0xa4, 0x30, 0x02}};
const IID IID_ISftpNameSink = {0x3f1d7a03, 0x6c2e, 0x4b8a, {0x91, 0x0d, 0x52, 0x7e, 0x11, 0xa4, 0x30, 0x03}};
const IID IID_ISftpHandleSink = {0x3f1d7a04, 0x6c2e, 0x4b8a, {0x91, 0x0d, 0x52, 0x7e, 0x11, 0xa4, 0x30, 0x04}};
const IID IID_ISftpDataSink = {0x3f1d7a05, 0x6c2e, 0x4b8a, {0x91, 0x0d, 0x52, 0x7e, 0x11, 0xa4, 0x30, 0x05}};
const IID IID_ISftpExtendedSink = {0x3f1d7a06, 0x6c2e, 0x4b8a, {0x91, 0x0d, 0x52, 0x7e, 0x11, 0xa4, 0x30, 0x06}};
const IID IID_ISftpVFStatSink = {0x3f1d7a07, 0x6c2e, 0x4b8a, {0x91, 0x0d, 0x52, 0x7e, 0x11, 0xa4, 0x30, 0x07}};
const IID IID_ISftpHashSink = {0x3f1d7a08, 0x6c2e, 0x4b8a, {0x91, 0x0d, 0x52, 0x7e, 0x11, 0xa4, 0x30, 0x08}};
const IID IID_ISftpDirectoryChangeSink = {0x3f1d7a09, 0x6c2e, 0x4b8a, {0x91, 0x0d, 0x52, 0x7e, 0x11, 0xa4, 0x30, 0x09}};

namespace {

VUnicodeString InvalidResponse(const char* name)
{
    VString text("Invalid '");
    text += name;
    text += "' response.";
    return VUnicodeString(text);
}


// Around the caller's hash sink: hashes from the reply, then the end.
class HashHelper : public VUnknown<IUnknown> {
public:
    class Status : public IStatusSink {};
    class Extended : public IExtendedSink {};

    explicit HashHelper(IUnknown* sink) : m_sink(AddRefPointer(sink)) {}
    uint32_t QueryInterface(const IID& iid, void** out) override;

    void OnStatus(uint32_t status, const wchar_t* text, uintptr_t context)
    {
        TellStatus(m_sink, status, text, context);
    }
    void OnExtendedReply(SSHPacket* packet, uintptr_t context)
    {
        SSHPacketNoThrowGuard guard(*packet);
        VString algorithm;
        if (!packet->GetString(algorithm)) {
            OnStatus(kSftpBadMessage, InvalidResponse("check-file").GetString(), context);
            return;
        }
        VReportMessageParams error;
        VUnknownPointer<IHasher> hasher(CreateHasher(algorithm.GetString(), &error));
        if (!hasher) {
            VUnicodeString text(error.GetTextNoNewline());
            OnStatus(kSftpOpUnsupported, text.GetString(), context);
            return;
        }
        uint32_t length = uint32_t(hasher->GetDigestSize());
        hasher.Reset();
        VUnknownPointer<IHashSink> hashes = QuerySink<IHashSink>(m_sink, IID_ISftpHashSink);
        uint32_t index = 0;
        while (length && uint32_t(packet->GetRemaining()) >= length) {
            const char* bytes = nullptr;
            packet->GetBytesPointer(bytes, int32_t(length));
            if (hashes)
                hashes->OnHash(index, algorithm.GetString(), reinterpret_cast<const unsigned char*>(bytes), length,
                               context);
            index++;
        }
        hashes.Reset();
        OnStatus(kSftpEof, nullptr, context);
    }

private:
    VUnknownPointer<IUnknown> m_sink;
};

// The two faces forward to the helper.
class HashStatusFace : public IStatusSink {
public:
    explicit HashStatusFace(HashHelper* owner) : m_owner(owner) {}
    uint32_t QueryInterface(const IID& iid, void** out) override { return m_owner->QueryInterface(iid, out); }
    int32_t AddRef() override { return m_owner->AddRef(); }
    int32_t Release() override { return m_owner->Release(); }
    void OnStatus(uint32_t status, const wchar_t* text, uintptr_t context) override
    {
        m_owner->OnStatus(status, text, context);
    }

private:
    HashHelper* m_owner;
};

class HashExtendedFace : public IExtendedSink {
public:
    explicit HashExtendedFace(HashHelper* owner) : m_owner(owner) {}
    uint32_t QueryInterface(const IID& iid, void** out) override { return m_owner->QueryInterface(iid, out); }
    int32_t AddRef() override { return m_owner->AddRef(); }
    int32_t Release() override { return m_owner->Release(); }
    void OnExtendedReply(SSHPacket* packet, uintptr_t context) override { m_owner->OnExtendedReply(packet, context); }

private:
    HashHelper* m_owner;
};

class HashHelperObject : public HashHelper {
public:
    explicit HashHelperObject(IUnknown* sink) : HashHelper(sink), m_status(this), m_extended(this) {}
    uint32_t Answer(const IID& iid, void** out)
    {
        void* found = nullptr;
        if (iid == IID_ISftpStatusSink)
            found = static_cast<IStatusSink*>(&m_status);
        else if (iid == IID_ISftpExtendedSink)
            found = static_cast<IExtendedSink*>(&m_extended);
        return AnswerQueryInterface(this, found, out);
    }

private:
    HashStatusFace m_status;
    HashExtendedFace m_extended;
};

uint32_t HashHelper::QueryInterface(const IID& iid, void** out)
{
    return static_cast<HashHelperObject*>(this)->Answer(iid, out);
}

}  // namespace

void TellStatus(IUnknown* sink, uint32_t status, const wchar_t* text, uintptr_t context)
{
    if (VUnknownPointer<IStatusSink> s = QuerySink<IStatusSink>(sink, IID_ISftpStatusSink))
        s->OnStatus(status, text, context);
}

void SftpChannel::SendExtendedRaw(const char* name, const void* data, uint32_t length, IUnknown* sink,
                                  Callback callback, SftpHandle* handle, uintptr_t context, IUnknown* callerSink,
                                  void* extra, int level, const char* logLine, bool secure)
{
    if (logLine)
        Log(level, "%1!hs!", logLine);
    BuiltRequest built(kFxpExtended, secure);
    if (!Begin(built, kFxpExtended, sink, callback, handle, context, callerSink, extra))
        return;
    built.String(name);
    if (length)
        built.packet->WriteData(data, length, LengthGiven);
    Send(built);
}

void SftpChannel::CheckFileHandle(SftpHandle* handle, const char* algorithms, uint64_t start, uint64_t length,
                                  uint32_t blockSize, IUnknown* sink, uintptr_t context)
{
    IUnknown* target = SinkFor(sink, handle);
    VUnknownPointer<HashHelperObject> helper(new HashHelperObject(target));
    if (GetVersion() < 3) {
        Refuse(kFxpExtended, helper, handle, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    SSHPacket data;
    data.PutString(handle->GetBytes());
    data.PutCString(algorithms);
    data.PutUInt64(start);
    data.PutUInt64(length);
    data.PutUInt32(blockSize);
    SendExtendedRaw("check-file-handle", data.GetPointerAt(0), uint32_t(data.GetLength()), helper, nullptr, handle,
                    context, nullptr, nullptr, 5, "SEND : extended request \"check-file-handle\"");
}

void SftpChannel::CheckFileName(const char* path, const char* algorithms, uint64_t start, uint64_t length,
                                uint32_t blockSize, IUnknown* sink, uintptr_t context)
{
    VUnknownPointer<HashHelperObject> helper(new HashHelperObject(sink));
    if (GetVersion() < 3) {
        Refuse(kFxpExtended, helper, nullptr, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    SSHPacket data;
    data.PutCString(ToWireName(path).GetString());
    data.PutCString(algorithms);
    data.PutUInt64(start);
    data.PutUInt64(length);
    data.PutUInt32(blockSize);
    SendExtendedRaw("check-file-name", data.GetPointerAt(0), uint32_t(data.GetLength()), helper, nullptr, nullptr,
                    context, nullptr, nullptr, 5, "SEND : extended request \"check-file-name\"");
}

void SftpChannel::GetSpaceAvailable(const char* path, IUnknown* sink, uintptr_t context)
{
    if (GetVersion() < 3) {
        Refuse(kFxpExtended, sink, nullptr, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    bool space = HasExtension("space-available");
    const char* name = space ? "space-available" : "statvfs@openssh.com";
    VString line("SEND : extended request \"");
    line += name;
    line += "\"";
    SSHPacket data;
    data.PutCString(ToWireName(path).GetString());
    SendExtendedRaw(name, data.GetPointerAt(0), uint32_t(data.GetLength()), nullptr, &SftpChannel::OnSpaceReply,
                    nullptr, context, sink, reinterpret_cast<void*>(uintptr_t(space ? 1 : 0)), 5,
                    line.GetString());
}

void SftpChannel::OnSpaceReply(Request& request, uint32_t status, const wchar_t* text, SSHPacket* packet)
{
    VUnknownPointer<IVFStatSink> sink = QuerySink<IVFStatSink>(request.callerSink, IID_ISftpVFStatSink);
    if (!sink)
        return;
    bool space = request.extra != nullptr;
    const char* name = space ? "space-available" : "statvfs@openssh.com";
    if (status != 0 || ReplyType(packet) != kFxpExtendedReply) {
        sink->OnVFStat(status ? status : kSftpFailure, text, nullptr, request.context);
        return;
    }
    SSHPacketNoThrowGuard guard(*packet);
    SftpFsStats stats;
    bool ok;
    if (space) {
        uint64_t onDevice, unusedOnDevice, availableToUser, unusedToUser;
        uint32_t unit;
        ok = packet->GetUInt64(onDevice) && packet->GetUInt64(unusedOnDevice) && packet->GetUInt64(availableToUser) &&
             packet->GetUInt64(unusedToUser) && packet->GetUInt32(unit);
        if (ok) {
            if (unit == 0)
                unit = 512;
            if (onDevice == 0)
                onDevice = availableToUser;
            if (availableToUser == 0)
                availableToUser = onDevice;
            if (unusedOnDevice == 0)
                unusedOnDevice = unusedToUser;
            stats.blockSize = stats.fragmentSize = unit;
            stats.blocks = onDevice / unit;
            stats.freeBlocks = stats.blocksAvailable = unusedOnDevice / unit;
            stats.files = stats.freeFiles = stats.availableFiles = 2147483647;
            stats.maxNameLength = 255;
            stats.userBlocksAvailable = availableToUser / unit;
        }
    } else {
        uint64_t* fields[11] = {&stats.blockSize, &stats.fragmentSize, &stats.blocks, &stats.freeBlocks,
                                &stats.blocksAvailable, &stats.files, &stats.freeFiles, &stats.availableFiles,
                                &stats.fileSystemId, &stats.mountFlags, &stats.maxNameLength};
        ok = true;
        for (uint64_t* field : fields)
            ok = ok && packet->GetUInt64(*field);
        stats.userBlocksAvailable = stats.blocks;
    }
    if (ok)
        sink->OnVFStat(0, nullptr, &stats, request.context);
    else
        sink->OnVFStat(kSftpBadMessage, InvalidResponse(name).GetString(), nullptr, request.context);
}

void SftpChannel::GetVolumeInformation(const char* path, VArray<SftpVolumeInfo>* list, IUnknown* sink,
                                       uintptr_t context)
{
    if (GetVersion() < 3) {
        Refuse(kFxpExtended, sink, nullptr, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    SSHPacket data;
    if (path)
        data.PutCString(ToWireName(path).GetString());
    SendExtendedRaw("get-volume-information@" SFTP_MAKER_DOMAIN, data.GetPointerAt(0), uint32_t(data.GetLength()),
                    nullptr, &SftpChannel::OnVolumeReply, nullptr, context, sink, list, 5, nullptr);
}

void SftpChannel::OnVolumeReply(Request& request, uint32_t status, const wchar_t* text, SSHPacket* packet)
{
    const char* name = "get-volume-information@" SFTP_MAKER_DOMAIN;
    if (status != 0 || ReplyType(packet) != kFxpExtendedReply) {
        TellStatus(request.callerSink, status ? status : kSftpFailure, text, request.context);
        return;
    }
    VArray<SftpVolumeInfo>* list = static_cast<VArray<SftpVolumeInfo>*>(request.extra);
    SSHPacketNoThrowGuard guard(*packet);
    for (;;) {
        VString first;
        if (!packet->GetString(first))
            break;
        SftpVolumeInfo entry;
        VString raw[3];
        uint32_t values[4];
        bool flag;
        if (!packet->GetString(raw[0]) || !packet->GetString(raw[1]) || !packet->GetString(raw[2]) ||
            !packet->GetUInt32(values[0]) || !packet->GetUInt32(values[1]) || !packet->GetUInt32(values[2]) ||
            !packet->GetUInt32(values[3]) || !packet->GetBoolean(flag)) {
            TellStatus(request.callerSink, kSftpBadMessage, InvalidResponse(name).GetString(), request.context);
            return;
        }
        VString texts[4] = {first, raw[0], raw[1], raw[2]};
        for (int i = 0; i < 4; i++)
            entry.texts[i] = VString(Utf8ToUnicode(texts[i].GetString(), size_t(texts[i].GetLength())).GetString());
        entry.values[0] = values[0];
        entry.values[1] = values[1];
        entry.values[2] = values[3];
        entry.values[3] = values[2];
        entry.flag = flag;
        if (list)
            list->Add(entry);
    }
    TellStatus(request.callerSink, 0, nullptr, request.context);
}

void SftpChannel::OpenDirectoryChange(const char* path, bool flag, uint32_t value1, uint32_t value2,
                                      IUnknown* sink, uintptr_t context)
{
    if (!HasExtension("read-directory-changes@" SFTP_MAKER_DOMAIN)) {
        Refuse(kFxpOpenDir, sink, nullptr, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    Log(5, "SEND : OpenDir for OpenDirectoryChange on %1", ShowPath(path).GetString());
    BuiltRequest built(kFxpOpenDir);
    if (!Begin(built, kFxpOpenDir, sink, nullptr, nullptr, context))
        return;
    built.String(ToWireName(path));
    built.packet->WriteBool(flag);
    built.packet->WriteUInt32(value1);
    built.packet->WriteUInt32(value2);
    Send(built);
}

void SftpChannel::ReadDirectoryChanges(SftpHandle* handle, IUnknown* sink, uintptr_t context)
{
    IUnknown* target = SinkFor(sink, handle);
    if (GetVersion() < 3) {
        Refuse(kFxpExtended, target, handle, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    SSHPacket data;
    data.PutString(handle->GetBytes());
    SendExtendedRaw("read-directory-changes@" SFTP_MAKER_DOMAIN, data.GetPointerAt(0), uint32_t(data.GetLength()),
                    nullptr, &SftpChannel::OnDirectoryChangesReply, handle, context, target, nullptr, 5,
                    "SEND : extended request \"read-directory-changes@" SFTP_MAKER_DOMAIN "\"");
}

void SftpChannel::OnDirectoryChangesReply(Request& request, uint32_t status, const wchar_t* text,
                                          SSHPacket* packet)
{
    if (status != 0 || ReplyType(packet) != kFxpExtendedReply) {
        TellStatus(request.callerSink, status ? status : kSftpFailure, text, request.context);
        return;
    }
    VUnknownPointer<IDirectoryChangeSink> changes =
        QuerySink<IDirectoryChangeSink>(request.callerSink, IID_ISftpDirectoryChangeSink);
    SSHPacketNoThrowGuard guard(*packet);
    bool broken = false;
    for (;;) {
        unsigned char code;
        if (!packet->GetByte(code))
            break;
        VString name, second;
        if (!packet->GetString(name) || (code == 4 && !packet->GetString(second))) {
            broken = true;
            break;
        }
        if (!changes)
            continue;
        name = FromWireName(name);
        second = FromWireName(second);
        switch (code) {
        case 1: changes->OnEntryAdded(name); break;
        case 2: changes->OnEntryRemoved(name); break;
        case 3: changes->OnEntryModified(name); break;
        case 4: changes->OnEntryRenamed(name, second); break;
        case 254: changes->OnUnnamedChange(); break;
        default: changes->OnOtherChange(name); break;
        }
    }
    changes.Reset();
    if (broken)
        TellStatus(request.callerSink, kSftpBadMessage,
                   InvalidResponse("read-directory-changes@" SFTP_MAKER_DOMAIN).GetString(), request.context);
    else
        TellStatus(request.callerSink, 0, nullptr, request.context);
}

void SftpChannel::SwitchUser(const VUnicodeString& user, const VUnicodeString& password, IUnknown* sink,
                             uintptr_t context)
{
    if (GetVersion() < 3) {
        Refuse(kFxpExtended, sink, nullptr, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    // Holds the password: wiped when freed, never dumped.
    SSHPacket inner(256, true);
    inner.PutBoolean(false);
    inner.PutString(UnicodeToUtf8(user.GetString(), size_t(user.GetLength())));
    inner.PutString(UnicodeToUtf8(password.GetString(), size_t(password.GetLength())));
    SSHPacket data(256, true);
    data.PutPacketAsString(inner);
    SendExtendedRaw("sftp-su@" SFTP_MAKER_DOMAIN, data.GetPointerAt(0), uint32_t(data.GetLength()), sink, nullptr,
                    nullptr, context, nullptr, nullptr, 5, "SEND : extended request sftp-su@" SFTP_MAKER_DOMAIN,
                    true);
}

void SftpChannel::RevertUser(IUnknown* sink, uintptr_t context)
{
    if (GetVersion() < 3) {
        Refuse(kFxpExtended, sink, nullptr, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    SSHPacket inner;
    inner.PutBoolean(true);
    SSHPacket data;
    data.PutPacketAsString(inner);
    SendExtendedRaw("sftp-su@" SFTP_MAKER_DOMAIN, data.GetPointerAt(0), uint32_t(data.GetLength()), sink, nullptr,
                    nullptr, context, nullptr, nullptr, 5, "SEND : extended request sftp-su@" SFTP_MAKER_DOMAIN);
}

void SftpChannel::RequestReceipt(SftpHandle* handle, const VString& text, bool flag, IUnknown* sink,
                                 uintptr_t context)
{
    IUnknown* target = SinkFor(sink, handle);
    if (GetVersion() < 3) {
        Refuse(kFxpExtended, target, handle, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    SSHPacket data;
    data.PutString(handle->GetBytes());
    data.PutString(text);
    data.PutBoolean(flag);
    SendExtendedRaw("receipt-request@" SFTP_MAKER_DOMAIN, data.GetPointerAt(0), uint32_t(data.GetLength()), target,
                    nullptr, handle, context, nullptr, nullptr, 5,
                    "SEND : extended request receipt-request@" SFTP_MAKER_DOMAIN);
}

void SftpChannel::SendReceipt(SftpHandle* handle, const VString& receipt, IUnknown* sink, uintptr_t context)
{
    IUnknown* target = SinkFor(sink, handle);
    if (GetVersion() < 3) {
        Refuse(kFxpExtended, target, handle, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    SSHPacket data;
    data.PutString(handle->GetBytes());
    data.PutRawBytes(receipt.GetString(), receipt.GetLength());
    SendExtendedRaw("receipt@" SFTP_MAKER_DOMAIN, data.GetPointerAt(0), uint32_t(data.GetLength()), target, nullptr,
                    handle, context, nullptr, nullptr, 5, "SEND : extended request receipt@" SFTP_MAKER_DOMAIN);
}

void SftpChannel::SendExtended(const char* name, IPacket* data, bool raw, IUnknown* sink, uintptr_t context)
{
    if (GetVersion() < 3) {
        Refuse(kFxpExtended, sink, nullptr, context, kSftpOpUnsupported, kSftpErrUnsupported);
        return;
    }
    Log(5, "SEND : extended request %1!hs!", name);
    BuiltRequest built(kFxpExtended);
    if (!Begin(built, kFxpExtended, sink, nullptr, nullptr, context))
        return;
    built.String(name);
    if (data)
        built.packet->WriteBufferFrom(data, raw ? LengthGiven : LengthUInt32);
    Send(built);
}

}  // namespace SSH2
