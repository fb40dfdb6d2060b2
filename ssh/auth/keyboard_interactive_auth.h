// The "keyboard-interactive" method (RFC 4256): prompt sets from the
// server, the user's answers back, until the server decides.
#pragma once

#include "foundation/runtime/critical_section.h"
#include "ssh/auth/authenticator.h"

namespace SSH2 {

namespace Interface {
class AuthenticatorKeyboardInteractive : public Authenticator, public IAuthenticatorKeyboardInteractive {};
}  // namespace Interface

class AuthenticatorKeyboardInteractive : public VUnknown<Interface::AuthenticatorKeyboardInteractive> {
public:
    AuthenticatorKeyboardInteractive(IPacketPump* pump, IKeyboardInteractiveUI* ui, AuthenticationService* service);
    ~AuthenticatorKeyboardInteractive() override;

    // SSH::Authenticator, Authenticator
    bool HandlePacket(SSHPacket* packet) override;
    void Abort() override;
    void Begin(const char* method) override;
    void OnFailure() override;
    void OnSuccess() override;

    // IAuthenticatorKeyboardInteractive
    void Start(const wchar_t* userName) override;
    void Continue() override;
    void Cancel() override;
    void SendResponses() override;
    bool SetCredentials(const wchar_t* first, const wchar_t* second) override;
    void SetExtraText(const wchar_t* text) override;

private:
    VUnknownPointer<IKeyboardInteractiveUI> m_ui;
    uint32_t m_promptCount;
    VUnicodeString m_first, m_second, m_extra;
    bool m_credentialsFlag;
    VUnknownPointer<VCriticalSection> m_lock;
};

}  // namespace SSH2
