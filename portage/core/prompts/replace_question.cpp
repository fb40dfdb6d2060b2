/*
 * Puts the question to the console first and, if that does not handle it, to a modal form. Without
 * a form factory or a dialog the result is 2, the same as a cancel, and a null file name becomes
 * empty text.
 */
#include "portage/core/prompts/replace_question.h"

#include "engine/base/app_services.h"
#include "portage/core/prompts/overwrite_question.h"
#include "portage/core/prompts/console_questions.h"

int PromptForReplace(const char* fileName, int32_t* action, bool* all)
{
    int result = 2;
    if (TryConsoleOverwritePrompt("Replace", &result, action, kOverwriteOfferYes | kOverwriteOfferNo, all, true,
                                  fileName ? fileName : ""))
        return result;
    IPromptForms* forms = GetPromptForms();
    std::unique_ptr<ConfirmReplaceDialogBase> dialog =
        forms ? forms->CreateReplaceDialog(fileName ? fileName : "", action, all) : nullptr;
    return dialog ? dialog->DoModal() : 2;
}
