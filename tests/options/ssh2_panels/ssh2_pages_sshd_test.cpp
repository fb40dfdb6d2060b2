// What the SFTP session's SSH pages store reaches the wire: a session
// edited to one cipher, MAC, compression, key exchange and method
// negotiates exactly those with sshd, and edited back connects by password.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>

#include "check_list_choices.h"
#include "protocols/widgets/sftp_pages.h"
#include "protocols/widgets/ssh2_page_creators.h"
#include "support/sshd_peer.h"
#include "widgets/property_tree/property_tree_dialog.h"
#include "options/ssh2_panels/advanced_options_page.h"
#include "options/ssh2_panels/authentication_plugin.h"
#include "options/ssh2_panels/kex_plugin.h"
#include "options/ssh2_panels/ssh2_connect_page.h"
#include "options/ssh2_panels/ssh2_page_install.h"
#include "widgets/widget_test_support.h"
#include "../../connection/connection_test_support.h"
#include "protocols/widgets/sftp_editors.h"

namespace {

using ssh2test::AllChecked;
using ssh2test::OnlyChecked;

// Puts session edits through the option pages and then logs in to a running sshd, so the server's
// own log shows what the pages stored. Each test loads a saved session that differs from its goal,
// changes it in Edit and connects with the config object that Load returned. Edit works on the
// same saved session, and it can only find its pages once SetUp has installed the page creators.
class SshPagesOnTheWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        TW_START_PEER_OR_SKIP(sshd_);
        // Needed by the password login test, but checked here for the whole fixture, so the public
        // key test is skipped too when there is no password.
        if (sshd_.password().empty())
            TW_SKIP_WITHOUT_PEER("the password account needs root");
        // A host key question would otherwise be open during the connection, and the first test
        // counts any dialog as a failure.
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
        InstallSSH2OptionPages();
    }
    // The creators are shared by the whole process, so an empty set is put back to keep these
    // pages out of later tests.
    void TearDown() override { SetSSH2PageCreators(SSH2PageCreators()); }

    // Edits the session through its page set as the session options
    // dialog does, and confirms every page.
    void Edit(const std::function<void(SessionSSH2ConnectPage*, SSH2AdvancedOptionsPage*)>& edit)
    {
        VPropertyTreeDialog dialog("Session Options", nullptr, nullptr);
        auto* connection = new VPropertyTreePage();
        dialog.AddPage(connection);
        IProtocolPages* pages = CreateSftpProtocolPages(&dialog, 0, saved_.Session(), connection);
        auto* set = static_cast<SftpProtocolPages*>(pages);
        auto* page = qobject_cast<SessionSSH2ConnectPage*>(set->ConnectPage());
        auto* advanced = qobject_cast<SSH2AdvancedOptionsPage*>(set->AdvancedPage());
        // qobject_cast gives null for a page of another class, so a wrong page stops here, before
        // the edit function uses it. The assertion leaves Edit only, not the test that called it.
        ASSERT_TRUE(page && advanced);
        edit(page, advanced);
        // The edit function only changes controls. The values reach the session when both pages
        // are updated, so this has to come before the pages are released.
        EXPECT_TRUE(page->UpdateData());
        EXPECT_TRUE(advanced->UpdateData());
        // The pages leave the dialog while dialog and page set both still exist. Release comes
        // last, since neither pages nor set may be used after it.
        pages->ReleasePages(&dialog);
        pages->Release();
    }

    twtest::SshdPeer sshd_;
    conntest::SavedSession saved_;
};

TEST_F(SshPagesOnTheWire, TheChosenAlgorithmsAreNegotiated)
{
    // Starts with the password method, so a public key login later can only come from the page
    // edit.
    SFTPConfig* config = saved_.Load(sshd_.port(), sshd_.user(), "password");
    config->SetIdentityFilename(sshd_.clientKeyPath().c_str());
    config->SetUsesGlobalPublicKey(false);
    Edit([](SessionSSH2ConnectPage* page, SSH2AdvancedOptionsPage* advanced) {
        OnlyChecked(static_cast<SSH2::AuthenticationPlugin*>(page->GetAuthenticationPanel())->plistAuthenticationTypes,
                    "PublicKey");
        OnlyChecked(static_cast<SSH2::KexPlugin*>(page->GetKexPanel())->plistKex, "ecdh-sha2-nistp256");
        OnlyChecked(advanced->pListCipher, "AES-128-CTR");
        OnlyChecked(advanced->pListMAC, "SHA2-256");
        advanced->pcomboCompression->setCurrentText("zlib@openssh.com");
    });
    // The lists show display names while the file holds protocol names: AES-128-CTR is stored as
    // aes128-ctr and SHA2-256 as hmac-sha2-256.
    std::string ini = saved_.SaveAndRead();
    for (const char* line : {"Cipher List\"=aes128-ctr", "MAC List\"=hmac-sha2-256",
                             "Compression List\"=zlib@openssh.com", "Key Exchange Algorithms\"=ecdh-sha2-nistp256",
                             "SSH2 Authentications V2\"=publickey"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    // Has to live through Connect, so that a prompt for a password or anything else fails the test
    // by name.
    conntest::DialogAnswerer none([&](QWidget*, const std::string& name) { ADD_FAILURE() << name << " not expected"; });
    conntest::Login login = conntest::Connect(config);
    EXPECT_TRUE(login.loggedIn);
    EXPECT_TRUE(sshd_.LogContains("kex: algorithm: ecdh-sha2-nistp256"));
    EXPECT_TRUE(sshd_.LogContains("kex: client->server cipher: aes128-ctr MAC: hmac-sha2-256 compression: zlib@openssh.com"));
    EXPECT_TRUE(sshd_.LogContains("Accepted publickey for " + sshd_.user()));
}

TEST_F(SshPagesOnTheWire, BackToTheDefaultsLogsInByPassword)
{
    // Begins with the public key method and a single cipher, giving the pages something to undo
    // before the password login.
    SFTPConfig* config = saved_.Load(sshd_.port(), sshd_.user(), "publickey");
    config->SetPassword(sshd_.password().c_str());
    config->SetCipherList("aes128-ctr");
    Edit([](SessionSSH2ConnectPage* page, SSH2AdvancedOptionsPage* advanced) {
        OnlyChecked(static_cast<SSH2::AuthenticationPlugin*>(page->GetAuthenticationPanel())->plistAuthenticationTypes,
                    "Password");
        AllChecked(static_cast<SSH2::KexPlugin*>(page->GetKexPanel())->plistKex, true);
        AllChecked(advanced->pListCipher, false);
        AllChecked(advanced->pListMAC, false);
        advanced->pcomboCompression->setCurrentText("None");
    });
    conntest::Login login = conntest::Connect(config);
    EXPECT_TRUE(login.loggedIn);
    EXPECT_TRUE(sshd_.LogContains("Accepted password for " + sshd_.user()));
    EXPECT_TRUE(sshd_.LogContains("compression: none"));
}

}  // namespace
