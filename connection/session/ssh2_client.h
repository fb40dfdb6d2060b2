// A small base for tools that open one SSH2 connection of their own (the
// public-key upload): the transport with the application's prompts, the
// connection's forwards once it is up, and status reports for the derived
// tool. Transport events reach it on the main thread through
// ClientTransportSink.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/runtime/notification_sink.h"
#include "ssh/forwarding/forwarding_interfaces.h"
#include "ssh/transport/transport_interfaces.h"

class IAuthenticationConfig;
class ISocket;

namespace SSH2 {

class ClientTransportSink;
class IDebugOutput;

// The IUnknown operations are the derived class's.
class Client : public ITransportSink, public IPortForwardManagerClient {
public:
    Client();
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void SetDispatcher(IDeferredProcedureDispatcher* dispatcher);
    // False, starting nothing, when `configuration` has no authentication
    // settings.
    bool Connect(ISocket* socket, IUnknown* configuration);
    // The same with the transport settings given rather than asked of
    // `configuration` (a configuration that does not offer them itself).
    bool Connect(ISocket* socket, IUnknown* configuration, ITransportConfig* settings);
    // No reference added; null once disconnected.
    ITransport* GetTransport() { return m_transport.Get(); }

    // ITransportSink, on the main thread (OnStateChange is the derived class's).
    void OnConnected() override;
    void OnDisconnected(IReportMessageParams* report, int who) override;
    void OnMessage(IReportMessageParams* report, int flags) override;

    // IPortForwardManagerClient
    void ReportError(const VReportMessageParams& report) override { ReportStatus(3, report); }
    void ReportInfo(const VReportMessageParams& report) override { ReportStatus(2, report); }

    // No reference added; null without a transport.
    virtual IPacketPump* GetPacketPump();
    virtual IDebugOutput* GetDebugOutput();
    virtual void Disconnect();
    // Level 3 for errors, 2 for information.
    virtual void ReportStatus(int level, const VReportMessageParams& report) = 0;
    void RefreshForwards();

    // What a disconnection is reported as: nothing for a clean end or a
    // cancelled login, the peer's or this side's reason, or the report itself.
    static VReportMessageParams DisconnectStatus(IReportMessageParams* report, int who);
    // What a transport message is reported as, at `level`; false to drop it.
    static bool MessageStatus(IReportMessageParams* report, int flags, int& level, VReportMessageParams& status);

private:
    VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
    VUnknownPointer<ITransport> m_transport;
    VUnknownPointer<IUnknown> m_configuration;
    VUnknownPointer<IAuthenticationConfig> m_authentication;
    VUnknownPointer<IForwardingConfig> m_forwarding;
    VUnknownPointer<IPortForwardManager> m_forwards;
    VUnknownPointer<ClientTransportSink> m_sink;
};

// Re-posts each transport event as a notification and hands it to the
// owner on the thread that made the sink.
class ClientTransportSink : public CommonUI::VNotificationSink, public VUnknown<ITransportSink> {
public:
    enum { kConnected = 16, kDisconnected = 17, kMessage = 18, kStateChange = 19 };

    explicit ClientTransportSink(ITransportSink* owner);
    ~ClientTransportSink() override;

    void OnConnected() override;
    void OnDisconnected(IReportMessageParams* report, int who) override;
    void OnMessage(IReportMessageParams* report, int flags) override;
    void OnStateChange(int state) override;
    int OnNotification(int code, int wparam, intptr_t lparam) override;

    // Drops the owner: later events go nowhere.
    void Detach();

private:
    struct Record {
        VReportMessageParams report;
        int word;
        // A disconnect keeps the sink alive until it is handled.
        VUnknownPointer<ClientTransportSink> keep;
    };

    VUnknownPointer<ITransportSink> m_owner;
};

}  // namespace SSH2
