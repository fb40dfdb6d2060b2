/*
 * Answers login questions by showing a dialog, waiting for it to end and copying what the user
 * entered into the caller's LoginFormAnswer. DialogLoginForms keeps no state of its own: a dialog
 * lives on the stack for one call and is read before it goes out of scope. Questions that come
 * with an OpenDialogSlot are run through RunRegisteredDialog, the rest directly.
 * InstallLoginDialogForms makes the one instance known to the prompt code through SetLoginForms.
 */
#include "connection/dialogs/login_dialog_forms.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>

#include "connection/dialogs/auth_dialogs.h"
#include "connection/prompts/deferred_prompt.h"
#include "connection/prompts/login_forms.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/parentable.h"
#include "widgets/helpers/string_bridges.h"

namespace {

class DialogLoginForms : public ILoginForms {
public:
    void ShowReport(QWidget* parent, VReportMessageParams& report) override
    {
        VReportMessageBox(parent, report, kBoxOk, nullptr);
    }

    void ShowInstruction(QWidget* parent, const VString& title, const VString& text) override
    {
        QMessageBox box(QMessageBox::Information, ToQString(title), ToQString(text), QMessageBox::Ok, parent);
        box.setObjectName("KbdIntInstructionBox");
        // Left to itself the box guesses the format, and a text that looks like HTML would be
        // rendered as markup instead of shown as it is.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    int AskHostKey(QWidget* parent, const char* keyText, bool canSave, bool* save) override
    {
        NewHostKeyDialog dialog(parent, QString::fromUtf8(keyText), canSave);
        // The save choice is copied after Run whatever its result, so it means something only
        // together with the returned value.
        int result = dialog.Run();
        *save = dialog.SaveChosen();
        return result;
    }

    bool AskAfterFailure(QWidget* parent, VReportMessageParams& failure, const QString& title, bool showSkip,
                         OpenDialogSlot* slot) override
    {
        AuthFailureDialog dialog(failure, title, showSkip, parent);
        // A null slot is allowed here and runs the dialog unregistered. Any result but kResultOk
        // becomes false, so the caller cannot tell the other buttons apart.
        return (slot ? RunRegisteredDialog(dialog, slot) : dialog.DoModal()) == kResultOk;
    }

    int AskUserName(QWidget* parent, const UserNameFormOptions& options, OpenDialogSlot* slot,
                    LoginFormAnswer& answer) override
    {
        UsernameDialog dialog(options, parent);
        const int result = RunRegisteredDialog(dialog, slot);
        // Name and check box are copied for every result; the caller has to look at the result
        // before it uses them.
        answer.userName = dialog.GetUserName();
        answer.save = dialog.IsSaveChecked();
        return result;
    }

    int AskPassword(QWidget* parent, const PasswordFormOptions& options, OpenDialogSlot* slot,
                    LoginFormAnswer& answer) override
    {
        PasswordDialog dialog(options, parent);
        const int result = RunRegisteredDialog(dialog, slot);
        // Copied outside the test for OK, so the caller can tell a skip from a plain cancel
        // although the secrets are left as they were.
        answer.skipPressed = dialog.SkipPressed();
        if (result == kResultOk) {
            answer.userName = dialog.GetUserName();
            // Replaces the whole list: the password is the one entry, at index 0.
            answer.secrets = {dialog.GetPassword()};
            answer.save = dialog.IsSaveChecked();
        }
        return result;
    }

    int AskPasswordChange(QWidget* parent, const VString& userName, const VString& serverText,
                          LoginFormAnswer& answer) override
    {
        ChangePasswordDialog dialog(userName, serverText, parent);
        const int result = dialog.DoModal();
        // The order is fixed: the current password at index 0, the new one at index 1. On any
        // other result the answer is not touched.
        if (result == kResultOk)
            answer.secrets = {dialog.GetCurrentPassword(), dialog.GetNewPassword()};
        return result;
    }

    int AskPassphrase(QWidget* parent, const PassphraseFormOptions& options, OpenDialogSlot* slot,
                      LoginFormAnswer& answer) override
    {
        PassphraseDialog dialog(options, parent);
        const int result = RunRegisteredDialog(dialog, slot);
        answer.skipPressed = dialog.SkipPressed();
        if (result == kResultOk)
            answer.secrets = {dialog.GetPassphrase()};
        return result;
    }

    int AskKeyboardInteractive(QWidget* parent, const KeyboardInteractiveFormOptions& options,
                               const std::vector<VString>& prompts, const std::vector<bool>& echo,
                               OpenDialogSlot* slot, LoginFormAnswer& answer) override
    {
        KeyboardInteractiveDialog dialog(options, parent);
        // At most three prompts are set: with two, i takes 0 and 1. The echo list must have an
        // entry for each prompt set, since echo[i] is not range-checked.
        for (size_t i = 0; i < std::min<size_t>(prompts.size(), 3); ++i)
            dialog.SetPrompt(int(i), prompts[i], echo[i]);
        const int result = RunRegisteredDialog(dialog, slot);
        answer.skipPressed = dialog.SkipPressed();
        if (result == kResultOk) {
            answer.secrets.clear();
            // Three answers are stored however many prompts there were, so the caller goes by its
            // own prompt count and not by the size of the list.
            for (int row = 0; row < 3; ++row)
                answer.secrets.push_back(dialog.GetAnswer(row));
            answer.save = dialog.IsSaveChecked();
        }
        return result;
    }

    bool AskToPickKeyFile(QWidget* parent) override
    {
        return QMessageBox::question(parent, QString(),
                                     QObject::tr("A public key file has not been specified for this session.\n\n"
                                                 "Would you like to specify one now?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }

    VString PickKeyFile(QWidget* parent, const VString& start) override
    {
        const QString picked = QFileDialog::getOpenFileName(parent, QObject::tr("Select a Public Key File"),
                                                            ToQString(start),
                                                            QObject::tr("Public-key files (%1)").arg("*.pub"));
        VString path;
        // A cancelled file dialog gives an empty string, and the returned path then stays empty.
        if (!picked.isEmpty())
            VStringFromQString(path, picked);
        return path;
    }

    bool ConfirmKeyWarning(QWidget* parent, const VString& text) override
    {
        QMessageBox box(QMessageBox::Warning, QString(),
                        QObject::tr("%1\nDo you wish to continue?").arg(ToQString(text)),
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.setObjectName("KeyWarningBox");
        box.setTextFormat(Qt::PlainText);
        // With No as the default, Enter alone declines.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }
};

// Null while none of the application's windows is active.
QWidget* ActiveWindow() { return QApplication::activeWindow(); }

}  // namespace

void InstallLoginDialogForms()
{
    // Static, because SetLoginForms is given its address and uses it after this function has
    // returned; a second call installs the same object again.
    static DialogLoginForms forms;
    SetLoginForms(&forms);
    SetDefaultParentSource(ActiveWindow);
}
