// The overwrite question as a form: the existing target above the incoming
// source, with Yes, No, their to-all forms in a batch, Resume and Rename.
#pragma once

#include "portage/core/prompts/overwrite_question.h"
#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;

class ConfirmOverwriteDialog : public VDialog, public ConfirmOverwriteDialogBase {
    Q_OBJECT
public:
    ConfirmOverwriteDialog(int32_t* action, uint32_t choices, bool* all, bool batch, QWidget* parent = nullptr);

    // Texts and buttons prepared, then the modal run.
    int DoModal() override;
    void EndDialog(int code) override { VDialog::EndDialog(code); }
    void UpdateButtons() override;
    void UpdateData(bool save) override;

public slots:
    void OnYes() { ConfirmOverwriteDialogBase::OnYes(); }
    void OnYesToAll() { ConfirmOverwriteDialogBase::OnYesToAll(); }
    void OnNo() { ConfirmOverwriteDialogBase::OnNo(); }
    void OnNoToAll() { ConfirmOverwriteDialogBase::OnNoToAll(); }
    void OnResume() { ConfirmOverwriteDialogBase::OnResume(); }
    void OnRename();

protected:
    VString ElidePath(bool source, const VString& path) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_name;
    QLabel* m_targetPath;
    QLabel* m_targetSize;
    QLabel* m_targetTime;
    QLabel* m_targetLocalTime;
    QLabel* m_sourcePath;
    QLabel* m_sourceSize;
    QLabel* m_sourceTime;
    QLabel* m_sourceLocalTime;
    QPushButton* m_rename;
    QCheckBox* m_showDialogBox;
    QDialogButtonBox* m_buttons;
};
