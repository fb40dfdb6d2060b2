// The graphical file client.
#include <QApplication>
#include <QPalette>

#include <cstdlib>

#include "portage/app/gui_app.h"
#include "portage/app/resources.h"
#include "portage/core/config_library.h"
#include "portage/core/process_marker.h"
#include "portage/core/stored_command_line.h"
#include "portage/dialogs/config_callbacks.h"
#include "ui/config/passphrase/passphrase_runners.h"
#include "ui/common/environment/ui_texts.h"

namespace {

// The "System" colour scheme follows the desktop's text and base colours.
bool DesktopTextColors(uint32_t& text, uint32_t& base)
{
    const QPalette palette = QApplication::palette();
    text = QRgbToColorRef(palette.color(QPalette::Active, QPalette::Text).rgb());
    base = QRgbToColorRef(palette.color(QPalette::Active, QPalette::Base).rgb());
    return true;
}

}  // namespace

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
    InitConfigurationLibrary(1, DesktopTextColors);
    InstallConfigPassphraseDialogs();
    // Behind the callback the start-up hands the session manager.
    InstallSessionOptionsDialog();
    InstallGlobalOptionsDialog();
    int status = app.Run(argc, argv);
    SetApp(nullptr);
    return status;
}
