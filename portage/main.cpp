// The graphical file client.
#include <QApplication>

#include <cstdlib>

#include "portage/app/gui_app.h"
#include "portage/app/resources.h"
#include "portage/core/config_library.h"
#include "portage/core/process_marker.h"
#include "portage/core/stored_command_line.h"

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
    InitConfigurationLibrary(1);
    int status = app.Run(argc, argv);
    SetApp(nullptr);
    return status;
}
