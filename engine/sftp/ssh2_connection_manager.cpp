#include "engine/sftp/ssh2_connection_manager.h"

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

SSH2ConnectionManager::SSH2ConnectionManager(Session* session)
    : VUnknown<NetworkConnectionManager>(session), m_firstResultKnown(false), m_mayShare(true)
{
}

SSH2ConnectionManager::~SSH2ConnectionManager()
{
    for (SshcmTransport* transport : m_transports) {
        transport->DetachManager();
        transport->Shutdown();
        transport->Release();
    }
    for (Pending& request : m_pending)
        request.sink->Release();
}

void SSH2ConnectionManager::CloseAll()
{
    std::vector<SshcmTransport*> transports = m_transports;
    for (SshcmTransport* transport : transports)
        transport->AddRef();
    for (SshcmTransport* transport : transports) {
        transport->Shutdown();
        transport->Release();
    }
}

bool SSH2ConnectionManager::GetTransport(SshcmTransport** out, INetworkConnectionManagerSink* sink, uint32_t cookie,
                                         uint32_t* status)
{
    *out = nullptr;
    SshcmTransport* transport = nullptr;
    if (!m_transports.empty()) {
        if (!m_firstResultKnown) {
            sink->AddRef();
            m_pending.push_back({sink, cookie});
            *status = kPending;
            return false;
        }
        if (m_mayShare)
            transport = m_transports.front();
    }
    if (transport == nullptr) {
        SessionConfig* config = m_session ? m_session->GetConfig() : nullptr;
        IConnectConfig* connect = config ? config->GetTransferConnectConfig() : nullptr;
        void* settings = nullptr;
        if (connect == nullptr || connect->QueryInterface(SSH2::IID_ITransportConfig, &settings) != 0) {
            *status = kErrInvalidParameter;
            return false;
        }
        static_cast<IUnknown*>(static_cast<SSH2::ITransportConfig*>(settings))->Release();
        transport = new SshcmTransport(this, config->UsesMultipleSftpChannels(), m_session->GetTraceLevel(), connect);
        if (!transport->Initialize()) {
            transport->DetachManager();
            transport->Release();
            *status = kNoMemory;
            return false;
        }
        m_transports.push_back(transport);
    }
    VUnknownPointer<SshcmTransport> hold(AddRefPointer(transport));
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
    if (!m_firstResultKnown && status == 0) {
        m_firstResultKnown = true;
        m_mayShare = mayShare;
    }
    std::vector<Pending> pending;
    pending.swap(m_pending);
    for (Pending& request : pending) {
        if (status != 0) {
            request.sink->OnTransportReady(status, nullptr, request.cookie);
        } else {
            SshcmTransport* transport = nullptr;
            uint32_t result = 0;
            if (GetTransport(&transport, request.sink, request.cookie, &result))
                transport->Release();
            else if (result != kPending)
                request.sink->OnTransportReady(result, nullptr, request.cookie);
        }
        request.sink->Release();
    }
}

void SSH2ConnectionManager::RemoveTransport(SshcmTransport* transport)
{
    for (auto it = m_transports.begin(); it != m_transports.end();) {
        if (*it == transport) {
            SshcmTransport* gone = *it;
            it = m_transports.erase(it);
            gone->DetachManager();
            gone->Shutdown();
            gone->Release();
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
            it->sink->Release();
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<SshcmTransport*> transports = m_transports;
    for (SshcmTransport* transport : transports)
        transport->AddRef();
    for (SshcmTransport* transport : transports) {
        transport->RemoveUser(sink);
        transport->Release();
    }
}
