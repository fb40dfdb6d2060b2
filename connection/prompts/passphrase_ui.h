// The "publickey" prompt: which key file to use (the user picks one when
// none is configured or the configured one failed), the key's passphrase
// (the connection's own passphrase first), the agent settings, the user
// name and the answer to a key warning.
#pragma once

#include <functional>

#include "connection/config/ssh2_config_interfaces.h"
#include "connection/prompts/deferred_prompt.h"
#include "foundation/reports/report_message.h"
#include "ssh/auth/authenticator.h"

class PassphraseUI : public VUnknown<SSH2::IPublicKeyUI> {
public:
    explicit PassphraseUI(IAuthenticationConfig* config);
    ~PassphraseUI() override;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    void RequestUserName(IReportMessageParams* status, SSH2::IAuthenticatorPublicKey* authenticator) override;
    bool HasIdentityFile() override { return !m_identity.IsEmpty(); }
    void RequestIdentity(IReportMessageParams* status, SSH2::IAuthenticatorPublicKey* authenticator) override;
    bool UseAgentKeys() override { return m_config->GetTryAllAgentKeys(); }
    bool AddKeysToAgent() override { return m_config->GetAddKeysToAgent(); }
    void RequestPassphrase(IReportMessageParams* status, const char* comment,
                           SSH2::IAuthenticatorPublicKey* authenticator) override;
    void OnKeyAccepted() override;
    // Runs on the calling thread (the user-interface thread).
    void ConfirmKey(IReportMessageParams* warning, SSH2::IAuthenticatorPublicKey* authenticator) override;
    void AbortPrompt() override { m_dialog.End(2); }

    // The file the library is given for a picked or configured public key
    // file: its private key beside it (".pub" dropped, in any case).
    static VString PrivateKeyPath(const VString& path);

private:
    // Shows the failure once per request; false when the method is skipped.
    bool RunFailureStep(VReportMessageParams& status, bool& shown);
    void UserNameBody(VReportMessageParams& status, bool& shown, SSH2::IAuthenticatorPublicKey* sink);
    void PickOrHandOn(SSH2::IAuthenticatorPublicKey* sink);
    void IdentityBody(VReportMessageParams& status, SSH2::IAuthenticatorPublicKey* sink);
    void PassphraseBody(VReportMessageParams& status, const VString& comment,
                        SSH2::IAuthenticatorPublicKey* sink);
    using Body = std::function<void(PassphraseUI*, VReportMessageParams&, SSH2::IAuthenticatorPublicKey*)>;
    void Queue(IReportMessageParams* status, SSH2::IAuthenticatorPublicKey* authenticator, Body body);

    VUnknownPointer<IAuthenticationConfig> m_config;
    bool m_failedBefore = false;
    VString m_identity;
    bool m_fileChosen = false;
    bool m_rawKey = false;
    OpenDialogSlot m_dialog;
};
