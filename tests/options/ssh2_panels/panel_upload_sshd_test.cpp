// A key uploaded from the quick-connect panels, as a user does it: the
// panel's PublicKey properties, Upload, the host name asked for because the
// session has none, then sshd's publickey subsystem adds the key, the panel
// shows the host typed into the prompt, and the key logs in.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "config/model/connection_hooks.h"
#include "connection/connection_test_support.h"
#include "connection/dialogs/auth_dialogs.h"
#include "protocols/ssh2/ssh2_config.h"
#include "protocols/widgets/sftp_editors.h"
#include "protocols/widgets/sftp_login_panel.h"
#include "protocols/widgets/ssh2_page_creators.h"
#include "protocols/widgets/ssh2_session_pages.h"
#include "screenshot_support.h"
#include "support/process.h"
#include "support/publickey_server.h"
#include "widgets/widget_test_support.h"
#include "options/key_tools/public_key_upload_dialog.h"
#include "options/session_manager/connect_library.h"
#include "options/ssh2_panels/ssh2_config_plugin.h"
#include "options/ssh2_panels/ssh2_page_install.h"

namespace {

// Runs a whole key upload from three login panels against a real sshd. SetUp starts the server and
// installs the option pages and the host prompt; NewSession prepares a session without a host
// name, which MakePanel then builds a panel on. One click on Properties opens a chain of modal
// windows, so UploadWalker answers them from the event loop while that click is still running, and
// leaves its findings in a Walk. The test then compares panel, configuration and the server's key
// file, and logs in with the new key.
struct PanelCase {
    const char* name;
    // Makes the session's panel; the session is made with the protocol.
    const char* protocol;
    // Chooses both where the configuration is found, on the terminal or the transfer side of the
    // session, and which function creates the panel.
    bool terminal;
};

// GoogleTest finds this overload by argument lookup and prints the case name where it would
// otherwise dump the struct's bytes.
void PrintTo(const PanelCase& c, std::ostream* out) { *out << c.name; }

class PanelUpload : public ::testing::TestWithParam<PanelCase> {
protected:
    void SetUp() override
    {
        twtest::RegisterTerminalSshModules();
        sshd.reset(new twtest::SshdPeer(
            twtest::PublicKeySubsystemOptions("publickey", "-a {dir}/authorized_keys {dir}/publickeys")));
        // A non-empty string is the reason why no server is available; the test is then skipped,
        // not failed.
        std::string why = twtest::StartPublicKeyPeer(*sshd);
        if (!why.empty())
            TW_SKIP_WITHOUT_PEER(why);
        // The file starts out empty, so a key found in it at the end can only have been added
        // during the test.
        sshd->dir().Write("authorized_keys", "", 0666);
        InstallSSH2OptionPages();
        // Read before the next line replaces the prompt, so that TearDown can put the earlier
        // callback back.
        hooks = GetConnectionHooks();
        SetHostnamePromptCallback(PromptForHostnameCallback);
    }
    void TearDown() override
    {
        SetHostnamePromptCallback(hooks.hostnamePrompt);
        // An empty set of creators undoes InstallSSH2OptionPages(), which is global and would
        // otherwise carry over into other tests.
        SetSSH2PageCreators(SSH2PageCreators());
    }

    // The session for the server's account and port, without a host name;
    // its password is what the upload logs in with.
    SshSessionConfig* NewSession(const PanelCase& c)
    {
        saved.Load(sshd->port(), sshd->user(), "password");
        // Kept in the member because MakePanel needs the same session, so NewSession has to run
        // before it.
        session = saved.Session();
        SshSessionConfig* config = nullptr;
        if (c.terminal) {
            session->SetTerminalProtocolName(c.protocol);
            config = TerminalSshConfigOf(session);
        } else {
            session->SetTransferProtocolName(c.protocol);
            // The cast gives null when the transfer protocol's configuration is not an SSH one;
            // the caller stops on null.
            config = dynamic_cast<SshSessionConfig*>(session->GetTransferConnectConfig());
        }
        if (!config)
            return nullptr;
        // Load() leaves a host name in the session. Clearing it is what makes the upload ask for
        // one.
        config->SetHostName("");
        config->SetPort(uint16_t(sshd->port()));
        config->SetUserName(sshd->user().c_str(), true);
        config->SetPassword(sshd->password().c_str());
        // Both methods are needed: the PublicKey row must be checked for its Properties button to
        // be enabled, and the upload itself logs in with the password.
        config->SetAuthenticationMethods("publickey,password");
        return config;
    }

    std::string NewKey(const std::string& name)
    {
        std::string path = keys.File(name);
        // ssh-keygen writes the private key to `path` and the public one to `path` + ".pub". A
        // failure is reported here but does not stop the caller.
        twtest::ProcessResult made =
            twtest::RunProcess({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", name, "-f", path}, "", {});
        EXPECT_EQ(made.exitCode, 0) << made.errors;
        return path;
    }

    std::unique_ptr<twtest::SshdPeer> sshd;
    conntest::SavedSession saved;
    SessionConfig* session = nullptr;
    twtest::TempDir keys{"panel-upload-keys"};
    ConnectionHooks hooks;
};

// What the user met on the way.
struct Walk {
    bool propertiesShown = false;
    bool prompted = false;
    std::string lastLogLine;
    // Texts of the message boxes that came up; a smooth upload leaves this empty.
    std::vector<std::string> boxes;
};

// Answers each window the upload opens: the public-key properties get the
// key and Upload, the host prompt gets `host`, the host key is accepted
// once, the upload window is closed when done, then the properties are.
class UploadWalker {
public:
    // answerer_ is declared first and so is initialised before walk_, key_ and host_. Its callback
    // uses those members and may only run once the constructor has finished.
    UploadWalker(Walk& walk, const std::string& key, const std::string& host)
        : answerer_([this](QWidget* w, const std::string& name) { Answer(w, name); }),
          walk_(walk), key_(key), host_(host)
    {
        // No context object is needed to guard `this`: the timer is a member, so the connection
        // ends with the walker.
        QObject::connect(&closer_, &QTimer::timeout, [this] { CloseWhenDone(); });
        closer_.start(20);
    }

private:
    void Answer(QWidget* w, const std::string& name)
    {
        if (name == "AuthPublicKeyPropertiesDialog") {
            walk_.propertiesShown = true;
            // Remembered because this window stays open under the upload and is closed last, by
            // CloseWhenDone().
            properties_ = w;
            w->findChild<QRadioButton*>("pradioUseSession")->click();
            w->findChild<QLineEdit*>("peditIdentityFilename")->setText(QString::fromStdString(key_));
            QPushButton* upload = w->findChild<QPushButton*>("pbtnPublicKeyUpload");
            EXPECT_TRUE(upload->isEnabled());
            // The upload runs its own windows: click once this answer returned.
            QTimer::singleShot(0, upload, &QPushButton::click);
        } else if (name == "HostnamePromptDialogClass") {
            walk_.prompted = true;
            w->findChild<QLineEdit*>("peditHostname")->setText(QString::fromStdString(host_));
            w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        } else if (auto* hostKey = qobject_cast<NewHostKeyDialog*>(w)) {
            hostKey->acceptOnce->click();
        } else if (qobject_cast<SSH2::UploadPublicKeyDialog*>(w)) {
            // Nothing to answer yet: the window is only remembered, and CloseWhenDone() watches it
            // until its work is done.
            upload_ = static_cast<SSH2::UploadPublicKeyDialog*>(w);
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            // The text is kept for the final check and the first button is pressed, so that an
            // unforeseen box fails the test instead of blocking it.
            walk_.boxes.push_back(box->text().toStdString());
            box->buttons().front()->click();
        } else {
            ADD_FAILURE() << "unexpected window " << name;
        }
    }
    void CloseWhenDone()
    {
        // Runs on every tick of closer_. The upload counts as finished when its window is known,
        // no other modal window is on top, and its cancel button has changed to "Close".
        if (upload_ && QApplication::activeModalWidget() == upload_ && upload_->pCancelButton->text() == "Close") {
            // The result line is posted: one more tick lets it arrive.
            if (closeTicks_++ == 0)
                return;
            QStringList lines = upload_->pLogText->toPlainText().split('\n');
            walk_.lastLogLine = lines.isEmpty() ? "" : lines.back().toStdString();
            upload_->pCancelButton->click();
            // Cleared so that later ticks no longer touch the closed window and go on to the
            // properties branch.
            upload_ = nullptr;
            uploaded_ = true;
        } else if (uploaded_ && properties_ && QApplication::activeModalWidget() == properties_) {
            // Cancel, not OK: the host name that the test later finds in the panel therefore
            // cannot come from accepting this dialog.
            properties_->findChild<QDialogButtonBox*>("pboxOkCancel")->button(QDialogButtonBox::Cancel)->click();
            properties_ = nullptr;
        }
    }

    conntest::DialogAnswerer answerer_;
    // Held by reference, so the Walk must outlive the walker; the test declares it outside the
    // walker's block.
    Walk& walk_;
    std::string key_;
    std::string host_;
    QTimer closer_;
    QWidget* properties_ = nullptr;
    SSH2::UploadPublicKeyDialog* upload_ = nullptr;
    int closeTicks_ = 0;
    bool uploaded_ = false;
};

// The panel is created without a parent and the test takes ownership in a unique_ptr. A transfer
// protocol other than "SCP" gets the SFTP panel.
VPluginDialog* MakePanel(const PanelCase& c, SessionConfig* session)
{
    if (c.terminal)
        return CreateSsh2QuickConnectPanel(nullptr, session);
    return std::string(c.protocol) == "SCP" ? CreateScpLoginPlugin(nullptr, session)
                                            : CreateSftpLoginPlugin(nullptr, session);
}

TEST_P(PanelUpload, TheAskedHostIsShownAndTheKeyLogsIn)
{
    const PanelCase& c = GetParam();
    SshSessionConfig* config = NewSession(c);
    ASSERT_TRUE(config) << c.protocol;
    std::unique_ptr<VPluginDialog> panel(MakePanel(c, session));
    ASSERT_TRUE(panel);
    panel->show();
    auto* host = panel->findChild<QLineEdit*>("peditHostname");
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->text().isEmpty());
    auto* list = panel->findChild<QListWidget*>("plistAuthenticationTypes");
    ASSERT_TRUE(list);
    QList<QListWidgetItem*> rows = list->findItems("PublicKey", Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    // Properties acts on the current row, so PublicKey has to be selected before the button's
    // state is checked.
    list->setCurrentItem(rows.front());
    auto* properties = panel->findChild<QPushButton*>("pbtnProperties");
    ASSERT_TRUE(properties && properties->isEnabled());

    std::string key = NewKey(std::string("from-") + c.name);
    Walk walk;
    {
        // The block limits the walker to this one click, which returns only after the properties
        // dialog has closed; `walk` is complete by then.
        UploadWalker walker(walk, key, "127.0.0.1");
        properties->click();
    }
    EXPECT_TRUE(walk.propertiesShown);
    EXPECT_TRUE(walk.prompted);
    EXPECT_TRUE(walk.boxes.empty()) << ::testing::PrintToString(walk.boxes);
    EXPECT_EQ(walk.lastLogLine, "Successfully uploaded public key");
    EXPECT_EQ(host->text(), "127.0.0.1");
    EXPECT_STREQ(config->GetHostName().GetString(), "127.0.0.1");
    twtest::SaveScreenshot(panel.get(), std::string("panel_after_upload_") + c.name);

    std::string publicKey = twtest::ReadFileContents(key + ".pub");
    // A public key line is type, key data and comment. Cutting at the last space drops the
    // comment, so "ssh-ed25519 <data> from-scp_login" becomes "ssh-ed25519 <data>". This works
    // because the comment given to ssh-keygen contains no space.
    std::string blob = publicKey.substr(0, publicKey.rfind(' '));
    EXPECT_NE(twtest::ReadFileContents(sshd->dir().File("authorized_keys")).find(blob), std::string::npos);
    // The session now logs in with the key alone.
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    // With the password method gone, a successful login can only come from the uploaded key.
    config->SetAuthenticationMethods("publickey");
    config->SetIdentityFilename(key.c_str());
    config->SetUsesGlobalPublicKey(false);
    conntest::Login login = conntest::Connect(config);
    EXPECT_TRUE(login.loggedIn);
    // The server's own log confirms which method it accepted, independently of what the client
    // reports.
    EXPECT_TRUE(sshd->LogContains("Accepted publickey for " + sshd->user())) << sshd->Log();
}

// The lambda turns each case name into the test's suffix, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Panels, PanelUpload,
                         ::testing::Values(PanelCase{"sftp_login", "SFTP", false}, PanelCase{"scp_login", "SCP", false},
                                           PanelCase{"ssh2_quick_connect", "SSH2", true}),
                         [](const ::testing::TestParamInfo<PanelCase>& info) { return info.param.name; });

}  // namespace
