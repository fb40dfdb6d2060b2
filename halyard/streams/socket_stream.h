// What the raw and Telnet streams share: one socket chain to the session's
// host, one read in flight (none while the session's receive queue is
// full), and the accounting of bytes
// handed to the socket and not yet written (at most 73,728 in flight; the
// session is told to send more once completions bring them to 65,536).
// Socket callbacks come on the poll thread; the sends, Connect and Close on
// the session's thread. The lock guards the members; the socket is never
// called with it held.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/runtime/critical_section.h"
#include "halyard/streams/line_editor.h"
#include "halyard/streams/term_stream.h"
#include "net/socket.h"

namespace Halyard {

// The base socket on the poll thread and the layers the configuration's
// firewall or pre-connect command ask for; null with `report` filled when
// it cannot be made.
VUnknownPointer<ISocket> CreateSessionSocket(IConnectConfig* config, VReportMessageParams& report);

class SocketStream : public TermStream {
public:
    // A read's size where its buffer is queued for the session as it is.
    static const int kReadSize = 4096;
    static const int kMaxInFlight = 0x12000;
    static const int kOverflowMark = 0x11000;
    static const int kLowWater = 0x10000;

    SocketStream(ITermSession* owner, int readSize);
    ~SocketStream() override;

    void Close(bool force) override;
    bool Connect() override;
    int Write(const uint8_t* data, int length) override;
    bool WouldOverflowWriteQueue(int n) override;
    bool IsWriteQueueEmpty() override;
    bool IsEstablished() override { return true; }
    bool GetLocalAddress(VString& text, uint16_t& port) override;
    bool GetRemoteAddress(VString& text, uint16_t& port) override;

    virtual const char* GetProtocolName() = 0;

protected:
    class Sink;

    // The received bytes of one completed read (poll thread).
    virtual void OnReceived(IBuffer* buffer) = 0;
    // After the connection is up and the first read issued.
    virtual void OnConnected() {}
    // The bytes to put on the wire for `length` bytes of data.
    virtual std::string Encode(const uint8_t* data, int length) { return std::string(reinterpret_cast<const char*>(data), size_t(length)); }

    // Hands `bytes` to the socket and counts them in flight; false when
    // there is no connection.
    bool WriteBytes(const std::string& bytes);
    // Through the socket's urgent write, not counted in flight (its
    // completion is not reported).
    int WriteUrgent(const std::string& bytes);
    // Typed text through the line editor: echo into the receive buffer,
    // the finished line out.
    void EditLine(const uint8_t* data, int length, bool echo);
    // The next read, when connected and none is in flight.
    void ReadMore();
    // Ends the connection once, with `code` as the reason.
    void EndWith(uint32_t code) { EndWith(VReportMessageParams(code)); }
    void EndWith(const VReportMessageParams& reason);
    // A connect that has not completed in the connections' wait.
    void OnConnectTimedOut(const VReportMessageParams& reason) override { EndWith(reason); }
    int SendRoom();
    bool IsConnected();

    VCriticalSection m_lock;
    std::unique_ptr<LineEditor> m_editor;

private:
    friend class Sink;
    void OnConnect(uint32_t status);
    void OnRead(uint32_t status, IBuffer* buffer);
    void OnWrite(uint32_t status, IBuffer* buffer);
    // Takes the socket out of the stream and closes it; false when it was gone.
    bool CloseSocket();
    void OnReceiveQueueRoom() override;

    const int m_readSize;
    bool m_connected;
    bool m_readParked;
    int m_readsInFlight;
    int m_bytesInFlight;
    VUnknownPointer<ISocket> m_socket;
    VUnknownPointer<Sink> m_sink;
};

class RawStream : public SocketStream {
public:
    explicit RawStream(ITermSession* owner) : SocketStream(owner, kReadSize) {}

    int Send(const uint8_t* data, int length) override;
    void PrepareTransfer() override;
    const char* GetProtocolName() override { return "Raw"; }
    TermStream* Recreate(ITermSession* owner) override { return RecreateConnecting<RawStream>(owner); }

protected:
    void OnReceived(IBuffer* buffer) override;
};

}  // namespace Halyard
