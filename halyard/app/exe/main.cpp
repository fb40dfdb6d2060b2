// The terminal client.
#include <QApplication>

#include "halyard/app/term_app.h"
#include "ui/common/environment/app_environment.h"

int main(int argc, char** argv)
{
    SetDefaultLangEnvironment();
    QApplication toolkit(argc, argv);
    QCoreApplication::setApplicationName("Halyard");
    QCoreApplication::setOrganizationName("Tarnwick");
    QCoreApplication::setOrganizationDomain("tarnwick.example");
    int status = 0;
    {
        Halyard::TermApp app(argc, argv);
        status = app.Run();
    }
    return status;
}
