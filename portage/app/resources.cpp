/*
 * Registers the compiled-in icon bundle and sets the application-wide window icon from it;
 * registration must come first, since the \":/\" paths resolve only in registered resources.
 */
#include "portage/app/resources.h"

#include <QApplication>
#include <QIcon>

// Outside any namespace, as the resource initialiser requires.
static void InitPortageBundle()
{
    Q_INIT_RESOURCE(portage);
}

void RegisterPortageResources()
{
    InitPortageBundle();
}

void SetPortageWindowIcon()
{
    QIcon icon(":/PortageQt/Resources/Portage_16.png");
    for (const char* file : {":/PortageQt/Resources/Portage_32.png", ":/PortageQt/Resources/portage_64.png",
                             ":/PortageQt/Resources/Portage_256.png"})
        icon.addFile(file, QSize(), QIcon::Normal, QIcon::Off);
    // Later read back through QApplication::windowIcon().
    QApplication::setWindowIcon(icon);
}
