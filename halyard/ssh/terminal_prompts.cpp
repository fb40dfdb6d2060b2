#include "halyard/ssh/terminal_prompts.h"

#include <cstring>
#include <string>

#include "connection/prompts/authenticator_ui.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/vunicode_string.h"
#include "halyard/ssh/ssh_stream.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_interfaces.h"

namespace Halyard {

namespace {

const uint32_t kMsgPassword = 0x610002C0;          // "Password:"
const uint32_t kMsgNewPassword = 0x610002C1;       // "New Password:"
const uint32_t kMsgConfirmPassword = 0x610002C2;   // "Confirm Password:"
const uint32_t kMsgPasswordsDiffer = 0x610002C3;   // "The passwords did not match."
const uint32_t kMsgEnterPassphrase = 0x610002C4;   // "Enter Passphrase for %1:"
const uint32_t kMsgContinue = 0x610002C5;          // "Do you wish to continue? (y/n):"
const uint32_t kMsgLoginInformation = 0x610002C6;  // "Please enter login information for %1."
const uint32_t kMsgUserName = 0x610002C7;          // "Username:"
const uint32_t kMsgFirewallPassword = 0x610002C8;  // "%1 Password:"
// "The key was skipped.": nothing to report.
const uint32_t kKeySkipped = 0x61100076;

VUnicodeString Wide(const VString& text, bool secret)
{
    return VUnicodeString(text.GetString() ? text.GetString() : "", secret ? kStringSecure : kStringNormal);
}

// A message on one line; a question gets the blank the answer follows.
std::string Text(uint32_t code, const char* argument = nullptr, bool question = false)
{
    VReportMessageParams record(code);
    if (argument)
        record.AddTextArgument(argument);
    return std::string(record.GetOneLineTextTrimmed()) + (question ? " " : "");
}

// Prints a failure's text, but not the skipped key's.
void ShowStatus(SSHStream* stream, IReportMessageParams* status)
{
    uint32_t code = status ? status->GetCode() : 0;
    if (code != 0 && code != kKeySkipped)
        stream->PrintText((std::string(status->GetText()) + "\n").c_str());
}

// The user-name question of every method: the configured name answers a
// first request; after a failure, or without one, the user types it.
template <class Authenticator>
void AskUserName(SSHStream* stream, IAuthenticationConfig* config, IReportMessageParams* status,
                 Authenticator* authenticator)
{
    ShowStatus(stream, status);
    uint32_t code = status ? status->GetCode() : 0;
    if ((code == 0 || code == kKeySkipped) && !config->GetUserName(false).IsEmpty()) {
        authenticator->Start(Wide(config->GetUserName(true), false).GetString());
        return;
    }
    VString host = config->GetHostName();
    stream->PrintText((Text(kMsgLoginInformation, host.GetString()) + "\n").c_str());
    VUnknownPointer<Authenticator> held = AddRefPointer(authenticator);
    VUnknownPointer<IAuthenticationConfig> heldConfig = AddRefPointer(config);
    stream->StartPrompt(Text(kMsgUserName, nullptr, true).c_str(), true, [held, heldConfig](const VString* line) {
        if (!line) {
            held->Cancel();
            return;
        }
        heldConfig->SetUserName(line->GetString(), false);
        held->Start(Wide(*line, false).GetString());
    });
}

}  // namespace

StreamAuthenticatorUI::StreamAuthenticatorUI(IAuthenticationConfig* config, SSHStream* stream, bool inTerminal)
    : AuthenticatorUI(config), m_config(AddRefPointer(config)), m_stream(AddRefPointer(stream)),
      m_inTerminal(inTerminal)
{
}

uint32_t StreamAuthenticatorUI::QueryInterface(const IID& iid, void** out)
{
    void* face = nullptr;
    if (iid == SSH2::IID_IFirewallAuthenticationUI)
        face = static_cast<SSH2::IFirewallAuthenticationUI*>(this);
    else if (iid == SSH2::IID_IDebugOutput)
        face = static_cast<SSH2::IDebugOutput*>(this);
    else if (iid == SSH2::IID_ITransportSink)
        face = static_cast<SSH2::ITransportSink*>(this);
    else
        return AuthenticatorUI::QueryInterface(iid, out);
    return AnswerQueryInterface(static_cast<SSH2::IAuthenticatorUI*>(this), face, out);
}

StreamAuthenticatorUI::Firewall StreamAuthenticatorUI::CurrentFirewall()
{
    ScopedLock guard(&m_firewallLock);
    return m_firewall;
}

void StreamAuthenticatorUI::SetFirewallConfig(IAuthenticationConfig* config)
{
    VUnknownPointer<IAuthenticationConfig> old;
    ScopedLock guard(&m_firewallLock);
    old = std::move(m_firewall.config);
    m_firewall.config = AddRefPointer(config);
}

void StreamAuthenticatorUI::SetFirewallUI(SSH2::IAuthenticatorUI* ui)
{
    VUnknownPointer<SSH2::IAuthenticatorUI> old;
    ScopedLock guard(&m_firewallLock);
    old = std::move(m_firewall.ui);
    m_firewall.ui = AddRefPointer(ui);
}

void StreamAuthenticatorUI::PrintV(int level, const char* format, va_list args)
{
    m_stream->TraceV(level, format, args);
}

void StreamAuthenticatorUI::OnMessage(IReportMessageParams* message, int flags)
{
    m_stream->ShowTransportMessage(message, flags);
}

void StreamAuthenticatorUI::RequestUserName(IReportMessageParams* status, SSH2::IAuthenticator* authenticator)
{
    Firewall firewall = CurrentFirewall();
    if (m_inTerminal)
        AskUserName(m_stream.Get(), firewall.config ? firewall.config.Get() : m_config.Get(), status, authenticator);
    else if (firewall.ui)
        firewall.ui->RequestUserName(status, authenticator);
    else
        AuthenticatorUI::RequestUserName(status, authenticator);
}

bool StreamAuthenticatorUI::CreateMethodUI(const char* method, IUnknown** prompt)
{
    Firewall firewall = CurrentFirewall();
    IAuthenticationConfig* config = firewall.config ? firewall.config.Get() : m_config.Get();
    bool forFirewall = firewall.config != nullptr;
    if (m_inTerminal && std::strcmp(method, "password") == 0) {
        *prompt = static_cast<SSH2::IPasswordUI*>(new TerminalPasswordUI(config, m_stream.Get(), forFirewall));
        return true;
    }
    if (m_inTerminal && std::strcmp(method, "publickey") == 0) {
        *prompt = static_cast<SSH2::IPublicKeyUI*>(new TerminalPassphraseUI(config, m_stream.Get()));
        return true;
    }
    if (m_inTerminal && std::strcmp(method, "keyboard-interactive") == 0) {
        *prompt = static_cast<SSH2::IKeyboardInteractiveUI*>(
            new TerminalKeyboardInteractiveUI(config, m_stream.Get()));
        return true;
    }
    if (firewall.ui)
        return firewall.ui->CreateMethodUI(method, prompt);
    return AuthenticatorUI::CreateMethodUI(method, prompt);
}

void StreamAuthenticatorUI::AbortPrompts()
{
    Firewall firewall = CurrentFirewall();
    if (!m_inTerminal && firewall.ui)
        firewall.ui->AbortPrompts();
    else
        AuthenticatorUI::AbortPrompts();
}

void StreamAuthenticatorUI::ShowBanner(const char* message, const char* language)
{
    if (m_inTerminal)
        m_stream->ShowBanner(message);
    else
        AuthenticatorUI::ShowBanner(message, language);
}

void StreamAuthenticatorUI::OnAuthenticated() { m_stream->OnLoginSucceeded(); }

bool AttachStreamAuthenticatorUI(SSH2::ITransport* transport, IAuthenticationConfig* config, SSHStream* stream,
                                 bool inTerminal, int debugLevel, StreamAuthenticatorUI** out)
{
    if (!transport || !config)
        return false;
    if (auto* control = QueryHeldInterface<SSH2::IDebugControl>(transport, SSH2::IID_IDebugControl))
        control->SetDebugLevel(debugLevel);
    VUnknownPointer<StreamAuthenticatorUI> ui(new StreamAuthenticatorUI(config, stream, inTerminal));
    ui->SetDebugOutput(QueryHeldInterface<SSH2::IDebugOutput>(transport, SSH2::IID_IDebugOutput));
    transport->SetHostKeyVerifier(static_cast<SSH2::IAuthenticatorUI*>(ui.Get()));
    if (out)
        *out = AddRefPointer(ui.Get()).Detach();
    return true;
}

TerminalPasswordUI::TerminalPasswordUI(IAuthenticationConfig* config, SSHStream* stream, bool firewall)
    : m_config(AddRefPointer(config)), m_stream(AddRefPointer(stream)), m_userName(config->GetUserName(true)),
      m_password(config->GetPassword()), m_newPassword("", kStringSecure), m_firstAttempt(true), m_firewall(firewall)
{
    m_password.MakeSecure();
}

uint32_t TerminalPasswordUI::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(this, iid == SSH2::IID_IPasswordUI ? static_cast<SSH2::IPasswordUI*>(this) : nullptr,
                                out);
}

bool TerminalPasswordUI::ShowFailure(IReportMessageParams* status, SSH2::IAuthenticatorPassword* authenticator)
{
    uint32_t code = status ? status->GetCode() : 0;
    if (code == SSH2::kErrPasswordNotSupported) {
        authenticator->Continue();
        return false;
    }
    ShowStatus(m_stream.Get(), status);
    return true;
}

void TerminalPasswordUI::RequestPassword(IReportMessageParams* status, SSH2::IAuthenticatorPassword* authenticator)
{
    if (!ShowFailure(status, authenticator))
        return;
    bool first = m_firstAttempt;
    m_firstAttempt = false;
    // The configured password answers the first attempt only.
    if (first && !m_password.IsEmpty()) {
        authenticator->SendPassword(Wide(m_userName, false).GetString(), Wide(m_password, true).GetString());
        return;
    }
    VUnknownPointer<TerminalPasswordUI> self = AddRefPointer(this);
    VUnknownPointer<SSH2::IAuthenticatorPassword> held = AddRefPointer(authenticator);
    VString host = m_config->GetHostName();
    std::string question =
        m_firewall ? Text(kMsgFirewallPassword, host.GetString(), true) : Text(kMsgPassword, nullptr, true);
    m_stream->StartPrompt(question.c_str(), false, [self, held](const VString* line) {
        if (!line) {
            held->Cancel();
            return;
        }
        self->m_password = VString(line->GetString(), kStringSecure);
        held->SendPassword(Wide(self->m_userName, false).GetString(), Wide(*line, true).GetString());
    });
}

void TerminalPasswordUI::RequestPasswordChange(IReportMessageParams* status,
                                               SSH2::IAuthenticatorPassword* authenticator, const wchar_t* prompt)
{
    if (!ShowFailure(status, authenticator))
        return;
    VString serverText(VUnicodeString(prompt ? prompt : L""));
    if (!serverText.IsEmpty())
        m_stream->PrintText((std::string(serverText.GetString()) + "\n").c_str());
    AskNewPassword(authenticator);
}

void TerminalPasswordUI::AskNewPassword(SSH2::IAuthenticatorPassword* authenticator)
{
    VUnknownPointer<TerminalPasswordUI> self = AddRefPointer(this);
    VUnknownPointer<SSH2::IAuthenticatorPassword> held = AddRefPointer(authenticator);
    m_stream->StartPrompt(Text(kMsgNewPassword, nullptr, true).c_str(), false, [self, held](const VString* line) {
        if (!line) {
            held->Cancel();
            return;
        }
        self->m_newPassword = VString(line->GetString(), kStringSecure);
        self->m_stream->StartPrompt(
            Text(kMsgConfirmPassword, nullptr, true).c_str(), false, [self, held](const VString* again) {
                if (!again) {
                    held->Cancel();
                    return;
                }
                if (!(*again == self->m_newPassword)) {
                    self->m_stream->PrintText((Text(kMsgPasswordsDiffer) + "\n").c_str());
                    self->AskNewPassword(held.Get());
                    return;
                }
                VString old = self->m_password;
                self->m_password = self->m_newPassword;
                held->SendPasswordChange(Wide(self->m_userName, false).GetString(), Wide(old, true).GetString(),
                                         Wide(self->m_newPassword, true).GetString());
            });
    });
}

void TerminalPasswordUI::AbortPrompt() { m_stream->EndPrompt(); }

TerminalPassphraseUI::TerminalPassphraseUI(IAuthenticationConfig* config, SSHStream* stream)
    : PassphraseUI(config), m_config(AddRefPointer(config)), m_stream(AddRefPointer(stream))
{
}

void TerminalPassphraseUI::RequestUserName(IReportMessageParams* status, SSH2::IAuthenticatorPublicKey* authenticator)
{
    AskUserName(m_stream.Get(), m_config.Get(), status, authenticator);
}

void TerminalPassphraseUI::RequestPassphrase(IReportMessageParams* status, const char* comment,
                                             SSH2::IAuthenticatorPublicKey* authenticator)
{
    ShowStatus(m_stream.Get(), status);
    VUnknownPointer<SSH2::IAuthenticatorPublicKey> held = AddRefPointer(authenticator);
    m_stream->StartPrompt(Text(kMsgEnterPassphrase, comment ? comment : "", true).c_str(), false,
                          [held](const VString* line) {
                              if (!line)
                                  held->Cancel();
                              else
                                  held->SetPassphrase(Wide(*line, true).GetString());
                          });
}

void TerminalPassphraseUI::RequestIdentity(IReportMessageParams* status, SSH2::IAuthenticatorPublicKey* authenticator)
{
    if (status && status->GetCode() != 0) {
        ShowStatus(m_stream.Get(), status);
        authenticator->Continue();
        return;
    }
    VString identity = m_config->GetIdentityFile();
    if (identity.IsEmpty()) {
        authenticator->Continue();
        return;
    }
    authenticator->UseKeyFile(PassphraseUI::PrivateKeyPath(identity).GetString());
}

void TerminalPassphraseUI::ConfirmKey(IReportMessageParams* warning, SSH2::IAuthenticatorPublicKey* authenticator)
{
    if (warning)
        m_stream->PrintText((std::string(warning->GetText()) + "\n").c_str());
    VUnknownPointer<SSH2::IAuthenticatorPublicKey> held = AddRefPointer(authenticator);
    m_stream->StartPrompt(Text(kMsgContinue, nullptr, true).c_str(), true, [held](const VString* line) {
        if (line && (*line == "y" || *line == "Y"))
            held->SendQuery();
        else
            held->SkipKey();
    });
}

void TerminalPassphraseUI::AbortPrompt()
{
    m_stream->EndPrompt();
    PassphraseUI::AbortPrompt();
}

TerminalKeyboardInteractiveUI::TerminalKeyboardInteractiveUI(IAuthenticationConfig* config, SSHStream* stream)
    : m_config(AddRefPointer(config)), m_stream(AddRefPointer(stream)), m_firstRequest(true)
{
}

uint32_t TerminalKeyboardInteractiveUI::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(
        this, iid == SSH2::IID_IKeyboardInteractiveUI ? static_cast<SSH2::IKeyboardInteractiveUI*>(this) : nullptr,
        out);
}

void TerminalKeyboardInteractiveUI::RequestUserName(IReportMessageParams* status,
                                                    SSH2::IAuthenticatorKeyboardInteractive* authenticator)
{
    AskUserName(m_stream.Get(), m_config.Get(), status, authenticator);
}

void TerminalKeyboardInteractiveUI::BeginPrompts(const wchar_t* name, const wchar_t* instruction)
{
    m_name = VString(VUnicodeString(name ? name : L""));
    m_instruction = VString(VUnicodeString(instruction ? instruction : L""));
    m_prompts.clear();
    m_echo.clear();
    m_responses.clear();
}

void TerminalKeyboardInteractiveUI::AddPrompt(bool echo, const wchar_t* prompt)
{
    // Each prompt names the account and host it is for, a gateway's too.
    VString text(VUnicodeString(prompt ? prompt : L""));
    m_prompts.push_back(
        ServerPromptLine(m_config->GetUserName(true).GetString(), m_config->GetHostName().GetString(), text.GetString()));
    m_echo.push_back(echo);
}

void TerminalKeyboardInteractiveUI::ShowPrompts(SSH2::IAuthenticatorKeyboardInteractive* authenticator)
{
    // "assword" matches "Password" and "password".
    bool passwordPrompt = !m_prompts.empty() && std::strstr(m_prompts[0].GetString(), "assword") != nullptr;
    const VString text =
        ServerPromptText(m_config->GetHostName().GetString(), m_name.GetString(), m_instruction.GetString());
    if (!text.IsEmpty())
        m_stream->PrintText((std::string(text.GetString()) + "\n").c_str());
    bool first = m_firstRequest;
    m_firstRequest = false;
    VString saved = m_config->GetPassword();
    if (first && passwordPrompt && !saved.IsEmpty()) {
        m_responses.assign(1, VString(saved.GetString(), kStringSecure));
        authenticator->SendResponses();
        return;
    }
    Ask(0, authenticator);
}

void TerminalKeyboardInteractiveUI::Ask(size_t index, SSH2::IAuthenticatorKeyboardInteractive* authenticator)
{
    if (index >= m_prompts.size()) {
        authenticator->SendResponses();
        return;
    }
    VUnknownPointer<TerminalKeyboardInteractiveUI> self = AddRefPointer(this);
    VUnknownPointer<SSH2::IAuthenticatorKeyboardInteractive> held = AddRefPointer(authenticator);
    m_stream->StartPrompt(m_prompts[index].GetString(), m_echo[index], [self, held, index](const VString* line) {
        if (!line) {
            held->Cancel();
            return;
        }
        self->m_responses.push_back(VString(line->GetString(), kStringSecure));
        self->Ask(index + 1, held.Get());
    });
}

void TerminalKeyboardInteractiveUI::GetResponse(uint32_t index, VUnicodeString* answer)
{
    *answer = index < m_responses.size() ? Wide(m_responses[index], true) : VUnicodeString(L"", kStringSecure);
}

void TerminalKeyboardInteractiveUI::AbortPrompt() { m_stream->EndPrompt(); }

}  // namespace Halyard
