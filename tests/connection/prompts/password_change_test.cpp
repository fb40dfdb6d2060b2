// A password change the server demands: the change dialog keeps asking
// while the two new passwords differ, then the old and the new one go to
// the server; Cancel gives the login up.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <string>

#include "connection/prompts/password_ui.h"
#include "foundation/text/vunicode_string.h"
#include "../../foundation/qt_test_loop.h"
#include "../connection_test_support.h"

namespace {

using conntest::DialogAnswerer;

// Takes the library's place behind the password prompt and writes each answer down as one line of
// text, in order of arrival. Comparing the whole list then checks the kind of answer, its values
// and that nothing else was sent. The tests start a request, pump events until the list is no
// longer empty and answer the dialogs from timers meanwhile.
class RecordingPasswordSink : public VUnknown<SSH2::IAuthenticatorPassword> {
public:
    void SendPassword(const wchar_t*, const wchar_t*) override { answers.push_back("password"); }
    void SendPasswordChange(const wchar_t* user, const wchar_t* oldPassword, const wchar_t* newPassword) override
    {
        // For user amy changing "old one" to "new one" this gives "change amy old one new one", so
        // swapped arguments would show in the text.
        answers.push_back("change " + Narrow(user) + " " + Narrow(oldPassword) + " " + Narrow(newPassword));
    }
    void Continue() override { answers.push_back("continue"); }
    void Cancel() override { answers.push_back("cancel"); }
    // Returns a std::string, which owns its characters; the temporary strings it is made from are
    // gone when the call ends.
    static std::string Narrow(const wchar_t* text) { return VString(VUnicodeString(text)).GetString(); }
    std::vector<std::string> answers;
};

void Fill(QWidget* dialog, const char* current, const char* first, const char* second)
{
    dialog->findChild<QLineEdit*>("peditCurPassword")->setText(current);
    dialog->findChild<QLineEdit*>("peditNewPassword")->setText(first);
    dialog->findChild<QLineEdit*>("peditNewPasswordConfirm")->setText(second);
}

void Press(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    dialog->findChild<QDialogButtonBox*>("pboxOkCancel")->button(which)->click();
}

TEST(PasswordChange, MismatchKeepsTheDialogThenTheNewPasswordIsSent)
{
    conntest::SavedSession saved;
    SFTPConfig* config = saved.Load(22, "amy");
    VUnknownPointer<PasswordUI> ui(new PasswordUI(config));
    VUnknownPointer<RecordingPasswordSink> sink(new RecordingPasswordSink);
    std::string title, prompt, mismatch;
    bool stillOpen = false;
    // Set when the change dialog appears and used again from the mismatch box, whose own callback
    // receives only the box.
    QWidget* changeDialog = nullptr;
    DialogAnswerer answerer([&](QWidget* dialog, const std::string& name) {
        if (name == "PasswordMismatchBox") {
            mismatch = static_cast<QMessageBox*>(dialog)->text().toStdString();
            static_cast<QMessageBox*>(dialog)->button(QMessageBox::Ok)->click();
            // Once the box is gone the dialog waits with the new fields
            // emptied; this time the two agree.
            QTimer::singleShot(0, [&] {
                // Looked at before the fields are filled again, as Fill() would hide whether the
                // dialog had emptied them.
                stillOpen = changeDialog->isVisible() &&
                            changeDialog->findChild<QLineEdit*>("peditNewPassword")->text().isEmpty();
                Fill(changeDialog, "old one", "new one", "new one");
                Press(changeDialog, QDialogButtonBox::Ok);
            });
            return;
        }
        if (name != "ChangePasswordDialog")
            return;
        changeDialog = dialog;
        title = dialog->windowTitle().toStdString();
        prompt = dialog->findChild<QLabel*>("plabelPrompt")->text().toStdString();
        // "new one" against "new 1": the first attempt has to end in the mismatch box and send
        // nothing.
        Fill(dialog, "old one", "new one", "new 1");
        // Outside the answerer's own timer, so the box it opens is answered.
        QTimer::singleShot(0, [dialog] { Press(dialog, QDialogButtonBox::Ok); });
    });
    VReportMessageParams first;
    // The markup in the server's text has to reach the label unchanged, as the comparison with the
    // prompt below shows.
    ui->RequestPasswordChange(&first, sink.Get(), L"Your password has expired.<b>now</b>");
    EXPECT_TRUE(sink->answers.empty()) << "the query returns before the dialog";
    // The test's local variables are captured by reference in the timers, which is sound because
    // those timers run during this wait, while the variables still exist.
    ASSERT_TRUE(twtest::PumpUntil([&] { return !sink->answers.empty(); }, 10000));
    EXPECT_EQ(title, "Change Secure Shell Password for amy");
    EXPECT_EQ(prompt, "Your password has expired.<b>now</b>");
    EXPECT_EQ(mismatch, "The new passwords do not match.  Please re-enter passwords.");
    EXPECT_TRUE(stillOpen);
    // A single entry: the mismatched attempt never reached the server, and the old password goes
    // along with the new one.
    EXPECT_EQ(sink->answers, std::vector<std::string>{"change amy old one new one"});
}

TEST(PasswordChange, CancelGivesTheLoginUp)
{
    conntest::SavedSession saved;
    SFTPConfig* config = saved.Load(22, "amy");
    VUnknownPointer<PasswordUI> ui(new PasswordUI(config));
    VUnknownPointer<RecordingPasswordSink> sink(new RecordingPasswordSink);
    DialogAnswerer answerer([&](QWidget* dialog, const std::string&) { Press(dialog, QDialogButtonBox::Cancel); });
    VReportMessageParams first;
    ui->RequestPasswordChange(&first, sink.Get(), L"Change it.");
    ASSERT_TRUE(twtest::PumpUntil([&] { return !sink->answers.empty(); }, 10000));
    // Cancel sends neither a password nor Continue(), so no other method is tried in its place.
    EXPECT_EQ(sink->answers, std::vector<std::string>{"cancel"});
    EXPECT_EQ(answerer.seen, std::vector<std::string>{"ChangePasswordDialog"});
}

}  // namespace
