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
    : m_lock(new VCriticalSection), m_channel(channel), m_packetChannel(nullptr), m_subsystemAsked(false)
{
    m_channel->AddRef();
}

SftpSessionLink::~SftpSessionLink()
{
    if (m_packetChannel)
        m_packetChannel->Release();
    if (m_channel)
        m_channel->Release();
    m_lock->Release();
}

uint32_t SftpSessionLink::QueryInterface(const IID& iid, void** out)
{
    if (iid == IID_IPacketChannelSink) {
        *out = static_cast<IPacketChannelSink*>(this);
        AddRef();
        return S_OK;
    }
    return VUnknown<Interface::SftpSessionLink>::QueryInterface(iid, out);
}

bool SftpSessionLink::Open(IPacketPump* pump, uint32_t window, uint32_t maxPacket)
{
    IPacketChannel* packetChannel = pump ? CreatePacketChannel(pump, nullptr) : nullptr;
    if (!packetChannel)
        return false;
    packetChannel->SetSink(static_cast<IChannelSink*>(this));
    SSHPacket* open = packetChannel->Open("session", window, maxPacket);
    if (!open) {
        // Releases the processor underneath as well.
        packetChannel->SetSink(nullptr);
        packetChannel->Close(true);
        packetChannel->Release();
        return false;
    }
    {
        ScopedLock lock(m_lock);
        m_packetChannel = packetChannel;
    }
    packetChannel->AddRef();
    packetChannel->SendPacket(open);
    packetChannel->Release();
    return true;
}

IPacketChannel* SftpSessionLink::PacketChannel()
{
    ScopedLock lock(m_lock);
    if (m_packetChannel)
        m_packetChannel->AddRef();
    return m_packetChannel;
}

IPacketChannel* SftpSessionLink::TakePacketChannel()
{
    ScopedLock lock(m_lock);
    IPacketChannel* packetChannel = m_packetChannel;
    m_packetChannel = nullptr;
    return packetChannel;
}

SftpChannel* SftpSessionLink::Channel()
{
    ScopedLock lock(m_lock);
    if (m_channel)
        m_channel->AddRef();
    return m_channel;
}

// ---- what the SFTP channel sends ----

void SftpSessionLink::QueuePacket(IPacket* packet, IUnknown* sendSink)
{
    IPacketChannel* packetChannel = PacketChannel();
    if (!packetChannel)
        return;
    // The copy owns its bytes: it may wait in the channel's queue for
    // window long after this call.
    uint32_t length = packet->GetWrittenLength();
    SSHPacket* copy = new SSHPacket(int32_t(length), false);
    packet->ResetRead();
    packet->ReadDataInto(copy->WritePointer(), length, LengthGiven);
    copy->SetLength(int32_t(length));
    // The channel hands over the sender's progress interface as it found it.
    packetChannel->QueuePacket(copy, static_cast<IQueueProgress*>(sendSink));
    copy->Release();
    packetChannel->Release();
}

void SftpSessionLink::AdjustWindow(uint32_t n)
{
    if (IPacketChannel* packetChannel = PacketChannel()) {
        packetChannel->AdjustWindow(n);
        packetChannel->Release();
    }
}

uint32_t SftpSessionLink::GetRemoteMaxPayload()
{
    IPacketChannel* packetChannel = PacketChannel();
    if (!packetChannel)
        return 0;
    uint32_t n = packetChannel->GetRemoteMaxPayload();
    packetChannel->Release();
    return n;
}

uint32_t SftpSessionLink::GetLocalMaxPayload()
{
    IPacketChannel* packetChannel = PacketChannel();
    if (!packetChannel)
        return 0;
    uint32_t n = packetChannel->GetLocalMaxPayload();
    packetChannel->Release();
    return n;
}

void SftpSessionLink::SendEof()
{
    if (IPacketChannel* packetChannel = PacketChannel()) {
        packetChannel->SendEof();
        packetChannel->Release();
    }
}

void SftpSessionLink::Close(bool force)
{
    // An orderly close completes through OnClose, which tells the SFTP channel.
    IPacketChannel* packetChannel = force ? TakePacketChannel() : PacketChannel();
    if (!packetChannel)
        return;
    packetChannel->Close(force);
    if (!force) {
        packetChannel->Release();
        return;
    }
    // A released channel reports nothing more: end here, so that every
    // outstanding request still hears of it.
    packetChannel->SetSink(nullptr);
    packetChannel->Release();
    SftpChannel* channel;
    {
        ScopedLock lock(m_lock);
        channel = m_channel;
        m_channel = nullptr;
    }
    if (channel) {
        channel->OnLinkClosed(nullptr);
        channel->Release();
    }
}

// ---- what the session channel reports ----

void SftpSessionLink::OnOpenConfirmation()
{
    IPacketChannel* packetChannel = PacketChannel();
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
    packetChannel->Release();
}

void SftpSessionLink::OnRequestSuccess()
{
    bool asked;
    {
        ScopedLock lock(m_lock);
        asked = m_subsystemAsked;
        m_subsystemAsked = false;
    }
    SftpChannel* channel = Channel();
    if (!channel)
        return;
    if (asked)
        channel->Attach(this);
    channel->Release();
}

void SftpSessionLink::OnRequestFailure()
{
    bool asked;
    {
        ScopedLock lock(m_lock);
        asked = m_subsystemAsked;
        m_subsystemAsked = false;
    }
    SftpChannel* channel = Channel();
    if (!channel)
        return;
    if (asked) {
        channel->OnSubsystemRefused();
        // The channel holds no link before the subsystem runs: close here.
        Close(false);
    }
    channel->Release();
}

void SftpSessionLink::OnOpenFailure(uint32_t code, const wchar_t* description, const char*)
{
    SftpChannel* channel;
    IPacketChannel* packetChannel = TakePacketChannel();
    {
        ScopedLock lock(m_lock);
        channel = m_channel;
        m_channel = nullptr;
    }
    if (packetChannel) {
        packetChannel->SetSink(nullptr);
        packetChannel->Release();
    }
    if (!channel)
        return;
    // The processor has already turned the reason into its message.
    VString reason = VString(SftpMessageText(code).GetString());
    VString server = description ? UnicodeToUtf8(description, wcslen(description)) : VString();
    channel->OnOpenFailure(code, reason.GetString(), server.GetString());
    channel->Release();
}

void SftpSessionLink::OnClose(IReportMessageParams* reason)
{
    SftpChannel* channel;
    IPacketChannel* packetChannel = TakePacketChannel();
    {
        ScopedLock lock(m_lock);
        channel = m_channel;
        m_channel = nullptr;
    }
    if (channel) {
        channel->OnLinkClosed(reason);
        channel->Release();
    }
    if (packetChannel)
        packetChannel->Release();
}

void SftpSessionLink::OnRequest(const char*, bool wantReply, SSHPacket*)
{
    // The server has nothing to ask of an SFTP client.
    if (IPacketChannel* packetChannel = PacketChannel()) {
        packetChannel->SendFailure(wantReply);
        packetChannel->Release();
    }
}

void SftpSessionLink::OnExtendedData(uint32_t, const unsigned char* data, uint32_t length, SSHPacket*)
{
    if (SftpChannel* channel = Channel()) {
        channel->OnExtendedData(reinterpret_cast<const char*>(data), length);
        channel->Release();
    }
}

void SftpSessionLink::GetChannelType(IString* type)
{
    type->AssignNarrow("sftp", 0);
}

void SftpSessionLink::OnPacket(SSHPacket* packet)
{
    if (SftpChannel* channel = Channel()) {
        channel->OnPacket(packet);
        channel->Release();
    }
}

// ---- the SFTP channel's own opening ----

void SftpChannel::Open(IPacketPump* pump)
{
    SftpSessionLink* link = new SftpSessionLink(this);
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
    link->Release();
}

}  // namespace SSH2
