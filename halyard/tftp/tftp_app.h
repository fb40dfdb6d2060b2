// What the TFTP server needs of the terminal application, and the
// application's TFTP commands: the menu's start and stop and the start
// with the program. Until the application's main window implements it, a
// stand-in serves: it starts the service at once, asks for missing folders
// with the TFTP folders dialog (a cancel fails the start with a message)
// and shows messages through the report router.
#pragma once

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

namespace Halyard {

class TftpServer;

// The topic of messages the stand-in shows the user.
const int32_t kTopicTftpShown = 100;

class ITftpApplication {
public:
    virtual ~ITftpApplication() {}
    // The server registers itself: StartService on the main thread.
    virtual void SetTftpServer(TftpServer* server) = 0;
    // The TFTP folders dialog; false when the user cancelled it.
    virtual bool AskTftpFolders(VString& upload, VString& download) = 0;
    virtual void ShowTftpMessage(IReportMessageParams& message) = 0;
};

// Null restores the stand-in. Not owned.
void SetTftpApplication(ITftpApplication* application);
ITftpApplication* GetTftpApplication();

// The menu item: stops a running server, else starts it and shows why a
// start failed. True when a server runs afterwards.
bool ToggleTftpServerFromMenu();
// At program start: starts the server when "TFTP Server Start Option" is 0.
void StartTftpServerWithProgram();

}  // namespace Halyard
