// The SFTP and SCP editors on the offscreen platform: the quick-connect
// panel, the page sets and the new-session wizard page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTreeWidgetItem>

#include "config/model/config_passphrase.h"
#include "config/model/session_config.h"
#include "protocols/modules/protocol_pages.h"
#include "protocols/sftp/sftp_config.h"
#include "protocols/widgets/new_session_wizard_page.h"
#include "protocols/widgets/sftp_editors.h"
#include "protocols/widgets/sftp_login_panel.h"
#include "protocols/widgets/sftp_pages.h"
#include "protocols/widgets/sftp_wizard_page.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "widgets/property_tree/property_tree_dialog.h"
#include "../widgets/widget_test_support.h"
#include "protocol_test_support.h"

namespace {

class SftpEditorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        twtest::RegisterFileTransferModules();
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
        session_ = new SessionConfig();
        session_->SetTransferProtocolName("SFTP");
        config_ = dynamic_cast<SFTPConfig*>(session_->GetTransferConnectConfig());
        ASSERT_NE(config_, nullptr);
    }
    void TearDown() override { ConfigPassphraseHolder::Instance().Reset(); }

    VUnknownPointer<SessionConfig> session_;
    SFTPConfig* config_ = nullptr;
};

TEST_F(SftpEditorsTest, AUrlInTheHostFieldFillsTheFieldsAndItsPasswordIsNotStored)
{
    config_->SetPassword("stored-secret");
    std::unique_ptr<VPluginDialog> plugin(CreateSftpLoginPlugin(nullptr, session_.Get()));
    Ssh2LoginPlugin* panel = static_cast<SftpLoginPlugin*>(plugin.get())->HostPanel();
    EXPECT_EQ(panel->PortEdit()->text(), "22") << "a session without a port shows 22";

    panel->HostEdit()->setText("sftp://bob:pw@127.0.0.1:2222/tmp");
    emit panel->HostEdit()->editingFinished();
    EXPECT_EQ(panel->HostEdit()->text(), "127.0.0.1");
    EXPECT_EQ(panel->UserEdit()->text(), "bob");
    EXPECT_EQ(panel->PortEdit()->text(), "2222");
    EXPECT_EQ(std::string(config_->GetInitialDirectory().GetString()), "tmp");
    EXPECT_EQ(std::string(config_->GetPassword().GetString()), "pw") << "used for the next connection";
    EXPECT_EQ(std::string(config_->GetCommonConfig()->GetPassword().GetString()), "stored-secret");

    ASSERT_TRUE(plugin->UpdateData());
    EXPECT_EQ(std::string(config_->GetHostName().GetString()), "127.0.0.1");
    EXPECT_EQ(config_->GetPort(), 2222);
    EXPECT_EQ(std::string(config_->GetHostPart()->GetUserName().GetString()), "bob");

    panel->HostEdit()->setText("sftp://127.0.0.1");
    emit panel->HostEdit()->editingFinished();
    EXPECT_TRUE(config_->GetInitialDirectory().IsEmpty()) << "a URL without a path empties the folder";

    panel->UserEdit()->clear();
    ASSERT_TRUE(plugin->UpdateData());
    EXPECT_TRUE(config_->GetHostPart()->GetUserName().IsEmpty()) << "the panel clears an emptied user name";
}

TEST_F(SftpEditorsTest, AnIllegalHostAndPortZeroAreRefused)
{
    std::unique_ptr<VPluginDialog> plugin(CreateSftpLoginPlugin(nullptr, session_.Get()));
    Ssh2LoginPlugin* panel = static_cast<SftpLoginPlugin*>(plugin.get())->HostPanel();
    struct Case {
        const char* name;
        const char* host;
        const char* port;
        const char* message;
    };
    const Case cases[] = {
        {"slash", "host/x", "22", "Host address contains an illegal character."},
        {"blank", "two words", "22", "Host address contains an illegal character."},
        {"port zero", "127.0.0.1", "0", "Please enter an integer between 1 and 65535."},
        {"port zero by name", "server.example", "0", "Please enter an integer between 1 and 65535."},
    };
    for (const Case& c : cases) {
        panel->HostEdit()->setText(c.host);
        panel->PortEdit()->setText(c.port);
        twtest::MessageBoxWatch watch;
        EXPECT_FALSE(plugin->UpdateData()) << c.name;
        EXPECT_EQ(watch.seen().text.trimmed().toStdString(), c.message) << c.name;
    }
    panel->HostEdit()->setText("host/x");
    panel->PortEdit()->setText("22");
    twtest::MessageBoxWatch watch;
    EXPECT_FALSE(panel->UpdateData());
    EXPECT_EQ(panel->HostEdit()->selectedText(), "/") << "the offending character is selected";
}

TEST_F(SftpEditorsTest, TheScpPanelDiffersOnlyInItsTitle)
{
    std::unique_ptr<VPluginDialog> sftp(CreateSftpLoginPlugin(nullptr, session_.Get()));
    std::unique_ptr<VPluginDialog> scp(CreateScpLoginPlugin(nullptr, session_.Get()));
    EXPECT_EQ(static_cast<SftpLoginPlugin*>(sftp.get())->GroupBox()->title(), "SFTP &logon");
    EXPECT_EQ(static_cast<SftpLoginPlugin*>(scp.get())->GroupBox()->title(), "SCP &logon");
    EXPECT_EQ(scp->objectName(), "SftpLoginPlugin");
}

TEST_F(SftpEditorsTest, TheWizardPageKeepsNextOffWhileTheHostIsEmpty)
{
    config_->SetFirewallName("Session:Folder/Jump");
    config_->SetUserName("amy", true);
    NewSessionWizardBase wizard;
    NewSessionWizardPage* made = CreateSftpWizardPage(session_.Get());
    NewSessionWizardSftpPage* page = static_cast<NewSessionWizardSftpPage*>(made);
    wizard.AddProtocolPage(page);
    wizard.show();
    QAbstractButton* next = wizard.button(QWizard::NextButton);
    EXPECT_TRUE(page->HostEdit()->text().isEmpty());
    EXPECT_FALSE(next->isEnabled());
    page->HostEdit()->setText("server.example");
    EXPECT_TRUE(next->isEnabled());
    page->HostEdit()->clear();
    EXPECT_FALSE(next->isEnabled());

    QComboBox* combo = page->FirewallCombo();
    EXPECT_EQ(combo->currentText(), "Folder/Jump");
    EXPECT_EQ(combo->itemText(combo->currentIndex() - 1), "Select Session...");
    EXPECT_EQ(page->PortEdit()->text(), "22");

    page->HostEdit()->setText("  server.example ");
    page->UserEdit()->clear();
    ASSERT_TRUE(page->UpdateData(true));
    EXPECT_EQ(std::string(config_->GetHostName().GetString()), "server.example");
    EXPECT_EQ(std::string(config_->GetHostPart()->GetUserName().GetString()), "amy")
        << "the wizard leaves a stored user name alone";
    EXPECT_EQ(std::string(config_->GetFirewallName().GetString()), "Session:Folder/Jump");
    EXPECT_EQ(wizard.nextId(), wizard.GetFinishPageId());
}

TEST_F(SftpEditorsTest, ThePageSetsPlaceTheirPagesAndHideThem)
{
    VPropertyTreeDialog dialog("Session Options", nullptr, nullptr);
    VPropertyTreePage* connection = new VPropertyTreePage();
    connection->setWindowTitle("Connection");
    dialog.AddPage(connection);
    IPropertyTreeDialog* tree = &dialog;
    IProtocolPages* pages = CreateSftpProtocolPages(tree, 0, session_.Get(), connection);
    SftpProtocolPages* sftp = static_cast<SftpProtocolPages*>(pages);
    ASSERT_NE(sftp->ConnectPage()->GetTreeItem(), nullptr);
    EXPECT_EQ(sftp->ConnectPage()->GetTreeItem()->parent(), connection->GetTreeItem());
    EXPECT_EQ(sftp->AdvancedPage()->GetTreeItem()->parent(), sftp->ConnectPage()->GetTreeItem());
    EXPECT_EQ(sftp->ConnectPage()->windowTitle(), "SSH2:SSH2");
    pages->RemovePages(tree);
    EXPECT_TRUE(sftp->ConnectPage()->GetTreeItem()->isHidden());
    pages->InsertPages(tree, session_.Get());
    EXPECT_FALSE(sftp->ConnectPage()->GetTreeItem()->isHidden());

    IProtocolPages* global = static_cast<IProtocolPages*>(CreateSftpGlobalPages(tree));
    SftpGlobalPages* globals = static_cast<SftpGlobalPages*>(global);
    EXPECT_EQ(globals->PublicKeyPage()->GetTreeItem()->parent(), nullptr) << "a top-level page";
    EXPECT_EQ(globals->HostKeyPage()->GetTreeItem()->parent(), nullptr);

    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(pages->QueryInterface(IID_IAuthenticationConfig, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    pages->ReleasePages(tree);
    pages->Release();
    global->ReleasePages(tree);
    global->Release();
}

}  // namespace
