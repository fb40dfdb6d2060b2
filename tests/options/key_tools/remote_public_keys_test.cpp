// The public-key assistant on an open connection to a real sshd whose
// "publickey" subsystem is the scripted server of the test support.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "connection/connection_test_support.h"
#include "foundation/base/platform_utils.h"
#include "key_tool_support.h"
#include "connection/session/public_key_assistant.h"
#include "screenshot_support.h"
#include "ssh/keys/rsa_key.h"
#include "ssh/sshd_login.h"
#include "support/process.h"
#include "support/publickey_server.h"
#include "widgets/widget_test_support.h"
#include "options/key_tools/key_tool_hooks.h"
#include "options/key_tools/remote_public_keys_dialog.h"

namespace {

using Lines = std::vector<std::string>;

// Records every status text the window shows.
class WatchedAssistant : public SSH2::RemotePublicKeysDialog {
public:
    // Calls to SetStatusText made while the base class is being constructed do not reach the
    // override below, since virtual dispatch stops at the class under construction. The text set
    // by then is fetched once here, so that the record starts with it.
    WatchedAssistant(const char* user, const char* host, SSH2::IPacketPump* service)
        : RemotePublicKeysDialog(user, host, service, nullptr)
    {
        // Set while the window was built.
        statuses.push_back(GetStatusText().GetString());
    }
    void SetStatusText(const VString& text) override
    {
        // The base call comes first, so the window behaves as it does without the recorder. A text
        // equal to the last recorded one is dropped: the record holds changes, and the tests can
        // compare it exactly however often one text is set in a row.
        RemotePublicKeysDialog::SetStatusText(text);
        if (statuses.empty() || statuses.back() != text.GetString())
            statuses.push_back(text.GetString());
    }
    // In order of appearance. A text may come back after another one, as the ready text does after
    // each request.
    Lines statuses;
};

// A test calls StartSshd, writes the server's "publickeys" file if it needs keys there, then calls
// Open, which lists that file. The dialog runs on the connection's pump, so the connection has to
// outlive it.
class Assistant : public ::testing::Test {
protected:
    void StartSshd(bool withSubsystem = true)
    {
        // The key tools' application first: it would make a second one.
        twtest::App();
        conntest::StartWidgetRuntime();
        // The tests steer the server through two files in its directory: "publickeys" holds the
        // stored keys, and "control" tells it how to answer.
        sshd.reset(new twtest::SshdPeer(twtest::PublicKeySubsystemOptions(
            withSubsystem ? "publickey" : "", "-c {dir}/control {dir}/publickeys")));
        std::string why = twtest::StartPublicKeyPeer(*sshd);
        if (!why.empty())
            TW_SKIP_WITHOUT_PEER(why);
        // The script must hold the login name and password before the connection is built from it.
        script.user = sshtest::Wide(sshd->user());
        script.passwords = {sshtest::Wide(sshd->password())};
        c.reset(new sshtest::Connection(*sshd, script));
        ASSERT_TRUE(c->WaitForLogin()) << c->Lines();
    }
    void TearDown() override
    {
        // Users go before what they use. The dialog is released first, and the deferred deletes
        // are delivered at once, so that objects waiting for deletion are gone before the
        // connection and then the server are torn down.
        dialog.Reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        c.reset();
        sshd.reset();
    }
    // "type base64 comment" lines of keys made by ssh-keygen.
    std::string KeyLine(const std::string& name, const std::string& comment)
    {
        // Leaves the key pair on disk under the given name as well as returning a line for the
        // server's file. Use a new name for each call in a test, because ssh-keygen asks before it
        // overwrites a key.
        std::string path = keys.File(name);
        // The .pub file always carries the comment "x"; the caller's comment appears only in the
        // returned line. A key added from the file therefore shows up as "x".
        twtest::RunProcess({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "x", "-f", path}, "", {});
        std::string line = twtest::ReadFileContents(path + ".pub");
        // Cuts at the second space. In "ssh-ed25519 AAAA x" the inner find gives 11, the search
        // from 12 gives 16, and the first 16 characters are "ssh-ed25519 AAAA".
        line = line.substr(0, line.find(' ', line.find(' ') + 1));
        return line + " " + comment + "\n";
    }
    // Needs the .pub file that KeyLine made under the same name.
    std::string Md5(const std::string& name)
    {
        // ssh-keygen prints the size, then "MD5:" and the hex pairs, then the comment. The result
        // is what lies between the "MD5:" prefix and the next space, the form the third column
        // shows.
        twtest::ProcessResult r = twtest::RunProcess({"ssh-keygen", "-l", "-E", "md5", "-f", keys.File(name) + ".pub"}, "", {});
        size_t at = r.output.find("MD5:") + 4;
        return r.output.substr(at, r.output.find(' ', at) - at);
    }
    // Keys meant for the first listing must be in the server's file before this call, as it
    // returns only once that listing has ended.
    void Open()
    {
        dialog = VUnknownPointer<WatchedAssistant>(new WatchedAssistant(sshd->user().c_str(), "127.0.0.1", c->pump));
        dialog->show();
        // Its shortcuts work in the active window.
        QApplication::setActiveWindow(dialog.Get());
        ASSERT_TRUE(WaitForState(SSH2::RemotePublicKeys::kReady)) << ::testing::PrintToString(dialog->statuses);
    }
    bool WaitForState(int state)
    {
        // Events are processed while waiting; the dialog and its channel make progress only
        // through them.
        return twtest::PumpUntil([&] { return dialog->GetState() == state; }, 15000);
    }
    // Texts of one column from the top row down: 0 is the type, 1 the comment, 2 the fingerprint.
    Lines Rows(int column)
    {
        Lines rows;
        for (int i = 0; i < dialog->plistPublicKeys->topLevelItemCount(); ++i)
            rows.push_back(dialog->plistPublicKeys->topLevelItem(i)->text(column).toStdString());
        return rows;
    }
    // Reads the server's own file, so a test can check what was really stored or removed and not
    // just what the window shows.
    std::string Keys() { return twtest::ReadFileContents(sshd->dir().File("publickeys")); }

    // Members are destroyed in reverse order, so even without TearDown the dialog would go before
    // the connection, and the connection before the server.
    twtest::TempDir keys{"assistant-keys"};
    std::unique_ptr<twtest::SshdPeer> sshd;
    sshtest::AuthScript script;
    std::unique_ptr<sshtest::Connection> c;
    VUnknownPointer<WatchedAssistant> dialog;
};

// The comments also cover quoting: a quoted comment is shown without its quotes, and one made of a
// single quote character is shown as empty.
TEST_F(Assistant, ListsTheServersKeysNewestSentLast)
{
    StartSshd();
    sshd->dir().Write("publickeys", KeyLine("a", "first") + KeyLine("b", "\"quoted\"") + KeyLine("c", "\""), 0666);
    Open();
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Public-Key Assistant for " + sshd->user() + "@127.0.0.1");
    EXPECT_EQ(dialog->statuses, (Lines{"Opening public-key assistant...", "Listing remote public keys...",
                                       "Public-key assistant ready"}));
    QTreeWidgetItem* header = dialog->plistPublicKeys->headerItem();
    EXPECT_EQ(header->text(0), "Type");
    EXPECT_EQ(header->text(1), "Comment");
    EXPECT_EQ(header->text(2), "Fingerprint (MD5)");
    EXPECT_EQ(dialog->plistPublicKeys->minimumWidth(), 403);
    // Sent a, b, c: listed c, b, a.
    EXPECT_EQ(Rows(1), (Lines{"", "quoted", "first"}));
    // Fingerprints computed by ssh-keygen tie each row to its key, which the comments alone would
    // not do.
    EXPECT_EQ(Rows(2), (Lines{Md5("c"), Md5("b"), Md5("a")}));
    // The type's display name.
    EXPECT_EQ(Rows(0), (Lines{"Ed25519", "Ed25519", "Ed25519"}));
    twtest::SaveScreenshot(dialog.Get(), "public_key_assistant");
}

TEST_F(Assistant, AddsAKeyFromAFileAndDeletesOneAfterAsking)
{
    StartSshd();
    sshd->dir().Write("publickeys", KeyLine("a", "kept"), 0666);
    Open();
    // Called for the key pair it leaves on disk. The returned line is dropped, so the comment
    // "ignored" never reaches the server.
    KeyLine("new", "ignored");
    dialog->AddKeyFromFile((keys.File("new") + ".pub").c_str());
    // The state changes within the call itself, before any answer can have been processed.
    EXPECT_EQ(dialog->GetState(), SSH2::RemotePublicKeys::kAdding);
    // F5 does nothing while a request is outstanding.
    QApplication::setActiveWindow(dialog.Get());
    dialog->plistPublicKeys->setFocus();
    QTest::keyClick(dialog->plistPublicKeys, Qt::Key_F5);
    EXPECT_EQ(dialog->GetState(), SSH2::RemotePublicKeys::kAdding);
    // State 2 is the ready state. Both conditions are needed: the new row can be there while the
    // listing is still running.
    ASSERT_TRUE(twtest::PumpUntil([&] { return dialog->GetState() == 2 && Rows(0).size() == 2; }, 15000));
    // The comment "x" comes from the .pub file.
    EXPECT_NE(Keys().find(" x"), std::string::npos) << Keys();

    // The newest key is on top, so row 1 is the older one, "kept".
    dialog->plistPublicKeys->setCurrentItem(dialog->plistPublicKeys->topLevelItem(1));
    ASSERT_TRUE(dialog->pbtnDelete->isEnabled());
    // Has to exist before the click: the question is modal and is answered inside click().
    twtest::MessageBoxWatch boxes(QMessageBox::Yes);
    dialog->pbtnDelete->click();
    EXPECT_EQ(boxes.seen().text.toStdString(),
              "Do you wish to delete the following key?\n\nType: Ed25519\nComment: kept\nFingerprint: " + Md5("a") +
                  "\n");
    // The row stays until the server said yes.
    EXPECT_EQ(dialog->GetState(), SSH2::RemotePublicKeys::kDeleting);
    EXPECT_EQ(Rows(1).size(), 2u);
    ASSERT_TRUE(twtest::PumpUntil([&] { return dialog->GetState() == 2 && Rows(0).size() == 1; }, 15000));
    EXPECT_EQ(Keys().find("kept"), std::string::npos) << Keys();

    // F5 in the ready state reloads.
    sshd->dir().Write("publickeys", Keys() + KeyLine("late", "late"), 0666);
    QApplication::setActiveWindow(dialog.Get());
    dialog->plistPublicKeys->setFocus();
    // The server's file was changed behind the window's back, so the second row can only come from
    // this reload.
    QTest::keyClick(dialog->plistPublicKeys, Qt::Key_F5);
    ASSERT_TRUE(twtest::PumpUntil([&] { return dialog->GetState() == 2 && Rows(0).size() == 2; }, 15000));
}

// An add ends with the list that shows it: until that list's status came,
// the window is not ready and offers no removal, which the late status
// would otherwise take for its own answer.
TEST_F(Assistant, IsReadyAgainOnlyOnceTheListAfterAnAddHasEnded)
{
    StartSshd();
    sshd->dir().Write("publickeys", KeyLine("a", "kept"), 0666);
    Open();
    // Makes the server send the keys but hold back the list's final status until the file "listed"
    // exists. It is written after Open, whose own listing would otherwise be held too.
    sshd->dir().Write("control", "hold " + sshd->dir().File("listed") + "\n", 0666);
    KeyLine("new", "ignored");
    dialog->AddKeyFromFile((keys.File("new") + ".pub").c_str());
    // Waits for the rows alone; the ready state cannot come while the status is held.
    ASSERT_TRUE(twtest::PumpUntil([&] { return Rows(0).size() == 2; }, 15000));
    // With a row selected, a disabled Delete button is due to the running listing and not to a
    // missing selection.
    dialog->plistPublicKeys->setCurrentItem(dialog->plistPublicKeys->topLevelItem(1));
    EXPECT_EQ(dialog->GetState(), SSH2::RemotePublicKeys::kListing);
    EXPECT_FALSE(dialog->pbtnDelete->isEnabled());
    EXPECT_FALSE(dialog->pbtnUpload->isEnabled());

    // Creating the file releases the held status.
    sshd->dir().Write("listed", "", 0666);
    ASSERT_TRUE(twtest::PumpUntil([&] { return dialog->GetState() == 2; }, 15000));
    ASSERT_TRUE(dialog->pbtnDelete->isEnabled());
    {
        twtest::MessageBoxWatch boxes(QMessageBox::Yes);
        dialog->pbtnDelete->click();
        ASSERT_TRUE(boxes.seen().shown);
    }
    ASSERT_TRUE(twtest::PumpUntil([&] { return dialog->GetState() == 2 && Rows(0).size() == 1; }, 15000));
    EXPECT_EQ(Rows(1), Lines{"x"});
    EXPECT_EQ(Keys().find("kept"), std::string::npos) << Keys();
    // An add and a delete are each followed by one listing, and the ready text comes only after
    // that listing.
    EXPECT_EQ(dialog->statuses,
              (Lines{"Opening public-key assistant...", "Listing remote public keys...", "Public-key assistant ready",
                     "Adding public key...", "Listing remote public keys...", "Public-key assistant ready",
                     "Deleting public key...", "Listing remote public keys...", "Public-key assistant ready"}));
}

TEST_F(Assistant, UploadOpensTheFileDialogOnTheDefaultPublicKey)
{
    StartSshd();
    KeyLine("chosen", "ignored");
    std::string chosen = keys.File("chosen") + ".pub";
    Open();
    QStringList filters;
    QString selected;
    // The file dialog is modal, so this runs inside the click on Upload below and must be set up
    // before it.
    twtest::ModalWatch watch([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        ASSERT_TRUE(files);
        filters = files->nameFilters();
        // Read before selectFile replaces the preselection. value(0) gives an empty string if
        // nothing is selected, where an index would be out of range.
        selected = files->selectedFiles().value(0);
        files->selectFile(QString::fromStdString(chosen));
        // QFileDialog makes accept() protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(files, "accept");
    });
    dialog->pbtnUpload->click();
    // "*.*" is every file here.
    EXPECT_EQ(filters, (QStringList{"Public Key Files (*.pub)", "All Files (*)"}));
    EXPECT_EQ(selected.toStdString(), std::string(GetSshIdentityFilePath(true).GetString()));
    ASSERT_TRUE(twtest::PumpUntil([&] { return dialog->GetState() == 2 && Rows(1).size() == 1; }, 15000));
    EXPECT_EQ(Rows(1), Lines{"x"});
    EXPECT_NE(Keys().find("ssh-ed25519 "), std::string::npos) << Keys();
}

TEST_F(Assistant, CreateAddsTheKeyTheWizardMade)
{
    StartSshd();
    keytools::HomeFolder home;
    Open();
    std::string made = home.File(".ssh/made");
    // The wizard is modal too: the script fills it in and finishes it while click() below is still
    // running.
    keytools::ModalScript script({[&](QDialog* d) {
        auto* wizard = qobject_cast<SSH2::KeyGenWizard*>(d);
        ASSERT_TRUE(wizard);
        keytools::Choices choices;
        choices.type = "Ed25519";
        choices.comment = "made-by-wizard";
        ASSERT_TRUE(keytools::WalkToFinish(wizard, choices));
        keytools::Type(keytools::Child<QLineEdit>(wizard, "peditPrivateKeyFilename"), made);
        keytools::Type(keytools::Child<QLineEdit>(wizard, "peditPublicKeyFilename"), made + ".pub");
        keytools::PressFinish(wizard);
    }});
    dialog->pbtnCreate->click();
    EXPECT_EQ(script.unexpected, 0);
    ASSERT_TRUE(twtest::PumpUntil([&] { return dialog->GetState() == 2 && Rows(1).size() == 1; }, 15000));
    // Here the comment is the one chosen in the wizard, so the row shows the key just made.
    EXPECT_EQ(Rows(1), Lines{"made-by-wizard"});
    EXPECT_NE(Keys().find("made-by-wizard"), std::string::npos) << Keys();
}

TEST_F(Assistant, AKeyTypeTheClientCannotReadIsListedButNotDeletable)
{
    StartSshd();
    sshd->dir().Write("publickeys", "x-unknown-type AAAA odd\n" + KeyLine("a", "fine"), 0666);
    Open();
    // An assertion, since the lines below index row 1. The unknown type was sent first and so is
    // listed last.
    ASSERT_EQ(Rows(2).size(), 2u);
    EXPECT_EQ(Rows(2)[1], "unsupported key type");
    EXPECT_EQ(Rows(0)[1], "x-unknown-type");
    dialog->plistPublicKeys->setCurrentItem(dialog->plistPublicKeys->topLevelItem(1));
    EXPECT_FALSE(dialog->pbtnDelete->isEnabled());
    twtest::SaveScreenshot(dialog.Get(), "public_key_assistant_unsupported");
    // Selecting a readable key enables Delete again: the button follows the selected row.
    dialog->plistPublicKeys->setCurrentItem(dialog->plistPublicKeys->topLevelItem(0));
    EXPECT_TRUE(dialog->pbtnDelete->isEnabled());
}

TEST_F(Assistant, StatusCodesShowTheirTextsAndTheStateReturnsToReady)
{
    StartSshd();
    Open();
    KeyLine("k", "k");
    struct Case {
        // Written to the server's control file: the status code to answer with, then an optional
        // message.
        const char* control;
        // Searched for within the box's text, which may hold more than this.
        const char* text;  // null: no box
    } cases[] = {
        {"status 1", "access was denied"},
        {"status 2", "The available storage was exceeded on the server."},
        {"status 3", "The remote server does not support the requested feature."},
        {"status 4", "The public key was not found on the server."},
        {"status 5", "The server does not support the type of public key that was used."},
        {"status 6 disk <b>on</b> fire", "disk <b>on</b> fire"},
        {"status 6", "No further information available from server."},
        {"status 77 whatever", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.control);
        sshd->dir().Write("control", std::string(k.control) + "\n", 0644);
        twtest::MessageBoxWatch boxes(QMessageBox::Ok);
        dialog->AddKeyFromFile((keys.File("k") + ".pub").c_str());
        // AddKeyFromFile has already left the ready state when it returns, so this waits for the
        // end of the request.
        ASSERT_TRUE(WaitForState(SSH2::RemotePublicKeys::kReady));
        // The box may appear after the state is back to ready. Where none is expected, a short
        // wait gives an unwanted one time to show up.
        twtest::PumpUntil([&] { return boxes.seen().shown; }, k.text ? 5000 : 300);
        if (k.text) {
            EXPECT_NE(boxes.seen().text.toStdString().find(k.text), std::string::npos) << boxes.seen().text.toStdString();
            // The server's message may contain markup; as plain text, "<b>" is shown literally and
            // not rendered.
            EXPECT_EQ(boxes.seen().format, Qt::PlainText);
        } else {
            EXPECT_FALSE(boxes.seen().shown);
        }
        sshd->dir().Write("control", "", 0644);
    }
}

// A key the channel cannot pack (it has no blob) is never sent: its removal
// ends at once, shown as a corrupt key, and the window is ready for the
// next request, which gets its own answer.
TEST_F(Assistant, AKeyThatCannotBeSentEndsItsRequestAtOnce)
{
    StartSshd();
    sshd->dir().Write("publickeys", KeyLine("a", "kept"), 0666);
    Open();
    std::string before = Keys();
    SSH2::RSAPublicKey unpacked;
    ASSERT_EQ(unpacked.GetBlob(), nullptr);
    {
        twtest::MessageBoxWatch boxes(QMessageBox::Ok);
        // Called directly, because the list offers no such key to select.
        dialog->RemoveKey(&unpacked);
        ASSERT_TRUE(twtest::PumpUntil([&] { return boxes.seen().shown; }, 15000));
        EXPECT_NE(boxes.seen().text.toStdString().find("The key packet is corrupt"), std::string::npos)
            << boxes.seen().text.toStdString();
    }
    ASSERT_TRUE(WaitForState(SSH2::RemotePublicKeys::kReady));
    // Accepted only if the failed removal left no request outstanding.
    ASSERT_TRUE(dialog->Refresh());
    Lines statuses{"Opening public-key assistant...", "Listing remote public keys...", "Public-key assistant ready",
                   "Deleting public key...", "Public-key assistant ready", "Listing remote public keys...",
                   "Public-key assistant ready"};
    // Waits for the number of texts and not for the state, which is already ready before the
    // refresh. Extra texts pass this check but fail the exact comparison below.
    ASSERT_TRUE(twtest::PumpUntil([&] { return dialog->statuses.size() >= statuses.size(); }, 15000))
        << ::testing::PrintToString(dialog->statuses);
    EXPECT_EQ(dialog->statuses, statuses);
    EXPECT_EQ(Rows(1), Lines{"kept"});
    // The server's file is unchanged, so no removal reached it.
    EXPECT_EQ(Keys(), before);
}

TEST_F(Assistant, AServerWithoutTheSubsystemShowsTheReportAndCloses)
{
    StartSshd(false);
    // Watching starts before the dialog exists, as the report comes up without any click. Open is
    // not used here because it waits for a ready state that never comes.
    twtest::MessageBoxWatch boxes(QMessageBox::Ok);
    dialog = VUnknownPointer<WatchedAssistant>(new WatchedAssistant(sshd->user().c_str(), "127.0.0.1", c->pump));
    dialog->show();
    ASSERT_TRUE(twtest::PumpUntil([&] { return !dialog->isVisible(); }, 15000));
    EXPECT_NE(boxes.seen().text.toStdString().find("Unable to open the subsystem for publickey assistant."),
              std::string::npos);
    EXPECT_EQ(dialog->statuses.back(), "Public-key assistant closed");
}

TEST_F(Assistant, CloseWaitsForTheChannelEscapeDoesNot)
{
    StartSshd();
    // Both ways of closing run on the same connection, which also shows that the assistant can be
    // opened again after a close.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        Open();
        if (escape) {
            QTest::keyClick(dialog.Get(), Qt::Key_Escape);
            EXPECT_FALSE(dialog->isVisible());
            // Escape drops the channel at once, without waiting for the server.
            EXPECT_FALSE(dialog->HasChannel());
        } else {
            dialog->pbtnClose->click();
            // Still open until the channel's close arrives.
            EXPECT_TRUE(dialog->isVisible());
            ASSERT_TRUE(twtest::PumpUntil([&] { return !dialog->isVisible(); }, 15000));
            // 1 is QDialog::Accepted.
            EXPECT_EQ(dialog->result(), 1);
        }
        // The old window must be fully gone before the next round opens another on the same pump.
        dialog.Reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The connection layer reaches the window through the hook this library installs.
TEST_F(Assistant, TheConnectionLayersHookRunsTheWindow)
{
    StartSshd();
    SSH2::InstallDefaultKeyToolHooks();
    ASSERT_TRUE(SSH2::HasPublicKeyAssistant());
    std::string seen;
    // RunPublicKeyAssistant blocks until its window closes, so the Escape that ends it has to be
    // arranged beforehand.
    twtest::ModalWatch watch([&](QDialog* d) {
        seen = d->windowTitle().toStdString();
        twtest::Later([d] { QTest::keyClick(d, Qt::Key_Escape); }, 200);
    });
    EXPECT_EQ(SSH2::RunPublicKeyAssistant(sshd->user().c_str(), "127.0.0.1", c->pump, nullptr), 2);
    EXPECT_EQ(seen, "Public-Key Assistant for " + sshd->user() + "@127.0.0.1");
    // With the runner removed no window opens, and the call returns the same 2 as a window left
    // with Escape. Clearing it also keeps the hook from staying installed for later tests.
    SSH2::SetPublicKeyAssistantRunner(nullptr);
    EXPECT_EQ(SSH2::RunPublicKeyAssistant("u", "h", c->pump, nullptr), 2);
}

}  // namespace
