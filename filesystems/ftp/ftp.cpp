/*
 * Runs the client side of an FTP session as a state machine: m_op names the operation in progress
 * and m_step the command or event it waits for. A request made while idle sets both, sends a
 * command and returns kFtpPending. Replies arrive through OnSocketRead and HandleReply, which move
 * the operation on or end it with a call to the sink. Listings and transfers add a data socket
 * whose events use the same callbacks and are told apart by their link. One operation runs at a
 * time, so m_op returns to None before the sink hears the final result and may ask for the next.
 */
#include "filesystems/ftp/ftp.h"
#include "filesystems/ftp/ftp_socket_link.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>

#include "foundation/addresses/address_factory.h"
#include "foundation/addresses/numeric_host_address.h"
#include "foundation/addresses/passive_reply.h"
#include "foundation/containers/buffer.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/notification_sink.h"
#include "foundation/runtime/resolver.h"
#include "net/listen_socket.h"
#include "net/net_status.h"
#include "net/select_socket.h"
#include "net/tls_socket.h"

namespace {

const unsigned kPauseTimer = 1;
const unsigned kQuitTimer = 2;
const unsigned kReplyTimer = 3;
const size_t kMaxDirectoryPath = 1024;
// Logged in place of what follows PASS and ACCT; the real value goes only to the socket.
const char kMasked[] = "********";

// "LIST" with its options "-" + a, d, l, L.
std::string ListCommand(uint32_t flags)
{
    std::string options;
    if (flags & kFtpListAll)
        options += 'a';
    if (flags & kFtpListDirectory)
        options += 'd';
    if (flags & kFtpListLong)
        options += 'l';
    if (flags & kFtpListFollow)
        options += 'L';
    // kFtpListAll with kFtpListLong gives "LIST -al"; no flags give a bare "LIST", for servers
    // that would take an option for a file name.
    return options.empty() ? "LIST" : "LIST -" + options;
}

// Tells a refused certificate from other TLS failures, so that both the control and the data
// connection can report kFtpCertificateRejected instead of kFtpTlsFailed.
bool IsCertificateStatus(uint32_t status)
{
    return status == kStatusUntrustedRoot || status == kStatusWrongPrincipal || status == kStatusCertificateExpired;
}

}  // namespace

// Passes timer events on to the engine and makes each timer fire once. It keeps a plain pointer to
// its owner, so the owner's destructor has to shut it down.
class FtpTimers : public CommonUI::VNotificationSink {
public:
    explicit FtpTimers(FTP* owner) : m_owner(owner) {}
    int OnTimer(unsigned int id) override
    {
        // Killed before the owner is told, because OnTimer may set the same id again:
        // ReplyWaitOver does so with the time that is left, and a kill afterwards would cancel
        // that.
        KillTimer(id);
        m_owner->OnTimer(id);
        return 0;
    }

private:
    FTP* m_owner;
};

FTP::FTP(IFtpSink* sink, IFtpSocketProvider* provider)
    : m_sink(AddRefPointer(sink)), m_provider(AddRefPointer(provider))
{
}

FTP::~FTP()
{
    DropData();
    DropControl();
    if (m_timers)
        m_timers->Shutdown();
}

bool FTP::Initialize(int tlsMode, VCertificate* clientCertificate, bool disableCertificateVerification, bool useCcc,
                     bool clearDataChannel, bool useControlAddress)
{
    m_tlsMode = tlsMode;
    m_clientCertificate = AddRefPointer(clientCertificate);
    m_noVerify = disableCertificateVerification;
    m_useCcc = useCcc;
    m_clearData = clearDataChannel;
    m_useControlAddress = useControlAddress;
    // The timers are made once; a later call changes only the settings, which take effect with the
    // next connection or command that reads them.
    if (!m_timers) {
        std::unique_ptr<FtpTimers> timers(new FtpTimers(this));
        if (!timers->Create())
            return false;
        m_timers = std::move(timers);
    }
    m_initialized = true;
    return true;
}

uint32_t FTP::TlsFlags() const
{
    // Every data connection resumes the control connection's session, which
    // TLS 1.2 allows any number of times.
    return kSslRefuseSsl3 | kSslMaxTls12 | (m_noVerify ? uint32_t(kSslNoServerVerify) : 0u);
}

// Requests ------------------------------------------------------------------

uint32_t FTP::CheckIdle() const
{
    // The order decides what the caller hears: a running operation reports busy even when the
    // connection is not up yet, and only an idle engine without a connection answers with code
    // 421, as a server that hangs up would.
    if (!m_everConnected)
        return kFtpNeverConnected;
    if (m_op != Op::None)
        return kFtpBusy;
    if (!m_connected)
        return FtpReplyCode(421);
    return 0;
}

// Without a provider the engine makes its own socket. In both cases the link becomes the sink, and
// it is by this link that the callbacks recognise the connection an event belongs to.
ISocket* FTP::NewSocket(FtpSocketLink* link)
{
    ISocket* socket = m_provider ? m_provider->CreateDataSocket(link) : NewSelectSocket();
    if (socket == nullptr)
        return nullptr;
    socket->SetSink(link);
    return socket;
}

uint32_t FTP::Connect(const char* host, uint16_t port, bool disableMachineListing)
{
    // A connection that is up must be closed first, even if nothing is running on it.
    if (m_op != Op::None || m_connected)
        return kFtpNotIdle;
    if (host == nullptr || *host == 0)
        return kFtpFailure;
    if (!m_initialized && !Initialize(kFtpTlsNone, nullptr, false, false, false, false))
        return kFtpNoSocket;
    m_host = host;
    m_port = port;
    m_disableMachineListing = disableMachineListing;
    m_reader.Reset();
    m_features = FtpFeatures();
    m_featuresKnown = false;
    m_utf8InEffect = false;
    // -1 matches neither type (0 is ASCII, 2 is binary), so the first SIZE, listing or transfer on
    // a new connection sends TYPE, except a prepared transfer.
    m_currentType = -1;
    m_tlsOnControl = false;
    m_protectData = false;
    m_sessionCache.Reset();
    m_zone.clear();

    m_controlLink = VUnknownPointer<FtpSocketLink>(new FtpSocketLink(this, kFtpControlRole));
    VUnknownPointer<ISocket> base(NewSocket(m_controlLink));
    if (!base)
        return kFtpNoSocket;
    // Set before the connection is made; 0 leaves the system's own size.
    if (m_receiveBuffer)
        base->SetOption(SO_RCVBUF, &m_receiveBuffer, sizeof m_receiveBuffer, SOL_SOCKET);
    if (m_sendBuffer)
        base->SetOption(SO_SNDBUF, &m_sendBuffer, sizeof m_sendBuffer, SOL_SOCKET);
    // Implicit TLS wraps the socket before it connects, so OnSocketConnect is heard once for the
    // connection and its handshake together. Explicit TLS starts on the bare socket here and is
    // wrapped later by StartTlsOnControl.
    if (m_tlsMode == kFtpTlsImplicit) {
        VSslSocket* tls = new VSslSocket(base, false, host, m_clientCertificate,
                                         TlsFlags());
        tls->SetSink(m_controlLink);
        m_control = VUnknownPointer<ISocket>(tls);
        m_tlsOnControl = true;
    } else {
        m_control = base;
    }
    m_everConnected = true;
    m_controlLostStatus = 0;
    // The operation and step stand before ArmReplyTimer, which arms nothing unless
    // IsWaitingOnServer finds an operation in them.
    m_op = Op::Connect;
    m_step = m_tlsMode == kFtpTlsImplicit ? Step::Handshake : Step::Greeting;
    m_awaitedCommand.clear();
    Log(kFtpLogEngine, "Connecting to " + m_host + ":" + std::to_string(port) + AttemptSuffix() + ".");
    ArmReplyTimer();
    m_control->ConnectToHost(0, host, port, nullptr);
    return kFtpPending;
}

// Swaps the sink and connects again to the last host with the same port and listing choice.
// Whatever was running is dropped and neither sink is told of it; the operation has to be cleared
// because Connect refuses while one is set. Before any Connect there is no host and the call
// fails, though the new sink is kept.
uint32_t FTP::SetSink(IFtpSink* sink)
{
    m_sink = AddRefPointer(sink);
    if (m_host.empty())
        return kFtpFailure;
    DropData();
    DropControl();
    m_op = Op::None;
    return Connect(m_host.c_str(), m_port, m_disableMachineListing);
}

uint32_t FTP::SendLogin(const char* text, int kind)
{
    if (!m_everConnected)
        return kFtpNeverConnected;
    uint32_t idle = CheckIdle();
    if (idle)
        return idle;
    std::string value = text ? text : "";
    if (!IsSafeArgument(value))
        return kFtpFailure;
    static const char* const verbs[] = {"USER", "PASS", "ACCT"};
    if (kind < kFtpUser || kind > kFtpAcct)
        return kFtpFailure;
    m_loginKind = kind;
    m_op = Op::Login;
    m_step = kind == kFtpUser ? Step::User : kind == kFtpPass ? Step::Pass : Step::Acct;
    // The kinds index the verbs, so the range test above has to come first. For kFtpPass the
    // command is "PASS " and the value, and the log shows "PASS ********".
    std::string command = std::string(verbs[kind]) + " " + value;
    Send(command, kind == kFtpUser ? command : std::string(verbs[kind]) + " " + kMasked);
    return kFtpPending;
}

void FTP::Abort(uint32_t status)
{
    if (m_op == Op::Data) {
        // Copied before DropData, as the sink is to hear which kind of data operation ended and
        // whether its data connection had opened.
        bool opened = m_data.opened;
        DataKind kind = m_data.kind;
        DropData();
        m_op = Op::None;
        VUnknownPointer<IFtpSink> sink = m_sink;
        if (sink)
            TellDataSink(sink, kind, opened, status);
    }
    // Reached after a data operation too: an abort always takes the control connection with it,
    // and the sink gets no OnDisconnected for that.
    DropData();
    DropControl();
    m_op = Op::None;
}

void FTP::Close(uint32_t timeoutSeconds)
{
    if (!m_everConnected)
        return;
    if (timeoutSeconds == 0 || !m_connected) {
        // Letting the sink go first makes this close silent: nothing that happens while the
        // sockets are dropped can reach the owner.
        m_sink.Reset();
        DropData();
        DropControl();
        m_op = Op::None;
        return;
    }
    // An operation still running is replaced by the QUIT and gets no reply of its own. The close
    // ends with OnDisconnected, from the server's answer, the loss of the connection or the quit
    // timer, whichever comes first.
    DropData();
    m_op = Op::Quit;
    m_step = Step::Command;
    Send("QUIT");
    if (m_timers)
        m_timers->SetTimer(kQuitTimer, timeoutSeconds * 1000);
}

void FTP::GetLastReply(std::string& text, bool& utf8) const
{
    text = m_lastReply.Text();
    utf8 = m_utf8InEffect;
}

// Starts an operation of one command and one final reply. With typeFirst the TYPE goes out alone
// and the command waits in m_simpleCommand until HandleSimpleReply sees it accepted; the caller
// must have put the matching number in m_wantedType, which becomes m_currentType then.
uint32_t FTP::StartSimple(Simple kind, const std::string& command, const std::string& typeFirst)
{
    uint32_t idle = CheckIdle();
    if (idle)
        return idle;
    if (!IsSafeArgument(command))
        return kFtpFailure;
    m_op = Op::Simple;
    m_simple = kind;
    m_simpleCommand = command;
    if (!typeFirst.empty()) {
        m_step = Step::Type;
        Send(typeFirst);
    } else {
        m_step = Step::Command;
        Send(command);
    }
    return kFtpPending;
}

uint32_t FTP::Rename(const char* from, const char* to)
{
    uint32_t idle = CheckIdle();
    if (idle)
        return idle;
    std::string source = from ? from : "", target = to ? to : "";
    // Both names are checked before RNFR goes out, so that a bad target cannot leave the server
    // waiting for an RNTO.
    if (!IsSafeArgument(source) || !IsSafeArgument(target))
        return kFtpFailure;
    m_op = Op::Rename;
    m_step = Step::Rnfr;
    m_renameTo = target;
    Send("RNFR " + source);
    return kFtpPending;
}

uint32_t FTP::Delete(const char* path) { return StartSimple(Simple::Delete, std::string("DELE ") + (path ? path : "")); }
uint32_t FTP::RemoveDirectory(const char* path)
{
    return StartSimple(Simple::Rmd, std::string("RMD ") + (path ? path : ""));
}
uint32_t FTP::MakeDirectory(const char* path)
{
    return StartSimple(Simple::Mkd, std::string("MKD ") + (path ? path : ""));
}
uint32_t FTP::ChangeDirectory(const char* path)
{
    return StartSimple(Simple::Cwd, std::string("CWD ") + (path ? path : ""));
}
uint32_t FTP::ChangeToParentDirectory() { return StartSimple(Simple::Cwd, "CDUP"); }
uint32_t FTP::PrintDirectory() { return StartSimple(Simple::Pwd, "PWD"); }
uint32_t FTP::Site(const char* text) { return StartSimple(Simple::Site, std::string("SITE ") + (text ? text : "")); }
uint32_t FTP::System() { return StartSimple(Simple::Syst, "SYST"); }
uint32_t FTP::Features() { return StartSimple(Simple::Feat, "FEAT"); }
uint32_t FTP::EnableUtf8() { return StartSimple(Simple::Opts, "OPTS UTF8 ON"); }
uint32_t FTP::Noop() { return StartSimple(Simple::Noop, "NOOP"); }

uint32_t FTP::Size(const char* path, int type)
{
    bool ascii = type == kFtpTypeAscii;
    std::string typeFirst;
    // The size a server gives can depend on the type, since ASCII may count converted line ends,
    // so the type is set first when it differs.
    if (m_currentType != (ascii ? 0 : 2)) {
        typeFirst = TypeCommand(ascii);
        m_wantedType = ascii ? 0 : 2;
    }
    return StartSimple(Simple::Size, std::string("SIZE ") + (path ? path : ""), typeFirst);
}

uint32_t FTP::SendCommand(const char* text)
{
    if (text == nullptr || *text == 0)
        return kFtpFailure;
    return StartSimple(Simple::Command, text);
}

std::string FTP::TypeCommand(bool ascii) const { return ascii ? "TYPE A" : "TYPE I"; }

uint32_t FTP::Stat(const char* path, uint32_t flags)
{
    std::string target = path ? path : "";
    // MLST answers on the control connection and ends in OnStatReply with the whole reply text.
    // Without it the entry comes from a LIST of the path, which needs a data connection and runs
    // as a data operation.
    if (CanUseMachineListing())
        return StartSimple(Simple::MachineStat, target.empty() ? "MLST" : "MLST " + target);
    DataOp op;
    op.kind = DataKind::Stat;
    op.command = ListCommand(flags);
    if (!target.empty())
        op.command += " " + target;
    op.ascii = true;
    return StartData(std::move(op), TypeCommand(true));
}

uint32_t FTP::List(uint32_t flags, const char* path)
{
    std::string target = path ? path : "";
    DataOp op;
    op.kind = DataKind::Listing;
    op.ascii = true;
    if (CanUseMachineListing()) {
        op.command = target.empty() ? "MLSD" : "MLSD " + target;
        op.machineFormat = true;
    } else {
        // The name goes as it is: a "?" for a blank is a pattern to the
        // server, which then lists the folder's own entry in its parent.
        op.command = ListCommand(flags);
        if (!target.empty())
            op.command += " " + target;
    }
    // Lines of an earlier listing that nobody fetched must not turn up in this one.
    m_lines.clear();
    return StartData(std::move(op), TypeCommand(true));
}

// Hands out one stored line with status 0. An empty store means kFtpPending while the listing
// still runs, when the caller waits for OnListingData, and kFtpNoMoreLines once it is over.
uint32_t FTP::NextListingLine(std::string& line, bool& machineFormat, bool& utf8)
{
    machineFormat = m_data.machineFormat;
    utf8 = m_utf8InEffect;
    if (!m_lines.empty()) {
        line = std::move(m_lines.front());
        m_lines.pop_front();
        return 0;
    }
    if (m_op == Op::Data && m_data.kind == DataKind::Listing)
        return kFtpPending;
    return kFtpNoMoreLines;
}

uint32_t FTP::EndListing()
{
    m_lines.clear();
    if (m_op == Op::Data && m_data.kind == DataKind::Listing) {
        // The final reply still comes; it ends the listing.
        DropData();
        // No read will report the end of a socket that was dropped, so the end is marked by hand
        // and only the final reply remains to be waited for.
        m_data.dataEnded = true;
        return kFtpPending;
    }
    return 0;
}

uint32_t FTP::OpenTransfer(const char* path, uint32_t flags, const char* restart)
{
    std::string target = path ? path : "";
    std::string rest = restart ? restart : "";
    // The restart position is checked here because StartData looks only at the command.
    if (!IsSafeArgument(target) || !IsSafeArgument(rest))
        return kFtpFailure;
    DataOp op;
    op.kind = DataKind::Transfer;
    op.upload = (flags & kFtpUpload) != 0;
    op.ascii = (flags & kFtpAscii) != 0;
    op.prepared = (flags & kFtpPrepared) != 0;
    op.command = (op.upload ? "STOR " : "RETR ") + target;
    op.rest = rest;
    return StartData(std::move(op), TypeCommand(op.ascii));
}

uint32_t FTP::StartData(DataOp op, const std::string& typeWanted)
{
    uint32_t idle = CheckIdle();
    if (idle)
        return idle;
    if (!IsSafeArgument(op.command))
        return kFtpFailure;
    m_data = std::move(op);
    // Fixed for the whole operation: a later SetDataConnectionType applies to the next one.
    m_data.passive = m_dataConnectionType == kFtpPassive;
    m_op = Op::Data;
    int type = m_data.ascii ? 0 : 2;
    // A prepared transfer already had its TYPE and its data address settled by PrepareDataChannel,
    // so its command goes out directly. The others send TYPE if it differs and then set up the
    // data connection.
    if (m_data.prepared) {
        m_wantedType = -1;
        SendTransferCommand();
    } else if (m_currentType != type) {
        m_wantedType = type;
        m_step = Step::Type;
        Send(typeWanted);
    } else {
        SendDataSetup();
    }
    return kFtpPending;
}

uint32_t FTP::PrepareDataChannel(int type, IInternetAddress* address)
{
    uint32_t idle = CheckIdle();
    if (idle)
        return idle;
    m_op = Op::Prepare;
    m_prepareAddress = AddRefPointer(address);
    m_wantedType = type == kFtpTypeAscii ? 0 : 2;
    m_step = Step::Type;
    // Sent even when the type is already current: the reply to it is what starts this operation's
    // next step.
    Send(TypeCommand(type == kFtpTypeAscii));
    return kFtpPending;
}

uint32_t FTP::Read(IBuffer* buffer)
{
    if (!m_dataSocket || m_op != Op::Data || !m_data.opened || m_data.upload)
        return kFtpNoDataConnection;
    // Tells IsWaitingOnServer that the server owes data. Between reads a slow caller is not held
    // against the server.
    m_data.readOutstanding = true;
    NoteDataProgress();
    m_dataSocket->Read(m_nextCookie++, buffer);
    return kFtpPending;
}

uint32_t FTP::Write(IBuffer* buffer, uint32_t* bytes)
{
    if (!m_dataSocket || m_op != Op::Data || !m_data.opened || !m_data.upload)
        return kFtpNoDataConnection;
    uint32_t length = buffer->GetDataLength();
    // The caller's own length, whatever goes on the wire: added CRs and bytes held back for a
    // record are not counted.
    if (bytes)
        *bytes = length;
    ++m_data.writesOutstanding;
    NoteDataProgress();
    if (!m_data.ascii) {
        WriteBinary(buffer);
        return kFtpPending;
    }
    // Type A puts CR LF on the wire for every line end.
    std::string wire;
    const uint8_t* data = buffer->GetData();
    for (uint32_t i = 0; i < length; ++i) {
        // A line end that already has its CR is left alone: "a\nb\r\n" goes out as "a\r\nb\r\n".
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
            wire += '\r';
        wire += char(data[i]);
    }
    VUnknownPointer<IBuffer> converted(new VBasicBuffer(wire.data(), uint32_t(wire.size())));
    // Remembers the caller's buffer and length, because the socket will answer for the converted
    // one. OnSocketWrite takes the entries from the front, so entries and writes must be queued in
    // the same order.
    m_pendingUserBuffers.push_back({AddRefPointer(buffer), length});
    m_dataSocket->Write(m_nextCookie++, converted);
    return kFtpPending;
}

void FTP::WriteBinary(IBuffer* buffer)
{
    // Nothing is queued here: the caller's buffer goes to the socket as it is, and OnSocketWrite
    // reports the buffer and count it gets back.
    if (!m_protectData) {
        m_dataSocket->Write(m_nextCookie++, buffer);
        return;
    }
    // A record holds at most 16 KiB; a block of another size would end every
    // write with a short record, and a server reads those much more slowly.
    // The caller hears of its write when the whole records go out: the tail
    // is ours to send.
    const size_t kRecord = 16384;
    const uint8_t* data = buffer->GetData();
    uint32_t length = buffer->GetDataLength();
    std::string& tail = m_data.recordTail;
    m_pendingUserBuffers.push_back({AddRefPointer(buffer), length});
    if (tail.empty() && length % kRecord == 0) {
        // Whole records already: the block is encrypted where it lies.
        m_dataSocket->Write(m_nextCookie++, buffer);
        return;
    }
    size_t total = tail.size() + length;
    // Sends whole records and keeps the rest. Two blocks of 40000 bytes: the first sends 32768 and
    // leaves 7232; the second has 47232 in all, sends 32768 (the 7232 and 25536 of its own) and
    // leaves 14464. Less than one record goes out entirely, so each call makes a write that can
    // complete. The tail stays below a record, so fromBuffer cannot become negative.
    size_t now = total < kRecord ? total : total / kRecord * kRecord;
    size_t fromBuffer = now - tail.size();
    VUnknownPointer<IBuffer> wire(new VBasicBuffer(uint32_t(now)));
    wire->Append(reinterpret_cast<const uint8_t*>(tail.data()), uint32_t(tail.size()), 0);
    wire->Append(data, uint32_t(fromBuffer), 0);
    tail.assign(reinterpret_cast<const char*>(data) + fromBuffer, length - fromBuffer);
    m_dataSocket->Write(m_nextCookie++, wire);
}

uint32_t FTP::CloseTransfer()
{
    if (m_op != Op::Data || m_data.kind != DataKind::Transfer)
        return kFtpNoDataConnection;
    m_data.closeRequested = true;
    // The tail goes out as one last, short record. Its queue entry has no buffer, which is how
    // OnSocketWrite knows that no caller is waiting for it.
    if (!m_data.recordTail.empty() && m_dataSocket) {
        VUnknownPointer<IBuffer> wire(new VBasicBuffer(
            reinterpret_cast<const uint8_t*>(m_data.recordTail.data()), uint32_t(m_data.recordTail.size())));
        m_data.recordTail.clear();
        ++m_data.writesOutstanding;
        m_pendingUserBuffers.push_back({VUnknownPointer<IBuffer>(), 0});
        m_dataSocket->Write(m_nextCookie++, wire);
    }
    // With writes still out the socket has to stay, or their data would be lost; OnSocketWrite
    // then drops it after the last one. A download has no writes and is cut off here, whether or
    // not its data has all come.
    if (m_data.writesOutstanding == 0) {
        DropData();
        m_data.dataEnded = true;
    }
    // From here the final reply is awaited, so the time spent by the caller before closing does
    // not count.
    ArmReplyTimer();
    CheckDataDone();
    return kFtpPending;
}

void FTP::SetPortRange(uint16_t minimum, uint16_t maximum)
{
    // A range that starts at 0 or runs backwards, such as 50000 to 40000, becomes 0 and 0 instead
    // of being corrected.
    bool valid = minimum != 0 && minimum <= maximum;
    m_portMinimum = valid ? minimum : 0;
    m_portMaximum = valid ? maximum : 0;
    m_nextPortOffset = 0;
}

void FTP::SetDataConnectionType(int type)
{
    // Active mode needs the sink's consent; without a sink, or if it says no, the type falls back
    // to passive and the caller is not told.
    if (type == kFtpPassive || (m_sink && m_sink->IsActiveModeAllowed()))
        m_dataConnectionType = type == kFtpPassive ? kFtpPassive : kFtpActive;
    else
        m_dataConnectionType = kFtpPassive;
}

uint32_t FTP::SetBufferSize(uint32_t value, bool receive)
{
    (receive ? m_receiveBuffer : m_sendBuffer) = value;
    return 1;
}

// The control connection ---------------------------------------------------

void FTP::Log(uint32_t kind, const std::string& text)
{
    if (!m_sink)
        return;
    FtpLogItem item{text.c_str(), uint32_t(text.size()), kind, 1};
    // A reference of its own keeps the sink alive through the call, even if the sink replaces or
    // closes itself from inside. The other calls to the sink are made the same way.
    VUnknownPointer<IFtpSink> sink = m_sink;
    sink->OnLogText(&item, 1);
}

// Sends one command line and starts the wait for its answer. Set m_op and m_step before calling:
// the reply timer is armed only if they show a wait.
void FTP::Send(const std::string& command, const std::string& logged)
{
    Log(kFtpLogSent, logged.empty() ? command : logged);
    // Only the verb is kept, for the text of a time-out: "RETR a.txt" leaves "RETR", and PASS
    // leaves no password behind.
    m_awaitedCommand = command.substr(0, command.find(' '));
    ArmReplyTimer();
    if (!m_control)
        return;
    std::string wire = command + "\r\n";
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(wire.data(), uint32_t(wire.size())));
    m_control->Write(m_nextCookie++, buffer);
}

void FTP::ArmReplyTimer()
{
    // The start is noted even when no timer is set, as ReplyWaitOver measures from it when a timer
    // set earlier fires. A time-out of 0 turns the watch off.
    m_waitStart = std::chrono::steady_clock::now();
    if (m_timers && m_replyTimeout > 0 && IsWaitingOnServer()) {
        m_timers->SetTimer(kReplyTimer, m_replyTimeout * 1000);
        m_replyTimerArmed = true;
    }
}

void FTP::NoteDataProgress()
{
    // Blocks come and go many times a second: the running timer checks
    // the time of the last one when it fires.
    if (m_replyTimerArmed)
        m_waitStart = std::chrono::steady_clock::now();
    else
        ArmReplyTimer();
}

// Decides whether a timer that fired is a real time-out. With a limit of 30 seconds and the last
// block 20 seconds after the timer was set, 10 seconds have passed when it fires, so it is set
// again for the other 20.
bool FTP::ReplyWaitOver()
{
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_waitStart);
    int64_t left = int64_t(m_replyTimeout) * 1000 - waited.count();
    if (left <= 0 || !m_timers)
        return true;
    m_timers->SetTimer(kReplyTimer, unsigned(left));
    m_replyTimerArmed = true;
    return false;
}

// Says whether silence is the server's doing. It is asked both when the timer is armed and when it
// fires, because the operation may have moved on in between.
bool FTP::IsWaitingOnServer() const
{
    switch (m_op) {
    case Op::None:
    case Op::Quit:   // Close's own time-out
        return false;
    case Op::Login:
        return m_step != Step::None;   // not during the pause after a refusal
    case Op::Data: {
        if (m_data.prepared)
            return !m_data.opened;   // the transfer between servers takes its time
        if (!m_data.opened)
            return true;
        // The server has said its last word; what is missing now is on this side.
        if (m_data.finalReceived)
            return false;
        // Once the data is through, only the final reply is awaited; before,
        // the data the engine asked for (a listing's always), or the server
        // taking what was written.
        if (m_data.upload ? m_data.closeRequested : m_data.dataEnded)
            return true;
        if (m_data.upload)
            return m_data.writesOutstanding != 0;
        return m_data.kind != DataKind::Transfer || m_data.readOutstanding;
    }
    default:
        return true;
    }
}

// Names the stage for the time-out message. The tests run from the more special case to the
// general one, and the last line is right only because the others have been ruled out. A stalled
// download reads "on the data connection of RETR", an unanswered password "to the login's PASS".
std::string FTP::AwaitedStage() const
{
    if (m_op == Op::Connect && !m_connected)
        return "to the connection";
    if (m_step == Step::Handshake || m_step == Step::CccShutdown)
        return "in the TLS negotiation";
    if (m_op == Op::Connect && m_step == Step::Greeting)
        return "for the greeting";
    if (m_op == Op::Data && !m_data.prepared && m_data.preliminary && !m_data.opened)
        return "for the data connection of " + m_awaitedCommand;
    if (m_op == Op::Data && m_data.opened && !(m_data.upload ? m_data.closeRequested : m_data.dataEnded))
        return "on the data connection of " + m_awaitedCommand;
    if (m_op == Op::Data && m_data.opened)
        return "for the end of " + m_awaitedCommand;
    return std::string(m_op == Op::Login ? "to the login's " : "to ") + m_awaitedCommand;
}

// Puts a text of the engine's own where GetLastReply finds the server's. Starting from a fresh
// reply drops the old code and lines with it.
void FTP::SetFailureReason(const std::string& text)
{
    m_lastReply = FtpReply();
    m_lastReply.lines.push_back(text);
}

// Starts one read. OnSocketRead starts the next when this one completes, so a single read keeps
// going; it pauses for the handshake of AUTH TLS and has to be started again after it.
void FTP::ReadControl()
{
    if (!m_control)
        return;
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(kFtpReadSize));
    m_control->Read(m_nextCookie++, buffer);
}

std::string FTP::LogCertificateRefusal(uint32_t status)
{
    // What the user needs to decide whether to trust the server: the
    // certificate, why it was refused, and the refusal itself.
    std::string why;
    VUnknownPointer<ISocketCredentials> credentials;
    if (m_control && m_control->QueryInterface(IID_ISocketCredentials, credentials.ReceiveVoid()) == 0) {
        VReportMessageParams failure;
        if (credentials->GetVerificationFailure(&failure))
            why = failure.GetOneLineTextTrimmed();
    }
    std::string refusal = VReportMessageParams(status).GetOneLineTextTrimmed();
    if (!why.empty())
        Log(kFtpLogEngine, why);
    Log(kFtpLogEngine, refusal);
    // The specific reason is preferred for the owner; the log has had both.
    return why.empty() ? refusal : why;
}

void FTP::OnSocketConnect(FtpSocketLink* link, uint32_t status)
{
    // The sink may let the engine go from inside its answer.
    VUnknownPointer<FTP> hold = AddRefPointer(this);
    if (link == m_controlLink.Get()) {
        // The control link matters here only while connecting; an answer that comes after the
        // operation was dropped is ignored.
        if (m_op != Op::Connect)
            return;
        if (status != 0) {
            // The reason stands for the last reply: the owner shows it.
            std::string reason;
            if (m_step == Step::Handshake && IsCertificateStatus(status)) {
                reason = LogCertificateRefusal(status);
                status = kFtpCertificateRejected;
            } else if (m_step == Step::Handshake && status >= 0x10000) {
                // Only large values are folded into kFtpTlsFailed. Those below 0x10000 are system
                // error numbers and stay as they are, so that the next test can turn them into
                // text.
                status = kFtpTlsFailed;
            }
            // The socket's own reason first (refused, name not found...).
            if (status < 0x10000) {
                reason = std::string(strerror(int(status))) + ".";
                Log(kFtpLogEngine, reason);
            } else if ((status & 0x1FFF0000u) != 0 && status != kFtpCertificateRejected && status != kFtpTlsFailed) {
                VReportMessageParams params(status);
                // One line: the reason ends a sentence of the connect box.
                reason = DescribeLookupStatus(params, m_host.c_str()).GetString();
                for (char& c : reason)
                    if (c == '\n' || c == '\r')
                        c = ' ';
                while (!reason.empty() && reason.back() == ' ')
                    reason.pop_back();
                if (!reason.empty())
                    Log(kFtpLogEngine, reason);
            }
            const char* failed = m_step == Step::Handshake && m_tlsMode == kFtpTlsExplicit
                                     ? "The TLS negotiation of the control connection failed."
                                     : "The control connection could not be made.";
            Log(kFtpLogEngine, failed);
            SetFailureReason(reason.empty() ? failed : reason);
            // Dropped before the sink is told: it may call Connect again at once, which refuses
            // while m_connected is set, as it is after a failed explicit handshake.
            DropControl();
            FinishConnect(status);
            return;
        }
        if (m_step == Step::Handshake && m_tlsMode == kFtpTlsExplicit) {
            // AUTH TLS done: the rest of the connect sequence is encrypted.
            m_step = Step::Pbsz;
            // The read loop stopped for the handshake, so it starts again here; without it the
            // reply to PBSZ would not be seen.
            ReadControl();
            Send("PBSZ 0");
            return;
        }
        // Reached by a plain connection and by implicit TLS, whose handshake is done by now. Both
        // still wait for the server's greeting.
        m_connected = true;
        {
            IInternetAddress* peer = nullptr;
            if (m_control->GetPeerAddress(&peer) == 0)
                m_controlPeer = VUnknownPointer<IInternetAddress>(peer);
        }
        m_step = Step::Greeting;
        ArmReplyTimer();
        ReadControl();
        return;
    }
    if (link == m_dataLink.Get() && m_op == Op::Data) {
        // The data link reports success twice when the channel is protected: first for the
        // connection, which lets the transfer command go out, and later for its handshake, when
        // m_step is no longer Connecting.
        if (m_step == Step::Connecting) {
            if (status != 0) {
                DataSetupFailed(kFtpDataConnectionFailed);
                return;
            }
            m_data.dataConnected = true;
            SendTransferCommand();
            return;
        }
        // The data connection's TLS handshake.
        if (status != 0) {
            Log(kFtpLogEngine, "The TLS negotiation of the data connection failed.");
            FailData(IsCertificateStatus(status) ? kFtpCertificateRejected : kFtpTlsFailed);
            return;
        }
        m_data.tlsDone = true;
        CheckDataOpened();
    }
}

void FTP::OnSocketRead(FtpSocketLink* link, uint32_t status, IBuffer* buffer)
{
    // The sink may let the engine go from inside its answer.
    VUnknownPointer<FTP> hold = AddRefPointer(this);
    if (link == m_controlLink.Get()) {
        uint32_t length = buffer ? buffer->GetDataLength() : 0;
        // A read of no bytes means that the server closed the connection, which is reported like
        // its 421 reply.
        if (status != 0 || length == 0) {
            ControlLost(status != 0 && status < 0x10000 ? status : FtpReplyCode(421));
            return;
        }
        m_reader.Feed(reinterpret_cast<const char*>(buffer->GetData()), length);
        // Keeps the link for comparison. A reply can make the engine or its owner drop the
        // connection or open another, and what is left in this buffer then belongs to neither.
        VUnknownPointer<FtpSocketLink> hold = m_controlLink;
        FtpReply reply;
        bool replied = false;
        // One read may hold several replies or only part of one; the reader keeps an unfinished
        // one until the next read.
        while (hold.Get() == m_controlLink.Get() && m_reader.Next(reply)) {
            HandleReply(reply);
            replied = true;
        }
        if (hold.Get() != m_controlLink.Get())
            return;
        // A whole reply ends one wait and, when more is awaited, starts the
        // next; the bytes of a reply still coming do not.
        if (replied)
            ArmReplyTimer();
        if (m_reader.IsBad()) {
            Log(kFtpLogEngine, "The server sent a reply that is not an FTP reply.");
            ControlLost(kFtpFailure);
            return;
        }
        // During AUTH TLS's handshake the TLS socket refuses reads.
        if (!(m_op == Op::Connect && m_step == Step::Handshake))
            ReadControl();
        return;
    }
    if (link != m_dataLink.Get() || m_op != Op::Data)
        return;
    uint32_t length = buffer ? buffer->GetDataLength() : 0;
    if (m_data.kind == DataKind::Transfer) {
        m_data.readOutstanding = false;
        if (length == 0)
            m_data.dataEnded = true;
        // Data that came is an answer: the wait starts again with the next
        // read, or for the final reply.
        NoteDataProgress();
        VUnknownPointer<IFtpSink> sink = m_sink;
        // kStatusNetNameDeleted counts as an ordinary end of the data here and in the listing
        // below, so the sink gets 0; whether the file was complete is left to the final reply.
        if (sink)
            sink->OnDataRead(status == kStatusNetNameDeleted ? 0 : status, buffer);
        return;
    }
    bool end = status != 0 || length == 0;
    // The first error is kept for the end of the operation, since later ones tend to follow from
    // it.
    if (status != 0 && status != kStatusNetNameDeleted && m_data.dataError == 0)
        m_data.dataError = status;
    TakeListingBytes(length ? reinterpret_cast<const char*>(buffer->GetData()) : "", length, end);
    if (end) {
        DropData();
        m_data.dataEnded = true;
        CheckDataDone();
        return;
    }
    if (m_data.kind == DataKind::Listing && !m_lines.empty() && m_sink) {
        VUnknownPointer<IFtpSink> sink = m_sink;
        sink->OnListingData(0);
    }
    // Tested again because the sink may have ended the listing or closed the engine inside
    // OnListingData.
    if (m_op == Op::Data && m_dataSocket) {
        NoteDataProgress();
        ReadListing();
    }
}

void FTP::OnSocketWrite(FtpSocketLink* link, uint32_t status, IBuffer* buffer, uint32_t written)
{
    // The sink may let the engine go from inside its answer.
    VUnknownPointer<FTP> hold = AddRefPointer(this);
    if (link == m_controlLink.Get()) {
        if (status != 0 && status != kStatusNetNameDeleted)
            ControlLost(status);
        return;
    }
    if (link != m_dataLink.Get() || m_op != Op::Data)
        return;
    if (m_data.writesOutstanding)
        --m_data.writesOutstanding;
    NoteDataProgress();
    IBuffer* user = buffer;
    uint32_t bytes = written;
    VUnknownPointer<IBuffer> held;
    // An entry in the queue means that the socket wrote a buffer made here, so the caller gets its
    // own one back with its own length, or 0 bytes if the write failed.
    if (!m_pendingUserBuffers.empty()) {
        held = m_pendingUserBuffers.front().buffer;
        bytes = status == 0 ? m_pendingUserBuffers.front().length : 0;
        user = held;
        m_pendingUserBuffers.pop_front();
        // The tail sent at the close has no caller to hear it fail: the
        // transfer's end does.
        if (!held && status != 0 && m_data.tailError == 0)
            m_data.tailError = status;
    }
    // Worked out before the sink is called. If the sink calls CloseTransfer from inside
    // OnDataWritten with nothing left outstanding, that call ends the data connection itself and
    // this one must not do so again.
    bool closeNow = m_data.closeRequested && m_data.writesOutstanding == 0;
    VUnknownPointer<IFtpSink> sink = m_sink;
    // After CloseTransfer the sink hears of no more writes, only of the end of the transfer.
    if (!m_data.closeRequested && sink)
        sink->OnDataWritten(status, user, bytes);
    if (closeNow && m_op == Op::Data) {
        DropData();
        m_data.dataEnded = true;
        CheckDataDone();
    }
}

void FTP::OnPeerShutdown(FtpSocketLink* link)
{
    // The sink may let the engine go from inside its answer.
    VUnknownPointer<FTP> hold = AddRefPointer(this);
    if (link != m_controlLink.Get())
        return;
    // The server's close-notify may come before or after its reply to CCC. It is noted in either
    // case, and HandleLoginReply looks at the note if the reply comes second.
    m_peerShutdown = true;
    if (m_op == Op::Login && m_step == Step::CccShutdown)
        EndControlTls();
}

void FTP::EndControlTls()
{
    VUnknownPointer<ISslSocket> ssl;
    if (m_control->QueryInterface(IID_ISslSocket, ssl.ReceiveVoid()) != 0) {
        // The login itself had succeeded before CCC was sent, so trouble with ending TLS does not
        // turn it into a failure.
        FinishLogin(0, false);
        return;
    }
    ssl->Shutdown(m_nextCookie++, 1);
}

void FTP::OnSslShutdown(FtpSocketLink* link, uint32_t status)
{
    // The sink may let the engine go from inside its answer.
    VUnknownPointer<FTP> hold = AddRefPointer(this);
    if (link != m_controlLink.Get() || m_op != Op::Login || m_step != Step::CccShutdown)
        return;
    m_tlsOnControl = false;
    // After the server's close-notify there is no session left to end.
    Log(kFtpLogEngine, status == 0 || m_peerShutdown ? "The control connection continues without encryption."
                                                     : "The TLS session of the control connection could not be ended.");
    FinishLogin(0, false);
}

void FTP::OnTimer(unsigned id)
{
    // The sink may let the engine go from inside its answer.
    VUnknownPointer<FTP> hold = AddRefPointer(this);
    if (id == kPauseTimer && m_op == Op::Login) {
        // Cleared first, so that the sink can send another USER or PASS from inside its callback.
        m_op = Op::None;
        VUnknownPointer<IFtpSink> sink = m_sink;
        if (sink)
            sink->OnLoginReply(m_pausedStatus);
    } else if (id == kReplyTimer) {
        // The timer is gone once it has fired; ReplyWaitOver sets the flag again if it arms a new
        // one. Left set, NoteDataProgress would trust a timer that no longer runs.
        m_replyTimerArmed = false;
        if (!IsWaitingOnServer() || !ReplyWaitOver())
            return;
        // Worked out while the operation is still set, as AwaitedStage reads it and ControlLost
        // clears it. The log's version adds the attempt, the owner's does not.
        std::string reason = NoAnswerReason(m_host.c_str(), m_port, m_replyTimeout, AwaitedStage());
        Log(kFtpLogEngine, NoAnswerReason(m_host.c_str(), m_port, m_replyTimeout, AwaitedStage() + AttemptSuffix()));
        SetFailureReason(reason);
        ControlLost(kFtpTimedOut);
    } else if (id == kQuitTimer && m_op == Op::Quit) {
        Log(kFtpLogEngine, "The server did not answer QUIT in time; the connection is closed.");
        DropControl();
        m_op = Op::None;
        VUnknownPointer<IFtpSink> sink = m_sink;
        if (sink)
            sink->OnDisconnected(0);
    }
}

void FTP::HandleReply(const FtpReply& reply)
{
    for (const std::string& line : reply.lines)
        Log(kFtpLogReceived, line);
    // Stored before the reply is handled, so that GetLastReply gives the sink this reply from
    // inside its callback.
    m_lastReply = reply;
    switch (m_op) {
    case Op::Connect:
        HandleConnectReply(reply);
        break;
    case Op::Login:
        HandleLoginReply(reply);
        break;
    case Op::Simple:
    case Op::Rename:
        HandleSimpleReply(reply);
        break;
    case Op::Data:
        HandleDataReply(reply);
        break;
    case Op::Prepare:
        HandlePrepareReply(reply);
        break;
    case Op::Quit:
        // Any final answer ends the session, even a refusal of QUIT.
        if (!reply.IsPreliminary()) {
            if (m_timers)
                m_timers->KillTimer(kQuitTimer);
            DropControl();
            m_op = Op::None;
            VUnknownPointer<IFtpSink> sink = m_sink;
            if (sink)
                sink->OnDisconnected(0);
        }
        break;
    case Op::None:
        // A reply nobody asked for: 421 before the server hangs up.
        break;
    }
}

// Walks the connect sequence. Explicit TLS goes from the greeting to AUTH, the handshake, PBSZ and
// PROT; implicit TLS has its handshake behind it and goes from the greeting to PBSZ; without TLS
// the greeting is the end. PBSZ has to come before PROT. A refusal at any step drops the
// connection, so a session meant to be encrypted does not go on in clear text.
void FTP::HandleConnectReply(const FtpReply& reply)
{
    switch (m_step) {
    case Step::Greeting:
        // A 120 announces a delay; the real greeting follows it.
        if (reply.IsPreliminary())
            return;
        if (!reply.IsSuccess()) {
            DropControl();
            FinishConnect(FtpReplyCode(reply.code));
            return;
        }
        m_zone = GreetingZone(reply.lines.back());
        if (m_tlsMode == kFtpTlsExplicit) {
            m_step = Step::Auth;
            Send("AUTH TLS");
        } else if (m_tlsMode == kFtpTlsImplicit) {
            m_step = Step::Pbsz;
            Send("PBSZ 0");
        } else {
            FinishConnect(0);
        }
        return;
    case Step::Auth:
        if (reply.code != 234) {
            DropControl();
            FinishConnect(FtpReplyCode(reply.code));
            return;
        }
        StartTlsOnControl();
        return;
    case Step::Pbsz:
        if (!reply.IsSuccess()) {
            DropControl();
            FinishConnect(FtpReplyCode(reply.code));
            return;
        }
        m_step = Step::Prot;
        Send(m_clearData ? "PROT C" : "PROT P");
        return;
    case Step::Prot:
        if (!reply.IsSuccess()) {
            DropControl();
            FinishConnect(FtpReplyCode(reply.code));
            return;
        }
        // Set only once the server has agreed, since WriteBinary goes by it.
        m_protectData = !m_clearData;
        FinishConnect(0);
        return;
    default:
        return;
    }
}

void FTP::StartTlsOnControl()
{
    // The TLS socket becomes the plain socket's sink and our socket.
    VSslSocket* tls = new VSslSocket(m_control, false, m_host.c_str(), m_clientCertificate,
                                     TlsFlags());
    tls->SetSink(m_controlLink);
    m_control = VUnknownPointer<ISocket>(tls);
    m_tlsOnControl = true;
    // The step is set before the handshake starts: OnSocketRead, from which this is reached,
    // checks it on the way out and then leaves the next read to OnSocketConnect.
    m_step = Step::Handshake;
    ArmReplyTimer();
    tls->StartHandshake(0);
}

void FTP::FinishConnect(uint32_t status)
{
    // Cleared before the sink is called, so that it can send the login from inside OnConnected.
    m_op = Op::None;
    m_step = Step::None;
    if (status == 0 && m_tlsOnControl) {
        VUnknownPointer<ISocketCredentials> credentials;
        if (m_control->QueryInterface(IID_ISocketCredentials, credentials.ReceiveVoid()) == 0) {
            VSslSessionCache* cache = nullptr;
            // Kept from the control connection for the data connections to resume; without TLS
            // there is none.
            if (credentials->GetSessionCache(&cache))
                m_sessionCache = VUnknownPointer<VSslSessionCache>(cache);
        }
    }
    VUnknownPointer<IFtpSink> sink = m_sink;
    if (sink)
        sink->OnConnected(status, status == 0 ? m_zone.c_str() : "");
}

void FTP::HandleLoginReply(const FtpReply& reply)
{
    if (reply.IsPreliminary())
        return;
    if (m_step == Step::Ccc) {
        if (!reply.IsSuccess()) {
            Log(kFtpLogEngine, "The server refused CCC; the control connection stays encrypted.");
            FinishLogin(0, false);
            return;
        }
        // Our close-notify follows the server's, so that the server's
        // cannot arrive after it and be read as clear text.
        m_step = Step::CccShutdown;
        if (m_peerShutdown)
            EndControlTls();
        return;
    }
    uint32_t status = 0;
    bool pause = false;
    if (reply.IsSuccess()) {
        status = 0;
    } else if (m_step == Step::User) {
        // 331 and 332 are passed on as they are: they tell the owner to send a password or an
        // account next.
        if (reply.code == 331 || reply.code == 332) {
            status = FtpReplyCode(reply.code);
        } else {
            status = kFtpUserRefused;
            pause = true;
        }
    } else if (m_step == Step::Pass) {
        if (reply.code == 332 || reply.code == 503) {
            status = FtpReplyCode(reply.code);
        } else {
            // Any other refusal of the password is folded into one status and reported late; the
            // server's own words remain in the last reply.
            status = kFtpPasswordRefused;
            pause = true;
        }
    } else {
        status = reply.code == 503 ? FtpReplyCode(503) : kFtpAccountRefused;
    }
    // CCC waits until the password or account has gone through encrypted. A login that USER alone
    // completes does not ask for it.
    if (status == 0 && m_useCcc && m_tlsOnControl && m_step != Step::User) {
        VUnknownPointer<ISslSocket> ssl;
        if (m_control->QueryInterface(IID_ISslSocket, ssl.ReceiveVoid()) == 0) {
            // Without an SSL sink the TLS socket closes the connection on
            // the server's close-notify.
            ssl->SetSslSink(m_controlLink);
            // Cleared before CCC goes out, so that only a close-notify that comes from now on
            // counts as the server's answer to it.
            m_peerShutdown = false;
            m_step = Step::Ccc;
            Send("CCC");
            return;
        }
    }
    FinishLogin(status, pause);
}

void FTP::FinishLogin(uint32_t status, bool pause)
{
    m_step = Step::None;
    // During the pause m_op stays Login, so new requests are told that the engine is busy, while
    // Step::None keeps the reply timer from counting the pause against the server.
    if (pause && m_timers) {
        // Refusals come after a pause, which slows down guessing.
        m_pausedStatus = status;
        m_timers->SetTimer(kPauseTimer, 1000);
        return;
    }
    m_op = Op::None;
    VUnknownPointer<IFtpSink> sink = m_sink;
    if (sink)
        sink->OnLoginReply(status);
}

void FTP::HandleSimpleReply(const FtpReply& reply)
{
    if (reply.IsPreliminary())
        return;
    if (m_step == Step::Type) {
        if (!reply.IsSuccess()) {
            FinishSimple(FtpReplyCode(reply.code), reply);
            return;
        }
        // Noted only when the server has accepted it; after a refusal the type is still the old
        // one and the next request asks again.
        m_currentType = m_wantedType;
        m_step = Step::Command;
        Send(m_simpleCommand);
        return;
    }
    if (m_step == Step::Rnfr) {
        // 350 is the usual answer to RNFR; a plain success code is taken as a go-ahead too.
        if (reply.code != 350 && !reply.IsSuccess()) {
            FinishSimple(FtpReplyCode(reply.code), reply);
            return;
        }
        m_step = Step::Rnto;
        Send("RNTO " + m_renameTo);
        return;
    }
    FinishSimple(reply.IsSuccess() ? 0 : FtpReplyCode(reply.code), reply);
}

void FTP::FinishSimple(uint32_t status, const FtpReply& reply)
{
    Op op = m_op;
    // The operation ends before any callback, as the sink may start the next one from inside. Each
    // branch therefore makes its call last and reads nothing of the engine afterwards.
    m_op = Op::None;
    m_step = Step::None;
    VUnknownPointer<IFtpSink> sink = m_sink;
    if (!sink)
        return;
    std::string text = reply.Text();
    if (op == Op::Rename) {
        sink->OnRenameReply(status);
        return;
    }
    switch (m_simple) {
    case Simple::Delete:
        sink->OnDeleteReply(status);
        break;
    case Simple::Rmd:
        sink->OnRemoveDirectoryReply(status);
        break;
    case Simple::Mkd:
        sink->OnMakeDirectoryReply(status);
        break;
    case Simple::Cwd:
        sink->OnChangeDirectoryReply(status);
        break;
    case Simple::Pwd: {
        std::string path;
        if (status == 0 && !ParseDirectoryReply(reply.lines.back(), &path))
            status = kFtpFailure;
        // An overlong path is refused as a whole, since a shortened one would name another
        // directory.
        if (path.size() > kMaxDirectoryPath) {
            status = kFtpFailure;
            path.clear();
        }
        sink->OnCurrentDirectoryReply(status, status == 0 ? path.c_str() : "");
        break;
    }
    case Simple::Site:
        sink->OnSiteReply(text.c_str(), status);
        break;
    case Simple::Syst: {
        int type = 0;
        if (status == 0)
            MapSystemReply(reply.lines.back().c_str(), reply.lines.back().size(), m_utf8InEffect, &type);
        sink->OnSystemReply(type, status);
        break;
    }
    case Simple::Feat:
        // A refused FEAT leaves the features empty and unknown. The sink gets no status and has to
        // look at the engine for the result.
        if (status == 0) {
            m_features = ParseFeatures(reply);
            m_featuresKnown = true;
        }
        sink->OnFeaturesReply();
        break;
    case Simple::Opts:
        // Only an accepted option marks names as UTF-8; a refusal also withdraws the feature,
        // whatever FEAT had said.
        if (status == 0)
            m_utf8InEffect = true;
        else
            m_features.utf8 = false;
        sink->OnUtf8OptionReply();
        break;
    case Simple::Noop:
        sink->OnNoopReply(status);
        break;
    case Simple::Size: {
        uint64_t size = 0;
        if (status == 0 && !ParseSizeReply(reply.lines.back(), &size))
            status = kFtpBadSize;
        sink->OnSizeReply(status, status == 0 ? size : 0);
        break;
    }
    case Simple::Command:
        sink->OnCommandReply(text.c_str(), status);
        break;
    case Simple::MachineStat:
        sink->OnStatReply(text.c_str(), status, true, m_utf8InEffect);
        break;
    }
}

// The common end for a lost, timed-out or broken control connection. It notes what was running,
// clears everything and then makes the callback which that operation still owes, so the owner does
// not wait for an answer that cannot come.
void FTP::ControlLost(uint32_t status)
{
    m_controlLostStatus = status;
    Op op = m_op;
    Step step = m_step;
    // Copied before DropData, because the sink is told the kind and whether the data connection
    // had opened.
    DataOp data = m_data;
    DropData();
    DropControl();
    m_op = Op::None;
    m_step = Step::None;
    VUnknownPointer<IFtpSink> sink = m_sink;
    if (!sink)
        return;
    switch (op) {
    case Op::Connect:
        sink->OnConnected(status, "");
        break;
    case Op::Login:
        sink->OnLoginReply(status);
        break;
    case Op::Simple:
    case Op::Rename: {
        // FinishSimple reads m_op to tell a rename from the other commands, so it is put back for
        // that call.
        m_op = op;
        FtpReply empty;
        empty.lines.push_back("");
        FinishSimple(status, empty);
        m_op = Op::None;
        break;
    }
    case Op::Data:
        TellDataSink(sink, data.kind, data.opened, status);
        break;
    case Op::Prepare:
        sink->OnDataChannelReady(status, 0);
        break;
    case Op::Quit:
        // After QUIT a server that hangs up without a reply has done what was asked, so the status
        // is 0; with nothing running the loss is reported as it is.
        sink->OnDisconnected(0);
        break;
    case Op::None:
        sink->OnDisconnected(status);
        break;
    }
    (void)step;
}

void FTP::DropControl()
{
    m_connected = false;
    if (m_timers) {
        // The reply timer is left alone: when it fires, OnTimer first asks whether anything is
        // awaited and for how long, so an old one does not cut a new wait short.
        m_timers->KillTimer(kQuitTimer);
        m_timers->KillTimer(kPauseTimer);
    }
    DropSocket(m_controlLink, m_control);
    // The TLS session belongs to this connection and must not be offered on data connections of
    // the next.
    m_sessionCache.Reset();
    m_tlsOnControl = false;
}
