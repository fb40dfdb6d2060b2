// SSH 1.5 user authentication: the user name, then the configured methods
// in order ("password", "publickey", "tis-firewall", "gssapi"), one
// authenticator at a time, through the same prompt interfaces as SSH2. On
// SSH_SMSG_SUCCESS the SSH1 connection service takes its place.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "foundation/runtime/critical_section.h"
#include "foundation/text/string_array.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH1 {

class AuthenticationService;

// The base of every SSH1 method.
class Authenticator : public SSH::Authenticator {
public:
    // Sends the method's first request.
    virtual void Begin() = 0;
    virtual void OnSuccess() = 0;
    virtual void OnFailure() = 0;

    void Init(SSH2::IPacketPump* pump, AuthenticationService* service);
    AuthenticationService* GetService() { return m_service; }

protected:
    VUnknownPointer<AuthenticationService> m_service;
};

namespace Interface {
class AuthenticationService : public SSH2::Service, public SSH2::IAuthenticator {};
}  // namespace Interface

class AuthenticationService : public VUnknown<Interface::AuthenticationService> {
public:
    AuthenticationService(SSH2::IPacketPump* pump, SSH2::IAuthenticatorUI* ui, uint32_t serverMask);
    ~AuthenticationService() override;

    // Service
    void Start() override;
    bool Stop() override;
    void OnTransportClosed(IReportMessageParams* reason) override;
    bool HandleMessage(SSH2::SSHPacket* packet) override;

    // IAuthenticator
    void Start(const wchar_t* userName) override;
    void Continue() override;
    void Cancel() override;

    // The server's methods by mask bit, empty names left out.
    static VString ServerMethodNames(uint32_t mask);

private:
    void HandleSuccess();
    void HandleFailure();
    void StartMethod();
    void GiveUp();
    VUnknownPointer<Authenticator> TakeCurrent();

    VUnknownPointer<SSH2::IPacketPump> m_pump;
    VUnknownPointer<SSH2::IAuthenticatorUI> m_ui;
    VUnknownPointer<Authenticator> m_current;
    std::deque<std::string> m_methods;
    VString m_serverMethods;
    VUnknownPointer<VCriticalSection> m_lock;
};

// The password with its random padding when `pad`: a 0 byte, then up to 31
// random bytes, stopping before the first 0 among them.
std::vector<unsigned char> PadPassword(const std::string& password, bool pad);

}  // namespace SSH1
