// The dialogs of password authentication and the host-key prompt. Each
// logic half (...Base) touches no widget; the toolkit half builds the
// form and implements the base's operations.
#pragma once

#include <QMessageBox>
#include <QString>

#include "connection/prompts/login_forms.h"
#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class VReportMessageParams;

// A failed method: OK tries it again (1), Skip gives it up (2).
class AuthFailureDialog : public VDialog {
    Q_OBJECT
public:
    AuthFailureDialog(VReportMessageParams& failure, const QString& title, bool showSkip, QWidget* parent);

    QLabel* message;
    QPushButton* skipButton;
    QPushButton* okButton;
};

class PasswordDialogBase {
public:
    using Options = PasswordFormOptions;
    explicit PasswordDialogBase(const Options& options) : m_options(options) {}
    virtual ~PasswordDialogBase() = default;

    // Fills the form from the options.
    void Initialise();
    // Skip: remembered, then rejected.
    void OnSkipMethod();
    bool SkipPressed() const { return m_skipPressed; }

protected:
    virtual void SetPromptText(const QString& text) = 0;
    virtual void SetUserNameText(const QString& text, bool editable) = 0;
    virtual void ShowSave(bool shown, bool checked) = 0;
    virtual void ShowSkip(bool shown) = 0;
    virtual void FocusPassword(bool password) = 0;
    virtual void Reject() = 0;

private:
    Options m_options;
    bool m_skipPressed = false;
};

class PasswordDialog : public VDialog, public PasswordDialogBase {
    Q_OBJECT
public:
    PasswordDialog(const Options& options, QWidget* parent);
    // The password field is emptied before the widgets go.
    ~PasswordDialog() override;

    VString GetUserName() const;
    // A secure string.
    VString GetPassword() const;
    bool IsSaveChecked() const;

    QLabel* prompt;
    QLineEdit* userNameEdit;
    QLineEdit* passwordEdit;
    QCheckBox* saveBox;
    QPushButton* skipButton;

protected:
    void SetPromptText(const QString& text) override;
    void SetUserNameText(const QString& text, bool editable) override;
    void ShowSave(bool shown, bool checked) override;
    void ShowSkip(bool shown) override;
    void FocusPassword(bool password) override;
    void Reject() override { EndDialog(kResultCancel); }
};

// A password change the server demands: the current password and the new
// one typed twice; OK keeps the dialog open while the two differ.
class ChangePasswordDialog : public VDialog {
    Q_OBJECT
public:
    ChangePasswordDialog(const VString& userName, const VString& serverText, QWidget* parent);
    ~ChangePasswordDialog() override;

    void OnOK() override;
    // Secure strings.
    VString GetCurrentPassword() const;
    VString GetNewPassword() const;

    QLabel* prompt;
    QLineEdit* currentEdit;
    QLineEdit* newEdit;
    QLineEdit* confirmEdit;
};

// "Enter SSH Username": the name the server needs.
class UsernameDialog : public VDialog {
    Q_OBJECT
public:
    using Options = UserNameFormOptions;
    UsernameDialog(const Options& options, QWidget* parent);

    VString GetUserName() const;
    bool IsSaveChecked() const;

    QLabel* prompt;
    QLineEdit* userNameEdit;
    QCheckBox* saveBox;
};

// "Enter Secure Shell Passphrase": a private key's passphrase; Skip gives
// the method up.
class PassphraseDialog : public VDialog {
    Q_OBJECT
public:
    using Options = PassphraseFormOptions;
    PassphraseDialog(const Options& options, QWidget* parent);
    ~PassphraseDialog() override;

    // A secure string.
    VString GetPassphrase() const;
    bool SkipPressed() const { return m_skipPressed; }

    QLabel* prompt;
    QLabel* commentText;
    QLineEdit* passphraseEdit;
    QPushButton* skipButton;

private:
    bool m_skipPressed = false;
};

// Up to three of a keyboard-interactive request's prompts.
class KeyboardInteractiveDialog : public VDialog {
    Q_OBJECT
public:
    using Options = KeyboardInteractiveFormOptions;
    KeyboardInteractiveDialog(const Options& options, QWidget* parent);
    ~KeyboardInteractiveDialog() override;

    // Row `index` (0 to 2) asks `prompt`; rows not set stay hidden.
    void SetPrompt(int index, const VString& prompt, bool echo);
    // Secure strings; an unused row answers empty.
    VString GetAnswer(int index) const;
    bool IsSaveChecked() const;
    bool SkipPressed() const { return m_skipPressed; }

    QLabel* header;
    QLabel* prompts[3];
    QLineEdit* answers[3];
    QCheckBox* saveBox;
    QPushButton* skipButton;

private:
    bool m_skipPressed = false;
};

// The new or changed host key: 1 to accept (with save chosen or not), 2
// to refuse.
class NewHostKeyDialog : public QMessageBox {
    Q_OBJECT
public:
    NewHostKeyDialog(QWidget* parent, const QString& keyText, bool canSave);
    int Run();
    bool SaveChosen() const { return m_saveChosen; }

    QPushButton* acceptOnce;
    QPushButton* acceptAndSave;
    QPushButton* cancel;

private:
    bool m_canSave;
    bool m_saveChosen = false;
};
