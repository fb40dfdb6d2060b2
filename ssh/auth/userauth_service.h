// The client of the SSH2 user-authentication protocol (RFC 4252), run as
// the "ssh-userauth" service: "none" first, then the configured methods in
// order, each while the server lists it, one authenticator at a time; on
// success the connection service takes its place on the transport.
#pragma once

#include "foundation/runtime/critical_section.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "ssh/auth/authenticator.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

namespace Interface {
class AuthenticationService : public Service, public IAuthenticator {};
}  // namespace Interface

class AuthenticationService : public VUnknown<Interface::AuthenticationService> {
public:
    explicit AuthenticationService(IPacketPump* pump);
    ~AuthenticationService() override;
    AuthenticationService(const AuthenticationService&) = delete;
    AuthenticationService& operator=(const AuthenticationService&) = delete;

    // Service
    void Start() override;
    bool Stop() override;
    void OnTransportClosed(IReportMessageParams* reason) override;
    bool HandleMessage(SSHPacket* packet) override;

    // IAuthenticator
    void Start(const wchar_t* userName) override;
    void Continue() override;
    void Cancel() override;

    // Under the service lock.
    VString GetServerMethodsText();
    VStringArray GetConfiguredMethods();

private:
    bool Dispatch(SSHPacket* packet, unsigned char type);
    void HandleFailure(SSHPacket* packet);
    void HandleSuccess();
    void HandleBanner(SSHPacket* packet);
    void SelectNextMethod();
    void BlankMethod(const VString& method);
    void DisconnectWith(uint32_t reason, uint32_t code);
    void Log(const char* format, ...);

    VUnknownPointer<IPacketPump> m_pump;
    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<IAuthenticatorUI> m_ui;
    VUnknownPointer<Authenticator> m_current;
    VString m_method;
    VStringArray m_configured;
    VString m_serverMethodsText;
    VStringArray m_serverMethods;
};

// The factory registered for "ssh-userauth"; one reference for the caller.
Service* CreateAuthenticationService(const char* name, IPacketPump* pump);

}  // namespace SSH2
