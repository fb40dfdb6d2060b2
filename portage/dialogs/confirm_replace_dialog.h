// The replace question as a form: the name only, and Yes, No and their
// to-all forms with Cancel, for a single file too.
#pragma once

#include "portage/core/prompts/replace_question.h"
#include "widgets/dialogs/vdialog.h"

class ConfirmReplaceDialog : public VDialog, public ConfirmReplaceDialogBase {
    Q_OBJECT
public:
    ConfirmReplaceDialog(const char* fileName, int32_t* action, bool* all, QWidget* parent = nullptr);

    int DoModal() override { return VDialog::DoModal(); }
    void EndDialog(int code) override { VDialog::EndDialog(code); }

public slots:
    void OnYes() { ConfirmReplaceDialogBase::OnYes(); }
    void OnYesToAll() { ConfirmReplaceDialogBase::OnYesToAll(); }
    void OnNo() { ConfirmReplaceDialogBase::OnNo(); }
    void OnNoToAll() { ConfirmReplaceDialogBase::OnNoToAll(); }
};
