// The FTP and FTP-over-TLS editors on the offscreen platform: the
// quick-connect panel, the session options pages and the wizard page, over
// sessions in a real configuration folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>
#include <string>

#include "config/model/anonymous_password.h"
#include "config/model/config_passphrase.h"
#include "config/model/session_config.h"
#include "protocols/ftp/ftp_ssl_config.h"
#include "protocols/modules/protocol_pages.h"
#include "protocols/widgets/ftp_editors.h"
#include "protocols/widgets/ftp_login_panel.h"
#include "protocols/widgets/ftp_pages.h"
#include "protocols/widgets/ftp_wizard_page.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "widgets/property_tree/property_tree_dialog.h"
#include "../config/model/config_folder.h"
#include "../widgets/widget_test_support.h"
#include "protocol_test_support.h"

namespace {

using twtest::ConfigFolder;

void Focus(QLineEdit* edit, QEvent::Type type)
{
    QFocusEvent event(type, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &event);
}

// The line of the key in the session file, or empty.
std::string KeyLine(const std::string& text, const std::string& name)
{
    size_t at = text.find("\"" + name + "\"=");
    if (at == std::string::npos)
        return std::string();
    size_t start = text.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, text.find('\n', at) - start);
}

class FtpEditorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        twtest::RegisterFileTransferModules();
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
    }
    void TearDown() override { ConfigPassphraseHolder::Instance().Reset(); }

    FTPConfig* Load(const char* name)
    {
        session_ = new SessionConfig();
        std::unique_ptr<VProfileKey> key = folder_.Session(name);
        session_->Load(key.get());
        return dynamic_cast<FTPConfig*>(session_->GetTransferConnectConfig());
    }
    void Save(const char* name)
    {
        std::unique_ptr<VProfileKey> key = folder_.Session(name);
        session_->Save(key.get(), false);
    }
    FTPConfig* NewSession(const char* protocol = "FTP")
    {
        session_ = new SessionConfig();
        session_->SetTransferProtocolName(protocol);
        return dynamic_cast<FTPConfig*>(session_->GetTransferConnectConfig());
    }

    ConfigFolder folder_;
    VUnknownPointer<SessionConfig> session_;
};

// Each editor as the tests drive it: made over the session, its fields,
// and its store with validation.
struct Editor {
    std::unique_ptr<QWidget> widget;
    FtpLogonControls controls;
    std::function<bool()> store;
};

Editor MakePanel(SessionConfig* session)
{
    Editor e;
    auto* panel = static_cast<Ftp::FtpLoginPlugin*>(CreateFtpLoginPlugin(nullptr, session));
    e.widget.reset(panel);
    e.controls = panel->Controls();
    e.store = [panel] { return panel->UpdateData(); };
    return e;
}

Editor MakePage(SessionConfig* session)
{
    Editor e;
    auto* page = new SessionFtpConnectPage(nullptr, 0, session);
    e.widget.reset(page);
    e.controls = page->Controls();
    e.store = [page] { return page->UpdateData(); };
    return e;
}

Editor MakeWizardPage(SessionConfig* session)
{
    Editor e;
    auto* page = static_cast<NewSessionWizardFtpPage*>(CreateFtpWizardPage(session));
    e.widget.reset(page);
    page->OnPageChanged();
    e.controls = page->Controls();
    e.store = [page] { return page->UpdateData(true); };
    return e;
}

const struct {
    const char* name;
    Editor (*make)(SessionConfig*);
} kEditors[] = {{"panel", MakePanel}, {"page", MakePage}, {"wizard", MakeWizardPage}};

TEST_F(FtpEditorsTest, AMaskedPasswordLeftAloneIsStoredByteIdentical)
{
    for (const auto& kind : kEditors) {
        folder_.Put("Sessions/s.ini", "S:\"Transfer Protocol Name\"=FTP\nS:\"Hostname\"=files.example\n"
                                      "S:\"Username\"=amy\n");
        FTPConfig* config = Load("s");
        ASSERT_TRUE(config);
        config->SetPassword("stored-secret");
        config->SetAccount("acct");
        Save("s");
        std::string before = KeyLine(folder_.Read("Sessions/s.ini"), "Password V2");
        ASSERT_NE(before.find("02:"), std::string::npos) << kind.name;
        std::string accountBefore = KeyLine(folder_.Read("Sessions/s.ini"), "Account V2");

        Load("s");
        Editor editor = kind.make(session_.Get());
        QLineEdit* password = editor.controls.password;
        EXPECT_EQ(password->text(), "********") << kind.name;
        EXPECT_EQ(editor.controls.account->text(), "********") << kind.name;
        Focus(password, QEvent::FocusIn);
        EXPECT_TRUE(password->text().isEmpty()) << kind.name << ": focusing empties the mask";
        Focus(password, QEvent::FocusOut);
        EXPECT_EQ(password->text(), "********") << kind.name;
        ASSERT_TRUE(editor.store()) << kind.name;
        editor.widget.reset();
        Save("s");
        std::string text = folder_.Read("Sessions/s.ini");
        EXPECT_EQ(KeyLine(text, "Password V2"), before) << kind.name;
        EXPECT_EQ(KeyLine(text, "Account V2"), accountBefore) << kind.name;

        // A typed password replaces it.
        Load("s");
        editor = kind.make(session_.Get());
        Focus(editor.controls.password, QEvent::FocusIn);
        QTest::keyClicks(editor.controls.password, "new-secret");
        ASSERT_TRUE(editor.store()) << kind.name;
        EXPECT_STREQ(dynamic_cast<FTPConfig*>(session_->GetTransferConnectConfig())->GetPassword().GetString(),
                     "new-secret")
            << kind.name;
    }
}

TEST_F(FtpEditorsTest, TheAnonymousToggleRestoresTheTypedIdentity)
{
    for (const auto& kind : kEditors) {
        NewSession()->SetHostName("h");
        Editor editor = kind.make(session_.Get());
        const FtpLogonControls& c = editor.controls;
        QTest::keyClicks(c.user, "amy");
        QTest::keyClicks(c.password, "typed");
        c.anonymous->click();
        EXPECT_EQ(c.user->text(), "anonymous") << kind.name;
        EXPECT_EQ(c.password->text().toStdString(), GetAnonymousPassword().GetString()) << kind.name;
        EXPECT_FALSE(c.user->isEnabled()) << kind.name;
        EXPECT_FALSE(c.account->isEnabled()) << kind.name;
        EXPECT_EQ(c.password->echoMode(), QLineEdit::Normal) << kind.name;
        c.anonymous->click();
        EXPECT_EQ(c.user->text(), "amy") << kind.name;
        EXPECT_EQ(c.password->text(), "typed") << kind.name;
        EXPECT_EQ(c.password->echoMode(), QLineEdit::Password) << kind.name;
        EXPECT_TRUE(c.user->isEnabled()) << kind.name;
    }
}

TEST_F(FtpEditorsTest, AUrlFillsThePanelAndItsPasswordIsForTheNextConnectionOnly)
{
    struct Case {
        const char* protocol;
        const char* url;
        const char* host;
        const char* port;
        const char* user;
        const char* directory;
    };
    const Case cases[] = {
        {"FTP", "ftp://u:pw@127.0.0.1:2121/pub", "127.0.0.1", "2121", "u", "pub"},
        {"FTP/SSL (implicit)", "ftps://u:pw@h/", "h", "990", "u", ""},
        {"FTP/SSL (explicit)", "ftpes://u:pw@h/", "h", "21", "u", ""},
    };
    for (const Case& c : cases) {
        FTPConfig* config = NewSession(c.protocol);
        ASSERT_TRUE(config) << c.protocol;
        config->SetPassword("stored");
        Editor editor = MakePanel(session_.Get());
        editor.controls.host->setText(c.url);
        emit editor.controls.host->editingFinished();
        EXPECT_EQ(editor.controls.host->text(), c.host) << c.url;
        EXPECT_EQ(editor.controls.port->text(), c.port) << c.url;
        EXPECT_EQ(editor.controls.user->text(), c.user) << c.url;
        EXPECT_EQ(editor.controls.password->text(), "pw") << c.url;
        EXPECT_FALSE(editor.controls.anonymous->isChecked()) << c.url;
        EXPECT_STREQ(config->GetInitialDirectory().GetString(), c.directory) << c.url;
        ASSERT_TRUE(editor.store()) << c.url;
        EXPECT_STREQ(config->GetHostName().GetString(), c.host) << c.url;
        EXPECT_EQ(std::to_string(config->GetPort()), c.port) << c.url;
        EXPECT_STREQ(config->GetUserName().GetString(), c.user) << c.url;
        EXPECT_STREQ(config->GetPassword().GetString(), "pw") << c.url << ": for the next connection";
        EXPECT_STREQ(config->GetStoredPassword().GetString(), "stored") << c.url << ": the stored one stays";
    }

    // Without user and password: the anonymous login.
    NewSession();
    Editor editor = MakePanel(session_.Get());
    editor.controls.host->setText("ftp://files.example/");
    emit editor.controls.host->editingFinished();
    EXPECT_TRUE(editor.controls.anonymous->isChecked());
    EXPECT_FALSE(editor.controls.user->isEnabled());
    editor.controls.host->setText("ftp://anonymous@files.example/");
    emit editor.controls.host->editingFinished();
    EXPECT_FALSE(editor.controls.anonymous->isChecked()) << "anonymous without the anonymous password";
}

TEST_F(FtpEditorsTest, ThePageStoresTheDataConnectionAndListFlags)
{
    FTPConfig* config = NewSession();
    config->SetHostName("h");
    config->SetUseDataConnectionType(true);
    config->SetDataConnectionType(1);
    config->SetListOptions(513);
    SessionFtpConnectPage page(nullptr, 0, session_.Get());
    EXPECT_EQ(page.PasvBox()->checkState(), Qt::Unchecked) << "active";
    EXPECT_TRUE(page.AllEntriesBox()->isChecked());
    EXPECT_TRUE(page.LongFormatBox()->isChecked());
    EXPECT_FALSE(page.ResolveLinksBox()->isChecked());

    struct Case {
        Qt::CheckState state;
        bool use;
        int type;
    };
    for (const Case& c : {Case{Qt::PartiallyChecked, false, 1}, Case{Qt::Checked, true, 2},
                          Case{Qt::Unchecked, true, 1}}) {
        page.PasvBox()->setCheckState(c.state);
        page.ResolveLinksBox()->setChecked(true);
        ASSERT_TRUE(page.UpdateData());
        EXPECT_EQ(config->UsesOwnDataConnectionType(), c.use) << c.state;
        EXPECT_EQ(config->GetDataConnectionType(), c.type) << c.state;
        EXPECT_EQ(config->GetListOptions(), 1537u);
    }
}

TEST_F(FtpEditorsTest, BadPortsAndHostsKeepTheEditorOpenWithTheirMessage)
{
    struct Case {
        const char* name;
        const char* host;
        const char* port;
        const char* message;
    };
    const Case cases[] = {
        {"port zero", "h", "0", "Please enter an integer between 1 and 65535."},
        {"port too big", "h", "70000", "Please enter an integer between 1 and 65535."},
        {"empty port", "h", "", "Enter a positive integer."},
        {"slash", "h/x", "21", "Host address contains an illegal character."},
        {"semicolon", "h;x", "21", "Host address contains an illegal character."},
        {"blank inside", "two words", "21", "Host address contains an illegal character."},
    };
    for (const auto& kind : kEditors) {
        NewSession();
        Editor editor = kind.make(session_.Get());
        for (const Case& c : cases) {
            editor.controls.host->setText(c.host);
            editor.controls.port->setText(c.port);
            twtest::MessageBoxWatch watch;
            EXPECT_FALSE(editor.store()) << kind.name << ": " << c.name;
            EXPECT_EQ(watch.seen().text.trimmed().toStdString(), c.message) << kind.name << ": " << c.name;
        }
        for (const char* good : {"10.0.0.1", "  padded.example  ", "::1"}) {
            editor.controls.host->setText(good);
            editor.controls.port->setText("21");
            EXPECT_TRUE(editor.store()) << kind.name << ": " << good;
        }
        EXPECT_STREQ(session_->GetTransferConnectConfig()->GetHostName().GetString(), "::1");
    }
    // The panel selects the offending character, the page the whole host.
    NewSession();
    Editor panel = MakePanel(session_.Get());
    panel.controls.host->setText("h/x");
    twtest::MessageBoxWatch watch;
    EXPECT_FALSE(panel.store());
    EXPECT_EQ(panel.controls.host->selectedText(), "/");
}

TEST_F(FtpEditorsTest, WithoutThePassphraseTheSecretFieldsAreDisabledAndKept)
{
    FTPConfig* config = NewSession();
    config->SetHostName("h");
    config->SetPassword("stored");
    SetConfigPassphraseUnavailable(1);
    for (const auto& kind : kEditors) {
        Editor editor = kind.make(session_.Get());
        EXPECT_FALSE(editor.controls.password->isEnabled()) << kind.name;
        EXPECT_FALSE(editor.controls.account->isEnabled()) << kind.name;
        EXPECT_TRUE(editor.controls.password->text().isEmpty()) << kind.name;
        ASSERT_TRUE(editor.store()) << kind.name;
    }
    SetConfigPassphraseUnavailable(0);
    EXPECT_STREQ(config->GetStoredPassword().GetString(), "stored");
    EXPECT_TRUE(config->IsPasswordSaved());
}

TEST_F(FtpEditorsTest, TheWizardPageIsCompleteWithAHostAndGoingBackKeepsWhatItShows)
{
    FTPConfig* config = NewSession();
    NewSessionWizardBase wizard;
    auto* page = static_cast<NewSessionWizardFtpPage*>(CreateFtpWizardPage(session_.Get()));
    wizard.AddProtocolPage(page);
    wizard.show();
    QAbstractButton* next = wizard.button(QWizard::NextButton);
    EXPECT_FALSE(next->isEnabled());
    const FtpLogonControls& c = page->Controls();
    EXPECT_EQ(c.port->text(), "21");
    SetAnonymousPasswordSource([] { return VString("guest-pw"); });
    c.host->setText("ftp://anonymous:guest-pw@files.example:2121/pub/dir");
    EXPECT_TRUE(next->isEnabled());
    emit c.host->editingFinished();
    EXPECT_EQ(c.host->text(), "files.example");
    EXPECT_EQ(c.port->text(), "2121");
    EXPECT_TRUE(c.anonymous->isChecked());
    EXPECT_STREQ(config->GetInitialDirectory().GetString(), "pub/dir");

    c.port->setText("0");
    page->cleanupPage();
    EXPECT_EQ(config->GetPort(), 0) << "going Back stores what the page shows";
    twtest::MessageBoxWatch watch;
    EXPECT_FALSE(page->validatePage());
    EXPECT_EQ(watch.seen().text.trimmed(), "Please enter an integer between 1 and 65535.");
    c.port->setText("2121");
    EXPECT_TRUE(page->validatePage());
    EXPECT_TRUE(config->IsAnonymousLogin());
    EXPECT_EQ(wizard.nextId(), wizard.GetFinishPageId());
    SetAnonymousPasswordSource(nullptr);
}

TEST_F(FtpEditorsTest, ASessionFirewallShowsItsPath)
{
    FTPConfig* config = NewSession();
    config->SetFirewallName("Session:Lab/jump");
    SessionFtpConnectPage page(nullptr, 0, session_.Get());
    QComboBox* combo = page.FirewallCombo();
    EXPECT_EQ(combo->currentText(), "Lab/jump");
    EXPECT_EQ(combo->itemText(combo->currentIndex() + 1), "Select Session...") << "before the chooser on the page";
    EXPECT_EQ(combo->itemText(combo->count() - 1), "New...");

    Editor panel = MakePanel(session_.Get());
    auto* plugin = static_cast<Ftp::FtpLoginPlugin*>(panel.widget.get());
    EXPECT_EQ(plugin->FirewallCombo()->currentText(), "Lab/jump");
    EXPECT_EQ(plugin->FirewallCombo()->itemText(plugin->FirewallCombo()->currentIndex() - 1), "Select Session...")
        << "after the chooser in the panel";
    panel.controls.host->setText("h");
    ASSERT_TRUE(panel.store());
    EXPECT_STREQ(config->GetFirewallName().GetString(), "Session:Lab/jump");
}

TEST_F(FtpEditorsTest, ThePageSetsPlaceTheTlsPageBelowTheFtpPage)
{
    struct Case {
        const char* protocol;
        bool tls;
    };
    for (const Case& c : {Case{"FTP", false}, Case{"FTP/SSL (implicit)", true}}) {
        NewSession(c.protocol);
        VPropertyTreeDialog dialog("Session Options", nullptr, nullptr);
        VPropertyTreePage* connection = new VPropertyTreePage();
        connection->setWindowTitle("Connection");
        dialog.AddPage(connection);
        IProtocolPages* pages = (c.tls ? CreateFtpSslProtocolPages : CreateFtpProtocolPages)(&dialog, 0, session_.Get(),
                                                                                            connection);
        auto* set = static_cast<FtpProtocolPages*>(pages);
        ASSERT_TRUE(set->ConnectPage()->GetTreeItem()) << c.protocol;
        EXPECT_EQ(set->ConnectPage()->GetTreeItem()->parent(), connection->GetTreeItem()) << c.protocol;
        EXPECT_EQ(set->ConnectPage()->windowTitle(), "FTP:FTP Options");
        ASSERT_EQ(set->SslPage() != nullptr, c.tls) << c.protocol;
        if (c.tls) {
            EXPECT_EQ(set->SslPage()->GetTreeItem()->parent(), set->ConnectPage()->GetTreeItem());
        }
        pages->RemovePages(&dialog);
        EXPECT_TRUE(set->ConnectPage()->GetTreeItem()->isHidden());
        pages->InsertPages(&dialog, session_.Get());
        EXPECT_FALSE(set->ConnectPage()->GetTreeItem()->isHidden());
        pages->ReleasePages(&dialog);
        pages->Release();
    }
}

TEST_F(FtpEditorsTest, TheTlsPageAcceptsOnlyACertificateThatOpensWithoutAPassword)
{
    twtest::TempDir dir("ftptls");
    std::string key = dir.File("key.pem"), cert = dir.File("cert.pem");
    std::string open = dir.File("open.p12"), locked = dir.File("locked.p12");
    twtest::ProcessResult made = twtest::RunProcess({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                                     "-keyout", key, "-out", cert, "-days", "2", "-subj",
                                                     "/CN=client"});
    if (made.exitCode != 0)
        TW_SKIP_WITHOUT_PEER("openssl req failed: " + made.errors);
    for (const auto& file : {std::make_pair(open, "pass:"), std::make_pair(locked, "pass:secret")}) {
        made = twtest::RunProcess({"openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", file.first,
                                   "-passout", file.second});
        ASSERT_EQ(made.exitCode, 0) << made.errors;
    }
    std::string text = dir.Write("notes.txt", "not a certificate\n");
    std::string missing = dir.File("missing.p12");

    FtpSslConfig* config = dynamic_cast<FtpSslConfig*>(NewSession("FTP/SSL (explicit)"));
    ASSERT_TRUE(config);
    SessionSslPage page(nullptr, session_.Get());
    EXPECT_TRUE(page.UseGlobalBox()->isChecked());
    EXPECT_FALSE(page.PathEdit()->isEnabled());
    EXPECT_FALSE(page.CreateButton()->isEnabled());
    page.UseGlobalBox()->click();
    EXPECT_TRUE(page.PathEdit()->isEnabled());
    EXPECT_TRUE(page.BrowseButton()->isEnabled());
    EXPECT_FALSE(page.CreateButton()->isEnabled()) << "never enabled";

    struct Case {
        const char* name;
        std::string path;
        std::string message;   // empty: accepted
    };
    const Case cases[] = {
        {"no password", open, ""},
        {"empty path", "", ""},
        {"text file", text, "The specified certificate is not valid."},
        {"missing file", missing, "The file '" + missing + "' was not found."},
        {"password protected", locked, "The specified certificate is not valid."},
    };
    for (const Case& c : cases) {
        page.PathEdit()->setText(QString::fromStdString(c.path));
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        bool stored = page.UpdateData();
        EXPECT_EQ(stored, c.message.empty()) << c.name;
        EXPECT_EQ(watch.seen().text.trimmed().toStdString(), c.message) << c.name;
        if (stored) {
            EXPECT_STREQ(config->GetCertificatePathText().GetString(), c.path.c_str()) << c.name;
        }
    }

    page.DisableValidationBox()->setChecked(true);
    page.CccBox()->setChecked(true);
    page.UnencryptedDataBox()->setChecked(true);
    page.UseGlobalBox()->click();
    page.PathEdit()->setText(QString::fromStdString(text));
    ASSERT_TRUE(page.UpdateData()) << "the global certificate: the path is not checked";
    EXPECT_TRUE(config->UsesGlobalCertificate());
    EXPECT_TRUE(config->IsCertificateVerificationDisabled());
    EXPECT_TRUE(config->UsesCccAfterAuthentication());
    EXPECT_TRUE(config->UsesUnencryptedDataChannel());
}

}  // namespace
