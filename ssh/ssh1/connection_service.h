// The SSH 1.5 connection: the maximum packet size and compression asked
// for first, then the one implicit session (local channel 0) and numbered
// channels for forwarded connections. The SSH1 channel processor speaks the
// SSH1 messages behind the SSH2 channel interfaces and emulates the windows
// the channel kinds expect, so every channel kind runs unchanged.
#pragma once

#include <deque>

#include "foundation/runtime/deferred_procedure.h"
#include "ssh/channels/connection_service.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH1 {

extern const IID IID_SSH1ConnectionService;

class ConnectionService : public SSH2::ConnectionService {
public:
    explicit ConnectionService(SSH2::IPacketPump* pump);

    // Answers IID_SSH1ConnectionService, and what the SSH2 service does.
    uint32_t QueryInterface(const IID& iid, void** out) override;

    void Start() override;
    bool HandleMessage(SSH2::SSHPacket* packet) override;
    // Port-forward requests (message 28) wait for SUCCESS or FAILURE like
    // the session's own requests.
    void SendGlobalRequest(SSH2::SSHPacket* packet, SSH2::IGlobalResponseSink* requester,
                           uint32_t context) override;
    // The session sent a request the server answers with SUCCESS or FAILURE.
    void ExpectSessionAnswer();

private:
    void ChooseCompression();
    void Ready();
    bool ForSession(SSH2::SSHPacket* packet);
    void Fail(uint32_t reason, uint32_t code);
    void LogLine(const char* format, ...);

    enum { kNotStarted, kPacketSizeSent, kCompressionOptional, kCompressionRequired, kReady };
    uint32_t m_negotiation = kNotStarted;
    // SSH1 answers carry no request id: the server answers in order, so
    // who waits is kept in the order the requests went out (true: a
    // port-forward request, false: the session).
    std::deque<bool> m_answerOrder;
};

namespace Interface {
class ChannelProcessor : public SSH2::IChannelProcessor, public SSH2::IPacketSentSink, public IDeferredProcedure {};
}  // namespace Interface

class ChannelProcessor : public VUnknown<Interface::ChannelProcessor> {
public:
    static const uint32_t kInitialAllowance = 16384;
    static const uint32_t kAcknowledgeStep = 4096;

    explicit ChannelProcessor(SSH2::IPacketPump* pump);
    ~ChannelProcessor() override;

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
    void AcknowledgeData(uint32_t n) override;
    uint32_t GetLocalWindow() override;
    uint32_t GetRemoteWindow() override;
    uint32_t GetLocalMaxPayload() override;
    uint32_t GetRemoteMaxPayload() override;
    uint32_t GetLocalChannelId() override;
    uint32_t GetRemoteChannelId() override;
    SSH2::SSHPacket* Open(const char* type, uint32_t window, uint32_t maxPacket) override;
    SSH2::SSHPacket* NewDataPacket(uint32_t& length, bool extended, uint32_t type) override;
    // Sent data is counted as it goes out, by packet: never in place.
    bool BeginDataInPlace(SSH2::SSHPacket*, uint32_t& length) override
    {
        length = 0;
        return false;
    }
    void SendOpenConfirmation(uint32_t window, uint32_t maxPacket) override;
    void SendOpenFailure(uint32_t reason, IReportMessageParams* text) override;
    void SendEof() override;
    void AdjustWindow(uint32_t n) override;
    void SendFailure(bool) override {}
    void SendSuccess(bool) override {}
    void SendPacket(SSH2::SSHPacket* packet) override;
    void SetSink(SSH2::IChannelSink* sink) override;
    SSH2::IChannelSink* GetSink() override;

    // IChannelProcessor
    bool ProcessMessage(SSH2::SSHPacket* packet) override;
    void OnTransportClosed(IReportMessageParams* reason) override;

    // IPacketSentSink
    void OnPacketSent(SSH2::ISSHPacket* packet, uint32_t length) override;

    // IDeferredProcedure: 0 tells the sink of more room, 1 delivers queued data.
    void Execute(uintptr_t argument) override;

    int GetState();

private:
    enum {
        kNew = 0, kIncoming = 1, kOpening = 2, kOpen = 3, kCloseWhileOpening = 4, kCloseWhileIncoming = 5,
        kClosing = 6, kPeerConfirmed = 7, kClosed = 8, kReleased = 9
    };
    struct Queued {
        VUnknownPointer<SSH2::SSHPacket> packet;
        const unsigned char* data;
        uint32_t length;
        unsigned char type;
    };

    void StartClose();
    void PeerEnded();
    void Detach();
    void Deliver();
    void QueueProcedure(uintptr_t argument);
    void Send(SSH2::SSHPacket* packet);
    SSH2::SSHPacket* NewMessage(unsigned char type, bool withRemote);
    bool IsSession() const { return m_localId == 0 && m_isSession; }

    VUnknownPointer<SSH2::IChannelSink> m_sink;
    VUnknownPointer<SSH2::IPacketPump> m_pump;
    VUnknownPointer<SSH2::ConnectionService> m_service;
    VUnknownPointer<ISynchObject> m_lock;
    uint32_t m_localId = 0, m_remoteId = 0;
    bool m_isSession = false;
    uint32_t m_localWindow = 0;
    uint32_t m_allowance = kInitialAllowance;
    uint32_t m_transmitted = 0;
    uint32_t m_maxPayload;
    int m_state = kNew;
    bool m_eofSent = false;
    int m_closeConfirmation = 0;
    std::deque<Queued> m_queue;
    uint32_t m_delivered = 0;
    bool m_peerEndPending = false;  // the server's close waits for queued data
    bool m_suspended = false;
    uint64_t m_openTime;
    uint64_t m_bytesSent = 0, m_bytesReceived = 0;
};

// The SSH1 processor for a protocol-1 transport, with one reference.
SSH2::IChannelProcessor* CreateChannelProcessor(SSH2::IPacketPump* pump);

}  // namespace SSH1
