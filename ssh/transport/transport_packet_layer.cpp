// The binary packet protocol (RFC 4253 section 6): send queues, sealing,
// write buffers, the receive ring, framing, decryption and MAC checks.
#include <cstring>

#include "foundation/text/hex_dump.h"
#include "foundation/base/wipe.h"
#include "foundation/runtime/scoped_lock.h"
#include "ssh/crypto/ciphers.h"
#include "ssh/crypto/compression.h"
#include "ssh/kex/kex_framework.h"
#include "ssh/library_settings.h"
#include "ssh/crypto/macs.h"
#include "config/crypto/random_source.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport.h"
#include "ssh/transport/transport_errors.h"

namespace SSH2 {

namespace {

// A status equal to one of these two counts, like 0, as an ordinary end of the connection: the
// transport closes without an error. Other values go through MakeReportMessage and are passed to
// CloseTransport.
const uint32_t kStatusNetNameDeleted = 0xE10C0004;
const uint32_t kStatusCancelled = 0xE10C0009;

bool IsCleanStatus(uint32_t status)
{
    return status == 0 || status == kStatusNetNameDeleted || status == kStatusCancelled;
}

}  // namespace

// ---- Sending

void Transport::SendPacket(SSHPacket* packet)
{
    VUnknownPointer<SSHPacket> owned(packet);  // the caller's, dropped once closing
    {
        ScopedLock guard(m_lock);
        if (m_state <= STATE_SEND_DISCONNECT) {
            guard.Unlock();
            return;
        }
        // Only ordinary packets move the activity time; SendKexPacket leaves it alone.
        m_lastActivity = CurrentFileTime();
        // Detach passes the reference on to the queue. On the early return above, owned still
        // holds it and releases the packet.
        m_normalQueue.AddTail(owned.Detach());
    }
    Pump();
}

void Transport::SendKexPacket(SSHPacket* packet)
{
    VUnknownPointer<SSHPacket> owned(packet);  // the caller's, dropped once closed
    {
        ScopedLock guard(m_lock);
        if (m_state <= STATE_CLOSING) {
            guard.Unlock();
            return;
        }
        // FillWriteBuffer empties this queue before the normal one and does not test m_hold for
        // it, so key exchange messages go out while ordinary packets are held back.
        m_kexQueue.AddTail(owned.Detach());
    }
    Pump();
}

// Batches nest by count. While m_batch is above zero, FlushTest writes a buffer only when it has
// less than one cipher block of room left; smaller amounts wait for the EndBatch that brings the
// count back to zero.
void Transport::BeginBatch()
{
    AtomicIncrement(&m_batch);
}

void Transport::EndBatch()
{
    if (AtomicDecrement(&m_batch) > 0)
        return;
    // The turn-end writers run first, so that what they send joins the buffer written just below.
    // m_lock is not yet held here, since those writers may send packets and Pump takes the lock.
    CallBeforeWriters();
    ScopedLock guard(m_lock);
    if (m_writeBuffer && m_writeBuffer->GetDataLength() > 0 && m_writesOutstanding < 2)
        WriteCurrentBuffer();
}

void Transport::OnTurnEnd()
{
    // The writers held before ours have run: what they sent is in the buffer.
    ScopedLock guard(m_lock);
    // With a batch open nothing is written here, because the outermost EndBatch does it. Two
    // writes in flight also stop it; OnWrite then pumps again when one of them completes.
    if (m_batch <= 0 && m_writeBuffer && m_writeBuffer->GetDataLength() > 0 && m_writesOutstanding < 2)
        WriteCurrentBuffer();
}

bool Transport::CallBeforeWrite(ITurnEndWriter* writer)
{
    {
        ScopedLock guard(m_lock);
        if (m_state <= STATE_SEND_DISCONNECT)
            return false;
    }
    // The pass end calls the writer before our own write; while it runs, a
    // writer asking again sends at once, into that write.
    return WriteAtTurnEnd(writer, TurnEndPhase::kBeforeWrites);
}

// The local Batch raises m_batch for as long as the writers run, so a Pump they cause adds to the
// buffer instead of sending each packet on its own. Its destructor lowers the count without
// writing: the write is left to the caller, EndBatch.
void Transport::CallBeforeWriters()
{
    // Their packets stay in the buffer for the one write that follows.
    struct Batch {
        Transport* transport;
        explicit Batch(Transport* t) : transport(t) { AtomicIncrement(&transport->m_batch); }
        ~Batch() { AtomicDecrement(&transport->m_batch); }
    } batch(this);
    EndTurnNow(TurnEndPhase::kBeforeWrites);
}

// Lowers the caller's size and never raises it. The limit matters only with a compressor, since
// SealPacket then has to fit the compressed form of a packet into the one reused
// m_compressionPacket.
void Transport::ClampPacketSize(uint32_t* size)
{
    ScopedLock guard(m_lock);
    if (m_compressor && *size > (uint32_t)kCompressionPacketSize)
        *size = kCompressionPacketSize;
}

// Moves queued packets into the write buffer and writes it, in turns, until nothing is left to
// fill or FlushTest decides to wait. Callers must not hold m_lock through a guard of their own.
void Transport::Pump()
{
    ScopedLock guard(m_lock);
    if (m_state < STATE_ALMOST_CLOSED || !m_socket || m_pumping)
        return;
    // Writing releases m_lock, so another thread or a nested call can get here in the middle of
    // the loop. The flag sends it back at once. Two loops would otherwise interleave their use of
    // m_sending and the cipher state. What was queued meanwhile is found on the next pass, because
    // FlushTest returns true after each write.
    m_pumping = true;
    for (;;) {
        VReportMessageParams error;
        int filled = FillWriteBuffer(error);
        if (filled < 0) {
            m_pumping = false;
            // CloseTransport is called without the lock, and m_pumping is already cleared, so the
            // closing steps are not turned away by the flag.
            guard.Unlock();
            CloseTransport(false, &error);
            return;
        }
        if (filled == 0 || !m_socket)
            break;
        if (!FlushTest())
            break;
    }
    m_pumping = false;
}

// Writes the buffer when the batching rule allows it; true when it did.
bool Transport::FlushTest()
{
    if (!m_writeBuffer || m_writeBuffer->GetDataLength() == 0)
        return false;
    // Three outcomes are possible. With no batch and fewer than two writes in flight, the buffer
    // goes out now or at the end of the turn. Otherwise it goes out only when full and while
    // m_writesOutstanding is below m_writeLimit. In the remaining case it stays and keeps filling.
    if (m_batch <= 0 && m_writesOutstanding < 2) {
        // The packets of one pass of the event loop go out together at its
        // end, unless more are waiting than the buffer holds.
        if (m_normalQueue.GetCount() == 0 && m_kexQueue.GetCount() == 0 && !m_sending &&
            WriteAtTurnEnd(static_cast<ITurnEndWriter*>(this)))
            return false;
        WriteCurrentBuffer();
        return true;
    }
    if (m_writesOutstanding >= m_writeLimit)
        return false;
    unsigned block = m_sendCipher->GetBlockSize();
    // Full means that not even one more cipher block fits. With a block of 16 and 10 bytes free,
    // FillWriteBuffer could add nothing, so waiting longer gains nothing.
    if (m_writeBuffer->GetCapacity() - m_writeBuffer->GetDataLength() < block) {
        WriteCurrentBuffer();
        return true;
    }
    return false;
}

void Transport::WriteCurrentBuffer()
{
    // The buffer is taken out of m_writeBuffer before the lock is released, so packets sealed
    // during the write go to a different buffer. Without a socket its bytes are dropped with it.
    VUnknownPointer<IBuffer> buffer = std::move(m_writeBuffer);
    VUnknownPointer<ISocket> socket = m_socket;
    if (!buffer || !socket)
        return;
    if (WriteNowIfIdle(socket, buffer))
        return;
    // Counted before the lock is released, because OnWrite may run, and lower the count again,
    // before Write has returned.
    m_writesOutstanding++;
    // The caller's guard holds m_lock at this point. It is released around the socket call and
    // taken again, so members read before this call may have changed after it.
    m_lock->Unlock();
    socket->Write(0, buffer);
    m_lock->Lock();
}

// With no write in flight the buffer goes to the wire in this call, not
// after whatever the event loop runs first. Only while connected and short
// of the rekey limit: the steps a completion takes (a rekey, the shutdown
// of a closing transport) then have nothing to do.
bool Transport::WriteNowIfIdle(ISocket* socket, IBuffer* buffer)
{
    uint32_t length = buffer->GetDataLength();
    // A limit of 0 switches the rekey test off. Otherwise a write that would reach the limit is
    // refused here: with a limit of 1000 and 900 bytes counted, a buffer of 100 takes the ordinary
    // Write, whose completion calls TestRekey.
    uint64_t limit = GetRekeyLimit();
    if (m_writesOutstanding != 0 || m_state != STATE_CONNECTION ||
        (limit != 0 && m_rekeyCounter + length >= limit))
        return false;
    IImmediateWrite* immediate = AsImmediateWrite(socket);
    if (!immediate)
        return false;
    m_writesOutstanding++;
    m_lock->Unlock();
    bool written = immediate->WriteNow(0, buffer);
    m_lock->Lock();
    // True tells the caller that the buffer has been dealt with, not that it is on the wire.
    // m_writesOutstanding stays raised here until OnWrite lowers it; returning false would make
    // WriteCurrentBuffer write the same bytes twice.
    if (!written)
        return true;   // queued: OnWrite follows as for Write
    NoteWriteDone(buffer, length);
    return true;
}

// Does the accounting for one finished write, from OnWrite or directly from WriteNowIfIdle. m_lock
// must be held.
void Transport::NoteWriteDone(IBuffer* buffer, uint32_t written)
{
    if (m_writesOutstanding)
        m_writesOutstanding--;
    m_bytesSent += written;
    m_rekeyCounter += written;
    // The finished buffer is reused for the next packets, but only if no new one has been started
    // and its size still equals m_writeBufferSize. A buffer of another size is let go.
    if (!m_writeBuffer && buffer && buffer->GetCapacity() == m_writeBufferSize) {
        buffer->SetDataLength(0);
        m_writeBuffer = AddRefPointer(buffer);
    }
}

// Padding is cut from the end of a pool of random bytes, which saves a call to the random source
// for each packet. With 10 bytes left and 12 wanted, the whole pool is refilled and its last 12
// bytes are used. A request larger than the pool goes straight to the source. False means that no
// random bytes could be had.
bool Transport::TakePaddingBytes(unsigned char* out, unsigned n)
{
    if (n > m_paddingLeft) {
        VUnknownPointer<IRandomSource> source(GetSharedRandomSource());
        if (!source)
            return false;
        if (n > sizeof m_paddingPool)
            return source->GetBytes(out, n);
        if (!source->GetBytes(m_paddingPool, sizeof m_paddingPool))
            return false;
        m_paddingLeft = sizeof m_paddingPool;
    }
    // Each byte is handed out once and then wiped.
    m_paddingLeft -= n;
    memcpy(out, m_paddingPool + m_paddingLeft, n);
    WipeBytes(m_paddingPool + m_paddingLeft, n);
    return true;
}

// Turns a queued message into its final plaintext: compressed if that is active, padded, with its
// header set and its MAC computed into m_sendMacValue. Encryption comes later, in FillWriteBuffer.
// On false, an error with a code makes Pump close the transport, while an empty one means that the
// disconnect has already been started.
bool Transport::SealPacket(VUnknownPointer<SSHPacket>& packet, VReportMessageParams& error)
{
    packet->PrepareForSend();
    if (m_compressor && !m_compressor->IsDelayed()) {
        SSHPacket* compressed = m_compressionPacket;
        unsigned char type = 0;
        packet->SetReadPosition(5);
        packet->GetMessageType(type);
        compressed->SetLength(0);
        compressed->SetReadPosition(0);
        compressed->BeginMessage(type);
        // Only the 5 header bytes, 4 of packet length and 1 of padding length, are kept in front.
        // The compressed payload starts right after them, just as the input is read from offset 5.
        compressed->SetLength(5);
        int n = m_compressor->Compress(compressed->WritePointer(), (unsigned)compressed->FreeSpace(),
                                       packet->GetPointerAt(5), (unsigned)(packet->GetLength() - 5));
        int flushed = n < 0 ? -1 : 0;
        if (n >= 0) {
            compressed->SetLength(compressed->GetLength() + n);
            // Flush brings out what the compressor still holds, so that the peer can inflate this
            // packet without waiting for the next one.
            flushed = m_compressor->Flush(compressed->WritePointer(), (unsigned)compressed->FreeSpace());
            if (flushed >= 0)
                compressed->SetLength(compressed->GetLength() + flushed);
        }
        // The compressed copy takes the place of the original from here on, so the original is
        // told now that it was sent.
        packet->NotifySent();
        packet = AddRefPointer(compressed);
        if (n < 0 || flushed < 0) {
            // Closing follows the disconnect; the caller drops the packet.
            m_lock->Unlock();
            DisconnectWith(kDisconnectCompressionError, kErrCompression);
            m_lock->Lock();
            // An error without a code makes FillWriteBuffer return 0 or 1 instead of -1, so Pump
            // does not close the transport over the disconnect just started.
            error = VReportMessageParams();
            return false;
        }
    }
    unsigned block = m_sendCipher->GetBlockSize();
    int32_t held = packet->GetLength();
    unsigned preset = packet->GetPaddingLength();
    // Rounds the packet up to whole blocks. With a block of 16, no preset and 21 bytes held, the
    // padding is 16 - 5 = 11 and the total 32. With 30 bytes held the result is 2, below the
    // protocol's minimum of 4, so another block makes it 18 and the total 48. A preset of 20 with
    // 21 bytes held gives 36 - 9 = 27, again 48 in all.
    unsigned padding = (unsigned char)(block + preset - ((preset + held) % block));
    if (padding < 4)
        padding += block;
    // The length field does not count its own 4 bytes: 21 bytes held and 11 of padding give 28.
    packet->SetHeader((uint32_t)(held + padding - 4), (unsigned char)padding);
    if (!packet->ReserveExact((int32_t)padding) || !TakePaddingBytes(packet->WritePointer(), padding)) {
        error = MakeSshError(kErrRandomSourceFailed);
        return false;
    }
    packet->SetLength(held + (int32_t)padding);
    // The MAC covers the sequence number and the whole unencrypted packet, header and padding
    // included, so it must be computed after the padding is written and before Encrypt runs.
    // Packets therefore have to be sealed in the order they are sent.
    m_sendMac->UpdateSequence(m_sendSequence++);
    m_sendMac->Update(packet->GetPointerAt(0), (unsigned)packet->GetLength());
    m_sendMacLength = m_sendMac->GetMacLength();
    if (m_sendMacLength) {
        MacResult mac = m_sendMac->Final(m_sendMacValue, sizeof m_sendMacValue);
        if (mac.status != MacResult::kComplete) {
            error = MakeSshError(kErrMacUnsupported);
            return false;
        }
    }
    return true;
}

// Encrypts packets into the write buffer until the buffer is full or nothing may be sent. Returns
// 1 if the buffer holds data, 0 if it is empty and -1 on an error. A packet may span several
// buffers: m_sending, m_sendEncrypted and m_sendMacDone remember how far it got, and the next call
// goes on from there.
int Transport::FillWriteBuffer(VReportMessageParams& error)
{
    if (!m_writeBuffer) {
        m_writeBuffer = new VBasicBuffer(m_writeBufferSize);
        m_writeBuffer->SetDataLength(0);
    }
    uint8_t* base = m_writeBuffer->GetData();
    uint32_t used = m_writeBuffer->GetDataLength();
    uint32_t capacity = m_writeBuffer->GetCapacity();
    for (;;) {
        // Asked for on each pass, since ChangeSendKeys below may have brought in a cipher with
        // another block size.
        unsigned block = m_sendCipher->GetBlockSize();
        if (capacity - used < block)
            break;
        if (!m_sending) {
            VList<SSHPacket*>* queue = nullptr;
            if (m_kexQueue.GetCount() > 0)
                queue = &m_kexQueue;
            else if (!m_hold && m_normalQueue.GetCount() > 0)
                queue = &m_normalQueue;
            if (!queue)
                break;
            VUnknownPointer<SSHPacket> packet(queue->RemoveHead());
            packet->LogDump(9, "[SEND] : \r\n%1", this);
            if (!SealPacket(packet, error)) {
                packet.Reset();
                // Packets finished earlier in this call stay in the buffer; only the one that
                // failed is left out.
                m_writeBuffer->SetDataLength(used);
                return error.GetCode() ? -1 : (used > 0 ? 1 : 0);
            }
            m_sending = std::move(packet);
            m_sendEncrypted = 0;
            m_sendMacDone = 0;
        }
        SSHPacket* packet = m_sending;  // still held by m_sending
        int32_t total = packet->GetLength();
        if (m_sendEncrypted < total) {
            // Room is rounded down to whole blocks: 100 free bytes with a block of 16 allow 96.
            // The rest of the packet goes into the next buffer.
            uint32_t room = (capacity - used) - (capacity - used) % block;
            uint32_t n = (uint32_t)(total - m_sendEncrypted);
            if (n > room)
                n = room;
            CipherResult result =
                m_sendCipher->Encrypt(base + used, capacity - used, packet->GetPointerAt(m_sendEncrypted), n);
            if (!result.ok) {
                error = m_sendCipher->GetLastError();
                m_writeBuffer->SetDataLength(used);
                return -1;
            }
            used += result.produced;
            m_sendEncrypted += (int32_t)result.consumed;
            if (m_sendEncrypted < total)
                continue;
        }
        uint32_t macLeft = m_sendMacLength - (uint32_t)m_sendMacDone;
        // The MAC is copied unencrypted and needs no block alignment, so it may be split. If 20
        // bytes are due and 12 fit, 12 go now and m_sendMacDone lets the next call copy the other
        // 8.
        uint32_t take = capacity - used < macLeft ? capacity - used : macLeft;
        memcpy(base + used, m_sendMacValue + m_sendMacDone, take);
        used += take;
        m_sendMacDone += (int32_t)take;
        if ((uint32_t)m_sendMacDone < m_sendMacLength)
            break;
        // The whole packet is in the buffer.
        unsigned char type = 0;
        packet->SetReadPosition(5);
        {
            SSHPacketNoThrowGuard noThrow(*packet);
            packet->GetMessageType(type);
        }
        VUnknownPointer<SSHPacket> sent = std::move(m_sending);
        if (type == SSH_MSG_NEWKEYS) {
            // NEWKEYS itself still goes out under the old keys, and the packet after it must use
            // the new ones, so the switch happens exactly between the two. The length is stored
            // first and the data pointer fetched again afterwards, so this loop does not rely on
            // the old pointer across the call.
            m_writeBuffer->SetDataLength(used);
            ChangeSendKeys();
            base = m_writeBuffer->GetData();
        }
        sent->NotifySent();
    }
    m_writeBuffer->SetDataLength(used);
    return used > 0 ? 1 : 0;
}

void Transport::OnWrite(uint32_t, uint32_t status, IBuffer* buffer, uint32_t written)
{
    // Keeps the transport alive until the handler returns, even if CloseTransport drops other
    // references to it.
    VUnknownPointer<ITransport> self = HoldSelf();
    {
        ScopedLock guard(m_lock);
        NoteWriteDone(buffer, written);
        if (status != 0) {
            Log(9, "RECV: OnWrite(dwStatus=0x%1!08x!)", status);
            m_writeError = status;
            // While the current ring entry is waiting for data or has some left to process,
            // closing is left to OnRead, so that bytes the peer sent before the write failed are
            // still handled. OnRead picks up m_writeError for the reason.
            bool readsActive = m_ring.GetCount() && (m_ring[m_currentEntry].state == kReadPending ||
                                                     m_ring[m_currentEntry].state == kDataReceived);
            guard.Unlock();
            if (!readsActive) {
                if (IsCleanStatus(status)) {
                    CloseTransport(false, nullptr);
                } else {
                    VReportMessageParams error = MakeReportMessage(status);
                    CloseTransport(false, &error);
                }
            }
            return;
        }
    }
    TestRekey();
    Pump();
    {
        ScopedLock guard(m_lock);
        // A stopping transport shuts down its sending side only after the last queued packet, a
        // disconnect message included, has been written. Shutting down earlier would cut that
        // message off.
        if (m_writesOutstanding == 0 && m_state <= STATE_TRANSPORT_STOPPING && m_state > STATE_CLOSED &&
            m_socket && m_normalQueue.GetCount() == 0 && m_kexQueue.GetCount() == 0 && !m_sending) {
            m_socket->Shutdown(SHUT_WR);
            if (m_state <= STATE_SEND_DISCONNECT) {
                guard.Unlock();
                CloseTransport(false, nullptr);
            }
        }
    }
}

// ---- Receiving

void Transport::StartReads()
{
    ScopedLock guard(m_lock);
    // All entries are marked as pending before the first Read is issued. Read is called without
    // the lock, so a completion may arrive while the loop below is still running, and it must find
    // the ring set up.
    for (unsigned i = 0; i < m_ring.GetCount(); ++i) {
        RingEntry& entry = m_ring[i];
        if (!entry.buffer)
            entry.buffer = new VBasicBuffer(m_receiveBufferSize);
        entry.buffer->SetDataLength(0);
        entry.state = kReadPending;
    }
    VUnknownPointer<ISocket> socket = m_socket;
    if (!socket)
        return;
    unsigned count = m_ring.GetCount();
    for (unsigned i = 0; i < count; ++i) {
        VUnknownPointer<IBuffer> buffer = m_ring[i].buffer;
        guard.Unlock();
        socket->Read(i, buffer);
        guard.Lock();
        buffer.Reset();
        // The ring can change while the lock is released, and indexes from the old one would then
        // no longer be valid.
        if (m_ring.GetCount() != count)
            break;
    }
}

void Transport::OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    VUnknownPointer<ITransport> self = HoldSelf();
    // What the received packets make us send leaves as one write when the
    // handler ends, before the calls it posted run.
    struct AnswerBatch {
        // Declared before guard and after self, so on return the lock is released first, then
        // EndBatch writes, and self lets go last.
        Transport* transport;
        explicit AnswerBatch(Transport* t) : transport(t) { transport->BeginBatch(); }
        ~AnswerBatch() { transport->EndBatch(); }
    } answers(this);
    ScopedLock guard(m_lock);
    uint32_t length = buffer ? buffer->GetDataLength() : 0;
    m_bytesReceived += length;
    m_rekeyCounter += length;
    guard.Unlock();
    TestRekey();
    guard.Lock();
    // The cookie is the ring index given to Read. The result is stored even if it is not this
    // entry's turn yet.
    if (cookie < m_ring.GetCount()) {
        RingEntry& entry = m_ring[cookie];
        entry.state = length == 0 ? kEndOfStream : kDataReceived;
        entry.status = status;
    }
    // Bytes must be processed in stream order, so only the completion of the current entry goes
    // on. With entry 1 current, a completion of entry 2 is just recorded; when entry 1 arrives,
    // the loop below handles 1, then 2, and stops at the first entry still pending.
    if (cookie != m_currentEntry || m_ring.GetCount() == 0) {
        guard.Unlock();
        return;
    }
    while (m_ring.GetCount() && m_ring[m_currentEntry].state == kDataReceived && m_state >= STATE_CLOSING) {
        unsigned index = m_currentEntry;
        VUnknownPointer<IBuffer> data = m_ring[index].buffer;
        guard.Unlock();
        ProcessBuffer(data);
        guard.Lock();
        data.Reset();
        // Processing runs without the lock and may close the transport and empty the ring, so its
        // size is tested again each time the lock is retaken, before it is indexed or used as a
        // divisor.
        if (!m_ring.GetCount())
            break;
        RingEntry& entry = m_ring[index];
        bool stop = entry.status != 0;
        if (stop || !m_socket || m_state < STATE_CLOSING || m_writeError) {
            entry.state = kIdle;
        } else {
            entry.state = kReadPending;
            entry.buffer->SetDataLength(0);
            VUnknownPointer<ISocket> socket = m_socket;
            VUnknownPointer<IBuffer> again = entry.buffer;
            guard.Unlock();
            socket->Read(index, again);
            guard.Lock();
            again.Reset();
            socket.Reset();
        }
        if (!m_ring.GetCount())
            break;
        m_currentEntry = (index + 1) % m_ring.GetCount();
        if (stop)
            break;
    }
    if (m_ring.GetCount() && m_ring[m_currentEntry].state != kReadPending && m_state != STATE_CLOSED) {
        RingEntry& entry = m_ring[m_currentEntry];
        uint32_t entryStatus = entry.status;
        if (entryStatus == 0 && entry.state == kEndOfStream) {
            Log(1, "RECV: TCP/IP close");
            // A peer that hangs up at this very point is taken to have trouble with DSS, and the
            // configuration, if there is one, is told to deprecate it.
            if (m_kex && m_kex->IsAwaitingDssReply()) {
                Log(1, "Server closed the connection before sending the DSS host key.");
                Log(1, "Modifying the session configuration to deprecate DSS as the host key algorithm.");
                if (m_config)
                    m_config->DeprecateDss();
            }
        }
        Log(9, "RECV: OnRead(dwStatus=0x%1!08x!)", entryStatus);
        if (IsCleanStatus(entryStatus))
            entryStatus = 0;
        // A real write failure takes precedence over a clean read status; otherwise the connection
        // would seem to have ended normally.
        if (entryStatus == 0 && m_writeError && !IsCleanStatus(m_writeError))
            entryStatus = m_writeError;
        guard.Unlock();
        if (entryStatus) {
            VReportMessageParams error = MakeReportMessage(entryStatus);
            CloseTransport(false, &error);
        } else {
            CloseTransport(false, nullptr);
        }
        return;
    }
    guard.Unlock();
}

// Cuts a received buffer into packets. Buffer and packet borders are unrelated: one buffer may
// hold several packets or a small part of one, and the receive members carry the state over to the
// next call. It runs without m_lock, one buffer at a time.
void Transport::ProcessBuffer(IBuffer* buffer)
{
    const unsigned char* data = buffer->GetData();
    uint32_t length = buffer->GetDataLength();
    uint32_t offset = 0;
    if (m_state < STATE_CLOSING)
        return;
    if (!m_identificationReceived) {
        int used = ReadIdentification(data, length);
        if (used < 0)
            return;
        offset = (uint32_t)used;
    }
    while (offset < length) {
        if (m_state < STATE_CLOSING || m_state == STATE_CLOSED)
            return;
        uint32_t used = 0;
        bool ok;
        if (!m_receiving)
            ok = StartIncomingPacket(data + offset, length - offset, used, data, length);
        else if (m_receiveProcessed < m_receivePacketLength)
            ok = ContinueIncomingPacket(data + offset, length - offset, used);
        else
            ok = true;
        if (!ok)
            return;
        offset += used;
        if (m_receiving && m_receiveProcessed >= m_receivePacketLength) {
            uint32_t macUsed = 0;
            int finished = FinishIncomingPacket(data + offset, length - offset, macUsed);
            offset += macUsed;
            if (finished < 0)
                return;
            if (finished == 0)
                break;
        } else if (used == 0) {
            // No progress is possible without more input, so this ends the loop instead of
            // spinning.
            break;
        }
    }
}

bool Transport::StartIncomingPacket(const unsigned char* data, uint32_t length, uint32_t& used,
                                    const unsigned char* whole, uint32_t wholeLength)
{
    unsigned block = m_receiveCipher->GetBlockSize();
    unsigned char first[64];
    // The packet length is itself encrypted, so one whole block must be decrypted before the size
    // is known. If the cipher already holds 5 bytes of a 16-byte block, 11 more are asked for.
    unsigned want = block - m_receiveCipher->GetBufferedCount();
    unsigned n = length < want ? length : want;
    CipherResult result = m_receiveCipher->Decrypt(first, sizeof first, data, n);
    used = result.consumed;
    if (!result.ok) {
        VReportMessageParams error = m_receiveCipher->GetLastError();
        CloseTransport(false, &error);
        return false;
    }
    if (result.produced == 0)
        return true;  // the cipher holds part of a block
    uint32_t packetLength = ((uint32_t)first[0] << 24) | ((uint32_t)first[1] << 16) |
                            ((uint32_t)first[2] << 8) | first[3];
    unsigned char padding = first[4];
    uint32_t limit = MaxReceivePacketLength();
    // With a block of 16, a length of 28 and padding of 11 pass: 32 is a multiple of 16, 11 is at
    // least 4 and less than 28. This is tested before any memory is reserved for the packet, since
    // the length comes from the peer.
    bool shaped = (packetLength + 4) % block == 0 && padding >= 4 && padding < packetLength;
    bool valid = packetLength <= limit && shaped;
    if (!valid) {
        uint32_t dumpLength = wholeLength < 128 ? wholeLength : 128;
        Log(1, "RAW ENCRYPTED PACKET DUMP:\r\n%1", FormatHexDump(whole, dumpLength, true).GetString());
        if (shaped) {
            // A well-formed header: the peer really sent a packet this big.
            VReportMessageParams message = MakeSshError(kErrPacketTooLarge);
            message.AddFormattedArgument("%1!u!", packetLength);
            message.AddFormattedArgument("%1!u!", limit);
            Disconnect(kDisconnectProtocolError, &message, nullptr, false);
        } else {
            DisconnectWith(kDisconnectProtocolError, kErrInvalidPacketHeader);
        }
        SSHPacket decrypted(first, (int32_t)result.produced);
        decrypted.LogText(this);
        used = length;
        return false;
    }
    m_receiveMac->UpdateSequence(m_receiveSequence++);
    m_receiveMac->Update(first, result.produced);
    m_receivePacketLength = packetLength;
    m_receivePadding = padding;
    m_receiveMacDone = 0;
    m_receiveDecompressing = m_decompressor && !m_decompressor->IsDelayed();
    if (m_receiveDecompressing) {
        // Twice the compressed size is only a first estimate; Decompress enlarges the packet if
        // needed.
        m_receiving = TakeReceivePacket((int32_t)(2 * packetLength + 8));
        m_receiving->PutRawBytes(first, 5);
        // Decompress measures its position by m_receiveProcessed, which counts the bytes after the
        // length field. Here that is the padding length byte alone; the true count is set once the
        // first block's payload has been passed on.
        m_receiveProcessed = 1;
        if (!Decompress(first + 5, result.produced - 5))
            return false;
        m_receiveProcessed = result.produced - 4;
    } else {
        m_receiving = TakeReceivePacket((int32_t)(packetLength + 4));
        m_receiving->PutRawBytes(first, (int32_t)result.produced);
        // The 4 bytes of the length field are not part of the packet length. After a first block
        // of 16, 12 bytes of a 28-byte packet are done.
        m_receiveProcessed = result.produced - 4;
    }
    return true;
}

VUnknownPointer<SSHPacket> Transport::TakeReceivePacket(int32_t capacity)
{
    // The spare packet is taken only if it has enough free space, because ContinueIncomingPacket
    // decrypts straight into it.
    if (m_spareReceive && m_spareReceive->FreeSpace() >= capacity)
        return std::move(m_spareReceive);
    return VUnknownPointer<SSHPacket>(new SSHPacket(capacity, false));
}

uint32_t Transport::MaxReceivePacketLength()
{
    uint32_t limit = (uint32_t)kCompressionPacketSize - m_receiveMac->GetMacLength();
    // A server accepts packets up to the plain limit, a client up to eight times as much.
    return IsServer() ? limit : limit * 8;
}

bool Transport::ContinueIncomingPacket(const unsigned char* data, uint32_t length, uint32_t& used)
{
    // Bytes already held inside the cipher are subtracted. With a length of 28 and 12 processed,
    // 16 are missing; if the cipher holds 5 of them, only 11 are read. Reading more would decrypt
    // the MAC, which is sent unencrypted.
    uint32_t needed = m_receivePacketLength - m_receiveProcessed - m_receiveCipher->GetBufferedCount();
    uint32_t n = length < needed ? length : needed;
    used = 0;
    if (n == 0)
        return true;
    unsigned char* out;
    unsigned capacity;
    unsigned char scratch[0x2000];
    if (m_receiveDecompressing) {
        out = scratch;
        capacity = sizeof scratch;
        // Leaves 64 bytes spare in scratch, since the cipher may put out bytes it held from before
        // in addition to these. ProcessBuffer calls again for the rest.
        if (n > capacity - 64)
            n = capacity - 64;
    } else {
        out = m_receiving->WritePointer();
        capacity = (unsigned)m_receiving->FreeSpace();
    }
    CipherResult result = m_receiveCipher->Decrypt(out, capacity, data, n);
    used = result.consumed;
    if (!result.ok) {
        VReportMessageParams error = m_receiveCipher->GetLastError();
        CloseTransport(false, &error);
        return false;
    }
    if (result.produced == 0)
        return true;
    m_receiveMac->Update(out, result.produced);
    if (m_receiveDecompressing) {
        // Only payload bytes go to the decompressor, never the padding.
        uint32_t payloadEnd = m_receivePacketLength - m_receivePadding;
        uint32_t start = m_receiveProcessed;
        uint32_t end = start + result.produced;
        if (start < payloadEnd) {
            // With a length of 28 and padding of 11 the payload ends at 17. If 12 bytes were
            // processed and 16 more arrive, only the first 5 are inflated.
            uint32_t last = end < payloadEnd ? end : payloadEnd;
            if (!Decompress(out, last - start))
                return false;
        }
    } else {
        m_receiving->SetLength(m_receiving->GetLength() + (int32_t)result.produced);
    }
    m_receiveProcessed += result.produced;
    return true;
}

bool Transport::Decompress(const unsigned char* data, uint32_t length)
{
    // The first block may hold padding only.
    uint32_t payloadEnd = m_receivePacketLength - m_receivePadding;
    // For a length of 12 with padding of 8 the payload ends at 4. A first block of 16 offers 11
    // bytes at position 1, and 3 of them are passed on.
    if (m_receiveProcessed + length > payloadEnd)
        length = payloadEnd > m_receiveProcessed ? payloadEnd - m_receiveProcessed : 0;
    if (length == 0)
        return true;
    m_decompressor->SetInput(data, length);
    // Inflated, a packet may not hold more than the peer could have sent
    // plainly; a few compressed bytes could otherwise claim any memory.
    uint32_t limit = MaxReceivePacketLength() + 4;
    for (;;) {
        if ((uint32_t)m_receiving->GetLength() > limit)
            break;
        // Reserving as much again as is already filled doubles the packet, so large ones need few
        // rounds.
        if (m_receiving->FreeSpace() == 0 && !m_receiving->ReserveExact(m_receiving->GetLength()))
            break;
        int n = m_decompressor->Decompress(m_receiving->WritePointer(), (unsigned)m_receiving->FreeSpace(),
                                           true);
        if (n < 0)
            break;
        m_receiving->SetLength(m_receiving->GetLength() + n);
        if (n == 0 && m_receiving->FreeSpace() > 0)
            return true;
        // Used-up input alone is not enough to stop: a completely filled packet may mean that more
        // output is waiting, so another round with fresh space follows.
        if (m_decompressor->IsInputConsumed() && m_receiving->FreeSpace() > 0)
            return true;
    }
    DisconnectWith(kDisconnectCompressionError, kErrCompression);
    return false;
}

// Checks the MAC and dispatches the packet. Returns 0 while MAC bytes are missing, 1 when the
// packet was handled and -1 when receiving must stop. A partly received MAC is carried on through
// m_receiveMacDone.
int Transport::FinishIncomingPacket(const unsigned char* data, uint32_t length, uint32_t& used)
{
    MacResult result;
    unsigned macLength = m_receiveMac->GetMacLength();
    if (macLength == 0) {
        result.status = MacResult::kComplete;
    } else {
        unsigned want = macLength - m_receiveMacDone;
        unsigned n = length < want ? length : want;
        result = m_receiveMac->Verify(data, n);
        used = result.count;
        m_receiveMacDone += result.count;
        if (result.status == MacResult::kIncomplete)
            return 0;
    }
    VUnknownPointer<SSHPacket> packet = std::move(m_receiving);
    // StartIncomingPacket has already advanced the counter, so this packet's number is one less.
    uint32_t sequence = m_receiveSequence - 1;
    if (result.status != MacResult::kComplete) {
        packet.Reset();
        VReportMessageParams message = MakeSshError(kErrMacMismatch);
        message.AddFormattedArgument("%1!u!", sequence);
        VReportMessageParams none;
        Disconnect(kDisconnectMacError, &message, &none, false);
        return -1;
    }
    if (m_receiveDecompressing) {
        packet->SetHeader((uint32_t)(packet->GetLength() - 4), 0);
    } else {
        // Handlers see the packet without its padding: 32 bytes with 11 of padding become 21, with
        // 17 in the length field. An inflated packet never had padding added, so only its header
        // is set.
        packet->SetLength(packet->GetLength() - m_receivePadding);
        packet->SetHeader((uint32_t)(packet->GetLength() - 4), 0);
    }
    packet->SetReadPosition(5);
    Dispatch(packet);
    // A packet no handler kept lends its block to the next one.
    if (packet->Recycle(SSHPacket::kMaxSpareReceive))
        m_spareReceive = std::move(packet);
    else
        packet.Reset();
    // A handler may have closed the transport, in which case the rest of the buffer must not be
    // processed.
    return m_state == STATE_CLOSED ? -1 : 1;
}

}  // namespace SSH2
