// Passwords in Portage as a user meets them: "Save password" ticked in the
// program's prompt of a saved session (SFTP against sshd, FTP against
// vsftpd) saves it with its user name as soon as the login succeeds, so
// that the next start logs in without asking; a
// password typed on Quick Connect's FTP page and left there when the
// protocol is switched to SFTP is neither sent to sshd for the other
// account nor saved with the new session.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <string>
#include <vector>

#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "options/screenshot_support.h"
#include "portage_window.h"
#include "protocols/ftp/ftp_config.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/vsftpd_peer.h"

namespace {

// One line of a stored session's text: `S:"Password V2"=...` gives the text after "=".
std::string ValueInText(const std::string& text, const std::string& key)
{
    // Both kinds of entry are tried, so callers needn't know which one a key has. For the text
    // S:"Username"=ann and a newline, the head is 13 characters long, the value starts at 13, the
    // newline is at 16, and 3 characters are returned. Without a newline substr stops at the end
    // of the text.
    for (const char* kind : {"S:", "D:"}) {
        std::string head = std::string(kind) + "\"" + key + "\"=";
        size_t at = text.find(head);
        if (at != std::string::npos) {
            size_t start = at + head.size();
            return text.substr(start, text.find('\n', start) - start);
        }
    }
    // A missing key and an empty value give the same result, so a check for "" can't tell them
    // apart.
    return std::string();
}

// Reads the file anew on each call, so the answer is what is stored at that moment.
std::string StoredValue(const std::string& file, const std::string& key)
{
    return ValueInText(twtest::ReadFileContents(file), key);
}

// A saved session "box" of that protocol, without a password.
void SaveSession(const char* protocol, int port, const std::string& user, bool ftp)
{
    VUnknownPointer<SessionConfig> session(new SessionConfig);
    session->SetSessionName("box");
    session->SetSessionPath("box");
    // Set before the connect config is fetched: the casts below expect the config that belongs to
    // this protocol.
    session->SetTransferProtocolName(protocol);
    IConnectConfig* connect = session->GetTransferConnectConfig();
    connect->SetHostName("127.0.0.1");
    connect->SetPort(uint16_t(port));
    if (ftp) {
        // An empty name is left out altogether, which is what makes the program ask for one in the
        // "ftp_name_asked" case.
        if (!user.empty())
            static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(user.c_str());
    } else {
        auto* sftp = dynamic_cast<SFTPConfig*>(connect);
        // A failed assertion leaves only this helper; the calling step goes on, with the test
        // already marked as failed.
        ASSERT_NE(sftp, nullptr);
        sftp->SetUserName(user.c_str(), true);
        // Password is the only method listed, so the login can't get through with a key and skip
        // the prompt under test.
        sftp->SetAuthenticationMethods("password");
    }
    VProfileStore store(nullptr);
    ASSERT_NE(store.GetRootKey(), nullptr);
    ASSERT_TRUE(SessionDatabase(*store.GetRootKey()).SaveSession(*session));
}

struct SaveCase {
    const char* name;
    bool ftp;
    // Without one the user is asked for it and leaves its "Save" box alone.
    bool nameInSession;
};

// GoogleTest finds this by its signature and prints the case's name where it would otherwise dump
// the struct's bytes.
void PrintTo(const SaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class SavePasswordOnX : public ::testing::TestWithParam<SaveCase> {};

// The program runs twice over one configuration folder: the first run saves the password, the
// second has to manage with what was saved. The DISABLED_ prefix keeps the test out of a plain
// run, as it needs a display; Passwords.UnderXvfb names it in its filter.
TEST_P(SavePasswordOnX, DISABLED_TheNextStartLogsInWithoutAsking)
{
    const SaveCase& c = GetParam();
    twtest::VsftpdPeer vsftpd;
    twtest::SshdPeer sshd;
    // The process id makes the marker file's name differ between test processes that use the same
    // account's home.
    std::string user, password, marker = std::string("save-password-") + c.name + "-" + std::to_string(getpid());
    std::string home;
    int port = 0;
    if (c.ftp) {
        TW_START_PEER_OR_SKIP(vsftpd);
        user = vsftpd.user();
        password = vsftpd.password();
        port = vsftpd.port();
        home = vsftpd.home();
    } else {
        TW_START_PEER_OR_SKIP(sshd);
        if (sshd.password().empty())
            TW_SKIP_WITHOUT_PEER("the password account needs root");
        user = sshd.user();
        password = sshd.password();
        port = sshd.port();
        struct passwd* account = getpwnam(user.c_str());
        ASSERT_NE(account, nullptr);
        // getpwnam returns storage that a later call may overwrite, so the path is copied out at
        // once.
        home = account->pw_dir;
    }
    twtest::TempDir scratch("save-password");
    // The marker lies in the account's home, so its row in the listing shows that the login
    // succeeded and that the right folder was read.
    ASSERT_EQ(twtest::RunProcess({"cp", scratch.Write("m", "m\n"), home + "/" + marker}).exitCode, 0);

    twtest::PortageWindow portage(std::string("save-password-") + c.name);
    const std::string file = portage.folder.File("Sessions/box.ini");
    // Both runs: the saved session typed into the connect bar, then the
    // listing. The first run answers the password prompt and ticks the box.
    std::vector<std::string> prompts;
    // Both handlers see this by reference; it is set to 1 or 2 before each Run and prefixes the
    // noted prompts, as in "1:PasswordDialog".
    int run = 0;
    bool listed = false;
    int stage = 0;
    std::string storedWhileConnected;
    portage.modal = [&](QWidget* shown) {
        const std::string kind = shown->objectName().toStdString();
        if (kind != "PasswordDialog" && kind != "UsernameDialog")
            return false;
        // Noted before the run is looked at: a prompt in the second run is recorded as "2:..." and
        // then dismissed, so it fails the comparison at the end and doesn't hang the test.
        prompts.push_back(std::to_string(run) + ":" + kind);
        if (run != 1)
            return false;
        if (kind == "UsernameDialog") {
            EXPECT_TRUE(twtest::TypeInto(shown, "peditUsername", user));
            QTest::keyClick(shown->findChild<QLineEdit*>("peditUsername"), Qt::Key_Return);
            return true;
        }
        EXPECT_TRUE(twtest::TypeInto(shown, "peditPassword", password));
        // The FTP and the SFTP prompt name their save box differently.
        auto* save = shown->findChild<QCheckBox*>(c.ftp ? "pchkSave" : "pchkSavePassword");
        EXPECT_TRUE(save && save->isVisible() && save->isEnabled());
        // A click toggles, so it is made only on an unticked box.
        if (save && !save->isChecked())
            QTest::mouseClick(save, Qt::LeftButton);
        twtest::SaveScreenshot(shown, std::string("save_password_prompt_") + c.name);
        QTest::keyClick(shown->findChild<QLineEdit*>("peditPassword"), Qt::Key_Return);
        return true;
    };
    portage.step = [&](MainFrame* main) {
        if (stage == 0) {
            main->resize(1000, 700);
            GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
            // The first run only. Storing "box" again in the second would replace the session that
            // now holds the password with one that has none.
            if (run == 1)
                SaveSession(c.ftp ? "FTP" : "SFTP", port, c.nameInSession ? user : std::string(), c.ftp);
            twtest::TypeIntoConnectBar(main, "/S box");
            stage = 1;
            return false;
        }
        QWidget* session = twtest::VisibleFrame(main, "SessionExplorerFrame");
        // Until the marker is listed the step just returns false and is called again;
        // PortageWindow's time limit ends a login that never gets there.
        if (!session || !twtest::ShowsRow(session, QString::fromStdString(marker)))
            return false;
        // Written by the login that used them, not at exit: a crash
        // after it keeps them.
        if (run == 1)
            storedWhileConnected = twtest::ReadFileContents(file);
        listed = true;
        return true;
    };
    portage.limitMs = 60000;
    run = 1;
    EXPECT_EQ(portage.Run(), 0);
    EXPECT_TRUE(listed);
    // rfind at position 0 gives 0 when the value begins with "02:" and npos otherwise, also for a
    // missing value. Only the beginning is compared, not the rest of the stored text.
    EXPECT_EQ(ValueInText(storedWhileConnected, "Password V2").rfind("02:", 0), 0u) << storedWhileConnected;
    EXPECT_EQ(ValueInText(storedWhileConnected, "Session Password Saved"), "00000001") << storedWhileConnected;
    // In the "ftp_name_asked" case the session was stored without a name, so this one can only
    // have come from the prompt.
    EXPECT_EQ(ValueInText(storedWhileConnected, "Username"), user) << storedWhileConnected;
    // Read again after the program has ended, since its shutdown must not drop what the login
    // saved.
    const std::string saved = StoredValue(file, "Password V2");
    EXPECT_EQ(saved.rfind("02:", 0), 0u) << twtest::ReadFileContents(file);
    EXPECT_EQ(StoredValue(file, "Session Password Saved"), "00000001") << twtest::ReadFileContents(file);

    // The second start asks nothing.
    run = 2;
    // The step must type the address again and see the listing again. `prompts` is not cleared, so
    // that it covers both runs.
    stage = 0;
    listed = false;
    EXPECT_EQ(portage.Run(), 0);
    EXPECT_TRUE(listed);
    // For "ftp_name_asked" the list becomes "1:UsernameDialog", "1:PasswordDialog". No case
    // expects an entry that starts with "2:".
    std::vector<std::string> asked{"1:PasswordDialog"};
    if (!c.nameInSession)
        asked.insert(asked.begin(), "1:UsernameDialog");
    EXPECT_EQ(prompts, asked) << ::testing::PrintToString(portage.met);
    // The account's home is outside the test's temporary folders, so the marker is removed by
    // hand.
    unlink((home + "/" + marker).c_str());
}

const SaveCase kSaveCases[] = {
    {"sftp", false, true},
    {"ftp", true, true},
    {"ftp_name_asked", true, false},
};

INSTANTIATE_TEST_SUITE_P(Portage, SavePasswordOnX, ::testing::ValuesIn(kSaveCases), twtest::NameOfCase());

// Quick Connect: a password typed on the FTP page, then the protocol
// switched to SFTP for another account and the new session saved.
class QuickConnectPasswordOnX : public ::testing::Test {};

// The SFTP password is never typed anywhere in this test, so a password that reaches sshd or the
// stored session must have been left over from the FTP page.
TEST_F(QuickConnectPasswordOnX, DISABLED_APasswordTypedForFtpIsNeitherSentToSshdNorSaved)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    twtest::PortageWindow portage("quick-connect-password");
    std::vector<std::string> prompts;
    int stage = 0;
    portage.modal = [&](QWidget* shown) {
        if (shown->objectName() == "QuickConnectDialog") {
            EXPECT_TRUE(twtest::ChooseInCombo(shown, "pcomboProtocol", "FTP"));
            EXPECT_TRUE(twtest::TypeInto(shown, "peditHostname", "127.0.0.1"));
            EXPECT_TRUE(twtest::TypeInto(shown, "peditUsername", "someone-else"));
            EXPECT_TRUE(twtest::TypeInto(shown, "peditPassword", "typed-for-ftp"));
            // The order matters: the FTP page is filled first, then the protocol is switched.
            // Host, port and user name are typed again afterwards, the password field is
            // deliberately not touched.
            EXPECT_TRUE(twtest::ChooseInCombo(shown, "pcomboProtocol", "SFTP"));
            EXPECT_TRUE(twtest::TypeInto(shown, "peditHostname", "127.0.0.1"));
            EXPECT_TRUE(twtest::TypeInto(shown, "peditPort", std::to_string(sshd.port())));
            EXPECT_TRUE(twtest::TypeInto(shown, "peditUsername", sshd.user()));
            auto* save = shown->findChild<QCheckBox*>("pchkSaveSession");
            if (save && !save->isChecked())
                QTest::mouseClick(save, Qt::LeftButton);
            twtest::SaveScreenshot(shown, "quick_connect_password_switched");
            QTest::mouseClick(shown->findChild<QDialogButtonBox*>("pbtnBox")->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
            return true;
        }
        // Every modal window but Quick Connect is noted, so a second prompt or an error box also
        // shows up in the comparison.
        prompts.push_back(shown->objectName().toStdString());
        if (shown->objectName() == "PasswordDialog") {
            // Lets the step begin its countdown; before the password prompt has come there is
            // nothing to wait out.
            stage = 2;
            return false;   // the user gives up
        }
        return false;
    };
    int quiet = 0;
    portage.step = [&](MainFrame* main) {
        if (stage == 0) {
            main->resize(1000, 700);
            GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
            EXPECT_TRUE(twtest::ChooseMenuEntry(main, "actionFileQuickConnect"));
            stage = 1;
            return false;
        }
        // Steps are not called while a modal window is up, so this needs 101 calls without one,
        // roughly a second, in which a further prompt would still be noticed.
        return stage == 2 && ++quiet > 100;
    };
    portage.limitMs = 60000;
    EXPECT_EQ(portage.Run(), 0);

    // Asked for the SFTP account's password; nothing typed for FTP reached sshd.
    EXPECT_EQ(prompts, std::vector<std::string>{"PasswordDialog"});
    // Any password tried for this account leaves one of these two lines in the log, as refused or
    // as accepted, so both have to be absent.
    EXPECT_EQ(sshd.Log().find("Failed password for " + sshd.user()), std::string::npos) << sshd.Log();
    EXPECT_EQ(sshd.Log().find("Accepted password for " + sshd.user()), std::string::npos) << sshd.Log();
    // The new session holds no password.
    const std::string file = portage.folder.File("Sessions/127.0.0.1.ini");
    // Must hold for the two checks after it to mean anything: a file that was never written would
    // have no password in it either.
    EXPECT_NE(twtest::ReadFileContents(file).find(sshd.user()), std::string::npos) << "the session was saved";
    EXPECT_EQ(StoredValue(file, "Password V2"), "") << twtest::ReadFileContents(file);
    // Compared as "not saved", because the entry may be absent as well as present with another
    // value.
    EXPECT_NE(StoredValue(file, "Session Password Saved"), "00000001") << twtest::ReadFileContents(file);
}

// Two SFTP sessions of one run opened through Quick Connect, each with its
// own "Save session" choice: every password prompt offers to save it.
struct QuickConnectCase {
    const char* name;
    bool saveSession[2];   // the first connect's "Save session", the second's
};

void PrintTo(const QuickConnectCase& c, std::ostream* out)
{
    *out << c.name;
}

class QuickConnectTwiceOnX : public ::testing::TestWithParam<QuickConnectCase> {};

TEST_P(QuickConnectTwiceOnX, DISABLED_EveryPasswordPromptOffersToSaveIt)
{
    const QuickConnectCase& c = GetParam();
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    twtest::PortageWindow portage(std::string("quick-connect-twice-") + c.name);
    // One entry a prompt: whether its box was there to tick.
    std::vector<std::string> offers;
    // Counts the connects already started. It is raised before the menu entry is chosen, so the
    // dialog finds its own choice at connects - 1: the first reads saveSession[0], the second
    // saveSession[1].
    int connects = 0;
    int stage = 0;
    portage.modal = [&](QWidget* shown) {
        if (shown->objectName() == "QuickConnectDialog") {
            EXPECT_TRUE(twtest::ChooseInCombo(shown, "pcomboProtocol", "SFTP"));
            EXPECT_TRUE(twtest::TypeInto(shown, "peditHostname", "127.0.0.1"));
            EXPECT_TRUE(twtest::TypeInto(shown, "peditPort", std::to_string(sshd.port())));
            EXPECT_TRUE(twtest::TypeInto(shown, "peditUsername", sshd.user()));
            auto* save = shown->findChild<QCheckBox*>("pchkSaveSession");
            // The box may open in either state, so it is clicked only when it differs from what
            // the case wants.
            if (save && save->isChecked() != c.saveSession[connects - 1])
                QTest::mouseClick(save, Qt::LeftButton);
            QTest::mouseClick(shown->findChild<QDialogButtonBox*>("pbtnBox")->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
            return true;
        }
        if (shown->objectName() != "PasswordDialog")
            return false;
        auto* save = shown->findChild<QCheckBox*>("pchkSavePassword");
        // Visibility is asked relative to the dialog. The result is kept as a word, so that a
        // failed comparison shows which of the two prompts lacked the box.
        offers.push_back(save && save->isVisibleTo(shown) ? "offered" : "not offered");
        twtest::SaveScreenshot(shown, std::string("quick_connect_twice_") + c.name + "_" +
                                          std::to_string(offers.size()));
        // The save box is only looked at, not clicked; the password is typed for each connect.
        EXPECT_TRUE(twtest::TypeInto(shown, "peditPassword", sshd.password()));
        QTest::keyClick(shown->findChild<QLineEdit*>("peditPassword"), Qt::Key_Return);
        return true;
    };
    portage.step = [&](MainFrame* main) {
        // No return here, unlike the other tests: the same call goes on to open the first Quick
        // Connect.
        if (stage == 0) {
            main->resize(1000, 700);
            GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
            stage = 1;
        }
        // Each connect once the one before it lists its folder.
        if (connects < 2 && (connects == 0 || twtest::StopIsOff(main))) {
            if (connects == 1) {
                QWidget* session = twtest::VisibleFrame(main, "SessionExplorerFrame");
                // An idle Stop command alone isn't enough: the second connect waits until the
                // first session's list has at least one row.
                if (!session || twtest::FileList(session)->model()->rowCount() == 0)
                    return false;
            }
            ++connects;
            EXPECT_TRUE(twtest::ChooseMenuEntry(main, "actionFileQuickConnect"));
            return false;
        }
        // Ends once both prompts were met and the second login is idle again, so the picture shows
        // a settled window.
        if (offers.size() < 2 || !twtest::StopIsOff(main))
            return false;
        twtest::SaveScreenshot(main, std::string("quick_connect_twice_window_") + c.name);
        return true;
    };
    portage.limitMs = 90000;
    EXPECT_EQ(portage.Run(), 0);
    EXPECT_EQ(offers, (std::vector<std::string>{"offered", "offered"})) << ::testing::PrintToString(portage.met);
}

const QuickConnectCase kQuickConnectCases[] = {
    {"unsaved_then_saved", {false, true}},
    {"saved_then_unsaved", {true, false}},
    {"both_saved", {true, true}},
};

INSTANTIATE_TEST_SUITE_P(Portage, QuickConnectTwiceOnX, ::testing::ValuesIn(kQuickConnectCases),
                         twtest::NameOfCase());

TEST(Passwords, UnderXvfb)
{
    // The filter has to follow the suites' names: the two with parameters carry the "Portage/"
    // prefix from their instantiation, the plain fixture has none. Renaming a suite or a case
    // means changing this filter and the picture names below with it.
    twtest::RunScreenshotsUnderXvfb("Portage/SavePasswordOnX.DISABLED_*:QuickConnectPasswordOnX.DISABLED_*:"
                                    "Portage/QuickConnectTwiceOnX.DISABLED_*",
                                    {"save_password_prompt_sftp", "save_password_prompt_ftp", "save_password_prompt_ftp_name_asked",
                                     "quick_connect_password_switched", "quick_connect_twice_unsaved_then_saved_2",
                                     "quick_connect_twice_window_unsaved_then_saved"});
}

}  // namespace
