// The "password" method (RFC 4252, section 8), with the server's
// password-change request and a change the user asks for at logon.
#pragma once

#include "foundation/runtime/critical_section.h"
#include "ssh/auth/authenticator.h"

namespace SSH2 {

namespace Interface {
class AuthenticatorPassword : public Authenticator, public IAuthenticatorPassword {};
}  // namespace Interface

class AuthenticatorPassword : public VUnknown<Interface::AuthenticatorPassword> {
public:
    AuthenticatorPassword(IPacketPump* pump, IPasswordUI* ui, AuthenticationService* service);
    ~AuthenticatorPassword() override;

    // SSH::Authenticator, Authenticator
    bool HandlePacket(SSHPacket* packet) override;
    void Abort() override;
    void Begin(const char* method) override;
    void OnFailure() override;
    void OnSuccess() override;

    // IAuthenticatorPassword
    void SendPassword(const wchar_t* userName, const wchar_t* password) override;
    void SendPasswordChange(const wchar_t* userName, const wchar_t* oldPassword,
                            const wchar_t* newPassword) override;
    void Continue() override;
    void Cancel() override;

private:
    VUnknownPointer<IPasswordUI> m_ui;
    bool m_changeAttempted;
    VUnicodeString m_changePrompt;
    VUnknownPointer<VCriticalSection> m_lock;
};

}  // namespace SSH2
