// The graphical file client.
#include <QApplication>

#include <cstdlib>

#include "portage/app/gui_app.h"
#include "portage/app/resources.h"
#include "portage/core/process_marker.h"
#include "portage/core/stored_command_line.h"
#include "portage/dialogs/config_callbacks.h"
#include "options/firewall/firewall_runners.h"
#include "options/forwarding/port_forward_pages.h"
#include "options/ssh2_panels/ssh2_page_install.h"
#include "options/painter/text_run_painter.h"
#include "options/passphrase/passphrase_runners.h"
#include "options/setup/config_ui_library.h"
#include "widgets/environment/ui_texts.h"

int main(int argc, char** argv)
{
    StampProcessMarker(kFileClientMarkerId);
    // An existing value stays.
    setenv("LANG", "en_US.UTF-8", 0);
    RegisterPortageResources();
    GetStoredCommandLine().Store(argc, argv);
    QApplication toolkit(argc, argv);
    QCoreApplication::setApplicationName("Portage");
    SetPortageWindowIcon();
    GuiApp app;
    SetApp(&app);
    // The passphrase state is shared with the user's other programs.
    InitConfigUiLibrary(DrawTextRun, 1);
    InstallConfigPassphraseDialogs();
    // Behind the callback the start-up hands the session manager.
    InstallSessionOptionsDialog();
    InstallGlobalOptionsDialog();
    InstallFirewallDialogs();
    InstallPortForwardPages();
    InstallSSH2OptionPages();
    SetNewFirewallRunner(RunNewFirewallDialog);
    app.SetArgumentMemory(argv);
    int status = app.Run(argc, argv);
    SetApp(nullptr);
    return status;
}
