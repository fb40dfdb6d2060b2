#include "connection/prompts/password_ui.h"
#include "connection/prompts/deferred_prompt.h"

#include <QObject>

#include "config/model/config_passphrase.h"
#include "connection/prompts/authenticator_ui.h"
#include "connection/prompts/login_forms.h"
#include "connection/prompts/method_failure.h"
#include "foundation/runtime/console_prompt.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/text/vunicode_string.h"
#include "ssh/ssh_errors.h"

namespace {

VUnicodeString Wide(const VString& text)
{
    return VUnicodeString(text.GetString() ? text.GetString() : "", text.IsSecure() ? kStringSecure : kStringNormal);
}

}  // namespace

PasswordUI::PasswordUI(IAuthenticationConfig* config)
    : m_config(AddRefPointer(config)), m_firstAttempt(true), m_savePassword(config->HasSavedPassword()),
      m_passwordEntered(false), m_userName(config->GetUserName(true)), m_password(config->GetPassword())
{
}

PasswordUI::~PasswordUI() {}

uint32_t PasswordUI::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(this, iid == SSH2::IID_IPasswordUI ? static_cast<SSH2::IPasswordUI*>(this) : nullptr,
                                out);
}

void PasswordUI::RequestPassword(IReportMessageParams* status, SSH2::IAuthenticatorPassword* authenticator)
{
    VReportMessageParams copy;
    if (status)
        copy.CopyFrom(status);
    VUnknownPointer<PasswordUI> self = AddRefPointer(this);
    VUnknownPointer<SSH2::IAuthenticatorPassword> sink = AddRefPointer(authenticator);
    if (!QueueDeferredPrompt([self, sink, copy]() mutable { self->PasswordBody(copy, sink.Get()); },
                             [sink] { sink->Cancel(); }))
        authenticator->Cancel();
}

void PasswordUI::RequestPasswordChange(IReportMessageParams* status, SSH2::IAuthenticatorPassword* authenticator,
                                       const wchar_t* prompt)
{
    VReportMessageParams copy;
    if (status)
        copy.CopyFrom(status);
    const VString text(VUnicodeString(prompt ? prompt : L""));
    VUnknownPointer<PasswordUI> self = AddRefPointer(this);
    VUnknownPointer<SSH2::IAuthenticatorPassword> sink = AddRefPointer(authenticator);
    if (!QueueDeferredPrompt([self, sink, copy, text]() mutable { self->ChangeBody(copy, text, sink.Get()); },
                             [sink] { sink->Cancel(); }))
        authenticator->Cancel();
}

void PasswordUI::ChangeBody(VReportMessageParams& status, const VString& serverText,
                            SSH2::IAuthenticatorPassword* sink)
{
    if (!RunFailureStep(status)) {
        sink->Continue();
        return;
    }
    VString oldPassword, newPassword;
    if (PromptPasswordChange(m_config.Get(), serverText, oldPassword, newPassword) != 1) {
        sink->Cancel();
        return;
    }
    m_password = newPassword;
    m_passwordEntered = true;
    sink->SendPasswordChange(Wide(m_userName).GetString(), Wide(oldPassword).GetString(),
                             Wide(newPassword).GetString());
}

int PromptPasswordChange(IAuthenticationConfig* config, const VString& serverText, VString& oldPassword,
                         VString& newPassword)
{
    if (config->IsConsole()) {
        if (!config->CanPrompt())
            return 2;
        VString current, first, second;
        const VString intro = StripControlCharacters(serverText.GetString());
        LoginQuestionScope asking(config);
        if (!ConsolePromptLine((std::string(intro.GetString()) + "\nEnter Current Password: ").c_str(), &current,
                               kPromptNoEcho, '*', true))
            return 2;
        const char* ask = "Enter New Password: ";
        for (;;) {
            if (!ConsolePromptLine(ask, &first, kPromptNoEcho, '*', true) ||
                !ConsolePromptLine("Confirm New Password: ", &second, kPromptNoEcho, '*', true))
                return 2;
            if (first == second)
                break;
            ask = "New passwords do not match.\n\nEnter New Password: ";
        }
        oldPassword = current;
        newPassword = first;
        return 1;
    }
    ILoginForms* forms = GetLoginForms();
    if (!forms)
        return 2;
    LoginFormAnswer answer;
    LoginQuestionScope asking(config);
    const int result = forms->AskPasswordChange(config->GetParent(), config->GetUserName(false), serverText, answer);
    if (result == kResultOk) {
        oldPassword = answer.secrets[0];
        newPassword = answer.secrets[1];
    }
    return result;
}

void PasswordUI::OnPasswordChanged()
{
    if (auto* notice = QueryHeldInterface<IPasswordChangeNotice>(m_config.Get(), IID_IPasswordChangeNotice))
        notice->OnPasswordChanged();
}

void PasswordUI::OnPasswordAccepted()
{
    if (m_savePassword && m_passwordEntered)
        m_config->SetPassword(m_password.GetString());
}

bool PasswordUI::RunFailureStep(VReportMessageParams& status)
{
    if (status.GetCode() == 0)
        return true;
    if (status.GetCode() == SSH2::kErrPasswordNotSupported)
        return false;
    return ShowMethodFailure(m_config.Get(), status, QObject::tr("Password Authentication Failed"), "password",
                             true, nullptr);
}

void PasswordUI::PasswordBody(VReportMessageParams& status, SSH2::IAuthenticatorPassword* sink)
{
    if (!RunFailureStep(status)) {
        sink->Continue();
        return;
    }
    // The saved password answers the first attempt only; after any answer
    // the user is asked.
    bool answer = false;
    if (!m_password.IsEmpty() && m_firstAttempt && !m_userName.IsEmpty() && m_config->HasSavedPassword()) {
        answer = true;
    } else if (m_config->IsConsole()) {
        VString typed;
        if (!m_config->CanPrompt()) {
            // After a refused answer the refusal just shown is the reason.
            if (m_firstAttempt)
                ReportUnaskedQuestion(nullptr, "Password:");
            sink->Cancel();
            return;
        }
        LoginQuestionScope asking(m_config.Get());
        if (!ConsolePromptLine("Password: ", &typed, kPromptNoEcho, '*', true)) {
            sink->Cancel();
            return;
        }
        m_password = typed;
        m_passwordEntered = true;
        answer = true;
    } else {
        ILoginForms* forms = GetLoginForms();
        if (!forms) {
            sink->Cancel();
            return;
        }
        PasswordFormOptions options;
        options.userName = m_userName;
        options.hostName = m_config->GetHostName();
        options.saveChecked = m_savePassword;
        options.saveShown = m_config->IsPasswordSavingAllowed() && !m_config->IsHostNameUnset() &&
                            !IsConfigPassphraseUnavailable();
        options.userNameEditable = m_config->AllowsUserNameChange();
        options.skipShown = m_config->HasMethodsAfter("password");
        LoginFormAnswer typed;
        LoginQuestionScope asking(m_config.Get());
        if (forms->AskPassword(m_config->GetParent(), options, &m_dialog, typed) != kResultOk) {
            SkipOrCancel(typed.skipPressed, sink);
            return;
        }
        VString typedUser = typed.userName;
        if (!(typedUser == m_userName)) {
            m_userName = typedUser;
            m_config->SetUserName(m_userName.GetString(), false);
        }
        m_password = typed.secrets[0];
        m_savePassword = typed.save;
        m_passwordEntered = true;
        answer = true;
    }
    if (answer) {
        m_firstAttempt = false;
        sink->SendPassword(Wide(m_userName).GetString(), Wide(m_password).GetString());
    }
}
