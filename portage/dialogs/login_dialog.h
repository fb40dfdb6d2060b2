// The six logon forms (user name, password, account, proxy user name, proxy
// password, a remote program's own prompt): one layout, their differences
// taken from the request's kind.
#pragma once

#include "portage/core/prompts/logon_prompts.h"
#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class LoginDialog : public VDialog, public LoginDialogBase {
    Q_OBJECT
public:
    // A top-level form without a parent window.
    explicit LoginDialog(LogonRequest& request);
    // Secret fields are backspaced empty.
    ~LoginDialog() override;

    int DoModal() override { return VDialog::DoModal(); }
    void EndDialog(int code) override { VDialog::EndDialog(code); }
    void GetAnswer(VString& target) override;
    bool GetSaveChoice() override { return m_save; }

public slots:
    void OnOK() override;

private:
    LogonRequest& m_request;
    bool m_save;
    QLabel* m_instruction = nullptr;
    QLineEdit* m_edit = nullptr;
    QCheckBox* m_saveBox = nullptr;
};
