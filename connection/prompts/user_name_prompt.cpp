#include "connection/prompts/user_name_prompt.h"
#include "connection/prompts/deferred_prompt.h"

#include "connection/prompts/login_forms.h"
#include "foundation/runtime/console_prompt.h"

int PromptSshUserName(IAuthenticationConfig* config, VString& name, bool& save, OpenDialogSlot* slot)
{
    if (config->IsConsole()) {
        if (!config->CanPrompt()) {
            ReportUnaskedQuestion(nullptr, "Username:");
            return 2;
        }
        VString typed;
        // Empty answers are not taken: the prompt repeats.
        LoginQuestionScope asking(config);
        if (!ConsolePromptLine("Username: ", &typed, 0, 0, false))
            return 2;
        name = typed;
        save = config->IsUserNamePersistent();
        return 1;
    }
    ILoginForms* forms = GetLoginForms();
    if (!forms)
        return 2;
    UserNameFormOptions options;
    options.hostName = config->GetHostName();
    options.userName = config->GetUserName(false);
    options.saveShown = config->CanChangeUserName() && !config->IsHostNameUnset();
    options.saveChecked = config->IsUserNamePersistent();
    LoginFormAnswer answer;
    LoginQuestionScope asking(config);
    const int result = forms->AskUserName(config->GetParent(), options, slot, answer);
    name = answer.userName;
    save = answer.save;
    return result == kResultOk ? 1 : 2;
}

bool ResolveUserName(IAuthenticationConfig* config, uint32_t code, OpenDialogSlot* slot, VUnicodeString& name)
{
    // After a refusal the name the URL or session gave is kept, unless the
    // configuration lets the user pick another one.
    if ((code != 0 && config->AllowsUserNameChange()) || config->GetUserName(false).IsEmpty()) {
        VString typed;
        bool save = false;
        if (PromptSshUserName(config, typed, save, slot) != 1)
            return false;
        config->SetUserName(typed.GetString(), save);
    }
    name = VUnicodeString(config->GetUserName(true));
    return true;
}
