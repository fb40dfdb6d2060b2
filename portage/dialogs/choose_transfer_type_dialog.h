// The transfer-type question as a form: ASCII or binary, kept for the
// file's name or extension, or for the rest of the operation.
#pragma once

#include "portage/core/prompts/transfer_type_question.h"
#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QRadioButton;

class ChooseTransferTypeDialog : public VDialog, public ChooseTransferTypeDialogBase {
    Q_OBJECT
public:
    ChooseTransferTypeDialog(int32_t* type, bool* all, const wchar_t* fileName, QWidget* parent = nullptr);

    int DoModal() override { return VDialog::DoModal(); }
    void EndDialog(int code) override { VDialog::EndDialog(code); }

public slots:
    void OnUseForExtension();
    void OnUseForFilename();
    void OnOK() override;

protected:
    void ShowUseForExtension(bool visible) override;
    void ShowUseForFilename(bool visible) override;
    void UpdateUseForExtension() override;
    void UpdateUseForFilename() override;
    void ShowWarning(VReportMessageParams& message) override;

private:
    QRadioButton* m_ascii;
    QRadioButton* m_binaryButton;
    QCheckBox* m_forFilename;
    QCheckBox* m_forExtension;
    QCheckBox* m_forAll;
};
