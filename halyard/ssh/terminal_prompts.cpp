#include "halyard/ssh/terminal_prompts.h"

#include <cstring>

#include "connection/prompts/password_ui.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/text/vunicode_string.h"
#include "halyard/ssh/ssh_stream.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_interfaces.h"

namespace Halyard {

namespace {

VUnicodeString Wide(const VString& text, bool secret)
{
    return VUnicodeString(text.GetString() ? text.GetString() : "", secret ? kStringSecure : kStringNormal);
}

}  // namespace

StreamAuthenticatorUI::StreamAuthenticatorUI(IAuthenticationConfig* config, SSHStream* stream, bool inTerminal)
    : AuthenticatorUI(config), m_config(AddRefPointer(config)), m_stream(AddRefPointer(stream)),
      m_inTerminal(inTerminal)
{
}

bool StreamAuthenticatorUI::CreateMethodUI(const char* method, IUnknown** prompt)
{
    if (m_inTerminal && std::strcmp(method, "password") == 0) {
        *prompt = static_cast<SSH2::IPasswordUI*>(new TerminalPasswordUI(m_config.Get(), m_stream.Get()));
        return true;
    }
    if (m_inTerminal && std::strcmp(method, "publickey") == 0) {
        *prompt = static_cast<SSH2::IPublicKeyUI*>(new TerminalPassphraseUI(m_config.Get(), m_stream.Get()));
        return true;
    }
    return AuthenticatorUI::CreateMethodUI(method, prompt);
}

bool AttachStreamAuthenticatorUI(SSH2::ITransport* transport, IAuthenticationConfig* config, SSHStream* stream,
                                 bool inTerminal, int debugLevel)
{
    if (!transport || !config)
        return false;
    if (auto* control = QueryHeldInterface<SSH2::IDebugControl>(transport, SSH2::IID_IDebugControl))
        control->SetDebugLevel(debugLevel);
    VUnknownPointer<StreamAuthenticatorUI> ui(new StreamAuthenticatorUI(config, stream, inTerminal));
    ui->SetDebugOutput(QueryHeldInterface<SSH2::IDebugOutput>(transport, SSH2::IID_IDebugOutput));
    transport->SetHostKeyVerifier(static_cast<SSH2::IAuthenticatorUI*>(ui.Get()));
    return true;
}

TerminalPasswordUI::TerminalPasswordUI(IAuthenticationConfig* config, SSHStream* stream)
    : m_config(AddRefPointer(config)), m_stream(AddRefPointer(stream)), m_firstAttempt(true)
{
}

uint32_t TerminalPasswordUI::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(this, iid == SSH2::IID_IPasswordUI ? static_cast<SSH2::IPasswordUI*>(this) : nullptr,
                                out);
}

void TerminalPasswordUI::RequestPassword(IReportMessageParams* status, SSH2::IAuthenticatorPassword* authenticator)
{
    uint32_t code = status ? status->GetCode() : 0;
    if (code == SSH2::kErrPasswordNotSupported) {
        authenticator->Continue();
        return;
    }
    VString user = m_config->GetUserName(true);
    VString saved = m_config->GetPassword();
    bool first = m_firstAttempt;
    m_firstAttempt = false;
    // The configured password answers the first attempt only.
    if (first && !saved.IsEmpty()) {
        authenticator->SendPassword(Wide(user, false).GetString(), Wide(saved, true).GetString());
        return;
    }
    if (code != 0)
        m_stream->PrintText(status->GetText());
    VUnknownPointer<SSH2::IAuthenticatorPassword> held = AddRefPointer(authenticator);
    m_stream->StartPrompt("Password: ", false, [held, user](const VString* line) {
        if (!line)
            held->Cancel();
        else
            held->SendPassword(Wide(user, false).GetString(), Wide(*line, true).GetString());
    });
}

void TerminalPasswordUI::RequestPasswordChange(IReportMessageParams*, SSH2::IAuthenticatorPassword* authenticator,
                                               const wchar_t*)
{
    m_stream->PrintText("The server asks for a new password; change it in a dialog login.");
    authenticator->Cancel();
}

void TerminalPasswordUI::AbortPrompt() { m_stream->EndPrompt(); }

TerminalPassphraseUI::TerminalPassphraseUI(IAuthenticationConfig* config, SSHStream* stream)
    : PassphraseUI(config), m_config(AddRefPointer(config)), m_stream(AddRefPointer(stream))
{
}

void TerminalPassphraseUI::RequestPassphrase(IReportMessageParams* status, const char* comment,
                                             SSH2::IAuthenticatorPublicKey* authenticator)
{
    if (status && status->GetCode() != 0)
        m_stream->PrintText(status->GetText());
    std::string prompt = std::string("Enter Passphrase for ") + (comment ? comment : "") + ": ";
    VUnknownPointer<SSH2::IAuthenticatorPublicKey> held = AddRefPointer(authenticator);
    m_stream->StartPrompt(prompt.c_str(), false, [held](const VString* line) {
        if (!line)
            held->Cancel();
        else
            held->SetPassphrase(Wide(*line, true).GetString());
    });
}

void TerminalPassphraseUI::AbortPrompt()
{
    m_stream->EndPrompt();
    PassphraseUI::AbortPrompt();
}

}  // namespace Halyard
