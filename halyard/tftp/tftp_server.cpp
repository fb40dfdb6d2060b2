/*
 * Runs the process's one TFTP server: a UDP socket that takes requests and a list of transactions
 * that carry out the transfers. Start reads the configuration and binds the socket, StartService
 * issues the first read, and OnReadFrom handles a request and then reads again, until Stop takes
 * the socket away. One process-wide lock guards the server pointer, the allowed hosts, the
 * transaction list and the log. References are often declared before the lock so that they are
 * released after it.
 */
#include "halyard/tftp/tftp_server.h"

#include <netinet/in.h>
#include <unistd.h>

#include <vector>

#include "config/model/global_config.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/containers/varray.h"
#include "foundation/containers/vmap.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/time/time_functions.h"
#include "halyard/runtime/threaded_selector.h"
#include "halyard/tftp/tftp_app.h"
#include "halyard/tftp/tftp_packet.h"
#include "halyard/tftp/tftp_transaction.h"
#include "net/net_status.h"

namespace Halyard {

namespace {

const unsigned kTimerId = 6;
const uint32_t kReceiveSize = 4096;

const uint32_t kMsgUnableToOpenLog = 0xE100004D;
const uint32_t kMsgBindFailed = 0xE1000085;
const uint32_t kMsgStarting = 0x61000086;
const uint32_t kMsgStopping = 0x61000087;
const uint32_t kMsgServerReadError = 0xE100008A;
const uint32_t kMsgInvalidAddress = 0xE100008B;
const uint32_t kMsgServerWriteError = 0xE1000091;
const uint32_t kMsgClosedByServer = 0x6100009D;
const uint32_t kMsgRequestOpcode = 0x6100009E;
const uint32_t kMsgSeparateProcess = 0xE100009F;
const uint32_t kMsgNoFolders = 0xE10002B6;
const uint32_t kMsgUnsupportedMode = 0xE10000A0;
const uint32_t kMsgFailedToOpen = 0xE1000099;
const uint32_t kMsgFailedToCreate = 0xE1000095;

struct TftpTransactionInfo {
    VString host;
    uint32_t count = 0;
};

// The TFTP lock and what it guards beyond the server's own members.
struct ProcessState {
    // Must allow the same thread to take it again: StartTftpServer holds it while Start calls Log,
    // which locks it too.
    VCriticalSection lock;
    VUnknownPointer<TftpServer> server;
    VMap<VString, TftpTransactionInfo> allowedHosts{1024};
    bool unrestricted = true;
    TftpTimings timings;
};

ProcessState& State()
{
    // Allocated once and not deleted, so the lock and the maps stay usable for calls that come
    // while the process is shutting down.
    static ProcessState* state = new ProcessState;
    return *state;
}

ISynchObject* TftpLock()
{
    return &State().lock;
}

// Creates and starts the process's server; TFTP lock held.
bool CreateAndStart(VReportMessageParams& report)
{
    ProcessState& state = State();
    if (state.server)
        return true;
    // Published before Start, because Stop clears the process's pointer only when it still names
    // this server. A failed start thus leaves no server behind, and the next attempt makes a new
    // one.
    state.server = VUnknownPointer<TftpServer>(new TftpServer());
    VUnknownPointer<TftpServer> server = state.server;
    if (server->Start(report))
        return true;
    server->Stop();
    return false;
}

}  // namespace

bool IsClosedStatus(uint32_t status)
{
    // The statuses of operations cut off by closing the socket. OnWrite and OnReadFrom treat them
    // as a normal end: nothing is logged and no further read is issued.
    return status == kStatusNetNameDeleted || status == kStatusOperationAborted;
}

VString StatusText(uint32_t status)
{
    VReportMessageParams text(status);
    return VString(text.GetOneLineTextTrimmed());
}

void SetTftpTimings(const TftpTimings& timings)
{
    ScopedLock lock(TftpLock());
    // A server copies the timings in Start, so a change here does not alter the tick of one
    // already running.
    State().timings = timings;
}

TftpTimings GetTftpTimings()
{
    ScopedLock lock(TftpLock());
    return State().timings;
}

bool StartTftpServer(VReportMessageParams& report)
{
    VUnknownPointer<TftpServer> keep;
    ScopedLock lock(TftpLock());
    keep = State().server;
    return CreateAndStart(report);
}

void StopTftpServer()
{
    // Stop drops the process's reference, which may leave this as the last one. Declared before
    // the lock, it is released after it, so the server's destructor does not run under the lock
    // from here.
    VUnknownPointer<TftpServer> keep;
    ScopedLock lock(TftpLock());
    ProcessState& state = State();
    keep = state.server;
    if (!keep)
        return;
    // Transfers of registered hosts are closed first, and Stop then closes the rest. The
    // registrations themselves stay, so their counts still hold for a server started later.
    VArray<VString> hosts;
    state.allowedHosts.GetKeys(hosts);
    for (const VString& host : hosts)
        keep->CloseTransactions(host.GetString());
    keep->Stop();
}

bool IsTftpServerRunning()
{
    ScopedLock lock(TftpLock());
    return State().server != nullptr;
}

bool RegisterTftpHost(const char* host, VReportMessageParams& report)
{
    VUnknownPointer<TftpServer> keep;
    ScopedLock lock(TftpLock());
    ProcessState& state = State();
    keep = state.server;
    // With option 1 the server starts on demand, at a registration that finds none running. If
    // that start fails the host is not counted, so the caller must not unregister it.
    if (!state.server && GetGlobalConfig()->GetNumber("TFTP Server Start Option") == 1) {
        if (!CreateAndStart(report))
            return false;
    }
    // The count starts at 0 for a new entry, so a host registered twice holds 2 and stays allowed
    // until it has been unregistered twice.
    TftpTransactionInfo& info = state.allowedHosts.FindOrAdd(VString(host))->value;
    info.host = host;
    info.count++;
    return true;
}

bool UnregisterTftpHost(const char* host)
{
    VUnknownPointer<TftpServer> keep;
    ScopedLock lock(TftpLock());
    ProcessState& state = State();
    auto* entry = state.allowedHosts.Find(VString(host));
    if (!entry)
        return false;
    if (--entry->value.count > 0)
        return true;
    state.allowedHosts.Remove(VString(host));
    keep = state.server;
    // Only the last registration gets this far. On an unrestricted server the host may connect
    // without being registered, so its running transfers go on.
    if (keep && !state.unrestricted)
        keep->CloseTransactions(host);
    return true;
}

void SendTftpError(ISocket* socket, IInternetAddress* peer, IReportMessageParams& message, uint32_t cookie)
{
    if (!socket)
        return;
    // The message's code picks the TFTP error number and its text goes along: EACCES is sent as 2,
    // while a code without a number of its own is sent as 0 and only the text explains it.
    VUnknownPointer<IBuffer> packet(BuildTftpError(TftpErrorForCode(message.GetCode()), message.GetOneLineText()));
    socket->WriteTo(cookie, peer, packet);
}

TftpServer::TftpServer() : m_port(0) {}

TftpServer::~TftpServer()
{
    KillTimer(kTimerId);
    Shutdown();
    m_log.Close();
}

uint32_t TftpServer::QueryInterface(const IID& iid, void** out)
{
    if (iid == IID_IReadFromSocketSink)
        return AnswerQueryInterface(this, static_cast<IReadFromSocketSink*>(this), out);
    return VUnknown<Interface::TftpServer>::QueryInterface(iid, out);
}

bool TftpServer::Start(VReportMessageParams& report)
{
    GlobalConfig* global = GetGlobalConfig();
    ITftpApplication* app = GetTftpApplication();
    // One missing folder is enough to ask, and both are offered for editing. The question repeats
    // until both are filled or the user cancels; the answers are saved, so the next start does not
    // ask.
    if (global->GetText("TFTP Server Upload Directory").IsEmpty() ||
        global->GetText("TFTP Server Download Directory").IsEmpty()) {
        VString upload = global->GetText("TFTP Server Upload Directory");
        VString download = global->GetText("TFTP Server Download Directory");
        do {
            // Cancelled: the user is still told why nothing runs.
            if (!app->AskTftpFolders(upload, download)) {
                report.Reset(kMsgNoFolders);
                return false;
            }
        } while (upload.IsEmpty() || download.IsEmpty());
        global->SetText("TFTP Server Upload Directory", upload.GetString());
        global->SetText("TFTP Server Download Directory", download.GetString());
        SaveGlobalConfig();
    }
    m_uploadFolder = global->GetText("TFTP Server Upload Directory");
    m_downloadFolder = global->GetText("TFTP Server Download Directory");
    // Read once per start: changing the restriction in the configuration takes effect when the
    // server is next started.
    State().unrestricted = !global->GetFlag("Restrict Connections To TFTP Server");
    m_timings = State().timings;

    if (global->GetFlag("Launch New Windows in a Separate Process")) {
        report.Reset(kMsgSeparateProcess);
        Log(report, "");
        return false;
    }

    VString logPath = global->GetText("Tftp Log File");
    if (!logPath.IsEmpty()) {
        m_log.SetShareMode(kShareRead | kShareWrite);
        m_log.SetFlags(kFlagsUserNamedFile);
        if (!m_log.Open(logPath.GetString(), kAccessReadData | kAccessAppendData, kOpenAlways)) {
            // Taken at once, because the report calls that follow may change errno.
            int error = errno;
            report.Reset(kMsgUnableToOpenLog);
            report.AddArgument(logPath.GetString());
            report.AddArgument(GetSystemErrorText(error).GetString());
            return false;
        }
    }

    uint16_t port = uint16_t(global->GetNumber("Tftp Server Port"));
    VUnknownPointer<IInternetAddress> local(CreateAddress(AF_INET));
    local->SetSocketType(SOCK_DGRAM);
    local->SetProtocol(IPPROTO_UDP);
    local->SetPort(port);
    VReportMessageParams starting(kMsgStarting);
    starting.AddArgument(local->ToText(true).GetString());
    Log(starting, "");

    VUnknownPointer<ISocket> socket(CreatePollThreadSocket());
    uint32_t status = socket->Create(local);
    if (status == 0) {
        socket->SetSink(this);
        socket->SetInheritable(false);
        status = socket->Bind(0, local);
    }
    // A failure to create the socket and a failure to bind it both end here. m_socket is not yet
    // set, so the socket is closed here rather than by the Stop that follows a failed start.
    if (status != 0) {
        socket->Close();
        report.Reset(kMsgBindFailed);
        report.AddFormattedArgument("%1!u!", port);
        report.AddArgument(StatusText(status).GetString());
        Log(report, "");
        return false;
    }
    // With a configured port of 0 the system chooses one at the bind, so GetPort answers the port
    // read back from the socket, not the configured one.
    VUnknownPointer<IInternetAddress> bound;
    if (socket->GetLocalAddress(bound.Receive()) == 0 && bound)
        m_port = bound->GetPort();
    m_socket = socket;
    app->SetTftpServer(this);
    return true;
}

uint16_t TftpServer::GetPort()
{
    ScopedLock lock(TftpLock());
    return m_port;
}

void TftpServer::StartService()
{
    Create();
    SetTimer(kTimerId, m_timings.tickMs);
    ScopedLock lock(TftpLock());
    VUnknownPointer<ISocket> socket = m_socket;
    // An application may call this some time after Start, and a Stop in between has taken the
    // socket away.
    if (!socket)
        return;
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(kReceiveSize));
    // The first read. OnReadFrom passes the same buffer to each following one, so a single read is
    // outstanding at a time.
    socket->ReadFrom(0, buffer);
}

void TftpServer::Stop()
{
    // Dropping the process's reference below may otherwise delete the server in the middle of this
    // method. Declared before the lock, so it is also released after it.
    VUnknownPointer<TftpServer> self = AddRefPointer(this);
    ScopedLock lock(TftpLock());
    // Moved out before closing, so that a read completing later finds m_socket empty and does not
    // start another.
    VUnknownPointer<ISocket> socket = std::move(m_socket);
    if (socket) {
        socket->Shutdown(SHUT_RDWR);
        socket->Close();
        socket.Reset();
    }
    CloseTransactions(nullptr);
    ProcessState& state = State();
    // False on a second Stop, or once another server has taken the place, so the stopping line is
    // logged once and a newer server is left alone.
    if (state.server.Get() == this) {
        VReportMessageParams stopping(kMsgStopping);
        Log(stopping, "");
        state.server.Reset();
    }
}

void TftpServer::CloseTransactions(const char* host)
{
    ScopedLock lock(TftpLock());
    // Matching transactions, or all of them for a null host, leave the list before any is closed.
    // The closing loop then works on its own vector, and a RemoveTransaction for one of them finds
    // nothing to do.
    std::vector<VUnknownPointer<TftpTransaction>> taken;
    for (auto it = m_transactions.begin(); it != m_transactions.end();) {
        if (!host || (*it)->GetPeerHost() == host) {
            taken.push_back(std::move(*it));
            it = m_transactions.erase(it);
        } else {
            ++it;
        }
    }
    lock.Unlock();
    for (VUnknownPointer<TftpTransaction>& entry : taken) {
        // Let go once closed, before the lock is taken again.
        VUnknownPointer<TftpTransaction> t(std::move(entry));
        VReportMessageParams closed(kMsgClosedByServer);
        closed.AddArgument(t->GetFileName().GetString());
        t->Log(closed);
        t->Close();
    }
    lock.Lock();
}

void TftpServer::RemoveTransaction(TftpTransaction* transaction)
{
    ScopedLock lock(TftpLock());
    for (auto it = m_transactions.begin(); it != m_transactions.end(); ++it) {
        if (it->Get() == transaction) {
            // Moved out first, because erasing the entry would otherwise drop the list's reference
            // on the spot, with the lock held.
            VUnknownPointer<TftpTransaction> removed(std::move(*it));
            m_transactions.erase(it);
            // Let go after the lock.
            lock.Unlock();
            return;
        }
    }
}

void TftpServer::Log(IReportMessageParams& message, const char* peer)
{
    ScopedLock lock(TftpLock());
    // Without a configured log file the log is not opened, and messages are dropped here.
    if (!m_log.IsOpen())
        return;
    VTimeValue now;
    GetCurrentTime(&now);
    VString when = FormatLocalTime(now, "%c");
    // Comma-separated fields: local time, process id, peer, message. The id tells apart processes
    // that append to the same file.
    m_log.WriteLineFormatted("%1,%2!u!,%3,%4", when.GetString(), unsigned(getpid()), peer ? peer : "",
                             message.GetOneLineTextTrimmed());
}

// Ends the server after an error on its own socket. The reason is logged before Stop, so it stands
// above the stopping line.
void TftpServer::Fail(uint32_t code, uint32_t status, IInternetAddress* peer)
{
    VUnknownPointer<TftpServer> self = AddRefPointer(this);
    ScopedLock lock(TftpLock());
    VReportMessageParams failure(code);
    failure.AddArgument(StatusText(status).GetString());
    Log(failure, peer ? peer->ToText(true).GetString() : "");
    Stop();
}

void TftpServer::OnWrite(uint32_t, uint32_t status, IBuffer*, uint32_t)
{
    // The writes that end here are the error answers sent on the server's socket. One that fails
    // for another reason than closing stops the whole server.
    if (status == 0 || IsClosedStatus(status))
        return;
    Fail(kMsgServerWriteError, status, nullptr);
}

void TftpServer::OnReadFrom(uint32_t, uint32_t status, IBuffer* buffer, IInternetAddress* source, uint32_t)
{
    if (IsClosedStatus(status))
        return;
    if (status != 0) {
        Fail(kMsgServerReadError, status, source);
        return;
    }
    VUnknownPointer<TftpServer> self = AddRefPointer(this);
    VUnknownPointer<TftpTransaction> started;
    VUnknownPointer<ISocket> socket;
    {
        ScopedLock lock(TftpLock());
        // The server may have been stopped between the read's completion and this point. Returning
        // without a new ReadFrom ends the chain of reads.
        if (State().server.Get() != this || !m_socket)
            return;
        if (source)
            started = HandleRequest(buffer, source);
        // A reference of its own, since a Stop on another thread may empty m_socket once the lock
        // is released.
        socket = m_socket;
    }
    // The transaction logs and may close itself, which takes the TFTP lock
    // and its own: not under the first.
    if (started)
        started->Start();
    // Only now may the buffer be filled again: HandleRequest has finished reading the request from
    // it.
    socket->ReadFrom(0, buffer);
}

// Checks one request and answers the transaction to start, or null when it was refused or repeats
// a running one. The caller holds the TFTP lock and calls Start after releasing it.
VUnknownPointer<TftpTransaction> TftpServer::HandleRequest(IBuffer* buffer, IInternetAddress* source)
{
    ProcessState& state = State();
    VString host = source->ToText(false);
    VString peer = source->ToText(true);
    // A host that is not registered gets no answer, only a log line; the refusals further down
    // also send an ERROR packet.
    if (!state.unrestricted && !state.allowedHosts.Find(host)) {
        VReportMessageParams refused(kMsgInvalidAddress);
        refused.AddArgument(host.GetString());
        Log(refused, peer.GetString());
        return {};
    }
    auto refuse = [&](VReportMessageParams& message) {
        Log(message, peer.GetString());
        SendTftpError(m_socket, source, message, 0);
    };
    TftpRequest request;
    TftpParse parsed = ParseTftpRequest(buffer->GetData(), buffer->GetDataLength(), request);
    if (parsed == TftpParse::kIllegalOperation) {
        VReportMessageParams illegal(kMsgTftpIllegalOperation);
        refuse(illegal);
        return {};
    }
    if (parsed != TftpParse::kOk) {
        VReportMessageParams malformed(kMsgTftpMalformed);
        malformed.AddArgument(peer.GetString());
        refuse(malformed);
        return {};
    }
    VReportMessageParams opcode(kMsgRequestOpcode);
    opcode.AddFormattedArgument("%1!u!", request.opcode);
    Log(opcode, peer.GetString());
    // Compared without regard to case, so "OCTET" passes while "netascii" is refused before a
    // transaction exists.
    if (strcasecmp(request.mode.GetString(), "octet") != 0) {
        VReportMessageParams mode(kMsgUnsupportedMode);
        mode.AddArgument(request.mode.GetString());
        refuse(mode);
        return {};
    }
    if (!IsTftpNameInsideFolder(request.fileName.GetString())) {
        // The client is told only "access denied", as TFTP error 2, while the log also names the
        // file and whether it was to be read or written.
        VReportMessageParams denied(EACCES);
        VReportMessageParams logged(request.opcode == kTftpRead ? kMsgFailedToOpen : kMsgFailedToCreate);
        logged.AddArgument(request.fileName.GetString());
        logged.AddArgument(peer.GetString());
        logged.AddArgument(denied.GetOneLineTextTrimmed());
        Log(logged, peer.GetString());
        SendTftpError(m_socket, source, denied, 0);
        return {};
    }
    IInternetAddress* sender = source;
    VUnknownPointer<TftpTransaction> transaction;
    if (request.opcode == kTftpRead)
        transaction = new TftpSendTransaction(this, sender, m_downloadFolder, request.fileName);
    else
        transaction = new TftpReceiveTransaction(this, sender, m_uploadFolder, request.fileName);
    // A client that repeats its request, for example because the first answer was slow, must not
    // start a second transfer. The new transaction is dropped unstarted and the running one goes
    // on.
    for (const VUnknownPointer<TftpTransaction>& running : m_transactions)
        if (running->IsSameRequest(transaction))
            return {};
    m_transactions.push_back(transaction);
    return transaction;
}

int TftpServer::OnTimer(unsigned int id)
{
    if (id != kTimerId)
        return 0;
    std::vector<VUnknownPointer<TftpTransaction>> running;
    {
        ScopedLock lock(TftpLock());
        // Works on a copy: CheckTimeout runs without this method holding the lock, the list may
        // change meanwhile, and the copied references keep each transaction alive through the
        // loop.
        running = m_transactions;
    }
    for (auto& t : running)
        t->CheckTimeout();
    return 0;
}

}  // namespace Halyard
