// One SSH channel joined to one local socket: bytes are copied both ways
// until either end closes, with each direction's end passed on as EOF so
// that a half-closed connection still delivers the other direction.
// Received data is given back to the server as window only once it has
// been written to the socket, so a slow local reader holds the server to
// one window of data in flight.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"
#include "net/socket.h"
#include "ssh/forwarding/forwarding_interfaces.h"

namespace SSH2 {

// "host:port", with an IPv6 host in brackets.
VString FormatHostPort(const VString& host, uint16_t port);
// To the transport's debug output, when it has one.
void LogToPump(IPacketPump* pump, int level, const char* format, va_list args);

namespace Interface {
class TcpChannel : public ITcpChannel, public ISocketSink {};
}  // namespace Interface

class TcpChannel : public VUnknown<Interface::TcpChannel> {
public:
    // An incoming channel of `type` gets its processor here and becomes its
    // sink.
    TcpChannel(IPacketPump* pump, ITcpChannelSink* owner, IChannel* processor, const char* type = "");
    ~TcpChannel() override;
    TcpChannel(const TcpChannel&) = delete;
    TcpChannel& operator=(const TcpChannel&) = delete;

    // IChannelSink
    void OnWindowAdjust() override;
    void OnData(const unsigned char* data, uint32_t length, SSHPacket* packet) override;
    void OnExtendedData(uint32_t, const unsigned char*, uint32_t, SSHPacket*) override {}
    void OnEof() override;
    void OnChannelOpen(SSHPacket* packet) override;
    void OnOpenConfirmation() override;
    void OnOpenFailure(uint32_t code, const wchar_t* description, const char* language) override;
    void OnClose(IReportMessageParams* reason) override;
    void OnRequest(const char* name, bool wantReply, SSHPacket* packet) override;
    void OnRequestFailure() override {}
    void OnRequestSuccess() override {}
    const char* GetDisplayName() override;
    const char* GetTargetName() override;
    void GetChannelType(IString* type) override;

    // ITcpChannel
    void Reject(IReportMessageParams* report, uint32_t reason) override;
    void AttachSocket(ISocket* socket) override;
    VString GetConnectedAddress(uint16_t* port) override;
    VString GetOriginator(uint16_t* port) override;
    VString GetDestination(uint16_t* port) override;
    void SetDestination(const char* host, uint16_t port) override;
    bool OpenDirectTcpip(const char* originatorHost, uint16_t originatorPort, const char* destHost,
                         uint16_t destPort) override;
    void SetWindowSize(uint32_t n) override;
    void SetMaxPacket(uint16_t n) override;
    void SetBufferCount(uint32_t n) override;
    void SetBufferSize(uint32_t n) override;

    // ISocketSink
    void OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer) override;
    void OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnConnect(uint32_t cookie, uint32_t status) override;

    // Bytes received from servers and not yet written to local sockets,
    // over all channels of the process.
    static size_t GetQueuedToSockets();

    uint32_t GetWindowSetting();
    uint32_t GetBufferSizeSetting();

protected:
    // For channels that speak to the socket before the data flows: the
    // owner, with a reference (null once the open is confirmed); the
    // socket, with a reference; data for the server sent as the first of
    // the channel; the socket closed and the channel detached.
    VUnknownPointer<ITcpChannelSink> GetOwner();
    void SetOwner(ITcpChannelSink* owner);
    VUnknownPointer<IChannel> GetProcessor();
    void SetEndTexts(const VString& local, const VString& remote);
    VUnknownPointer<ISocket> GetSocket();
    void SendInitialData(IBuffer* data);
    void CloseAndDetach();

private:
    enum EntryState { kReading = 1, kReady = 2, kEnded = 3 };
    struct RecvBuffer {
        int state = kReading;
        uint32_t status = 0;
        uint32_t offset = 0;
        VUnknownPointer<IBuffer> buffer;
    };

    void StartReading();
    // Sends the ready socket data the server's window takes, in ring order,
    // then EOF once the socket's end is reached.
    void SendToServer();
    void CreditWindow(uint32_t n);
    // Closes the channel once both directions have ended.
    void MaybeFinish();
    void CloseSocket(bool shutdownFirst);
    void Detach();
    void Log(int level, const char* format, ...);

    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<IPacketPump> m_pump;
    VUnknownPointer<ITcpChannelSink> m_owner;
    VUnknownPointer<IChannel> m_processor;
    VUnknownPointer<ISocket> m_socket;
    VString m_connectedHost, m_destHost, m_originatorHost;
    uint16_t m_connectedPort, m_destPort, m_originatorPort;
    VString m_localText, m_remoteText, m_type;
    std::vector<RecvBuffer> m_ring;
    size_t m_current;
    bool m_sending;
    bool m_serverEnded;   // EOF or close from the server
    bool m_socketEnded;   // EOF sent to the server
    bool m_closeSent;
    uint32_t m_credit;
    int m_pendingWrites;
    uint32_t m_channelId;
    uint32_t m_window;
    uint16_t m_maxPacket;
    uint32_t m_bufferCount;
    uint32_t m_bufferSize;
};

}  // namespace SSH2
