#include "portage/dialogs/prompt_forms.h"

#include "portage/dialogs/choose_transfer_type_dialog.h"
#include "portage/dialogs/confirm_overwrite_dialog.h"
#include "portage/dialogs/confirm_replace_dialog.h"
#include "portage/dialogs/login_dialog.h"

std::unique_ptr<LoginDialogBase> DialogPromptForms::CreateLoginDialog(LogonRequest& request)
{
    return std::unique_ptr<LoginDialogBase>(new LoginDialog(request));
}

std::unique_ptr<ConfirmOverwriteDialogBase> DialogPromptForms::CreateOverwriteDialog(int32_t* action,
                                                                                     uint32_t choices, bool* all,
                                                                                     bool batch)
{
    return std::unique_ptr<ConfirmOverwriteDialogBase>(new ConfirmOverwriteDialog(action, choices, all, batch));
}

std::unique_ptr<ConfirmReplaceDialogBase> DialogPromptForms::CreateReplaceDialog(const char* fileName,
                                                                                 int32_t* action, bool* all)
{
    return std::unique_ptr<ConfirmReplaceDialogBase>(new ConfirmReplaceDialog(fileName, action, all));
}

std::unique_ptr<ChooseTransferTypeDialogBase> DialogPromptForms::CreateTransferTypeDialog(int32_t* type, bool* all,
                                                                                          const wchar_t* fileName)
{
    return std::unique_ptr<ChooseTransferTypeDialogBase>(new ChooseTransferTypeDialog(type, all, fileName));
}

void InstallDialogPromptForms()
{
    static DialogPromptForms forms;
    SetPromptForms(&forms);
}
