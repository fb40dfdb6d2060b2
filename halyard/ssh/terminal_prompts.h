// Login questions asked inside the terminal instead of in dialogs: the
// question is printed as host output and the typed line answers it, with
// nothing echoed for a secret. The stream's login prompts make these for
// the methods that have a terminal form and keep the dialogs for the rest.
#pragma once

#include <vector>

#include "connection/firewall/firewall_prompts.h"
#include "connection/prompts/authenticator_ui.h"
#include "connection/prompts/passphrase_ui.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/debug_output.h"
#include "ssh/transport/transport_interfaces.h"
#include "ssh/auth/authenticator.h"

namespace Halyard {

class SSHStream;

// The stream's AuthenticatorUI: with prompts in the window, the user name,
// "password", "keyboard-interactive" and the key's passphrase are asked in
// the terminal, and banners are printed there. It is also the log of the
// stream's socket chain: while a firewall session on the way logs in, its
// questions are asked here too, with the firewall's host in them, and its
// transport messages are shown as the firewall's.
class StreamAuthenticatorUI : public AuthenticatorUI,
                              public SSH2::IFirewallAuthenticationUI,
                              public SSH2::IDebugOutput,
                              public SSH2::ITransportSink {
public:
    StreamAuthenticatorUI(IAuthenticationConfig* config, SSHStream* stream, bool inTerminal);

    uint32_t QueryInterface(const IID& iid, void** out) override;
    int32_t AddRef() override { return AuthenticatorUI::AddRef(); }
    int32_t Release() override { return AuthenticatorUI::Release(); }

    void RequestUserName(IReportMessageParams* status, SSH2::IAuthenticator* authenticator) override;
    bool CreateMethodUI(const char* method, IUnknown** prompt) override;
    void ShowBanner(const char* message, const char* language) override;
    void OnAuthenticated() override;
    void AbortPrompts() override;

    // SSH2::IFirewallAuthenticationUI (any thread)
    void SetFirewallConfig(IAuthenticationConfig* config) override;
    void SetFirewallUI(SSH2::IAuthenticatorUI* ui) override;
    // SSH2::IDebugOutput: the chain's lines are the stream's trace lines.
    void PrintV(int level, const char* format, va_list args) override;
    // SSH2::ITransportSink: only a firewall's messages come this way.
    void OnConnected() override {}
    void OnDisconnected(IReportMessageParams*, int) override {}
    void OnMessage(IReportMessageParams* message, int flags) override;
    void OnStateChange(int) override {}

private:
    struct Firewall {
        VUnknownPointer<IAuthenticationConfig> config;
        VUnknownPointer<SSH2::IAuthenticatorUI> ui;
    };
    Firewall CurrentFirewall();

    VUnknownPointer<IAuthenticationConfig> m_config;
    VUnknownPointer<SSHStream> m_stream;
    bool m_inTerminal;
    VCriticalSection m_firewallLock;
    Firewall m_firewall;
};

// Installs the stream's prompts in `transport` as AttachAuthenticatorUI
// does; `out`, when given, gets them with a reference.
bool AttachStreamAuthenticatorUI(SSH2::ITransport* transport, IAuthenticationConfig* config, SSHStream* stream,
                                 bool inTerminal, int debugLevel, StreamAuthenticatorUI** out = nullptr);

class TerminalPasswordUI : public VUnknown<SSH2::IPasswordUI> {
public:
    // `firewall`: the login is a firewall session's; its host is in the question.
    TerminalPasswordUI(IAuthenticationConfig* config, SSHStream* stream, bool firewall = false);

    uint32_t QueryInterface(const IID& iid, void** out) override;

    void RequestPassword(IReportMessageParams* status, SSH2::IAuthenticatorPassword* authenticator) override;
    // "New Password:" and "Confirm Password:" until the two agree; the old
    // password is the one last typed or configured.
    void RequestPasswordChange(IReportMessageParams* status, SSH2::IAuthenticatorPassword* authenticator,
                               const wchar_t* prompt) override;
    void OnPasswordAccepted() override {}
    bool IsPasswordChangeRequested() override { return false; }
    void AbortPrompt() override;

private:
    // Prints a retry's failure; false when the method is to be given up.
    bool ShowFailure(IReportMessageParams* status, SSH2::IAuthenticatorPassword* authenticator);
    void AskNewPassword(SSH2::IAuthenticatorPassword* authenticator);

    VUnknownPointer<IAuthenticationConfig> m_config;
    VUnknownPointer<SSHStream> m_stream;
    VString m_userName;
    VString m_password;  // secure
    VString m_newPassword;  // secure
    bool m_firstAttempt;
    bool m_firewall;
};

// The key's passphrase and key warnings in the terminal; which key is used
// as the dialog prompt decides it.
class TerminalPassphraseUI : public PassphraseUI {
public:
    TerminalPassphraseUI(IAuthenticationConfig* config, SSHStream* stream);

    void RequestUserName(IReportMessageParams* status, SSH2::IAuthenticatorPublicKey* authenticator) override;
    void RequestPassphrase(IReportMessageParams* status, const char* comment,
                           SSH2::IAuthenticatorPublicKey* authenticator) override;
    void ConfirmKey(IReportMessageParams* warning, SSH2::IAuthenticatorPublicKey* authenticator) override;
    void AbortPrompt() override;
    // The session's key file, without a chooser: after a failure the text
    // is printed and the method goes on without another key.
    void RequestIdentity(IReportMessageParams* status, SSH2::IAuthenticatorPublicKey* authenticator) override;
    // No key was picked here, so none is stored.
    void OnKeyAccepted() override {}

private:
    VUnknownPointer<IAuthenticationConfig> m_config;
    VUnknownPointer<SSHStream> m_stream;
};

// The server's keyboard-interactive prompts one after the other; a lone
// password prompt of the first request is answered by the configured
// password.
class TerminalKeyboardInteractiveUI : public VUnknown<SSH2::IKeyboardInteractiveUI> {
public:
    // `firewall`: each of the server's questions follows the firewall's host.
    // Each prompt names the account and host it is for: a gateway's as well.
    TerminalKeyboardInteractiveUI(IAuthenticationConfig* config, SSHStream* stream);

    uint32_t QueryInterface(const IID& iid, void** out) override;

    void RequestUserName(IReportMessageParams* status, SSH2::IAuthenticatorKeyboardInteractive* authenticator) override;
    void BeginPrompts(const wchar_t* name, const wchar_t* instruction) override;
    void AddPrompt(bool echo, const wchar_t* prompt) override;
    void ShowPrompts(SSH2::IAuthenticatorKeyboardInteractive* authenticator) override;
    void GetResponse(uint32_t index, VUnicodeString* answer) override;
    void OnAccepted() override {}
    void AbortPrompt() override;

private:
    void Ask(size_t index, SSH2::IAuthenticatorKeyboardInteractive* authenticator);

    VUnknownPointer<IAuthenticationConfig> m_config;
    VUnknownPointer<SSHStream> m_stream;
    VString m_name;
    VString m_instruction;
    std::vector<VString> m_prompts;
    std::vector<bool> m_echo;
    std::vector<VString> m_responses;  // secure
    bool m_firstRequest;
};

}  // namespace Halyard
