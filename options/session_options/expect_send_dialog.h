// Edits one logon pair. A hidden send text is never shown: the field holds
// a mask in its place, and the stored text stays unless a new one is typed.
#pragma once

#include "config/model/expect_send_list.h"
#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;

class ExpectSendPropertiesDialog : public VDialog {
    Q_OBJECT
public:
    // `pair` changes only on OK. Null parent: the active window.
    ExpectSendPropertiesDialog(ExpectSendPair& pair, QWidget* parent = nullptr);
    ~ExpectSendPropertiesDialog() override;

    // True while the send field stands for the stored text.
    bool IsMasked() const { return masked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private slots:
    void OnHide();
    void OnOk();
    void OnChangePassword();

private:
    ExpectSendPair& pair_;
    bool masked_ = false;
    QLineEdit* expect_;
    QLineEdit* send_;
    QCheckBox* hide_;
    QDialogButtonBox* buttons_;
};
