// Converting key files to OpenSSH format through the command's own dialogs:
// what ssh-keygen makes of the result, and every way the command ends.
#include "options/key_tools/convert_private_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPointer>
#include <QPushButton>

#include <memory>
#include <string>

#include "connection/dialogs/auth_dialogs.h"
#include "key_tool_support.h"
#include "screenshot_support.h"

namespace {

using keytools::ModalScript;

ModalScript::Step Passphrase(const std::string& text)
{
    return [text](QDialog* dialog) {
        auto* prompt = qobject_cast<PassphraseDialog*>(dialog);
        if (!prompt) {
            ADD_FAILURE() << "expected the passphrase dialog, got " << dialog->metaObject()->className();
            dialog->reject();
            return;
        }
        keytools::Type(prompt->passphraseEdit, text);
        QPointer<QDialog> later = dialog;
        twtest::Later([later] {
            if (later)
                QMetaObject::invokeMethod(later, "accept");
        });
    };
}

std::string OwnKey(const std::string& path, const char* type, int bits, const wchar_t* passphrase)
{
    std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey(type));
    EXPECT_TRUE(key->Generate(bits, nullptr));
    keytest::StoreRef store(SSH2::CreateKeyFileForFormat(SSH2::kFormatOwnPrivateKey, path.c_str()));
    store->SetAttribute("Comment", "\"converted key\"");
    EXPECT_TRUE(store->SavePrivateKey(key.get(), passphrase, "aes128-cbc"));
    return keytest::OpenSSHLine(key->GetPublicKey());
}

class ConvertTest : public ::testing::Test {
protected:
    keytools::HomeFolder home;
};

TEST_F(ConvertTest, KeysOfEveryTypeBecomeOpenSSHKeys)
{
    struct Case {
        const char* name;
        const char* type;
        int bits;
        const char* passphrase;
        const char* firstLine;  // of the written private file
    } const cases[] = {
        {"rsa", "ssh-rsa", 2048, "pw", "-----BEGIN RSA PRIVATE KEY-----"},
        {"rsa_plain", "ssh-rsa", 2048, "", "-----BEGIN RSA PRIVATE KEY-----"},
        {"ecdsa", "ecdsa-sha2-nistp384", 384, "pw", "-----BEGIN EC PRIVATE KEY-----"},
        {"dsa", "ssh-dss", 1024, "pw", "-----BEGIN DSA PRIVATE KEY-----"},
        {"ed25519", "ssh-ed25519", 256, "pw", "-----BEGIN OPENSSH PRIVATE KEY-----"},
        {"ppk", nullptr, 2048, "pw", "-----BEGIN RSA PRIVATE KEY-----"},
    };
    const std::string pass = home.dir().Write("pw.pass", "pw");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = home.Ssh() + "/" + c.name + (c.type ? ".key" : ".ppk");
        const std::string target = home.Ssh() + "/" + c.name + "_openssh";
        std::string expected;
        if (c.type) {
            expected = OwnKey(source, c.type, c.bits, keytest::Wide(c.passphrase).c_str());
        } else {
            ASSERT_EQ(keytest::RunTool({"puttygen", "-t", "rsa", "-b", "2048", "--new-passphrase", pass, "--ppk-param", "version=2", "-o", source})
                          .exitCode,
                      0);
            expected = keytest::PuttygenPublic(source, "pw", home.dir().path());
        }
        std::vector<ModalScript::Step> steps = {keytools::ChooseFile(source)};
        if (*c.passphrase) {
            steps.push_back(Passphrase("wrong"));  // only asked again
            steps.push_back(Passphrase(c.passphrase));
        }
        steps.push_back(keytools::ChooseFile(target));
        ModalScript script(steps);
        SSH2::ConvertPrivateKeyToOpenSSH(nullptr);
        EXPECT_EQ(script.done(), steps.size());
        EXPECT_TRUE(script.boxes.empty()) << script.boxes.front();
        EXPECT_EQ(script.unexpected, 0);
        EXPECT_EQ(keytest::FileMode(target), 0600);
        const std::string text = twtest::ReadFileContents(target);
        EXPECT_EQ(text.substr(0, text.find('\n')), c.firstLine);
        EXPECT_EQ(keytest::KeygenPublic(target, c.passphrase), expected);
        if (*c.passphrase) {
            EXPECT_NE(keytest::RunTool({"ssh-keygen", "-y", "-P", "", "-f", target}).exitCode, 0);
        }
        twtest::ProcessResult l = keytest::RunTool({"ssh-keygen", "-l", "-f", target + ".pub"});
        EXPECT_EQ(l.exitCode, 0) << l.errors;
        EXPECT_EQ(keytest::TypeAndBlob(twtest::ReadFileContents(target + ".pub")), expected);
    }
}

TEST_F(ConvertTest, RefusalsAndTheOverwriteQuestion)
{
    const std::string ssh = home.Ssh();
    {
        // An SSH1 file is refused before any passphrase is asked.
        const std::string pass = home.dir().Write("pw.pass", "pw");
        const std::string ssh1 = ssh + "/ssh1_key";
        ASSERT_EQ(keytest::RunTool({"puttygen", "-t", "rsa1", "-b", "1024", "--new-passphrase", pass, "-o", ssh1})
                      .exitCode,
                  0);
        ModalScript script({keytools::ChooseFile(ssh1), script.Box(QMessageBox::Ok)});
        SSH2::ConvertPrivateKeyToOpenSSH(nullptr);
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0], "Could not convert the private key file:\n" + ssh1 +
                                       "\n\nThe specified file contains an SSH1 key.  Only SSH2 keys can be converted.");
        EXPECT_EQ(script.unexpected, 0);
    }
    const std::string source = ssh + "/plain.key";
    const std::string expected = OwnKey(source, "ssh-ed25519", 256, L"");
    {
        // No to the overwrite question asks for another name.
        const std::string taken = home.dir().Write(".ssh/taken", "old");
        const std::string other = ssh + "/other";
        ModalScript script({keytools::ChooseFile(source), keytools::ChooseFile(taken), script.Box(QMessageBox::No),
                            keytools::ChooseFile(other)});
        SSH2::ConvertPrivateKeyToOpenSSH(nullptr);
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0], taken + " already exists.\n\nDo you wish to overwrite this key?");
        EXPECT_EQ(twtest::ReadFileContents(taken), "old");
        EXPECT_EQ(keytest::KeygenPublic(other, ""), expected);
    }
    {
        // A public file that cannot be written leaves the private one.
        const std::string target = ssh + "/halfway";
        mkdir((target + ".pub").c_str(), 0700);
        ModalScript script({keytools::ChooseFile(source), keytools::ChooseFile(target), script.Box(QMessageBox::Yes),
                            script.Box(QMessageBox::Ok)});
        SSH2::ConvertPrivateKeyToOpenSSH(nullptr);
        ASSERT_EQ(script.boxes.size(), 2u);
        EXPECT_EQ(script.boxes[1].find("Failed to save key.\n"), 0u) << script.boxes[1];
        EXPECT_EQ(keytest::KeygenPublic(target, ""), expected);
    }
    {
        // A file that is no key.
        const std::string garbage = home.dir().Write("garbage", "no key here\n");
        ModalScript script({keytools::ChooseFile(garbage), script.Box(QMessageBox::Ok)});
        SSH2::ConvertPrivateKeyToOpenSSH(nullptr);
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].find("Could not load the private key file:\n  " + garbage + "\n\n"), 0u);
    }
    {
        // Cancel in the passphrase dialog ends the command.
        const std::string locked = ssh + "/locked.key";
        OwnKey(locked, "ssh-ed25519", 256, L"pw");
        ModalScript script({keytools::ChooseFile(locked), keytools::CancelDialog()});
        SSH2::ConvertPrivateKeyToOpenSSH(nullptr);
        EXPECT_TRUE(script.boxes.empty());
        EXPECT_EQ(script.unexpected, 0);
    }
}

TEST_F(ConvertTest, DISABLED_Screens)
{
    const std::string source = home.Ssh() + "/shot.key";
    OwnKey(source, "ssh-ed25519", 256, L"");
    const std::string taken = home.dir().Write(".ssh/taken", "old");
    ModalScript script({keytools::ChooseFile(source), keytools::ChooseFile(taken),
                        [](QDialog* box) {
                            twtest::SaveScreenshot(box, "convert_overwrite_question");
                            qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
                        },
                        keytools::CancelDialog()});
    SSH2::ConvertPrivateKeyToOpenSSH(nullptr);
}

TEST_F(ConvertTest, ScreensUnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("ConvertTest.DISABLED_Screens", {"convert_overwrite_question"});
}

}  // namespace
