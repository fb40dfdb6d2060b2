// Screenshots of the session options dialog: an SFTP session on each of
// its pages, in the connected and several-sessions modes, the read-only
// warning, and the tree with both clients installed.
#include <gtest/gtest.h>

#include <QTest>

#include "options/dialogs/optional_message_box.h"
#include "options/screenshot_support.h"
#include "options/session_options/session_options_support.h"
#include "tests/foundation/qt_test_loop.h"

namespace {

using twtest::SessionOptionsBed;

// The variable exists only so that the registration runs during static initialization, before the
// tests start. The framework owns the environment and deletes it. The registry is loaded once per
// process, so the test and the child process it starts each fill their own.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::PortageRegistry);

struct PageShot {
    const char* name;
    std::vector<QString> page;
};
const PageShot kPages[] = {
    {"session_options_sftp_connection", {"Connection"}},
    {"session_options_sftp_ssh2", {"Connection", "SSH2"}},
    {"session_options_sftp_ssh2_advanced", {"Connection", "SSH2", "Advanced"}},
    {"session_options_sftp_file_transfer", {"File Transfer"}},
    {"session_options_sftp_ftp_sftp", {"File Transfer", "FTP/SFTP"}},
    {"session_options_sftp_advanced", {"File Transfer", "Advanced"}},
};
// The screenshot test picks these by index: 0 and 1 for modes 1 and 4, 2 for the message box, 3
// for both clients. A new order here would save pictures under the wrong names.
const char* const kOtherShots[] = {"session_options_mode1", "session_options_mode4", "session_options_read_only_warning",
                                   "session_options_both_clients"};

void Shoot(SessionOptionsDialog& dialog, const std::string& name)
{
    dialog.show();
    twtest::UntilShown(&dialog);
    twtest::SaveScreenshot(&dialog, name);
}

// Run in a child process on the Xvfb display by the test below.
TEST(SessionOptionsScreen, DISABLED_Shots)
{
    // Declared first so that it is destroyed last: every dialog below holds a pointer to its
    // global configuration.
    SessionOptionsBed bed;
    bed.Store("web01", "SFTP", "/srv/www");
    auto session = bed.Load("web01");
    session->SetDescriptionText("Web server\nstaging copy");
    for (const PageShot& shot : kPages) {
        SessionOptionsDialog dialog(&bed.Global(), session.Get(), 0, false, false, 132, false, 530, false, nullptr,
                                    nullptr);
        dialog.show();
        twtest::Select(dialog, shot.page);
        Shoot(dialog, shot.name);
    }
    for (int mode : {1, 4}) {
        SessionOptionsDialog dialog(&bed.Global(), session.Get(), mode, false, mode == 4, 132, false, 530, false,
                                    nullptr, nullptr);
        dialog.show();
        twtest::Select(dialog, {"Connection"});
        Shoot(dialog, mode == 1 ? kOtherShots[0] : kOtherShots[1]);
    }
    {
        bool shot = false;
        // The watch must be in place before the dialog is shown, since the warning comes up as a
        // modal box of its own. Other modal widgets are passed over. Escape is pressed only after
        // the picture is saved, because it closes the box.
        twtest::ModalWatch watch([&shot](QDialog* modal) {
            if (!qobject_cast<OptionalMessageBox*>(modal))
                return;
            twtest::UntilShown(modal);
            twtest::SaveScreenshot(modal, kOtherShots[2]);
            shot = true;
            twtest::PressEscape(modal);
        });
        SessionOptionsDialog dialog(&bed.Global(), session.Get(), 2, false, false, 132, false, 530, false, nullptr,
                                    nullptr);
        dialog.show();
        EXPECT_TRUE(twtest::PumpUntil([&shot] { return shot; })) << "the optional message";
    }
    // Both clients: the terminal client's protocols beside Portage's.
    SetTerminalClientInstalled(true);
    // These entries go behind the ones loaded at start-up, and nothing takes them out before the
    // environment's TearDown. This part therefore comes last, after the pictures that show Portage
    // alone.
    for (const char* name : {"SSH2", "Telnet", "Serial", "None"}) {
        ProtocolModuleEntry entry;
        entry.productId = 3;
        entry.protocolName = entry.displayName = name;
        GetProtocolModuleRegistry().Append(entry);
    }
    ProtocolModuleEntry none;
    none.productId = kProductFileClient;
    none.protocolName = none.displayName = "None";
    GetProtocolModuleRegistry().Append(none);
    // The session was stored with a transfer protocol only, so its terminal side is set here, in
    // memory, without saving.
    session->SetTerminalProtocolName("SSH2");
    SessionOptionsDialog dialog(&bed.Global(), session.Get(), 0, false, false, 132, false, 530, false, nullptr,
                                nullptr);
    dialog.GetTree()->expandAll();
    dialog.show();
    twtest::Select(dialog, {"Connection"});
    Shoot(dialog, kOtherShots[3]);
}

TEST(SessionOptionsScreen, ScreenshotsUnderXvfb)
{
    std::vector<std::string> names;
    // Both lists are the ones the child saves from, so the expected names, six pages and four
    // others, cannot drift from the saved ones.
    for (const PageShot& shot : kPages)
        names.push_back(shot.name);
    names.insert(names.end(), std::begin(kOtherShots), std::end(kOtherShots));
    twtest::RunScreenshotsUnderXvfb("SessionOptionsScreen.DISABLED_Shots", names);
}

}  // namespace
