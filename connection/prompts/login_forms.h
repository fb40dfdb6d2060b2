// The forms behind the login questions. The prompt routines decide whether
// a question is answered on the terminal (the console tool) or by a form;
// the graphical programs install the forms at start-up. Without them a
// question that needs a form answers Cancel, and a report goes unshown.
#pragma once

#include <vector>

#include "foundation/text/vstring.h"
#include "widgets/dialogs/result_codes.h"

class OpenDialogSlot;
class QString;
class QWidget;
class VReportMessageParams;

struct PasswordFormOptions {
    VString userName;
    VString hostName;
    bool saveChecked = false;
    bool saveShown = false;
    bool userNameEditable = true;
    bool skipShown = false;
};

struct UserNameFormOptions {
    VString hostName;
    VString userName;
    bool saveShown = false;
    bool saveChecked = false;
};

struct PassphraseFormOptions {
    VString userName;
    VString hostName;
    VString comment;
    bool skipShown = false;
};

struct KeyboardInteractiveFormOptions {
    VString title;
    VString hostName;
    VString userName;
    bool saveShown = false;
    bool skipShown = false;
};

// What a form gave: the typed name, the secrets (secure strings) in the
// form's order, the save box, and whether Skip ended it.
struct LoginFormAnswer {
    VString userName;
    std::vector<VString> secrets;
    bool save = false;
    bool skipPressed = false;
};

// The forms that take an OpenDialogSlot run registered in it, so the
// library can end them from another thread. Codes are the dialogs' (1 OK).
class ILoginForms {
public:
    virtual ~ILoginForms() = default;
    // A report the user acknowledges.
    virtual void ShowReport(QWidget* parent, VReportMessageParams& report) = 0;
    // The instruction of a keyboard-interactive request.
    virtual void ShowInstruction(QWidget* parent, const VString& title, const VString& text) = 0;
    // 1 to accept (`save` set when the key is to be stored), 2 to refuse.
    virtual int AskHostKey(QWidget* parent, const char* keyText, bool canSave, bool* save) = 0;
    // A failed method: true to try it again.
    virtual bool AskAfterFailure(QWidget* parent, VReportMessageParams& failure, const QString& title, bool showSkip,
                                 OpenDialogSlot* slot) = 0;
    virtual int AskUserName(QWidget* parent, const UserNameFormOptions& options, OpenDialogSlot* slot,
                            LoginFormAnswer& answer) = 0;
    // The name and the password.
    virtual int AskPassword(QWidget* parent, const PasswordFormOptions& options, OpenDialogSlot* slot,
                            LoginFormAnswer& answer) = 0;
    // The current password, then the new one.
    virtual int AskPasswordChange(QWidget* parent, const VString& userName, const VString& serverText,
                                  LoginFormAnswer& answer) = 0;
    virtual int AskPassphrase(QWidget* parent, const PassphraseFormOptions& options, OpenDialogSlot* slot,
                              LoginFormAnswer& answer) = 0;
    // Up to three prompts; the answer has a secret for each of three rows.
    virtual int AskKeyboardInteractive(QWidget* parent, const KeyboardInteractiveFormOptions& options,
                                       const std::vector<VString>& prompts, const std::vector<bool>& echo,
                                       OpenDialogSlot* slot, LoginFormAnswer& answer) = 0;
    // True when the user wants to name a key file for a session without one.
    virtual bool AskToPickKeyFile(QWidget* parent) = 0;
    // The public key file picked, starting at `start`; empty when none was.
    virtual VString PickKeyFile(QWidget* parent, const VString& start) = 0;
    // A warning about a key: true to use it all the same.
    virtual bool ConfirmKeyWarning(QWidget* parent, const VString& text) = 0;
};

// Not owned; null removes the forms.
void SetLoginForms(ILoginForms* forms);
ILoginForms* GetLoginForms();
