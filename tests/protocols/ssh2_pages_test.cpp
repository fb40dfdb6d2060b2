// The SSH2 module's session pages on the offscreen platform: which pages an
// SSH2 and an SSH1 session show and under which titles, the X11, SFTP-tab
// and remote-command pages writing back, and the wizard page's port.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidgetItem>

#include <string>

#include "config/model/config_passphrase.h"
#include "config/model/session_config.h"
#include "protocols/ssh2/ssh2_config.h"
#include "protocols/widgets/ssh2_session_pages.h"
#include "protocols/widgets/ssh2_wizard_page.h"
#include "widgets/property_tree/property_tree_dialog.h"
#include "../widgets/widget_test_support.h"
#include "../options/screenshot_support.h"
#include "protocol_test_support.h"

namespace {

// Puts the module's widgets over real session configurations and checks what they show and store
// against the SSH2Config behind them. The fixture registers the modules and sets a known
// passphrase before a test runs; the test then names a protocol, gets the config of the new
// session, and builds its pages on that same session. Starting values are stored before a widget
// is constructed, and edits reach the config through UpdateData, after which the config is read
// back. Title turns a page that does not exist into "(none)", so absence is compared like any
// other title.
std::string Title(QWidget* page) { return page ? page->windowTitle().toStdString() : "(none)"; }

class Ssh2PagesTest : public ::testing::Test {
protected:
    // The passphrase holder is one shared instance, so whatever an earlier test left in it is
    // cleared before this test's own passphrase is set.
    void SetUp() override
    {
        twtest::App();
        twtest::RegisterFileTransferModules();
        twtest::RegisterTerminalSshModules();
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
    }
    void TearDown() override { ConfigPassphraseHolder::Instance().Reset(); }

    // Replaces the fixture's session and returns a plain pointer to the config found through it.
    // session_ keeps the session, so callers do not delete the result.
    SSH2Config* NewSession(const char* protocol)
    {
        session_ = new SessionConfig();
        session_->SetTerminalProtocolName(protocol);
        return TerminalSshConfigOf(session_.Get());
    }

    VUnknownPointer<SessionConfig> session_;
};

TEST_F(Ssh2PagesTest, EachProtocolShowsItsOwnPagesUnderTheConnectionPage)
{
    for (const char* protocol : {"SSH2", "SSH1"}) {
        SCOPED_TRACE(protocol);
        bool ssh1 = std::string(protocol) == "SSH1";
        ASSERT_NE(NewSession(protocol), nullptr);
        VPropertyTreeDialog dialog("Session Options", nullptr, nullptr);
        // The connection page joins the dialog before the protocol pages are created, because they
        // are hung under its tree item.
        VPropertyTreePage* connection = new VPropertyTreePage();
        connection->setWindowTitle("Connection");
        dialog.AddPage(connection);
        IPropertyTreeDialog* tree = &dialog;
        IProtocolPages* pages = CreateSshProtocolPages(tree, 0, session_.Get(), connection);
        // The factory returns only the interface, while the page getters belong to the concrete
        // class. The cast is unchecked, so it holds only as long as the factory builds an
        // SSHProtocolPages.
        auto* set = static_cast<SSHProtocolPages*>(pages);
        pages->InsertPages(tree, session_.Get());

        EXPECT_EQ(Title(set->ConnectPage()), ssh1 ? "SSH1:SSH1" : "SSH2:SSH2");
        EXPECT_EQ(Title(set->AdvancedPage()), ssh1 ? "Advanced:SSH1 Advanced Options" : "Advanced:SSH2 Advanced Options");
        EXPECT_EQ(Title(set->SftpPage()), ssh1 ? "(none)" : "SFTP Session:SFTP Session Options");
        EXPECT_EQ(Title(set->PortForwardPage()), "Port Forwarding:Local Port Forwarding");
        EXPECT_EQ(Title(set->RemotePage()), "Remote/X11:Remote Port Forwarding / X11 Forwarding");
        EXPECT_EQ(Title(set->X11Page()), "X11:X11 Fowarding") << "spelled as it always was";

        QTreeWidgetItem* top = connection->GetTreeItem();
        // The expected tree has two branches under the connection page: the protocol page carries
        // Advanced and SFTP, the port forwarding page carries Remote and X11.
        EXPECT_EQ(set->ConnectPage()->GetTreeItem()->parent(), top);
        EXPECT_EQ(set->AdvancedPage()->GetTreeItem()->parent(), set->ConnectPage()->GetTreeItem());
        // An SSH1 set has no SFTP page, so the getter gives null there and must not be
        // dereferenced.
        if (!ssh1) {
            EXPECT_EQ(set->SftpPage()->GetTreeItem()->parent(), set->ConnectPage()->GetTreeItem());
        }
        EXPECT_EQ(set->PortForwardPage()->GetTreeItem()->parent(), top);
        EXPECT_EQ(set->RemotePage()->GetTreeItem()->parent(), set->PortForwardPage()->GetTreeItem());
        EXPECT_EQ(set->X11Page()->GetTreeItem()->parent(), set->PortForwardPage()->GetTreeItem());
        EXPECT_FALSE(set->ConnectPage()->GetTreeItem()->isHidden());
        EXPECT_FALSE(set->PortForwardPage()->GetTreeItem()->isHidden());
        // Both protocols own both pages and differ only in which one is hidden: SSH1 shows X11 and
        // hides Remote, SSH2 the reverse.
        EXPECT_EQ(set->X11Page()->GetTreeItem()->isHidden(), !ssh1) << "SSH2 has X11 on the remote page";
        EXPECT_EQ(set->RemotePage()->GetTreeItem()->isHidden(), ssh1);
        EXPECT_EQ(set->ConnectPage()->GetTreeItem()->text(0).toStdString(), protocol);

        dialog.resize(640, 420);
        dialog.show();
        twtest::SaveScreenshot(&dialog, std::string("ssh2_pages_") + protocol);

        // Removing the pages hides their tree items but keeps them, which is why they can still be
        // queried here. Releasing comes last, after the final use of set.
        pages->RemovePages(tree);
        EXPECT_TRUE(set->ConnectPage()->GetTreeItem()->isHidden());
        EXPECT_TRUE(set->PortForwardPage()->GetTreeItem()->isHidden());
        pages->ReleasePages(tree);
        pages->Release();
    }
}

TEST_F(Ssh2PagesTest, TheX11AndSftpTabPagesWriteWhatWasEntered)
{
    SSH2Config* config = NewSession("SSH1");
    SessionPortForwardX11Page x11(config);
    auto* box = x11.findChild<QCheckBox*>("pchkboxForwardX11");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(x11.UpdateData());
    EXPECT_TRUE(config->GetForwardX11());
    x11.resize(420, 200);
    twtest::SaveScreenshot(&x11, "ssh2_x11_page");

    config = NewSession("SSH2");
    // The directory is stored before the page is built, since the field is expected to show it
    // with no further call.
    config->SetSftpTabLocalDirectory("/home/local");
    SessionSFTPTabPage sftp(config);
    auto* local = sftp.findChild<QLineEdit*>("peditLocalDirectory");
    auto* remote = sftp.findChild<QLineEdit*>("peditRemoteDirectory");
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(local->text(), "/home/local");
    // The trailing space is deliberate: all ten characters must come back, which shows that this
    // page does not trim.
    QTest::keyClicks(remote, "/srv/data ");
    EXPECT_TRUE(sftp.UpdateData());
    EXPECT_EQ(std::string(config->GetSftpTabRemoteDirectory().GetString()), "/srv/data ") << "as typed";
    sftp.resize(420, 160);
    twtest::SaveScreenshot(&sftp, "ssh2_sftp_tab_page");
}

TEST_F(Ssh2PagesTest, UncheckingTheRemoteCommandDisablesItsFieldButTheTextIsStillSaved)
{
    SSH2Config* config = NewSession("SSH2");
    config->SetShellCommand("top");
    // Stored before the plugin is built, so the box starts checked and the single click below
    // turns it off.
    config->SetUseShellCommand(true);
    SSHShellCommandPlugin plugin(nullptr, session_.Get());
    auto* use = plugin.findChild<QCheckBox*>("pchkUseShellCommand");
    auto* command = plugin.findChild<QLineEdit*>("peditShellCommand");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());
    QTest::mouseClick(use, Qt::LeftButton);
    EXPECT_FALSE(command->isEnabled());
    // setText also works on a disabled QLineEdit, which refuses only user input, so the text can
    // change while the box is off.
    command->setText("htop");
    EXPECT_TRUE(plugin.UpdateData());
    EXPECT_FALSE(config->IsUseShellCommand());
    EXPECT_EQ(std::string(config->GetShellCommand().GetString()), "htop");
    plugin.resize(420, 120);
    twtest::SaveScreenshot(&plugin, "ssh2_shell_command_plugin");
}

TEST_F(Ssh2PagesTest, TheWizardPageShows22ForPortZeroAndRefusesAPortOutOfRange)
{
    SSH2Config* config = NewSession("SSH2");
    // Zero stays in the config while the field shows 22; the display alone does not write the
    // default back.
    config->SetPort(0);
    config->SetHostName("h.example");
    std::unique_ptr<NewSessionWizardPage> page(CreateSsh2WizardPage(session_.Get()));
    page->OnPageChanged();
    auto* port = page->findChild<QLineEdit*>("peditPort");
    auto* user = page->findChild<QLineEdit*>("peditUsername");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->text(), "22");
    EXPECT_TRUE(page->isComplete());
    page->resize(480, 300);
    twtest::SaveScreenshot(page.get(), "ssh2_wizard_page");

    // Cut to 16 bits, 70000 would become 4464. The port still being 0 afterwards shows that the
    // entry was refused, not shortened. The watch is set up before UpdateData because the message
    // box opens inside that call.
    port->setText("70000");
    twtest::MessageBoxWatch watch;
    EXPECT_FALSE(page->UpdateData(true));
    EXPECT_EQ(watch.seen().text.trimmed().toStdString(), "Please enter an integer between 1 and 65535.");
    EXPECT_EQ(config->GetPort(), 0) << "nothing written";

    port->setText("2022");
    user->clear();
    EXPECT_TRUE(page->UpdateData(true));
    EXPECT_EQ(config->GetPort(), 2022);
    EXPECT_FALSE(config->IsUserNamePersistent()) << "an empty name is not a stored one";
}

}  // namespace
