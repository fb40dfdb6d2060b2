// The key wizard as a user meets it: Tools > Create Public Key in Portage's
// main window, the wizard's pages clicked through, the key made the global
// public key. The key lands in the home folder the user's session names, the
// stored global identity names that file, and the next start logs in to sshd
// with its default settings: at once where the session tries public keys
// first, after the password prompt's Skip with the default order. An RSA key
// signs with SHA-2 there, as the server refuses SHA-1.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QWizard>

#include <string>
#include <vector>

#include "options/screenshot_support.h"
#include "portage_window.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/process.h"
#include "support/scoped_env.h"
#include "support/sshd_peer.h"

namespace {

const int kWaitMs = 60000;

bool IsFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Next (or the commit page's Next) once the page lets it be pressed.
bool PressNext(QWizard* wizard)
{
    return QTest::qWaitFor(
        [wizard] {
            for (QWizard::WizardButton which : {QWizard::NextButton, QWizard::CommitButton}) {
                QAbstractButton* button = wizard->button(which);
                if (button && button->isVisible() && button->isEnabled()) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return true;
                }
            }
            return false;
        },
        kWaitMs);
}

struct WizardCase {
    const char* algorithm;  // as the wizard's list names it
    const char* name;
};

class KeyWizardOnX : public ::testing::TestWithParam<WizardCase> {};

TEST_P(KeyWizardOnX, DISABLED_TheGlobalKeyLandsInTheHomeFolderAndLogsIn)
{
    const WizardCase& param = GetParam();
    const std::string suffix = std::string("_") + param.name;
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    // One home for every case: the program settles its user data folder,
    // which the stored key's path is kept relative to, once.
    static twtest::TempDir home("key-wizard-home");
    twtest::ScopedEnv scopedHome("HOME", home.path().c_str());
    const std::string key = home.File("Identity");
    unlink(key.c_str());
    unlink((key + ".pub").c_str());

    twtest::PortageWindow portage("key-wizard");
    std::string offered;
    std::vector<std::string> questions;
    bool wizardDone = false;
    portage.modal = [&](QWidget* shown) {
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            questions.push_back(box->text().toStdString());
            twtest::SaveScreenshot(box, ("key_wizard_global_question" + suffix).c_str());
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            if (yes == nullptr)
                return false;
            QTimer::singleShot(0, yes, [yes] { QTest::mouseClick(yes, Qt::LeftButton); });
            return true;
        }
        auto* wizard = qobject_cast<QWizard*>(shown);
        if (wizard == nullptr)
            return false;
        QPointer<QWizard> target(wizard);
        // Outside the poll: the generation page is waited for while the
        // program's event loop goes on.
        QTimer::singleShot(0, wizard, [&, target] {
            // Intro; the algorithm; no passphrase; length.
            ASSERT_TRUE(PressNext(target));
            ASSERT_TRUE(twtest::ChooseInCombo(target, "pcomboAlgorithm", param.algorithm));
            for (int page = 0; page < 4 && target; ++page)
                ASSERT_TRUE(PressNext(target)) << "page " << page;
            auto* edit = target->findChild<QLineEdit*>("peditPrivateKeyFilename");
            ASSERT_TRUE(QTest::qWaitFor([edit] { return edit && edit->isVisible(); }, kWaitMs));
            offered = edit->text().toStdString();
            twtest::SaveScreenshot(target, ("key_wizard_finish_page" + suffix).c_str());
            QAbstractButton* finish = target->button(QWizard::FinishButton);
            ASSERT_TRUE(finish && finish->isEnabled());
            QTest::mouseClick(finish, Qt::LeftButton);
            wizardDone = true;
        });
        return true;
    };
    int stage = 0;
    portage.step = [&](MainFrame* main) {
        if (stage == 0) {
            main->resize(1000, 700);
            EXPECT_TRUE(twtest::ChooseMenuEntry(main, "actionToolsCreatePublicKey"));
            stage = 1;
            return false;
        }
        return wizardDone && !questions.empty();
    };
    portage.limitMs = 120000;
    EXPECT_EQ(portage.Run(), 0);
    ASSERT_FALSE(portage.timedOut) << ::testing::PrintToString(portage.met);

    // Offered and written in HOME, and the stored global key is that file.
    EXPECT_EQ(offered, key);
    EXPECT_TRUE(IsFile(key)) << key;
    EXPECT_TRUE(IsFile(key + ".pub")) << key;
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].rfind("Would you like to use this key as your global public key?", 0), 0u) << questions[0];
    // Kept relative to the user's data folder, which is that home.
    const std::string global = twtest::ReadFileContents(portage.folder.File("Global.ini"));
    EXPECT_NE(global.find("\"Identity Filename V2\"=${TWK_USER_DATA_PATH}/Identity\n"), std::string::npos) << global;

    // The public half in the server's authorized keys; a new start of the
    // program reads the global key from its configuration and logs in with
    // it through a session that tries the key first.
    twtest::ProcessResult converted = twtest::RunProcess({"ssh-keygen", "-i", "-f", key + ".pub"});
    ASSERT_EQ(converted.exitCode, 0) << converted.errors;
    const std::string authorized = sshd.dir().File("authorized_keys");
    sshd.dir().Write("authorized_keys", twtest::ReadFileContents(authorized) + converted.output, 0644);
    ReleaseSSH2GlobalConfig();

    // Two logins: a session that tries the key first asks nothing; with the
    // default order (password first) the prompt's Skip goes on to the key.
    struct LoginCase {
        const char* name;
        bool keyFirst;
        std::vector<std::string> prompts;
    };
    const LoginCase logins[] = {
        {"key first", true, {}},
        {"default order", false, {"PasswordDialog"}},
    };
    for (const LoginCase& login : logins) {
        SCOPED_TRACE(login.name);
        const size_t logStart = sshd.Log().size();
        std::vector<std::string> prompts;
        portage.modal = [&](QWidget* shown) {
            prompts.push_back(shown->objectName().toStdString());
            auto* skip = shown->findChild<QAbstractButton*>("pbtnSkipMethod");
            if (shown->objectName() != "PasswordDialog" || skip == nullptr || !skip->isVisible())
                return false;   // noted and closed: the user gives up
            QTimer::singleShot(0, skip, [skip] { QTest::mouseClick(skip, Qt::LeftButton); });
            return true;
        };
        stage = 0;
        bool loggedIn = false;
        portage.step = [&](MainFrame* main) {
            if (stage == 0) {
                main->resize(1000, 700);
                GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
                std::string address = "sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + "/";
                if (login.keyFirst) {
                    twtest::SaveSftpPasswordSession("keybox", sshd, "", "publickey,password");
                    address = "/S keybox";
                }
                twtest::TypeIntoConnectBar(main, address);
                stage = 1;
                return false;
            }
            loggedIn = sshd.Log().find("Accepted publickey for " + sshd.user(), logStart) != std::string::npos;
            QWidget* session = twtest::VisibleFrame(main, "SessionExplorerFrame");
            if (!loggedIn || session == nullptr || !twtest::StopIsOff(main))
                return false;
            if (login.keyFirst)
                twtest::SaveScreenshot(main, ("key_wizard_logged_in" + suffix).c_str());
            return true;
        };
        portage.limitMs = 60000;
        EXPECT_EQ(portage.Run(), 0);
        EXPECT_TRUE(loggedIn) << sshd.Log().substr(logStart);
        EXPECT_EQ(prompts, login.prompts) << ::testing::PrintToString(portage.met);
        if (std::string(param.name) == "rsa") {
            EXPECT_NE(sshd.Log().find("pkalg rsa-sha2-512", logStart), std::string::npos) << sshd.Log().substr(logStart);
        }
    }
}

const WizardCase kWizardCases[] = {{"Ed25519", "ed25519"}, {"RSA", "rsa"}};
INSTANTIATE_TEST_SUITE_P(Algorithms, KeyWizardOnX, ::testing::ValuesIn(kWizardCases),
                         [](const ::testing::TestParamInfo<WizardCase>& info) { return std::string(info.param.name); });

TEST(KeyWizard, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("*KeyWizardOnX.DISABLED_*",
                                    {"key_wizard_finish_page_ed25519", "key_wizard_global_question_ed25519",
                                     "key_wizard_logged_in_ed25519", "key_wizard_finish_page_rsa",
                                     "key_wizard_global_question_rsa", "key_wizard_logged_in_rsa"});
}

}  // namespace
