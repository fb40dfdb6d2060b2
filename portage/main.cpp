// The graphical file client.
#include <QApplication>

#include <cstdlib>

#include "portage/app/gui_app.h"

int main(int argc, char** argv)
{
    // An existing value stays.
    setenv("LANG", "en_US.UTF-8", 0);
    QApplication toolkit(argc, argv);
    GuiApp app;
    SetApp(&app);
    int status = app.Run(argc, argv);
    SetApp(nullptr);
    return status;
}
