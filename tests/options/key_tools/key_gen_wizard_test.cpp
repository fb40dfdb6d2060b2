// The key-generation wizard as a user meets it: its pages, the files it
// writes and what the reference tools make of them, its outcomes, and the
// background generation behind the moving bar.
#include "options/key_tools/key_gen_wizard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QProgressBar>

#include <memory>
#include <string>

#include "config/ini_backend.h"
#include "foundation/base/platform_utils.h"
#include "config/model/config_folder.h"
#include "key_tool_support.h"
#include "screenshot_support.h"
#include "tests/foundation/qt_test_loop.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/case_names.h"

namespace {

using keytools::Child;
using keytools::Choices;

// Surrounds a wizard with what it needs: a home folder for the key files and a sink that supplies
// the suggested path and records results and errors. Tests hold the wizard in a local variable, so
// it is destroyed before these members are.
class KeyGenWizardTest : public ::testing::Test {
protected:
    // Returns a wizard that is shown but not modal, so the test goes on and drives the pages
    // itself. Null for types offers RSA, Ed25519, ECDSA and DSA. The hostKey flag travels through
    // the sink, while ssh1 goes to the wizard directly.
    std::unique_ptr<SSH2::KeyGenWizard> Make(const std::string& keyPath, const char* types = nullptr,
                                             bool hostKey = false, bool ssh1 = false)
    {
        // Each call replaces the sink, so records from an earlier wizard do not carry over into
        // the next one's checks.
        sink = VUnknownPointer<keytools::RecordingSink>(new keytools::RecordingSink(keyPath, hostKey));
        std::unique_ptr<SSH2::KeyGenWizard> wizard(new SSH2::KeyGenWizard(
            sink.Get(), types ? types : "ssh-rsa,ssh-ed25519,ecdsa-sha2-nistp256,ssh-dss", ssh1, nullptr, nullptr));
        wizard->show();
        return wizard;
    }

    keytools::HomeFolder home;
    VUnknownPointer<keytools::RecordingSink> sink;
};

// One row of the round trip: the type and length chosen, the format and the
// passphrase.
struct RoundTrip {
    const char* type;
    int bits;
    // 0 is the wizard's own format, with an RFC 4716 public file. 1 and 2 are private files that
    // ssh-keygen opens itself, and of these 1 is the one expected to carry the comment inside.
    int format;
    // An empty string, not null, means no passphrase; the code tests its first character.
    const char* passphrase;
    const char* keygenType;  // as ssh-keygen -l names it
};

// Each row is generated through the pages, saved, and then read back by ssh-keygen and puttygen.
// The private and the public file must give the same type and blob, which shows that they belong
// together and that other programs understand them.
TEST_F(KeyGenWizardTest, WrittenKeysLoadInTheReferenceTools)
{
    // Ed25519 has no row with format 2, since the finish page does not show the legacy choice for
    // that type.
    const RoundTrip rows[] = {
        {"RSA", 2048, 0, "pw", "RSA"},         {"RSA", 2048, 1, "pw", "RSA"},
        {"RSA", 2048, 2, "pw", "RSA"},         {"ECDSA", 256, 0, "pw", "ECDSA"},
        {"ECDSA", 256, 1, "pw", "ECDSA"},      {"ECDSA", 256, 2, "pw", "ECDSA"},
        {"ECDSA", 384, 0, "pw", "ECDSA"},      {"ECDSA", 384, 1, "pw", "ECDSA"},
        {"ECDSA", 384, 2, "pw", "ECDSA"},      {"ECDSA", 521, 0, "pw", "ECDSA"},
        {"ECDSA", 521, 1, "pw", "ECDSA"},      {"ECDSA", 521, 2, "pw", "ECDSA"},
        {"Ed25519", 256, 0, "pw", "ED25519"},  {"Ed25519", 256, 1, "pw", "ED25519"},
        {"DSA", 1024, 0, "pw", "DSA"},         {"DSA", 1024, 1, "pw", "DSA"},
        {"DSA", 1024, 2, "pw", "DSA"},         {"RSA", 2048, 0, "", "RSA"},
        {"ECDSA", 256, 1, "", "ECDSA"},        {"Ed25519", 256, 1, "", "ED25519"},
        {"RSA", 2048, 2, "", "RSA"},
    };
    const std::string login = GetCurrentUserName().GetString();
    for (const RoundTrip& row : rows) {
        // The name is unique per row, so no overwrite question comes up on Finish. The row {"RSA",
        // 2048, 0, "pw"} gives RSA2048-f0-pw, and {"Ed25519", 256, 1, ""} gives
        // Ed25519256-f1-plain.
        const std::string name = std::string(row.type) + std::to_string(row.bits) + "-f" + std::to_string(row.format) +
                                 (*row.passphrase ? "-pw" : "-plain");
        SCOPED_TRACE(name);
        const std::string privatePath = home.Ssh() + "/" + name;
        const std::string publicPath = privatePath + ".pub";
        auto wizard = Make(privatePath);
        Choices choices;
        choices.type = row.type;
        choices.bits = row.bits;
        choices.passphrase = row.passphrase;
        // The walk includes the wait for the generated key, so a failure here leaves nothing to
        // save and ends the test.
        ASSERT_TRUE(keytools::WalkToFinish(wizard.get(), choices));
        keytools::ChooseFormat(wizard.get(), row.format);
        keytools::PressFinish(wizard.get());
        ASSERT_EQ(wizard->result(), QDialog::Accepted);
        EXPECT_EQ(keytest::FileMode(privatePath), 0600);

        // Must differ from the row's passphrase in both cases: "wrong" against "pw", and "x"
        // against the empty one.
        const std::string wrong = *row.passphrase ? "wrong" : "x";
        if (row.format != 0) {
            // Reduced to type and blob, because the comment at the end of a public line may differ
            // between tools and formats.
            const std::string pub = keytest::TypeAndBlob(twtest::ReadFileContents(publicPath));
            twtest::ProcessResult y = keytest::RunTool({"ssh-keygen", "-y", "-P", row.passphrase, "-f", privatePath});
            EXPECT_EQ(y.exitCode, 0) << y.errors;
            EXPECT_EQ(keytest::TypeAndBlob(y.output), pub);
            // Tried on encrypted keys alone: ssh-keygen opens an unencrypted file whatever -P
            // says, so a wrong passphrase would prove nothing there.
            if (*row.passphrase) {
                EXPECT_NE(keytest::RunTool({"ssh-keygen", "-y", "-P", wrong, "-f", privatePath}).exitCode, 0);
            }
            // ssh-keygen -y takes the comment from the private file, and the legacy format has no
            // place for one.
            if (row.format == 1) {
                EXPECT_NE(y.output.find(" " + keytools::UserAtHost()), std::string::npos) << y.output;
            }
            twtest::ProcessResult l = keytest::RunTool({"ssh-keygen", "-l", "-f", publicPath});
            // Position 0 means the line begins with the length, such as "2048 " for the first RSA
            // rows; finding it further on would not do.
            EXPECT_EQ(l.output.find(std::to_string(row.bits) + " "), 0u) << l.output;
            EXPECT_NE(l.output.find(" " + keytools::UserAtHost() + " (" + row.keygenType + ")"), std::string::npos)
                << l.output;
            EXPECT_EQ(keytest::PuttygenPublic(privatePath, row.passphrase, home.dir().path()), pub);
            continue;
        }
        // The own format: an RFC 4716 public file and our private file.
        const std::string text = twtest::ReadFileContents(publicPath);
        EXPECT_NE(text.find("Comment: \"" + keytools::UserAtHost() + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("Subject: " + login), std::string::npos) << text;
        EXPECT_NE(text.find("ModBitSize: " + std::to_string(row.bits)), std::string::npos) << text;
        twtest::ProcessResult i = keytest::RunTool({"ssh-keygen", "-i", "-m", "RFC4716", "-f", publicPath});
        EXPECT_EQ(i.exitCode, 0) << i.errors;
        // The own private format is unknown to the reference tools, so it is opened with the
        // program's reader and its public half is compared with what ssh-keygen -i makes of the
        // public file.
        keytest::StoreRef store(keytest::Open(privatePath));
        ASSERT_TRUE(store);
        std::unique_ptr<SSH2::PrivateKey> key(store->GetPrivateKey(keytest::Wide(row.passphrase).c_str()));
        ASSERT_TRUE(key);
        const std::string ours = keytest::OpenSSHLine(key->GetPublicKey());
        EXPECT_EQ(keytest::TypeAndBlob(i.output), ours);
        // puttygen refuses the file for its "ModBitSize" header; without that
        // line it reads the same key.
        const std::string noBits = home.dir().Write(
            name + ".nobits.pub", text.substr(0, text.find("ModBitSize:")) + text.substr(text.find("\n", text.find("ModBitSize:")) + 1));
        twtest::ProcessResult p = keytest::RunTool({"puttygen", noBits, "-O", "public-openssh", "-o", "/dev/stdout"});
        EXPECT_EQ(keytest::TypeAndBlob(p.output), ours) << p.errors;
        // Opened anew, so the successful unlock above cannot influence the answer. The refusal is
        // expected for the row without a passphrase too: there the file is asked for with "x" and
        // still has to give no key.
        keytest::StoreRef again(keytest::Open(privatePath));
        std::unique_ptr<SSH2::PrivateKey> refused(again->GetPrivateKey(keytest::Wide(wrong).c_str()));
        EXPECT_FALSE(refused);
    }
}

// With a single type there is nothing to choose, so the first Next goes from the intro straight to
// the comment page and the second to the length page.
TEST_F(KeyGenWizardTest, OneOfferedTypeHasNoTypePageAndKeepsItsLength)
{
    auto wizard = Make(home.Ssh() + "/one", "ssh-rsa");
    keytools::PressNext(wizard.get());
    EXPECT_TRUE(keytools::OnPage(wizard.get(), "PageCommentClass"));
    // Searched with findChild because null is the expected answer here: the combo box is not
    // created at all, rather than hidden.
    EXPECT_EQ(wizard->findChild<QComboBox*>("pcomboAlgorithm"), nullptr);
    keytools::PressNext(wizard.get());
    EXPECT_EQ(Child<QLineEdit>(wizard.get(), "peditKeyLength")->text(), "2048");
    EXPECT_EQ(wizard->GetKeyType(), VString("ssh-rsa"));
}

TEST_F(KeyGenWizardTest, TheTypeSetsTheLengthPage)
{
    struct Case {
        const char* type;
        const char* label;
        int length;
        // When this is false the edit's enabled state and text are not compared, so editEnabled
        // has no effect in the ECDSA row.
        bool editShown;
        bool editEnabled;
        bool comboShown;
    } const cases[] = {
        {"RSA", "Select the length of your key pair between 512 and 16384 bits.", 2048, true, true, false},
        {"DSA", "DSA keys must be 1024 bits in length.", 1024, true, false, false},
        {"Ed25519", "Ed25519 keys must be 256 bits in length.", 256, true, false, false},
        {"ECDSA", "Select the length of your key pair from 256, 384 or 521 bits.", 256, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto wizard = Make(home.Ssh() + "/len");
        keytools::PressNext(wizard.get());
        auto* combo = Child<QComboBox>(wizard.get(), "pcomboAlgorithm");
        EXPECT_EQ(combo->currentText(), "RSA");
        // Looked up by its text, so the case does not depend on the order in which the types are
        // listed.
        combo->setCurrentIndex(combo->findText(c.type));
        keytools::PressNext(wizard.get());
        // Read on the comment page, before the length page has been visited: leaving the type page
        // is what sets the length.
        EXPECT_EQ(wizard->GetKeyLength(), c.length);
        keytools::PressNext(wizard.get());
        EXPECT_EQ(Child<QLabel>(wizard.get(), "plabelKeyLength")->text(), c.label);
        auto* edit = Child<QLineEdit>(wizard.get(), "peditKeyLength");
        EXPECT_EQ(edit->isVisible(), c.editShown);
        if (c.editShown) {
            EXPECT_EQ(edit->isEnabled(), c.editEnabled);
            EXPECT_EQ(edit->text().toInt(), c.length);
        }
        EXPECT_EQ(Child<QComboBox>(wizard.get(), "pcomboEcdsaKeyLength")->isVisible(), c.comboShown);
        EXPECT_FALSE(Child<QLabel>(wizard.get(), "plabelMultiple64")->isVisible());
    }
    // Back on the type page, Next resets a length the user changed.
    auto wizard = Make(home.Ssh() + "/len");
    // Three steps lead from the intro over the type and comment pages to the length page, with RSA
    // still selected. After 4096 is typed, two steps back reach the type page, and the Next from
    // there puts 2048 back.
    keytools::PressNext(wizard.get());
    keytools::PressNext(wizard.get());
    keytools::PressNext(wizard.get());
    keytools::Type(Child<QLineEdit>(wizard.get(), "peditKeyLength"), "4096");
    wizard->back();
    wizard->back();
    keytools::PressNext(wizard.get());
    EXPECT_EQ(wizard->GetKeyLength(), 2048);
}

// Calls the check directly on one wizard, without visiting a page. The RSA rows sit on both sides
// of each limit: 511 and 16385 are refused, 512 and 16384 pass. For DSA 1000 is refused because
// 1000 / 64 is 15.625, while 1024 is 16 times 64. Ed25519 passes even with 7, as its length is not
// checked here.
TEST_F(KeyGenWizardTest, KeyLengthsAreCheckedPerType)
{
    const char* const rsa = "RSA keys must be between 512 and 16384 bits in length.";
    const char* const ecdsa = "ECDSA keys must be 256, 384, or 521 bits in length.";
    const char* const dsa = "DSA keys must be a multiple of 64 bits in length.";
    struct Case {
        const char* type;
        int bits;
        const char* refusal;  // null: accepted
    } const cases[] = {
        {"RSA", 511, rsa},    {"RSA", 512, nullptr},  {"RSA", 16384, nullptr}, {"RSA", 16385, rsa},
        {"ECDSA", 255, ecdsa}, {"ECDSA", 384, nullptr}, {"DSA", 1000, dsa},     {"DSA", 1024, nullptr},
        {"Ed25519", 7, nullptr},
    };
    auto wizard = Make(home.Ssh() + "/v");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.bits));
        // Finds the index by the displayed name: the wizard was given names such as ssh-rsa but
        // lists them as RSA.
        for (size_t i = 0; i < wizard->GetOfferedTypes().size(); ++i)
            if (wizard->GetOfferedTypes()[i] == VString(c.type))
                wizard->SetSelectedType(int(i));
        // Has to exist before the check runs, since a message box would otherwise wait for an
        // answer that does not come.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_EQ(wizard->ValidateKeyLength(c.bits), c.refusal == nullptr);
        // Gives a box that is still pending the chance to appear, so that "not shown" means
        // something for the accepted lengths.
        QApplication::processEvents();
        if (c.refusal)
            EXPECT_EQ(keytools::Shown(watch.seen()), c.refusal);
        else
            EXPECT_FALSE(watch.seen().shown);
    }
}

// A mismatch must keep the user on the page, empty both fields and put the focus in the first, so
// that both are typed again from the start.
TEST_F(KeyGenWizardTest, PassphrasesMustMatchAndTheCommentStartsAsUserAtHost)
{
    auto wizard = Make(home.Ssh() + "/pp");
    keytools::PressNext(wizard.get());
    keytools::PressNext(wizard.get());
    ASSERT_TRUE(keytools::OnPage(wizard.get(), "PageCommentClass"));
    EXPECT_EQ(Child<QLineEdit>(wizard.get(), "peditComment")->text().toStdString(), keytools::UserAtHost());
    // The comparison above would also hold if the page and the helper both left out the host; this
    // line makes sure there is an @ in the text.
    EXPECT_NE(keytools::UserAtHost().find('@'), std::string::npos);
    auto* first = Child<QLineEdit>(wizard.get(), "peditPassphrase1");
    auto* second = Child<QLineEdit>(wizard.get(), "peditPassphrase2");
    EXPECT_EQ(first->echoMode(), QLineEdit::Password);
    keytools::Type(first, "one");
    keytools::Type(second, "two");
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    keytools::PressNext(wizard.get());
    EXPECT_EQ(keytools::Shown(watch.seen()), "Passphrases do not match.  Please re-enter passphrases.");
    EXPECT_TRUE(keytools::OnPage(wizard.get(), "PageCommentClass"));
    EXPECT_TRUE(first->text().isEmpty());
    EXPECT_TRUE(second->text().isEmpty());
    EXPECT_EQ(wizard->focusWidget(), first);
}

// A wizard on the finish page with a fresh Ed25519 key (the fastest to make).
class FinishPageTest : public KeyGenWizardTest {
protected:
    // Walks a new wizard to the finish page. For ssh1 it offers ssh-rsa alone. EXPECT is used
    // because ASSERT cannot return from a function that has a value; a failed walk therefore still
    // hands back the wizard, on whatever page it stopped.
    std::unique_ptr<SSH2::KeyGenWizard> AtFinish(const std::string& path, bool hostKey = false, bool ssh1 = false,
                                                 const char* type = "Ed25519")
    {
        auto wizard = Make(path, ssh1 ? "ssh-rsa" : nullptr, hostKey, ssh1);
        Choices choices;
        choices.type = type;
        EXPECT_TRUE(keytools::WalkToFinish(wizard.get(), choices));
        return wizard;
    }
};

// Each case types a path on the finish page, presses Finish and answers the boxes that follow. A
// refusal or an error must leave the wizard open with the focus in the private file name; success
// closes it and leaves a private file with mode 0600.
TEST_F(FinishPageTest, OutcomesOfFinish)
{
    struct Case {
        const char* name;
        std::string path;  // typed into the private edit
        // Made before Finish is pressed. A name ending in a slash becomes a folder, the others
        // become files containing "old".
        std::vector<std::string> existing;
        // One answer per expected box, in order; their number is also the number of boxes that
        // must appear.
        std::vector<QMessageBox::StandardButton> answers;
        // May be shorter than answers: public_unwritable leaves it empty and checks the start of
        // its second box separately below.
        std::vector<std::string> texts;  // the boxes shown, in order
        bool accepted;
    };
    const std::string ssh = home.Ssh();
    const std::string blocked = home.File("blocked");
    ASSERT_EQ(twtest::TempDir().path().empty(), false);
    // An ordinary file stands where the path needs a folder, so creating blocked/sub fails with
    // "Not a directory", whichever user runs the test.
    keytest::RunTool({"sh", "-c", "echo x > '" + blocked + "'"});
    const std::vector<Case> cases = {
        {"empty_name", "", {}, {QMessageBox::Ok}, {"Private key filename cannot be empty."}, false},
        {"folder_created", home.File("new/deep/key"), {}, {QMessageBox::Yes},
         {home.File("new/deep") + "\n\ndoes not exist.  Do you want to create it?"}, true},
        {"folder_declined", home.File("no/key"), {}, {QMessageBox::No},
         {home.File("no") + "\n\ndoes not exist.  Do you want to create it?"}, false},
        {"folder_impossible", blocked + "/sub/key", {}, {QMessageBox::Yes, QMessageBox::Ok},
         {blocked + "/sub\n\ndoes not exist.  Do you want to create it?",
          "'" + blocked + "/sub' could not be created:\nNot a directory"},
         false},
        {"both_exist_no", ssh + "/both", {ssh + "/both", ssh + "/both.pub"}, {QMessageBox::No},
         {ssh + "/both.pub and\n" + ssh + "/both already exist.\n\nDo you wish to overwrite these keys?"}, false},
        {"both_exist_yes", ssh + "/both2", {ssh + "/both2", ssh + "/both2.pub"}, {QMessageBox::Yes},
         {ssh + "/both2.pub and\n" + ssh + "/both2 already exist.\n\nDo you wish to overwrite these keys?"}, true},
        {"private_exists", ssh + "/priv", {ssh + "/priv"}, {QMessageBox::No},
         {ssh + "/priv already exists.\n\nDo you wish to overwrite this key?"}, false},
        {"public_exists", ssh + "/pub", {ssh + "/pub.pub"}, {QMessageBox::No},
         {ssh + "/pub.pub already exists.\n\nDo you wish to overwrite this key?"}, false},
        {"public_unwritable", ssh + "/ro", {ssh + "/ro.pub/"}, {QMessageBox::Yes, QMessageBox::Ok}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Write takes a name relative to the home folder, so the folder's path and one slash are
        // cut off: with the folder /t/h, /t/h/k/both becomes k/both.
        for (const std::string& file : c.existing) {
            if (file.back() == '/')
                mkdir(file.c_str(), 0700);
            else
                home.dir().Write(file.substr(home.dir().path().size() + 1), "old", 0600);
        }
        auto wizard = AtFinish(ssh + "/default");
        auto* edit = Child<QLineEdit>(wizard.get(), "peditPrivateKeyFilename");
        keytools::Type(edit, c.path);
        // The public name follows the private one while it is typed. This holds for the empty name
        // as well, which gives just ".pub".
        EXPECT_EQ(Child<QLineEdit>(wizard.get(), "peditPublicKeyFilename")->text().toStdString(), c.path + ".pub");
        twtest::MessageBoxWatch watch(c.answers);
        keytools::PressFinish(wizard.get());
        QApplication::processEvents();
        // Fatal, because the boxes are read by index below. An equal count also rules out an extra
        // question.
        ASSERT_EQ(watch.all().size(), c.answers.size());
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(keytools::Shown(watch.all()[i]), c.texts[i]);
        EXPECT_EQ(wizard->isVisible(), !c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(wizard->focusWidget(), edit);
        }
        if (c.accepted) {
            EXPECT_EQ(keytest::FileMode(c.path), 0600);
            // A key's base64 may hold "old" by chance; the stale file began with it.
            EXPECT_NE(twtest::ReadFileContents(c.path).rfind("old", 0), 0u);
        }
        // Checks the upper of the two folders that were missing, so the parents made on the way
        // have to be private to the user too, not just the last one.
        if (std::string(c.name) == "folder_created") {
            EXPECT_EQ(keytest::FileMode(home.File("new")), 0700);
        }
        // After No the old content must still be there, untouched.
        if (std::string(c.name) == "private_exists") {
            EXPECT_EQ(twtest::ReadFileContents(c.path), "old");
        }
        // The public name is taken by a folder. The first box asks about overwriting and gets Yes,
        // then the write fails and the second box reports it. No private file may be left behind
        // at that point.
        if (std::string(c.name) == "public_unwritable") {
            EXPECT_EQ(keytools::Shown(watch.all()[1]).find("Could not save the public key file:\n" + c.path +
                                                             ".pub.\n\n"),
                      0u);
            EXPECT_EQ(access(c.path.c_str(), F_OK), -1) << "the private file was written";
        }
    }
}

// Checks the finish page as it first appears, with the own format preselected. Back is disabled
// because the key has been made by then.
TEST_F(FinishPageTest, Ed25519HidesTheLegacyFormat)
{
    auto wizard = AtFinish(home.Ssh() + "/ed");
    EXPECT_FALSE(Child<QRadioButton>(wizard.get(), "pradioFormatOpenSSH")->isVisible());
    EXPECT_TRUE(Child<QRadioButton>(wizard.get(), "pradioFormatOpenSSHNew")->isVisible());
    EXPECT_TRUE(Child<QRadioButton>(wizard.get(), "pradioFormatTarnwick")->isChecked());
    EXPECT_FALSE(wizard->button(QWizard::BackButton)->isEnabled());
}

// Goes through the pages by hand, because the route differs: from the type page Next leads
// directly to the length page, with no comment or passphrase in between.
TEST_F(FinishPageTest, HostKeyModeHasNoPassphraseAndWritesTheHiddenPublicFile)
{
    const std::string path = home.Ssh() + "/host_key";
    auto wizard = Make(path, nullptr, true);
    keytools::PressNext(wizard.get());
    EXPECT_EQ(Child<QLabel>(wizard.get(), "plabelKeyTypeText")->text(), "Select the type of host key to generate.");
    // The list keeps the order given in Make, so index 1 is the second type there.
    Child<QComboBox>(wizard.get(), "pcomboAlgorithm")->setCurrentIndex(1);  // Ed25519
    keytools::PressNext(wizard.get());
    EXPECT_TRUE(keytools::OnPage(wizard.get(), "PageKeyLengthClass"));
    keytools::PressNext(wizard.get());
    ASSERT_TRUE(keytools::WaitForKey(wizard.get()));
    keytools::PressNext(wizard.get());
    EXPECT_EQ(Child<QLabel>(wizard.get(), "plabelIntro")->text(), "Choose a folder and filename for the host key.");
    EXPECT_EQ(Child<QLabel>(wizard.get(), "plabelPrivateKey")->text(), "&Host key filename:");
    EXPECT_FALSE(Child<QLineEdit>(wizard.get(), "peditPublicKeyFilename")->isVisible());
    EXPECT_FALSE(Child<QLabel>(wizard.get(), "plabelPublicKey")->isVisible());
    EXPECT_FALSE(Child<QLabel>(wizard.get(), "plabelInstructions")->isVisible());
    keytools::PressFinish(wizard.get());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_EQ(keytest::FileMode(path), 0600);
    // FileMode answers -1 for a missing file. The public file has to be written although its name
    // was not visible to the user.
    EXPECT_NE(keytest::FileMode(path + ".pub"), -1);
    // No passphrase page: the key is not encrypted.
    keytest::StoreRef store(keytest::Open(path));
    EXPECT_FALSE(store->IsEncrypted());
}

// In this mode the format buttons are not what decides the result: the own format stays checked
// though it is disabled, and the files come out as SSH1. The Protocol attribute and puttygen
// confirm that from both files.
TEST_F(FinishPageTest, Ssh1ModeWritesSsh1Files)
{
    const std::string path = home.Ssh() + "/identity";
    auto wizard = Make(path, "ssh-rsa", false, true);
    Choices choices;
    // Everything else keeps its default, which is where the 2048 bits checked at the end come
    // from.
    choices.passphrase = "pw";
    ASSERT_TRUE(keytools::WalkToFinish(wizard.get(), choices));
    auto* own = Child<QRadioButton>(wizard.get(), "pradioFormatTarnwick");
    EXPECT_FALSE(own->isEnabled());
    EXPECT_TRUE(own->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(wizard.get(), "pradioFormatOpenSSH")->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>(wizard.get(), "pradioFormatOpenSSHNew")->isEnabled());
    keytools::PressFinish(wizard.get());
    ASSERT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_EQ(keytest::FileMode(path), 0600);
    keytest::StoreRef store(keytest::Open(path));
    ASSERT_TRUE(store);
    VStringI protocol;
    EXPECT_TRUE(store->GetAttribute("Protocol", &protocol));
    EXPECT_EQ(protocol, VString("SSH1"));
    std::unique_ptr<SSH2::PrivateKey> key(store->GetPrivateKey(L"pw"));
    ASSERT_TRUE(key);
    // A second store, so that the refusal of "other" does not rest on one already unlocked with
    // "pw".
    keytest::StoreRef again(keytest::Open(path));
    std::unique_ptr<SSH2::PrivateKey> refused(again->GetPrivateKey(L"other"));
    EXPECT_FALSE(refused);
    // The public file is the SSH1 one-line key, which puttygen reads.
    twtest::ProcessResult pub = keytest::RunTool({"puttygen", path + ".pub", "-l"});
    EXPECT_EQ(pub.exitCode, 0) << pub.errors;
    EXPECT_EQ(pub.output.find("2048 "), 0u) << pub.output;
    EXPECT_NE(pub.output.find(keytools::UserAtHost()), std::string::npos) << pub.output;
}

// Runs the modal wizard with `steps` carried out from its event loop.
int RunWithSteps(std::function<int()> run, std::function<void(SSH2::KeyGenWizard*)> steps)
{
    // Queued before run is called, because run does not return until the wizard closes; the modal
    // wizard's own event loop then carries out the steps. The ASSERT leaves just this lambda, so
    // without an active wizard the steps are skipped.
    twtest::Later([steps] {
        auto* wizard = qobject_cast<SSH2::KeyGenWizard*>(QApplication::activeModalWidget());
        ASSERT_TRUE(wizard);
        steps(wizard);
    });
    return run();
}

// The path contains an environment variable. It is expanded for writing the file, but the caller
// gets back the text as typed, with the variable still in it.
TEST_F(KeyGenWizardTest, RunnersAnswerWithThePathsAsTyped)
{
    // Set before the wizard runs, since the file name can be expanded only once the variable
    // exists.
    setenv("KEYTOOLS_DIR", home.Ssh().c_str(), 1);
    VUnknownPointer<keytools::RecordingSink> recording(new keytools::RecordingSink("%KEYTOOLS_DIR%/run", false));
    VStringI publicPath, privatePath;
    int result = RunWithSteps(
        [&] {
            return SSH2::RunKeyGenWizard(recording.Get(), "ssh-ed25519", &publicPath, &privatePath, false, nullptr,
                                         nullptr);
        },
        [](SSH2::KeyGenWizard* wizard) {
            EXPECT_TRUE(keytools::WalkToFinish(wizard, Choices()));
            keytools::PressFinish(wizard);
        });
    EXPECT_EQ(result, 12325);
    EXPECT_EQ(std::string(privatePath.GetString()), "%KEYTOOLS_DIR%/run");
    EXPECT_EQ(std::string(publicPath.GetString()), "%KEYTOOLS_DIR%/run.pub");
    EXPECT_EQ(recording->generated, 1);
    // The file is found under the real folder, which shows that the variable was expanded for the
    // write.
    EXPECT_EQ(keytest::FileMode(home.Ssh() + "/run"), 0600);

    // Uses the same sink again, so the count must stay at 1: a cancelled run reports no key.
    result = RunWithSteps(
        [&] {
            return SSH2::RunKeyGenWizard(recording.Get(), "ssh-ed25519", &publicPath, &privatePath, false, nullptr,
                                         nullptr);
        },
        [](SSH2::KeyGenWizard* wizard) { keytools::Click(wizard->button(QWizard::CancelButton)); });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(recording->generated, 1);
}

TEST_F(KeyGenWizardTest, TheGlobalWizardOffersTheRegistryTypesAndStoresTheIdentity)
{
    twtest::ConfigFolder folder;
    // Drops the current settings object before the store is exchanged, so that the next access
    // builds one from the test's folder instead of keeping values read earlier.
    ReleaseSSH2GlobalConfig();
    VIniFileStoreFactory* previous = SetIniFileStoreFactory(&folder.Factory());
    std::vector<std::string> offered;
    const std::string path = home.Ssh() + "/global";
    VUnknownPointer<keytools::RecordingSink> recording(new keytools::RecordingSink(path, false));
    // Answers Yes to the question that follows Finish. That answer is what makes the new key the
    // global identity.
    twtest::MessageBoxWatch watch(QMessageBox::Yes);
    int result = RunWithSteps([&] { return SSH2::RunGlobalKeyGenerationWizard(recording.Get(), nullptr); },
                              [&](SSH2::KeyGenWizard* wizard) {
                                  // Collected during the run, because the wizard belongs to the
                                  // runner and is gone when it returns.
                                  for (const VString& name : wizard->GetOfferedTypes())
                                      offered.push_back(name.GetString());
                                  EXPECT_EQ(wizard->GetOfferedTypes()[size_t(wizard->GetSelectedType())],
                                            VString("RSA"));
                                  Choices choices;
                                  choices.type = "Ed25519";
                                  EXPECT_TRUE(keytools::WalkToFinish(wizard, choices));
                                  keytools::PressFinish(wizard);
                              });
    EXPECT_EQ(result, 12325);
    // The registry's order, strong types first; RSA stays the one chosen.
    EXPECT_EQ(offered, (std::vector<std::string>{"Ed25519", "ECDSA", "RSA", "DSA"}));
    EXPECT_EQ(keytools::Shown(watch.seen()), "Would you like to use this key as your global public key?");
    EXPECT_EQ(recording->generated, 1);
    EXPECT_EQ(std::string(GetSSH2GlobalConfig()->GetIdentityFilename().GetString()), path);
    // What another program reads back from the store.
    EXPECT_NE(folder.Read("Global.ini").find("S:\"Identity Filename V2\"=" + path + "\n"), std::string::npos) << folder.Read("Global.ini");
    // The value could so far have come from memory. Releasing the object forces a fresh read, so
    // the next line proves that the path was stored.
    ReleaseSSH2GlobalConfig();
    EXPECT_EQ(std::string(GetSSH2GlobalConfig()->GetIdentityFilename().GetString()), path);
    // The settings built on the test's store have to go before the previous factory returns;
    // otherwise later tests would go on using them.
    ReleaseSSH2GlobalConfig();
    SetIniFileStoreFactory(previous);
}

// The generation page on its own terms.
TEST_F(KeyGenWizardTest, SuccessFillsTheBarAndMovesTheFocusToNext)
{
    // With one type offered, three steps lead over the comment and length pages to the generation
    // page, which starts making the key on arrival.
    auto wizard = Make(home.Ssh() + "/gen", "ssh-ed25519");
    keytools::PressNext(wizard.get());
    keytools::PressNext(wizard.get());
    keytools::PressNext(wizard.get());
    ASSERT_TRUE(keytools::OnPage(wizard.get(), "PageKeyGenerateClass"));
    EXPECT_FALSE(wizard->button(QWizard::BackButton)->isEnabled());
    ASSERT_TRUE(keytools::WaitForKey(wizard.get()));
    auto* bar = Child<QProgressBar>(wizard.get(), "pprogressbar");
    // The bar is put to its end when the key is ready, wherever the timer had moved it.
    EXPECT_EQ(bar->value(), 300);
    EXPECT_EQ(bar->maximum(), 300);
    // On a commit page Qt shows the Commit button in place of Next, and after it there is no way
    // back. That suits a key that has already been made.
    EXPECT_EQ(wizard->focusWidget(), wizard->button(QWizard::CommitButton));
    EXPECT_TRUE(wizard->button(QWizard::CommitButton)->isEnabled());
    EXPECT_FALSE(wizard->button(QWizard::BackButton)->isEnabled());
    EXPECT_EQ(wizard->GetGeneratePage()->GetState(), SSH2::PageKeyGenerateBase::kIdle);
    EXPECT_TRUE(wizard->GetKey());
}

// Calls the timer handler directly, so the result does not depend on real time. The bar gets the
// counter's value before it is raised: after 299 ticks the bar shows 298 and the counter 299. Tick
// 300 shows 299 and sets the counter back to 0.
TEST_F(KeyGenWizardTest, TheTimerMovesTheBarAndWrapsAt300)
{
    auto wizard = Make(home.Ssh() + "/tick", "ssh-ed25519");
    SSH2::PageKeyGenerate* page = wizard->GetGeneratePage();
    auto* bar = Child<QProgressBar>(wizard.get(), "pprogressbar");
    for (int i = 0; i < 299; ++i)
        page->OnTimer(1);
    EXPECT_EQ(bar->value(), 298);
    EXPECT_EQ(page->GetTickCounter(), 299);
    page->OnTimer(1);
    EXPECT_EQ(bar->value(), 299);
    EXPECT_EQ(page->GetTickCounter(), 0);
    // A timer with another id must leave the counter alone.
    page->OnTimer(2);
    EXPECT_EQ(page->GetTickCounter(), 0);
}

// Provokes two failures: a key type the generator does not know, and a thread that does not start.
// In both the wizard must close as rejected, report exactly one error to the sink and leave no
// file.
TEST_F(KeyGenWizardTest, GenerationFailuresAreShownAndCloseTheWizard)
{
    struct Case {
        const char* name;
        bool failThreadStart;
        // Compared as the start of the message. For the unknown type just the fixed part is given,
        // while the thread case also names the system's error text.
        std::string error;
    } const cases[] = {
        {"unknown_type", false, "Error generating key-pair:\n  "},
        {"thread_not_started", true, "Error generating key-pair:\n  Resource temporarily unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home.Ssh() + "/" + c.name;
        auto wizard = Make(path, "ssh-ed25519");
        // Set after the wizard is built and before the generation page is reached, where the
        // generator is started. Both switches are static, so they act on the next generation,
        // whichever wizard starts it.
        SSH2::KeyGenerator::ForceKeyType(c.failThreadStart ? nullptr : "ssh-unknown");
        SSH2::KeyGenerator::FailNextThreadStart(c.failThreadStart);
        keytools::PressNext(wizard.get());
        keytools::PressNext(wizard.get());
        keytools::PressNext(wizard.get());
        EXPECT_FALSE(keytools::WaitForKey(wizard.get(), 60));
        // Taken back before the checks, because an ASSERT below could leave the test early and the
        // forced type would then stay in force for later tests.
        SSH2::KeyGenerator::ForceKeyType(nullptr);
        EXPECT_FALSE(wizard->isVisible());
        EXPECT_EQ(wizard->result(), QDialog::Rejected);
        ASSERT_EQ(sink->errors.size(), 1u);
        EXPECT_EQ(sink->errors[0].find(c.error), 0u) << sink->errors[0];
        EXPECT_EQ(access(path.c_str(), F_OK), -1);
        EXPECT_EQ(access((path + ".pub").c_str(), F_OK), -1);
    }
}

// Uses the largest RSA length so that the generation is surely still running when Cancel is
// clicked. The dialog must return at once, and the thread left behind must end without reporting a
// key, an error or a file.
TEST_F(KeyGenWizardTest, CancelDuringALongGenerationClosesAtOnceAndNothingFollows)
{
    const std::string path = home.Ssh() + "/long";
    VUnknownPointer<keytools::RecordingSink> recording(new keytools::RecordingSink(path, false));
    VStringI publicPath, privatePath;
    // The count covers the whole process, so it is compared with its value at the start rather
    // than with zero.
    const int before = SSH2::KeyGenerator::RunningThreads();
    int result = RunWithSteps(
        [&] {
            return SSH2::RunKeyGenWizard(recording.Get(), "ssh-rsa", &publicPath, &privatePath, false, nullptr,
                                         nullptr);
        },
        [before](SSH2::KeyGenWizard* wizard) {
            keytools::PressNext(wizard);
            keytools::PressNext(wizard);
            keytools::Type(keytools::Child<QLineEdit>(wizard, "peditKeyLength"), "16384");
            keytools::PressNext(wizard);
            EXPECT_TRUE(keytools::OnPage(wizard, "PageKeyGenerateClass"));
            // Cancelled while its generator runs.
            EXPECT_TRUE(twtest::PumpUntil([before] { return SSH2::KeyGenerator::RunningThreads() > before; }));
            keytools::Click(wizard->button(QWizard::CancelButton));
        });
    EXPECT_EQ(result, 2);
    // One more than at the start means that the thread was still at work when the wizard had
    // already returned.
    EXPECT_EQ(SSH2::KeyGenerator::RunningThreads(), before + 1) << "the key was made before Cancel";
    // Cancel stops the search at its next prime candidate, long before such
    // a key could be done; what the thread posts then has nobody to reach.
    EXPECT_TRUE(QTest::qWaitFor([&] { return SSH2::KeyGenerator::RunningThreads() == before; }, 60000))
        << "the generation goes on after Cancel";
    // Delivers whatever the thread posted before it ended, so the checks below would notice a late
    // result.
    QApplication::processEvents();
    EXPECT_EQ(recording->generated, 0);
    EXPECT_TRUE(recording->errors.empty());
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    EXPECT_EQ(access((path + ".pub").c_str(), F_OK), -1);
}

// Takes the pictures that the last test asks for. The pages differ by mode, so the steps look at
// the current page instead of counting on a fixed order.
TEST_F(KeyGenWizardTest, DISABLED_Screens)
{
    struct Shot {
        const char* name;
        const char* type;
        bool hostKey;
        bool ssh1;
    } const shots[] = {
        {"keygen_rsa", "RSA", false, false},
        {"keygen_ecdsa", "ECDSA", false, false},
        {"keygen_ed25519", "Ed25519", false, false},
        {"keygen_hostkey", "Ed25519", true, false},
        {"keygen_ssh1", "", false, true},
    };
    for (const Shot& shot : shots) {
        auto wizard = Make(home.Ssh() + "/shot", shot.ssh1 ? "ssh-rsa" : nullptr, shot.hostKey, shot.ssh1);
        // RSA and ECDSA are pictured page by page; the other three rows give just the finish page.
        const bool all = std::string(shot.type) == "RSA" || std::string(shot.type) == "ECDSA";
        // Counts the pictures of one wizard: intro 0, type 1, comment 2, length 3 and generation
        // 4. The finish page is saved under its own name.
        int page = 0;
        auto save = [&] {
            if (all)
                twtest::SaveScreenshot(wizard.get(), std::string(shot.name) + "_" + std::to_string(page++));
        };
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        save();
        keytools::PressNext(wizard.get());
        // Not reached for the SSH1 row, which offers a single type and so has no type page.
        if (keytools::OnPage(wizard.get(), "PageKeyAlgorithmClass")) {
            auto* combo = Child<QComboBox>(wizard.get(), "pcomboAlgorithm");
            if (*shot.type)
                combo->setCurrentIndex(combo->findText(shot.type));
            save();
            keytools::PressNext(wizard.get());
        }
        // Skipped in host key mode, where the type page is followed by the length page.
        if (keytools::OnPage(wizard.get(), "PageCommentClass")) {
            save();
            keytools::PressNext(wizard.get());
        }
        save();
        keytools::PressNext(wizard.get());
        // Lets the generation page draw itself, and the bar move if the key takes that long,
        // before the picture is taken.
        QTest::qWait(200);
        save();
        ASSERT_TRUE(keytools::WaitForKey(wizard.get()));
        keytools::PressNext(wizard.get());
        twtest::UntilShown(wizard.get());
        twtest::SaveScreenshot(wizard.get(), std::string(shot.name) + "_finish");
    }
}

// Lists the pictures expected from the run above: five pages for each of two types plus five
// finish pages, 15 in all. The names are built the same way in both places, so a page added to the
// walk has to be counted here too.
TEST_F(KeyGenWizardTest, ScreensUnderXvfb)
{
    std::vector<std::string> names;
    for (const char* type : {"keygen_rsa", "keygen_ecdsa"})
        for (int i = 0; i < 5; ++i)
            names.push_back(std::string(type) + "_" + std::to_string(i));
    for (const char* type : {"keygen_rsa", "keygen_ecdsa", "keygen_ed25519", "keygen_hostkey", "keygen_ssh1"})
        names.push_back(std::string(type) + "_finish");
    twtest::RunScreenshotsUnderXvfb("KeyGenWizardTest.DISABLED_Screens", names);
}

}  // namespace
