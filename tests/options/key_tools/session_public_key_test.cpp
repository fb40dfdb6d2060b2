// A session's public-key settings: which scope's identity is shown and
// written, the key file's fingerprints and the tools it enables, the check
// of an empty identity, and the SSH1 dialog.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include "connection/connection_test_support.h"
#include "key_tool_support.h"
#include "protocols/ssh2/ssh2_config.h"
#include "screenshot_support.h"
#include "support/process.h"
#include "widgets/widget_test_support.h"
#include "options/key_tools/session_public_key.h"
#include "options/ssh2_panels/ssh2_plugin_base.h"

namespace {

// Takes the place of the upload service: it keeps the path of each request and starts no login. A
// test can therefore press Upload, or answer Yes to the upload question, and then read what was
// asked for.
class RecordingUploader : public SSH2::IUploadPublicKey {
public:
    // A null path is kept as an empty string, because building a std::string from a null pointer
    // is undefined.
    void UploadPublicKey(const char* keyFilePath, bool, QWidget*) override { calls.push_back(keyFilePath ? keyFilePath : ""); }
    std::vector<std::string> calls;
};

// Lets ssh-keygen work out the fingerprint, so the expected text doesn't come from the code under
// test. The result is the bare value without the hash name, or an empty string if the output has
// no colon.
std::string Fingerprint(const std::string& path, const char* hash)
{
    twtest::ProcessResult r = twtest::RunProcess({"ssh-keygen", "-l", "-E", hash, "-f", path}, "", {});
    // "256 MD5:aa:bb... comment (ED25519)"
    std::string out = r.output;
    // The first colon ends the hash name, and the space is searched for from there, so the colons
    // inside an MD5 value are kept. In "256 MD5:aa:bb c" the colon is at 7 and the space at 13,
    // and substr(8, 5) gives "aa:bb".
    size_t colon = out.find(':');
    size_t end = out.find(' ', colon);
    return colon == std::string::npos ? "" : out.substr(colon + 1, end - colon - 1);
}

// Gives each test its own home folder, a loaded session and a fresh Ed25519 key pair. The dialogs
// take config as a raw pointer, and the tests read their results back from it after the dialog has
// closed.
class SessionPublicKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = saved.Load(22, "alice");
        key = home.File(".ssh/id_test");
        // The -N argument passes the passphrase on the command line, so ssh-keygen doesn't stop to
        // ask for one. It writes the private key to the path after -f and the public half beside
        // it with ".pub" added, which the fingerprint test reads.
        twtest::ProcessResult made =
            twtest::RunProcess({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "test", "-f", key}, "", {});
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its key file.
        ASSERT_EQ(made.exitCode, 0) << made.errors;
    }
    keytools::HomeFolder home;
    conntest::SavedSession saved;
    SFTPConfig* config = nullptr;
    std::string key;
    RecordingUploader uploader;
};

// One path field serves both scopes, so each switch has to store the typed text in the scope being
// left before it loads the other. The test types into both, goes back to the session, cancels, and
// then reads both settings.
TEST_F(SessionPublicKey, SwitchingScopeShowsEachScopesFileAndWritesTheOneLeft)
{
    config->SetUsesGlobalPublicKey(false);
    config->SetIdentityFilename("/keys/session");
    config->SetGlobalIdentityFilename("/keys/global");
    {
        SSH2::AuthPublicKeyPropertiesDialog dialog(config, &uploader, nullptr);
        SSH2::SessionPublicKeyPlugin* p = dialog.GetPanel();
        dialog.show();
        EXPECT_TRUE(p->pradioUseSession->isChecked());
        EXPECT_EQ(p->peditIdentityFilename->text(), "/keys/session");
        EXPECT_EQ(p->pgroupSessionSettings->title(), "Session &settings");
        twtest::SaveScreenshot(&dialog, "public_key_properties_session");
        keytools::Type(p->peditIdentityFilename, "/keys/session-typed");
        // Here "/keys/session-typed" has to go to the session's setting before the field takes
        // "/keys/global".
        p->pradioUseGlobal->click();
        EXPECT_EQ(p->peditIdentityFilename->text(), "/keys/global");
        EXPECT_EQ(p->pgroupSessionSettings->title(), "Global &settings");
        twtest::SaveScreenshot(&dialog, "public_key_properties_global");
        keytools::Type(p->peditIdentityFilename, "/keys/global-typed");
        p->pradioUseSession->click();
        EXPECT_EQ(p->peditIdentityFilename->text(), "/keys/session-typed");
        // Cancel keeps what the switches wrote.
        dialog.pboxOkCancel->button(QDialogButtonBox::Cancel)->click();
    }
    EXPECT_STREQ(config->GetIdentityFilename().GetString(), "/keys/session-typed");
    EXPECT_STREQ(config->GetGlobalIdentityFilename().GetString(), "/keys/global-typed");
    EXPECT_FALSE(config->UsesGlobalPublicKey());
}

TEST_F(SessionPublicKey, FingerprintsAndToolsFollowTheFile)
{
    // The expected state for one path: the number of fingerprint rows and whether each button is
    // enabled. A public file has fingerprints but no passphrase to change. A missing file still
    // allows the upload button, which is off only for the empty path.
    struct Case {
        const char* name;
        std::string path;
        int lines;
        bool upload;
        bool changePassphrase;
    } cases[] = {
        {"private", key, 3, true, true},
        {"public", key + ".pub", 3, true, false},
        // Path variables name the same file.
        {"home_variable", "%HOME%/.ssh/id_test", 3, true, true},
        {"missing", home.File("none"), 0, true, false},
        {"empty", "", 0, false, false},
    };
    config->SetUsesGlobalPublicKey(false);
    // The dialog is built anew for each path, but the uploader is shared. Its calls add up over
    // the cases, and back() is the newest one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->SetIdentityFilename(c.path.c_str());
        SSH2::AuthPublicKeyPropertiesDialog dialog(config, &uploader, nullptr);
        SSH2::SessionPublicKeyPlugin* p = dialog.GetPanel();
        ASSERT_EQ(p->plistFingerprint->count(), c.lines);
        if (c.lines == 3) {
            EXPECT_TRUE(p->plistFingerprint->item(0)->text().startsWith("SHA-2: "));
            EXPECT_TRUE(p->plistFingerprint->item(1)->text().startsWith("SHA-1: "));
            // The cases with three rows all name the same key pair, through its private file, its
            // public file or a variable, so one expected value fits them all.
            EXPECT_EQ(p->plistFingerprint->item(2)->text().toStdString(), "MD5: " + Fingerprint(key, "md5"));
        }
        EXPECT_EQ(p->pbtnPublicKeyUpload->isEnabled(), c.upload);
        EXPECT_EQ(p->pbtnChangePassphrase->isEnabled(), c.changePassphrase);
        if (c.upload) {
            p->pbtnPublicKeyUpload->click();
            // back() on an empty vector is undefined, so the test has to stop here if the click
            // sent nothing.
            ASSERT_FALSE(uploader.calls.empty());
            // A path without a percent sign shows that "%HOME%" was replaced before the uploader
            // got it.
            EXPECT_EQ(uploader.calls.back().find('%'), std::string::npos) << uploader.calls.back();
        }
        if (std::string(c.name) == "private") {
            dialog.show();
            twtest::SaveScreenshot(&dialog, "public_key_properties_fingerprints");
        }
    }
}

TEST_F(SessionPublicKey, OkWithAnEmptyIdentityAsksForOneAndStays)
{
    config->SetUsesGlobalPublicKey(false);
    config->SetIdentityFilename("");
    SSH2::AuthPublicKeyPropertiesDialog dialog(config, &uploader, nullptr);
    dialog.show();
    // The watch has to exist before the click: the message box opens during it and would otherwise
    // wait for an answer.
    twtest::MessageBoxWatch boxes(QMessageBox::Ok);
    dialog.pboxOkCancel->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(boxes.seen().text.trimmed().toStdString(), "Please specify a public key file path or create a new public key.");
    EXPECT_TRUE(dialog.isVisible());

    SSH2::SessionPublicKeyPlugin* p = dialog.GetPanel();
    // The dialog that refused is used again, to show that it accepts a path afterwards and saves
    // it.
    keytools::Type(p->peditIdentityFilename, key);
    dialog.pboxOkCancel->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_STREQ(config->GetIdentityFilename().GetString(), key.c_str());
}

// Builds a key whose public exponent is three and presses OK twice. The answer No leaves the
// dialog open, and Yes closes it and saves the path.
TEST_F(SessionPublicKey, AnExponentThreeKeyAsksAndNoKeepsTheDialogOpen)
{
    std::string pem = home.File("weak.pem");
    // openssl makes this key because ssh-keygen has no option for choosing the exponent.
    twtest::ProcessResult made = twtest::RunProcess(
        {"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-pkeyopt",
         "rsa_keygen_pubexp:3", "-out", pem},
        "", {});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    // ssh-keygen refuses a private key file that others can read, so the mode is set before -y
    // reads it.
    chmod(pem.c_str(), 0600);
    twtest::ProcessResult pub = twtest::RunProcess({"ssh-keygen", "-y", "-f", pem}, "", {});
    ASSERT_EQ(pub.exitCode, 0) << pub.errors;
    // From here on pem names the public file. The question and the saved setting are both compared
    // with that path, not with the private key's.
    pem = home.dir().Write("weak.pub", pub.output);
    config->SetUsesGlobalPublicKey(false);
    config->SetIdentityFilename(pem.c_str());
    SSH2::AuthPublicKeyPropertiesDialog dialog(config, &uploader, nullptr);
    dialog.show();
    // The answers are used in order: No for the first OK, Yes for the second.
    twtest::MessageBoxWatch boxes(std::vector<QMessageBox::StandardButton>{QMessageBox::No, QMessageBox::Yes});
    dialog.pboxOkCancel->button(QDialogButtonBox::Ok)->click();
    // The global page's question: the key is about to be used for logins.
    EXPECT_EQ(boxes.seen().text.toStdString(),
              "The key being used for authentication from the file:\n " + pem +
                  "\nhas a public exponent of three, which means that it\n"
                  "is possible that signatures using this key may be forged.\n"
                  "This is US-CERT Vulnerability Note VU#845620.\n"
                  "See https://www.kb.cert.org/vuls/id/845620 for more information.\n"
                  "Do you wish to continue?");
    EXPECT_TRUE(dialog.isVisible());
    // Changed behind the open dialog, so the last check can tell a real write from an old value.
    // OK has to put the dialog's own path back over "/keys/other".
    config->SetIdentityFilename("/keys/other");
    dialog.pboxOkCancel->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_STREQ(config->GetIdentityFilename().GetString(), pem.c_str());
}

// Follows one click on Create: the wizard writes the key files, a question offers the upload, and
// Yes passes the path to the uploader. The panel then shows the new file.
TEST_F(SessionPublicKey, CreateRunsTheWizardAndOffersTheUpload)
{
    config->SetUsesGlobalPublicKey(false);
    config->SetIdentityFilename("");
    SSH2::AuthPublicKeyPropertiesDialog dialog(config, &uploader, nullptr);
    dialog.show();
    std::string made = home.File(".ssh/created");
    std::string question;
    // One step for each dialog, in the order they open. The steps write to variables declared
    // above through references, so those have to outlive the script.
    keytools::ModalScript script({
        [&](QDialog* d) {
            auto* wizard = qobject_cast<SSH2::KeyGenWizard*>(d);
            // An ASSERT inside a lambda leaves only the lambda. The test body goes on, and the
            // checks after the click still run.
            ASSERT_TRUE(wizard);
            keytools::Choices choices;
            choices.type = "Ed25519";
            ASSERT_TRUE(keytools::WalkToFinish(wizard, choices));
            keytools::Type(keytools::Child<QLineEdit>(wizard, "peditPrivateKeyFilename"), made);
            keytools::Type(keytools::Child<QLineEdit>(wizard, "peditPublicKeyFilename"), made + ".pub");
            keytools::PressFinish(wizard);
        },
        [&](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            ASSERT_TRUE(box);
            question = keytools::Shown(box->text());
            box->button(QMessageBox::Yes)->click();
        },
    });
    // The wizard and the question both run inside this click, so the lines below see the finished
    // result.
    dialog.GetPanel()->pbtnCreateIdentityFile->click();
    EXPECT_EQ(script.unexpected, 0);
    EXPECT_EQ(dialog.GetPanel()->peditIdentityFilename->text().toStdString(), made);
    EXPECT_EQ(question, "Do you wish to upload the following key?\n\n" + made);
    // Exactly one request, and it names the private file and not the one ending in ".pub".
    EXPECT_EQ(uploader.calls, std::vector<std::string>{made});
    // The fingerprints of the new file appear without reopening the dialog.
    EXPECT_EQ(dialog.GetPanel()->plistFingerprint->count(), 3);
}

TEST_F(SessionPublicKey, TheRunnerOpensTheDialogOfTheProtocol)
{
    // Held here for the whole test, because the array below keeps only the raw pointer.
    VUnknownPointer<SSH2Config> ssh1(new SSH2Config(nullptr, nullptr, true));
    struct Case {
        ISSH2ConnectConfig* config;
        const char* dialog;
    } cases[] = {{config, "AuthPublicKeyPropertiesDialog"}, {ssh1.Get(), "SessionSSH1PublicKeyDialog"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        std::string seen;
        // The name is copied while the dialog exists. Without reject() the runner would go on
        // waiting in its modal loop. If no dialog opens, seen stays empty and the comparison after
        // the call fails.
        twtest::ModalWatch watch([&](QDialog* d) {
            seen = d->objectName().toStdString();
            if (seen == "SessionSSH1PublicKeyDialog") {
                EXPECT_EQ(d->parentWidget(), nullptr);
                twtest::SaveScreenshot(d, "public_key_properties_ssh1");
            }
            d->reject();
        });
        SSH2::RunPublicKeyPropertiesDialog(c.config, &uploader, nullptr);
        EXPECT_EQ(seen, c.dialog);
    }
}

}  // namespace
