/*
 * Obtains one piece of logon data per call, from the terminal if that handles the question and
 * otherwise, except for the host name, from a modal form. The fixed prompts fill a LogonRequest
 * and share RunLogonPrompt. PromptForResponse runs its own sequence, because its form has to stand
 * in g_openResponsePrompts while it is open for CancelResponsePrompt to find and end it.
 */
#include "portage/core/prompts/logon_prompts.h"

#include <list>
#include <memory>

#include "foundation/reports/report_message.h"
#include "portage/core/prompts/console_questions.h"

namespace {

const uint32_t kPasswordInstruction = 0x61050020;
const uint32_t kPasswordRetryInstruction = 0x61050021;
const uint32_t kUsernameInstruction = 0x61050022;
const uint32_t kUsernameRetryInstruction = 0x61050023;
const uint32_t kAccountInstruction = 0x61050024;
const uint32_t kAccountRetryInstruction = 0x61050025;
const uint32_t kProxyUsernameInstruction = 0x61050026;
const uint32_t kProxyPasswordInstruction = 0x61050027;
const uint32_t kHostNamePrompt = 0x61050050;
const uint32_t kUsernamePrompt = 0x61050051;
const uint32_t kPasswordPrompt = 0x61050052;
const uint32_t kAccountPrompt = 0x61050053;
const uint32_t kProxyUsernamePrompt = 0x61050054;
const uint32_t kProxyPasswordPrompt = 0x61050055;

// The dialog pointer becomes null when the prompt is withdrawn, even though its routine may still
// be unwinding.
struct OpenResponsePrompt {
    PromptDialog* dialog;
    bool closedFromOutside;
};
// Newest first. A prompt keeps its own entry alive: a newer one's end may
// take withdrawn entries off the list while their prompts still unwind.
std::list<std::shared_ptr<OpenResponsePrompt>> g_openResponsePrompts;

VString MessageText(uint32_t code)
{
    VReportMessageParams message(code);
    return VString(message.GetText());
}

VString TerminalPrompt(uint32_t code)
{
    VReportMessageParams message(code);
    return VString(message.GetOneLineTextTrimmed());
}

// The fixed prompts: terminal first, else their form.
int RunLogonPrompt(LogonRequest& request, uint32_t terminalCode, bool echoOff, bool allowEmpty, bool* save)
{
    int result = 2;
    // A question handled here returns with `save` untouched.
    if (TryConsolePrompt(TerminalPrompt(terminalCode).GetString(), &result, request.answer, echoOff, allowEmpty))
        return result;
    IPromptForms* forms = GetPromptForms();
    std::unique_ptr<LoginDialogBase> dialog = forms ? forms->CreateLoginDialog(request) : nullptr;
    if (!dialog)
        return 2;
    result = dialog->DoModal();
    bool writesOwnAnswer = request.kind == kLogonUsername || request.kind == kLogonProxyUsername;
    // The user-name forms write on OK themselves; copying their text here would change the
    // caller's string on Cancel too. The other kinds are copied whatever the result, so a caller
    // has to check for 1.
    if (!writesOwnAnswer)
        dialog->GetAnswer(*request.answer);
    if (save)
        *save = dialog->GetSaveChoice();
    return result;
}

}  // namespace

int PromptForUsername(VString* user, bool showSave, bool retry, bool* save)
{
    LogonRequest request;
    request.kind = kLogonUsername;
    // `retry` affects only the form; the terminal shows the same prompt both times.
    request.instruction = MessageText(retry ? kUsernameRetryInstruction : kUsernameInstruction);
    request.showSave = showSave;
    request.retry = retry;
    request.answer = user;
    return RunLogonPrompt(request, kUsernamePrompt, false, false, save);
}

int PromptForHostName(VString* host)
{
    int result = 2;
    // False asks for a form, and there is none for a host name, so the answer is Cancel.
    if (!TryConsolePrompt(TerminalPrompt(kHostNamePrompt).GetString(), &result, host, false, false))
        return 2;
    return result;
}

int PromptForProxyUsername(VString* user, bool showSave, bool* save)
{
    LogonRequest request;
    request.kind = kLogonProxyUsername;
    request.instruction = MessageText(kProxyUsernameInstruction);
    request.showSave = showSave;
    request.answer = user;
    return RunLogonPrompt(request, kProxyUsernamePrompt, false, false, save);
}

int PromptForPassword(VString* password, bool showSave, bool hideInput, bool retry, bool* save)
{
    LogonRequest request;
    request.kind = kLogonPassword;
    request.instruction = MessageText(retry ? kPasswordRetryInstruction : kPasswordInstruction);
    request.showSave = showSave;
    request.retry = retry;
    request.hideInput = hideInput;
    request.answer = password;
    // An empty password is accepted, unlike the answers to the other fixed prompts. hideInput
    // reaches only the form: the terminal prompt has echo off in any case.
    return RunLogonPrompt(request, kPasswordPrompt, true, true, save);
}

int PromptForAccount(VString* account, bool showSave, bool retry, bool* save)
{
    LogonRequest request;
    request.kind = kLogonAccount;
    request.instruction = MessageText(retry ? kAccountRetryInstruction : kAccountInstruction);
    request.showSave = showSave;
    request.retry = retry;
    request.hideInput = true;
    request.answer = account;
    return RunLogonPrompt(request, kAccountPrompt, true, false, save);
}

int PromptForProxyPassword(VString* password, bool showSave, const char* serverPrompt, bool* save)
{
    LogonRequest request;
    request.kind = kLogonProxyPassword;
    request.instruction = MessageText(kProxyPasswordInstruction);
    // Only the form gets the server's prompt; the terminal shows the fixed text.
    request.prompt = serverPrompt;
    request.showSave = showSave;
    request.hideInput = true;
    request.answer = password;
    return RunLogonPrompt(request, kProxyPasswordPrompt, true, false, save);
}

int PromptForResponse(VString* response, const char* instruction, const char* prompt, bool showSave,
                      bool hideInput, bool* save, bool* closedFromOutside)
{
    int result = 2;
    // A terminal prompt does not enter the list, so CancelResponsePrompt cannot withdraw it, and
    // closedFromOutside is not written.
    if (TryConsolePrompt(prompt ? prompt : "", &result, response, hideInput, false))
        return result;
    LogonRequest request;
    request.kind = kLogonResponse;
    request.instruction = instruction;
    request.prompt = prompt;
    request.showSave = showSave;
    request.hideInput = hideInput;
    request.save = save && *save;
    request.answer = response;
    IPromptForms* forms = GetPromptForms();
    std::unique_ptr<LoginDialogBase> dialog = forms ? forms->CreateLoginDialog(request) : nullptr;
    if (!dialog)
        return 2;
    // Registered before DoModal, which returns when the form has ended; a prompt opened meanwhile
    // goes in front.
    auto entry = std::make_shared<OpenResponsePrompt>(OpenResponsePrompt{dialog.get(), false});
    g_openResponsePrompts.push_front(entry);
    result = dialog->DoModal();
    dialog->GetAnswer(*response);
    if (save)
        *save = dialog->GetSaveChoice();
    // A withdrawn form also ends with 2, so this flag tells withdrawal from the user's own Cancel.
    if (closedFromOutside)
        *closedFromOutside = entry->closedFromOutside;
    // A withdrawn entry holds no dialog any more: every withdrawn one goes.
    PromptDialog* held = entry->dialog;
    // After a normal end `held` is this form's pointer and its own entry goes. When it is null, an
    // older prompt that was withdrawn but is still unwinding loses its entry as well.
    g_openResponsePrompts.remove_if([held](const std::shared_ptr<OpenResponsePrompt>& e) { return e->dialog == held; });
    return result;
}

bool CancelResponsePrompt()
{
    // A newest prompt that is withdrawn but not yet unwound also gives false; an older one behind
    // it is not ended in its place.
    if (g_openResponsePrompts.empty() || !g_openResponsePrompts.front()->dialog)
        return false;
    OpenResponsePrompt& entry = *g_openResponsePrompts.front();
    entry.closedFromOutside = true;
    PromptDialog* dialog = entry.dialog;
    // Cleared before EndDialog, so a further call made while the form is closing does not end it
    // twice.
    entry.dialog = nullptr;
    dialog->EndDialog(2);
    return true;
}
