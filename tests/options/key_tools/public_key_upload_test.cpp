// The public-key upload against a real sshd whose "publickey" subsystem is
// the scripted server of the test support: the log line by line, the boxes
// the user meets, and whether the key then logs in.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <map>

#include "config/model/connection_hooks.h"
#include "connection/connection_test_support.h"
#include "connection/dialogs/auth_dialogs.h"
#include "screenshot_support.h"
#include "widgets/widget_test_support.h"
#include "support/process.h"
#include "support/publickey_server.h"
#include "options/key_tools/public_key_upload_dialog.h"

namespace {

using Lines = std::vector<std::string>;

struct Outcome {
    bool result = false;
    Lines boxes;
    Lines log;
    std::string button;
    bool hostKeyAsked = false;
    bool hostKeyOverUpload = false;
    bool uploadShown = false;
};

class PublicKeyUpload : public ::testing::Test {
protected:
    // The subsystem under `name`; none when empty.
    void StartSshd(const std::string& name = "publickey", const std::vector<std::string>& lines = {})
    {
        twtest::SshdOptions options = twtest::PublicKeySubsystemOptions(
            name, "-a {dir}/authorized_keys -c {dir}/control {dir}/publickeys");
        options.configLines = lines;
        sshd.reset(new twtest::SshdPeer(options));
        std::string why = twtest::StartPublicKeyPeer(*sshd);
        if (!why.empty())
            TW_SKIP_WITHOUT_PEER(why);
        sshd->dir().Write("authorized_keys", sshd->clientPublicKey(), 0666);
        config = saved.Load(sshd->port(), sshd->user(), "publickey,password");
        config->SetPassword(sshd->password().c_str());
    }
    void Control(const std::string& text) { sshd->dir().Write("control", text, 0644); }

    // A key pair from ssh-keygen; the public file's path.
    std::string NewKey(const std::string& name)
    {
        std::string path = keys.File(name);
        twtest::ProcessResult made =
            twtest::RunProcess({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", name, "-f", path}, "", {});
        EXPECT_EQ(made.exitCode, 0) << made.errors;
        return path + ".pub";
    }

    // Whether ssh logs in with the private key of `publicPath`, nothing asked.
    bool KeyLogsIn(const std::string& publicPath)
    {
        std::string known = keys.Write("known_hosts", "[127.0.0.1]:" + std::to_string(sshd->port()) + " " +
                                                          sshd->hostPublicKey("ed25519") + "\n");
        std::string privatePath = publicPath.substr(0, publicPath.size() - 4);
        twtest::ProcessResult run = twtest::RunProcess(
            {"ssh", "-i", privatePath, "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o",
             "UserKnownHostsFile=" + known, "-o", "HostKeyAlgorithms=ssh-ed25519", "-p",
             std::to_string(sshd->port()), sshd->user() + "@127.0.0.1", "true"},
            "", {});
        return run.exitCode == 0;
    }

    // Runs the upload as a user: the host key accepted once (or cancelled),
    // every box confirmed, the window closed once it reads "Close".
    Outcome Run(const char* keyPath, bool acceptHostKey = true, const std::string& shot = "",
                const std::function<void(SSH2::UploadPublicKeyDialog*)>& opened = nullptr)
    {
        Outcome o;
        QPointer<SSH2::UploadPublicKeyDialog> upload;
        conntest::DialogAnswerer answerer([&](QWidget* w, const std::string& name) {
            if (auto* dialog = qobject_cast<SSH2::UploadPublicKeyDialog*>(w)) {
                upload = dialog;
                o.uploadShown = true;
                if (opened)
                    opened(dialog);
            } else if (auto* hostKey = qobject_cast<NewHostKeyDialog*>(w)) {
                o.hostKeyAsked = true;
                o.hostKeyOverUpload = upload && hostKey->parentWidget() == upload;
                (acceptHostKey ? hostKey->acceptOnce : hostKey->cancel)->click();
            } else if (answers.count(name)) {
                answers[name](w);
            } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                o.boxes.push_back(box->text().toStdString());
                if (shot.size() && o.boxes.size() == 1)
                    twtest::SaveScreenshot(box, shot + "_box");
                box->buttons().front()->click();
            } else {
                ADD_FAILURE() << "unexpected window " << name;
            }
        });
        QTimer closer;
        int closeTicks = 0;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!upload || QApplication::activeModalWidget() != upload || upload->pCancelButton->text() != "Close")
                return;
            // The result line is posted: one more tick lets it arrive.
            if (closeTicks++ == 0)
                return;
            for (const QString& line : upload->pLogText->toPlainText().split('\n'))
                o.log.push_back(line.toStdString());
            o.button = upload->pCancelButton->text().toStdString();
            if (!shot.empty())
                twtest::SaveScreenshot(upload, shot);
            upload->pCancelButton->click();
        });
        closer.start(20);
        VString host;
        o.result = SSH2::RunUploadPublicKeyDialog(static_cast<IConnectConfig*>(config), keyPath, false, &host,
                                                  nullptr, nullptr);
        return o;
    }

    std::string Keys() { return twtest::ReadFileContents(sshd->dir().File("publickeys")); }
    void TearDown() override
    {
        sshd.reset();
        config = nullptr;
    }

    // The login's prompts, by object name, answered as the test says.
    std::map<std::string, std::function<void(QWidget*)>> answers;
    twtest::TempDir keys{"upload-keys"};
    conntest::SavedSession saved;
    std::unique_ptr<twtest::SshdPeer> sshd;
    SFTPConfig* config = nullptr;
};

bool Contains(const Lines& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

int IndexOf(const Lines& lines, const std::string& text)
{
    auto at = std::find(lines.begin(), lines.end(), text);
    return at == lines.end() ? -1 : int(at - lines.begin());
}

TEST_F(PublicKeyUpload, AddsTheKeyWhichThenLogsIn)
{
    for (bool rfc4716 : {false, true}) {
    SCOPED_TRACE(rfc4716 ? "RFC 4716 file" : "OpenSSH file");
    TearDown();
    StartSshd();
    std::string key = NewKey(rfc4716 ? "fresh-pair" : "fresh");
    if (rfc4716) {
        // The standard SSH2 public-key file, as the key-generation wizard writes it.
        twtest::ProcessResult exported = twtest::RunProcess({"ssh-keygen", "-e", "-f", key}, "", {});
        ASSERT_EQ(exported.exitCode, 0) << exported.errors;
        ASSERT_NE(exported.output.find("---- BEGIN SSH2 PUBLIC KEY ----"), std::string::npos);
        std::string privatePath = key.substr(0, key.size() - 4);
        keys.Write("fresh-rfc.pub", exported.output);
        // KeyLogsIn finds the private key next to the ".pub".
        rename(privatePath.c_str(), keys.File("fresh-rfc").c_str());
        key = keys.File("fresh-rfc.pub");
    }
    ASSERT_FALSE(KeyLogsIn(key));
    Outcome o = Run(key.c_str(), true, rfc4716 ? "upload_success_rfc4716" : "upload_success");
    EXPECT_TRUE(o.result);
    EXPECT_TRUE(o.boxes.empty()) << ::testing::PrintToString(o.boxes);
    EXPECT_TRUE(o.hostKeyAsked);
    EXPECT_TRUE(o.hostKeyOverUpload);
    EXPECT_EQ(o.button, "Close");
    for (const char* state : {"Connecting...", "Authenticating...", "Exchanging keys...", "Connected"})
        EXPECT_TRUE(Contains(o.log, state)) << state << ::testing::PrintToString(o.log);
    int uploading = IndexOf(o.log, "Uploading public key...");
    int uploaded = IndexOf(o.log, "Uploaded public key");
    EXPECT_GT(uploading, IndexOf(o.log, "Connected"));
    EXPECT_GT(uploaded, uploading);
    ASSERT_FALSE(o.log.empty());
    EXPECT_EQ(o.log.back(), "Successfully uploaded public key") << ::testing::PrintToString(o.log);
    EXPECT_NE(Keys().find("ssh-ed25519 "), std::string::npos) << Keys();
    EXPECT_TRUE(KeyLogsIn(key)) << sshd->Log();
    // The maker's name was refused first.
    EXPECT_TRUE(sshd->LogContains("subsystem request for publickey@tarnwick.example"));
    }
}

TEST_F(PublicKeyUpload, TheMakersSubsystemNameIsAskedFirst)
{
    StartSshd("publickey@tarnwick.example");
    std::string key = NewKey("maker");
    Outcome o = Run(key.c_str());
    ASSERT_FALSE(o.log.empty());
    EXPECT_EQ(o.log.back(), "Successfully uploaded public key") << ::testing::PrintToString(o.boxes);
    EXPECT_TRUE(KeyLogsIn(key));
    EXPECT_FALSE(sshd->LogContains("subsystem request for publickey by"));
}

struct FailureCase {
    const char* name;
    const char* subsystem;
    std::vector<std::string> sshdLines;
    std::string control;
    const char* password;  // null: the right one
    const char* box;       // part of the first box's text; null: no box
    const char* last;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PublicKeyUploadFailures : public PublicKeyUpload, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PublicKeyUploadFailures, ShowTheirReportAndEndWithTheResultLine)
{
    const FailureCase& c = GetParam();
    StartSshd(c.subsystem, c.sshdLines);
    if (!c.control.empty())
        Control(c.control);
    if (c.password)
        config->SetPassword(c.password);
    std::string key = NewKey("failing");
    Outcome o = Run(key.c_str(), true, std::string("upload_failure_") + c.name);
    if (c.box) {
        ASSERT_FALSE(o.boxes.empty()) << ::testing::PrintToString(o.log);
        EXPECT_NE(o.boxes.front().find(c.box), std::string::npos) << o.boxes.front();
    } else {
        EXPECT_TRUE(o.boxes.empty()) << ::testing::PrintToString(o.boxes);
    }
    ASSERT_FALSE(o.log.empty());
    EXPECT_EQ(o.log.back(), c.last) << ::testing::PrintToString(o.log);
    EXPECT_EQ(o.button, "Close");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PublicKeyUploadFailures,
    ::testing::Values(
        FailureCase{"no_subsystem", "", {}, "", nullptr,
                    "Unable to open the subsystem for publickey assistant.\n\nThe most likely reason is that the "
                    "server does not support this subsystem.  \nPlease contact the server's administrator for "
                    "further information.",
                    "Failed to upload public key"},
        FailureCase{"wrong_password", "publickey", {"MaxAuthTries 1"}, "", "wrong", "disconnected",
                    "Failed to upload public key"},
        FailureCase{"status_with_description", "publickey", {}, "status 5 keys of this kind are refused here",
                    nullptr, "keys of this kind are refused here", "Failed to upload public key"},
        FailureCase{"unknown_answer", "publickey", {}, "answer x-invented", nullptr,
                    "Packet type x-invented is not recognized.", "Failed to upload public key"},
        FailureCase{"unsupported_key_type", "publickey", {}, "key x-odd-type@example", nullptr,
                    "The key type 'x-odd-type@example' is not supported by the server.",
                    "Failed to upload public key"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(PublicKeyUploadPasswordChange, TheFormHasNoKeyRowAndItsOwnTitle)
{
    conntest::SavedSession saved;
    SFTPConfig* config = saved.Load(22, "alice", "publickey,password,keyboard-interactive");
    auto* transport = QueryHeldInterface<SSH2::ITransportConfig>(static_cast<ISSH2ConnectConfig*>(config),
                                                                 SSH2::IID_ITransportConfig);
    for (bool change : {true, false}) {
        SCOPED_TRACE(change);
        VUnknownPointer<SSH2::UploadPublicKeyDialog> dialog(
            new SSH2::UploadPublicKeyDialog(transport, change ? nullptr : "/k.pub", false, nullptr, nullptr, nullptr));
        dialog->show();
        EXPECT_EQ(dialog->windowTitle(), change ? "Change Password" : "Upload Public Key");
        EXPECT_EQ(dialog->pKeyPath->isVisible(), !change);
        EXPECT_EQ(dialog->pKeyLabel->isVisible(), !change);
        EXPECT_STREQ(dialog->GetConfig()->GetAuthenticationMethods().GetString(),
                     change ? "password,publickey,keyboard-interactive" : "password");
        EXPECT_EQ(dialog->GetConfig()->IsPasswordChangeRequested(), change);
        // Every prompt of its login is parented to it.
        EXPECT_EQ(dialog->GetConfig()->GetParent(), dialog.Get());
        if (change)
            twtest::SaveScreenshot(dialog.Get(), "upload_change_password");
        dialog->hide();
    }
}

// OpenSSH changes no password: the login asks for the new one, and
// whatever the user does the result says nothing was changed.
TEST_F(PublicKeyUpload, APasswordChangeTheServerDidNotTakeSaysSo)
{
    StartSshd();
    bool asked = false;
    answers["ChangePasswordDialog"] = [&](QWidget* w) {
        asked = true;
        static_cast<QDialog*>(w)->reject();
    };
    Outcome o = Run(nullptr, true, "upload_password_not_changed");
    EXPECT_TRUE(asked);
    EXPECT_TRUE(o.boxes.empty()) << ::testing::PrintToString(o.boxes);
    ASSERT_FALSE(o.log.empty());
    EXPECT_EQ(o.log.back(), "Password was not changed.") << ::testing::PrintToString(o.log);
    EXPECT_FALSE(Contains(o.log, "Password has been changed."));
}

TEST_F(PublicKeyUpload, AnUnreadableKeyFileClosesWithoutConnecting)
{
    StartSshd();
    std::string missing = keys.File("missing.pub");
    Outcome o = Run(missing.c_str());
    EXPECT_TRUE(o.result);
    ASSERT_EQ(o.boxes.size(), 1u);
    EXPECT_NE(o.boxes[0].find("could not be loaded"), std::string::npos) << o.boxes[0];
    EXPECT_TRUE(o.log.empty()) << ::testing::PrintToString(o.log);
    EXPECT_FALSE(o.hostKeyAsked);
    EXPECT_EQ(sshd->Log().find("kex: client->server"), std::string::npos);
}

TEST_F(PublicKeyUpload, CancelAtTheHostKeyEndsAsAFailure)
{
    StartSshd();
    std::string key = NewKey("refused-host");
    Outcome o = Run(key.c_str(), false);
    EXPECT_TRUE(o.hostKeyAsked);
    ASSERT_FALSE(o.log.empty());
    EXPECT_EQ(o.log.back(), "Failed to upload public key");
    EXPECT_EQ(Keys(), "");
    // Nothing was accepted behind the prompt.
    EXPECT_EQ(saved.HostKeyIndex(), "");
}

TEST_F(PublicKeyUpload, ChangesTheUserNameOnlyForItsOwnLogin)
{
    StartSshd();
    // Nothing saved: the login asks, and the user names another account.
    config->SetUserName("nobody-here", true);
    config->SetPassword(nullptr);
    std::string before = saved.SaveAndRead();
    bool asked = false;
    answers["PasswordDialog"] = [&](QWidget* w) {
        asked = true;
        auto* user = w->findChild<QLineEdit*>("peditUsername");
        ASSERT_TRUE(user && user->isEnabled());
        EXPECT_FALSE(w->findChild<QCheckBox*>("pchkSavePassword")->isVisible());
        user->setText(QString::fromStdString(sshd->user()));
        w->findChild<QLineEdit*>("peditPassword")->setText(QString::fromStdString(sshd->password()));
        w->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
    };
    std::string key = NewKey("session-untouched");
    Outcome o = Run(key.c_str());
    EXPECT_TRUE(asked);
    // OpenSSH refuses another user after the first request; what counts
    // here is that the session kept its own.
    ASSERT_FALSE(o.log.empty());
    EXPECT_EQ(o.log.back(), "Failed to upload public key");
    ASSERT_FALSE(o.boxes.empty());
    EXPECT_NE(o.boxes[0].find("Change of username or service not allowed"), std::string::npos) << o.boxes[0];
    EXPECT_EQ(saved.SaveAndRead(), before);
    EXPECT_STREQ(config->GetUserName(false).GetString(), "nobody-here");
}

// Without a host name the runner asks; a cancelled prompt opens nothing.
int g_hostPromptResult = 0;
int ScriptedHostPrompt(void*, VString& host)
{
    host = "127.0.0.1";
    return g_hostPromptResult;
}

TEST_F(PublicKeyUpload, AskedHostNameIsStoredEvenWhenTheUploadFails)
{
    StartSshd("");
    std::string key = NewKey("no-host");
    ConnectionHooks old = GetConnectionHooks();
    SetHostnamePromptCallback(ScriptedHostPrompt);
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        config->SetHostName("");
        g_hostPromptResult = answer;
        Outcome o = Run(key.c_str());
        EXPECT_EQ(o.result, answer == 1);
        EXPECT_EQ(o.uploadShown, answer == 1);
        EXPECT_STREQ(config->GetHostName().GetString(), answer == 1 ? "127.0.0.1" : "");
    }
    SetHostnamePromptCallback(old.hostnamePrompt);
}

TEST_F(PublicKeyUpload, CancelDuringTheConnectionClosesOnceItEndedWithoutAResult)
{
    StartSshd();
    std::string key = NewKey("cancelled");
    bool closedVisible = false;
    Lines log;
    conntest::DialogAnswerer answerer([&](QWidget* w, const std::string&) {
        if (auto* dialog = qobject_cast<SSH2::UploadPublicKeyDialog*>(w)) {
            QObject::connect(dialog, &QDialog::finished, [&, dialog] {
                for (const QString& line : dialog->pLogText->toPlainText().split('\n'))
                    log.push_back(line.toStdString());
            });
            EXPECT_TRUE(dialog->IsConnecting());
            dialog->pCancelButton->click();
            // Still open: the connection is ending.
            closedVisible = dialog->isVisible();
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            box->buttons().front()->click();
        }
    });
    VString host;
    EXPECT_TRUE(SSH2::RunUploadPublicKeyDialog(static_cast<IConnectConfig*>(config), key.c_str(), false, &host,
                                               nullptr, nullptr));
    EXPECT_TRUE(closedVisible);
    EXPECT_FALSE(Contains(log, "Failed to upload public key")) << ::testing::PrintToString(log);
    EXPECT_FALSE(Contains(log, "Successfully uploaded public key"));
    EXPECT_EQ(Keys(), "");
}

TEST_F(PublicKeyUpload, AWeakRsaKeyAsksAndNoEndsWithoutAWindow)
{
    StartSshd();
    std::string pem = keys.File("weak.pem");
    twtest::ProcessResult made = twtest::RunProcess(
        {"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-pkeyopt",
         "rsa_keygen_pubexp:3", "-out", pem},
        "", {});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    chmod(pem.c_str(), 0600);
    twtest::ProcessResult pub = twtest::RunProcess({"ssh-keygen", "-y", "-f", pem}, "", {});
    ASSERT_EQ(pub.exitCode, 0) << pub.errors;
    std::string path = keys.Write("weak.pub", pub.output);
    twtest::MessageBoxWatch boxes(QMessageBox::No);
    bool shown = false;
    conntest::DialogAnswerer answerer([&](QWidget* w, const std::string&) {
        shown |= qobject_cast<SSH2::UploadPublicKeyDialog*>(w) != nullptr;
    });
    VString host;
    EXPECT_TRUE(SSH2::RunUploadPublicKeyDialog(static_cast<IConnectConfig*>(config), path.c_str(), false, &host,
                                               nullptr, nullptr));
    EXPECT_FALSE(shown);
    EXPECT_EQ(boxes.seen().text.toStdString(),
              "The public key being uploaded from the file:\n " + path +
                  "\nhas a public exponent of three, which means that it\n"
                  "is possible that signatures using this key may be forged.\n"
                  "This is US-CERT Vulnerability Note VU#845620.\n"
                  "See https://www.kb.cert.org/vuls/id/845620 for more information.\n"
                  "Do you wish to continue?");
}

TEST_F(PublicKeyUpload, ALongKeyPathIsShortenedAndShortenedAgainOnResize)
{
    StartSshd();
    std::string folder = keys.path();
    for (int i = 0; i < 6; ++i) {
        folder += "/a-rather-long-folder-name-" + std::to_string(i);
        mkdir(folder.c_str(), 0700);
    }
    std::string key = folder + "/k";
    twtest::ProcessResult made =
        twtest::RunProcess({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}, "", {});
    ASSERT_EQ(made.exitCode, 0);
    key += ".pub";
    QString first, wider;
    Run(key.c_str(), true, "upload_long_path", [&](SSH2::UploadPublicKeyDialog* dialog) {
        first = dialog->pKeyPath->text();
        dialog->resize(dialog->width() + 300, dialog->height());
        QApplication::processEvents();
        wider = dialog->pKeyPath->text();
    });
    EXPECT_TRUE(first.contains("...")) << first.toStdString();
    EXPECT_NE(first, wider);
    EXPECT_GT(wider.size(), first.size());
}

}  // namespace
