// The forms behind the engine's questions. The prompt routines decide
// whether a question is answered at once (/NoPrompt), on the terminal (the
// console tool) or by a form; the graphical program installs the factory
// of its forms at start-up. Without one a question that needs a form
// answers Cancel.
#pragma once

#include <cstdint>
#include <memory>

class ChooseTransferTypeDialogBase;
class ConfirmOverwriteDialogBase;
class ConfirmReplaceDialogBase;
class LoginDialogBase;
struct LogonRequest;

// A modal form as the routines run it: the toolkit dialog implements both
// with its own modal loop.
class PromptDialog {
public:
    virtual ~PromptDialog() = default;
    // 1 OK, 2 Cancel (also a run refused beyond the nesting limit), 7
    // aborted, or the code given to EndDialog.
    virtual int DoModal() = 0;
    virtual void EndDialog(int code) = 0;
};

class IPromptForms {
public:
    virtual ~IPromptForms() = default;
    virtual std::unique_ptr<LoginDialogBase> CreateLoginDialog(LogonRequest& request) = 0;
    virtual std::unique_ptr<ConfirmOverwriteDialogBase> CreateOverwriteDialog(int32_t* action, uint32_t choices,
                                                                              bool* all, bool batch) = 0;
    virtual std::unique_ptr<ConfirmReplaceDialogBase> CreateReplaceDialog(const char* fileName, int32_t* action,
                                                                          bool* all) = 0;
    virtual std::unique_ptr<ChooseTransferTypeDialogBase> CreateTransferTypeDialog(int32_t* type, bool* all,
                                                                                   const wchar_t* fileName) = 0;
};

// Not owned; null removes the factory.
void SetPromptForms(IPromptForms* forms);
IPromptForms* GetPromptForms();
