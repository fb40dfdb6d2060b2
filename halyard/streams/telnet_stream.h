// A terminal session over Telnet: the raw stream's connection with the
// protocol engine in front. Received bytes are parsed in place and queued
// for the session up to the stream's bound, so the host keeps sending while
// the screen takes its turn; parsing stops (and no read is issued) while
// the queue is full, and resumes as the session drains it.
#pragma once

#include <string>

#include "halyard/streams/socket_stream.h"
#include "halyard/streams/telnet_negotiator.h"

class TelnetConfig;

namespace Halyard {

class TelnetStream : public SocketStream, private TelnetEvents {
public:
    // Derived notice: the host switched local flow control.
    static const int kNoticeLocalFlow = 11;
    // Reads are copied into the parser's input, so a large one holds no
    // memory in the queue; fewer reads mean fewer hand-overs per file.
    static const int kTelnetReadSize = 65536;
    // In record mode a record is handed on whole, at its end: one longer
    // than this holds the host back for good instead of growing without end.
    static const int kRecordBound = kReceiveQueueBound;

    explicit TelnetStream(ITermSession* owner);

    int Write(const uint8_t* data, int length) override;
    int Send(const uint8_t* data, int length) override;
    void SetWindowSize(int rows, int columns) override;
    void SendAbortOutput() override { WriteBytes(Command(Telnet::kAo)); }
    void SendAreYouThere() override { WriteBytes(Command(Telnet::kAyt)); }
    void SendInterruptProcess() override { WriteBytes(Command(Telnet::kIp)); }
    void SendBreak() override { WriteBytes(Command(Telnet::kBrk)); }
    void SendKeepAlive() override { WriteBytes(Command(Telnet::kNop)); }
    void SendSynch() override;
    void SetBinaryMode(bool on) override;
    bool IsBinaryMode() override { return false; }
    TermStream* Recreate(ITermSession* owner) override { return RecreateConnecting<TelnetStream>(owner); }
    void MoveReceivedBlocks() override;
    int OnNotice(int code, int flag, intptr_t data) override;
    const char* GetProtocolName() override;
    // Bytes of a record whose end has not come yet.
    size_t PendingRecordBytes();

protected:
    void OnReceived(IBuffer* buffer) override;
    void OnConnected() override;
    std::string Encode(const uint8_t* data, int length) override;

private:
    static std::string Command(uint8_t command) { return std::string{char(Telnet::kIac), char(command)}; }
    // Parses what the session has room for; reads more unless parked.
    void RunReceiveLoop();
    // The session's configuration when it is a Telnet one (one reference).
    VUnknownPointer<TelnetConfig> GetTelnetConfig();
    void OnBinaryMode(bool on) override { PostBinaryMode(on); }
    void OnLocalFlowControl(bool on) override { PostNotification(kNoticeLocalFlow, on, 0); }
    void TraceLine(const std::string& line) override { Trace(1, "%1", line.c_str()); }

    TelnetNegotiator m_negotiator;
    std::string m_input;
    std::string m_accumulator;
    bool m_sendSgaAtConnect;
    bool m_forceCharMode;
    std::string m_name;
};

}  // namespace Halyard
