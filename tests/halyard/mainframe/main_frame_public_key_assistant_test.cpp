// Tools > Public-Key Assistant on a terminal session connected to a real
// sshd whose "publickey" subsystem is the scripted server of the test
// support: the assistant runs over the session's own connection, lists the
// server's keys and adds one chosen with its Upload button.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QTreeWidget>

#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/window_lifecycle.h"
#include "halyard/session/term_session.h"
#include "support/at_scope_end.h"
#include "support/process.h"
#include "support/publickey_server.h"
#include "support/temp_dir.h"
#include "tests/halyard/mainframe/sshd_session_bed.h"
#include "tests/widgets/widget_test_support.h"
#include "tests/options/screenshot_support.h"
#include "options/key_tools/key_tool_hooks.h"
#include "options/key_tools/remote_public_keys_dialog.h"

namespace {

using Halyard::MainFrameWindow;
using Lines = std::vector<std::string>;

// A key pair from ssh-keygen; its public line's "type base64" part.
std::string NewKey(twtest::TempDir& keys, const std::string& name)
{
    std::string path = keys.File(name);
    twtest::ProcessResult made =
        twtest::RunProcess({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", name, "-f", path}, "", {});
    EXPECT_EQ(made.exitCode, 0) << made.errors;
    std::string line = twtest::ReadFileContents(path + ".pub");
    return line.substr(0, line.find(' ', line.find(' ') + 1));
}

Lines Comments(SSH2::RemotePublicKeysDialog* dialog)
{
    Lines rows;
    for (int i = 0; i < dialog->plistPublicKeys->topLevelItemCount(); ++i)
        rows.push_back(dialog->plistPublicKeys->topLevelItem(i)->text(1).toStdString());
    return rows;
}

TEST(MainFramePublicKeyAssistant, TheToolsEntryRunsItOverTheSessionsConnection)
{
    twtest::SshdSessionBed bed(
        twtest::PublicKeySubsystemOptions("publickey", "-a {dir}/authorized_keys {dir}/publickeys"));
    TW_START_SSHD_SESSION_OR_SKIP(bed);
    twtest::SshdPeer& sshd = bed.sshd;
    twtest::TempDir keys("window-assistant-keys");
    sshd.dir().Write("publickeys", NewKey(keys, "held") + " held\n", 0666);
    sshd.dir().Write("authorized_keys", "", 0666);
    std::string added = NewKey(keys, "added");
    SSH2::InstallDefaultKeyToolHooks();

    QPointer<MainFrameWindow> window = new MainFrameWindow(true, 0);
    window->show();
    QAction* action = window->findChild<QAction*>("actionToolsPublicKeyAssistant");
    ASSERT_TRUE(action);
    EXPECT_FALSE(action->isEnabled()) << "no session";
    VReportMessageParams report;
    ASSERT_TRUE(window->OpenSession(bed.Session(), report)) << report.GetText();
    Halyard::TermSession* session = window->GetActiveSession();
    ASSERT_TRUE(twtest::PumpUntil([&] { return session->IsConnected() && action->isEnabled(); }, 30000))
        << sshd.Log();
    // The terminal's channel runs: so does the connection service.
    ASSERT_TRUE(twtest::PumpUntil([&] { return session->GetStream() && session->GetStream()->IsEstablished(); },
                                  30000));

    QWidget* parent = nullptr;
    std::string title;
    Lines listed, after, boxes;
    twtest::ModalWatch watch([&](QDialog* d) {
        if (auto* box = qobject_cast<QMessageBox*>(d)) {
            boxes.push_back(box->text().toStdString());
            box->reject();
            return;
        }
        auto* dialog = qobject_cast<SSH2::RemotePublicKeysDialog*>(d);
        if (!dialog)
            return;
        // A failed step leaves the window closed, not the test hanging.
        twtest::AtScopeEnd closeAtEnd([window = static_cast<QDialog*>(dialog)] {
            if (window->isVisible())
                window->reject();
        });
        parent = dialog->parentWidget();
        title = dialog->windowTitle().toStdString();
        ASSERT_TRUE(twtest::PumpUntil(
            [&] { return dialog->GetState() == SSH2::RemotePublicKeys::kReady && !Comments(dialog).empty(); },
            15000))
            << sshd.Log();
        listed = Comments(dialog);
        twtest::SaveScreenshot(dialog, "halyard_public_key_assistant");
        // The file dialog opens inside this answer: a watch of its own.
        twtest::ModalWatch files([&](QDialog* f) {
            auto* chooser = qobject_cast<QFileDialog*>(f);
            ASSERT_TRUE(chooser);
            chooser->selectFile(QString::fromStdString(keys.File("added") + ".pub"));
            QMetaObject::invokeMethod(chooser, "accept");
        });
        dialog->pbtnUpload->click();
        ASSERT_TRUE(twtest::PumpUntil(
            [&] { return dialog->GetState() == SSH2::RemotePublicKeys::kReady && Comments(dialog).size() == 2; },
            15000))
            << sshd.Log();
        after = Comments(dialog);
        twtest::SaveScreenshot(dialog, "halyard_public_key_assistant_added");
        dialog->pbtnClose->click();
    });
    action->trigger();

    EXPECT_EQ(boxes, Lines{}) << sshd.Log();
    EXPECT_EQ(parent, window.data());
    EXPECT_EQ(title, "Public-Key Assistant for " + sshd.user() + "@127.0.0.1");
    EXPECT_EQ(listed, Lines{"held"});
    EXPECT_EQ(after.size(), 2u);
    EXPECT_NE(twtest::ReadFileContents(sshd.dir().File("authorized_keys")).find(added), std::string::npos)
        << twtest::ReadFileContents(sshd.dir().File("authorized_keys"));
    // The terminal session goes on over the same connection.
    EXPECT_TRUE(session->IsConnected());

    // Without a connection the entry is off, and the slot shows nothing.
    session->Disconnect();
    ASSERT_TRUE(twtest::PumpUntil([&] { return !session->IsConnected() && !action->isEnabled(); }, 15000));
    window->OnToolsPublicKeyAssistant();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    delete window.data();
    twtest::UntilQueuedRan();
}

}  // namespace
