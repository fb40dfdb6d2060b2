/*
 * Runs a Kermit transfer as a state machine moved by its host: ProcessReceived takes input,
 * OnTimer marks silence and OnCanSend lets waiting output go. The sender works through S, then F,
 * A, D and Z for a file, and at last B, taking its next step in OnAcknowledged. The receiver
 * checks the same packets against m_state in Receive and answers them with ACK or NAK.
 * m_lastPacket is kept for resending, while m_lastReceived and m_lastCheck identify a repeated
 * packet. Both roles end in Finish, which acts once.
 */
#include "halyard/transfers/kermit_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "halyard/streams/term_data_buffer.h"

namespace Halyard {

using namespace Kermit;

namespace {

const uint32_t kMsgRemoteCanceled = 0xA1000010;
const uint32_t kMsgEchoed = 0xE100000E;
const uint32_t kMsgNeverResponded = 0xE100000F;
const uint32_t kMsgUnableToOpen = 0xE10000A2;
const uint32_t kMsgReadError = 0xE10000A3;
const uint32_t kMsgReceiverStopped = 0xE10000A4;
const uint32_t kMsgSenderStopped = 0xE10000A5;
const uint32_t kMsgUnableToCreate = 0xE10000A6;
const uint32_t kMsgUnableToWrite = 0xE10000A7;
const uint32_t kMsgNotAFile = 0x61000160;
const uint32_t kMsgRefusedName = 0x610002AF;
const char kProtocol[] = "Kermit";
const size_t kReadSize = 16384;

// Line breaks become spaces, so an error text reaches the peer as a single line.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

}  // namespace

// The host is not owned, and the screen's callback holds the same pointer, so the host must
// outlive this object: the destructor still calls it.
KermitTransfer::KermitTransfer(ITransferHost* host, bool uploadAscii)
    : m_host(host), m_screen("kermit", [host](const std::string& text) { host->Show(text); }), m_uploadAscii(uploadAscii)
{
}

KermitTransfer::~KermitTransfer()
{
    // The timer goes first, so none is left running for a destroyed object. The folder descriptor
    // is closed only here, as every received file of the transfer is created through it.
    m_host->KillTimer(kTimeoutTimer);
    m_screen.End();
    CloseFile();
    if (m_folderFd >= 0)
        close(m_folderFd);
}

// Only opens the progress display; SendFiles or ReceiveFiles starts the protocol.
void KermitTransfer::Start()
{
    if (!IsFinished())
        m_screen.Begin();
}

void KermitTransfer::Finish(State state)
{
    if (IsFinished())
        return;
    // The state is set before any call to the host, so a Finish reached again from one of them
    // returns at once.
    m_state = state;
    m_host->KillTimer(kTimeoutTimer);
    // The answer that ends the transfer (the B's ACK) must reach the sender,
    // which otherwise retries it and fails: the host sends it after us.
    if (!m_unsent.empty()) {
        m_host->Send(m_unsent);
        m_unsent.clear();
    }
    // A file still open when a receive gives up is cut short.
    if (m_receiving && m_fd >= 0 && state == KermitFailed)
        ReportIncomplete(m_host, m_screen, m_name, m_done, 0);
    m_screen.End();
    CloseFile();
}

// Resetting m_fd to -1 makes repeated calls harmless. Other methods read m_fd >= 0 as a file being
// in progress.
void KermitTransfer::CloseFile()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

// ---- packets out

void KermitTransfer::SendPacket(char type, const std::string& data, bool keep)
{
    int sequence = type == 'N' ? (m_lastReceived + 1) % 64 : m_sequence;
    // The padding and end-of-line the peer asked for lie outside the packet and are not covered by
    // its check.
    std::string packet(static_cast<size_t>(m_peer.npad), m_peer.padc);
    packet += BuildPacket(type, sequence, data, m_checkType, m_peer.maxl);
    if (m_peer.eol != 0)
        packet.push_back(m_peer.eol);
    m_lastWasNak = !keep;
    // A kept packet is the one that Retry and Dispatch send again. Being new, it also starts the
    // count of retries from zero.
    if (keep) {
        m_lastPacket = packet;
        m_retries = 0;
    }
    // While older output is waiting, a new packet queues behind it even if the host could send
    // now; otherwise it would overtake.
    if (m_unsent.empty() && m_host->CanSend())
        m_host->Send(packet);
    else
        m_unsent += packet;
    m_host->SetTimer(kTimeoutTimer, m_timeout * 1000);
}

void KermitTransfer::OnCanSend()
{
    if (!m_unsent.empty() && m_host->CanSend()) {
        // m_unsent is emptied before Send, so a call back into this object from there does not
        // send the same bytes twice.
        std::string rest;
        rest.swap(m_unsent);
        m_host->Send(rest);
    }
}

// Asks for the packet after the last accepted one. Unlike SendPacket it leaves m_lastPacket and
// m_retries alone, so repeated timeouts still add up to the limit.
void KermitTransfer::SendNak()
{
    std::string packet = BuildPacket('N', (m_lastReceived + 1) % 64, std::string(), m_checkType, m_peer.maxl);
    if (m_peer.eol != 0)
        packet.push_back(m_peer.eol);
    m_lastWasNak = true;
    m_host->Send(std::string(static_cast<size_t>(m_peer.npad), m_peer.padc) + packet);
    m_host->SetTimer(kTimeoutTimer, m_timeout * 1000);
}

void KermitTransfer::SendAck(int sequence, const std::string& data)
{
    // SendPacket stamps a 'Y' with m_sequence, so the number being acknowledged has to be put
    // there first.
    m_sequence = sequence;
    SendPacket('Y', data);
}

void KermitTransfer::SendError(const std::string& text)
{
    std::string encoded;
    std::string line = OneLine(text);
    EncodeData(reinterpret_cast<const uint8_t*>(line.data()), line.size(), m_prefixes, false,
               static_cast<size_t>(m_maxData), &encoded);
    if (!m_receiving)
        m_sequence = (m_sequence + 1) % 64;
    else
        m_sequence = (m_lastReceived + 1) % 64;
    // The short limits keep a silent peer from holding up the end: the packet goes out, is resent
    // three times at two-second steps, and the fourth timeout finishes, about 8 seconds in all.
    m_timeout = 2;
    m_retryLimit = 3;
    SendPacket('E', encoded);
    m_state = ErrorSent;
}

void KermitTransfer::Abort()
{
    if (IsFinished())
        return;
    m_abort = true;
    // In these states there is either no exchange under way to call off, or an error packet is
    // already out, so the transfer ends at once. A second Abort therefore doesn't wait for the
    // peer's answer.
    if (m_state == KermitIdle || m_state == InitSent || m_state == ErrorSent || m_state == AwaitingInit) {
        Finish(KermitFailed);
        return;
    }
    SendError("User canceled transfer");
}

// Takes the peer's fields and settles what both sides can do: timeout, check type, prefixes,
// attributes and room for data. What either side lacks is left off.
void KermitTransfer::Negotiate(const Parameters& peer)
{
    m_peer = peer;
    // No timeout from the peer would make the timer fire at once.
    if (peer.time > 0)
        m_timeout = peer.time;
    Parameters local = LocalParameters('3');
    m_prefixes.qctl = peer.qctl;
    m_prefixes.qbin = 0;
    // The gap from 63 to 95 holds the characters that control codes turn into after quoting, and
    // also the 'Y' and 'N' answers, so none of those can be a prefix.
    bool peerPrinting = (peer.qbin >= 33 && peer.qbin <= 62) || (peer.qbin >= 96 && peer.qbin <= 126);
    if (peer.qbin != 'N' && peerPrinting && (local.qbin == 'Y' || local.qbin == peer.qbin))
        m_prefixes.qbin = peer.qbin;
    m_checkType = peer.chkt >= '1' && peer.chkt <= '3' ? peer.chkt - '0' : 1;
    // Repeat counts are used only if the peer names the same character as the local side, '~'.
    m_prefixes.rept = peer.rept == local.rept && peer.rept != ' ' ? peer.rept : 0;
    m_attributes = (peer.capas & kCapAttributes) != 0;
    // Long packets without an extended length fall back to the normal maximum.
    if ((peer.capas & kCapLong) && peer.maxlx > 0)
        m_maxData = peer.maxlx - m_checkType - 7;
    else
        m_maxData = peer.maxl - m_checkType - 2;
    // The longest piece EncodeData makes is 5 characters: repeat prefix, count, eighth-bit prefix,
    // control prefix and the byte. With room for 10, at least one always fits and sending moves
    // on.
    if (m_maxData < 10)
        m_maxData = 10;
    // OpenToSend tests maxlx to choose the room for a file name, so it must not keep a value the
    // peer did not back with the capability.
    if (!(peer.capas & kCapLong))
        m_peer.maxlx = 0;
    m_retryLimit = 3;
}

// ---- packets in

void KermitTransfer::ProcessReceived(TermDataBuffer& buffer)
{
    while (!IsFinished() && buffer.Unread() > 0) {
        const uint8_t* bytes = buffer.Current();
        int unread = buffer.Unread();
        const void* mark = memchr(bytes, MARK, static_cast<size_t>(unread));
        if (!mark) {
            // Without a MARK none of this can begin a packet, so all of it is dropped.
            buffer.Read(nullptr, unread);
            if (m_abort && m_state != ErrorSent)
                Finish(KermitFailed);
            return;
        }
        buffer.Read(nullptr, static_cast<int>(static_cast<const uint8_t*>(mark) - bytes));
        Packet packet;
        size_t length = 0;
        switch (ScanPacket(buffer.Current(), static_cast<size_t>(buffer.Unread()), m_checkType, &packet, &length)) {
        // The unfinished packet stays in the buffer, MARK first, and is scanned again when more
        // input arrives.
        case Scan::Incomplete:
            return;
        case Scan::Bad:
            // Only the MARK is dropped, not the length the packet claimed, since an intact packet
            // may begin within those bytes.
            buffer.Read(nullptr, 1);
            BadPacket();
            continue;
        case Scan::Good:
            break;
        }
        m_host->KillTimer(kTimeoutTimer);
        buffer.Read(nullptr, static_cast<int>(length));
        uint8_t next;
        // ScanPacket doesn't count the end-of-line. Any other byte between packets is skipped by
        // the search for the next MARK.
        if (buffer.PeekAt(0, &next) && next == '\r')
            buffer.Read(nullptr, 1);
        if (m_abort && m_state != ErrorSent) {
            m_host->SetTimer(kTimeoutTimer, m_timeout * 1000);
            continue;
        }
        Dispatch(packet);
    }
}

void KermitTransfer::BadPacket()
{
    // The receiver asks again at once. The sender can't tell what the damaged answer said, so it
    // restarts the timer and lets the timeout resend.
    if (m_receiving) {
        SendNak();
    } else {
        if (m_fd >= 0)
            m_screen.AddError();
        m_host->SetTimer(kTimeoutTimer, m_timeout * 1000);
    }
}

void KermitTransfer::Dispatch(const Packet& packet)
{
    // The same packet again: our answer was lost.
    if (packet.sequence == m_lastReceived && packet.check == m_lastCheck && !m_lastPacket.empty()) {
        // After a NAK there is no answer to repeat: m_lastPacket belongs to an earlier step.
        if (!m_lastWasNak)
            m_host->Send(m_lastPacket);
        return;
    }
    // An error packet is taken in either role, whatever its sequence number.
    if (packet.type == 'E') {
        PeerError(packet);
        return;
    }
    if (m_receiving) {
        Receive(packet);
        return;
    }
    if (packet.type == 'Y' && packet.sequence == m_sequence) {
        // Remembered so that a second copy of this ACK is caught above and does not move the state
        // on twice.
        m_lastReceived = packet.sequence;
        m_lastCheck = packet.check;
        OnAcknowledged(packet);
    } else if (packet.type == 'N' && packet.sequence == m_sequence) {
        // The peer names the packet in flight, so it is resent now instead of at the timeout. This
        // counts as a retry as well.
        Retry();
    } else if (packet.type == 'N' && packet.sequence == (m_sequence + 1) % 64 && m_state != InitSent) {
        // A NAK for the next packet acknowledges this one.
        Packet ack = packet;
        // With packet 5 in flight, a NAK for 6 means 5 arrived. The state machine is given a 'Y'
        // for 5 with empty data. InitSent is left out of this because its real ACK carries the
        // peer's parameters.
        ack.type = 'Y';
        ack.sequence = m_sequence;
        ack.data.clear();
        OnAcknowledged(ack);
    } else {
        if (m_fd >= 0)
            m_screen.AddError();
        m_host->SetTimer(kTimeoutTimer, m_timeout * 1000);
    }
}

void KermitTransfer::PeerError(const Packet& packet)
{
    m_screen.AddError();
    std::string text;
    DecodeData(packet.data, m_prefixes, &text);
    m_host->Report(kMsgRemoteCanceled, TransferMessage(kMsgRemoteCanceled, {kProtocol, text}));
    // The receiver acknowledges the error packet under its own number before finishing; if the
    // host can't send just then, Finish flushes the answer.
    if (m_receiving) {
        m_sequence = packet.sequence;
        SendPacket('Y', std::string());
    }
    Finish(KermitFailed);
}

void KermitTransfer::Retry()
{
    m_screen.AddError();
    // Timeouts and NAKs share this count. With a limit of 3, three calls resend and the fourth
    // gives up.
    if (++m_retries > m_retryLimit) {
        uint32_t code;
        if (m_receiving)
            code = m_state == AwaitingInit ? kMsgEchoed : kMsgSenderStopped;
        else
            code = m_state == InitSent ? kMsgNeverResponded : kMsgReceiverStopped;
        // Once an error packet is out, the failure was already reported or the user asked for the
        // end, so a second message is left out.
        if (m_state != ErrorSent)
            m_host->Report(code, TransferMessage(code, {kProtocol}));
        Finish(KermitFailed);
        return;
    }
    // A receiver normally repeats its request. After the parameters or an error it resends that
    // packet instead, as a NAK would not carry their content.
    if (m_receiving && m_state != InitAcknowledged && m_state != ErrorSent) {
        SendNak();
        return;
    }
    if (!m_lastPacket.empty())
        m_host->Send(m_lastPacket);
    m_host->SetTimer(kTimeoutTimer, m_timeout * 1000);
}

void KermitTransfer::OnTimer(int id)
{
    if (id != kTimeoutTimer || IsFinished())
        return;
    // Killing the timer makes it fire once per wait; Retry sets it again if the transfer goes on.
    m_host->KillTimer(id);
    Retry();
}

// ---- sending

void KermitTransfer::SendFiles(std::deque<std::string> paths)
{
    m_receiving = false;
    m_paths = std::move(paths);
    // The S packet has number 0, and the first file's F then takes 1.
    m_sequence = 0;
    SendPacket('S', EncodeParameters(LocalParameters('3')));
    m_state = InitSent;
}

bool KermitTransfer::OpenToSend(const std::string& path)
{
    CloseFile();
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    std::string error;
    if (m_fd < 0) {
        error = strerror(errno);
    } else if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = TransferMessage(kMsgNotAFile);
        CloseFile();
    }
    if (!error.empty()) {
        m_host->Report(kMsgUnableToOpen, TransferMessage(kMsgUnableToOpen, {path, error}));
        return false;
    }
    m_name = path;
    m_size = static_cast<uint64_t>(st.st_size);
    m_done = 0;
    m_pending.clear();
    m_eof = false;
    // The peer gets the name without its folders: "/tmp/a.txt" is sent as "a.txt". One trailing
    // dot is removed too, but a name that is just "." is kept.
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (name.size() > 1 && name.back() == '.')
        name.pop_back();
    m_screen.SetFileName(name);
    m_screen.Update(0, 0, m_size);
    size_t room = m_peer.maxlx > 0 ? static_cast<size_t>(m_maxData) : static_cast<size_t>(m_peer.maxl - m_checkType - 2);
    std::string encoded;
    // A name too long for one packet is cut at the last whole piece that fits.
    EncodeData(reinterpret_cast<const uint8_t*>(name.data()), name.size(), m_prefixes, false, room, &encoded);
    m_sequence = (m_sequence + 1) % 64;
    SendPacket('F', encoded);
    m_state = FileHeaderSent;
    return true;
}

void KermitTransfer::SendNextFile()
{
    // A file that cannot be opened is skipped: resending the last packet would loop.
    while (!m_paths.empty()) {
        // The opened file stays at the front of the queue until its Z is acknowledged, and
        // OnAcknowledged removes it then.
        if (OpenToSend(m_paths.front()))
            return;
        m_paths.pop_front();
    }
    m_sequence = (m_sequence + 1) % 64;
    SendPacket('B', std::string());
    m_state = BreakSent;
}

void KermitTransfer::SendData()
{
    // Reads ahead to two packets' worth of file bytes. Long repeats can encode more than that into
    // one packet, which then simply goes out shorter than the maximum.
    while (!m_eof && m_pending.size() < static_cast<size_t>(m_maxData) * 2) {
        char bytes[kReadSize];
        ssize_t n = read(m_fd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_host->Report(kMsgReadError, TransferMessage(kMsgReadError, {m_name, strerror(errno)}));
            SendError(TransferMessage(kMsgReadError, {m_name, strerror(errno)}));
            return;
        }
        if (n == 0)
            m_eof = true;
        m_pending.append(bytes, static_cast<size_t>(n));
    }
    m_sequence = (m_sequence + 1) % 64;
    // The loop above leaves m_pending empty only at the end of the file, so this closes it with Z.
    // An empty file gets here without a D packet.
    if (m_pending.empty()) {
        CloseFile();
        SendPacket('Z', std::string());
        m_state = EofPacketSent;
        return;
    }
    std::string encoded;
    size_t taken = EncodeData(reinterpret_cast<const uint8_t*>(m_pending.data()), m_pending.size(), m_prefixes,
                              m_uploadAscii, static_cast<size_t>(m_maxData), &encoded);
    // What did not fit stays for the next packet. m_done counts file bytes before encoding, so it
    // compares directly with m_size.
    m_pending.erase(0, taken);
    m_done += taken;
    m_screen.Update(0, m_done, m_size);
    SendPacket('D', encoded);
    m_state = DataSent;
}

void KermitTransfer::OnAcknowledged(const Packet& packet)
{
    // m_state names the packet that was in flight, and so what this ACK confirms and what comes
    // next.
    switch (m_state) {
    case InitSent:
        Negotiate(DecodeParameters(packet.data));
        SendNextFile();
        break;
    case FileHeaderSent:
        if (m_attributes) {
            // An attribute is a tag, a length character and the value, so text goes as "!A after
            // the leading quote tag and length 1, and the receiver's 'A' case reads this same
            // layout.
            std::string attribute = "\"";
            attribute.push_back(tochar(1));
            attribute.push_back(m_uploadAscii ? 'A' : 'B');
            m_sequence = (m_sequence + 1) % 64;
            SendPacket('A', attribute);
            m_state = AttributesSent;
            break;
        }
        SendData();
        break;
    case AttributesSent:
    case DataSent:
        SendData();
        break;
    case EofPacketSent:
        // The next file's first Update then moves down a row instead of drawing over the finished
        // line.
        m_screen.SetDone();
        if (!m_paths.empty())
            m_paths.pop_front();
        SendNextFile();
        break;
    case BreakSent:
        Finish(KermitDone);
        break;
    case ErrorSent:
        Finish(KermitFailed);
        break;
    default:
        break;
    }
}

// ---- receiving

void KermitTransfer::ReceiveFiles(const std::string& folder)
{
    m_receiving = true;
    m_folder = folder.empty() ? std::string(".") : folder;
    // The folder is held open, so later files land in the same directory even if its path is
    // renamed. If it can't be opened, the failure is reported when the first file arrives.
    m_folderFd = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_state = AwaitingInit;
    // The receiver speaks first: its NAK invites the sender's S packet, and the timer repeats it
    // while none comes.
    SendNak();
}

void KermitTransfer::Receive(const Packet& packet)
{
    // Packets are taken strictly in order. For any other number the NAK names the one still
    // expected, wrapping from 63 to 0.
    if (packet.sequence != (m_lastReceived + 1) % 64) {
        SendNak();
        return;
    }
    // Whether the type fits the state is decided before anything changes, so a packet out of place
    // leaves the transfer as it was. D, for example, needs an open file and B a closed one.
    bool accepted = true;
    switch (packet.type) {
    case 'S':
        accepted = m_state == AwaitingInit;
        break;
    case 'F':
        accepted = m_state == InitAcknowledged || m_state == FileClosed;
        break;
    case 'A':
        accepted = m_state == FileOpened || m_state == AttributesAcknowledged;
        break;
    case 'D':
        accepted = m_state == FileOpened || m_state == AttributesAcknowledged || m_state == DataAcknowledged;
        break;
    case 'Z':
        accepted = m_state == FileOpened || m_state == DataAcknowledged || m_state == AttributesAcknowledged;
        break;
    case 'B':
        accepted = m_state == FileClosed;
        break;
    default:
        accepted = false;
    }
    if (!accepted) {
        SendNak();
        return;
    }
    // Set only for an accepted packet: every later NAK asks for the number after this one.
    m_lastReceived = packet.sequence;
    m_lastCheck = packet.check;
    switch (packet.type) {
    case 'S': {
        Parameters peer = DecodeParameters(packet.data);
        char chkt = peer.chkt >= '1' && peer.chkt <= '3' ? peer.chkt : '1';
        // The answer goes with the check the S came with; the negotiated one follows.
        Negotiate(peer);
        // Negotiate has already switched to the new check type, so it is put back to 1 for this
        // answer and set again right after. Otherwise the peer would read the answer with the
        // wrong check.
        m_checkType = 1;
        SendAck(packet.sequence, EncodeParameters(LocalParameters(chkt)));
        m_checkType = chkt - '0';
        m_state = InitAcknowledged;
        break;
    }
    case 'F':
        OpenReceived(packet);
        break;
    case 'A': {
        for (size_t i = 0; i + 1 < packet.data.size();) {
            char tag = packet.data[i];
            size_t length = static_cast<size_t>(unchar(static_cast<uint8_t>(packet.data[i + 1])));
            if (i + 2 + length > packet.data.size())
                break;
            // Only an 'A' turns on line-end conversion; without one the file stays binary, as
            // OpenReceived set it.
            if (tag == '"' && length > 0 && packet.data[i + 2] == 'A')
                m_text = true;
            i += 2 + length;
        }
        SendAck(packet.sequence);
        m_state = AttributesAcknowledged;
        break;
    }
    case 'D': {
        std::string bytes;
        DecodeData(packet.data, m_prefixes, &bytes);
        // On failure WriteReceived has already sent the error packet, so an ACK must not follow
        // and the state must stay ErrorSent.
        if (!WriteReceived(bytes))
            return;
        m_screen.Update(0, m_done, 0);
        SendAck(packet.sequence);
        m_state = DataAcknowledged;
        break;
    }
    case 'Z':
        // A CR that ended the last data packet is still held back. The empty write puts it into
        // the file before it closes.
        if (m_crPending && !WriteReceived(std::string()))
            return;
        CloseFile();
        SendAck(packet.sequence);
        m_state = FileClosed;
        break;
    case 'B':
        m_screen.SetDone();
        SendAck(packet.sequence);
        Finish(KermitDone);
        break;
    }
}

void KermitTransfer::OpenReceived(const Packet& packet)
{
    std::string name;
    DecodeData(packet.data, m_prefixes, &name);
    CloseFile();
    // Both flags belong to a single file; left over, they would put a stray CR into the next one
    // or convert a binary file.
    m_crPending = false;
    m_text = false;
    std::string safe = SafeReceivedName(name);
    // An empty result means the name is refused: nothing is created, and the user and the sender
    // get the same text.
    if (safe.empty()) {
        std::string text = TransferMessage(kMsgRefusedName, {name});
        m_host->Report(kMsgRefusedName, text);
        SendError(text);
        return;
    }
    std::string path = m_folder + "/" + safe;
    m_fd = m_folderFd < 0 ? -1 : CreateReceivedFile(m_folderFd, safe);
    if (m_fd < 0) {
        std::string text = TransferMessage(kMsgUnableToCreate, {path, strerror(errno)});
        m_host->Report(kMsgUnableToCreate, text);
        SendError(text);
        return;
    }
    m_name = path;
    m_done = 0;
    m_size = 0;
    // When the same name arrives again in a row, the display goes on without a new name line.
    if (safe != m_shownName) {
        m_shownName = safe;
        m_screen.SetFileName(safe);
        m_screen.Update(0, 0, 0);
    }
    std::string encoded;
    // The ACK carries the name the file was given here, which may differ from the one sent.
    EncodeData(reinterpret_cast<const uint8_t*>(safe.data()), safe.size(), m_prefixes, false,
               static_cast<size_t>(m_maxData), &encoded);
    SendAck(packet.sequence, encoded);
    m_state = FileOpened;
}

bool KermitTransfer::WriteReceived(const std::string& bytes)
{
    std::string out;
    if (m_text) {
        // CR LF becomes LF, decided across packets.
        for (char c : bytes) {
            // A CR is held until the next character shows whether it belongs to a line end. "a",
            // CR in one packet and LF, "b" in the next give "a", LF, "b"; a CR before anything
            // else is written after all.
            if (m_crPending && c != '\n')
                out.push_back('\r');
            m_crPending = c == '\r';
            if (!m_crPending)
                out.push_back(c);
        }
        if (bytes.empty() && m_crPending) {
            out.push_back('\r');
            m_crPending = false;
        }
    } else {
        out = bytes;
    }
    size_t written = 0;
    // write may take only part of the bytes, so the loop goes on from where it stopped.
    while (written < out.size()) {
        ssize_t n = write(m_fd, out.data() + written, out.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::string text = TransferMessage(kMsgUnableToWrite, {m_name, strerror(errno)});
            m_host->Report(kMsgUnableToWrite, text);
            SendError(text);
            return false;
        }
        written += static_cast<size_t>(n);
    }
    // Counts the bytes written to the file, after line-end conversion, not those received.
    m_done += out.size();
    return true;
}

}  // namespace Halyard
