#include "connection/prompts/method_failure.h"

#include "connection/dialogs/auth_dialogs.h"
#include "connection/prompts/authenticator_ui.h"
#include "connection/prompts/deferred_prompt.h"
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
    AuthFailureDialog dialog(status, title, config->HasMethodsAfter(method), config->GetParent());
    return (slot ? RunRegisteredDialog(dialog, slot) : dialog.DoModal()) == kResultOk;
}
