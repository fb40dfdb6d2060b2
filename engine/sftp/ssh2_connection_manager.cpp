/*
 * Hands out SSH2 transports to the connections of one session and shares the front one of its list
 * if the first successful connect allowed that. GetTransport queues a request while that first
 * outcome is unknown; otherwise it registers the sink as a user of a shared or newly made
 * transport. The transport reports back through OnFirstTransportResult, which empties the queue,
 * and leaves the list through RemoveTransport. Calls into transports and sinks can come back here,
 * which is why CloseAll, CancelRequests and OnFirstTransportResult walk lists of their own.
 */
#include "engine/sftp/ssh2_connection_manager.h"

#include <algorithm>

#include "config/model/session_config.h"
#include "engine/base/engine_status.h"
#include "engine/sftp/network_manager_sink.h"
#include "engine/sftp/sshcm_transport.h"
#include "engine/session/session.h"

namespace {

const uint32_t kErrInvalidParameter = 0xE10C0005;   // "The parameter is incorrect."
const uint32_t kNoMemory = 12;
const uint32_t kPending = 11;

}  // namespace

const IID IID_SSH2ConnectionManager = {0x52d7e0a4, 0x6b19, 0x4c3e, {0xa8, 0x0f, 0x3e, 0x91, 0x24, 0xd5, 0x6c, 0x17}};

SSH2ConnectionManager::SSH2ConnectionManager(Session* session)
    : VUnknown<NetworkConnectionManager>(session), m_firstResultKnown(false), m_mayShare(true)
{
}

uint32_t SSH2ConnectionManager::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(this, iid == IID_SSH2ConnectionManager ? this : nullptr, out);
}

SSH2ConnectionManager::~SSH2ConnectionManager()
{
    // Detached before the shutdown, so that what the close sets off no longer reports to a manager
    // that is being destroyed.
    for (const VUnknownPointer<SshcmTransport>& transport : m_transports) {
        transport->DetachManager();
        transport->Shutdown();
    }
}

void SSH2ConnectionManager::CloseAll()
{
    // A shutdown may remove transports: walk a held copy.
    TransportList transports = m_transports;
    for (const VUnknownPointer<SshcmTransport>& transport : transports)
        transport->Shutdown();
}

bool SSH2ConnectionManager::GetTransport(SshcmTransport** out, INetworkConnectionManagerSink* sink, uint32_t cookie,
                                         uint32_t* status)
{
    *out = nullptr;
    SshcmTransport* transport = nullptr;
    bool replacesShared = false;
    if (!m_transports.empty()) {
        if (!m_firstResultKnown) {
            m_pending.push_back({AddRefPointer(sink), cookie});
            *status = kPending;
            return false;
        }
        if (m_mayShare)
            transport = m_transports.front();
        // A ready transport whose socket is gone (or going: its server fell
        // silent) has lost its server before its own loss event came round:
        // shared no longer, it ends its users
        // when that event comes, and this request gets a fresh transport.
        if (transport && (transport->IsAbandoned() || (transport->IsReady() && !transport->HasSocket()))) {
            // [A, B] becomes [B, A], and the new transport C then goes in front: [C, B, A]. The
            // lost A stays listed until its own loss event removes it, while later requests share
            // C.
            std::rotate(m_transports.begin(), m_transports.begin() + 1, m_transports.end());
            transport = nullptr;
            replacesShared = true;
        }
    }
    if (transport == nullptr) {
        SessionConfig* config = m_session ? m_session->GetConfig() : nullptr;
        IConnectConfig* connect = config ? config->GetTransferConnectConfig() : nullptr;
        if (!QueryHeldInterface<SSH2::ITransportConfig>(connect, SSH2::IID_ITransportConfig)) {
            *status = kErrInvalidParameter;
            return false;
        }
        VUnknownPointer<SshcmTransport> made(
            new SshcmTransport(this, config->UsesMultipleSftpChannels(), m_session->GetTraceLevel(), connect));
        if (!made->Initialize()) {
            made->DetachManager();
            *status = kNoMemory;
            return false;
        }
        transport = made;
        m_transports.insert(replacesShared ? m_transports.begin() : m_transports.end(), std::move(made));
    }
    // Holds the transport through AddUser, which can start a connect and call sinks; on success it
    // becomes the caller's reference.
    VUnknownPointer<SshcmTransport> hold(AddRefPointer(transport));
    // On false the sink is already a user of the transport, which will answer it later.
    if (!transport->AddUser(sink, cookie)) {
        *status = kPending;
        return false;
    }
    *out = hold.Detach();
    *status = 0;
    return true;
}

void SSH2ConnectionManager::OnFirstTransportResult(uint32_t status, bool mayShare)
{
    // Only the first success settles the sharing. Transports made later report here too but leave
    // m_mayShare alone, and a failure leaves the question open.
    if (!m_firstResultKnown && status == 0) {
        m_firstResultKnown = true;
        m_mayShare = mayShare;
    }
    // Swapped out first: a sink called below may ask again, and its new request then waits in
    // m_pending instead of growing the vector being walked.
    std::vector<Pending> pending;
    pending.swap(m_pending);
    for (Pending& request : pending) {
        if (status != 0) {
            request.sink->OnTransportReady(status, nullptr, request.cookie);
        } else {
            VUnknownPointer<SshcmTransport> transport;
            uint32_t result = 0;
            // With sharing allowed the request joins the front transport, otherwise it gets one of
            // its own. kPending needs no call here, since a transport answers its users itself.
            if (!GetTransport(transport.Receive(), request.sink, request.cookie, &result) && result != kPending)
                request.sink->OnTransportReady(result, nullptr, request.cookie);
        }
        request.sink.Reset();
    }
}

void SSH2ConnectionManager::RemoveTransport(SshcmTransport* transport)
{
    for (auto it = m_transports.begin(); it != m_transports.end();) {
        if (*it == transport) {
            // Keeps the transport alive until its Shutdown has returned. The entry is erased
            // before these calls, so they find the list already without it.
            VUnknownPointer<SshcmTransport> gone = std::move(*it);
            it = m_transports.erase(it);
            gone->DetachManager();
            gone->Shutdown();
        } else {
            ++it;
        }
    }
    // A first transport that failed leaves the next request to start anew.
    if (m_transports.empty())
        m_firstResultKnown = false;
}

void SSH2ConnectionManager::CancelRequests(INetworkConnectionManagerSink* sink)
{
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->sink == sink) {
            // Released only at the end of the block, after the erase, in case this was the sink's
            // last reference.
            VUnknownPointer<INetworkConnectionManagerSink> gone = std::move(it->sink);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    TransportList transports = m_transports;
    for (const VUnknownPointer<SshcmTransport>& transport : transports)
        transport->RemoveUser(sink);
}
