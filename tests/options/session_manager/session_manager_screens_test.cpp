// The session manager's dialogs under Xvfb, saved as screenshots: the
// connect dialog, quick connect with the SFTP, FTP and Raw panels, the
// host-name prompt and the multi-connect warning.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "config/model/global_config.h"
#include "screenshot_support.h"
#include "session_tree_support.h"
#include "options/session_manager/connect_dialog.h"
#include "options/session_manager/connect_library.h"
#include "options/session_manager/hostname_prompt_dialog.h"
#include "options/session_manager/multi_connect_warning.h"
#include "options/session_manager/quick_connect_dialog.h"

namespace {

using twtest::Child;
using twtest::SessionTreeTest;

// Builds each dialog with sample data, shows it, waits until it is on screen and saves its picture
// under a fixed name. The dialogs are made and destroyed one after another, with the quick connect
// template released between groups. The second test starts the disabled first one through the Xvfb
// helper and lists the pictures expected.
void Shoot(QWidget* window, const char* name)
{
    window->show();
    twtest::UntilShown(window);
    twtest::SaveScreenshot(window, name);
}

class SessionManagerScreens : public SessionTreeTest {};

// GoogleTest skips tests with the DISABLED_ prefix in an ordinary run, so this one needs to be
// asked for by name.
TEST_F(SessionManagerScreens, DISABLED_Shots)
{
    Store({{"Dept/web01", "None", "SFTP", "w1"}, {"Dept/web02", "None", "SFTP", "w2"}, {"mail", "None", "FTP", "m"}});
    InitializeConnectDialogLibrary(nullptr, nullptr);
    {
        ConnectDialog dialog("Connect", false, false, nullptr, nullptr);
        dialog.resize(380, 420);
        Select(dialog.GetTree(), {"Dept/web01", "mail"});
        Shoot(&dialog, "connect_dialog");
    }
    // Clears any host or protocol remembered from an earlier connect, so that the panels look the
    // same each time.
    ReleaseQuickConnectTemplate();
    for (const char* protocol : {"SFTP", "FTP"}) {
        QuickConnectDialog dialog("", kProductFileClient, nullptr, false);
        auto* list = Child<QComboBox>(&dialog, "pcomboProtocol");
        list->setCurrentIndex(list->findText(protocol));
        Child<QLineEdit>(&dialog, "peditHostname")->setText("host.example");
        Shoot(&dialog, (std::string("quick_connect_") + protocol).c_str());
    }
    ReleaseQuickConnectTemplate();
    {
        // The Raw panel belongs to the terminal client, so the product id is switched for this
        // block and put back at its end.
        SetStoredProductId(kProductTerminalClient);
        QuickConnectDialog dialog("", kProductTerminalClient, nullptr, false);
        auto* list = Child<QComboBox>(&dialog, "pcomboProtocol");
        list->setCurrentIndex(list->findText("Raw"));
        Child<QLineEdit>(&dialog, "peditHostname")->setText("host.example");
        Shoot(&dialog, "quick_connect_Raw");
        SetStoredProductId(-1);
    }
    ReleaseQuickConnectTemplate();
    {
        HostnamePromptDialog prompt("Dept/web01", nullptr);
        Shoot(&prompt, "hostname_prompt");
    }
    {
        // The cast is unchecked and relies on this option being stored as a bool.
        auto* suppress = static_cast<VProfile<bool>*>(
            GetGlobalConfig()->FindOption("Suppress Multiple Sessions Warning"));
        MultiConnectWarningDialog warning(suppress, 20, nullptr);
        Shoot(&warning, "multi_connect_warning");
    }
}

TEST(SessionManagerScreensRun, UnderXvfb)
{
    // The names must match those passed to Shoot; the loop, for example, joins "quick_connect_"
    // and "SFTP" into quick_connect_SFTP.
    twtest::RunScreenshotsUnderXvfb("SessionManagerScreens.DISABLED_Shots",
                                    {"connect_dialog", "quick_connect_SFTP", "quick_connect_FTP", "quick_connect_Raw", "hostname_prompt",
                                     "multi_connect_warning"});
}

}  // namespace
