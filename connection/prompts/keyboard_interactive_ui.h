// The "keyboard-interactive" prompt (and the SSH1 TIS challenge): the
// server's prompts in dialogs of up to three, or on the terminal; a lone
// password prompt is answered from the saved password on the first
// request only.
#pragma once

#include <vector>

#include "connection/config/ssh2_config_interfaces.h"
#include "connection/prompts/deferred_prompt.h"
#include "foundation/reports/report_message.h"
#include "ssh/auth/authenticator.h"

class KeyboardInteractiveUI : public VUnknown<SSH2::IKeyboardInteractiveUI> {
public:
    explicit KeyboardInteractiveUI(IAuthenticationConfig* config);
    ~KeyboardInteractiveUI() override;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    void RequestUserName(IReportMessageParams* status, SSH2::IAuthenticatorKeyboardInteractive* authenticator) override;
    void BeginPrompts(const wchar_t* name, const wchar_t* instruction) override;
    void AddPrompt(bool echo, const wchar_t* prompt) override;
    void ShowPrompts(SSH2::IAuthenticatorKeyboardInteractive* authenticator) override;
    void GetResponse(uint32_t index, VUnicodeString* answer) override;
    void OnAccepted() override;
    void AbortPrompt() override { m_dialog.End(2); }

private:
    bool RunFailureStep(VReportMessageParams& status);
    void ResponsesBody(SSH2::IAuthenticatorKeyboardInteractive* sink);
    void Send(SSH2::IAuthenticatorKeyboardInteractive* sink);

    VUnknownPointer<IAuthenticationConfig> m_config;
    VCriticalSection m_lock;  // the request's texts, set on the library's thread
    VString m_name;
    VString m_instruction;
    std::vector<VString> m_prompts;
    std::vector<bool> m_echo;
    std::vector<VString> m_responses;
    VString m_remembered;
    bool m_firstAttempt = true;
    OpenDialogSlot m_dialog;
};
