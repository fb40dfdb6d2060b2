// The graphical program's forms for the engine's questions, installed by
// the application at start-up.
#pragma once

#include "portage/core/prompts/prompt_dialog.h"

class DialogPromptForms : public IPromptForms {
public:
    std::unique_ptr<LoginDialogBase> CreateLoginDialog(LogonRequest& request) override;
    std::unique_ptr<ConfirmOverwriteDialogBase> CreateOverwriteDialog(int32_t* action, uint32_t choices, bool* all,
                                                                      bool batch) override;
    std::unique_ptr<ConfirmReplaceDialogBase> CreateReplaceDialog(const char* fileName, int32_t* action,
                                                                  bool* all) override;
    std::unique_ptr<ChooseTransferTypeDialogBase> CreateTransferTypeDialog(int32_t* type, bool* all,
                                                                           const wchar_t* fileName) override;
};

// The one process-wide set, installed as the prompt forms.
void InstallDialogPromptForms();
