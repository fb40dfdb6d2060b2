/*
 * Separates Telnet commands from the host's data and works out the answers. The caller feeds bytes
 * to Step, which hands back runs of plain data and passes commands to the option and
 * sub-negotiation handlers. These update per-option state bits and counts of unanswered requests,
 * and append replies to one buffer that the caller must send and empty. The same state decides how
 * Escape treats outgoing data and whether echo and line editing are done locally.
 */
#include "halyard/streams/telnet_negotiator.h"

#include <cstring>

namespace Halyard {

using namespace Telnet;

std::string Telnet::OptionName(int option)
{
    switch (option) {
    case 0: return "BINARY";
    case 1: return "ECHO";
    case 3: return "SUPPRESS GO AHEAD";
    case 5: return "STATUS";
    case 6: return "TIMING MARK";
    case 20: return "DATA ENTRY TERMINAL";
    case 24: return "TERMINAL TYPE";
    case 25: return "END OF RECORD";
    case 26: return "TACACS USER ID";
    case 27: return "OUTPUT MARKING";
    case 28: return "TTYLOC";
    case 29: return "3270_REGIME";
    case 30: return "X.3-PAD";
    case 31: return "NAWS";
    case 32: return "TERMINAL-SPEED";
    case 33: return "LFLOW";
    case 34: return "LINEMODE";
    case 35: return "XDISPLOC";
    case 36: return "ENVIRON";
    case 37: return "AUTHENTICATE";
    case 39: return "NEW ENVIRON";
    case 255: return "EXTENDED";
    default: return std::to_string(option);
    }
}

namespace {

// RFC 2941 numbering; no type has an authenticator here.
std::string AuthTypeName(int type)
{
    static const char* const names[15] = {"Null", "Kerberos v4", "Kerberos v5", "SPX", "MINK", "SRP", "RSA", "SSL",
                                          nullptr, nullptr, "LOKI", "SSA", "KEA_SJ", "KEA_SJ_INTEG", "DSS"};
    // Types 8 and 9 have no name and come out as numbers, as does the -1 that OnAuthentication
    // passes when the type byte is absent.
    if (type >= 0 && type < 15 && names[type])
        return names[type];
    return std::to_string(type);
}

const char* CommandWord(uint8_t command)
{
    switch (command) {
    case kWill: return "will";
    case kWont: return "wont";
    case kDo: return "do";
    default: return "dont";
    }
}

bool IsIbm(const std::string& terminalType)
{
    return terminalType.find("IBM") != std::string::npos;
}

}  // namespace

// A last byte of -1 stands for none, so a NUL at the very start is kept as data. A host that asks
// for the window size before one is set is told 24 rows and 80 columns.
TelnetNegotiator::TelnetNegotiator(TelnetEvents* events, const Settings& settings)
    : m_events(events),
      m_settings(settings),
      m_lastByte(-1),
      m_recordEnded(false),
      m_droppingSubnegotiation(false),
      m_rows(24),
      m_columns(80)
{
    std::memset(m_doPending, 0, sizeof m_doPending);
    std::memset(m_willPending, 0, sizeof m_willPending);
    std::memset(m_state, 0, sizeof m_state);
}

bool TelnetNegotiator::LocalLineMode() const
{
    // A host that answers our DO SGA with WONT brings the option back to all zeros, so it counts
    // as untouched again and line mode stays on. Otherwise the echo state decides.
    if (Untouched(kSga))
        return true;
    return (m_state[kEcho] & (kWeWant | kWeWantHost)) == 0;
}

bool TelnetNegotiator::LocalEcho() const
{
    // WILL ECHO from the host makes the state 12 (kHostDoes and kWeWantHost), which turns local
    // echo off. A later WONT ECHO returns it to 0, and echo is local again.
    if (Untouched(kEcho))
        return true;
    return Both(kEcho);
}

bool TelnetNegotiator::TakeRecordEnded()
{
    bool ended = m_recordEnded;
    m_recordEnded = false;
    return ended;
}

void TelnetNegotiator::Send(uint8_t command, uint8_t option)
{
    m_replies += char(kIac);
    m_replies += char(command);
    m_replies += char(option);
    Trace(std::string("SENT ") + CommandWord(command) + " " + OptionName(option));
}

void TelnetNegotiator::SendOpeningRequests()
{
    // Both requests are recorded as wanted and pending, so the host's WILL SGA or DO TERMINAL-TYPE
    // is taken as an answer. It lowers the count from 1 to 0 and gets no reply; without this it
    // would look like a new offer and be answered.
    m_state[kSga] |= kWeWantHost;
    ++m_doPending[kSga];
    Send(kDo, kSga);
    m_state[kTerminalType] |= kWeWant;
    ++m_willPending[kTerminalType];
    Send(kWill, kTerminalType);
}

void TelnetNegotiator::SetWindowSize(int rows, int columns)
{
    m_rows = rows;
    m_columns = columns;
}

void TelnetNegotiator::SendWindowSize(int rows, int columns)
{
    // Kept even when nothing is sent, because OnDo reports the stored size once the host asks. The
    // setting is tested as well as kWeDo, since OnDo sets that bit for refused options too.
    SetWindowSize(rows, columns);
    if (!(m_state[kNaws] & kWeDo) || !m_settings.windowSize)
        return;
    std::string naws{char(kIac), char(kSb), char(kNaws)};
    // Columns go before rows, high byte first. 80 by 24 gives 0 80 0 24; with 255 columns the low
    // byte equals IAC and is doubled, giving 0 255 255 0 24.
    const int sizes[4] = {(columns >> 8) & 0xFF, columns & 0xFF, (rows >> 8) & 0xFF, rows & 0xFF};
    for (int b : sizes) {
        naws += char(b);
        if (b == 0xFF)
            naws += char(b);
    }
    naws += char(kIac);
    naws += char(kSe);
    m_replies += naws;
    Trace("SENT TN_OPT_WINDOW_SIZE (rows: " + std::to_string(rows) + ", cols: " + std::to_string(columns) + ")");
}

std::string TelnetNegotiator::Escape(const uint8_t* data, size_t length) const
{
    // Outside binary mode a bare CR gets a NUL: "a CR b" becomes "a CR NUL b", while CR LF and CR
    // NUL stay as they are. A CR that ends the data counts as bare, since the byte after it is not
    // known.
    bool addNul = !(m_state[kBinary] & kWeDo) && !m_settings.bareCr;
    std::string out;
    out.reserve(length + length / 8 + 2);
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = data[i];
        out += char(b);
        if (b == kIac)
            out += char(kIac);
        else if (b == '\r' && addNul && (i + 1 == length || (data[i + 1] != 0 && data[i + 1] != '\n')))
            out += '\0';
    }
    return out;
}

// Tells an answer from an offer by the count of our unanswered requests. For an unwanted option
// such as STATUS, WILL raises the count to 1 and sends DONT; the host's WONT then lowers it to 0
// and ends the exchange without a reply.
void TelnetNegotiator::OnWill(uint8_t x)
{
    Trace("RCVD will " + OptionName(x));
    if (m_doPending[x]) {
        --m_doPending[x];
        if (m_doPending[x] && (m_state[x] & kHostDoes))
            --m_doPending[x];
    }
    // Later requests of ours are still unanswered, so this only records what the host does now;
    // replying would start another round.
    if (m_doPending[x]) {
        m_state[x] |= kHostDoes;
        return;
    }
    // Already wanted means this is the answer to our DO, or a repeat, and needs no reply.
    if (!(m_state[x] & kWeWantHost)) {
        bool accept = x == kBinary || x == kEcho || x == kSga || (x == kEndOfRecord && IsIbm(m_settings.terminalType));
        if (accept) {
            m_state[x] |= kWeWantHost;
            Send(kDo, x);
        } else {
            ++m_doPending[x];
            Send(kDont, x);
        }
    }
    m_state[x] |= kHostDoes;
}

void TelnetNegotiator::OnWont(uint8_t x)
{
    Trace("RCVD wont " + OptionName(x));
    if (m_doPending[x]) {
        --m_doPending[x];
        if (m_doPending[x] && !(m_state[x] & kHostDoes))
            --m_doPending[x];
    }
    if (m_doPending[x]) {
        m_state[x] &= uint8_t(~kHostDoes);
        return;
    }
    if (m_state[x] & kWeWantHost) {
        m_state[x] &= uint8_t(~kWeWantHost);
        // DONT confirms the end of something the host was doing. If it never began, this WONT
        // refuses our DO, and no reply is due.
        if (m_state[x] & kHostDoes)
            Send(kDont, x);
    }
    m_state[x] &= uint8_t(~kHostDoes);
}

void TelnetNegotiator::OnDo(uint8_t x)
{
    Trace("RCVD do " + OptionName(x));
    if (m_willPending[x]) {
        --m_willPending[x];
        if (m_willPending[x] && (m_state[x] & kWeDo))
            --m_willPending[x];
    }
    // Replies only to a new request. A repeated DO finds kWeWant set and stays unanswered, which
    // keeps the two sides from echoing each other.
    if (!m_willPending[x] && !(m_state[x] & kWeWant)) {
        bool accept = false;
        switch (x) {
        case kBinary:
            m_events->OnBinaryMode(true);
            accept = true;
            break;
        case kSga:
        case kTerminalType:
        // Accepted although no method is supported; OnAuthentication then answers the host's list
        // with the null type.
        case kAuthenticate:
            accept = true;
            break;
        case kEndOfRecord:
            accept = IsIbm(m_settings.terminalType);
            break;
        case kNaws:
            accept = m_settings.windowSize;
            break;
        case kLflow:
            // The session is told the setting even when the option is refused.
            m_events->OnLocalFlowControl(m_settings.willLocalFlow);
            accept = m_settings.willLocalFlow;
            break;
        default:
            break;
        }
        if (accept) {
            m_state[x] |= kWeWant;
            Send(kWill, x);
        } else {
            ++m_willPending[x];
            Send(kWont, x);
        }
    }
    // Set before SendWindowSize, which sends nothing without it. The size thus follows the WILL in
    // the reply buffer.
    m_state[x] |= kWeDo;
    if (x == kNaws)
        SendWindowSize(m_rows, m_columns);
}

void TelnetNegotiator::OnDont(uint8_t x)
{
    Trace("RCVD dont " + OptionName(x));
    if (m_willPending[x]) {
        --m_willPending[x];
        if (m_willPending[x] && !(m_state[x] & kWeDo))
            --m_willPending[x];
    }
    // After a refused DO, the host's DONT brings the pending count to 0 with kWeWant unset, so
    // nothing more is sent.
    if (!m_willPending[x] && (m_state[x] & kWeWant)) {
        m_state[x] &= uint8_t(~kWeWant);
        if (m_state[x] & kWeDo)
            Send(kWont, x);
    }
    if (x == kBinary)
        m_events->OnBinaryMode(false);
    m_state[x] &= uint8_t(~kWeDo);
}

void TelnetNegotiator::OnAuthentication(const std::string& payload)
{
    if (payload.empty())
        return;
    uint8_t sub = uint8_t(payload[0]);
    if (sub == 1) {  // SEND
        // The list is pairs of type and modifier. A payload of 1 2 0 6 0 traces Kerberos v5 and
        // RSA; a last type without its modifier is left out.
        for (size_t i = 1; i + 1 < payload.size(); i += 2)
            Trace("RCVD Authenticate SEND " + AuthTypeName(uint8_t(payload[i])));
        // Built from a list of characters because the zeros are real bytes; a string literal would
        // end at the first one.
        m_replies += std::string{char(kIac), char(kSb), char(kAuthenticate), 0, 0, 0, char(kIac), char(kSe)};
        Trace("SENT Authenticate IS NULL [didn't support any requested auth methods]");
    } else if (sub == 2) {  // REPLY
        int type = payload.size() > 1 ? uint8_t(payload[1]) : -1;
        Trace("Unexpected type in IAC SB AUTHENTICATION REPLY: " + AuthTypeName(type));
        Send(kWont, kAuthenticate);
    }
}

void TelnetNegotiator::OnSubnegotiation(uint8_t x, const std::string& payload)
{
    switch (x) {
    case kTerminalType: {
        std::string reply{char(kIac), char(kSb), char(kTerminalType), 0};
        reply += m_settings.terminalType;
        reply += char(kIac);
        reply += char(kSe);
        m_replies += reply;
        break;
    }
    case kLflow:
        // Only off (0) and on (1) are acted on; other values and an empty payload change nothing.
        if (!payload.empty() && (payload[0] == 0 || payload[0] == 1))
            m_events->OnLocalFlowControl(payload[0] == 1);
        break;
    case kAuthenticate:
        OnAuthentication(payload);
        break;
    default:
        Trace("Unexpected telnet sub-option data dropped.");
        break;
    }
}

// The caller moves on by *used plus any positive result. On -1 it must keep the bytes and offer
// them again with more behind them, since a partial command is parsed from its start each time.
int TelnetNegotiator::Step(const uint8_t* data, size_t length, size_t* used)
{
    *used = 0;
    if (length == 0)
        return -1;
    if (m_droppingSubnegotiation) {
        // The rest of an over-long sub-negotiation, up to its IAC SE.
        for (size_t i = 0; i + 1 < length; ++i) {
            if (data[i] == kIac && data[i + 1] == kSe) {
                m_droppingSubnegotiation = false;
                *used = i + 2;
                return 0;
            }
            // A doubled IAC is stepped over whole, so its second half is not taken for the start
            // of IAC SE. The last byte is left unconsumed, as it may be the first half of either
            // pair.
            if (data[i] == kIac && data[i + 1] == kIac)
                ++i;
            *used = i + 1;
        }
        return *used ? 0 : -1;
    }
    // The plain data runs to the first IAC or, outside binary mode, to a NUL
    // after CR; both are looked for a block at a time, not a byte at a time.
    bool binary = BinaryReceive();
    // The CR has already been handed out as data, perhaps from an earlier buffer; only its NUL is
    // dropped here.
    if (!binary && m_lastByte == '\r' && data[0] == 0) {
        m_lastByte = -1;
        *used = 1;
        return 0;
    }
    const uint8_t* iac = static_cast<const uint8_t*>(memchr(data, kIac, length));
    size_t i = iac ? size_t(iac - data) : length;
    bool atIac = iac != nullptr;
    // For "a b CR NUL c" the run stops at 3: the first three bytes are returned, CR is remembered,
    // and the next step starts at the NUL and drops it. A NUL not preceded by CR stays in the
    // data.
    for (const uint8_t* nul = data; !binary && (nul = static_cast<const uint8_t*>(memchr(nul, 0, i - size_t(nul - data))));
         ++nul)
        if (nul > data && nul[-1] == '\r') {
            i = size_t(nul - data);
            atIac = false;
            break;
        }
    // Without an IAC, i is at least 1 here, so there is a byte before it to remember.
    m_lastByte = atIac ? int(kIac) : int(data[i - 1]);
    if (i > 0)
        return int(i);
    if (length < 2)
        return -1;
    uint8_t command = data[1];
    // A doubled IAC is one data byte of 255: *used skips the first and the result of 1 covers the
    // second, two bytes in all.
    if (command == kIac) {
        *used = 1;
        return 1;
    }
    switch (command) {
    case kEor:
        m_recordEnded = true;
        *used = 2;
        return 0;
    case kDm:
        Trace("RCVD DMARK");
        *used = 2;
        return 0;
    case kWill:
    case kWont:
    case kDo:
    case kDont: {
        if (length < 3)
            return -1;
        uint8_t x = data[2];
        if (command == kWill)
            OnWill(x);
        else if (command == kWont)
            OnWont(x);
        else if (command == kDo)
            OnDo(x);
        else
            OnDont(x);
        *used = 3;
        return 0;
    }
    case kSb: {
        if (length < 3)
            return -1;
        std::string payload;
        // Nothing is acted on until IAC SE is found, so a payload split over several reads is
        // collected anew from its start.
        for (size_t j = 3; j + 1 < length; ++j) {
            if (data[j] == kIac && data[j + 1] == kSe) {
                OnSubnegotiation(data[2], payload);
                *used = j + 2;
                return 0;
            }
            if (data[j] == kIac && data[j + 1] == kIac)
                ++j;
            payload += char(data[j]);
        }
        // Only the three header bytes are consumed; the following steps discard the payload from
        // its beginning, which keeps doubled IACs correctly paired.
        if (length > kMaxSubnegotiation) {
            Trace("Unexpected telnet sub-option data dropped.");
            m_droppingSubnegotiation = true;
            *used = 3;
            return 0;
        }
        return -1;
    }
    default:
        // GA, NOP, AYT and the rest mean nothing to a client.
        *used = 2;
        return 0;
    }
}

}  // namespace Halyard
