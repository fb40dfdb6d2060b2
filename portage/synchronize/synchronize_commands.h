// What the Tools commands and the synchronize dialogs share: the cached
// remote operation of the session being edited, browsing its folders, the
// check of a pair's folders before a synchronize, and opening the window.
#pragma once

#include <QString>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"
#include "portage/synchronize/remote_file_dialog_operation.h"

class QWidget;
class SessionConfig;
class SynchronizeConfig;
class SynchronizeFrame;
class ISynchronizeWindowHost;

const uint32_t kEmptyLocalPath = 0xE138002A;
const uint32_t kFailedToInstantiateSynchronizeWindow = 0xE1050041;
const uint32_t kFailedToCreateSynchronizeWindow = 0xE1050042;
const uint32_t kFailedToInitializeSynchronizeWindow = 0xE1050043;

// The operation a dialog keeps for the session it edits: kept while the
// session path is the same and the operation idle, else made anew (a
// failure is reported and leaves the cache empty).
struct RemoteOperationCache {
    VUnknownPointer<RemoteFileDialogOperation> operation;
    VString sessionPath;
};
void PrepareRemoteFileDialogOperation(SessionConfig* config, RemoteOperationCache& cache, const char* sessionPath);

// Runs the remote folder chooser from `folder`; true when the user chose
// one, which then replaces it.
bool BrowseRemoteFolder(SessionConfig* config, RemoteOperationCache& cache, VString& folder, QWidget* parent);

// The fields a check failure points at.
enum SynchronizeField { kFieldLocalPath = 0, kFieldSessionPath = 1, kFieldRemotePath = 2 };

// Before a synchronize: the local folder exists (made with its parents),
// the remote folder is reached and made when missing. False with the field
// and the message; a cancel gives the code 125 and drops the cached
// operation; a failure to make the operation names the session.
bool ValidateSynchronizeSettings(SessionConfig* config, RemoteOperationCache& cache, const VString& localPath,
                                 VString& remotePath, int& field, VReportMessageParams& message, QWidget* parent);

// The Tools commands. Quick Synchronize edits a copy of the quick settings
// (saved back to them, or as a session of the synchronize database when the
// user asked for that) and opens the window; Synchronize opens it on the
// session chosen in the synchronize database dialog, saved once started.
// Null when nothing was opened; a window that could not start is reported.
SynchronizeFrame* RunQuickSynchronize(ISynchronizeWindowHost* host, QWidget* parent);
SynchronizeFrame* RunSynchronizeFromDatabase(ISynchronizeWindowHost* host, QWidget* parent);

// Opens a synchronize window on the session and starts its comparison;
// the window is null after one of the three failures, which is reported.
SynchronizeFrame* OpenSynchronizeWindow(ISynchronizeWindowHost* host, SynchronizeConfig* session,
                                        const QString& title, bool quick, QWidget* parent);
