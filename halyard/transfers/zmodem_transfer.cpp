#include "halyard/transfers/zmodem_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "halyard/streams/term_data_buffer.h"

namespace Halyard {

using namespace Zmodem;

namespace {

const uint64_t kFourGiB = 1ull << 32;
const uint32_t kRinitFlags = kCanFullDuplex | kCanOverlapIo;
const uint8_t kCan = 0x18;  // the same byte as ZDLE

bool IsShellText(uint8_t c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n' || c == 0x1B; }

// How many of the unread bytes at the end are text.
int TrailingText(TermDataBuffer& buffer)
{
    int text = 0;
    uint8_t c;
    while (text < buffer.Unread() && buffer.PeekAt(buffer.Unread() - 1 - text, &c) && IsShellText(c))
        ++text;
    return text;
}

// The unread bytes end in a shell's prompt: a line of its own, after a line
// end, whose last mark (colour sequences and blanks aside) is one of $ # % >.
// A sender's cut-off data is followed by that only once it has exited.
bool EndsInShellPrompt(TermDataBuffer& buffer)
{
    int text = TrailingText(buffer);
    std::string tail(static_cast<size_t>(text), '\0');
    for (int i = 0; i < text; ++i)
        buffer.PeekAt(buffer.Unread() - text + i, reinterpret_cast<uint8_t*>(&tail[static_cast<size_t>(i)]));
    size_t end = tail.find_last_of("\r\n");
    if (end == std::string::npos)
        return false;
    std::string line;
    for (size_t i = end + 1; i < tail.size(); ++i) {
        if (tail[i] == 0x1B) {
            // ESC [ parameters final: a colour or mode change.
            size_t j = i + 1;
            if (j < tail.size() && tail[j] == '[')
                while (++j < tail.size() && !(tail[j] >= 0x40 && tail[j] <= 0x7E)) {
                }
            i = j;
            continue;
        }
        line.push_back(tail[i]);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    return !line.empty() && line.size() <= 200 && std::string("$#%>").find(line.back()) != std::string::npos;
}

}  // namespace

ZmodemTransfer::ZmodemTransfer(ITransferHost* host, ZmodemOptions options, std::deque<std::string> uploads)
    : m_host(host),
      m_options(std::move(options)),
      m_uploads(std::move(uploads)),
      m_screen("zmodem", [host](const std::string& text) { host->Show(text); })
{
    m_escaping.encodeDel = m_options.encodeDel;
    if (!m_uploads.empty())
        m_mode = 2;
    // Only a transfer that began with nothing to send asks for files.
    m_askedForUploads = !m_uploads.empty();
    m_host->SetTimer(kStartTimer, 5000);
}

ZmodemTransfer::~ZmodemTransfer()
{
    m_host->KillTimer(kStartTimer);
    m_host->KillTimer(kTimeoutTimer);
    m_host->KillTimer(kIdleTimer);
    m_screen.End();
    // A file still open is cut short: it keeps no time of the sender's.
    CloseReceivedFile(&m_recvFd, 0);
    CloseSent();
    if (m_folderFd >= 0)
        close(m_folderFd);
}

std::string ZmodemTransfer::SafeName(const std::string& name) { return SafeReceivedName(name); }

void ZmodemTransfer::SetState(State state)
{
    if (IsFinished())
        return;
    // A receive that gives up leaves its file short: the user is told
    // where it is and how much of it came.
    if ((state == Failed || state == Draining) && m_recvFd >= 0) {
        CloseReceivedFile(&m_recvFd, 0);
        ReportIncomplete(m_host, m_screen, m_recvPath, m_received, m_recvSize);
    }
    m_state = state;
}

void ZmodemTransfer::Tell(uint32_t message, std::initializer_list<std::string> arguments)
{
    m_screen.DrawLatest();
    m_host->Report(message, TransferMessage(message, arguments));
}

void ZmodemTransfer::SendHex(uint8_t type, uint32_t value) { m_host->Send(HexHeader(type, value)); }

void ZmodemTransfer::SendBinary(uint8_t type, uint32_t value)
{
    m_dataCrc32 = m_peerCrc32 && m_options.crc32;
    m_host->Send(BinaryHeader(type, value, m_dataCrc32, m_escaping));
}

void ZmodemTransfer::SendSubpacket(const uint8_t* data, size_t length, uint8_t end)
{
    m_host->Send(DataSubpacket(data, length, end, m_dataCrc32, m_escaping));
}

void ZmodemTransfer::Cancel(int times)
{
    std::string sequence;
    for (int i = 0; i < times; ++i)
        sequence += CancelSequence();
    m_host->Send(sequence);
    // An abort that waited for a quiet line needs no more of it.
    if (m_mode == 1 && m_state != Aborting && !IsFinished()) {
        Drain();
        return;
    }
    SetState(Failed);
    m_screen.End();
}

void ZmodemTransfer::Fail(uint32_t message)
{
    Tell(message);
    Cancel(1);
}

void ZmodemTransfer::RemoteCancel()
{
    if (m_state != Aborting && m_state != Failed)
        Tell(0xA100004C);
    SetState(Failed);
    m_screen.End();
}

// lrzsz answers a ZABORT with a run of CAN and BS and, behind it, the end of
// the subpacket it was writing, maybe in a later read; a shell would show
// them. The transfer ends once they are read, or after a short wait.
void ZmodemTransfer::RemoteCancel(TermDataBuffer& buffer)
{
    if (m_state != Aborting) {
        RemoteCancel();
        return;
    }
    m_cancelSeen = true;
    if (DropCancelTail(buffer)) {
        RemoteCancel();
        return;
    }
    m_host->SetTimer(kTimeoutTimer, kCancelTailWait);
}

bool ZmodemTransfer::DropCancelTail(TermDataBuffer& buffer)
{
    uint8_t c, next;
    while (buffer.PeekAt(0, &c) && (c == kCan || c == '\b' || c == 0)) {
        if (c == ZDLE && buffer.PeekAt(1, &next) && next != kCan && next != '\b' && next != 0)
            break;
        buffer.Read(nullptr, 1);
    }
    if (!buffer.PeekAt(0, &c))
        return false;
    if (c != ZDLE)
        return true;
    int mark = buffer.ReadPosition();
    uint8_t end;
    std::string tail;
    ReadResult r = m_reader.ReadSubpacket(buffer, m_dataCrc32, &tail, &end);
    if (r == ReadResult::Incomplete) {
        buffer.SetReadPosition(mark);
        return false;
    }
    if ((r != ReadResult::Complete && r != ReadResult::BadCrc) || !tail.empty())
        buffer.SetReadPosition(mark);
    return true;
}

// What the sender left unfinished before it exited is binary; the shell's
// prompt after it is text. Only the text at the end stays for the screen.
void ZmodemTransfer::KeepShellText(TermDataBuffer& buffer) { buffer.Read(nullptr, buffer.Unread() - TrailingText(buffer)); }

void ZmodemTransfer::Drain()
{
    m_host->KillTimer(kIdleTimer);
    m_inData = false;
    m_drained = false;
    SetState(Draining);
    m_screen.End();
    m_host->SetTimer(kTimeoutTimer, kDrainQuiet);
}

void ZmodemTransfer::ProcessDraining(TermDataBuffer& buffer)
{
    if (m_drained) {
        KeepShellText(buffer);
        SetState(Failed);
        return;
    }
    int unread = buffer.Unread();
    // Only the end of what is held can be the shell's prompt.
    if (unread > kMostHeld)
        buffer.Read(nullptr, unread - kMostHeld);
    m_drainHeld = buffer.Unread() > 0;
    if (unread > 0)
        m_host->SetTimer(kTimeoutTimer, kDrainQuiet);
}

void ZmodemTransfer::Abort()
{
    if (m_state == Draining) {
        m_host->KillTimer(kTimeoutTimer);
        m_drained = true;
        if (m_drainHeld)
            m_host->RunPass();
        else
            SetState(Failed);
        return;
    }
    m_host->SuppressCancelEcho();
    CloseSent();
    if (m_mode != 1) {
        Cancel(1);
    } else if (m_state != Failed) {
        SendHex(ZABORT, 0);
        SetState(Aborting);
        m_host->SetTimer(kTimeoutTimer, 3000);
    }
}

void ZmodemTransfer::OnTimer(int id)
{
    m_host->KillTimer(id);
    if (id == kIdleTimer) {
        OnIdle();
    } else if (id == kStartTimer) {
        if (m_mode == 0)
            SendHex(ZRQINIT, 0);
    } else if (id == kTimeoutTimer) {
        if (m_state == Draining) {
            m_drained = true;
            if (m_drainHeld)
                m_host->RunPass();
            else
                SetState(Failed);
        } else if (m_state == ReceiverFinishing) {
            // Every file is in and both ends said ZFIN; sz's "OO" is often
            // lost to the line flush it does as it exits. A cancel now would
            // only be typed at the shell, so the transfer ends as done.
            SetState(Completed);
            m_screen.End();
        } else if (m_state == Aborting && m_cancelSeen) {
            RemoteCancel();
            m_host->RunPass();
        } else if (m_state == Aborting) {
            // A sender stops only between frames, so a frame left unfinished
            // this long means it has exited (lrzsz answers ZABORT by exiting,
            // and the line flush it does then often drops its cancel). What
            // is held is the shell's and goes to the screen; a cancel now
            // would only be typed at that shell.
            if (m_heldAfterAbort) {
                m_senderGone = true;
                m_host->RunPass();
            } else {
                Cancel(4);
            }
        } else if (m_state == FileOffered) {
            m_screen.AddError();
            OfferAgain();
        }
    }
}

void ZmodemTransfer::ProcessReceived(TermDataBuffer& buffer)
{
    if (m_state == Draining) {
        ProcessDraining(buffer);
        return;
    }
    if (m_cancelSeen && !IsFinished()) {
        if (DropCancelTail(buffer)) {
            m_host->KillTimer(kTimeoutTimer);
            RemoteCancel();
        }
        return;
    }
    if (m_senderGone) {
        KeepShellText(buffer);
        SetState(Failed);
        m_screen.End();
        return;
    }
    ReadFrames(buffer);
    if (m_state == Aborting) {
        // Only the end of what is held can be the shell's prompt.
        if (!m_inData && buffer.Unread() > kMostHeld)
            buffer.Read(nullptr, buffer.Unread() - kMostHeld);
        m_heldAfterAbort = buffer.Unread() > 0;
    }
    m_promptHeld = m_mode == 1 && m_state != Aborting && EndsInShellPrompt(buffer);
    WatchIdle();
}

// No receive state has a timer of its own: a sender that died without its
// cancel reaching us (lrzsz flushes the line as it exits, which on a pty
// can drop the CAN run) would leave the receiver waiting for ever.
void ZmodemTransfer::WatchIdle()
{
    bool waiting = m_mode == 1 && !IsFinished() && m_state != ReceiverFinishing && m_state != Aborting;
    if (waiting)
        m_host->SetTimer(kIdleTimer, m_options.receiveIdle);
    else
        m_host->KillTimer(kIdleTimer);
}

void ZmodemTransfer::OnIdle()
{
    if (m_mode != 1 || IsFinished() || m_state == ReceiverFinishing || m_state == Aborting)
        return;
    // The sender exited mid-file and the shell is back: a request or a
    // cancel now would be typed at that shell.
    if (m_promptHeld) {
        Tell(0xE10000A5, {"Zmodem"});
        Drain();
        m_drainHeld = true;
        return;
    }
    if (++m_idleRepeats >= 3) {
        Tell(0xE10000A5, {"Zmodem"});
        Cancel(1);
        return;
    }
    // A lost request is asked again, as the sender may be waiting for it;
    // a subpacket cut off is dropped until data comes from the count asked.
    if (m_state == PositionRequested || m_state == ReceivingData) {
        m_resync = m_inData || m_resync;
        m_inData = false;
        SendHex(ZRPOS, static_cast<uint32_t>(m_received));
    } else
        SendZrinit();
    m_host->SetTimer(kIdleTimer, m_options.receiveIdle);
}

void ZmodemTransfer::ReadFrames(TermDataBuffer& buffer)
{
    while (!IsFinished()) {
        if (m_state == ReceiverFinishing) {
            if (buffer.Unread() < 2) {
                m_host->SetTimer(kTimeoutTimer, 10000);
                return;
            }
            uint8_t o[2];
            buffer.PeekAt(0, &o[0]);
            buffer.PeekAt(1, &o[1]);
            if (o[0] == 'O' && o[1] == 'O')
                buffer.Read(nullptr, 2);
            m_host->KillTimer(kTimeoutTimer);
            SetState(Completed);
            m_screen.End();
            return;
        }
        if (m_inData) {
            if (!ReadData(buffer))
                return;
            continue;
        }
        int mark = buffer.ReadPosition();
        m_reader.SetWatchFallback(m_state == SenderReady);
        Header header;
        switch (m_reader.ReadHeader(buffer, &header)) {
        case ReadResult::Incomplete:
            // A header split across reads is read again whole. While aborting
            // the bytes may be the shell's, after the sender has exited.
            buffer.SetReadPosition(mark);
            return;
        case ReadResult::Cancelled:
            if (m_reader.FellBack()) {
                Cancel(4);
                Tell(0xA1000055);
            } else {
                RemoteCancel(buffer);
            }
            return;
        case ReadResult::BadEscape:
            if (m_state == Aborting) {
                buffer.SetReadPosition(buffer.ReadPosition() - 1);
                continue;
            }
            Fail(0xE1000011);
            return;
        case ReadResult::BadCrc:
        case ReadResult::TooLong:
            // An aborted sender is not asked again: it may have gone.
            if (m_state != Aborting) {
                m_screen.AddError();
                SendHex(ZNAK, 0);
            }
            continue;
        case ReadResult::Complete:
            if (!Dispatch(buffer, header)) {
                buffer.SetReadPosition(mark);
                return;
            }
            break;
        }
    }
}

bool ZmodemTransfer::Dispatch(TermDataBuffer& buffer, const Header& header)
{
    uint32_t value = header.value;
    // Only the sender's frames count as it answering: a line that echoes
    // sends our own requests back.
    switch (header.type) {
    case ZRQINIT: case ZSINIT: case ZFILE: case ZDATA: case ZEOF: case ZFIN: case ZCOMMAND:
        m_idleRepeats = 0;
        break;
    default:
        break;
    }
    switch (header.type) {
    case ZRQINIT:
        m_mode = 1;
        SendZrinit();
        SetState(ReceiverReady);
        break;
    case ZRINIT:
        m_mode = 2;
        CloseReceived();
        switch (m_state) {
        case FileOffered:
            // rz repeats ZRINIT when it reads our own ZRQINIT, and its answer
            // to the ZFILE is already on its way: offer again only if the
            // line stays quiet (a second ZFILE makes rz ask for data twice,
            // and the two restarts end in its cancel).
            m_host->SetTimer(kTimeoutTimer, kReofferWait);
            break;
        case SendingData:
            Cancel(4);
            break;
        case FileEnded:
            CloseSent();
            m_screen.SetDone();
            if (!m_uploads.empty())
                m_uploads.pop_front();
            OnReceiverReady(value);
            break;
        case SenderReady:
        case Failed:
            break;
        default:
            OnReceiverReady(value);
            break;
        }
        break;
    case ZSINIT:
        SendHex(ZACK, kRinitFlags);
        break;
    case ZACK:
        if (m_state == SendingData)
            RestartData(value);
        break;
    case ZFILE: {
        m_dataCrc32 = header.crc32;
        int mark = buffer.ReadPosition();
        uint8_t end;
        ReadResult r = m_reader.ReadSubpacket(buffer, m_dataCrc32, &m_packet, &end);
        if (r == ReadResult::Incomplete) {
            buffer.SetReadPosition(mark);
            return false;
        }
        if (r == ReadResult::Cancelled) {
            RemoteCancel();
        } else if (r == ReadResult::BadEscape) {
            Fail(0xE1000011);
        } else if (r != ReadResult::Complete) {
            m_screen.AddError();
            SendHex(ZNAK, 0);
        } else {
            ReceiveFileHeader(buffer, value);
        }
        break;
    }
    case ZSKIP:
        m_host->KillTimer(kTimeoutTimer);
        m_screen.PrintLine("\r\n" + m_sendName + " was skipped");
        CloseSent();
        if (!m_uploads.empty())
            m_uploads.pop_front();
        SendNextFile();
        break;
    case ZNAK:
        m_screen.AddError();
        switch (m_state) {
        case FileOffered:
            OfferAgain();
            break;
        case SendingData:
            RestartData(value);
            break;
        case PositionRequested:
            SendHex(ZRPOS, static_cast<uint32_t>(m_received));
            break;
        case FileEnded:
            SendHex(ZEOF, static_cast<uint32_t>(m_sendPosition));
            break;
        case ReceiverReady:
            SendZrinit();
            break;
        case Aborting:
            SendHex(ZABORT, 0);
            break;
        default:
            break;
        }
        break;
    case ZFIN:
        if (m_state == SenderFinishing) {
            m_host->Send("OO");
            SetState(Completed);
            m_screen.End();
        } else {
            if (!m_finSent) {
                m_finSent = true;
                SendHex(ZFIN, 0);
            }
            SetState(ReceiverFinishing);
        }
        break;
    case ZRPOS:
        if (m_state != FileOffered)
            m_screen.AddError();
        else
            m_host->KillTimer(kTimeoutTimer);
        RestartData(value);
        break;
    case ZDATA:
        if (m_mode != 1)
            break;
        if (m_state == PositionRequested)
            SetState(ReceivingData);
        if (value == static_cast<uint32_t>(m_received))
            m_resync = false;
        if (!m_resync) {
            m_dataCrc32 = header.crc32;
            m_inData = true;
        }
        break;
    case ZEOF:
        if (m_mode != 1)
            break;
        CloseReceived();
        m_received = 0;
        SendZrinit();
        SetState(ReceiverReady);
        break;
    case ZFERR:
        Tell(0xE100000A, {m_sendName});
        Cancel(1);
        break;
    case ZABORT:
        Cancel(1);
        break;
    case ZCOMMAND: {
        // Never run: shown and answered as done.
        int mark = buffer.ReadPosition();
        uint8_t end;
        ReadResult r = m_reader.ReadSubpacket(buffer, header.crc32, &m_packet, &end);
        if (r == ReadResult::Incomplete) {
            buffer.SetReadPosition(mark);
            return false;
        }
        std::string shown;
        for (char c : m_packet) {
            if (c == '\0')
                break;
            shown.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
        }
        m_screen.PrintLine("\nZCommand received (and ignored): " + shown);
        SendHex(ZCOMPL, 0);
        break;
    }
    default:
        Tell(0x610002A8, {std::to_string(header.type)});
        Cancel(4);
        break;
    }
    return true;
}

bool ZmodemTransfer::ReadData(TermDataBuffer& buffer)
{
    for (;;) {
        int mark = buffer.ReadPosition();
        uint8_t end = 0;
        ReadResult r = m_reader.ReadSubpacket(buffer, m_dataCrc32, &m_packet, &end);
        switch (r) {
        case ReadResult::Incomplete:
            buffer.SetReadPosition(mark);
            return false;
        case ReadResult::Cancelled:
            m_inData = false;
            RemoteCancel(buffer);
            return true;
        case ReadResult::BadEscape:
        case ReadResult::BadCrc:
        case ReadResult::TooLong:
            if (m_state == Aborting) {
                // The sender's last subpacket, cut off as it exited: what
                // follows its last ZDLE is the shell's (see OnTimer).
                m_inData = false;
                buffer.SetReadPosition(r == ReadResult::BadEscape ? buffer.ReadPosition() - 1 : mark);
                return true;
            }
            if (r == ReadResult::BadEscape) {
                m_inData = false;
                Fail(0xE1000011);
            } else {
                DataError(buffer);
            }
            return true;
        case ReadResult::Complete:
            break;
        }
        m_received += m_packet.size();
        m_idleRepeats = 0;
        if (m_recvFd >= 0 && m_state == ReceivingData) {
            std::string out;
            const std::string* data = &m_packet;
            if (m_newlines) {
                for (char c : m_packet) {
                    if (c == '\n')
                        out.push_back('\r');
                    out.push_back(c);
                }
                data = &out;
            }
            size_t done = 0;
            while (done < data->size()) {
                ssize_t n = write(m_recvFd, data->data() + done, data->size() - done);
                if (n <= 0) {
                    m_inData = false;
                    Fail(0xE10002AB);
                    return true;
                }
                done += static_cast<size_t>(n);
            }
            m_screen.Update(0, m_received, m_recvSize);
        }
        if ((end == ZCRCQ || end == ZCRCW) && m_state == ReceivingData)
            SendHex(ZACK, static_cast<uint32_t>(m_received));
        if (end == ZCRCE || end == ZCRCW) {
            m_inData = false;
            return true;
        }
    }
}

void ZmodemTransfer::DataError(TermDataBuffer& buffer)
{
    m_screen.AddError();
    m_resync = true;
    m_inData = false;
    int cans = 0;
    uint8_t b;
    while (buffer.ReadByte(&b)) {
        cans = b == 0x18 ? cans + 1 : 0;
        if (cans == 5) {
            RemoteCancel();
            return;
        }
    }
    if (m_state != Failed)
        SendHex(ZRPOS, static_cast<uint32_t>(m_received));
}

// --- receiving ---

void ZmodemTransfer::SendZrinit() { SendHex(ZRINIT, kRinitFlags | (m_options.crc32 ? kCanCrc32 : 0)); }

void ZmodemTransfer::SendSkip()
{
    SendHex(ZSKIP, m_options.crc32 ? kCanCrc32 : 0);
    SetState(FileEnded);
}

void ZmodemTransfer::ReceiveFileHeader(TermDataBuffer&, uint32_t flags)
{
    size_t nul = m_packet.find('\0');
    std::string name = m_packet.substr(0, nul);
    uint64_t size = 0, mtime = 0, mode = 0, serial = 0;
    if (nul != std::string::npos) {
        size_t at = nul + 1;
        if (ParseInfoField(m_packet, &at, 10, &size) && ParseInfoField(m_packet, &at, 8, &mtime) &&
            ParseInfoField(m_packet, &at, 8, &mode))
            ParseInfoField(m_packet, &at, 8, &serial);
    }
    if (size >= kFourGiB) {
        Tell(0x610002AA, {name});
        SendSkip();
        return;
    }
    switch (m_state) {
    case ReceivingData:
    case SenderFinishing:
    case ReceiverFinishing:
    case Completed:
        Cancel(4);
        return;
    case PositionRequested:
    case FileHeaderReceived:
        return;  // a repeat
    default:
        break;
    }
    SetState(FileHeaderReceived);
    m_recvName = name;
    m_recvSize = size;
    m_recvTime = static_cast<int64_t>(mtime);
    m_newlines = (flags >> 24) == 2;
    m_received = 0;
    std::string safe = SafeName(name);
    std::string shownName;
    for (unsigned char c : name)
        shownName.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    m_screen.SetFileName(shownName);
    m_screen.Update(0, 0, size);
    if (safe.empty()) {
        m_screen.PrintLine("\r\n" + TransferMessage(0x610002AF, {shownName}));
        SendSkip();
        return;
    }
    std::string folder = m_options.downloadFolder.empty() ? std::string(".") : m_options.downloadFolder;
    if (m_folderFd < 0)
        m_folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // One component inside the folder, never through a link.
    m_recvFd = m_folderFd < 0 ? -1 : CreateReceivedFile(m_folderFd, safe, 0666);
    m_recvPath = folder + (folder.back() == '/' ? "" : "/") + safe;
    if (m_recvFd < 0) {
        Tell(0x610002AE, {m_recvPath});
        Cancel(1);
        return;
    }
    if (size > 0) {
        SendHex(ZRPOS, 0);
        SetState(PositionRequested);
    } else {
        CloseReceived();
        SendSkip();
    }
}

void ZmodemTransfer::CloseReceived()
{
    if (m_recvFd < 0)
        return;
    CloseReceivedFile(&m_recvFd, m_recvTime);
    m_screen.SetDone();
}

// --- sending ---

void ZmodemTransfer::OnReceiverReady(uint32_t flags)
{
    SetState(SenderReady);
    m_peerCrc32 = (flags & kCanCrc32) != 0;
    m_escaping.escapeControl = (flags & kEscapeControl) != 0;
    if (!m_askedForUploads) {
        m_askedForUploads = true;
        m_host->ChooseUploads(&m_uploads, &m_options.uploadAscii);
        // The receiver ends with nothing: the user is told why.
        if (m_uploads.empty())
            Tell(0x61000306, {"Zmodem"});
    }
    SendNextFile();
}

void ZmodemTransfer::SendNextFile()
{
    while (!m_uploads.empty() && m_sendFd < 0) {
        if (OfferFile(m_uploads.front()))
            return;
        m_uploads.pop_front();
    }
    if (m_uploads.empty()) {
        if (!m_finSent) {
            m_finSent = true;
            SendHex(ZFIN, 0);
        }
        SetState(SenderFinishing);
    }
}

bool ZmodemTransfer::OfferFile(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Tell(0xE10000D0, {path});
        return false;
    }
    struct stat st;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    uint64_t size = regular ? static_cast<uint64_t>(st.st_size) : 0;
    if (size >= kFourGiB) {
        close(fd);
        Tell(0x610002AA, {path});
        return false;
    }
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (name.size() > 1 && name.back() == '.')
        name.pop_back();
    if (m_options.lowerCaps) {
        std::string upper = name, lower = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == upper)
            name = lower;
    }
    if (name.size() > 1023)
        name.resize(1023);
    m_sendFd = fd;
    m_sendName = name;
    m_sendSize = size;
    m_sendPosition = 0;
    m_screen.SetFileName(name);
    m_screen.Update(0, 0, size);
    if (!regular)
        Tell(0x610002AC);
    SendBinary(ZFILE, m_options.uploadAscii ? 0x02060000 : 0x00060000);
    char fields[128];
    std::snprintf(fields, sizeof fields, "%" PRIu64 " %llo %o 0 %zu %" PRIu64, size,
                  static_cast<unsigned long long>(regular ? st.st_mtime : 0), regular ? st.st_mode : 0u,
                  m_uploads.size() + 1, size);
    std::string info = name;
    info.push_back('\0');
    info += fields;
    info.push_back('\0');
    SendSubpacket(reinterpret_cast<const uint8_t*>(info.data()), info.size(), ZCRCW);
    SetState(FileOffered);
    return true;
}

void ZmodemTransfer::OfferAgain()
{
    CloseSent();
    if (!m_uploads.empty() && !OfferFile(m_uploads.front())) {
        m_uploads.pop_front();
        SendNextFile();
    }
}

void ZmodemTransfer::RestartData(uint32_t position)
{
    if (m_state == Aborting || m_state == Failed || m_sendFd < 0)
        return;
    m_sendPosition = position;
    SendBinary(ZDATA, position);
    SetState(SendingData);
    OnCanSend();
}

void ZmodemTransfer::OnCanSend()
{
    // A read of the file goes out as one write of several subpackets: a
    // write per subpacket made the sender half as fast as the line.
    uint8_t chunk[kSendBatch];
    std::string out;
    SubpacketWriter writer(m_dataCrc32, m_escaping);
    // Without "Force 1024", a subpacket ends once its escaped form reaches 1023 bytes.
    size_t limit = m_options.force1024 ? SIZE_MAX : 1023;
    while (m_state == SendingData && m_host->CanSend()) {
        size_t got = 0;
        if (m_sendPosition < m_sendSize) {
            ssize_t n = pread(m_sendFd, chunk, sizeof chunk, static_cast<off_t>(m_sendPosition));
            if (n <= 0) {
                Fail(0xE10002A9);
                return;
            }
            got = static_cast<size_t>(n);
        }
        out.clear();
        size_t at = 0;
        do {
            size_t n = writer.Append(chunk + at, std::min<size_t>(got - at, 1024), limit, &out);
            bool last = m_sendPosition + at + n >= m_sendSize;
            writer.End(last ? ZCRCE : ZCRCG, &out);
            at += n;
        } while (at < got);
        m_sendPosition += at;
        bool last = m_sendPosition >= m_sendSize;
        if (last)
            out += HexHeader(ZEOF, static_cast<uint32_t>(m_sendPosition));
        m_host->Send(out);
        m_screen.Update(0, m_sendPosition, m_sendSize);
        if (last)
            SetState(FileEnded);
    }
}

void ZmodemTransfer::CloseSent()
{
    if (m_sendFd < 0)
        return;
    close(m_sendFd);
    m_sendFd = -1;
}

}  // namespace Halyard
