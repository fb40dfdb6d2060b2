// The "password" prompt: the saved password on the first attempt only,
// then the failure and password dialogs (or the terminal); a typed
// password is saved after the server accepted it when the user asked.
#pragma once

#include <mutex>

#include "connection/config/ssh2_config_interfaces.h"
#include "connection/prompts/deferred_prompt.h"
#include "ssh/auth/userauth_service.h"

// The old and the new password of a change the server demands (secure
// strings): the change dialog, or the terminal asking the new one twice
// until both agree. 1 when given, 2 otherwise.
int PromptPasswordChange(IAuthenticationConfig* config, const VString& serverText, VString& oldPassword,
                         VString& newPassword);

class PasswordUI : public VUnknown<SSH2::IPasswordUI> {
public:
    explicit PasswordUI(IAuthenticationConfig* config);
    ~PasswordUI() override;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    void RequestPassword(IReportMessageParams* status, SSH2::IAuthenticatorPassword* authenticator) override;
    void RequestPasswordChange(IReportMessageParams* status, SSH2::IAuthenticatorPassword* authenticator,
                               const wchar_t* prompt) override;
    void OnPasswordAccepted() override;
    // Passed on to a configuration that offers IPasswordChangeNotice.
    void OnPasswordChanged() override;
    bool IsPasswordChangeRequested() override { return m_config->IsPasswordChangeRequested(); }
    void AbortPrompt() override { m_dialog.End(2); }

private:
    // Shows the previous failure; false when the method is to be skipped.
    bool RunFailureStep(VReportMessageParams& status);
    void PasswordBody(VReportMessageParams& status, SSH2::IAuthenticatorPassword* sink);
    void ChangeBody(VReportMessageParams& status, const VString& serverText, SSH2::IAuthenticatorPassword* sink);

    VUnknownPointer<IAuthenticationConfig> m_config;
    bool m_firstAttempt;
    bool m_savePassword;
    bool m_passwordEntered;
    VString m_userName;
    VString m_password;
    OpenDialogSlot m_dialog;
};
