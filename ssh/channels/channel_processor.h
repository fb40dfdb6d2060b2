// The SSH2 channel processor: one per channel, holding its ids, both
// flow-control windows and packet limits and its state; it builds every
// channel message (90 to 100) and turns every received one into a call on
// the channel's sink.
#pragma once

#include <cstdint>

#include "foundation/runtime/critical_section.h"
#include "ssh/channels/channel_interfaces.h"

namespace SSH2 {

class ConnectionService;
class IDebugOutput;

class ChannelProcessor : public VUnknown<IChannelProcessor> {
public:
    enum State {
        kCreated = 0,
        kPeerOpened = 1,
        kOpening = 2,
        kOpen = 3,
        kClosedWhileOpening = 4,
        kClosedBeforeConfirm = 5,
        kCloseReceived = 6,
        kCloseSent = 7,
        kClosed = 8,
        kReleased = 9,
    };

    // Takes the pump's running connection service.
    explicit ChannelProcessor(IPacketPump* pump);
    ~ChannelProcessor() override;
    ChannelProcessor(const ChannelProcessor&) = delete;
    ChannelProcessor& operator=(const ChannelProcessor&) = delete;

    // IChannel
    bool IsOpen() override;
    void Close(bool release) override;
    uint64_t GetOpenTime() override;
    uint64_t GetBytesSent() override;
    uint64_t GetBytesReceived() override;
    uint32_t SendData(const void* data, uint32_t length) override;
    uint32_t SendExtendedData(uint32_t type, const void* data, uint32_t length) override;
    bool IsClosing() override;
    void ConsumeRemoteWindow(uint32_t n) override;
    void AcknowledgeData(uint32_t) override {}
    uint32_t GetLocalWindow() override;
    uint32_t GetRemoteWindow() override;
    uint32_t GetLocalMaxPayload() override;
    uint32_t GetRemoteMaxPayload() override;
    uint32_t GetLocalChannelId() override;
    uint32_t GetRemoteChannelId() override;
    SSHPacket* Open(const char* type, uint32_t window, uint32_t maxPacket) override;
    SSHPacket* NewDataPacket(uint32_t& length, bool extended, uint32_t type) override;
    bool BeginDataInPlace(SSHPacket* packet, uint32_t& length) override;
    void SendOpenConfirmation(uint32_t window, uint32_t maxPacket) override;
    void SendOpenFailure(uint32_t reason, IReportMessageParams* text) override;
    void SendEof() override;
    void AdjustWindow(uint32_t n) override;
    void SendFailure(bool wantReply) override;
    void SendSuccess(bool wantReply) override;
    void SendPacket(SSHPacket* packet) override;
    void SetSink(IChannelSink* sink) override;
    IChannelSink* GetSink() override;

    // IChannelProcessor
    bool ProcessMessage(SSHPacket* packet) override;
    void OnTransportClosed(IReportMessageParams* reason) override;

    int GetState();

private:
    uint32_t SendDataPieces(bool extended, uint32_t type, const unsigned char* data, uint32_t length);
    SSHPacket* NewPacket(unsigned char type, int32_t capacity);
    // Cuts `length` to the window and the peer's packet size and takes it
    // from the window; false (length 0) when nothing can go. Lock held.
    bool ClaimDataWindow(uint32_t& length);
    void SendClose(uint32_t localId);
    void ReleaseFromService();
    void Log(int level, const char* format, ...);
    VUnknownPointer<IPacketPump> TakePump();
    bool HandlePeerOpen(SSHPacket* packet);
    bool HandleConfirmation(SSHPacket* packet);
    bool HandleFailure(SSHPacket* packet);
    bool HandleData(SSHPacket* packet, bool extended);
    void Malformed(SSHPacket* packet);

    // Declared in the order they must go in reverse: the sink first.
    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<IPacketPump> m_pump;
    VUnknownPointer<ConnectionService> m_service;
    VUnknownPointer<IChannelSink> m_sink;
    uint32_t m_localId;
    uint32_t m_localWindow;
    uint32_t m_localMaxPacket;
    uint32_t m_remoteId;
    uint32_t m_remoteWindow;
    uint32_t m_remoteMaxPacket;
    int m_state;
    bool m_eofSent;
    uint64_t m_openTime;
    uint64_t m_bytesSent;
    uint64_t m_bytesReceived;
};

}  // namespace SSH2
