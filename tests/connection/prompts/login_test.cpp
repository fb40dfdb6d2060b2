// A saved SFTP session logging in to a real sshd through the application's
// prompts: the saved password once, then the failure and password
// dialogs; new host keys accepted once, saved or refused; a changed key
// always asked about; a key held by ssh-agent without any prompt.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "connection/dialogs/auth_dialogs.h"
#include "connection/prompts/authenticator_ui.h"
#include "support/ssh_agent.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "connection_test_support.h"

namespace {

using conntest::ButtonNamed;
using conntest::DialogAnswerer;

// The disconnect code a login ends with when the user cancels one of its dialogs, as opposed to
// the 0 of a login that succeeded.
const uint32_t kUserCanceled = 0xE110003A;

using conntest::Connect;
using conntest::Count;
using conntest::HasLine;
using conntest::Login;

// The assertion returns from this helper alone. A missing button therefore fails the test without
// a null pointer being used, but the dialog stays unanswered.
void ClickHostKeyButton(QWidget* dialog, const char* text)
{
    QAbstractButton* button = ButtonNamed(dialog, text);
    ASSERT_NE(button, nullptr) << text;
    button->click();
}

// The check box is set either way, so the result does not depend on the state in which the dialog
// opens.
void AnswerPassword(QWidget* dialog, const std::string& password, bool save)
{
    auto* edit = dialog->findChild<QLineEdit*>("peditPassword");
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(password));
    dialog->findChild<QCheckBox*>("pchkSavePassword")->setChecked(save);
    dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
}

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TW_START_PEER_OR_SKIP(sshd_);
        // An empty password means the peer has no password account, and nearly all the tests here
        // log in with one.
        if (sshd_.password().empty())
            TW_SKIP_WITHOUT_PEER("the password account needs root");
    }
    twtest::SshdPeer sshd_;
    conntest::SavedSession saved_;
};

// The order of the cases matters. Cancel and Accept Once must leave no entry behind, so each
// following login is asked again; Accept & Save comes last, and its entry is what makes the final
// login silent.
TEST_F(LoginTest, NewHostKeyIsRefusedAcceptedOnceOrSavedAndASavedKeyIsSilent)
{
    SFTPConfig* config = saved_.Load(sshd_.port(), sshd_.user());
    config->SetPassword(sshd_.password().c_str());

    struct Case {
        const char* button;
        bool loggedIn;
        bool saved;
    } cases[] = {
        {"Cancel", false, false},
        {"Accept Once", true, false},
        {"Accept & Save", true, true},
    };
    for (const Case& c : cases) {
        std::string text;
        DialogAnswerer answerer([&](QWidget* dialog, const std::string&) {
            text = static_cast<QMessageBox*>(dialog)->text().toStdString();
            ClickHostKeyButton(dialog, c.button);
        });
        // One configuration serves all the logins, so what changes between them is the stored host
        // keys.
        Login login = Connect(config);
        EXPECT_EQ(login.loggedIn, c.loggedIn) << c.button;
        EXPECT_EQ(answerer.seen, std::vector<std::string>{"NewHostKeyDialog"}) << c.button;
        EXPECT_NE(text.find("does not contain an entry for the hostname 127.0.0.1"), std::string::npos) << text;
        EXPECT_NE(text.find("SHA-2 hash: "), std::string::npos) << text;
        // The index is read after each login: a key accepted once lets the login through, yet its
        // address must not turn up here.
        EXPECT_EQ(saved_.HostKeyIndex().find("127.0.0.1") != std::string::npos, c.saved) << c.button;
    }

    // Replaces no answer with a failure: any dialog now means the saved key was not recognised.
    DialogAnswerer none([&](QWidget*, const std::string&) { ADD_FAILURE() << "no dialog expected"; });
    EXPECT_TRUE(Connect(config).loggedIn);
    EXPECT_TRUE(none.seen.empty());
}

TEST_F(LoginTest, AChangedKeyIsAlwaysAskedAboutAndNeverSavedSilently)
{
    twtest::SshdOptions options;
    options.hostKeySet = "other_";
    twtest::SshdPeer other(options);
    TW_START_PEER_OR_SKIP(other);
    // The first server's key, filed under the second server's port.
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    SFTPConfig* config = saved_.Load(sshd_.port(), sshd_.user());
    config->SetPassword(sshd_.password().c_str());
    // This login, with automatic acceptance on, is what fills the index that is edited next.
    ASSERT_TRUE(Connect(config).loggedIn);
    std::string index = saved_.HostKeyIndex();
    // With ports 2201 and 2202, for example, ":2201" in the index becomes ":2202". The stored key
    // then counts as the second server's, which presents another one.
    std::string from = ":" + std::to_string(sshd_.port()), to = ":" + std::to_string(other.port());
    ASSERT_NE(index.find(from), std::string::npos) << index;
    index.replace(index.find(from), from.size(), to);
    // Has to be written before the second login, which must find the altered entry. Automatic
    // acceptance is still on at that point, so the question asked there shows that it covers
    // unknown hosts but not changed keys.
    saved_.hostKeys().Write("HostKeyDB.txt", index);

    config = saved_.Load(other.port(), other.user());
    config->SetPassword(other.password().c_str());
    std::string text;
    DialogAnswerer answerer([&](QWidget* dialog, const std::string&) {
        text = static_cast<QMessageBox*>(dialog)->text().toStdString();
        ClickHostKeyButton(dialog, "Cancel");
    });
    Login login = Connect(config);
    EXPECT_FALSE(login.loggedIn);
    EXPECT_EQ(answerer.seen, std::vector<std::string>{"NewHostKeyDialog"});
    EXPECT_NE(text.find("is different from the host key"), std::string::npos) << text;
    // Compared with the edited text as a whole: after Cancel the old entry must be neither
    // replaced nor joined by a new one.
    EXPECT_EQ(saved_.HostKeyIndex(), index);
}

TEST_F(LoginTest, AnUnknownHostIsAcceptedAutomaticallyWithItsFingerprintLogged)
{
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    SFTPConfig* config = saved_.Load(sshd_.port(), sshd_.user());
    config->SetPassword(sshd_.password().c_str());
    // Without a dialog the user never sees the fingerprint, which is why the login's own log is
    // checked for it below.
    DialogAnswerer none([&](QWidget*, const std::string&) { ADD_FAILURE() << "no dialog expected"; });
    Login login = Connect(config);
    EXPECT_TRUE(login.loggedIn);
    EXPECT_TRUE(HasLine(login, "SHA-2 hash: ")) << "the accepted key's fingerprint is logged";
    EXPECT_NE(saved_.HostKeyIndex().find("127.0.0.1"), std::string::npos);
}

TEST_F(LoginTest, ASavedPasswordIsTriedOnceThenTheDialogsAskAndTheTypedOneIsSavedEncrypted)
{
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    SFTPConfig* config = saved_.Load(sshd_.port(), sshd_.user());
    // Wrong on purpose, so that the first attempt fails and the dialogs take over.
    config->SetPassword("not the password");
    std::vector<std::string> titles;
    DialogAnswerer answerer([&](QWidget* dialog, const std::string& name) {
        // Titles are collected beside the object names, since the names alone don't show what the
        // user reads.
        titles.push_back(dialog->windowTitle().toStdString());
        if (name == "AuthFailureDialog")
            dialog->findChild<QPushButton*>("pbtnOK")->click();
        else if (name == "PasswordDialog")
            AnswerPassword(dialog, sshd_.password(), true);
    });
    Login login = Connect(config);
    EXPECT_TRUE(login.loggedIn);
    EXPECT_EQ(answerer.seen, (std::vector<std::string>{"AuthFailureDialog", "PasswordDialog"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Password Authentication Failed", "Enter Secure Shell Password"}));
    // The server counts one refusal: the saved password was sent once and not tried again before
    // the dialog, and the typed one was accepted.
    EXPECT_EQ(Count(sshd_.Log(), "Failed password for"), 1) << sshd_.Log();

    std::string file = saved_.SaveAndRead();
    // The password must be present under this key in its "02:" form, while the next check makes
    // sure that the plain text occurs nowhere in the file, under whatever key.
    EXPECT_NE(file.find("S:\"Password V2\"=02:"), std::string::npos) << file;
    EXPECT_EQ(file.find(sshd_.password()), std::string::npos) << file;
}

TEST_F(LoginTest, CancelInThePasswordDialogEndsTheLoginAsCancelledByTheUser)
{
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    // No password is set, so the dialog is the first step and no failure box comes before it.
    SFTPConfig* config = saved_.Load(sshd_.port(), sshd_.user());
    DialogAnswerer answerer([&](QWidget* dialog, const std::string&) {
        dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Cancel)->click();
    });
    Login login = Connect(config);
    EXPECT_FALSE(login.loggedIn);
    EXPECT_EQ(answerer.seen, std::vector<std::string>{"PasswordDialog"});
    // Tells the user's own cancelling apart from a login that ended because the server refused it.
    EXPECT_EQ(login.disconnectCode, kUserCanceled);
}

// Keyboard-interactive through PAM: the saved password answers the lone
// "Password:" prompt of the first request only; after a wrong one the
// prompt's dialog asks for the session's own user (no other name is asked
// for), and what is typed there logs in.
TEST_F(LoginTest, KeyboardInteractiveTakesTheSavedPasswordOnTheFirstRequestOnly)
{
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    struct Case {
        const char* name;
        bool savedRight;
        std::vector<std::string> dialogs;
    } cases[] = {
        {"saved password", true, {}},
        {"wrong saved password", false, {"AuthFailureDialog", "KeyboardInteractiveDialog"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded again for each case, so a password typed in one case can't serve the next.
        SFTPConfig* config = saved_.Load(sshd_.port(), sshd_.user(), "keyboard-interactive");
        config->SetPassword(c.savedRight ? sshd_.password().c_str() : "not the password");
        std::string prompt;
        DialogAnswerer answerer([&](QWidget* dialog, const std::string& name) {
            if (name == "AuthFailureDialog") {
                dialog->findChild<QPushButton*>("pbtnOK")->click();
                return;
            }
            if (name != "KeyboardInteractiveDialog")
                return;
            // Kept for the checks after the login, because the dialog is gone by then.
            prompt = dialog->findChild<QLabel*>("plabelPrompt1")->text().toStdString();
            // The server asks one question, so the row for a second one must not be visible.
            EXPECT_TRUE(dialog->findChild<QLabel*>("plabelPrompt2")->isHidden());
            auto* edit = dialog->findChild<QLineEdit*>("peditResponse1");
            // The typed text must be masked, as this prompt asks for a password.
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            edit->setText(QString::fromStdString(sshd_.password()));
            dialog->findChild<QDialogButtonBox*>("pButtonBox")->button(QDialogButtonBox::Ok)->click();
        });
        // The second case runs against the same log, so failures are counted from here.
        const int failedBefore = Count(sshd_.Log(), "Failed keyboard-interactive");
        Login login = Connect(config);
        EXPECT_TRUE(login.loggedIn);
        EXPECT_EQ(answerer.seen, c.dialogs);
        if (!c.savedRight) {
            // The first letter is left out so that "Password" and "password" both match.
            EXPECT_NE(prompt.find("assword"), std::string::npos) << prompt;
            // The server's prompt names the account and host it is for.
            EXPECT_EQ(prompt.rfind("(" + sshd_.user() + "@127.0.0.1) ", 0), 0u) << prompt;
        }
        // One failure belongs to the wrong saved password. A second would mean that it was sent
        // again on the next request, where the dialog should have asked.
        EXPECT_EQ(Count(sshd_.Log(), "Failed keyboard-interactive") - failedBefore, c.savedRight ? 0 : 1)
            << sshd_.Log();
    }
}

// An encrypted key: the passphrase dialog shows the key's comment and
// takes the passphrase; Skip gives the method up, Cancel the login.
TEST_F(LoginTest, PassphraseDialogUnlocksAnEncryptedKey)
{
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    // A key held by a running agent could log in without the passphrase, and the dialog would
    // never appear.
    unsetenv("SSH_AUTH_SOCK");
    twtest::TempDir keys("passphrase");
    const std::string key = keys.File("id_ed25519");
    // The steps depend on their order. The copy is made private to its owner because ssh-keygen
    // refuses a key that others can read; the comment is set while the passphrase is still empty;
    // only then is the key encrypted. The last step needs the new passphrase to derive the public
    // half, which goes into the .PUB file.
    ASSERT_EQ(system(("cp " + sshd_.clientKeyPath() + " " + key + " && chmod 600 " + key +
                      " && ssh-keygen -q -c -P '' -C 'laptop key' -f " + key + " >/dev/null" +
                      " && ssh-keygen -q -p -P '' -N 'open sesame' -f " + key + " >/dev/null" +
                      " && ssh-keygen -y -f " + key + " -P 'open sesame' > " + key + ".PUB")
                         .c_str()),
              0);
    struct Case {
        const char* name;
        const char* button;  // in the passphrase dialog
        bool loggedIn;
        // The disconnect code expected at the end, 0 for a login that succeeds.
        uint32_t end;
    } cases[] = {
        {"ok", "OK", true, 0},
        {"cancel", "Cancel", false, kUserCanceled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The public key file is named; the library gets the private one.
        SFTPConfig* config = saved_.Load(sshd_.port(), sshd_.user(), "publickey", [&](VProfileKey& k) {
            k.SetDword("Use Global Public Key", 0);
            k.SetString("Identity Filename", VString((key + ".PUB").c_str()));
        });
        std::string comment;
        DialogAnswerer answerer([&](QWidget* dialog, const std::string& name) {
            if (name != "PassphraseDialog")
                return;
            comment = dialog->findChild<QLabel*>("plabelCommentText")->text().toStdString();
            // The right passphrase is entered in both cases, so the cancelled one shows that
            // Cancel wins even over a correct entry.
            dialog->findChild<QLineEdit*>("peditPassphrase")->setText("open sesame");
            auto* box = dialog->findChild<QDialogButtonBox*>("pboxOkCancel");
            box->button(std::string(c.button) == "OK" ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        Login login = Connect(config);
        EXPECT_EQ(login.loggedIn, c.loggedIn);
        // The dialog appears exactly once per login: a correct passphrase is not asked for again,
        // and Cancel does not bring up another dialog.
        EXPECT_EQ(answerer.seen, std::vector<std::string>{"PassphraseDialog"});
        EXPECT_EQ(login.disconnectCode, c.end);
        // The comment comes from the key pair made above, so the user can tell which key the
        // passphrase is for.
        EXPECT_EQ(comment, "laptop key");
    }
}

// No user name saved: the user-name dialog asks, and the name typed logs
// in with the saved password.
TEST_F(LoginTest, UserNameDialogAsksWhenTheSessionHasNone)
{
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    // The empty user name is what brings up the dialog; the password is saved, so nothing else
    // should be asked.
    SFTPConfig* config = saved_.Load(sshd_.port(), "");
    config->SetPassword(sshd_.password().c_str());
    std::string prompt;
    DialogAnswerer answerer([&](QWidget* dialog, const std::string& name) {
        if (name == "UsernameDialog") {
            prompt = dialog->findChild<QLabel*>("plabelPrompt")->text().toStdString();
            dialog->findChild<QLineEdit*>("usernameEdit")->setText(QString::fromStdString(sshd_.user()));
            dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
        } else if (name == "PasswordDialog") {
            AnswerPassword(dialog, sshd_.password(), false);
        }
    });
    const int acceptedBefore = Count(sshd_.Log(), "Accepted password for " + sshd_.user());
    Login login = Connect(config);
    EXPECT_TRUE(login.loggedIn);
    // The saved password is used with the name just typed, so no password dialog may follow.
    EXPECT_EQ(answerer.seen, std::vector<std::string>{"UsernameDialog"});
    EXPECT_EQ(prompt, "The server 127.0.0.1 requires a username.  Please enter a username now.");
    // sshd writes its log line after it has answered the login.
    auto accepted = [&] { return Count(sshd_.Log(), "Accepted password for " + sshd_.user()) - acceptedBefore; };
    // The result of the wait is not needed: if the line never comes, the count below is 0 and
    // fails there, and a count of 2 fails as well.
    twtest::PumpUntil([&] { return accepted() >= 1; }, 5000);
    EXPECT_EQ(accepted(), 1) << sshd_.Log();
}

// The session names no key file: the key ssh-agent holds is offered and
// logs in without a dialog.
TEST_F(LoginTest, AnAgentKeyLogsInWithoutAnyPrompt)
{
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    GetSSH2GlobalConfig()->SetTryAllAgentKeys(true);
    twtest::SshAgent agent;
    if (!agent.Start())
        TW_SKIP_WITHOUT_PEER(agent.why());
    ASSERT_TRUE(agent.AddKey(sshd_.clientKeyPath())) << agent.why();
    const char* before = getenv("SSH_AUTH_SOCK");
    // Copied before setenv() runs, because the pointer from getenv() may no longer be valid once
    // the variable is changed.
    const std::string previous = before ? before : "";
    // Must be in place before Connect(), so the login finds this agent and not the one of the
    // surrounding session.
    setenv("SSH_AUTH_SOCK", agent.socketPath().c_str(), 1);
    SFTPConfig* config = saved_.Load(sshd_.port(), sshd_.user(), "publickey", [](VProfileKey& k) {
        k.SetDword("Use Global Public Key", 0);
        k.SetString("Identity Filename", VString(""));
    });
    DialogAnswerer none([&](QWidget* dialog, const std::string& name) {
        ADD_FAILURE() << "no dialog expected, got " << name;
        dialog->close();
    });
    Login login = Connect(config);
    // Put back before the results are checked. A variable that was not set is removed again, since
    // an empty value is not the same as none.
    if (before)
        setenv("SSH_AUTH_SOCK", previous.c_str(), 1);
    else
        unsetenv("SSH_AUTH_SOCK");
    EXPECT_TRUE(login.loggedIn) << login.disconnectCode;
    EXPECT_TRUE(none.seen.empty());
    // The server's own record shows that it was the public key that logged in, which the missing
    // dialogs alone would not prove.
    EXPECT_TRUE(sshd_.LogContains("Accepted publickey for " + sshd_.user())) << sshd_.Log();
}

}  // namespace
