/*
 * Turns the library's host-key question into one of three answers: accept once, accept and save,
 * or reject. AskHostKey answers at once for an unknown host under automatic acceptance; otherwise
 * it queues PromptNewHostKey on the user-interface thread and maps the result onto the processor.
 * A question that cannot be put to anyone ends in a rejection. ReportError shows a message and
 * owes no answer.
 */
#include "connection/prompts/host_key_ui.h"

#include "connection/prompts/authenticator_ui.h"
#include "connection/prompts/deferred_prompt.h"
#include "connection/prompts/login_forms.h"
#include "foundation/runtime/console_prompt.h"
#include "foundation/runtime/debug_output.h"
#include "ssh/settings/ssh2_global_config.h"
#include "ssh/transport/transport_errors.h"

namespace {

// The gate for automatic acceptance: a code not listed here goes on to the question, whatever the
// settings say.
bool IsUnknownHost(uint32_t code)
{
    return code == SSH2::kWarnHostKeyNew || code == SSH2::kWarnHostKeyNewNoAddress;
}

}  // namespace

NewHostKeyUI::NewHostKeyUI(IAuthenticationConfig* config, SSH2::IDebugOutput* debug)
    : m_config(AddRefPointer(config)), m_debug(debug)
{
}

NewHostKeyUI::~NewHostKeyUI() {}

void NewHostKeyUI::AskHostKey(IReportMessageParams* message, bool canSave, SSH2::IHostkeyProcessor* processor)
{
    VReportMessageParams report;
    report.CopyFrom(message);
    SSH2GlobalConfig* global = GetSSH2GlobalConfig();
    // Either setting is enough; without a global configuration the session's own decides alone.
    bool automatic = (global && global->IsAutoAcceptHostKeys()) || m_config->GetAcceptHostKeys();
    // Only a host never seen before is taken without asking, and its
    // fingerprint goes to the log so the user can check it afterwards.
    if (automatic && IsUnknownHost(report.GetCode())) {
        if (m_debug)
            m_debug->Print(1, "%1", report.GetText());
        processor->AcceptAndSaveHostKey();
        return;
    }
    VUnknownPointer<SSH2::IHostkeyProcessor> sink = AddRefPointer(processor);
    VUnknownPointer<IAuthenticationConfig> config = m_config;
    bool queued = QueueDeferredPrompt(
        [sink, config, report, canSave]() mutable {
            bool save = false;
            int answer = PromptNewHostKey(config.Get(), report.GetText(), canSave, &save);
            // Only 1 accepts: with `save` the key is stored, without it the key counts once. A 2
            // or any unexpected dialog code rejects.
            if (answer == 1 && save)
                sink->AcceptAndSaveHostKey();
            else if (answer == 1)
                sink->AcceptHostKey();
            else
                sink->RejectHostKey();
        },
        [sink] { sink->RejectHostKey(); });
    // Neither of the two callbacks runs in this case, so the answer has to be given here.
    if (!queued)
        processor->RejectHostKey();
}

void NewHostKeyUI::ReportError(IReportMessageParams* message)
{
    VReportMessageParams report;
    report.CopyFrom(message);
    if (m_config->IsConsole()) {
        if (m_config->CanPrompt())
            ConsolePrintf("%1!s!", StripControlCharacters(report.GetText()).GetString());
        else
            ReportUnaskedQuestion(StripControlCharacters(report.GetText()).GetString(), nullptr);
        return;
    }
    VUnknownPointer<IAuthenticationConfig> config = m_config;
    // Nobody waits for an answer to a report, so there is no substitute for a throw and the result
    // is not looked at.
    QueueDeferredPrompt(
        [config, report]() mutable {
            if (ILoginForms* forms = GetLoginForms())
                forms->ShowReport(config->GetParent(), report);
        },
        nullptr);
}

int PromptNewHostKey(IAuthenticationConfig* config, const char* keyText, bool canSave, bool* save)
{
    // Opened ahead of the branches, so it covers the terminal and the form alike until the
    // function returns.
    LoginQuestionScope asking(config);
    *save = false;
    if (config->IsConsole()) {
        const char* question = canSave ? "Accept & [S]ave, Accept [O]nce, [C]ancel? \n" : "Accept [O]nce, [C]ancel?\n";
        // A changed key above all must be seen where nobody answers.
        if (!config->CanPrompt()) {
            ReportUnaskedQuestion(StripControlCharacters(keyText).GetString(), question);
            return 2;
        }
        // Part of the question: on the terminal, never in redirected output.
        TerminalPrintf("\n%1!s!", StripControlCharacters(keyText).GetString());
        // The allowed keys mirror the question: without `canSave` there is no S, and `save` stays
        // false. Any result but O or S refuses the key.
        int key = ConsolePromptKey(question, canSave ? "SOC" : "OC");
        if (key == 'O')
            return 1;
        if (key == 'S') {
            *save = true;
            return 1;
        }
        return 2;
    }
    ILoginForms* forms = GetLoginForms();
    return forms ? forms->AskHostKey(config->GetParent(), keyText, canSave, save) : 2;
}
