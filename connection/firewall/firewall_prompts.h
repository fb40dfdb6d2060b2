// The login questions of a shared firewall connection. The connection is
// made for one target (its first user); when that target's prompts can
// also ask another session's login (the terminal's in-window prompts),
// the firewall session's user name and method questions go to them,
// marked with the firewall's host; otherwise the firewall session's own
// prompts ask. Host keys, banners and the key check of SSH1 go to the
// target's prompts whenever there are some.
#pragma once

#include "connection/prompts/authenticator_ui.h"

namespace SSH2 {

extern const IID IID_IFirewallAuthenticationUI;

// Prompts that can ask a firewall session's login for their own session:
// while the firewall authenticates they hold its configuration and its
// own prompts (for what they do not ask themselves); null takes them back.
class IFirewallAuthenticationUI : public IUnknown {
public:
    virtual void SetFirewallConfig(IAuthenticationConfig* config) = 0;
    virtual void SetFirewallUI(IAuthenticatorUI* ui) = 0;
};

}  // namespace SSH2

namespace Interface {
class FirewallPromptRouter : public SSH2::IAuthenticatorUI,
                             public SSH2::IHostKeyVerifier,
                             public SSH2::IAuthenticatorUISource {};
}  // namespace Interface

class FirewallPromptRouter : public VUnknown<Interface::FirewallPromptRouter> {
public:
    // `target`: the log sink of the target's socket chain; its prompts are
    // used when it is an IAuthenticatorUISource.
    FirewallPromptRouter(IAuthenticationConfig* firewall, IUnknown* target);
    ~FirewallPromptRouter() override;
    FirewallPromptRouter(const FirewallPromptRouter&) = delete;
    FirewallPromptRouter& operator=(const FirewallPromptRouter&) = delete;

    uint32_t QueryInterface(const IID& iid, void** out) override;
    // Not held, as AuthenticatorUI's.
    void SetDebugOutput(SSH2::IDebugOutput* output);

    // Hands the firewall's context to the target's prompts (true), or
    // takes it back (false). Without firewall-capable prompts, nothing.
    void SetFirewallContext(bool on);

    // SSH2::IAuthenticatorUI
    void GetMethodList(IString* methods) override;
    void RequestUserName(IReportMessageParams* status, SSH2::IAuthenticator* authenticator) override;
    bool CreateMethodUI(const char* method, IUnknown** prompt) override;
    void ShowBanner(const char* message, const char* language) override;
    void OnAuthenticated() override;
    void AbortPrompts() override;
    bool CheckSsh1HostKey(const unsigned char* modulus, uint32_t length, const char* host, int* found) override;

    // SSH2::IHostKeyVerifier
    SSH2::IHostKeyUI* GetHostKeyUI() override;
    // SSH2::IAuthenticatorUISource
    SSH2::IAuthenticatorUI* GetAuthenticatorUI() override;

private:
    // Where the login questions go: the target's firewall-capable prompts,
    // else the firewall's own.
    SSH2::IAuthenticatorUI* LoginPrompts();
    // Where the rest goes: the target's prompts, else the firewall's own.
    SSH2::IAuthenticatorUI* SharedPrompts();

    VUnknownPointer<IAuthenticationConfig> m_firewall;
    VUnknownPointer<AuthenticatorUI> m_own;
    VUnknownPointer<SSH2::IAuthenticatorUI> m_outer;
    VUnknownPointer<SSH2::IFirewallAuthenticationUI> m_outerFirewall;
};
