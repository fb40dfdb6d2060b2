// The global "SSH2" page: identity file and fingerprints as ssh-keygen
// reports them, the change-passphrase button per key format, the wizard,
// the exponent-three question and what OK writes to the store.
#include "options/key_tools/global_public_key_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <memory>
#include <string>
#include <vector>

#include "config/ini_backend.h"
#include "config/model/config_folder.h"
#include "key_tool_support.h"
#include "ssh/settings/ssh2_global_config.h"
#include "options/key_tools/change_passphrase.h"

namespace {

using keytools::Child;
using keytools::Click;
using keytools::ModalScript;

std::vector<std::string> Lines(QWidget* page)
{
    std::vector<std::string> lines;
    auto* list = Child<QListWidget>(page, "plistFingerprint");
    for (int i = 0; i < list->count(); ++i)
        lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

// ssh-keygen's fingerprint of a file: MD5 as printed, SHA-256 from base64
// to colon-joined hex.
std::string KeygenFingerprint(const std::string& path, const char* kind)
{
    twtest::ProcessResult run = keytest::RunTool({"ssh-keygen", "-l", "-E", kind, "-f", path});
    std::string field = run.output.substr(run.output.find(' ') + 1);
    field = field.substr(0, field.find(' '));
    field = field.substr(field.find(':') + 1);
    if (std::string(kind) == "md5")
        return field;
    QByteArray digest = QByteArray::fromBase64(QByteArray::fromStdString(field));
    std::string hex;
    for (unsigned char c : digest) {
        char two[4];
        snprintf(two, sizeof two, "%02x", c);
        hex += (hex.empty() ? "" : ":") + std::string(two);
    }
    return hex;
}

// On the box's indicator: the rest of its row takes no click.
void ClickBox(QAbstractButton* box)
{
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

class GlobalPublicKeyPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleaseSSH2GlobalConfig();
        previous = SetIniFileStoreFactory(&folder.Factory());
        config = GetSSH2GlobalConfig();
        key = home.Ssh() + "/id_ed25519";
        ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}).exitCode, 0);
    }
    void TearDown() override
    {
        ReleaseSSH2GlobalConfig();
        SetIniFileStoreFactory(previous);
    }
    std::unique_ptr<SSH2::GlobalPublicKeyPage> MakePage()
    {
        auto page = std::make_unique<SSH2::GlobalPublicKeyPage>(config, 0);
        page->resize(460, 440);
        page->show();
        return page;
    }

    keytools::HomeFolder home;
    twtest::ConfigFolder folder;
    VIniFileStoreFactory* previous = nullptr;
    SSH2GlobalConfig* config = nullptr;
    std::string key;
};

TEST_F(GlobalPublicKeyPageTest, FieldsComeFromTheSettingsAndOkWritesThemAll)
{
    config->SetIdentityFilename(key.c_str());
    config->SetAddPrivateKeysToAgent(false);
    config->SetAgentForwardingEnabled(true);
    config->SetDeprecatedGssapiEnabled(false);
    config->SetCacheSessionPassword(true);
    SaveSSH2GlobalConfig();
    auto page = MakePage();
    EXPECT_EQ(Child<QLineEdit>(page.get(), "peditIdentityFile")->text().toStdString(), key);
    EXPECT_TRUE(Child<QRadioButton>(page.get(), "pradioUseIdentity")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(page.get(), "pradioUseCertificate")->isVisible());
    EXPECT_FALSE(Child<QCheckBox>(page.get(), "pchkAddPrivateKeysToAgent")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(page.get(), "pchkEnableAgentForwarding")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(page.get(), "pchkCacheSessionPassword")->isChecked());
    const std::string other = home.Ssh() + "/id_other";
    Child<QLineEdit>(page.get(), "peditIdentityFile")->setText(QString::fromStdString(other));
    for (const char* name : {"pchkAddPrivateKeysToAgent", "pchkEnableAgentForwarding", "pchkEnableDeprecatedGssapi",
                             "pchkCacheSessionPassword"})
        ClickBox(Child<QCheckBox>(page.get(), name));
    ASSERT_TRUE(page->UpdateData());
    SaveSSH2GlobalConfig();
    const std::string ini = folder.Read("Global.ini");
    for (const std::string& line :
         {std::string("S:\"Identity Filename V2\"=") + other, std::string("D:\"Public Key Type\"=00000000"),
          std::string("D:\"Add Private Keys To Agent\"=00000001"), std::string("D:\"Enable Agent Forwarding\"=00000000"),
          std::string("D:\"Enable Deprecated Gssapi\"=00000001"), std::string("D:\"Cache Session Password\"=00000000")})
        EXPECT_NE(ini.find(line + "\n"), std::string::npos) << line << "\n" << ini;
}

TEST_F(GlobalPublicKeyPageTest, FingerprintsAreThoseSshKeygenPrints)
{
    config->SetIdentityFilename((key + ".pub").c_str());
    auto page = MakePage();
    EXPECT_EQ(Lines(page.get()), (std::vector<std::string>{"SHA-2: " + KeygenFingerprint(key, "sha256"),
                                                           "SHA-1: " + Lines(page.get()).at(1).substr(7),
                                                           "MD5: " + KeygenFingerprint(key, "md5")}));
    EXPECT_EQ(Lines(page.get()).at(1).size(), 7u + 59u);
    // A missing file: the three lines without values; an empty path: none.
    Child<QLineEdit>(page.get(), "peditIdentityFile")->setText(QString::fromStdString(home.Ssh() + "/missing"));
    EXPECT_EQ(Lines(page.get()), (std::vector<std::string>{"SHA-2: ", "SHA-1: ", "MD5: "}));
    Child<QLineEdit>(page.get(), "peditIdentityFile")->clear();
    EXPECT_TRUE(Lines(page.get()).empty());
    ModalScript script({});
    EXPECT_TRUE(page->UpdateData());
    EXPECT_EQ(script.unexpected, 0);
}

TEST_F(GlobalPublicKeyPageTest, ChangePassphraseFollowsTheKeyFormat)
{
    const std::string pem = home.Ssh() + "/id_pem";
    ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-m", "PEM", "-N", "", "-f", pem})
                  .exitCode,
              0);
    const std::string ppk = home.Ssh() + "/id.ppk";
    ASSERT_EQ(keytest::RunTool({"puttygen", key, "-O", "private", "-o", ppk}).exitCode, 0);
    struct Case {
        const char* name;
        std::string path;
        bool enabled;
    } cases[] = {
        {"openssh_key_v1", key, true},
        {"pem", pem, true},
        {"public_key", key + ".pub", false},
        {"ppk", ppk, false},
        {"missing", home.Ssh() + "/none", false},
    };
    auto page = MakePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child<QLineEdit>(page.get(), "peditIdentityFile")->setText(QString::fromStdString(c.path));
        EXPECT_EQ(Child<QPushButton>(page.get(), "pbtnChangePassphrase")->isEnabled(), c.enabled);
    }
    // The change acts on the file the edit names, its variables expanded.
    setenv("TW_GLOBAL_KEY_DIR", home.Ssh().c_str(), 1);
    Child<QLineEdit>(page.get(), "peditIdentityFile")->setText("%TW_GLOBAL_KEY_DIR%/id_ed25519");
    std::string shownPath;
    ModalScript script({[&](QDialog* dialog) {
        auto* change = qobject_cast<SSH2::ChangePassphraseDialog*>(dialog);
        ASSERT_TRUE(change);
        shownPath = change->plabelPathToIdentityFilename->toolTip().toStdString();
        if (shownPath.empty())
            shownPath = change->plabelPathToIdentityFilename->text().toStdString();
        dialog->reject();
    }});
    Click(Child<QPushButton>(page.get(), "pbtnChangePassphrase"));
    EXPECT_EQ(script.done(), 1u);
    // The path as the dialog shows it, shortened in its middle, expanded.
    EXPECT_EQ(shownPath.find('%'), std::string::npos) << shownPath;
    EXPECT_EQ(shownPath.substr(0, 5), "/tmp/") << shownPath;
}

TEST_F(GlobalPublicKeyPageTest, CreateIdentityFilePutsTheNewKeyInTheEdit)
{
    auto page = MakePage();
    twtest::Later([] {
        auto* wizard = qobject_cast<SSH2::KeyGenWizard*>(QApplication::activeModalWidget());
        ASSERT_TRUE(wizard);
        keytools::Choices choices;
        choices.type = "Ed25519";
        EXPECT_TRUE(keytools::WalkToFinish(wizard, choices));
        keytools::PressFinish(wizard);
    });
    // The default name is the fixture's key: overwritten.
    twtest::MessageBoxWatch overwrite(QMessageBox::Yes);
    Click(Child<QPushButton>(page.get(), "pbtnCreateIdentity"));
    const std::string made = Child<QLineEdit>(page.get(), "peditIdentityFile")->text().toStdString();
    ASSERT_FALSE(made.empty());

    // ssh-keygen reads the public half the wizard wrote beside it.
    const std::string converted = home.File("made.openssh");
    ASSERT_EQ(keytest::RunTool({"sh", "-c", "ssh-keygen -i -f '" + made + ".pub' > '" + converted + "'"}).exitCode, 0);
    EXPECT_EQ(Lines(page.get()).at(2), "MD5: " + KeygenFingerprint(converted, "md5"));
}

TEST_F(GlobalPublicKeyPageTest, AWeakExponentAsksAndNoKeepsThePage)
{
    const std::string weak = home.File("weak");
    ASSERT_TRUE(keytools::MakeWeakRsaKey(weak));
    config->SetIdentityFilename(key.c_str());
    auto page = MakePage();
    Child<QLineEdit>(page.get(), "peditIdentityFile")->setText(QString::fromStdString(weak));
    {
        ModalScript script({script.Box(QMessageBox::No)});
        EXPECT_FALSE(page->UpdateData());
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0], "The key being used for authentication from the file:\n " + weak +
                                       "\nhas a public exponent of three, which means that it\nis possible that "
                                       "signatures using this key may be forged.\nThis is US-CERT Vulnerability Note "
                                       "VU#845620.\nSee https://www.kb.cert.org/vuls/id/845620 for more "
                                       "information.\nDo you wish to continue?");
        EXPECT_EQ(std::string(config->GetIdentityFilename().GetString()), key);
    }
    {
        ModalScript script({script.Box(QMessageBox::Yes)});
        EXPECT_TRUE(page->UpdateData());
        EXPECT_EQ(std::string(config->GetIdentityFilename().GetString()), weak);
    }
    // Without allowing an empty path, an empty one is refused.
    ModalScript refused({refused.Box(QMessageBox::Ok)});
    EXPECT_FALSE(SSH2::ConfirmPublicKeySource(page.get(), true, "", false));
    EXPECT_EQ(refused.boxes,
              (std::vector<std::string>{"Please specify a public key file path or create a new public key."}));
}

TEST_F(GlobalPublicKeyPageTest, TheStoreTypeShowsNoRadioUntilTheIdentityIsChosen)
{
    config->SetPublicKeyType(1);
    config->SetIdentityFilename(key.c_str());
    auto page = MakePage();
    EXPECT_FALSE(Child<QRadioButton>(page.get(), "pradioUseIdentity")->isChecked());
    for (const char* name : {"peditIdentityFile", "pbtnBrowse", "pbtnCreateIdentity", "plistFingerprint",
                             "pbtnChangePassphrase"})
        EXPECT_FALSE(Child<QWidget>(page.get(), name)->isEnabled()) << name;
    ClickBox(Child<QRadioButton>(page.get(), "pradioUseIdentity"));
    for (const char* name : {"peditIdentityFile", "pbtnBrowse", "pbtnCreateIdentity", "plistFingerprint",
                             "pbtnChangePassphrase"})
        EXPECT_TRUE(Child<QWidget>(page.get(), name)->isEnabled()) << name;
    ASSERT_TRUE(page->UpdateData());
    EXPECT_EQ(config->GetPublicKeyType(), 0);
}

}  // namespace
