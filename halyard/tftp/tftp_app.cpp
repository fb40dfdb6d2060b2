#include "halyard/tftp/tftp_app.h"

#include <atomic>

#include <QApplication>

#include "config/model/global_config.h"
#include "foundation/reports/report_router.h"
#include "halyard/tftp/tftp_folders_dialog.h"
#include "halyard/tftp/tftp_server.h"

namespace Halyard {

namespace {

class StandInApplication : public ITftpApplication {
public:
    void SetTftpServer(TftpServer* server) override { server->StartService(); }
    // Without widgets (a console run) there is no one to ask. The dialog
    // sits over the window the server was started from.
    bool AskTftpFolders(VString& upload, VString& download) override
    {
        // The cast gives null for a console QCoreApplication and for no application at all, so no
        // dialog is built there. The false then counts as a cancel.
        return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
               AskTftpFoldersInDialog(QApplication::activeWindow(), upload, download);
    }
    void ShowTftpMessage(IReportMessageParams& message) override { RouteReportMessage(kTopicTftpShown, &message); }
};

StandInApplication g_standIn;
std::atomic<ITftpApplication*> g_application{nullptr};

void ShowStartFailure(VReportMessageParams& report) { GetTftpApplication()->ShowTftpMessage(report); }

}  // namespace

void SetTftpApplication(ITftpApplication* application)
{
    g_application.store(application);
}

ITftpApplication* GetTftpApplication()
{
    ITftpApplication* application = g_application.load();
    return application ? application : &g_standIn;
}

bool ToggleTftpServerFromMenu()
{
    if (IsTftpServerRunning()) {
        StopTftpServer();
        return false;
    }
    VReportMessageParams report;
    if (StartTftpServer(report))
        return true;
    ShowStartFailure(report);
    return false;
}

void StartTftpServerWithProgram()
{
    // Option 0 starts the server here; with 1, RegisterTftpHost starts it when a host registers.
    if (GetGlobalConfig()->GetNumber("TFTP Server Start Option") != 0)
        return;
    VReportMessageParams report;
    if (!StartTftpServer(report))
        ShowStartFailure(report);
}

}  // namespace Halyard
