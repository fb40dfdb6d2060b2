// Changing the passphrase of key files made by ssh-keygen, puttygen and the
// wizard's own format: the file keeps its format, its attributes and its
// mode, and every refusal is shown as the user meets it.
#include "options/key_tools/change_passphrase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <string>

#include "foundation/text/base64.h"
#include "key_tool_support.h"
#include "screenshot_support.h"

namespace {

using keytools::ModalScript;

// The change dialog answered: fields checked empty, then typed and OK (or Cancel).
ModalScript::Step Answer(const std::string& current, const std::string& fresh, const std::string& confirm,
                         bool cancel = false)
{
    // Captures copies of the strings, because the step runs long after the call that made it. It
    // also runs for a dialog shown again after a refusal, so the checks for empty fields cover
    // that case too.
    return [=](QDialog* dialog) {
        auto* change = qobject_cast<SSH2::ChangePassphraseDialog*>(dialog);
        if (!change) {
            ADD_FAILURE() << "expected the change dialog, got " << dialog->metaObject()->className();
            dialog->reject();
            return;
        }
        EXPECT_TRUE(change->peditCurrentPassphrase->text().isEmpty());
        EXPECT_TRUE(change->peditNewPassphrase->text().isEmpty());
        EXPECT_EQ(change->peditCurrentPassphrase->echoMode(), QLineEdit::Password);
        keytools::Type(change->peditCurrentPassphrase, current);
        keytools::Type(change->peditNewPassphrase, fresh);
        keytools::Type(change->peditNewPassphraseConfirm, confirm);
        QDialogButtonBox::StandardButton press = cancel ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok;
        // From the event loop: a box the click opens is answered by the script.
        QPointer<QPushButton> button = change->pboxOkCancel->button(press);
        // The guarded pointer turns null if the dialog is destroyed before this runs, and the
        // click is then skipped.
        twtest::Later([button] {
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
        });
    };
}

// After a refused pair the dialog stays: type the new fields again.
ModalScript::Step RetypeNew(SSH2::ChangePassphraseDialog** seen, std::string* shown, const std::string& fresh)
{
    // The seen and shown pointers are written when the step and its follow-up run, so the caller's
    // variables must live until RunChange has returned.
    return [seen, shown, fresh](QDialog* box) {
        ASSERT_TRUE(qobject_cast<QMessageBox*>(box));
        QMessageBox* message = qobject_cast<QMessageBox*>(box);
        *shown = keytools::Shown(message->text());
        // Once the box is gone the same dialog is active again.
        auto retype = std::make_shared<std::function<void()>>();
        *retype = [seen, fresh, retype] {
            // While the message box is still the active modal widget the cast gives null, and the
            // function posts itself again. It holds a shared pointer to itself for this, and
            // emptying it at the end breaks that cycle.
            auto* change = qobject_cast<SSH2::ChangePassphraseDialog*>(QApplication::activeModalWidget());
            if (!change) {
                twtest::Later(*retype, 10);
                return;
            }
            *seen = change;
            // The refusal puts the focus on the first new field. The current passphrase is not
            // typed again, so the one from the first attempt has to be still there for the change
            // to succeed.
            EXPECT_EQ(change->focusWidget(), change->peditNewPassphrase);
            keytools::Type(change->peditNewPassphrase, fresh);
            keytools::Type(change->peditNewPassphraseConfirm, fresh);
            QTest::mouseClick(change->pboxOkCancel->button(QDialogButtonBox::Ok), Qt::LeftButton);
            *retype = nullptr;
        };
        // Posted before the click, so the follow-up is already waiting when the box closes and the
        // change dialog takes over again.
        twtest::Later(*retype, 10);
        message->button(QMessageBox::Ok)->click();
    };
}

// The bytes between the armour lines, header lines left out, decoded.
std::string ArmouredBody(const std::string& path)
{
    std::string text = twtest::ReadFileContents(path), base64;
    // Starts after the opening armour line. Text without any line end gives npos + 1, which wraps
    // to 0, so reading then starts at the beginning.
    size_t at = text.find('\n') + 1;
    bool header = true;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        // A last line without a line end moves the position to the end of the text, which ends the
        // loop.
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // PEM style files end with five dashes before END, the SSH2 style with four dashes and a
        // space.
        if (line.find("-----END") == 0 || line.find("---- END") == 0)
            break;
        // Base64 has no colon, so a line with one before the body is a header such as "Comment:
        // ...". The empty line that ends PEM headers is skipped as well. After the first body line
        // this test no longer applies.
        if (header && (line.find(':') != std::string::npos || line.empty()))
            continue;
        header = false;
        base64 += line;
    }
    // Decoded data is shorter than its base64 text, so this is room enough; the extra 4 keep the
    // buffer from being empty when there is no body. The length goes in as the capacity and comes
    // back as the number of bytes decoded.
    std::vector<unsigned char> bytes(base64.size() + 4);
    unsigned length = unsigned(bytes.size());
    if (!Base64Decode(bytes.data(), &length, VString(base64.c_str())))
        return std::string();
    // The length is passed explicitly because the decoded bytes may include zeros.
    return std::string(reinterpret_cast<char*>(bytes.data()), length);
}

// False covers a file that cannot be read as a key as well as a wrong passphrase. A false for the
// old passphrase therefore means something only next to a true for the new one.
bool OpensWith(const std::string& path, const std::string& passphrase)
{
    VReportMessageParams error;
    VUnknownPointer<SSH2::KeyStore> store(SSH2::OpenKeyFile(path.c_str(), error, false));
    if (!store || !store->MoveNext())
        return false;
    std::unique_ptr<SSH2::PrivateKey> key(store->GetPrivateKey(keytest::Wide(passphrase).c_str()));
    return key != nullptr;
}

// Gives an empty string when the file cannot be opened as a key store.
std::string Comment(const std::string& path)
{
    keytest::StoreRef store(keytest::Open(path));
    VStringI comment;
    if (store)
        store->GetAttribute("Comment", &comment);
    return comment.GetString();
}

// Opens modal dialogs, so the caller must have its ModalScript in place first; without one nothing
// would answer them.
void RunChange(const std::string& path)
{
    VUnknownPointer<SSH2::ChangePassphraseUI> ui(new SSH2::ChangePassphraseUI(path.c_str(), nullptr));
    ui->Run();
}

class ChangePassphraseTest : public ::testing::Test {
protected:
    // An own-format key written through the library with "oldpw".
    std::string OwnFormatKey(const std::string& name)
    {
        // The type, the passphrase and the cipher are fixed here, and the tests rely on them:
        // "oldpw" is typed as the current passphrase, and the format table expects aes128-cbc for
        // this file.
        std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey("ecdsa-sha2-nistp256"));
        EXPECT_TRUE(key->Generate(256, nullptr));
        const std::string path = home.Ssh() + "/" + name;
        keytest::StoreRef store(SSH2::CreateKeyFileForFormat(SSH2::kFormatOwnPrivateKey, path.c_str()));
        store->SetAttribute("Comment", "\"own key\"");
        store->SetAttribute("Subject", "tester");
        EXPECT_TRUE(store->SavePrivateKey(key.get(), L"oldpw", "aes128-cbc"));
        return path;
    }

    keytools::HomeFolder home;
};

TEST_F(ChangePassphraseTest, EveryFormatKeepsItselfUnderTheNewPassphrase)
{
    const std::string ssh = home.Ssh();
    // puttygen takes the passphrase from a file, not from its command line.
    const std::string pass = home.dir().Write("old.pass", "oldpw");
    // An empty command line means that OwnFormatKey makes the file. A null cipher field skips the
    // matching check further down.
    struct Case {
        const char* name;
        std::vector<std::string> make;  // the reference tool's command line
        bool keygenReads;               // ssh-keygen checks the result
        const char* cipherInBody;       // the cipher name the body names, or null
        const char* pemCipher;          // the DEK-Info cipher, or null
    } const cases[] = {
        {"openssh_v1", {"ssh-keygen", "-q", "-t", "ed25519", "-N", "oldpw", "-C", "made by keygen", "-f", ssh + "/openssh_v1"},
         true, "aes256-cbc", nullptr},
        {"pem", {"ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-m", "PEM", "-N", "oldpw", "-f", ssh + "/pem"}, true,
         nullptr, "AES-128-CBC"},
        {"own", {}, false, "aes128-cbc", nullptr},
        {"ssh1", {"puttygen", "-t", "rsa1", "-b", "1024", "-C", "made by puttygen", "--new-passphrase", pass, "-o",
                  ssh + "/ssh1"},
         false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ssh + "/" + c.name;
        if (c.make.empty()) {
            OwnFormatKey(c.name);
        } else {
            twtest::ProcessResult made = keytest::RunTool(c.make);
            ASSERT_EQ(made.exitCode, 0) << made.errors;
        }
        // Replaces any public file the tool made with text that is no key, so that a rewrite
        // during the change would show.
        const std::string pub = home.dir().Write(std::string(".ssh/") + c.name + ".pub", "untouched public file\n", 0644);
        // Read after the public file was replaced, so that this reading and the one after the
        // change are made with the same files in place.
        const std::string comment = Comment(path);
        // There is one step only. Any further window would be rejected, and a message box among
        // them would leave its text in boxes.
        ModalScript script({Answer("oldpw", "newpw", "newpw")});
        RunChange(path);
        EXPECT_EQ(script.done(), 1u);
        // The streamed message is evaluated only if the check fails, and boxes then has a first
        // entry.
        EXPECT_TRUE(script.boxes.empty()) << script.boxes.front();
        EXPECT_EQ(keytest::FileMode(path), 0600);
        EXPECT_EQ(twtest::ReadFileContents(pub), "untouched public file\n");
        EXPECT_EQ(Comment(path), comment);
        EXPECT_TRUE(OpensWith(path, "newpw"));
        EXPECT_FALSE(OpensWith(path, "oldpw"));
        if (c.keygenReads) {
            EXPECT_EQ(keytest::RunTool({"ssh-keygen", "-y", "-P", "newpw", "-f", path}).exitCode, 0);
            EXPECT_NE(keytest::RunTool({"ssh-keygen", "-y", "-P", "oldpw", "-f", path}).exitCode, 0);
        }
        const std::string text = twtest::ReadFileContents(path);
        // The cipher name is readable only after the base64 is decoded; searching the file's text
        // would not find it.
        if (c.cipherInBody) {
            EXPECT_NE(ArmouredBody(path).find(c.cipherInBody), std::string::npos);
        }
        // Here the cipher stands in a plain header line, so the undecoded text is searched.
        if (c.pemCipher) {
            EXPECT_NE(text.find(std::string("DEK-Info: ") + c.pemCipher), std::string::npos) << text;
        }
        if (std::string(c.name) == "ssh1") {
            // Still an SSH1 key file (the writer gives the own SSH1 layout).
            keytest::StoreRef store(keytest::Open(path));
            VStringI protocol;
            EXPECT_TRUE(store->GetAttribute("Protocol", &protocol));
            EXPECT_EQ(protocol, VString("SSH1"));
        }
    }
}

TEST_F(ChangePassphraseTest, PathsAndEmptyPassphrases)
{
    const std::string path = home.Ssh() + "/plain";
    ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path}).exitCode, 0);
    {
        // The public file's name in capitals works on the private file.
        ModalScript script({Answer("", "second", "second")});
        // Only "plain" and "plain.pub" were made, so the name has to be mapped to the private file
        // whatever the case of its ending.
        RunChange(path + ".PUB");
        EXPECT_TRUE(script.boxes.empty());
        EXPECT_EQ(keytest::RunTool({"ssh-keygen", "-y", "-P", "second", "-f", path}).exitCode, 0);
    }
    {
        // An empty new passphrase leaves the key unencrypted.
        ModalScript script({Answer("second", "", "")});
        RunChange(path);
        EXPECT_TRUE(script.boxes.empty());
        // Checked by the library and by ssh-keygen, which with an empty -P would fail on a key
        // that is still encrypted.
        keytest::StoreRef store(keytest::Open(path));
        EXPECT_FALSE(store->IsEncrypted());
        EXPECT_EQ(keytest::RunTool({"ssh-keygen", "-y", "-P", "", "-f", path}).exitCode, 0);
    }
}

TEST_F(ChangePassphraseTest, RefusalsAndCancel)
{
    const std::string path = OwnFormatKey("refusals");
    const std::string before = twtest::ReadFileContents(path);
    {
        // A wrong current passphrase: the message, then the dialog again, empty.
        ModalScript script({Answer("wrong", "newpw", "newpw"), script.Box(QMessageBox::Ok), Answer("", "", "", true)});
        RunChange(path);
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0],
                  "The old passphrase is incorrect. Please reenter your passphrase.\n"
                  "Letters in passphrase must be entered using the correct case.\n"
                  "Make sure the Caps Lock key is not on.");
        EXPECT_EQ(script.done(), 3u);
        EXPECT_EQ(script.unexpected, 0);
        EXPECT_EQ(twtest::ReadFileContents(path), before);
    }
    {
        // Different new fields keep the dialog; Cancel ends without a word.
        SSH2::ChangePassphraseDialog* kept = nullptr;
        std::string shown;
        // "one" and "two" differ, so the first OK brings up the message. RetypeNew then enters an
        // empty pair, which matches, and the key loses its passphrase.
        ModalScript script({Answer("oldpw", "one", "two"), RetypeNew(&kept, &shown, "")});
        // The retyped pair matches (both empty): the change goes through.
        RunChange(path);
        EXPECT_TRUE(kept);
        EXPECT_EQ(shown, "The new passphrases do not match.  Please re-enter passphrases.");
        EXPECT_EQ(script.unexpected, 0);
        EXPECT_TRUE(OpensWith(path, ""));
    }
    {
        // The key has had no passphrase since the block above. Cancelling with "x" in both new
        // fields must leave it that way, without a message.
        ModalScript script({Answer("", "x", "x", true)});
        RunChange(path);
        EXPECT_TRUE(script.boxes.empty());
        EXPECT_EQ(script.unexpected, 0);
        EXPECT_TRUE(OpensWith(path, ""));
    }
    {
        const std::string garbage = home.dir().Write("garbage", "not a key\n");
        // The first window is already the message: a file that does not load never gets as far as
        // the change dialog.
        ModalScript script({script.Box(QMessageBox::Ok)});
        RunChange(garbage);
        ASSERT_EQ(script.boxes.size(), 1u);
        // Only the start is compared, since the reason follows the blank line.
        EXPECT_EQ(script.boxes[0].find("Could not load the private key file:\n  " + garbage + "\n\n"), 0u)
            << script.boxes[0];
    }
}

TEST_F(ChangePassphraseTest, AFailedWriteLeavesTheOldFileWhole)
{
    const std::string folder = home.Ssh() + "/locked";
    // A folder of its own, so that it can be locked without affecting the rest of ".ssh".
    mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/key";
    ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "oldpw", "-f", path}).exitCode, 0);
    const std::string before = twtest::ReadFileContents(path);
    // The superuser writes into any folder the mode forbids; an immutable
    // folder takes no new file from anyone.
    auto lock = [&](bool on) {
        if (geteuid() == 0)
            keytest::RunTool({"chattr", on ? "+i" : "-i", folder});
        else
            chmod(folder.c_str(), on ? 0500 : 0700);
    };
    // The folder is locked only once the change dialog is up. The file has been loaded by then, so
    // the save is what fails. Answer posts its click for later, which is after the lock.
    ModalScript script({[&](QDialog* dialog) {
                            lock(true);
                            Answer("oldpw", "newpw", "newpw")(dialog);
                        },
                        script.Box(QMessageBox::Ok)});
    RunChange(path);
    // Unlocked before the checks, because a failed ASSERT leaves the test at once, and the folder
    // could not be cleaned up while locked.
    lock(false);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].find("Could not save the private key file:\n" + path + "\n\n"), 0u) << script.boxes[0];
    // The file must be the same byte for byte, not merely still open with the old passphrase.
    EXPECT_EQ(twtest::ReadFileContents(path), before);
    EXPECT_EQ(keytest::RunTool({"ssh-keygen", "-y", "-P", "oldpw", "-f", path}).exitCode, 0);
}

TEST_F(ChangePassphraseTest, DISABLED_Screens)
{
    // No such file exists; the dialog is only shown, never run, and the long path shows how the
    // layout copes with one.
    SSH2::ChangePassphraseDialog dialog((home.Ssh() + "/a/rather/long/path/to/the/identity/file/id_ed25519").c_str(),
                                        nullptr);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    keytools::Type(dialog.peditCurrentPassphrase, "secret");
    twtest::SaveScreenshot(&dialog, "change_passphrase");
}

TEST_F(ChangePassphraseTest, ScreensUnderXvfb)
{
    // Starts the disabled test above by name; the list names the picture it saves, so both strings
    // have to follow any change there.
    twtest::RunScreenshotsUnderXvfb("ChangePassphraseTest.DISABLED_Screens", {"change_passphrase"});
}

}  // namespace
