#include "halyard/transfers/xymodem_transfer.h"

#include "foundation/text/hex_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "halyard/streams/term_data_buffer.h"
#include "halyard/transfers/xymodem_block.h"
#include "halyard/transfers/zmodem_frame.h"

namespace Halyard {

using namespace XYModem;

namespace {

const uint32_t kMsgRemoteCanceled = 0xA1000010;
const uint32_t kMsgEchoed = 0xE100000E;
const uint32_t kMsgNeverResponded = 0xE100000F;
const uint32_t kMsgUnableToOpen = 0xE1000052;
const uint32_t kMsgRefusedName = 0x610002AF;
const uint32_t kMsgSenderStopped = 0xE10000A5;
const uint32_t kMsgReceiverStopped = 0xE10000A4;
// Quiet waits in a row after which a receiver takes its sender for gone.
const int kReceiveRetries = 10;

bool IsWordByte(uint8_t byte)
{
    const uint8_t lower = byte | 0x20;
    return (byte >= '0' && byte <= '9') || (lower >= 'a' && lower <= 'z');
}

// The text after the last "/": the name a path is shown and announced by.
std::string LastComponent(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

XYModemTransfer::XYModemTransfer(ITransferHost* host, const std::string& protocol, bool oneK)
    : m_host(host),
      m_screen(protocol, [host](const std::string& text) { host->Show(text); }),
      m_kind(oneK ? STX : SOH),
      m_keepBlockSize(getenv("TARNWICK_DONT_CHANGE_XMODEM_SEND_PACKET_SIZE") != nullptr)
{
}

XYModemTransfer::~XYModemTransfer()
{
    m_host->KillTimer(kTimeoutTimer);
    m_host->KillTimer(kSettleTimer);
    m_screen.End();
    CloseSent();
    CloseReceived();
    if (m_folderFd >= 0)
        close(m_folderFd);
}

void XYModemTransfer::Start()
{
    if (!IsFinished())
        m_screen.Begin();
}

void XYModemTransfer::Finish(State state)
{
    if (IsFinished())
        return;
    m_state = state;
    m_host->KillTimer(kTimeoutTimer);
    m_host->KillTimer(kSettleTimer);
    m_settling = false;
    // A file still open when a receive gives up is cut short: it keeps no
    // time of the sender's. An Xmodem file that nothing reached never began.
    if (!m_sending && m_fd >= 0 && state == Aborted) {
        if (m_done > 0 || m_sizeKnown)
            ReportIncomplete(m_host, m_screen, m_name, m_done, m_sizeKnown ? m_size : 0);
        CloseReceivedFile(&m_fd, 0);
    }
    m_screen.End();
    CloseSent();
    CloseReceived();
}

void XYModemTransfer::SendByte(uint8_t byte) { m_host->Send(std::string(1, static_cast<char>(byte))); }

void XYModemTransfer::Wait(int seconds) { m_host->SetTimer(kTimeoutTimer, seconds * 1000); }

void XYModemTransfer::ReportSystemError(const std::string& path, int error)
{
    m_host->Report(kMsgUnableToOpen, TransferMessage(kMsgUnableToOpen, {path, strerror(error)}));
}

void XYModemTransfer::Abort()
{
    if (IsFinished())
        return;
    Finish(Aborted);
    m_host->SuppressCancelEcho();
    m_host->Send(Zmodem::CancelSequence());
}

// ---- sending

void XYModemTransfer::SendXmodem(const std::string& path)
{
    m_ymodem = false;
    SendFiles({path});
    AnswerShownRequest();
}

void XYModemTransfer::SendYmodem(std::deque<std::string> paths)
{
    m_ymodem = true;
    SendFiles(std::move(paths));
    AnswerShownRequest();
}

void XYModemTransfer::AnswerShownRequest()
{
    // rx and rb ask for the first block once as they start; a request that came before the send
    // was chosen went to the screen, and their next one is ten seconds away. rx asks on a line of
    // its own, rb right after its "waiting to receive." line.
    std::string tail = m_host->ShownTail();
    if (!tail.empty())
        m_lastSeen = static_cast<uint8_t>(tail.back());
    if (tail.size() != 2 || (tail[1] != NAK && tail[1] != CRC_START))
        return;
    if (tail[0] == '\n' || (m_ymodem && tail[0] == '.'))
        Respond(static_cast<uint8_t>(tail[1]));
}

void XYModemTransfer::SendFiles(std::deque<std::string> paths)
{
    m_sending = true;
    m_paths = std::move(paths);
    m_state = WaitingForReceiver;
    Wait(10);
}

bool XYModemTransfer::OpenToSend(const std::string& path)
{
    CloseSent();
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int error = m_fd < 0 ? errno : EISDIR;
        CloseSent();
        ReportSystemError(path, error);
        Finish(Aborted);
        return false;
    }
    m_name = path;
    m_size = static_cast<uint64_t>(st.st_size);
    m_done = 0;
    m_block = 0;
    m_screen.SetFileName(LastComponent(path));
    m_screen.Update(0, 0, m_size);
    return true;
}

void XYModemTransfer::CloseSent()
{
    if (m_sending && m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

void XYModemTransfer::PrepareBlock()
{
    ++m_block;
    m_retries = 0;
    m_quietWaits = 0;
    uint64_t left = m_size > m_done ? m_size - m_done : 0;
    if (m_kind == STX && !m_keepBlockSize && left < 1024)
        m_kind = SOH;  // for the rest of the batch too
    size_t size = DataLength(m_kind);
    uint8_t data[1024];
    ssize_t n;
    do
        n = read(m_fd, data, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_host->Report(kMsgUnableToOpen, TransferMessage(kMsgUnableToOpen, {m_name, strerror(errno)}));
        Abort();
        return;
    }
    if (n == 0) {
        m_state = EndOfFileReady;
        if (!m_settling)
            SendEndOfFile();
        return;
    }
    m_done += static_cast<uint64_t>(n);
    m_screen.Update(0, m_done, m_size);
    m_packet = BuildBlock(m_kind, m_block, data, static_cast<size_t>(n), m_crc);
    m_state = BlockReady;
    OnCanSend();
}

void XYModemTransfer::PrepareHeader()
{
    m_block = 0;
    m_retries = 0;
    std::string name, information = "0 0 0";
    if (!m_paths.empty()) {
        if (!OpenToSend(m_paths.front()))
            return;
        struct stat st;
        fstat(m_fd, &st);
        char text[80];
        snprintf(text, sizeof text, "%" PRIu64 " %" PRIo64 " %o", m_size, static_cast<uint64_t>(st.st_mtime),
                 static_cast<unsigned>(st.st_mode));
        information = text;
        name = LastComponent(m_paths.front());
    }
    std::string data = HeaderData(name, information, DataLength(m_kind));
    m_packet = BuildBlock(m_kind, 0, reinterpret_cast<const uint8_t*>(data.data()), data.size(), m_crc);
    m_state = m_paths.empty() ? LastHeaderSent : HeaderSent;
    if (!m_settling)
        SendHeader();
}

void XYModemTransfer::SendHeader()
{
    // The states after block 0 never write a prepared block: it is written here.
    m_host->Send(m_packet);
    if (m_state == LastHeaderSent)
        Wait(kBatchEndWait);  // the receiver may be gone: no probe reaches the shell
    else
        AwaitAnswer();
}

void XYModemTransfer::AwaitAnswer()
{
    m_writtenAt = std::chrono::steady_clock::now();
    m_probes = 0;
    int wait = std::min(kProbeMaxMs, std::max(kProbeMinMs, 4 * m_slowestAnswerMs));
    m_host->SetTimer(kTimeoutTimer, wait);
}

void XYModemTransfer::AnswerHeard()
{
    if (m_state != BlockSent && m_state != HeaderSent)
        return;
    m_host->KillTimer(kTimeoutTimer);
    if (m_probes == 0) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_writtenAt);
        m_slowestAnswerMs = std::max(m_slowestAnswerMs, int(ms.count()));
    }
    m_probes = 0;
}

void XYModemTransfer::Probe()
{
    if (++m_probes > kProbes) {
        m_host->Report(kMsgReceiverStopped, TransferMessage(kMsgReceiverStopped, {Protocol()}));
        Finish(Aborted);
        return;
    }
    SendByte(kProbeByte);
    m_host->SetTimer(kTimeoutTimer, kProbeRepeatMs);
}

void XYModemTransfer::SendEndOfFile()
{
    SendByte(EOT);
    m_lastEndOfFile = std::chrono::steady_clock::now();
    m_state = EndOfFileSent;
    Wait(10);
}

void XYModemTransfer::Settle()
{
    m_settling = true;
    m_host->SetTimer(kSettleTimer, kSettleMs);
}

void XYModemTransfer::OnCanSend()
{
    if (m_state == BlockReady && !m_settling && m_host->CanSend()) {
        m_host->Send(m_packet);
        m_state = BlockSent;
        AwaitAnswer();
    }
}

void XYModemTransfer::RepeatHeader()
{
    if (m_settling)
        return;  // block 0 goes when the pause ends
    if (++m_retries > 10) {
        m_host->Report(kMsgNeverResponded, TransferMessage(kMsgNeverResponded, {Protocol()}));
        Finish(Aborted);
        return;
    }
    m_screen.AddError();
    Settle();
}

void XYModemTransfer::Unexpected()
{
    if (++m_retries > 3) {
        m_host->Report(kMsgNeverResponded, TransferMessage(kMsgNeverResponded, {Protocol()}));
        Finish(Aborted);
        return;
    }
    m_screen.AddError();
}

void XYModemTransfer::Respond(uint8_t answer)
{
    AnswerHeard();
    switch (m_state) {
    case WaitingForReceiver:
        m_crc = answer == CRC_START;
        if (!m_ymodem) {
            if (OpenToSend(m_paths.front())) {
                Settle();
                PrepareBlock();
            }
        } else if (!m_settling) {
            // rb empties its input after asking for block 0 too.
            CloseSent();
            Settle();
            PrepareHeader();
        }
        break;
    case BlockSent:
        if (answer == ACK) {
            Settle();
            PrepareBlock();
        } else if (answer == NAK || m_ymodem) {
            // A Ymodem receiver's "C" here is its timeout asking for the block again, never an ACK.
            // It empties its input after asking, as after an ACK.
            m_screen.AddError();
            m_state = BlockReady;
            Settle();
        } else {
            ++m_retries;
            m_screen.AddError();
            // A receiver that keeps asking for CRC block 1 may not take 1K blocks.
            if (m_block == 1 && m_kind == STX && m_retries >= 3) {
                m_kind = SOH;
                lseek(m_fd, 0, SEEK_SET);
                m_done = 0;
                m_block = 0;
                Settle();
                PrepareBlock();
            }
        }
        break;
    case EndOfFileReady:
        // A request that crossed our EOT left the next one waiting out its spacing, and rx took
        // the EOT before: its answer ends the file, else the EOT waiting goes to the host's shell.
        if (answer == ACK && m_retries > 0) {
            m_host->KillTimer(kSettleTimer);
            m_settling = false;
            EndOfFileTaken();
        }
        break;
    case EndOfFileSent:
        if (answer == ACK) {
            EndOfFileTaken();
        } else {
            // A receiver that asks for the EOT again empties its input after asking, as after an ACK,
            // and the EOT goes no sooner than the spacing after the last one.
            ++m_retries;
            m_quietWaits = 0;
            m_state = EndOfFileReady;
            auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               m_lastEndOfFile).count();
            m_settling = true;
            m_host->SetTimer(kSettleTimer, since < kEndOfFileSpacingMs ? int(kEndOfFileSpacingMs - since) : kSettleMs);
        }
        break;
    case LastHeaderSent:
    case HeaderSent:
        if (answer == ACK) {
            if (m_state == LastHeaderSent)
                Finish(Done);
            else
                m_state = HeaderAcknowledged;
        } else {
            // Block 0 arrived damaged, or the receiver emptied its input after
            // asking for it (rb does) and asks again when its wait ran out.
            RepeatHeader();
        }
        break;
    case HeaderAcknowledged:
        if ((answer == CRC_START && m_crc) || (answer == NAK && !m_crc)) {
            Settle();
            PrepareBlock();
        } else
            Unexpected();
        break;
    default:
        break;
    }
}

void XYModemTransfer::EndOfFileTaken()
{
    CloseSent();
    m_screen.SetDone();
    if (!m_paths.empty())
        m_paths.pop_front();
    if (m_ymodem) {
        m_state = WaitingForReceiver;
        Wait(10);
    } else {
        Finish(Done);
    }
}

// ---- receiving

void XYModemTransfer::ReceiveXmodem(const std::string& path)
{
    m_ymodem = false;
    m_sizeKnown = false;
    m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        ReportSystemError(path, errno);
        m_state = Aborted;
        return;
    }
    m_name = path;
    m_screen.SetFileName(LastComponent(path));
    m_screen.Update(0, 0, 0);
    m_block = 1;
    Receive();
}

void XYModemTransfer::ReceiveYmodem(const std::string& folder)
{
    m_ymodem = true;
    m_folder = folder.empty() ? std::string(".") : folder;
    m_folderFd = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0) {
        ReportSystemError(m_folder, errno);
        m_state = Aborted;
        return;
    }
    m_block = 0;
    Receive();
}

void XYModemTransfer::Receive()
{
    m_state = StartingWithCrc;
    m_crc = true;
    SendByte(CRC_START);
    Wait(10);
}

void XYModemTransfer::CloseReceived()
{
    if (m_sending || m_fd < 0)
        return;
    CloseReceivedFile(&m_fd, static_cast<int64_t>(m_mtime));
}

void XYModemTransfer::ProcessReceived(TermDataBuffer& buffer)
{
    if (m_sending) {
        uint8_t byte;
        while (!IsFinished() && buffer.ReadByte(&byte)) {
            if (byte == CAN) {
                if (++m_cans >= 4) {
                    m_host->Report(kMsgRemoteCanceled, TransferMessage(kMsgRemoteCanceled, {Protocol(), ""}));
                    Abort();
                }
                continue;
            }
            m_cans = 0;
            const uint8_t before = m_lastSeen;
            m_lastSeen = byte;
            // The receiver asks for the first block with a "C" of its own; one
            // inside a word is host output still arriving, such as the echo
            // of the command that started the receiver.
            uint8_t next = 0;
            if (byte == CRC_START && m_state == WaitingForReceiver &&
                (IsWordByte(before) || (buffer.PeekAt(0, &next) && IsWordByte(next))))
                continue;
            if (byte != ACK && byte != NAK && byte != CRC_START) {
                // After the last block the receiver may be gone, its last
                // answer lost (lrzsz empties the line's output queue as it
                // exits): what follows is the host's own output.
                if (m_state == EndOfFileSent || m_state == LastHeaderSent) {
                    buffer.PutBack(byte);
                    Finish(Done);
                }
                continue;
            }
            Respond(byte);
        }
        if (m_state == WaitingForReceiver)
            Wait(10);
        return;
    }
    while (!IsFinished() && buffer.Unread() > 0) {
        if (m_state == DrainingError) {
            PacketError(buffer);  // the line must stay quiet
            return;
        }
        if (m_packet.empty()) {
            uint8_t first;
            buffer.ReadByte(&first);
            if (first == EOT) {
                EndOfFile(buffer);
                continue;
            }
            if (first == CRC_START && m_state == StartingWithCrc) {
                Abort();
                m_host->Report(kMsgEchoed, TransferMessage(kMsgEchoed, {Protocol()}));
                return;
            }
            if (first == '\r')
                continue;
            m_packet.push_back(static_cast<char>(first));
            if (first != SOH && first != STX) {
                PacketError(buffer);
                return;
            }
            m_host->KillTimer(kTimeoutTimer);
        }
        if (!Collect(buffer))
            return;
        HandlePacket(buffer);
        m_packet.clear();
    }
}

bool XYModemTransfer::Collect(TermDataBuffer& buffer)
{
    size_t need = PacketLength(static_cast<uint8_t>(m_packet[0]), m_crc);
    int want = static_cast<int>(need - m_packet.size());
    char bytes[1029];
    int n = buffer.Read(bytes, want < buffer.Unread() ? want : buffer.Unread());
    m_packet.append(bytes, static_cast<size_t>(n));
    return m_packet.size() == need;
}

void XYModemTransfer::HandlePacket(TermDataBuffer& buffer)
{
    Verdict verdict = VerifyBlock(m_packet, m_block, m_crc);
    if (verdict == Verdict::Duplicate) {
        // Our ACK was lost: the sender would repeat this block for ever.
        SendByte(ACK);
        Wait(10);
        return;
    }
    if (verdict == Verdict::Bad) {
        PacketError(buffer);
        return;
    }
    // Without an open file a block 0 is a header, also one asked for again
    // after a bad block or a quiet start; with one it is a wrapped number.
    if (m_ymodem && m_block == 0 && (m_fd < 0 || m_state == StartingWithCrc || m_state == WaitingForHeader)) {
        HandleHeader(buffer);
        return;
    }
    const char* data = m_packet.data() + 3;
    uint64_t length = DataLength(static_cast<uint8_t>(m_packet[0]));
    if (m_sizeKnown)
        length = m_done < m_size ? std::min<uint64_t>(length, m_size - m_done) : 0;
    size_t written = 0;
    while (written < length) {
        ssize_t n = write(m_fd, data + written, static_cast<size_t>(length) - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_host->Report(kMsgUnableToOpen, TransferMessage(kMsgUnableToOpen, {m_name, strerror(errno)}));
            Abort();
            return;
        }
        written += static_cast<size_t>(n);
    }
    m_done += length;
    m_screen.Update(0, m_done, m_sizeKnown ? m_size : 0);
    ++m_block;
    SendByte(ACK);
    m_retries = 0;
    m_state = BlockAcknowledged;
    Wait(10);
}

void XYModemTransfer::HandleHeader(TermDataBuffer& buffer)
{
    (void)buffer;
    FileHeader header = ParseHeader(reinterpret_cast<const uint8_t*>(m_packet.data()) + 3,
                                    DataLength(static_cast<uint8_t>(m_packet[0])));
    if (header.name.empty()) {
        SendByte(ACK);
        Finish(Done);
        return;
    }
    std::string safe = SafeReceivedName(header.name);
    if (safe.empty()) {
        m_host->Report(kMsgRefusedName, TransferMessage(kMsgRefusedName, {header.name}));
        Abort();
        return;
    }
    CloseReceived();
    m_fd = CreateReceivedFile(m_folderFd, safe, header.mode != 0 ? header.mode : 0644);
    if (m_fd < 0) {
        ReportSystemError(m_folder + "/" + safe, errno);
        Abort();
        return;
    }
    m_name = m_folder + "/" + safe;
    m_sizeKnown = header.sizeKnown;
    m_size = header.size;
    m_mtime = header.mtime;
    m_done = 0;
    m_screen.SetFileName(safe);
    m_screen.Update(0, 0, m_sizeKnown ? m_size : 0);
    m_block = 1;
    m_retries = 0;
    SendByte(ACK);
    SendByte(m_crc ? CRC_START : NAK);
    m_state = BlockAcknowledged;
    Wait(10);
}

void XYModemTransfer::EndOfFile(TermDataBuffer& buffer)
{
    if (m_state == EndOfFileNaked) {
        SendByte(ACK);
        CloseReceived();
        if (!m_ymodem) {
            Finish(Done);
            return;
        }
        m_block = 0;
        SendByte(CRC_START);
        m_packet.clear();
        buffer.Read(nullptr, buffer.Unread());
        m_screen.SetDone();
        m_state = WaitingForHeader;
    } else {
        SendByte(NAK);
        m_state = EndOfFileNaked;
        m_retries = 0;
    }
    Wait(10);
}

void XYModemTransfer::PacketError(TermDataBuffer& buffer)
{
    if (m_host->TraceLevel() >= 4) {
        std::string bad = m_packet;
        bad.append(reinterpret_cast<const char*>(buffer.Current()), static_cast<size_t>(buffer.Unread()));
        VString dump = FormatHexDump(bad.data(), static_cast<unsigned>(bad.size()), true, "\r\n");
        char head[80];
        snprintf(head, sizeof head, "\r\nError receiving packet %d... error data follows:\r\n", int(m_block));
        // The dump shows control characters as ".": the peer's bytes cannot drive the screen.
        m_screen.PrintLine(head + std::string(dump.GetString()) + "\r\n");
    }
    m_state = DrainingError;
    m_packet.clear();
    buffer.Read(nullptr, buffer.Unread());
    Wait(3);
}

void XYModemTransfer::SendStartRequest()
{
    SendByte(m_crc && m_block == 1 ? CRC_START : NAK);
}

void XYModemTransfer::OnTimer(int id)
{
    if (IsFinished())
        return;
    m_host->KillTimer(id);
    if (id == kSettleTimer) {
        m_settling = false;
        if (m_state == EndOfFileReady)
            SendEndOfFile();
        else if (m_state == HeaderSent || m_state == LastHeaderSent)
            SendHeader();
        else
            OnCanSend();
        return;
    }
    if (id != kTimeoutTimer)
        return;
    switch (m_state) {
    case WaitingForReceiver:
        m_screen.AddError();
        if (++m_retries > 10) {
            m_host->Report(kMsgNeverResponded, TransferMessage(kMsgNeverResponded, {Protocol()}));
            Finish(Aborted);
            return;
        }
        Wait(10);
        break;
    case EndOfFileSent:
        // rx quits as it answers the EOT and empties the line's output
        // queue, so the answer can be lost with every block acknowledged.
        ++m_retries;
        if (++m_quietWaits >= 2 && !m_ymodem) {
            Finish(Done);
            return;
        }
        SendEndOfFile();
        break;
    case LastHeaderSent:
        // Every file was acknowledged; a receiver may quit on the batch's end without answering it.
        Finish(Done);
        break;
    case BlockSent:
    case HeaderSent:
        Probe();
        break;
    case StartingWithCrc:
        m_screen.AddError();
        if (++m_retries >= 4) {
            m_crc = false;
            m_state = StartingWithChecksum;
            m_retries = 0;
        }
        SendByte(m_crc ? CRC_START : NAK);
        Wait(10);
        break;
    case StartingWithChecksum:
        m_screen.AddError();
        if (++m_retries >= 11) {
            Finish(Aborted);
            return;
        }
        SendByte(NAK);
        Wait(10);
        break;
    case EndOfFileNaked:
        // Every block was taken and the sender said the file ended: a
        // sender that took a stale ACK for the answer to its EOT has quit,
        // so a second quiet wait ends the file as received.
        if (++m_retries >= 2) {
            Finish(Done);
            return;
        }
        m_screen.AddError();
        SendByte(NAK);
        Wait(10);
        break;
    case DrainingError:
    case ErrorReported:
    case BlockAcknowledged:
        // A sender killed mid-file would be asked for ever, and each
        // request typed at the shell that took the line back.
        if (++m_retries > kReceiveRetries) {
            m_host->Report(kMsgSenderStopped, TransferMessage(kMsgSenderStopped, {Protocol()}));
            Finish(Aborted);
            return;
        }
        m_screen.AddError();
        if (m_state != BlockAcknowledged) {
            m_state = ErrorReported;
            SendStartRequest();
            Wait(10);
            break;
        }
        if (m_ymodem)
            SendByte(m_crc ? CRC_START : NAK);
        else
            SendByte(ACK);
        Wait(10);
        break;
    case WaitingForHeader:
        m_screen.AddError();
        if (++m_retries > 10) {
            Finish(Aborted);
            return;
        }
        SendByte(m_crc ? CRC_START : NAK);
        Wait(10);
        break;
    default:
        break;
    }
}

}  // namespace Halyard
