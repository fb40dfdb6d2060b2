// A wrong password typed into Portage's own prompt, over FTP (vsftpd) and
// SFTP (sshd): every prompt after the refusal says that the login failed,
// and while the login runs the session window never claims to be
// connected.
#include <gtest/gtest.h>

#include <QLabel>

#include <string>
#include <vector>

#include "options/screenshot_support.h"
#include "portage_window.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/case_names.h"
#include "support/sshd_peer.h"
#include "support/vsftpd_peer.h"

namespace {

struct LoginCase {
    const char* name;
    bool ftp;
};

void PrintTo(const LoginCase& c, std::ostream* out)
{
    *out << c.name;
}

// A prompt as the user saw it: the dialog, its instruction and the
// session window's status line beside it.
struct Prompt {
    std::string dialog;
    std::string instruction;
    std::string status;
};

class WrongPasswordOnX : public ::testing::TestWithParam<LoginCase> {};

TEST_P(WrongPasswordOnX, DISABLED_EachPromptAfterTheRefusalSaysTheLoginFailed)
{
    const LoginCase& c = GetParam();
    twtest::VsftpdPeer vsftpd;
    twtest::SshdPeer sshd;
    std::string user, address;
    if (c.ftp) {
        TW_START_PEER_OR_SKIP(vsftpd);
        user = vsftpd.user();
        address = "ftp://" + user + "@127.0.0.1:" + std::to_string(vsftpd.port());
    } else {
        TW_START_PEER_OR_SKIP(sshd);
        if (sshd.password().empty())
            TW_SKIP_WITHOUT_PEER("the password account needs root");
        user = sshd.user();
        address = "sftp://" + user + "@127.0.0.1:" + std::to_string(sshd.port());
    }
    twtest::PortageWindow portage(std::string("wrong-password-") + c.name);
    std::vector<Prompt> prompts;
    QWidget* main = nullptr;
    bool refused = false;
    portage.modal = [&](QWidget* shown) {
        const std::string name = shown->objectName().toStdString();
        auto* instruction = shown->findChild<QLabel*>("plblPrompt");
        prompts.push_back({name, instruction ? instruction->text().toStdString() : std::string(),
                           twtest::SessionStatus(main)});
        if (name == "AuthFailureDialog") {
            refused = true;
            QTest::keyClick(shown, Qt::Key_Return);   // OK: asked again
            return true;
        }
        // The first answer is wrong; after the refusal the user gives up.
        if (!refused && name == "PasswordDialog") {
            twtest::SaveScreenshot(shown, std::string("wrong_password_first_prompt_") + c.name);
            EXPECT_TRUE(twtest::TypeInto(shown, "peditPassword", "not-it"));
            refused = c.ftp;   // FTP shows no box of its own
            QTest::keyClick(shown->findChild<QLineEdit*>("peditPassword"), Qt::Key_Return);
            return true;
        }
        twtest::SaveScreenshot(shown, std::string("wrong_password_next_prompt_") + c.name);
        return false;   // Escape
    };
    int stage = 0;
    int quiet = 0;
    portage.step = [&](MainFrame* window) {
        main = window;
        if (stage == 0) {
            window->resize(1000, 700);
            GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
            twtest::TypeIntoConnectBar(window, address);
            stage = 1;
            return false;
        }
        // Given up: once nothing asks any more.
        return refused && prompts.size() >= 2 && ++quiet > 100;
    };
    portage.limitMs = 60000;
    EXPECT_EQ(portage.Run(), 0);

    ASSERT_GE(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].dialog, "PasswordDialog");
    std::string seen;
    for (const Prompt& p : prompts)
        seen += p.dialog + " [" + p.instruction + "] status [" + p.status + "]\n";
    for (size_t i = 0; i < prompts.size(); ++i) {
        // The login is not through while the user is asked.
        EXPECT_EQ(prompts[i].status.find("established"), std::string::npos) << seen;
        if (c.ftp && i > 0) {
            EXPECT_NE(prompts[i].instruction.find("failed authentication"), std::string::npos) << seen;
        }
    }
    if (!c.ftp) {
        EXPECT_EQ(prompts[1].dialog, "AuthFailureDialog") << seen;
    }
}

const LoginCase kLoginCases[] = {
    {"ftp", true},
    {"sftp", false},
};

INSTANTIATE_TEST_SUITE_P(Portage, WrongPasswordOnX, ::testing::ValuesIn(kLoginCases), twtest::NameOfCase());

TEST(WrongPassword, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("Portage/WrongPasswordOnX.DISABLED_*",
                                    {"wrong_password_next_prompt_ftp", "wrong_password_first_prompt_sftp"});
}

}  // namespace
