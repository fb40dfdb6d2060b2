// A terminal session given on a command line logging in to a real sshd
// through the SSH library: the key named with "/I", and an encrypted
// password that does not open, which is not used.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>

#include "protocols/ssh2/ssh2_config.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "support/sshd_peer.h"
#include "../connection/connection_test_support.h"

namespace {

std::string Str(const VString& text) { return text.GetString() ? text.GetString() : ""; }

VStringArray Words(std::initializer_list<std::string> items)
{
    VStringArray words;
    for (const std::string& item : items)
        words.Add(item.c_str());
    return words;
}

class Ssh2LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TW_START_PEER_OR_SKIP(sshd_);
        if (sshd_.password().empty())
            TW_SKIP_WITHOUT_PEER("the password account needs root");
        twtest::RegisterTerminalSshModules();
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    }

    // A stored session for another host, overridden by the switches.
    SSH2Config* Load(const char* methods)
    {
        saved_.Load(1, "nobody", methods, [](VProfileKey& key) { key.SetString("Hostname", VString("192.0.2.1")); });
        return QueryHeldInterface<SSH2Config>(saved_.Session()->GetTerminalConnectConfig(), IID_SSH2Config);
    }

    twtest::SshdPeer sshd_;
    conntest::SavedSession saved_;
};

TEST_F(Ssh2LoginTest, TheKeyGivenOnTheCommandLineLogsIn)
{
    SSH2Config* config = Load("password");
    ASSERT_NE(config, nullptr);
    VStringArray words = Words({"/L", sshd_.user(), "/P", std::to_string(sshd_.port()), "/C", "aes128-ctr,aes256-ctr",
                                "/auth", "publickey,password", "/I", sshd_.clientKeyPath(), "127.0.0.1"});
    twtest::CommandLineReports reports;
    config->ParseConnectString(words);
    ASSERT_TRUE(twtest::CommandLineReports::Seen().empty());
    conntest::DialogAnswerer none([&](QWidget*, const std::string& name) { ADD_FAILURE() << name << " not expected"; });
    conntest::Login login = conntest::Connect(config);
    EXPECT_TRUE(login.loggedIn);
    EXPECT_TRUE(sshd_.LogContains("Accepted publickey for " + sshd_.user()));
    EXPECT_TRUE(sshd_.LogContains("kex: client->server cipher: aes128-ctr"));
    EXPECT_EQ(Str(config->GetCommonConfig()->GetIdentityFilename()), "") << "the stored session keeps its own";
}

TEST_F(Ssh2LoginTest, AnEncryptedPasswordThatDoesNotOpenIsNotSentAndThePasswordIsAskedFor)
{
    SSH2Config* config = Load("password");
    VStringArray words = Words({"/ENCRYPTEDPASSWORD", "02:00ff00ff", "/P", std::to_string(sshd_.port()),
                                sshd_.user() + "@127.0.0.1"});
    config->ParseConnectString(words);
    EXPECT_EQ(Str(config->GetPassword()), "");
    conntest::DialogAnswerer answerer([&](QWidget* dialog, const std::string&) {
        dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Cancel)->click();
    });
    conntest::Login login = conntest::Connect(config);
    EXPECT_FALSE(login.loggedIn);
    // A held password would be tried first and its failure shown before
    // the password dialog.
    EXPECT_EQ(answerer.seen, std::vector<std::string>{"PasswordDialog"});
}

}  // namespace
