/*
 * Carries a session's bytes over one socket: it opens the connection, keeps a single read going
 * and limits how much is handed over for writing. Connect installs a sink through which the
 * socket's completions come back to the stream. A successful connect starts the first read; each
 * read with data goes to OnReceived, and RawStream's version queues it and calls ReadMore for the
 * next. Outgoing bytes go through WriteBytes, which counts them until OnWrite takes them off. A
 * failure, the host's close and a local Close all come to EndWith, which reports the end once.
 */
#include "halyard/streams/socket_stream.h"

#include <sys/socket.h>

#include <algorithm>

#include "foundation/runtime/scoped_lock.h"
#include "halyard/runtime/threaded_selector.h"
#include "net/chain/socket_chain.h"

namespace Halyard {

namespace {
// Ends of a connection that are not failures.
const uint32_t kStatusPeerClosed = 0xE10C0004;
const uint32_t kStatusLocalClosed = 0xE10C0009;
const uint32_t kStatusWriteAborted = 0xE104004D;
}  // namespace

VUnknownPointer<ISocket> CreateSessionSocket(IConnectConfig* config, VReportMessageParams& report)
{
    VUnknownPointer<ISocket> base(CreatePollThreadSocket());
    VUnknownPointer<ISocket> chain;
    // The Reset turns a failed build into null whatever was stored in chain; Connect tests for
    // just that.
    if (!BuildSocketChain(config, nullptr, base, nullptr, nullptr, nullptr, GetPollSelector(), chain.Receive(),
                          report))
        chain.Reset();
    return chain;
}

// The socket's sink: holds the stream while the socket may still call it.
class SocketStream::Sink : public VUnknown<ISocketSink> {
public:
    explicit Sink(SocketStream* stream) : m_stream(AddRefPointer(stream)) {}
    void OnRead(uint32_t, uint32_t status, IBuffer* buffer) override { m_stream->OnRead(status, buffer); }
    void OnWrite(uint32_t, uint32_t status, IBuffer* buffer, uint32_t) override { m_stream->OnWrite(status, buffer); }
    // Nothing to do for urgent data: Connect sets SO_OOBINLINE, so those bytes come through
    // OnRead, and WriteUrgent adds nothing to the count that a completion would have to take off.
    void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnConnect(uint32_t, uint32_t status) override { m_stream->OnConnect(status); }

private:
    // Stream and sink hold each other. CloseSocket breaks the ring by moving m_sink out of the
    // stream.
    VUnknownPointer<SocketStream> m_stream;
};

SocketStream::SocketStream(ITermSession* owner, int readSize)
    : TermStream(owner),
      m_readSize(readSize),
      m_connected(false),
      m_readParked(false),
      m_readsInFlight(0),
      m_bytesInFlight(0)
{
}

SocketStream::~SocketStream()
{
    CloseSocket();
}

// True means only that the connect was started; its outcome comes later, through OnConnect or the
// time-out.
bool SocketStream::Connect()
{
    VUnknownPointer<IConnectConfig> config = GetConfig();
    if (!config)
        return false;
    VReportMessageParams report;
    VUnknownPointer<ISocket> socket = CreateSessionSocket(config, report);
    if (!socket)
        return false;
    VUnknownPointer<Sink> sink(new Sink(this));
    {
        // Stored before the connect starts, because OnConnect gives up when it finds m_socket
        // null.
        ScopedLock guard(&m_lock);
        m_socket = socket;
        m_sink = sink;
    }
    socket->SetSink(sink);
    // Urgent bytes arrive in order with the rest.
    int on = 1;
    socket->SetOption(SO_OOBINLINE, &on, sizeof on, SOL_SOCKET);
    VString host = config->GetHostName();
    // Armed first: the connect may complete before ConnectByName returns.
    // A connected host may stay silent (a Telnet server need not negotiate).
    StartConnectWatch(host.GetString(), config->GetPort(), "to the connection");
    socket->ConnectByName(0, host.GetString(), config->GetPort(), nullptr);
    return true;
}

void SocketStream::OnConnect(uint32_t status)
{
    // Given up already: the time-out is the stream's end.
    if (!EndConnectWatch())
        return;
    if (status != 0) {
        EndWith(status);
        return;
    }
    {
        ScopedLock guard(&m_lock);
        if (!m_socket)
            return;
        // Counted before OnConnected runs, though the read is issued further down: a ReadMore
        // called in between sees it and does not start a second one.
        ++m_readsInFlight;
        m_connected = true;
    }
    OnConnected();
    PostEvent(kEventConnected, GetProtocolName(), VReportMessageParams());
    PostEvent(kEventSessionReady, GetProtocolName(), VReportMessageParams());
    // Fetched again because the stream may have been closed, and m_socket emptied, since the lock
    // was released.
    VUnknownPointer<ISocket> socket = CopyUnderLock(&m_lock, m_socket);
    if (socket)
        socket->Read(0, VUnknownPointer<IBuffer>(new VBasicBuffer(uint32_t(m_readSize))));
}

void SocketStream::ReadMore()
{
    ScopedLock guard(&m_lock);
    if (!m_connected || m_readsInFlight > 0 || !m_socket)
        return;
    // Checked under the lock the room notice takes: it sees this park.
    m_readParked = IsReceiveQueueFull();
    if (m_readParked)
        return;
    ++m_readsInFlight;
    VUnknownPointer<ISocket> socket = m_socket;
    guard.Unlock();
    // A fresh buffer each time: the last one is still queued for the session.
    socket->Read(0, VUnknownPointer<IBuffer>(new VBasicBuffer(uint32_t(m_readSize))));
}

void SocketStream::OnRead(uint32_t status, IBuffer* buffer)
{
    {
        ScopedLock guard(&m_lock);
        // Taken off before OnReceived, which may call ReadMore; that returns at once while a read
        // is still counted.
        --m_readsInFlight;
    }
    if (status == 0 && buffer && buffer->GetDataLength() > 0) {
        OnReceived(buffer);
        return;
    }
    // Success without data is the end of the stream. It and the two closed statuses are reported
    // as 0, an ordinary end; other statuses pass through as the reason.
    if (status == 0 || status == kStatusPeerClosed || status == kStatusLocalClosed)
        status = 0;
    EndWith(status);
}

void SocketStream::OnWrite(uint32_t status, IBuffer* buffer)
{
    bool written;
    {
        ScopedLock guard(&m_lock);
        m_bytesInFlight -= buffer ? int(buffer->GetDataLength()) : 0;
        // Completions at or below the mark each post the notice, not just the one that crosses it.
        written = m_bytesInFlight <= kLowWater;
    }
    if (written)
        PostWritten();
    if (status != 0 && status != kStatusWriteAborted && status != kStatusLocalClosed)
        Trace(1, "%1!hs! write failed: %2!u!", GetProtocolName(), status);
}

void SocketStream::OnReceiveQueueRoom()
{
    {
        ScopedLock guard(&m_lock);
        if (!m_readParked)
            return;
        // Cleared first, then ReadMore decides afresh: it parks again if the queue has filled up
        // meanwhile.
        m_readParked = false;
    }
    ReadMore();
}

// Moving the pointer out under the lock lets just one caller get the socket, so when two threads
// close at once one gets true and the other false.
bool SocketStream::CloseSocket()
{
    VUnknownPointer<ISocket> socket;
    VUnknownPointer<Sink> sink;
    {
        ScopedLock guard(&m_lock);
        socket = std::move(m_socket);
        sink = std::move(m_sink);
        m_connected = false;
    }
    EndConnectWatch();
    if (!socket)
        return false;
    socket->Close();
    return true;
}

void SocketStream::EndWith(const VReportMessageParams& reason)
{
    // Posts only for the caller that took the socket. After a local Close, a pending read
    // completing with kStatusLocalClosed comes here too, finds no socket and posts nothing.
    if (CloseSocket())
        PostClosed(reason, kCloseNonspecific);
}

void SocketStream::Close(bool)
{
    EndWith(0);
}

bool SocketStream::IsConnected()
{
    ScopedLock guard(&m_lock);
    return m_connected && m_socket;
}

int SocketStream::SendRoom()
{
    ScopedLock guard(&m_lock);
    // Clamped because the room is measured before encoding and the count grows by the encoded
    // size. With 73,000 in flight there is room for 728; if Encode doubled them the count would be
    // 74,456, and the next answer is 0.
    return std::max(0, kMaxInFlight - m_bytesInFlight);
}

bool SocketStream::WriteBytes(const std::string& bytes)
{
    if (bytes.empty())
        return true;
    ScopedLock guard(&m_lock);
    if (!m_connected || !m_socket)
        return false;
    // Counted before the write is issued: its completion may run on the poll thread before Write
    // returns, and would otherwise subtract bytes not yet added.
    m_bytesInFlight += int(bytes.size());
    VUnknownPointer<ISocket> socket = m_socket;
    guard.Unlock();
    socket->Write(0, VUnknownPointer<IBuffer>(new VBasicBuffer(bytes.data(), uint32_t(bytes.size()))));
    return true;
}

int SocketStream::WriteUrgent(const std::string& bytes)
{
    ScopedLock guard(&m_lock);
    if (!m_connected || !m_socket)
        return 0;
    int n = std::min(int(bytes.size()), std::max(0, kMaxInFlight - m_bytesInFlight));
    VUnknownPointer<ISocket> socket = m_socket;
    guard.Unlock();
    socket->WriteOob(0, VUnknownPointer<IBuffer>(new VBasicBuffer(bytes.data(), uint32_t(n))));
    return n;
}

int SocketStream::Write(const uint8_t* data, int length)
{
    if (!IsConnected())
        return 0;
    int n = std::min(length, SendRoom());
    WriteBytes(Encode(data, n));
    // The result counts the caller's bytes, not the encoded ones, so the caller can move on by it.
    return n;
}

void SocketStream::EditLine(const uint8_t* data, int length, bool echo)
{
    if (!m_editor)
        m_editor.reset(new LineEditor);
    std::string shown;
    bool lineDone = m_editor->ProcessInput(reinterpret_cast<const char*>(data), length, shown);
    if (echo && !shown.empty())
        ReceiveBuffer().Append(shown.data(), int(shown.size()));
    if (lineDone) {
        // Copied out before Reset clears the editor for the next line.
        std::string line = m_editor->GetCompletedText();
        m_editor->Reset();
        WriteBytes(Encode(reinterpret_cast<const uint8_t*>(line.data()), int(line.size())));
    }
}

bool SocketStream::WouldOverflowWriteQueue(int n)
{
    ScopedLock guard(&m_lock);
    // With 65,536 in flight, 4,096 more make exactly 69,632 and still fit; 4,097 do not.
    return m_bytesInFlight + n > kOverflowMark;
}

bool SocketStream::IsWriteQueueEmpty()
{
    ScopedLock guard(&m_lock);
    // True at the low-water mark, not only at zero: up to 65,536 bytes may still be in flight.
    return m_bytesInFlight <= kLowWater;
}

namespace {

bool AddressText(IInternetAddress* address, VString& text, uint16_t& port)
{
    // The socket call can succeed and still leave no address; text and port are then left as they
    // were.
    if (!address)
        return false;
    text = address->ToText(false);
    port = address->GetPort();
    return true;
}

}  // namespace

bool SocketStream::GetLocalAddress(VString& text, uint16_t& port)
{
    VUnknownPointer<ISocket> socket = CopyUnderLock(&m_lock, m_socket);
    VUnknownPointer<IInternetAddress> address;
    return socket && socket->GetLocalAddress(address.Receive()) == 0 && AddressText(address.Get(), text, port);
}

bool SocketStream::GetRemoteAddress(VString& text, uint16_t& port)
{
    VUnknownPointer<ISocket> socket = CopyUnderLock(&m_lock, m_socket);
    VUnknownPointer<IInternetAddress> address;
    return socket && socket->GetPeerAddress(address.Receive()) == 0 && AddressText(address.Get(), text, port);
}

int RawStream::Send(const uint8_t* data, int length)
{
    if (!IsConnected())
        return 0;
    int n = std::min(length, SendRoom());
    // Pasted data goes out directly; typed data waits in the line editor until its line is
    // finished, but counts as taken at once.
    if (Owner() && Owner()->IsBusyPasting())
        WriteBytes(Encode(data, n));
    else
        EditLine(data, n, true);
    return n;
}

void RawStream::PrepareTransfer()
{
    // An unfinished typed line is sent ahead of the transfer as it stands, with no line end added,
    // and the editor starts empty afterwards.
    if (!IsConnected() || !m_editor || m_editor->GetCurrentLine().empty())
        return;
    std::string line = m_editor->GetCurrentLine();
    m_editor->Reset();
    WriteBytes(line);
}

void RawStream::OnReceived(IBuffer* buffer)
{
    // Queued before ReadMore, whose test for a full queue decides whether to read on or park.
    QueueReceivedData(buffer->GetData(), buffer->GetDataLength(), buffer);
    ReadMore();
}

}  // namespace Halyard
