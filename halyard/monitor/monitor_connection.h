// One accepted monitor client: a server transport whose only service is
// the password login of the monitor account, which then hands over to the
// connection service, where each "session" channel with a shell gets a copy
// of the watched session's host output.
#pragma once

#include "foundation/runtime/critical_section.h"
#include "ssh/channels/channel_interfaces.h"
#include "ssh/transport/transport_interfaces.h"

class ISocket;

namespace Halyard {

class MonitorServer;

// The login service of a monitor transport whose configuration is the
// server; after a login it hands over to the connection service.
SSH2::Service* CreateMonitorAuthService(const char* name, SSH2::IPacketPump* pump);

class MonitorConnection : public VUnknown<SSH2::ITransportSink> {
public:
    MonitorConnection(ISocket* socket, MonitorServer* server);
    ~MonitorConnection() override;
    MonitorConnection(const MonitorConnection&) = delete;
    MonitorConnection& operator=(const MonitorConnection&) = delete;

    void Disconnect();
    MonitorServer* GetServer() { return m_server; }

    // SSH2::ITransportSink
    void OnConnected() override;
    void OnDisconnected(IReportMessageParams* message, int kind) override;
    void OnMessage(IReportMessageParams* message, int flags) override;
    void OnStateChange(int) override {}

private:
    VUnknownPointer<MonitorServer> m_server;
    VUnknownPointer<ISynchObject> m_lock;
    VUnknownPointer<SSH2::ITransport> m_transport;
};

}  // namespace Halyard
