/*
 * Carries a keyboard-interactive request from the library to the user and back. BeginPrompts and
 * AddPrompt collect the server's texts, and ShowPrompts queues ResponsesBody on the user-interface
 * thread. The body gathers the answers and stores them under m_lock before it calls SendResponses,
 * so that GetResponse can hand them out by index. m_dialog lets AbortPrompt end an open dialog,
 * and OnAccepted saves a password the user asked to keep.
 */
#include "connection/prompts/keyboard_interactive_ui.h"
#include "connection/prompts/deferred_prompt.h"

#include <QObject>

#include <algorithm>
#include <cstring>

#include "config/model/config_passphrase.h"
#include "connection/prompts/authenticator_ui.h"
#include "connection/prompts/login_forms.h"
#include "connection/prompts/method_failure.h"
#include "connection/prompts/user_name_prompt.h"
#include "foundation/runtime/console_prompt.h"
#include "foundation/text/vunicode_string.h"
#include "widgets/dialogs/application_name.h"

KeyboardInteractiveUI::KeyboardInteractiveUI(IAuthenticationConfig* config) : m_config(AddRefPointer(config)) {}

KeyboardInteractiveUI::~KeyboardInteractiveUI() {}

uint32_t KeyboardInteractiveUI::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(
        this, iid == SSH2::IID_IKeyboardInteractiveUI ? static_cast<SSH2::IKeyboardInteractiveUI*>(this) : nullptr,
        out);
}

// Code 0 means there is no earlier failure to show, so the method simply goes on. On false the
// caller gives the method up.
bool KeyboardInteractiveUI::RunFailureStep(VReportMessageParams& status)
{
    if (status.GetCode() == 0)
        return true;
    return ShowMethodFailure(m_config.Get(), status, QObject::tr("Keyboard Interactive Authentication Failed"),
                             "keyboard-interactive", true, nullptr);
}

void KeyboardInteractiveUI::RequestUserName(IReportMessageParams* status,
                                            SSH2::IAuthenticatorKeyboardInteractive* authenticator)
{
    VReportMessageParams copy;
    if (status)
        copy.CopyFrom(status);
    VUnknownPointer<KeyboardInteractiveUI> self = AddRefPointer(this);
    VUnknownPointer<SSH2::IAuthenticatorKeyboardInteractive> sink = AddRefPointer(authenticator);
    bool queued = QueueDeferredPrompt(
        [self, sink, copy]() mutable {
            if (!self->RunFailureStep(copy)) {
                // Continue gives up this method only; the Cancel below, for a name that was not
                // obtained, ends the whole login.
                sink->Continue();
                return;
            }
            VUnicodeString name;
            if (!ResolveUserName(self->m_config.Get(), copy.GetCode(), &self->m_dialog, name)) {
                sink->Cancel();
                return;
            }
            sink->Start(name.GetString());
        },
        [sink] { sink->Cancel(); });
    if (!queued)
        authenticator->Cancel();
}

void KeyboardInteractiveUI::BeginPrompts(const wchar_t* name, const wchar_t* instruction)
{
    ScopedLock hold(&m_lock);
    m_name = VString(VUnicodeString(name ? name : L""));
    m_instruction = VString(VUnicodeString(instruction ? instruction : L""));
    // The lists are emptied together, so the new request's prompts count from index 0 and no
    // answer to an earlier request can be read for them.
    m_prompts.clear();
    m_echo.clear();
    m_responses.clear();
}

void KeyboardInteractiveUI::AddPrompt(bool echo, const wchar_t* prompt)
{
    ScopedLock hold(&m_lock);
    m_prompts.push_back(VString(VUnicodeString(prompt ? prompt : L"")));
    // Added under the same lock as its prompt, which keeps m_echo[i] paired with m_prompts[i].
    m_echo.push_back(echo);
}

void KeyboardInteractiveUI::ShowPrompts(SSH2::IAuthenticatorKeyboardInteractive* authenticator)
{
    // The reference keeps this object alive until the queued body has run.
    VUnknownPointer<KeyboardInteractiveUI> self = AddRefPointer(this);
    VUnknownPointer<SSH2::IAuthenticatorKeyboardInteractive> sink = AddRefPointer(authenticator);
    if (!QueueDeferredPrompt([self, sink] { self->ResponsesBody(sink.Get()); }, [sink] { sink->Cancel(); }))
        authenticator->Cancel();
}

void KeyboardInteractiveUI::GetResponse(uint32_t index, VUnicodeString* answer)
{
    ScopedLock hold(&m_lock);
    // An index past the end gives an empty answer: with two responses stored, index 2 does.
    if (index >= m_responses.size()) {
        *answer = VUnicodeString();
        return;
    }
    *answer = VUnicodeString(m_responses[index].GetString(), kStringSecure);
}

void KeyboardInteractiveUI::OnAccepted()
{
    // Filled only from a form whose save box was set, and written to the settings no earlier than
    // this, so a password that was refused is not saved by this call.
    if (!m_remembered.IsEmpty())
        m_config->SetPassword(m_remembered.GetString());
}

void KeyboardInteractiveUI::Send(SSH2::IAuthenticatorKeyboardInteractive* sink)
{
    // Cleared on every send, whether the answers were typed or saved, so a later request to this
    // object is not answered from the saved password again.
    m_firstAttempt = false;
    sink->SendResponses();
}

void KeyboardInteractiveUI::ResponsesBody(SSH2::IAuthenticatorKeyboardInteractive* sink)
{
    VString name, instruction;
    std::vector<VString> prompts;
    std::vector<bool> echo;
    {
        // The texts are copied so that the lock is free while a dialog or the terminal waits for
        // the user; the library's calls that take it would otherwise block for as long.
        ScopedLock hold(&m_lock);
        name = m_name;
        instruction = m_instruction;
        prompts = m_prompts;
        echo = m_echo;
        m_responses.clear();
    }
    // What the server wrote is shown as its own: a block under a line
    // naming it, each prompt after the user and host it is for.
    const VString host = m_config->GetHostName();
    const VString user = m_config->GetUserName(true);
    const VString serverText = ServerPromptText(host.GetString(), name.GetString(), instruction.GetString());
    const VString title = GetApplicationName();
    // "assword" matches "Password" and "password".
    const bool singlePassword = prompts.size() == 1 && strstr(prompts[0].GetString(), "assword") != nullptr;
    // Must follow the password test above, which has to see the server's own words: a user or host
    // name containing "assword" would otherwise make any lone prompt look like a password prompt.
    for (VString& prompt : prompts)
        prompt = ServerPromptLine(user.GetString(), host.GetString(), prompt.GetString());
    std::vector<VString> responses;
    // Replaces the whole list in one step under the lock. It has to run before Send, since the
    // library fetches the answers through GetResponse.
    auto answerWith = [&](std::vector<VString>& list) {
        ScopedLock hold(&m_lock);
        m_responses = list;
    };

    if (m_config->IsConsole()) {
        if (!serverText.IsEmpty())
            ConsolePrintf("%1!s!\n", serverText.GetString());
        // Tested before CanPrompt, so a run that may not ask can still log in with the saved
        // password.
        if (singlePassword && m_firstAttempt && m_config->HasSavedPassword()) {
            responses.push_back(m_config->GetPassword());
        } else if (!m_config->CanPrompt()) {
            // After a refused answer the refusal just shown is the reason.
            if (m_firstAttempt)
                ReportUnaskedQuestion(nullptr, prompts.empty() ? "" : prompts[0].GetString());
            sink->Cancel();
            return;
        } else {
            LoginQuestionScope asking(m_config.Get());
            for (size_t i = 0; i < prompts.size(); ++i) {
                VString typed;
                if (!ConsolePromptLine(prompts[i].GetString(), &typed, echo[i] ? 0 : kPromptNoEcho, '*', false)) {
                    // One line broken off ends the login; answers already typed for this request
                    // are dropped.
                    sink->Cancel();
                    return;
                }
                responses.push_back(typed);
            }
        }
        answerWith(responses);
        Send(sink);
        return;
    }

    ILoginForms* forms = GetLoginForms();
    // The server's text comes first, even when the saved password then answers without a question.
    if (forms && !serverText.IsEmpty())
        forms->ShowInstruction(m_config->GetParent(), title, serverText);
    if (m_config->HasSavedPassword() && m_config->IsPasswordSavingAllowed() && singlePassword && m_firstAttempt) {
        responses.push_back(m_config->GetPassword());
        answerWith(responses);
        Send(sink);
        return;
    }
    // Checked only now because the saved password above needs no form.
    if (!forms) {
        sink->Cancel();
        return;
    }
    // Five prompts make two dialogs: `first` 0 shows prompts 0 to 2, `first` 3 shows prompts 3 and
    // 4. Without prompts the loop does not run and an empty list is sent.
    for (size_t first = 0; first < prompts.size(); first += 3) {
        KeyboardInteractiveFormOptions options;
        options.title = title;
        options.hostName = m_config->GetHostName();
        options.userName = m_config->GetUserName(true);
        // Saving is offered for a lone prompt only, as there is room to remember one answer.
        options.saveShown = prompts.size() == 1 && m_config->IsPasswordSavingAllowed() &&
                            !m_config->IsHostNameUnset() && !IsConfigPassphraseUnavailable();
        options.skipShown = m_config->HasMethodsAfter("keyboard-interactive");
        const size_t last = std::min(prompts.size(), first + 3);
        const std::vector<VString> rows(prompts.begin() + first, prompts.begin() + last);
        const std::vector<bool> rowEcho(echo.begin() + first, echo.begin() + last);
        LoginFormAnswer typed;
        LoginQuestionScope asking(m_config.Get());
        if (forms->AskKeyboardInteractive(m_config->GetParent(), options, rows, rowEcho, &m_dialog, typed) !=
            kResultOk) {
            // Leaving any of the dialogs also drops the answers given in the earlier ones.
            SkipOrCancel(typed.skipPressed, sink);
            return;
        }
        // All three rows, so the next dialog's answers start at index 3.
        responses.insert(responses.end(), typed.secrets.begin(), typed.secrets.end());
        // The save box belongs to a request with a single prompt, so index 0 is that prompt's
        // answer. It waits in m_remembered for OnAccepted.
        if (typed.save)
            m_remembered = responses[0];
    }
    // Stored only after the last dialog. Five prompts give six entries here, the sixth from a row
    // without a prompt.
    answerWith(responses);
    Send(sink);
}
