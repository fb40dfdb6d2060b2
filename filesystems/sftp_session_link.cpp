// The SFTP channel over a session channel of the SSH2 connection.
#include "filesystems/sftp_session_link.h"

#include <cwchar>

#include "filesystems/sftp_channel_internal.h"
#include "filesystems/sftp_errors.h"
#include "foundation/text/istring.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/utf8_strings.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

SftpSessionLink::SftpSessionLink(SftpChannel* channel)
    : m_lock(new VCriticalSection), m_channel(AddRefPointer(channel)), m_subsystemAsked(false)
{
}

SftpSessionLink::~SftpSessionLink() {}

uint32_t SftpSessionLink::QueryInterface(const IID& iid, void** out)
{
    if (iid == IID_IPacketChannelSink)
        return AnswerQueryInterface(this, static_cast<IPacketChannelSink*>(this), out);
    return VUnknown<Interface::SftpSessionLink>::QueryInterface(iid, out);
}

bool SftpSessionLink::Open(IPacketPump* pump, uint32_t window, uint32_t maxPacket)
{
    VUnknownPointer<IPacketChannel> packetChannel(pump ? CreatePacketChannel(pump, nullptr) : nullptr);
    if (!packetChannel)
        return false;
    packetChannel->SetSink(static_cast<IChannelSink*>(this));
    SSHPacket* open = packetChannel->Open("session", window, maxPacket);
    if (!open) {
        // Releases the processor underneath as well.
        packetChannel->SetSink(nullptr);
        packetChannel->Close(true);
        return false;
    }
    {
        ScopedLock lock(m_lock);
        m_packetChannel = packetChannel;
    }
    packetChannel->SendPacket(open);
    return true;
}

VUnknownPointer<IPacketChannel> SftpSessionLink::PacketChannel()
{
    return CopyUnderLock(m_lock, m_packetChannel);
}

VUnknownPointer<IPacketChannel> SftpSessionLink::TakePacketChannel()
{
    ScopedLock lock(m_lock);
    return std::move(m_packetChannel);
}

VUnknownPointer<SftpChannel> SftpSessionLink::Channel()
{
    return CopyUnderLock(m_lock, m_channel);
}

VUnknownPointer<SftpChannel> SftpSessionLink::TakeChannel()
{
    ScopedLock lock(m_lock);
    return std::move(m_channel);
}

// ---- what the SFTP channel sends ----

void SftpSessionLink::QueuePacket(IPacket* packet, IUnknown* sendSink)
{
    VUnknownPointer<IPacketChannel> packetChannel = PacketChannel();
    if (!packetChannel)
        return;
    // The copy owns its bytes: it may wait in the channel's queue for
    // window long after this call. Room in front and behind lets the
    // channel send it as its data packet without copying it again.
    uint32_t length = packet->GetWrittenLength();
    VUnknownPointer<SSHPacket> copy(new SSHPacket(int32_t(length) + kChannelDataHeader + kChannelDataSealRoom,
                                                  packet->IsSecure()));
    copy->SetLength(kChannelDataHeader);
    packet->ResetRead();
    packet->ReadDataInto(copy->WritePointer(), length, LengthGiven);
    copy->SetLength(kChannelDataHeader + int32_t(length));
    copy->SetReadPosition(kChannelDataHeader);
    // The channel hands over the sender's progress interface as it found it.
    packetChannel->QueuePacket(copy, static_cast<IQueueProgress*>(sendSink));
}

void SftpSessionLink::AdjustWindow(uint32_t n)
{
    if (VUnknownPointer<IPacketChannel> packetChannel = PacketChannel())
        packetChannel->AdjustWindow(n);
}

uint32_t SftpSessionLink::GetRemoteMaxPayload()
{
    VUnknownPointer<IPacketChannel> packetChannel = PacketChannel();
    return packetChannel ? packetChannel->GetRemoteMaxPayload() : 0;
}

uint32_t SftpSessionLink::GetLocalMaxPayload()
{
    VUnknownPointer<IPacketChannel> packetChannel = PacketChannel();
    return packetChannel ? packetChannel->GetLocalMaxPayload() : 0;
}

void SftpSessionLink::SendEof()
{
    if (VUnknownPointer<IPacketChannel> packetChannel = PacketChannel())
        packetChannel->SendEof();
}

void SftpSessionLink::Close(bool force)
{
    // An orderly close completes through OnClose, which tells the SFTP channel.
    VUnknownPointer<IPacketChannel> packetChannel = force ? TakePacketChannel() : PacketChannel();
    if (!packetChannel)
        return;
    packetChannel->Close(force);
    if (!force)
        return;
    // A released channel reports nothing more: end here, so that every
    // outstanding request still hears of it.
    packetChannel->SetSink(nullptr);
    packetChannel.Reset();
    if (VUnknownPointer<SftpChannel> channel = TakeChannel())
        channel->OnLinkClosed(nullptr);
}

// ---- what the session channel reports ----

void SftpSessionLink::OnOpenConfirmation()
{
    VUnknownPointer<IPacketChannel> packetChannel = PacketChannel();
    if (!packetChannel)
        return;
    {
        ScopedLock lock(m_lock);
        m_subsystemAsked = true;
    }
    SSHPacket* request = new SSHPacket(64, false);
    request->BeginMessage(SSH_MSG_CHANNEL_REQUEST);
    request->PutUInt32(packetChannel->GetRemoteChannelId());
    request->PutCString("subsystem");
    request->PutBoolean(true);
    request->PutCString("sftp");
    packetChannel->SendPacket(request);
}

void SftpSessionLink::OnRequestSuccess()
{
    bool asked;
    {
        ScopedLock lock(m_lock);
        asked = m_subsystemAsked;
        m_subsystemAsked = false;
    }
    VUnknownPointer<SftpChannel> channel = Channel();
    if (channel && asked)
        channel->Attach(this);
}

void SftpSessionLink::OnRequestFailure()
{
    bool asked;
    {
        ScopedLock lock(m_lock);
        asked = m_subsystemAsked;
        m_subsystemAsked = false;
    }
    VUnknownPointer<SftpChannel> channel = Channel();
    if (channel && asked) {
        channel->OnSubsystemRefused();
        // The channel holds no link before the subsystem runs: close here.
        Close(false);
    }
}

void SftpSessionLink::OnOpenFailure(uint32_t code, const wchar_t* description, const char*)
{
    VUnknownPointer<IPacketChannel> packetChannel = TakePacketChannel();
    VUnknownPointer<SftpChannel> channel = TakeChannel();
    if (packetChannel) {
        packetChannel->SetSink(nullptr);
        packetChannel.Reset();
    }
    if (!channel)
        return;
    // The processor has already turned the reason into its message.
    VString reason = VString(SftpMessageText(code).GetString());
    VString server = description ? UnicodeToUtf8(description, wcslen(description)) : VString();
    channel->OnOpenFailure(code, reason.GetString(), server.GetString());
}

void SftpSessionLink::OnClose(IReportMessageParams* reason)
{
    VUnknownPointer<IPacketChannel> packetChannel = TakePacketChannel();
    if (VUnknownPointer<SftpChannel> channel = TakeChannel())
        channel->OnLinkClosed(reason);
}

void SftpSessionLink::OnRequest(const char*, bool wantReply, SSHPacket*)
{
    // The server has nothing to ask of an SFTP client.
    if (VUnknownPointer<IPacketChannel> packetChannel = PacketChannel())
        packetChannel->SendFailure(wantReply);
}

void SftpSessionLink::OnExtendedData(uint32_t, const unsigned char* data, uint32_t length, SSHPacket*)
{
    if (VUnknownPointer<SftpChannel> channel = Channel())
        channel->OnExtendedData(reinterpret_cast<const char*>(data), length);
}

void SftpSessionLink::GetChannelType(IString* type)
{
    type->AssignNarrow("sftp", 0);
}

void SftpSessionLink::OnPacket(SSHPacket* packet)
{
    if (VUnknownPointer<SftpChannel> channel = Channel())
        channel->OnPacket(packet);
}

unsigned char* SftpSessionLink::GetSpanTarget(const unsigned char* head, uint32_t total, uint32_t* length,
                                              IUnknown** keeper)
{
    VUnknownPointer<SftpChannel> channel = Channel();
    return channel ? channel->GetDataTarget(head, total, length, keeper) : nullptr;
}

void SftpSessionLink::OnSpanPacket(SSHPacket* packet, const unsigned char* span, uint32_t length)
{
    if (VUnknownPointer<SftpChannel> channel = Channel())
        channel->OnPacket(packet, span, length);
}

void SftpSessionLink::OnPacketTooLong(uint32_t length)
{
    if (VUnknownPointer<SftpChannel> channel = Channel())
        channel->OnPacketTooLong(length);
}

// ---- the SFTP channel's own opening ----

void SftpChannel::Open(IPacketPump* pump)
{
    VUnknownPointer<SftpSessionLink> link(new SftpSessionLink(this));
    uint32_t window;
    uint16_t maxPacket;
    {
        ScopedLock lock(m_lock);
        window = m_receiveWindow;
        maxPacket = m_maxPacket;
    }
    if (!link->Open(pump, window, maxPacket)) {
        // The connection is gone: an open failure, delivered later.
        QueuedFailure* failure = new QueuedFailure;
        failure->openFailure = true;
        failure->text = SftpMessageText(kSftpErrConnectionLost);
        QueueFailure(failure);
    }
}

}  // namespace SSH2
