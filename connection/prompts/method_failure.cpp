/*
 * Presents a method's previous failure: on a console it is printed or reported and the method
 * always goes on, while elsewhere a form lets the user choose between another try and skipping.
 */
#include "connection/prompts/method_failure.h"
#include "connection/prompts/deferred_prompt.h"

#include "connection/prompts/authenticator_ui.h"
#include "connection/prompts/login_forms.h"
#include "foundation/runtime/console_prompt.h"

bool ShowMethodFailure(IAuthenticationConfig* config, VReportMessageParams& status, const QString& title,
                       const char* method, bool print, OpenDialogSlot* slot)
{
    if (config->IsConsole()) {
        // Printed before the method is tried again; without prompting it
        // is why the login ends.
        if (!print)
            return true;
        VString text = StripControlCharacters(status.GetText());
        if (config->CanPrompt())
            ConsolePrintf("%1!s!", text.GetString());
        else
            ReportUnaskedQuestion(text.GetString(), nullptr);
        return true;
    }
    ILoginForms* forms = GetLoginForms();
    LoginQuestionScope asking(config);
    // Without forms this is false, the same as Skip: the calling prompts then answer Continue and
    // the method is given up.
    return forms && forms->AskAfterFailure(config->GetParent(), status, title, config->HasMethodsAfter(method), slot);
}
