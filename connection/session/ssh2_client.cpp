/*
 * Runs one SSH2 client connection from login to teardown. Connect gathers the settings and starts
 * the transport with a ClientTransportSink as its listener; the sink copies what an event carries
 * into a notification, and OnNotification later calls the matching method of the owner.
 * OnConnected builds the port forwards once the connection service exists, and OnDisconnected
 * reports the reason, stops the forwards and lets go of the transport and settings. The transport
 * is made only in the constructor, so a Connect after that returns false.
 */
#include "connection/session/ssh2_client.h"

#include "connection/config/ssh2_config_interfaces.h"
#include "connection/prompts/authenticator_ui.h"
#include "foundation/runtime/debug_output.h"
#include "net/socket.h"
#include "ssh/channels/connection_service.h"
#include "ssh/transport/client_transport.h"

namespace SSH2 {

namespace {

const uint32_t kUserCanceled = 0xE110003A;
const uint32_t kKexFailed = 0xE1100040;
const uint32_t kClosedWithChannels = 0xE110004F;
const uint32_t kClientDisconnected = 0xE1120005;   // "The client has disconnected from the server.  Reason:..."
const uint32_t kServerDisconnected = 0xE1120006;   // "The server has disconnected with an error.  Server message..."
const uint32_t kFromRemote = 0x61120011;
const uint32_t kToRemote = 0x61120012;
const uint32_t kLocal = 0x61120013;

}  // namespace

Client::Client() : m_transport(CreateClientTransport(nullptr)) {}

Client::~Client()
{
    if (m_sink)
        m_sink->Detach();
}

void Client::SetDispatcher(IDeferredProcedureDispatcher* dispatcher) { m_dispatcher = AddRefPointer(dispatcher); }

bool Client::Connect(ISocket* socket, IUnknown* configuration)
{
    return Connect(socket, configuration, QueryHeldInterface<ITransportConfig>(configuration, IID_ITransportConfig));
}

bool Client::Connect(ISocket* socket, IUnknown* configuration, ITransportConfig* settings)
{
    if (!m_transport || !configuration)
        return false;
    m_configuration = AddRefPointer(configuration);
    auto* authentication = QueryHeldInterface<IAuthenticationConfig>(configuration, IID_IAuthenticationConfig);
    if (!authentication)
        return false;
    if (!settings)
        return false;
    m_authentication = AddRefPointer(authentication);
    // A sink from an earlier call is reused. A new one is made on the calling thread, which is
    // therefore the thread that later handles the events.
    if (!m_sink) {
        m_sink = VUnknownPointer<ClientTransportSink>(new ClientTransportSink(this));
        m_sink->Create();
    }
    // Sets the transport's debug level to 1 as well.
    AttachAuthenticatorUI(m_transport.Get(), m_authentication.Get(), 1);
    m_transport->Connect(socket, m_sink.Get(), settings);
    return true;
}

void Client::OnConnected()
{
    // The transport also reports the start of user authentication.
    VUnknownPointer<ConnectionService> service(GetConnectionService(GetPacketPump()));
    // No connection service yet means it is too early for channels, and existing forwards mean the
    // event is a repeat; neither may build a second manager.
    if (!service || m_forwards)
        return;
    auto* owner = QueryHeldInterface<ICommonConnectionSink>(m_configuration.Get(), IID_ICommonConnectionSink);
    // Forwarding is optional: a configuration that does not offer it leaves the connection up with
    // m_forwards null, which the other methods check for.
    if (!owner || !owner->GetForwardingConfig(m_forwarding.Receive()) || !m_forwarding)
        return;
    m_forwards = VUnknownPointer<IPortForwardManager>(CreatePortForwardManager(GetPacketPump(), m_forwarding.Get(), this));
    m_forwards->SyncLocalForwards();
    m_forwards->StartRemoteForwards();
}

VReportMessageParams Client::DisconnectStatus(IReportMessageParams* report, int who)
{
    uint32_t code = report ? report->GetCode() : 0;
    if (code == 0 || code == kUserCanceled)
        return VReportMessageParams();
    // A reason with a known side is wrapped in a status naming that side, with the report's
    // one-line text as its argument. A failed key exchange, or any report with `who` 0, is passed
    // on as a plain copy.
    if (who != 0 && code != kKexFailed) {
        VReportMessageParams status(who == ITransportSink::kDisconnectReceived ? kServerDisconnected
                                                                               : kClientDisconnected);
        status.AddTextArgument(report->GetOneLineText());
        return status;
    }
    VReportMessageParams same;
    same.CopyFrom(report);
    return same;
}

bool Client::MessageStatus(IReportMessageParams* report, int flags, int& level, VReportMessageParams& status)
{
    if (!report || report->GetCode() == kClosedWithChannels)
        return false;
    // Only the low four bits select the kind: flags 0x13 gives 3, an error copied unchanged at
    // level 3. Kinds 0 and 1 name the direction, and every other value counts as local.
    int kind = flags & 15;
    if (kind == 3) {
        level = 3;
        status.CopyFrom(report);
        return true;
    }
    level = 2;
    status.Reset(kind == 0 ? kFromRemote : kind == 1 ? kToRemote : kLocal);
    status.AddTextArgument(report->GetText());
    return true;
}

void Client::OnDisconnected(IReportMessageParams* report, int who)
{
    // Called for a clean end or a cancelled login too, with an empty report, so ReportStatus must
    // accept one. It runs before the members are released, so GetTransport still answers during
    // the call.
    ReportStatus(3, DisconnectStatus(report, who));
    if (m_forwards) {
        m_forwards->CancelRemoteForwards();
        m_forwards->StopLocalForwards();
    }
    // The sink may hold the last reference to this client's owner.
    VUnknownPointer<ClientTransportSink> sink = std::move(m_sink);
    if (sink)
        sink->Detach();
    m_transport.Reset();
    m_configuration.Reset();
    m_authentication.Reset();
    m_forwarding.Reset();
    m_forwards.Reset();
}

void Client::OnMessage(IReportMessageParams* report, int flags)
{
    int level = 0;
    VReportMessageParams status;
    if (MessageStatus(report, flags, level, status))
        ReportStatus(level, status);
}

IPacketPump* Client::GetPacketPump() { return QueryHeldInterface<IPacketPump>(m_transport.Get(), IID_IPacketPump); }

IDebugOutput* Client::GetDebugOutput() { return QueryHeldInterface<IDebugOutput>(m_transport.Get(), IID_IDebugOutput); }

void Client::Disconnect()
{
    // The forwards are stopped while the transport they run over is still open. Clearing the
    // pointer makes a later OnDisconnected skip them; the transport and sink stay until that event
    // arrives.
    if (m_forwards) {
        m_forwards->CancelRemoteForwards();
        m_forwards->StopLocalForwards();
        m_forwards.Reset();
        m_forwarding.Reset();
    }
    if (m_transport)
        m_transport->Close(false);
}

void Client::RefreshForwards()
{
    if (!m_forwards)
        return;
    m_forwards->SyncLocalForwards();
    m_forwards->StartRemoteForwards();
}

// ClientTransportSink

ClientTransportSink::ClientTransportSink(ITransportSink* owner) : m_owner(AddRefPointer(owner)) {}

ClientTransportSink::~ClientTransportSink() { Shutdown(); }

void ClientTransportSink::Detach() { m_owner.Reset(); }

void ClientTransportSink::OnConnected() { PostNotification(kConnected, 0, 0); }

void ClientTransportSink::OnDisconnected(IReportMessageParams* report, int who)
{
    // The event is handled after this call returns, so the record carries its own copy of the
    // report. A null report becomes an empty one, and the owner's method gets a valid pointer
    // either way.
    auto* record = new Record{VReportMessageParams(), who, AddRefPointer(this)};
    if (report)
        record->report.CopyFrom(report);
    // A posted record belongs to OnNotification. If posting fails it is freed here, which also
    // drops its reference on the sink.
    if (!PostNotification(kDisconnected, 0, intptr_t(record)))
        delete record;
}

void ClientTransportSink::OnMessage(IReportMessageParams* report, int flags)
{
    // The empty last field means that a pending message, unlike a disconnect, does not keep the
    // sink alive.
    auto* record = new Record{VReportMessageParams(), flags, {}};
    if (report)
        record->report.CopyFrom(report);
    if (!PostNotification(kMessage, 0, intptr_t(record)))
        delete record;
}

void ClientTransportSink::OnStateChange(int state) { PostNotification(kStateChange, state, 0); }

int ClientTransportSink::OnNotification(int code, int wparam, intptr_t lparam)
{
    // A counted copy, because the client's OnDisconnected calls Detach, which clears m_owner;
    // without it the client could be destroyed while its own method is still running.
    VUnknownPointer<ITransportSink> owner = m_owner;
    // Valid only for kDisconnected and kMessage; the other codes post 0 here and must not touch
    // it.
    auto* record = reinterpret_cast<Record*>(lparam);
    switch (code) {
    case kConnected:
        if (owner)
            owner->OnConnected();
        break;
    case kDisconnected:
        if (owner)
            owner->OnDisconnected(&record->report, record->word);
        // May let go of the last reference to this sink: nothing follows.
        delete record;
        break;
    case kMessage:
        if (owner)
            owner->OnMessage(&record->report, record->word);
        // Outside the owner test, so a message that arrives after Detach is still freed.
        delete record;
        break;
    case kStateChange:
        if (owner)
            owner->OnStateChange(wparam);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace SSH2
