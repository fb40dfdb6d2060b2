/*
 * Runs TLS over another socket: plain text from the user is encrypted and written to the lower
 * socket, and blocks read from it are decrypted into the user's buffers. Lower reads complete in
 * OnRead, are put back into posting order by the sequencer, and are worked off by ProcessLoop,
 * which feeds them to the context as handshake input or as records. Requests of the user wait in
 * m_requests, where an entry without a buffer stands for a handshake. One lock guards this state,
 * but the helpers that take a ScopedLock& release it around calls to sinks and to the lower
 * socket, so members can have changed when they return. m_processing keeps the loop to one runner
 * during those gaps, and m_tlsEnded records that the TLS session is over or its handshake has
 * failed.
 */
#include "net/tls_socket.h"

#include "foundation/runtime/dispatcher.h"
#include "net/net_status.h"
#include "net/socket_dpc.h"

const IID IID_ISocketCredentials = {0x3e8a51c0, 0x7d21, 0x4f0b, {0x8c, 0x14, 0x52, 0xa9, 0x0e, 0x6d, 0x31, 0x01}};
const IID IID_ISslSocket = {0x3e8a51c0, 0x7d21, 0x4f0b, {0x8c, 0x14, 0x52, 0xa9, 0x0e, 0x6d, 0x31, 0x02}};

namespace {

// Blocks in circulation on the lower socket. Each is posted again once it is used up, so a
// connection ties up as much as 5 x 64 KiB = 320 KiB for reading.
const int kLowerReads = 5;
// Several records a read: a bulk transfer takes a socket read and a
// decryption call per 64 KiB instead of per 4 KiB.
const uint32_t kLowerReadSize = 65536;
const uint32_t kCloseNotifyRoom = 128;

}  // namespace

// Takes the place of a missing sink, so m_sink is not null while the socket lives and the
// deliveries can call it without a test.
NullSocketSink* GetNullSocketSink()
{
    // Made on first use; lives until the process ends.
    static NullSocketSink* sink = new NullSocketSink;
    return sink;
}

// Reports a shutdown that ended without a lower write.
class VSslSocket::VOnShutdownSslSocketDpc : public VUnknown<IDeferredProcedure> {
public:
    // Holds references to the sinks but none to the socket, so the report can still be made after
    // the socket is gone.
    VOnShutdownSslSocketDpc(std::unique_ptr<ShutdownRecord> record, ISslSocketSink* sslSink, uint32_t cookie,
                            uint32_t status)
        : m_sslSink(AddRefPointer(sslSink)), m_record(std::move(record)), m_cookie(cookie), m_status(status)
    {
    }
    void Execute(uintptr_t) override
    {
        // A record means the request came through ISocket::Shutdown, so its own sink gets the
        // answer; otherwise it goes to the TLS sink with the caller's cookie.
        if (m_record) {
            m_record->sink->OnShutdown(m_status);
            m_record.reset();
        } else if (m_sslSink) {
            m_sslSink->OnSslShutdown(m_cookie, m_status);
        }
    }

private:
    // Declared first so the record goes before the sink, as it always has.
    VUnknownPointer<ISslSocketSink> m_sslSink;
    std::unique_ptr<ShutdownRecord> m_record;
    uint32_t m_cookie;
    uint32_t m_status;
};

VSslSocket::VSslSocket(ISocket* lower, bool server, const char* targetHost, VCertificate* certificate,
                       uint32_t flags)
    : m_lower(AddRefPointer(lower)),
      m_sink(AddRefPointer<ISocketSink>(GetNullSocketSink())),
      m_targetHost(targetHost),
      m_context(new VSslUserContext(server, certificate, flags)),
      m_server(server),
      m_tlsEnded(false),
      m_processing(false),
      m_readsPosted(false),
      m_closing(false),
      m_shutdownRequested(false),
      m_lock(new VCriticalSection),
      m_current(nullptr),
      m_offset(0),
      m_nextLowerCookie(1)
{
    if (m_lower)
        m_lower->SetSink(this);
}

VSslSocket::~VSslSocket()
{
    // A block belongs to m_reads while its read is outstanding and to m_current while it is being
    // worked on, so both are freed here.
    delete m_current;
    for (auto& entry : m_reads)
        delete entry.second;
    m_shutdownRecord.reset();
    if (m_lower) {
        m_lower->SetSink(nullptr);
        m_lower.Reset();
    }
    m_sink.Reset();
    m_sslSink.Reset();
    m_context.Reset();
}

uint32_t VSslSocket::QueryInterface(const IID& iid, void** out)
{
    if (!out)
        return E_NOINTERFACE;
    // The context itself serves this interface. The reference handed out counts on the context,
    // not on the socket, and can outlive the socket.
    if (iid == IID_ISocketCredentials) {
        *out = AddRefPointer<ISocketCredentials>(m_context.Get()).Detach();
        return S_OK;
    }
    if (iid == IID_ISslSocket) {
        *out = AddRefPointer<ISslSocket>(this).Detach();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Argument 1 makes Execute post the first lower reads; 0 only runs the loop. Without a dispatcher
// nothing is queued.
void VSslSocket::QueueSelf(uintptr_t argument)
{
    if (IDeferredProcedureDispatcher* dispatcher = GetDeferredProcedureDispatcher())
        dispatcher->Queue(static_cast<IDeferredProcedure*>(this), argument);
}

// With no current block this is 0, which the tests against m_offset rely on.
uint32_t VSslSocket::BlockLength() const
{
    return m_current ? m_current->GetBuffer()->GetDataLength() : 0;
}

// --- ISocket ---------------------------------------------------------------

void VSslSocket::Read(uint32_t cookie, IBuffer* buffer)
{
    // ProcessLoop judges by the data length how much has been decrypted into the buffer, so it
    // must start at 0.
    if (buffer)
        buffer->SetDataLength(0);
    ScopedLock lock(m_lock);
    if (m_lower && m_context->IsComplete()) {
        // The buffer must not be null here, or the loop would take the entry for a handshake
        // request.
        m_requests.push_back({AddRefPointer(buffer), cookie});
        // Plain text already waiting (a spilled record) needs no new block.
        bool ready = m_current || m_sequencer.IsNextReady() || m_tlsEnded || m_context->HasSpilledData();
        // Queued rather than run here, so that OnRead does not come back to the caller from inside
        // its own Read. A loop already running finds the new request by itself, and with nothing
        // ready the next lower OnRead starts the loop.
        if (ready && !m_processing)
            QueueSelf(0);
        return;
    }
    uint32_t status = m_lower ? kStatusSocketNotReady : kStatusNetNameDeleted;
    VUnknownPointer<ISocketSink> sink = m_sink;
    lock.Unlock();
    PostOnRead(sink, cookie, status, buffer);
}

void VSslSocket::Write(uint32_t cookie, IBuffer* buffer)
{
    ScopedLock lock(m_lock);
    if (!m_lower || !m_context->IsComplete()) {
        uint32_t status = m_lower ? kStatusSocketNotReady : kStatusNetNameDeleted;
        VUnknownPointer<ISocketSink> sink = m_sink;
        lock.Unlock();
        PostOnWrite(sink, cookie, status, buffer, 0);
        return;
    }
    VUnknownPointer<VBasicBuffer> wire(new VBasicBuffer(0));
    if (!m_context->Encrypt(buffer, wire)) {
        // Read before CloseLower, which releases the lock and would let another call replace the
        // context's last error.
        uint32_t status = m_context->GetLastError().GetCode();
        CloseLower(lock);
        VUnknownPointer<ISocketSink> sink = m_sink;
        lock.Unlock();
        PostOnWrite(sink, cookie, status, buffer, 0);
        return;
    }
    // The user's buffer travels with the write as a tag, and its OnWrite follows when the lower
    // socket has finished with the encrypted bytes.
    WriteLower(lock, kUserData, wire, cookie, buffer);
}

void VSslSocket::Close()
{
    // Callbacks made below can drop the caller's last reference. This one is released only after
    // the inner block has given up the lock, so the object and its lock are not destroyed while
    // the lock is held.
    VUnknownPointer<ISocket> self = AddRefPointer<ISocket>(this);
    {
        ScopedLock lock(m_lock);
        // From here on, reads completed by the loop report kStatusNetNameDeleted instead of
        // success.
        m_closing = true;
        VUnknownPointer<VBasicBuffer> alert(new VBasicBuffer(kCloseNotifyRoom));
        // With a closing alert to send, the lower socket is closed when that write completes, in
        // LowerWriteDone; closing it now could cut the alert off. With nothing to send it is
        // closed at once.
        if (m_lower && m_context->Shutdown(alert) && alert->GetDataLength() > 0) {
            m_tlsEnded = true;
            WriteLower(lock, kCloseNotifyClose, alert, 0, nullptr);
        } else {
            CloseLower(lock);
        }
    }
}

void VSslSocket::SetSink(ISocketSink* sink)
{
    if (!sink)
        sink = GetNullSocketSink();
    VUnknownPointer<ISocketSink> held = AddRefPointer(sink);
    ScopedLock lock(m_lock);
    std::swap(m_sink, held);
    lock.Unlock();
    // The old sink is released outside the lock, since its destructor may call back into this
    // socket.
    held.Reset();
}

uint32_t VSslSocket::Shutdown(int how)
{
    ScopedLock lock(m_lock);
    if (!m_lower)
        return 0;
    // The session is already over, so there is no alert to send first and the lower socket can do
    // the shutdown directly.
    if (m_tlsEnded) {
        VUnknownPointer<ISocket> lower = m_lower;
        lock.Unlock();
        return lower->Shutdown(how);
    }
    IShutdownSocketSink* shutdownSink = AsShutdownSink(m_sink);
    if (!shutdownSink)
        return kStatusBadParameter;
    // The record keeps its own references to the lower socket and the sink, so the shutdown can be
    // finished even if m_lower or m_sink changes meanwhile.
    if (!m_shutdownRecord)
        m_shutdownRecord.reset(new ShutdownRecord{m_lower, AddRefPointer(shutdownSink), how});
    m_shutdownRequested = true;
    // Mode 1 waits for the alert to be written. Only then does LowerWriteDone shut down the lower
    // socket with `how` and call OnShutdown, hence the pending status returned here.
    StartShutdown(lock, 0, 1);
    return kStatusIoPending;
}

void VSslSocket::ReadOob(uint32_t cookie, IBuffer* buffer)
{
    // Out-of-band and addressed transfers do not fit into the TLS stream, so this call and the
    // three after it report kStatusNotSupported to the sink.
    PostOnReadOob(m_sink, cookie, kStatusNotSupported, buffer);
}

void VSslSocket::WriteOob(uint32_t cookie, IBuffer* buffer)
{
    PostOnWriteOob(m_sink, cookie, kStatusNotSupported, buffer, 0);
}

void VSslSocket::WriteTo(uint32_t cookie, IInternetAddress*, IBuffer* buffer)
{
    PostOnWrite(m_sink, cookie, kStatusNotSupported, buffer, 0);
}

void VSslSocket::ReadFrom(uint32_t cookie, IBuffer* buffer)
{
    PostOnReadFrom(m_sink, cookie, kStatusNotSupported, buffer);
}

// Everything else is the lower socket's business.
#define TW_PASS_TO_LOWER(call, failure)        \
    VUnknownPointer<ISocket> lower = CopyUnderLock(m_lock, m_lower); \
    if (!lower)                                \
        return failure;                        \
    return lower->call;

// The pointer is copied under the lock and used outside it: the reference keeps the lower socket
// alive if another thread closes it, and the lower socket is free to call back in here.
#define TW_PASS_TO_LOWER_VOID(call)            \
    VUnknownPointer<ISocket> lower = CopyUnderLock(m_lock, m_lower); \
    if (!lower)                                \
        return;                                \
    lower->call;

void VSslSocket::SetListenSink(IListenSocketSink* sink) { TW_PASS_TO_LOWER_VOID(SetListenSink(sink)) }
uint32_t VSslSocket::Create(IInternetAddress* address) { TW_PASS_TO_LOWER(Create(address), kStatusNoSocket) }
uint32_t VSslSocket::Bind(uint32_t cookie, IInternetAddress* address)
{
    TW_PASS_TO_LOWER(Bind(cookie, address), kStatusNoSocket)
}
uint32_t VSslSocket::Listen(int backlog) { TW_PASS_TO_LOWER(Listen(backlog), kStatusNoSocket) }
void VSslSocket::Accept(uint32_t cookie) { TW_PASS_TO_LOWER_VOID(Accept(cookie)) }
// The lower socket reports to this object's OnConnect, which starts the handshake first. The
// user's sink hears of a successful connection only when TLS is up.
void VSslSocket::Connect(uint32_t cookie, IInternetAddress* address) { TW_PASS_TO_LOWER_VOID(Connect(cookie, address)) }
// The host only directs the connection. The name given to TLS is the constructor's m_targetHost,
// so the two have to agree for the certificate to match.
void VSslSocket::ConnectToHost(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer)
{
    TW_PASS_TO_LOWER_VOID(ConnectToHost(cookie, host, port, observer))
}
void VSslSocket::ConnectByName(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer)
{
    TW_PASS_TO_LOWER_VOID(ConnectByName(cookie, host, port, observer))
}
uint32_t VSslSocket::SetInheritable(bool inherit) { TW_PASS_TO_LOWER(SetInheritable(inherit), kStatusNoSocket) }
uint32_t VSslSocket::SetOption(int option, const void* value, socklen_t length, int level)
{
    TW_PASS_TO_LOWER(SetOption(option, value, length, level), kStatusNoSocket)
}
uint32_t VSslSocket::GetOption(int option, void* value, socklen_t* length, int level)
{
    TW_PASS_TO_LOWER(GetOption(option, value, length, level), kStatusNoSocket)
}
uint32_t VSslSocket::GetPeerAddress(IInternetAddress** address)
{
    TW_PASS_TO_LOWER(GetPeerAddress(address), kStatusNoSocket)
}
uint32_t VSslSocket::GetLocalAddress(IInternetAddress** address)
{
    TW_PASS_TO_LOWER(GetLocalAddress(address), kStatusNoSocket)
}

#undef TW_PASS_TO_LOWER
#undef TW_PASS_TO_LOWER_VOID

// --- ISslSocket ------------------------------------------------------------

void VSslSocket::StartHandshake(uint32_t cookie)
{
    VUnknownPointer<ISocket> self = AddRefPointer<ISocket>(this);
    {
        ScopedLock lock(m_lock);
        m_tlsEnded = false;
        m_context->ResetComplete();
        if (!m_server)
            m_context->SetTargetName(m_targetHost.GetString());
        // This entry is what the loop later answers with OnConnect and the cookie.
        if (m_requests.empty())
            m_requests.push_back({{}, cookie});
        // The client speaks first. A server has nothing to send until the client's first message
        // arrives through the lower reads.
        if (!m_server) {
            // The client hello.
            uint32_t status = HandshakeStep(lock, false);
            if (status != 0)
                ReportFailure(lock, status);
        }
        // Argument 1 posts the lower reads, but only the first time; a later handshake on the same
        // socket goes on using the blocks in circulation.
        QueueSelf(1);
    }
}

bool VSslSocket::Renegotiate()
{
    VUnknownPointer<ISocket> self = AddRefPointer<ISocket>(this);
    bool ok;
    {
        ScopedLock lock(m_lock);
        m_tlsEnded = false;
        uint32_t status = HandshakeStep(lock, false);
        ok = status == 0;
        // HandshakeStep sets m_tlsEnded whenever it fails. Left set, a later Shutdown would go
        // straight to the lower socket without a closing alert.
        if (status == kStatusNoRenegotiation) {
            // Refused before anything changed: the session goes on.
            m_tlsEnded = false;
        } else if (!ok) {
            ReportFailure(lock, status);
        }
    }
    return ok;
}

void VSslSocket::Shutdown(uint32_t cookie, int mode)
{
    VUnknownPointer<ISocket> self = AddRefPointer<ISocket>(this);
    {
        ScopedLock lock(m_lock);
        StartShutdown(lock, cookie, mode);
    }
}

void VSslSocket::StartShutdown(ScopedLock& lock, uint32_t cookie, int mode)
{
    // This status stands when the lower socket is gone or the context cannot shut down.
    uint32_t status = kStatusSocketNotReady;
    {
        VUnknownPointer<VBasicBuffer> alert(new VBasicBuffer(kCloseNotifyRoom));
        if (m_lower && m_context->Shutdown(alert)) {
            m_tlsEnded = true;
            // Mode 1 reports from LowerWriteDone, after the alert's write; the other modes go on
            // to the queued report below.
            if (mode == 1) {
                WriteLower(lock, kCloseNotifyReport, alert, cookie, nullptr);
                return;
            }
            status = 0;
        }
    }
    std::unique_ptr<ShutdownRecord> record;
    // Moving the record out ties the report to the pending ISocket::Shutdown and makes sure it is
    // given once.
    if (m_shutdownRequested) {
        m_shutdownRequested = false;
        record = std::move(m_shutdownRecord);
    }
    // Queued because the lock is held and the caller is still inside its Shutdown call; the report
    // must not overtake the pending status that call returns.
    VUnknownPointer<IDeferredProcedure> dpc(new VOnShutdownSslSocketDpc(std::move(record), m_sslSink, cookie, status));
    if (IDeferredProcedureDispatcher* dispatcher = GetDeferredProcedureDispatcher())
        dispatcher->Queue(dpc, 0);
}

void VSslSocket::SetSslSink(ISslSocketSink* sink)
{
    VUnknownPointer<ISslSocketSink> held = AddRefPointer(sink);
    ScopedLock lock(m_lock);
    std::swap(m_sslSink, held);
    lock.Unlock();
    held.Reset();
}

bool VSslSocket::IsEncrypted()
{
    ScopedLock lock(m_lock);
    return m_context->HasEncryptingCipher();
}

// --- the engine ------------------------------------------------------------

void VSslSocket::Execute(uintptr_t argument)
{
    VUnknownPointer<ISocket> self = AddRefPointer<ISocket>(this);
    {
        ScopedLock lock(m_lock);
        if (!m_processing) {
            if (argument == 1 && !m_readsPosted) {
                m_readsPosted = true;
                // m_lower is tested on each round because PostLowerRead releases the lock, and the
                // socket may be closed in that gap.
                for (int i = 0; i < kLowerReads && m_lower; ++i) {
                    VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(kLowerReadSize));
                    auto* desc = new VBufferSequencer::BufferDesc(buffer);
                    PostLowerRead(lock, desc);
                }
            }
            // Tested again: while the reads were being posted without the lock, an OnRead may have
            // started the loop.
            if (!m_processing) {
                m_processing = true;
                ProcessLoop(lock);
                m_processing = false;
            }
        }
    }
}

// Takes ownership of the block. It then passes to m_reads, to the sequencer in OnRead, to
// m_current in the loop, and back here for the next read.
void VSslSocket::PostLowerRead(ScopedLock& lock, VBufferSequencer::BufferDesc* desc)
{
    if (!m_lower) {
        delete desc;
        return;
    }
    desc->GetBuffer()->SetDataLength(0);
    desc->SetStatus(0);
    // The sequence is assigned before the lock is released, so it follows the order of posting. If
    // the second of two reads completes first, its block waits in the sequencer for the first.
    m_sequencer.AssignSequence(desc);
    uint32_t cookie = m_nextLowerCookie++;
    // Entered before the read is posted, since OnRead can arrive before Read returns and looks the
    // block up by this cookie.
    m_reads[cookie] = desc;
    VUnknownPointer<ISocket> lower = m_lower;
    IBuffer* buffer = desc->GetBuffer();
    lock.Unlock();
    lower->Read(cookie, buffer);
    lower.Reset();
    lock.Lock();
}

void VSslSocket::OnRead(uint32_t cookie, uint32_t status, IBuffer*)
{
    VUnknownPointer<ISocket> self = AddRefPointer<ISocket>(this);
    {
        ScopedLock lock(m_lock);
        auto found = m_reads.find(cookie);
        if (found != m_reads.end()) {
            VBufferSequencer::BufferDesc* desc = found->second;
            m_reads.erase(found);
            // A failed read also goes through the sequencer, so data received before the failure
            // is processed before the failure is reported.
            desc->SetStatus(status);
            m_sequencer.Insert(desc);
            if (!m_processing) {
                m_processing = true;
                ProcessLoop(lock);
                m_processing = false;
            }
        }
    }
}

// Returns 0 when the step went well, which does not mean the handshake is finished; IsComplete
// tells that. Without input it starts a handshake or continues one from this side.
uint32_t VSslSocket::HandshakeStep(ScopedLock& lock, bool withInput)
{
    const uint8_t* input = nullptr;
    uint32_t length = 0;
    if (withInput && m_current) {
        input = m_current->GetBuffer()->GetData() + m_offset;
        length = BlockLength() - m_offset;
    }
    const uint8_t* out = nullptr;
    uint32_t outLength = 0, consumed = 0;
    bool ok = m_server ? m_context->AcceptContext(input, length, &out, &outLength, &consumed)
                       : m_context->InitContext(input, length, &out, &outLength, &consumed);
    if (!ok) {
        m_tlsEnded = true;
        // The rest of the block is given up, so the loop sees it as used up and goes on to report
        // the failure.
        if (withInput && m_current)
            m_offset = BlockLength();
        return m_context->GetLastError().GetCode();
    }
    // Only what the context took is skipped. If a 3000-byte block finishes the handshake after
    // 1200 bytes, m_offset is 1200 and the other 1800 go to Decrypt as the first records.
    m_offset += withInput && m_current ? consumed : 0;
    if (outLength) {
        // The token is put into a buffer of its own before FreeToken gives the context's memory
        // back.
        VUnknownPointer<VBasicBuffer> token(new VBasicBuffer(out, outLength));
        m_context->FreeToken(outLength, out);
        WriteLower(lock, kHandshakeOutput, token, 0, nullptr);
    }
    return 0;
}

void VSslSocket::ProcessLoop(ScopedLock& lock)
{
    uint32_t lastState = kDecryptData;
    // Without a request nothing is decrypted and no block is posted again, so a slow reader holds
    // the peer back instead of filling memory.
    while (!m_requests.empty()) {
        if (!m_current) {
            m_current = m_sequencer.PopNext();
            m_offset = 0;
            // During a handshake, an empty block (the peer closed the stream) or a closed lower
            // socket counts as a failed negotiation, not as a normal end of data.
            if (m_current && !m_context->IsComplete() && m_current->GetStatus() == 0 &&
                (BlockLength() == 0 || !m_lower))
                m_current->SetStatus(kStatusTlsNegotiation);
        }

        if (!m_context->IsComplete() && !m_tlsEnded) {
            if (!m_current)
                break;
            if (m_current->GetStatus() == 0) {
                uint32_t status = HandshakeStep(lock, true);
                // A failed step marks its block as failed, and the common code at the end of the
                // loop then reports it like a failed read.
                m_current->SetStatus(status);
                // The queue is tested again because sending the token released the lock. In a
                // renegotiation the request in front can be a read, which has a buffer and must
                // stay queued.
                if (status == 0 && m_context->IsComplete() && !m_requests.empty() && !m_requests.front().buffer) {
                    uint32_t cookie = m_requests.front().cookie;
                    m_requests.pop_front();
                    DeliverConnect(lock, cookie, 0);
                }
            }
        } else if (!m_requests.front().buffer) {
            // A handshake request whose handshake is over.
            uint32_t cookie = m_requests.front().cookie;
            m_requests.pop_front();
            DeliverConnect(lock, cookie, m_context->IsComplete() && !m_tlsEnded ? 0 : kStatusTlsNegotiation);
            continue;
        } else {
            // A copy: the request stays in front until it is answered, because one buffer may take
            // several blocks to fill.
            Request request = m_requests.front();
            const uint8_t* input = nullptr;
            uint32_t length = 0;
            // With no usable block Decrypt is called without input, which lets it hand out plain
            // text it kept from an earlier call.
            if (m_current && m_current->GetStatus() == 0) {
                input = m_current->GetBuffer()->GetData() + m_offset;
                length = BlockLength() - m_offset;
            }
            uint32_t consumed = 0, state = kDecryptData;
            if (!m_context->Decrypt(input, length, request.buffer, &consumed, &state)) {
                m_requests.pop_front();
                DeliverRead(lock, request.cookie, m_context->GetLastError().GetCode(), std::move(request.buffer));
                if (m_current)
                    m_offset = BlockLength();
            } else {
                m_offset += consumed;
                lastState = state;
                IBuffer* buffer = request.buffer;
                // For a 4096-byte buffer holding 1000 bytes, kDecryptData keeps the request
                // waiting for more, while kDecryptNeedInput delivers the 1000 at once rather than
                // wait for the network. A full buffer is delivered in either state. An empty one
                // goes out only with kDecryptEmptyInput, as a read of zero bytes.
                bool full = buffer->GetDataLength() >= buffer->GetCapacity();
                if (!full && buffer->GetDataLength() > 0 && state == kDecryptData) {
                    // Keep filling from the next blocks.
                } else if (buffer->GetDataLength() == 0 && state != kDecryptEmptyInput) {
                    // Nothing to deliver yet.
                } else {
                    m_requests.pop_front();
                    DeliverRead(lock, request.cookie, m_closing ? kStatusNetNameDeleted : 0, std::move(request.buffer));
                }
                if (state == kDecryptPeerClosed) {
                    m_tlsEnded = true;
                    // A TLS sink decides for itself what becomes of the connection, so the lower
                    // socket stays open; without one it is closed here.
                    if (VUnknownPointer<ISslSocketSink> sslSink = m_sslSink) {
                        lock.Unlock();
                        sslSink->OnPeerShutdown();
                        sslSink.Reset();
                        lock.Lock();
                    } else {
                        m_closing = true;
                        CloseLower(lock);
                    }
                } else if (state == kDecryptRenegotiate) {
                    // Clearing the completed flag sends the next rounds into the handshake branch,
                    // while an unanswered read keeps its place in the queue.
                    m_context->ResetComplete();
                    m_tlsEnded = false;
                    uint32_t status = HandshakeStep(lock, false);
                    if (status != 0)
                        ReportFailure(lock, status);
                }
            }
        }

        if (m_current && m_offset >= BlockLength()) {
            bool good = m_current->GetStatus() == 0 && BlockLength() > 0;
            if (good) {
                VBufferSequencer::BufferDesc* desc = m_current;
                // Cleared before the lock is released in PostLowerRead, because from then on the
                // block belongs to the lower read.
                m_current = nullptr;
                PostLowerRead(lock, desc);
            } else if (!m_requests.empty()) {
                // The status can be 0 here: an empty block is the end of the stream, and the
                // reader gets its buffer back with no data.
                uint32_t status = m_current->GetStatus();
                delete m_current;
                m_current = nullptr;
                ReportFailure(lock, status);
            } else {
                // A failed or final block is kept as m_current when nobody is waiting. The next
                // Read sees it, queues the loop and receives its status.
                break;
            }
        }
        // Waits for OnRead only when the context has asked for more input and no block is ready.
        // After any other state the loop goes round again, as the context may still hold plain
        // text.
        if (!m_current && lastState == kDecryptNeedInput && !m_sequencer.IsNextReady())
            break;
    }
}

// The request must be off the queue before this call, since the sink may post its next Read from
// inside OnRead. Sink and buffer are released before the lock is taken again, so no foreign
// destructor runs under it.
void VSslSocket::DeliverRead(ScopedLock& lock, uint32_t cookie, uint32_t status, VUnknownPointer<IBuffer> buffer)
{
    VUnknownPointer<ISocketSink> sink = m_sink;
    lock.Unlock();
    sink->OnRead(cookie, status, buffer);
    sink.Reset();
    buffer.Reset();
    lock.Lock();
}

void VSslSocket::DeliverConnect(ScopedLock& lock, uint32_t cookie, uint32_t status)
{
    VUnknownPointer<ISocketSink> sink = m_sink;
    lock.Unlock();
    sink->OnConnect(cookie, status);
    sink.Reset();
    lock.Lock();
}

void VSslSocket::ReportFailure(ScopedLock& lock, uint32_t status)
{
    if (m_requests.empty())
        return;
    // Taken off the queue before CloseLower releases the lock, so no other thread can answer it a
    // second time. One call answers one request.
    Request request = std::move(m_requests.front());
    m_requests.pop_front();
    // With a TLS sink the owner keeps the lower socket and decides about it after the failure.
    if (!m_sslSink)
        CloseLower(lock);
    if (request.buffer)
        DeliverRead(lock, request.cookie, status, std::move(request.buffer));
    else
        DeliverConnect(lock, request.cookie, status);
}

void VSslSocket::CloseLower(ScopedLock& lock)
{
    // The pointer is taken out under the lock, so one caller does the closing and the others find
    // nothing to close. Reads and writes from then on see no lower socket and fail.
    VUnknownPointer<ISocket> lower = std::move(m_lower);
    if (!lower)
        return;
    lock.Unlock();
    lower->Close();
    lower->SetSink(nullptr);
    lower.Reset();
    lock.Lock();
}

void VSslSocket::WriteLower(ScopedLock& lock, WriteKind kind, IBuffer* wire, uint32_t cookie, IBuffer* user)
{
    WriteTag tag{cookie, kind, AddRefPointer(user), wire->GetDataLength()};
    // Completed as a failure right here, so that a user's write or a shutdown still gets its
    // answer.
    if (!m_lower) {
        LowerWriteDone(lock, tag, kStatusTlsNegotiation, 0);
        return;
    }
    uint32_t lowerCookie = m_nextLowerCookie++;
    // Stored before the lock is released, because OnWrite can arrive before Write returns.
    m_writes[lowerCookie] = std::move(tag);
    VUnknownPointer<ISocket> lower = m_lower;
    lock.Unlock();
    lower->Write(lowerCookie, wire);
    lower.Reset();
    lock.Lock();
}

void VSslSocket::OnWrite(uint32_t cookie, uint32_t status, IBuffer*, uint32_t written)
{
    VUnknownPointer<ISocket> self = AddRefPointer<ISocket>(this);
    {
        ScopedLock lock(m_lock);
        auto found = m_writes.find(cookie);
        if (found != m_writes.end()) {
            WriteTag tag = std::move(found->second);
            m_writes.erase(found);
            LowerWriteDone(lock, tag, status, written);
        }
    }
}

void VSslSocket::LowerWriteDone(ScopedLock& lock, const WriteTag& tag, uint32_t status, uint32_t written)
{
    switch (tag.kind) {
    case kHandshakeOutput:
        // A handshake message that could not be sent fails the waiting connect now, as no answer
        // from the peer would follow. Success is not reported here; the loop does that when the
        // handshake completes.
        if (status != 0 && !m_requests.empty() && !m_requests.front().buffer) {
            uint32_t cookie = m_requests.front().cookie;
            m_requests.pop_front();
            CloseLower(lock);
            DeliverConnect(lock, cookie, status);
        }
        break;
    case kUserData: {
        // The user is told the plain length, not the wire length. It is read from the buffer only
        // now, so the caller must leave the buffer alone until OnWrite.
        uint32_t count = tag.buffer ? tag.buffer->GetDataLength() : 0;
        // The peer cannot open part of a record. If 1000 bytes became 1029 on the wire and 1028
        // were written, the whole write fails with a count of 0.
        if (status == 0 && written < tag.wireLength) {
            status = kStatusSocketWriteFailed;
            count = 0;
        }
        if (status != 0)
            count = 0;
        VUnknownPointer<ISocketSink> sink = m_sink;
        lock.Unlock();
        sink->OnWrite(tag.cookie, status, tag.buffer, count);
        sink.Reset();
        lock.Lock();
        break;
    }
    case kCloseNotifyReport:
        if (m_shutdownRequested && m_shutdownRecord) {
            m_shutdownRequested = false;
            std::unique_ptr<ShutdownRecord> record = std::move(m_shutdownRecord);
            lock.Unlock();
            // Done only now that the alert's write has finished: shutting down the sending side
            // earlier would leave the alert no way out.
            uint32_t result = record->lower->Shutdown(record->how);
            record->sink->OnShutdown(result);
            record.reset();
            lock.Lock();
        } else if (VUnknownPointer<ISslSocketSink> sslSink = m_sslSink) {
            lock.Unlock();
            sslSink->OnSslShutdown(tag.cookie, status);
            sslSink.Reset();
            lock.Lock();
        }
        break;
    case kCloseNotifyClose:
        // The socket is closed whether or not the alert could be written.
        CloseLower(lock);
        break;
    }
}

void VSslSocket::OnConnect(uint32_t cookie, uint32_t status)
{
    if (status == 0) {
        // The cookie is handed on to the handshake, so the user gets one OnConnect for both steps.
        StartHandshake(cookie);
        return;
    }
    ScopedLock lock(m_lock);
    DeliverConnect(lock, cookie, status);
}
