// Login questions asked inside the terminal instead of in dialogs: the
// question is printed as host output and the typed line answers it, with
// nothing echoed for a secret. The stream's login prompts make these for
// the methods that have a terminal form and keep the dialogs for the rest.
#pragma once

#include "connection/prompts/authenticator_ui.h"
#include "connection/prompts/passphrase_ui.h"
#include "ssh/auth/authenticator.h"

namespace Halyard {

class SSHStream;

// The stream's AuthenticatorUI: "password" in the terminal while the
// session asks for prompts in the window.
class StreamAuthenticatorUI : public AuthenticatorUI {
public:
    StreamAuthenticatorUI(IAuthenticationConfig* config, SSHStream* stream, bool inTerminal);
    bool CreateMethodUI(const char* method, IUnknown** prompt) override;

private:
    VUnknownPointer<IAuthenticationConfig> m_config;
    VUnknownPointer<SSHStream> m_stream;
    bool m_inTerminal;
};

// Installs the stream's prompts in `transport` as AttachAuthenticatorUI does.
bool AttachStreamAuthenticatorUI(SSH2::ITransport* transport, IAuthenticationConfig* config, SSHStream* stream,
                                 bool inTerminal, int debugLevel);

class TerminalPasswordUI : public VUnknown<SSH2::IPasswordUI> {
public:
    TerminalPasswordUI(IAuthenticationConfig* config, SSHStream* stream);

    uint32_t QueryInterface(const IID& iid, void** out) override;

    void RequestPassword(IReportMessageParams* status, SSH2::IAuthenticatorPassword* authenticator) override;
    void RequestPasswordChange(IReportMessageParams* status, SSH2::IAuthenticatorPassword* authenticator,
                               const wchar_t* prompt) override;
    void OnPasswordAccepted() override {}
    bool IsPasswordChangeRequested() override { return false; }
    void AbortPrompt() override;

private:
    VUnknownPointer<IAuthenticationConfig> m_config;
    VUnknownPointer<SSHStream> m_stream;
    bool m_firstAttempt;
};

// The key's passphrase in the terminal; the rest of the method (which key,
// key warnings) as the dialog prompt does it.
class TerminalPassphraseUI : public PassphraseUI {
public:
    TerminalPassphraseUI(IAuthenticationConfig* config, SSHStream* stream);

    void RequestPassphrase(IReportMessageParams* status, const char* comment,
                           SSH2::IAuthenticatorPublicKey* authenticator) override;
    void AbortPrompt() override;

private:
    VUnknownPointer<IAuthenticationConfig> m_config;
    VUnknownPointer<SSHStream> m_stream;
};

}  // namespace Halyard
