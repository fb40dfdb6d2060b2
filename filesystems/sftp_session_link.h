// The SFTP channel's packet link over the SSH2 connection: a session channel
// opened through a packet channel, the "sftp" subsystem asked for on it, and
// SFTP packets carried both ways.
//
// SftpChannel::Open creates one; it lives as the packet channel's sink until
// the session channel closes or fails to open.
#pragma once

#include <cstdint>

#include "filesystems/sftp_channel.h"
#include "foundation/runtime/critical_section.h"
#include "ssh/channels/channel_interfaces.h"

namespace SSH2 {

namespace Interface {
class SftpSessionLink : public ISftpPacketLink, public IChannelSink, public IPacketChannelSink {};
}  // namespace Interface

class SftpSessionLink : public VUnknown<Interface::SftpSessionLink> {
public:
    // Holds a reference to `channel` until the session channel is gone.
    explicit SftpSessionLink(SftpChannel* channel);
    ~SftpSessionLink() override;
    SftpSessionLink(const SftpSessionLink&) = delete;
    SftpSessionLink& operator=(const SftpSessionLink&) = delete;

    // Sends CHANNEL_OPEN for a "session" channel; false when the connection
    // cannot carry one (nothing was sent).
    bool Open(IPacketPump* pump, uint32_t window, uint32_t maxPacket);

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // ISftpPacketLink
    void QueuePacket(IPacket* packet, IUnknown* sendSink) override;
    void AdjustWindow(uint32_t n) override;
    uint32_t GetRemoteMaxPayload() override;
    uint32_t GetLocalMaxPayload() override;
    void SendEof() override;
    void Close(bool force) override;

    // IChannelSink
    void OnWindowAdjust() override {}
    void OnData(const unsigned char*, uint32_t, SSHPacket*) override {}
    void OnExtendedData(uint32_t type, const unsigned char* data, uint32_t length, SSHPacket* packet) override;
    void OnEof() override {}
    void OnChannelOpen(SSHPacket*) override {}
    void OnOpenConfirmation() override;
    void OnOpenFailure(uint32_t code, const wchar_t* description, const char* language) override;
    void OnClose(IReportMessageParams* reason) override;
    void OnRequest(const char* name, bool wantReply, SSHPacket* packet) override;
    void OnRequestFailure() override;
    void OnRequestSuccess() override;
    const char* GetDisplayName() override { return "SFTP"; }
    const char* GetTargetName() override { return "SFTP"; }
    void GetChannelType(IString* type) override;

    // IPacketChannelSink: the data of a DATA reply may go straight to its
    // reader (the length, type, id and data length come first).
    void OnPacket(SSHPacket* packet) override;
    uint32_t GetSpanHeadLength() override { return 13; }
    unsigned char* GetSpanTarget(const unsigned char* head, uint32_t total, uint32_t* length,
                                 IUnknown** keeper) override;
    void OnSpanPacket(SSHPacket* packet, const unsigned char* span, uint32_t length) override;
    void OnPacketTooLong(uint32_t length) override;

private:
    // Counted copies, for calling out with no lock held; null when gone.
    VUnknownPointer<IPacketChannel> TakePacketChannel();
    VUnknownPointer<IPacketChannel> PacketChannel();
    VUnknownPointer<SftpChannel> Channel();
    VUnknownPointer<SftpChannel> TakeChannel();

    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<SftpChannel> m_channel;
    VUnknownPointer<IPacketChannel> m_packetChannel;
    bool m_subsystemAsked;
};

}  // namespace SSH2
