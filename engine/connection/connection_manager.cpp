/*
 * Picks a connection manager by protocol name and builds the socket chains that FTP connections
 * use. CreateDataSocket takes the session's transfer configuration, and CreateSocketForConfig
 * builds the chain for it on a new select socket. A chain goes to the caller with one reference,
 * which ReleaseSocket later takes back.
 */
#include "engine/connection/connection_manager.h"

#include <strings.h>

#include "config/model/connect_config.h"
#include "config/profile_store.h"
#include "engine/session/session.h"
#include "engine/sftp/ssh2_connection_manager.h"
#include "foundation/reports/report_router.h"
#include "net/chain/socket_chain.h"
#include "foundation/runtime/dispatcher.h"
#include "net/select_socket.h"

namespace {

const int32_t kTopicConnection = 101;

// Whole names are compared, ignoring case: "sftp" matches "SFTP", "SFTP2" does not. The name must
// not be null.
bool IsOneOf(const char* name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names)
        if (strcasecmp(name, candidate) == 0)
            return true;
    return false;
}

}  // namespace

ISocket* TCPConnectionManager::CreateDataSocket(SSH2::IDebugOutput* log)
{
    if (m_session == nullptr)
        return nullptr;
    IConnectConfig* config = m_session->GetConfig()->GetTransferConnectConfig();
    int32_t trace = m_session->GetTraceLevel();
    // A session trace level of 0 leaves the configuration's own level as it is.
    if (config && trace != 0)
        config->SetTraceLevel(trace);
    return CreateSocketForConfig(config, log);
}

void TCPConnectionManager::ReleaseSocket(ISocket* socket)
{
    // Takes over the caller's reference, so the socket is closed first and released on return.
    VUnknownPointer<ISocket> held(socket);
    if (held)
        held->Close();
}

NetworkConnectionManager* CreateConnectionManager(const char* protocol, Session* session)
{
    if (protocol == nullptr)
        return nullptr;
    VUnknownPointer<NetworkConnectionManager> manager;
    if (IsOneOf(protocol, {"SFTP", "SCP"}))
        manager = new SSH2ConnectionManager(session);
    else if (IsOneOf(protocol, {"FTP", "FTP/SSL (implicit)", "FTP/SSL (explicit)"}))
        manager = new TCPConnectionManager(session);
    // The holder releases an invalid manager here; an unknown protocol leaves it empty, and Detach
    // then gives null.
    if (manager && !manager->IsValid())
        return nullptr;
    return manager.Detach();
}

void ReleaseConnectionManager(NetworkConnectionManager*& manager)
{
    VUnknownPointer<NetworkConnectionManager> held(manager);
    // Cleared before CloseAll, so code reached from there no longer finds the manager through this
    // pointer.
    manager = nullptr;
    if (held)
        held->CloseAll();
}

ISocket* CreateSocketForConfig(IConnectConfig* config, SSH2::IDebugOutput* log)
{
    if (config == nullptr)
        return nullptr;
    VProfileStore store(nullptr);
    VUnknownPointer<VSelectSocket> base(NewSelectSocket());
    ISocket* chain = nullptr;
    VReportMessageParams report;
    bool built = base && BuildSocketChain(config, store.GetRootKey(), base, nullptr, nullptr, log,
                                          GetDeferredProcedureDispatcher(), &chain, report);
    // The local reference to the base socket ends here, whether or not the chain was built.
    base.Reset();
    if (!built) {
        ReportMessage(kTopicConnection, report);
        return nullptr;
    }
    return chain;
}
