// The session options dialog as Portage's callers run it through the
// editing callback: what reaches the store after OK, after Cancel, for
// several sessions at once and for a new session.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "portage/dialogs/config_callbacks.h"
#include "ui/config/config_test_support.h"
#include "ui/config/session_options/session_options_support.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Widget;

const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::PortageRegistry);

class SessionOptionsCallers : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSessionOptionsDialog();
        bed.Store("Work/web01", "SFTP", "/srv/one");
        bed.Store("Work/web02", "SFTP", "/srv/two");
    }
    void TearDown() override { SetSessionOptionsRunner(nullptr); }

    // The callback as the session tree calls it, `act` driving the dialog.
    int Edit(SessionConfig* session, uint32_t mode, bool several, bool isNew,
             std::function<void(SessionOptionsDialog&)> act)
    {
        twtest::Later([act] {
            auto* dialog = twtest::FindShown<SessionOptionsDialog>();
            ASSERT_TRUE(dialog);
            twtest::Settle();
            act(*dialog);
            if (dialog->isVisible())
                twtest::PressCancel(*dialog);
        });
        return EditSessionOptionsCallback(session, mode, several, isNew, nullptr, nullptr);
    }
    static void SetRemoteFolder(SessionOptionsDialog& d, const char* folder)
    {
        twtest::Select(d, {"File Transfer"});
        Widget<QLineEdit>(d, "peditDirectory")->setText(folder);
    }

    SessionOptionsBed bed;
};

TEST_F(SessionOptionsCallers, PropertiesOkKeepsTheEditAndCancelUndoesIt)
{
    std::string before = bed.Ini("Work/web01");
    auto session = bed.Load("Work/web01");
    EXPECT_EQ(2, Edit(session.Get(), 0, 0, 0, [](SessionOptionsDialog& d) { SetRemoteFolder(d, "/srv/cancelled"); }));
    // Saving what a cancel left changes nothing.
    bed.Save(*session);
    session = VUnknownPointer<SessionConfig>();
    EXPECT_EQ(bed.Ini("Work/web01"), before);

    session = bed.Load("Work/web01");
    EXPECT_EQ(1, Edit(session.Get(), 0, 0, 0, [](SessionOptionsDialog& d) {
        SetRemoteFolder(d, "/srv/kept");
        twtest::PressOk(d);
    }));
    bed.Save(*session);
    session = VUnknownPointer<SessionConfig>();
    EXPECT_TRUE(twtest::Holds(bed.Ini("Work/web01"), twtest::Text("Initial Directory", "/srv/kept")));
}

TEST_F(SessionOptionsCallers, MultiEditCopiesOnlyTheChangedValue)
{
    auto first = bed.Load("Work/web01");
    auto second = bed.Load("Work/web02");
    EXPECT_EQ(1, Edit(first.Get(), 4, 1, 0, [](SessionOptionsDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Session Options - multiple");
        twtest::Select(d, {"File Transfer", "FTP/SFTP"});
        twtest::Choose(Widget<QComboBox>(d, "pcomboFilenameConversion"), "Lowercase");
        twtest::PressOk(d);
    }));
    // Changed since the callback took its snapshot.
    ASSERT_TRUE(first->IsChanged());
    second->ApplyModifiedFrom(*first);
    bed.Save(*second);
    bed.Save(*first);
    first = VUnknownPointer<SessionConfig>();
    second = VUnknownPointer<SessionConfig>();
    std::string one = bed.Ini("Work/web01"), two = bed.Ini("Work/web02");
    for (const std::string& ini : {one, two})
        EXPECT_TRUE(twtest::Holds(ini, twtest::Dword("File System Case", 2))) << ini;
    EXPECT_TRUE(twtest::Holds(one, twtest::Text("Initial Directory", "/srv/one")));
    EXPECT_TRUE(twtest::Holds(two, twtest::Text("Initial Directory", "/srv/two")));
}

TEST_F(SessionOptionsCallers, ANewSessionCancelledWritesNothing)
{
    auto files = twtest::FilesOf(bed.folder.Path());
    VUnknownPointer<SessionConfig> session(new SessionConfig());
    session->SetSessionPath("Work/New Session");
    session->SetTransferProtocolName("SFTP");
    EXPECT_EQ(2, Edit(session.Get(), 0, 0, 1, [](SessionOptionsDialog& d) {
        Widget<QLineEdit>(d, "peditName")->setText("fresh");
        SetRemoteFolder(d, "/srv/new");
    }));
    EXPECT_EQ(twtest::FilesOf(bed.folder.Path()), files);
}

// A new session's name is checked against the folder that will hold it.
TEST_F(SessionOptionsCallers, ANewSessionMayNotTakeATakenName)
{
    VUnknownPointer<SessionConfig> session(new SessionConfig());
    session->SetSessionPath("Work/New Session");
    session->SetTransferProtocolName("SFTP");
    twtest::SeenBox seen;
    EXPECT_EQ(2, Edit(session.Get(), 0, 0, 1, [&](SessionOptionsDialog& d) {
        Widget<QLineEdit>(d, "peditName")->setText("web02");
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        twtest::PressOk(d);
        seen = watch.seen();
    }));
    EXPECT_EQ(seen.code, 0xE1380006u);
}

}  // namespace
