// Shared by the files of the SFTP channel: packet types and their names,
// the request being built, queued failures.
#pragma once

#include <cstring>

#include "filesystems/sftp_channel.h"
#include "foundation/containers/packet.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

// The first four words of an ls-style long name as
// sscanf("%15s %15s %255s %255s") reads them; false when there are fewer.
bool LongNameWords(const char* text, char (&words)[4][256]);

enum SftpPacketType : unsigned char {
    kFxpInit = 1,
    kFxpVersion = 2,
    kFxpOpen = 3,
    kFxpClose = 4,
    kFxpRead = 5,
    kFxpWrite = 6,
    kFxpLStat = 7,
    kFxpFStat = 8,
    kFxpSetStat = 9,
    kFxpFSetStat = 10,
    kFxpOpenDir = 11,
    kFxpReadDir = 12,
    kFxpRemove = 13,
    kFxpMkDir = 14,
    kFxpRmDir = 15,
    kFxpRealPath = 16,
    kFxpStat = 17,
    kFxpRename = 18,
    kFxpReadLink = 19,
    kFxpSymLink = 20,
    kFxpLink = 21,
    kFxpBlock = 22,
    kFxpUnblock = 23,
    kFxpStatus = 101,
    kFxpHandle = 102,
    kFxpData = 103,
    kFxpName = 104,
    kFxpAttrs = 105,
    kFxpExtended = 200,
    kFxpExtendedReply = 201,
};

const char* SftpPacketTypeName(unsigned type);

// The channel's clock for its waits on the server: monotonic milliseconds.
int64_t SftpClockMs();

// Length slot, type and (once allocated) id, then the fields.
class SftpChannel::BuiltRequest {
public:
    // A secure request (one that carries a password) is wiped when freed,
    // and so is every copy the link and the channel make of it.
    explicit BuiltRequest(unsigned char type, bool secure = false) : packet(new VPacket(256, secure)), id(0)
    {
        packet->WriteUInt32(0);
        packet->WriteUInt8(type);
    }
    BuiltRequest(const BuiltRequest&) = delete;
    BuiltRequest& operator=(const BuiltRequest&) = delete;

    void String(const char* text) { packet->WriteData(text, uint32_t(strlen(text)), LengthUInt32); }
    void String(const VString& text) { packet->WriteData(text.GetString(), uint32_t(text.GetLength()), LengthUInt32); }
    void Bytes(const void* data, uint32_t n) { packet->WriteData(data, n, LengthUInt32); }
    void Handle(SftpHandle* handle) { String(handle->GetBytes()); }

    const VUnknownPointer<VPacket> packet;
    uint32_t id;
};

// A failure of a request that was never sent, delivered from the dispatcher.
struct SftpChannel::QueuedFailure {
    unsigned char type = 0;
    VUnknownPointer<IUnknown> sink;
    Callback callback = nullptr;
    VUnknownPointer<SftpHandle> handle;
    uintptr_t context = 0;
    VUnknownPointer<IUnknown> callerSink;
    void* extra = nullptr;
    bool alwaysCallback = false;
    uint32_t status = 0;
    VUnicodeString text;
    bool openFailure = false;
    uint32_t tag = 0;   // the report tag of the call that began it
};

// The sink's interface `iid`, null when it has none.
template <class I>
VUnknownPointer<I> QuerySink(IUnknown* sink, const IID& iid)
{
    VUnknownPointer<I> found;
    if (sink)
        sink->QueryInterface(iid, found.ReceiveVoid());
    return found;
}

// The packet type of a reply (after its length), 0 when there is none.
inline unsigned char ReplyType(SSHPacket* packet)
{
    if (!packet || packet->GetLength() < 5)
        return 0;
    return packet->GetPointerAt(4)[0];
}

// One status answer to the sink's status interface, when it has one.
void TellStatus(IUnknown* sink, uint32_t status, const wchar_t* text, uintptr_t context);

// The text of a message code, without its final line break.
VUnicodeString SftpMessageText(uint32_t code);

}  // namespace SSH2
