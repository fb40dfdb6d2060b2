// A session window's Session Options against sshd: while the session has
// connections its name and protocols are fixed; OK reaches the open session
// and the stored one, Cancel leaves both as they were.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <string>

#include "portage/dialogs/config_callbacks.h"
#include "sshd_document_fixture.h"
#include "options/config_test_support.h"
#include "options/session_options/session_options_support.h"

namespace {

using twtest::Widget;

class RemoteSessionOptions : public twtest::SshdDocumentTest {
protected:
    void SetUp() override
    {
        SshdDocumentTest::SetUp();
        // The program's default: OK saves the session at once.
        scope.Global().SetFlag("Auto Save Options", true);
        scope.Global().SetFlag("Verify Retrieve File Status", false);
        InstallSessionOptionsDialog();
    }
    void TearDown() override
    {
        SetSessionOptionsRunner(nullptr);
        SshdDocumentTest::TearDown();
    }
    // The session window's session, listed, and saved as a stored session.
    void OpenSaved()
    {
        Open("SFTP", tree);
        ASSERT_TRUE(WaitListed()) << view->LastStatus();
        bed.Save(*Config());
        path = Config()->GetSessionPath().GetString();
    }
    SessionConfig* Config() { return document->GetSession()->GetConfig(); }
    std::string Ini() { return bed.Ini(path); }

    struct Seen {
        bool name = true;
        bool protocol = true;
        bool preConnect = false;
        bool description = false;
        std::string title;
    };
    // Runs the command; `act` drives the dialog, which is cancelled unless
    // `act` ended it. What the dialog showed on opening lands in `seen`.
    int Command(Seen& seen, std::function<void(SessionOptionsDialog&)> act)
    {
        twtest::Later([&seen, act] {
            auto* dialog = twtest::FindShown<SessionOptionsDialog>();
            ASSERT_TRUE(dialog);
            twtest::Settle();
            seen.title = dialog->windowTitle().toStdString();
            seen.name = Widget<QLineEdit>(*dialog, "peditName")->isEnabled();
            seen.protocol = Widget<QComboBox>(*dialog, "pcomboProtocol")->isEnabled();
            seen.preConnect = Widget<QLineEdit>(*dialog, "peditPreConnect")->isEnabled();
            seen.description = Widget<QPlainTextEdit>(*dialog, "peditDescription")->isEnabled();
            act(*dialog);
            if (dialog->isVisible())
                twtest::PressCancel(*dialog);
        });
        return document->EditSessionOptions();
    }
    // The initial remote folder and the verify switch checked.
    static std::function<void(SessionOptionsDialog&)> Change(const std::string& folder, bool ok)
    {
        return [folder, ok](SessionOptionsDialog& d) {
            twtest::Select(d, {"File Transfer"});
            Widget<QLineEdit>(d, "peditDirectory")->setText(QString::fromStdString(folder));
            Widget<QCheckBox>(d, "pchkVerifyFileStatus")->setCheckState(Qt::Checked);
            if (ok)
                twtest::PressOk(d);
        };
    }

    twtest::SessionOptionsBed bed;
    std::string path;
};

TEST_F(RemoteSessionOptions, ConnectedOkFixesNameAndProtocolAndReachesTheOpenAndStoredSession)
{
    START_OR_SKIP();
    OpenSaved();
    ASSERT_GT(Connections(), 0);
    EXPECT_FALSE(document->GetSession()->VerifyRetrieveFileStatus());
    std::string sub = tree + "/sub";

    Seen seen;
    EXPECT_EQ(Command(seen, Change(sub, true)), 1);
    EXPECT_FALSE(seen.name);
    EXPECT_FALSE(seen.protocol);
    EXPECT_TRUE(seen.preConnect);
    EXPECT_TRUE(seen.description);
    EXPECT_NE(seen.title.find("work"), std::string::npos) << seen.title;
    EXPECT_EQ(seen.title.find("Read Only"), std::string::npos) << seen.title;

    // The open session answers with the new values at once.
    EXPECT_STREQ(document->GetSession()->GetInitialRemoteDirectory().GetString(), sub.c_str());
    EXPECT_TRUE(document->GetSession()->VerifyRetrieveFileStatus());
    // And the store holds them without anyone saving again.
    std::string ini = Ini();
    EXPECT_TRUE(twtest::Holds(ini, twtest::Text("Initial Directory", sub.c_str()))) << ini;
    EXPECT_TRUE(twtest::Holds(ini, twtest::Dword("Verify Retrieve File Status", 1))) << ini;
    // The window still works on its connection.
    EXPECT_EQ(document->GetOperation(), 0);
    EXPECT_TRUE(document->BrowseToPath(&frame, sub.c_str()));
    EXPECT_TRUE(WaitIdle());
}

TEST_F(RemoteSessionOptions, CancelLeavesTheOpenAndStoredSessionByteForByte)
{
    START_OR_SKIP();
    OpenSaved();
    std::string before = Ini();
    auto files = twtest::FilesOf(bed.folder.Path());
    VString folder = document->GetSession()->GetInitialRemoteDirectory();

    Seen seen;
    EXPECT_EQ(Command(seen, Change(tree + "/sub", false)), 2);
    EXPECT_FALSE(seen.name) << "opened connected";
    EXPECT_EQ(Ini(), before);
    EXPECT_EQ(twtest::FilesOf(bed.folder.Path()), files);
    EXPECT_STREQ(document->GetSession()->GetInitialRemoteDirectory().GetString(), folder.GetString());
    EXPECT_FALSE(document->GetSession()->VerifyRetrieveFileStatus());
    // What the cancel put back saves as it was.
    EXPECT_TRUE(document->GetSession()->SaveRestartParameters());
    EXPECT_EQ(Ini(), before);
}

// Without connections the whole session is editable, the name included.
TEST_F(RemoteSessionOptions, WithoutConnectionsTheNameAndProtocolAreEditable)
{
    START_OR_SKIP();
    OpenSaved();
    // Yes to "Do you want to close the connection ...?".
    document->answers.push_back(kResultYes);
    document->DisconnectByUser();
    ASSERT_TRUE(twtest::PumpUntil([&] { return !document->IsConnected() && Connections() == 0; }, 20000))
        << Connections();

    Seen seen;
    EXPECT_EQ(Command(seen, [](SessionOptionsDialog&) {}), 2);
    EXPECT_TRUE(seen.name);
    EXPECT_TRUE(seen.protocol);
}

}  // namespace
