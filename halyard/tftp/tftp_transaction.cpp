/*
 * Runs a single TFTP transfer from its first packet to the closing of its file. Start binds a
 * socket, opens the file and sends the first packet; after that OnReadFrom checks each datagram
 * and hands the expected kind to OnBlock, which stores or sends the next block. SendPacket
 * remembers what was sent last, so that CheckTimeout or an unexpected block number can repeat it.
 * One receive is posted at a time, which keeps the blocks in step. Failures, the timer and the
 * final ACK lead to Close, which runs OnClosed and leaves the server's list.
 */
#include "halyard/tftp/tftp_transaction.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include "foundation/addresses/address_factory.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/runtime/threaded_selector.h"
#include "halyard/tftp/tftp_server.h"
#include "net/net_status.h"

namespace Halyard {

namespace {

// Larger than a full DATA packet (4 bytes of header and 512 of data), so an oversized block
// arrives with its excess and the length check in OnBlock can reject it.
const uint32_t kReceiveSize = 4096;
// The count is tested with <= before it is raised, so counts 0 to 5 pass: one packet is repeated
// up to six times before the transaction closes.
const uint32_t kMaxRetries = 5;
// Cookie 1: the transaction closes once this packet has left.
const uint32_t kCookieLast = 1;

const uint32_t kMsgBindFailed = 0xE100008E;
const uint32_t kMsgStarted = 0x6100008F;
const uint32_t kMsgReadError = 0xE1000090;
const uint32_t kMsgWriteError = 0xE1000092;
const uint32_t kMsgPeerError = 0xE100008C;
const uint32_t kMsgWrongBlock = 0xE1000093;
const uint32_t kMsgReceiveFailed = 0xE1000094;
const uint32_t kMsgCreateFailed = 0xE1000095;
const uint32_t kMsgFileWriteError = 0xE1000096;
const uint32_t kMsgFinishedReceiving = 0x61000097;
const uint32_t kMsgPartialDeleted = 0xE1000098;
const uint32_t kMsgOpenFailed = 0xE1000099;
const uint32_t kMsgFileReadError = 0xE100009A;
const uint32_t kMsgFinishedSending = 0x6100009B;
const uint32_t kMsgSendFailed = 0xE100009C;

// The monotonic clock keeps deadlines right when the system time is changed. 12 s and 345678901 ns
// give 12345.
uint64_t ClockMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

}  // namespace

// The deadline starts at 0, so CheckTimeout passes over the transaction until Start has sent the
// first packet.
TftpTransaction::TftpTransaction(TftpServer* server, IInternetAddress* peer, const VString& folder,
                                 const VString& fileName, uint16_t expectedOpcode)
    : m_folder(folder), m_fileName(fileName), m_peer(AddRefPointer(peer)), m_server(AddRefPointer(server)),
      m_retryCount(0), m_expectedOpcode(expectedOpcode), m_deadline(0)
{
}

TftpTransaction::~TftpTransaction() = default;

uint32_t TftpTransaction::QueryInterface(const IID& iid, void** out)
{
    if (iid == IID_IReadFromSocketSink)
        return AnswerQueryInterface(this, static_cast<IReadFromSocketSink*>(this), out);
    return VUnknown<TftpDatagramSink>::QueryInterface(iid, out);
}

VString TftpTransaction::GetPeerHost() const
{
    return m_peer->ToText(false);
}

VString TftpTransaction::GetPeerText() const
{
    return m_peer->ToText(true);
}

void TftpTransaction::Log(IReportMessageParams& message)
{
    m_server->Log(message, GetPeerText().GetString());
}

// Goes around SendPacket, so an ERROR packet never becomes the last packet and is not
// retransmitted. With kCookieLast, OnWrite closes the transaction once the packet has left.
void TftpTransaction::SendError(IInternetAddress* address, IReportMessageParams& message, uint32_t cookie)
{
    ScopedLock lock(&m_lock);
    VUnknownPointer<ISocket> socket = m_socket;
    lock.Unlock();
    SendTftpError(socket, address, message, cookie);
}

// The port counts too: a client repeating its request from the same port matches, while the same
// file requested from another port is a separate transfer.
bool TftpTransaction::IsSameRequest(TftpTransaction* other)
{
    return other && m_peer->Equals(other->m_peer) && m_peer->GetPort() == other->m_peer->GetPort() &&
           m_fileName == other->m_fileName && m_folder == other->m_folder && IsSend() == other->IsSend();
}

void TftpTransaction::Start()
{
    VUnknownPointer<TftpTransaction> self = AddRefPointer(this);
    VUnknownPointer<IInternetAddress> local(CreateAddress(AF_INET));
    local->SetSocketType(SOCK_DGRAM);
    local->SetProtocol(IPPROTO_UDP);
    VUnknownPointer<ISocket> socket(CreatePollThreadSocket());
    uint32_t status;
    {
        ScopedLock lock(&m_lock);
        // Stored before Create and Bind, because Close returns early without a socket: after a
        // failure here it must still get as far as RemoveTransaction.
        m_socket = socket;
        status = socket->Create(local);
        if (status == 0) {
            socket->SetSink(this);
            socket->SetInheritable(false);
            status = socket->Bind(0, local);
        }
    }
    if (status != 0) {
        VReportMessageParams failed(kMsgBindFailed);
        failed.AddArgument(StatusText(status).GetString());
        Log(failed);
        Close();
        return;
    }
    // No Close here: OpenFile has already sent the ERROR packet, and its write completion closes
    // the transaction. Closing at once could cut that packet off.
    if (!OpenFile())
        return;
    VReportMessageParams started(kMsgStarted);
    started.AddArgument(m_fileName.GetString());
    Log(started);
    SendFirst();
    SetDeadline();
    // OnReadFrom posts the buffer it is given again, so this allocation serves the whole transfer.
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(kReceiveSize));
    PostReceive(buffer);
}

void TftpTransaction::PostReceive(IBuffer* buffer)
{
    ScopedLock lock(&m_lock);
    VUnknownPointer<ISocket> socket = m_socket;
    lock.Unlock();
    if (socket)
        socket->ReadFrom(0, buffer);
}

void TftpTransaction::Close()
{
    // Leaving the server's list may drop the last outside reference; this one keeps the object
    // alive until the method returns.
    VUnknownPointer<TftpTransaction> self = AddRefPointer(this);
    ScopedLock lock(&m_lock);
    m_deadline = 0;
    // Taking the socket out under the lock lets just one caller go on. A second Close, from the
    // timer or a completion, finds it empty and returns, so OnClosed runs once.
    VUnknownPointer<ISocket> socket = std::move(m_socket);
    lock.Unlock();
    if (!socket)
        return;
    socket->Shutdown(SHUT_RDWR);
    socket->Close();
    socket.Reset();
    OnClosed();
    m_server->RemoveTransaction(this);
}

void TftpTransaction::SetDeadline()
{
    ScopedLock lock(&m_lock);
    m_deadline = ClockMs() + m_server->GetTimings().retransmitMs;
}

bool TftpTransaction::RetransmissionAllowed()
{
    ScopedLock lock(&m_lock);
    return m_retryCount <= kMaxRetries && m_socket;
}

// A finished receiver is not closed by its last block but here, one interval later, so that it can
// still repeat the final ACK if that was lost.
void TftpTransaction::CheckTimeout()
{
    VUnknownPointer<TftpTransaction> self = AddRefPointer(this);
    {
        ScopedLock lock(&m_lock);
        if (m_deadline == 0 || ClockMs() < m_deadline)
            return;
    }
    if (!IsFinished() && RetransmissionAllowed()) {
        RetransmitOrClose();
        SetDeadline();
    } else {
        Close();
    }
}

// The timer and wrong block numbers share one retry count, so a peer that keeps repeating old
// blocks also uses it up. The limit is tested again here because the lock was free since the
// caller's check.
void TftpTransaction::RetransmitOrClose()
{
    ScopedLock lock(&m_lock);
    if (m_retryCount > kMaxRetries || !m_socket || !m_lastPacket) {
        lock.Unlock();
        Close();
        return;
    }
    m_retryCount++;
    VUnknownPointer<ISocket> socket = m_socket;
    VUnknownPointer<IBuffer> packet = m_lastPacket;
    lock.Unlock();
    socket->WriteTo(0, m_peer, packet);
}

void TftpTransaction::SendPacket(IBuffer* packet)
{
    ScopedLock lock(&m_lock);
    m_lastPacket = AddRefPointer(packet);
    // A new packet means the transfer has advanced, so the limit applies to each packet and not to
    // the whole file.
    m_retryCount = 0;
    VUnknownPointer<ISocket> socket = m_socket;
    lock.Unlock();
    if (socket)
        socket->WriteTo(0, m_peer, packet);
}

void TftpTransaction::FinishFile(bool finished, uint32_t success, uint32_t failure)
{
    {
        ScopedLock lock(&m_lock);
        // Makes the result logged once: after the last block has closed the file, the later call
        // from OnClosed ends here. A file that never opened logs no result either.
        if (!m_file.IsOpen())
            return;
        m_file.Close();
    }
    VReportMessageParams message(finished ? success : failure);
    message.AddArgument(m_fileName.GetString());
    message.AddArgument(GetPeerText().GetString());
    Log(message);
}

void TftpTransaction::FailWithSystemError(uint32_t code, int error)
{
    VReportMessageParams system{uint32_t(error)};
    VReportMessageParams logged(code);
    logged.AddArgument(m_fileName.GetString());
    logged.AddArgument(GetPeerText().GetString());
    logged.AddArgument(system.GetOneLineTextTrimmed());
    Log(logged);
    SendError(m_peer, system, kCookieLast);
}

void TftpTransaction::LogWrongBlock(uint16_t received, uint16_t expected)
{
    VReportMessageParams wrong(kMsgWrongBlock);
    wrong.AddArgument(m_fileName.GetString());
    wrong.AddArgument(GetPeerText().GetString());
    wrong.AddFormattedArgument("%1!u!", received);
    wrong.AddFormattedArgument("%1!u!", expected);
    Log(wrong);
}

void TftpTransaction::Malformed(IInternetAddress* sender)
{
    VReportMessageParams malformed(kMsgTftpMalformed);
    malformed.AddArgument(sender->ToText(true).GetString());
    Log(malformed);
    SendError(sender, malformed, kCookieLast);
}

// A successful write of an ordinary packet needs no action; the peer's answer or the timer moves
// the transfer on.
void TftpTransaction::OnWrite(uint32_t cookie, uint32_t status, IBuffer*, uint32_t)
{
    if (status == 0) {
        if (cookie == kCookieLast)
            Close();
        return;
    }
    if (IsClosedStatus(status))
        return;
    VReportMessageParams failed(kMsgWriteError);
    failed.AddArgument(StatusText(status).GetString());
    Log(failed);
    Close();
}

void TftpTransaction::OnReadFrom(uint32_t, uint32_t status, IBuffer* buffer, IInternetAddress* source, uint32_t)
{
    if (IsClosedStatus(status))
        return;
    VUnknownPointer<TftpTransaction> self = AddRefPointer(this);
    if (status != 0 || !source) {
        VReportMessageParams failed(kMsgReadError);
        failed.AddArgument(StatusText(status).GetString());
        Log(failed);
        Close();
        return;
    }
    // A transfer is identified by both address and port. A stranger gets an error with cookie 0,
    // so the transfer goes on, and the deadline stays as it was, so stray datagrams cannot delay a
    // retransmission.
    if (!m_peer->Equals(source) || m_peer->GetPort() != source->GetPort()) {
        VReportMessageParams unknown(kMsgTftpUnknownTransferId);
        Log(unknown);
        SendError(source, unknown, 0);
        PostReceive(buffer);
        return;
    }
    TftpTransferPacket packet;
    if (ParseTftpTransferPacket(buffer->GetData(), buffer->GetDataLength(), packet) != TftpParse::kOk) {
        Malformed(source);
        return;
    }
    // Ends the transfer without a reply; an ERROR packet is not acknowledged in TFTP.
    if (packet.opcode == kTftpError) {
        VReportMessageParams peerError(kMsgPeerError);
        peerError.AddArgument(GetPeerText().GetString());
        peerError.AddFormattedArgument("%1!u!", packet.number);
        peerError.AddArgument(packet.message.GetString());
        Log(peerError);
        Close();
        return;
    }
    if (packet.opcode != m_expectedOpcode) {
        VReportMessageParams illegal(kMsgTftpIllegalOperation);
        Log(illegal);
        SendError(m_peer, illegal, kCookieLast);
        return;
    }
    // True can also follow a Close inside RetransmitOrClose; PostReceive then finds no socket and
    // does nothing.
    if (OnBlock(packet, packet.number)) {
        SetDeadline();
        PostReceive(buffer);
    }
}

TftpReceiveTransaction::TftpReceiveTransaction(TftpServer* server, IInternetAddress* peer, const VString& folder,
                                               const VString& fileName)
    : TftpTransaction(server, peer, folder, fileName, kTftpData), m_finished(false), m_nextBlock(0)
{
}

bool TftpReceiveTransaction::OpenFile()
{
    bool opened;
    int error;
    {
        ScopedLock lock(&m_lock);
        // Created only when new, never through a link, and never outside
        // the upload folder.
        opened = m_file.OpenBeneath(m_folder.GetString(), m_fileName.GetString(), kAccessWrite, kCreateNew);
        // Saved at once, since unlocking and logging may change errno.
        error = errno;
    }
    if (!opened)
        FailWithSystemError(kMsgCreateFailed, error);
    return opened;
}

void TftpReceiveTransaction::SendAck(uint16_t block)
{
    VUnknownPointer<IBuffer> ack(BuildTftpAck(block));
    SendPacket(ack);
}

void TftpReceiveTransaction::SendFirst()
{
    // ACK 0 accepts the write request, and the peer answers with DATA 1. No receive is posted yet,
    // so m_nextBlock can be set after sending.
    SendAck(0);
    ScopedLock lock(&m_lock);
    m_nextBlock = 1;
}

bool TftpReceiveTransaction::IsFinished()
{
    ScopedLock lock(&m_lock);
    return m_finished;
}

bool TftpReceiveTransaction::OnBlock(const TftpTransferPacket& packet, uint16_t block)
{
    ScopedLock lock(&m_lock);
    uint16_t expected = m_nextBlock;
    bool finished = m_finished;
    lock.Unlock();
    if (block != expected || finished) {
        // After the last block only its repeat is answered, with the final ACK again.
        LogWrongBlock(block, expected);
        // With block 5 expected, a second block 4 suggests that ACK 4 was lost: nothing is written
        // again, and ACK 4 goes out once more.
        RetransmitOrClose();
        return true;
    }
    if (packet.dataLength > kTftpBlockSize) {
        VReportMessageParams failed(kMsgReceiveFailed);
        failed.AddArgument(m_fileName.GetString());
        failed.AddArgument(GetPeerText().GetString());
        failed.AddArgument(StatusText(kMsgTftpIllegalOperation).GetString());
        Log(failed);
        VReportMessageParams illegal(kMsgTftpIllegalOperation);
        SendError(GetPeer(), illegal, 1);
        return false;
    }
    // A file whose size is a multiple of 512 ends with an empty block, which has nothing to write
    // but is still acknowledged.
    if (packet.dataLength > 0) {
        lock.Lock();
        int written = 0;
        bool ok = m_file.Write(packet.data, packet.dataLength, &written) && uint32_t(written) == packet.dataLength;
        int error = errno;
        lock.Unlock();
        if (!ok) {
            // A short write also counts as failure and need not set errno; when that is 0, the
            // peer is told the disk is full.
            FailWithSystemError(kMsgFileWriteError, error ? error : ENOSPC);
            return false;
        }
    }
    // Sent only after the write succeeded, since the peer may discard a block once it is
    // acknowledged.
    SendAck(block);
    lock.Lock();
    // Wraps from 65535 to 0, so a longer file continues if the peer wraps the same way.
    m_nextBlock = uint16_t(block + 1);
    // A block under 512 bytes is the last: 1100 bytes arrive as 512, 512 and 76. The file is
    // closed now, while the socket stays open for repeats.
    if (packet.dataLength < kTftpBlockSize) {
        m_finished = true;
        lock.Unlock();
        FinishFile(true, kMsgFinishedReceiving, kMsgPartialDeleted);
    }
    return true;
}

void TftpReceiveTransaction::OnClosed()
{
    ScopedLock lock(&m_lock);
    bool finished = m_finished;
    // Read before FinishFile closes the file. When creation failed because the name existed, this
    // is false and the existing file is not deleted.
    bool open = m_file.IsOpen();
    VString path = m_file.GetPath();
    lock.Unlock();
    FinishFile(finished, kMsgFinishedReceiving, kMsgPartialDeleted);
    if (!finished && open)
        DeleteFile(path.GetString());
}

TftpSendTransaction::TftpSendTransaction(TftpServer* server, IInternetAddress* peer, const VString& folder,
                                         const VString& fileName)
    : TftpTransaction(server, peer, folder, fileName, kTftpAck), m_lastBlockSent(false), m_finished(false),
      m_block(1)
{
}

bool TftpSendTransaction::OpenFile()
{
    bool opened;
    int error;
    {
        ScopedLock lock(&m_lock);
        m_file.SetShareMode(kShareRead);
        opened = m_file.OpenBeneath(m_folder.GetString(), m_fileName.GetString(), kAccessRead, kOpenExisting);
        error = errno;
    }
    if (!opened)
        FailWithSystemError(kMsgOpenFailed, error);
    return opened;
}

bool TftpSendTransaction::SendNextBlock()
{
    uint8_t data[kTftpBlockSize];
    ScopedLock lock(&m_lock);
    int count = 0;
    bool ok = m_file.Read(data, kTftpBlockSize, &count);
    int error = errno;
    uint16_t block = m_block;
    // 1024 bytes go out as 512, 512 and an empty block 3, because only a short block tells the
    // peer that the file has ended. An empty file is one empty block.
    if (ok)
        m_lastBlockSent = uint32_t(count) < kTftpBlockSize;
    lock.Unlock();
    if (!ok) {
        FailWithSystemError(kMsgFileReadError, error);
        return false;
    }
    VUnknownPointer<IBuffer> packet(BuildTftpData(block, data, uint32_t(count)));
    SendPacket(packet);
    return true;
}

void TftpSendTransaction::SendFirst()
{
    SendNextBlock();
}

bool TftpSendTransaction::IsFinished()
{
    ScopedLock lock(&m_lock);
    return m_finished;
}

bool TftpSendTransaction::OnBlock(const TftpTransferPacket&, uint16_t block)
{
    ScopedLock lock(&m_lock);
    uint16_t current = m_block;
    // An ACK for another block does not advance the file; the current block is sent again from
    // m_lastPacket, without a new read.
    if (block != current) {
        lock.Unlock();
        LogWrongBlock(block, current);
        RetransmitOrClose();
        return true;
    }
    if (m_lastBlockSent) {
        // Set before Close, because OnClosed uses it to choose between the success and failure
        // messages.
        m_finished = true;
        lock.Unlock();
        Close();
        return false;
    }
    m_block = uint16_t(current + 1);
    lock.Unlock();
    return SendNextBlock();
}

// A transfer closed before its final ACK is logged as failed, even if every block had been sent.
void TftpSendTransaction::OnClosed()
{
    FinishFile(IsFinished(), kMsgFinishedSending, kMsgSendFailed);
}

}  // namespace Halyard
