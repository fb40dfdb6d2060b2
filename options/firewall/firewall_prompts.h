// The connect-time questions for a firewall's user name and password.
#pragma once

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class IString;
class QCheckBox;
class QLineEdit;

class FirewallUsernameDialog : public VDialog {
    Q_OBJECT
public:
    // A null parent means the application's active window.
    FirewallUsernameDialog(IString* userName, bool saveChecked, QWidget* parent);

    VString GetUsername() const;
    bool IsSaveUsernameChecked() const;

private:
    QLineEdit* m_edit;
    QCheckBox* m_save;
};

class FirewallPasswordDialog : public VDialog {
    Q_OBJECT
public:
    // Without `allowSave` the save box is hidden and clear.
    FirewallPasswordDialog(bool allowSave, bool saveChecked, QWidget* parent);
    // The edit is emptied with its undo history.
    ~FirewallPasswordDialog() override;

    // Secure.
    VString GetPassword() const;
    bool IsSavePasswordChecked() const;

private:
    QLineEdit* m_edit;
    QCheckBox* m_save;
};
