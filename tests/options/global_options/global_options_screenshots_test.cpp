// Screenshots of the global options dialog: the tree of each install fully
// expanded, and the General, Options, File Transfer, Advanced, View, FTP,
// TLS and Sound pages.
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>

#include "options/global_options/global_options_support.h"
#include "options/screenshot_support.h"

namespace {

using namespace twtest;

// Takes one picture of the global options dialog per row of a table. A row gives the picture's
// name, the installed clients and the path of the tree entry to open. The disabled test does the
// drawing in a child process, and the enabled one starts that child and names the pictures to
// expect. Both read the same table, so a new row needs no other change.
struct Shot {
    const char* name;
    Install install;
    std::vector<QString> page;
};
// The first three rows open the same page and differ just in the install, since their subject is
// the tree.
const Shot kShots[] = {
    {"global_options_tree_portage", kPortageAlone, {"General"}},
    {"global_options_tree_halyard", kHalyardAlone, {"General"}},
    {"global_options_tree_both", kBothClients, {"General"}},
    {"global_options_general", kPortageAlone, {"General"}},
    {"global_options_options", kPortageAlone, {"File Transfer", "Options"}},
    {"global_options_file_transfer", kPortageAlone, {"File Transfer"}},
    {"global_options_advanced", kPortageAlone, {"File Transfer", "Options", "Advanced"}},
    {"global_options_printing_halyard", kHalyardAlone, {"Terminal", "Printing"}},
    {"global_options_printing_portage", kBothClients, {"Terminal", "Printing"}},
    {"global_options_terminal_advanced", kHalyardAlone, {"Terminal", "Advanced"}},
    {"global_options_terminal", kHalyardAlone, {"Terminal"}},
    {"global_options_tftp", kHalyardAlone, {"Terminal", "TFTP Server"}},
    {"global_options_view", kPortageAlone, {"File Transfer", "View"}},
    {"global_options_ftp", kPortageAlone, {"File Transfer", "FTP"}},
    {"global_options_tls", kPortageAlone, {"File Transfer", "TLS"}},
    {"global_options_sound", kPortageAlone, {"File Transfer", "Sound"}},
};

// Run in a child process on the Xvfb display by the test below.
TEST(GlobalOptionsScreen, DISABLED_Shots)
{
    for (const Shot& shot : kShots) {
        // Just the install is passed, so kBothClients runs as the file client. That is how the two
        // printing rows differ: the Halyard one runs as the terminal client.
        GlobalOptionsBed bed(shot.install);
        // The settings are filled in before the dialog is built over this configuration.
        bed.Global().SetText("Default Download Directory", "~/Downloads");
        bed.Global().SetText("Log File", "/var/tmp/portage-%Y%M%D.log");
        bed.Global().SetText("File Permissions", "644");
        bed.Global().SetText("Certificate Path", "~/.config/portage/client.p12");
        bed.Global().SetText("Transfer Complete Sound File", "/usr/share/sounds/done-%Y.wav");
        bed.Global().SetText("TFTP Server Upload Directory", "~/tftp/upload");
        bed.Global().SetText("Tftp Log File", "~/tftp/tftp.log");
        GlobalOptionsArgs args = ClientArgs(bed.Product());
        GlobalOptionsDialog dialog(bed.Global(), "", args.trayEnabled, false, false, args.blinkInterval,
                                   args.printing, false, nullptr, nullptr, nullptr, nullptr, false);
        dialog.GetTree()->expandAll();
        dialog.show();
        Select(dialog, shot.page);
        // The picture is saved only after this wait, so the dialog is on screen by then.
        UntilShown(&dialog);
        SaveScreenshot(&dialog, shot.name);
    }
}

TEST(GlobalOptionsScreen, ScreenshotsUnderXvfb)
{
    std::vector<std::string> names;
    for (const Shot& shot : kShots)
        names.push_back(shot.name);
    // The name must match the suite and test above, including the DISABLED_ prefix.
    RunScreenshotsUnderXvfb("GlobalOptionsScreen.DISABLED_Shots", names);
}

}  // namespace
