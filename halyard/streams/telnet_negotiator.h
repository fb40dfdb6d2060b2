// The Telnet protocol engine: strips the host's commands out of its byte
// stream, answers option negotiation with the pending-answer method of the
// BSD client (so two sides that disagree cannot loop), and escapes what we
// send. It owns no socket: replies collect in a buffer the stream sends,
// and what the session must hear goes through TelnetEvents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Halyard {

namespace Telnet {
enum Command : uint8_t {
    kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kGa = 249, kEl = 248, kEc = 247,
    kAyt = 246, kAo = 245, kIp = 244, kBrk = 243, kDm = 242, kNop = 241, kSe = 240, kEor = 239,
};
enum Option : uint8_t {
    kBinary = 0, kEcho = 1, kSga = 3, kTerminalType = 24, kEndOfRecord = 25, kNaws = 31, kLflow = 33,
    kAuthenticate = 37,
};
// Bits of an option's state.
enum StateBit : uint8_t { kWeDo = 1, kWeWant = 2, kHostDoes = 4, kWeWantHost = 8 };

// "BINARY", "NAWS"..., or the decimal number.
std::string OptionName(int option);
}  // namespace Telnet

class TelnetEvents {
public:
    virtual ~TelnetEvents() {}
    virtual void OnBinaryMode(bool on) = 0;
    virtual void OnLocalFlowControl(bool on) = 0;
    virtual void TraceLine(const std::string& line) = 0;
};

class TelnetNegotiator {
public:
    struct Settings {
        std::string terminalType = "vt100";
        bool windowSize = true;      // "Enable NAWS"
        bool willLocalFlow = true;   // "Will LFLOW"
        bool bareCr = false;         // "Server Requires Bare CR"
    };
    // A sub-negotiation longer than this without its IAC SE is dropped.
    static const size_t kMaxSubnegotiation = 8192;

    TelnetNegotiator(TelnetEvents* events, const Settings& settings);

    // One parser step at data[0..length): n > 0 plain data bytes to take
    // and skip; 0 with *used bytes consumed (a command, or a NUL after CR);
    // -1 when more input is needed (nothing consumed).
    int Step(const uint8_t* data, size_t length, size_t* used);
    // Set when the last command was IAC EOR; cleared by reading it.
    bool TakeRecordEnded();

    // Replies to send, unescaped; the caller empties it.
    std::string& Replies() { return m_replies; }

    // The opening requests of a connection: DO SGA, WILL TERMINAL-TYPE.
    void SendOpeningRequests();
    // The window size, when the host asked for it.
    void SendWindowSize(int rows, int columns);
    void SetWindowSize(int rows, int columns);
    // Escapes data for the wire (IAC doubled, CR NUL).
    std::string Escape(const uint8_t* data, size_t length) const;

    bool BinaryReceive() const { return Both(Telnet::kBinary); }
    bool EndOfRecordMode() const { return Both(Telnet::kEndOfRecord); }
    bool LocalLineMode() const;
    bool LocalEcho() const;
    uint8_t State(int option) const { return m_state[option]; }

private:
    bool Both(int option) const { return (m_state[option] & (Telnet::kWeWant | Telnet::kWeWantHost)) == (Telnet::kWeWant | Telnet::kWeWantHost); }
    bool Untouched(int option) const { return !m_state[option] && !m_doPending[option] && !m_willPending[option]; }
    void Send(uint8_t command, uint8_t option);
    void OnWill(uint8_t x);
    void OnWont(uint8_t x);
    void OnDo(uint8_t x);
    void OnDont(uint8_t x);
    // The payload between IAC SB x and IAC SE, IAC IAC undone.
    void OnSubnegotiation(uint8_t x, const std::string& payload);
    void OnAuthentication(const std::string& payload);
    void Trace(const std::string& line) { m_events->TraceLine(line); }

    TelnetEvents* m_events;
    Settings m_settings;
    uint8_t m_doPending[256];
    uint8_t m_willPending[256];
    uint8_t m_state[256];
    int m_lastByte;
    bool m_recordEnded;
    bool m_droppingSubnegotiation;
    int m_rows;
    int m_columns;
    std::string m_replies;
};

}  // namespace Halyard
