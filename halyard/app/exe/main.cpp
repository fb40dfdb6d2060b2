// The terminal client.
#include <QApplication>

#include "halyard/app/term_app.h"
#include "portage/dialogs/config_callbacks.h"
#include "widgets/environment/app_environment.h"
#include "options/passphrase/passphrase_runners.h"

int main(int argc, char** argv)
{
    SetDefaultLangEnvironment();
    QApplication toolkit(argc, argv);
    QCoreApplication::setApplicationName("Halyard");
    QCoreApplication::setOrganizationName("Tarnwick");
    QCoreApplication::setOrganizationDomain("tarnwick.example");
    // The global options command runs the real dialog.
    InstallGlobalOptionsDialog();
    // The configuration passphrase is asked in windows.
    InstallConfigPassphraseDialogs();
    int status = 0;
    {
        Halyard::TermApp app(argc, argv);
        status = app.Run();
    }
    return status;
}
