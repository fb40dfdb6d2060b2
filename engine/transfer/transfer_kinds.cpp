/*
 * Creates the operation for a job and settles which way its data travels. Jobs between two servers
 * get one class and jobs with a local side get the other; both build on the shared item loop and
 * supply their own connections, log format and readiness test. Initialize must succeed before
 * anything else: it gets the connections, loads the job, sets m_dataPath and starts connecting the
 * source. Two plain FTP servers may send data directly to each other, and when that cannot be
 * arranged m_dataPath falls back to kRelay.
 */
#include "engine/transfer/transfer_kinds.h"

#include <cstdio>
#include <cwchar>

#include "config/model/global_config.h"
#include "engine/base/engine_status.h"
#include "engine/connection/local_connection.h"
#include "engine/session/session_cache.h"
#include "foundation/addresses/passive_reply.h"

namespace {

// Added to the type bits once a channel has been prepared, so the file opens can tell a direct
// transfer from a relayed one, which gets the plain bits.
const uint32_t kDirectChannel = 0x1000;

// The FTP connection answers a passive channel with its port; the other
// server is given the passive server's address and that port. Null when
// the session's host is no dotted IPv4 address (the job then relays).
IInternetAddress* PassiveAddress(Session* session, uintptr_t port)
{
    VString host = session ? session->GetHostName() : VString();
    unsigned a, b, c, d;
    char rest;
    if (port == 0 || port > 65535 || sscanf(host.GetString(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) != 4 ||
        a > 255 || b > 255 || c > 255 || d > 255)
        return nullptr;
    wchar_t text[64];
    swprintf(text, 64, L"%u,%u,%u,%u,%u,%u", a, b, c, d, unsigned(port >> 8), unsigned(port & 0xFF));
    return CreatePassiveAddress(text, false);
}

// Without an application object or a configuration the answer is false, so direct transfers stay
// allowed.
bool DirectTransfersDisabled()
{
    IApp* app = GetApp();
    GlobalConfig* global = app ? app->GetGlobalConfig() : nullptr;
    return global && global->GetFlag("Disable Server To Server Transfers");
}

}  // namespace

// Two session ids select the server to server class; any other mix gets the single server class,
// whose Initialize refuses a request with no session at all. Initialize is not called here. On
// success the caller receives the reference given up by Detach; if the sink cannot be attached,
// the operation is released and null returned.
TransferOperation* CreateTransferOperation(const TransferRequest& request, ITransferOperationSink* sink)
{
    VUnknownPointer<TransferOperation> operation;
    if (request.sourceSessionId != 0 && request.destinationSessionId != 0)
        operation = VUnknownPointer<TransferOperation>(new ServerToServerTransferOperation);
    else
        operation = VUnknownPointer<TransferOperation>(new SingleServerTransferOperation);
    if (!operation->AttachSink(sink))
        return nullptr;
    return operation.Detach();
}

// ---------------------------------------------------------------------------

bool SingleServerTransferOperation::Initialize(const TransferRequest& request)
{
    if (!InitializeCommon(request))
        return false;
    m_jobKind = request.jobKind;
    // Exactly one side must be a session. Both set or both zero makes the two tests equal, and the
    // request is refused.
    if ((m_sourceId != 0) == (m_destinationId != 0))
        return false;
    m_remoteSide = m_sourceId != 0 ? kSource : kDestination;
    uint32_t localSide = m_remoteSide == kSource ? kDestination : kSource;
    // References to the two members let the code below fill the right ones for either direction.
    VUnknownPointer<Connection>& remote = m_remoteSide == kSource ? m_source : m_destination;
    VUnknownPointer<Connection>& local = m_remoteSide == kSource ? m_destination : m_source;
    remote = VUnknownPointer<Connection>(GetSessionCache()->GetPooledConnection(SideSessionId(m_remoteSide), this,
                                                                                m_remoteSide));
    m_localShelf = request.localShelf;
    // A connection from the shelf is used as it comes; only a newly made one goes through
    // Initialize.
    VUnknownPointer<LocalConnection> made = m_localShelf ? m_localShelf->Take() : VUnknownPointer<LocalConnection>();
    if (!made) {
        made = VUnknownPointer<LocalConnection>(new LocalConnection);
        VReportMessageParams errors;
        if (!made->Initialize(nullptr, &errors))
            return false;
    }
    // Needed for a shelved connection as well, since its callbacks must reach this operation and
    // carry the side it has in this job.
    made->SetSink(this, localSide);
    local = VUnknownPointer<Connection>(made.Detach());
    m_dataPath = kRelay;
    if (!LoadJob(request))
        return false;
    EstablishConnection(kSource);
    return true;
}

VString SingleServerTransferOperation::GetSessionName()
{
    Session* session = SideSession(m_remoteSide);
    return session && session->GetConfig() ? session->GetConfig()->GetSessionName() : VString();
}

// The record is the session's own, returned by address, so the caller must not delete it. Null
// means the remote side has no session.
TransferRestartParameters* SingleServerTransferOperation::GetSessionRestartParameters()
{
    Session* session = SideSession(m_remoteSide);
    if (!session)
        return nullptr;
    TransferRestartParameters& record = session->GetRestartParameters();
    // Reading the record deleted its file: the configuration points to it no more.
    if (SessionConfig* config = session->GetConfig()) {
        config->m_restartDataSize = 0u;
        config->m_restartDataPath = "";
    }
    return &record;
}

// The local side is not tested, because only the server connection can drop.
bool SingleServerTransferOperation::AreConnectionsReady()
{
    Connection* remote = SideConnection(m_remoteSide);
    return remote && remote->IsConnected() && !m_connectionLost;
}

// A lost server connection is set up again, whereas the server to server class ends the job in
// this case.
void SingleServerTransferOperation::OnConnectionsNotReady()
{
    PostReconnect(m_remoteSide);
}

void SingleServerTransferOperation::GetLogPrefixFormats(uint32_t, const char** format, const char** withParent,
                                                        uint32_t* sessionId)
{
    *format = "Transfer(%2): %4";
    *withParent = "Transfer(%1:%2): %4";
    *sessionId = SideSessionId(m_remoteSide);
}

// Only the remote side has a session, so the message is written once.
void SingleServerTransferOperation::LogToSessions(VReportMessageParams& message, uint32_t kind, uint32_t flags)
{
    LogMessage(m_remoteSide, message, kind, flags);
}

// ---------------------------------------------------------------------------

bool ServerToServerTransferOperation::Initialize(const TransferRequest& request)
{
    if (!InitializeCommon(request))
        return false;
    m_jobKind = request.jobKind;
    if (m_sourceId == 0 || m_destinationId == 0)
        return false;
    SessionCache* cache = GetSessionCache();
    m_source = VUnknownPointer<Connection>(cache->GetPooledConnection(m_sourceId, this, kSource));
    // When both sides name the same session, no second pooled connection is requested here.
    if (m_sourceId != m_destinationId)
        m_destination = VUnknownPointer<Connection>(cache->GetPooledConnection(m_destinationId, this, kDestination));
    if (!LoadJob(request))
        return false;
    bool plain = m_sourceSession->IsPlainFtp() && m_destinationSession->IsPlainFtp();
    if (DirectTransfersDisabled() || !plain) {
        m_dataPath = kRelay;
    } else {
        bool sourcePassive = m_sourceSession->GetDataConnectionType() != 0;
        bool destinationPassive = m_destinationSession->GetDataConnectionType() != 0;
        // The destination is the passive side unless the source alone is set to passive. Source 1
        // and destination 0 give kDirectSourcePassive; 1 and 1, 0 and 0, or 0 and 1 give
        // kDirectDestinationPassive.
        m_dataPath = sourcePassive == destinationPassive || destinationPassive ? kDirectDestinationPassive
                                                                               : kDirectSourcePassive;
    }
    EstablishConnection(kSource);
    return true;
}

VString ServerToServerTransferOperation::GetSessionName()
{
    return m_sourceSession && m_sourceSession->GetConfig() ? m_sourceSession->GetConfig()->GetSessionName()
                                                           : VString();
}

bool ServerToServerTransferOperation::AreConnectionsReady()
{
    return m_source && m_destination && m_source->IsConnected() && m_destination->IsConnected() &&
           !m_connectionLost;
}

// Marks the job as failed before finishing it, so it cannot end as a success.
void ServerToServerTransferOperation::OnConnectionsNotReady()
{
    FailJob();
    PostFinish();
}

void ServerToServerTransferOperation::GetLogPrefixFormats(uint32_t side, const char** format,
                                                          const char** withParent, uint32_t* sessionId)
{
    *format = "2x Transfer(%2): %3 %4";
    *withParent = "2x Transfer(%1:%2): %3 %4";
    *sessionId = SideSessionId(side);
}

void ServerToServerTransferOperation::LogToSessions(VReportMessageParams& message, uint32_t kind, uint32_t flags)
{
    LogMessage(kSource, message, kind, flags);
    LogMessage(kDestination, message, kind, flags);
}

// The passive side is prepared first, with no address, because the other server needs its port.
// The type bits are kept for the steps that follow in OnDataChannelReady. An immediate success is
// passed on with port 0, which PassiveAddress rejects, so that case ends up relayed.
void ServerToServerTransferOperation::StartDataTransfer(uint32_t typeBits)
{
    m_typeBits = typeBits;
    uint32_t status;
    if (m_dataPath == kDirectDestinationPassive) {
        status = m_destination->PrepareDataChannel(typeBits, nullptr);
        if (status != kStatusPending)
            OnDataChannelReady(kDestination, status, 0);
    } else if (m_dataPath == kDirectSourcePassive) {
        status = m_source->PrepareDataChannel(typeBits, nullptr);
        if (status != kStatusPending)
            OnDataChannelReady(kSource, status, 0);
    } else {
        OpenSourceFile(typeBits);
    }
}

// Runs once for each side that answers. With a passive destination, its port is given to the
// source, and the source's answer then opens both files; a passive source works the other way
// round. A relay opens the source file alone from here.
void ServerToServerTransferOperation::OnDataChannelReady(uint32_t side, uint32_t status, uintptr_t address)
{
    if (IsCancelled())
        return;
    if (status != 0) {
        // Only a failing passive destination gets a second try, with the roles swapped. A later
        // failure goes to the relay, so the fallback cannot go round in circles.
        if (m_dataPath == kDirectDestinationPassive && side == kDestination) {
            m_dataPath = kDirectSourcePassive;
            uint32_t again = m_source->PrepareDataChannel(m_typeBits, nullptr);
            if (again != kStatusPending)
                OnDataChannelReady(kSource, again, 0);
            return;
        }
        m_dataPath = kRelay;
        OpenSourceFile(m_typeBits);
        return;
    }
    uint32_t bits = m_typeBits | kDirectChannel;
    bool passiveAnswered = (m_dataPath == kDirectDestinationPassive && side == kDestination) ||
                           (m_dataPath == kDirectSourcePassive && side == kSource);
    // The address matters only when it comes from the passive side. The other side's answer merely
    // confirms that it is prepared.
    VUnknownPointer<IInternetAddress> given(passiveAnswered ? PassiveAddress(SideSession(side), address) : nullptr);
    if (passiveAnswered && !given) {
        m_dataPath = kRelay;
        OpenSourceFile(m_typeBits);
        return;
    }
    if (m_dataPath == kDirectDestinationPassive) {
        if (side == kDestination) {
            uint32_t next = m_source->PrepareDataChannel(bits, given);
            if (next != kStatusPending)
                OnDataChannelReady(kSource, next, 0);
            return;
        }
        // The passive side's file is opened first in both directions; the branch for a passive
        // source below has the opposite order for that reason.
        OpenDestinationFile(bits);
        OpenSourceFile(bits);
        return;
    }
    if (m_dataPath == kDirectSourcePassive) {
        if (side == kSource) {
            uint32_t next = m_destination->PrepareDataChannel(bits, given);
            if (next != kStatusPending)
                OnDataChannelReady(kDestination, next, 0);
            return;
        }
        OpenSourceFile(bits);
        OpenDestinationFile(bits);
        return;
    }
    OpenSourceFile(m_typeBits);
}

// Writes the job's state into the record for a later restart. SaveItemTree has to run before Set,
// because it fills both the item buffer and the kind passed along with it.
void SingleServerTransferOperation::SaveRestartParameters(TransferRestartParameters& record)
{
    TransferRestartParameters::Values v;
    FillRestartValues(v);
    // 2 stands for a job towards the server and 1 for one from it; Initialize has made sure that
    // exactly one id is set.
    v.direction = m_destinationId != 0 ? 2 : 1;
    SerialBuffer items, spare;
    int kind = 0;
    SaveItemTree(items, &kind);
    record.Set(v, GetDestinationItem(), kind, items, spare, spare);
}
