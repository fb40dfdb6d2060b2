// The remote document's Tools requests: another account's logon, and one
// raw command line for the FTP server.
#pragma once

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QLineEdit;

const uint32_t kErrorEnterCommand = 0xE1050012u;

class SubstituteUserDialog : public VDialog {
    Q_OBJECT
public:
    explicit SubstituteUserDialog(QWidget* parent = nullptr);
    // Both edits backspaced empty; the members are wiped as they go.
    ~SubstituteUserDialog() override;

    // Secure strings, set by OK as typed (empty ones too).
    const VString& GetUserName() const { return m_userName; }
    const VString& GetPassword() const { return m_password; }

    void OnOK() override;

private:
    VString m_userName{"", kStringSecure};
    VString m_password{"", kStringSecure};
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
};

class QuoteCommandDialog : public VDialog {
    Q_OBJECT
public:
    // The target takes the line on OK only.
    explicit QuoteCommandDialog(VString* command, QWidget* parent = nullptr);

    // An empty line is refused; blanks are a command.
    void OnOK() override;

private:
    VString* m_command;
    QLineEdit* m_edit = nullptr;
};
