// Changing the passphrase of a private key file: the file is read with the
// current passphrase and written again, in its own format, under the new one.
#pragma once

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class IReportMessageParams;
class IString;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace SSH2 {

class IChangePassphraseUI : public IUnknown {
public:
    virtual bool GetKeyFilePath(IString* path) = 0;
    // False when the user cancelled.
    virtual bool PromptPassphrases(const wchar_t* comment, IString* current, IString* newPassphrase) = 0;
    virtual void Reserved() = 0;
    virtual void ShowError(IReportMessageParams* message) = 0;
};

// The whole change through `ui`; every outcome is shown by it.
void ChangeKeyFilePassphrase(IChangePassphraseUI* ui);

class ChangePassphraseDialog : public VDialog {
    Q_OBJECT
public:
    ChangePassphraseDialog(const char* path, QWidget* parent);
    ~ChangePassphraseDialog() override;

    // Secure strings.
    VString GetCurrentPassphrase() const;
    const VString& GetNewPassphrase() const { return m_newPassphrase; }

    QLineEdit* peditCurrentPassphrase;
    QLineEdit* peditNewPassphrase;
    QLineEdit* peditNewPassphraseConfirm;
    QLabel* plabelPathToIdentityFilename;
    QDialogButtonBox* pboxOkCancel;

public slots:
    void OnOK() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ElidePath();

    VString m_newPassphrase;
    VString m_path;
};

class ChangePassphraseUI : public VUnknown<IChangePassphraseUI> {
public:
    ChangePassphraseUI(const char* path, QWidget* parent) : m_path(path ? path : ""), m_parent(parent) {}

    void Run() { ChangeKeyFilePassphrase(this); }

    bool GetKeyFilePath(IString* path) override;
    bool PromptPassphrases(const wchar_t* comment, IString* current, IString* newPassphrase) override;
    void Reserved() override {}
    void ShowError(IReportMessageParams* message) override;

private:
    VString m_path;
    QWidget* m_parent;
};

}  // namespace SSH2
