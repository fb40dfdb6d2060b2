/*
 * Prepares remote folder access for the synchronize settings, checks those settings and opens the
 * synchronize windows. Browsing and validation share a RemoteOperationCache, which keeps one
 * operation for one session path, and both call PrepareRemoteFileDialogOperation before using it.
 * Quick synchronize and a session picked from the database each obtain a SynchronizeConfig from a
 * dialog and end in OpenSynchronizeWindow. A null frame means that no window was left open,
 * whether by cancel or by failure.
 */
#include "portage/synchronize/synchronize_commands.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <QDir>

#include "config/model/session_config.h"
#include "engine/base/engine_status.h"
#include "foundation/reports/report_router.h"
#include "config/model/global_config.h"
#include "config/model/synchronize_profile.h"
#include "engine/base/app_services.h"
#include "portage/synchronize/file_operation_dialog.h"
#include "portage/synchronize/synchronize_database_dialog.h"
#include "portage/synchronize/synchronize_frame.h"
#include "widgets/remote/remote_folder_dialog.h"

namespace {

const int32_t kTopicWarning = 101;
// What a remote folder that is already there answers a creation.
const uint32_t kFolderExists = 17;

VUnicodeString Wide(const VString& text)
{
    return VUnicodeString(QString::fromUtf8(text.GetString()).toStdWString().c_str());
}

}  // namespace

void PrepareRemoteFileDialogOperation(SessionConfig* config, RemoteOperationCache& cache, const char* sessionPath)
{
    std::string wanted = sessionPath ? sessionPath : "";
    // An operation is reused only for the same session path and when idle. One still busy, for
    // instance after a cancelled wait, is replaced rather than waited for.
    if (cache.operation && wanted == cache.sessionPath.GetString() && cache.operation->IsIdle())
        return;
    if (cache.operation) {
        cache.operation->SetSink(nullptr);
        cache.operation.Reset();
    }
    // Cleared before the attempt, so a failure leaves the cache empty; callers detect it by
    // testing cache.operation.
    cache.sessionPath = "";
    VReportMessageParams errors(0);
    RemoteFileDialogOperation* made = nullptr;
    if (!config || !CreateRemoteFileDialogOperation(config, &made, &errors)) {
        // The message names the session and why no operation could be made.
        VReportMessageParams report(errors.GetCode() ? errors.GetCode() : 0xE13D002F);
        // With no reason given, as for a null configuration, the fallback message carries the
        // session path as its argument.
        if (errors.GetCode() == 0)
            report.AddArgument(wanted.c_str());
        ReportMessage(kTopicWarning, errors.GetCode() ? errors : report);
        return;
    }
    cache.operation = VUnknownPointer<RemoteFileDialogOperation>(made);
    cache.sessionPath = wanted.c_str();
}

bool BrowseRemoteFolder(SessionConfig* config, RemoteOperationCache& cache, VString& folder, QWidget* parent)
{
    PrepareRemoteFileDialogOperation(config, cache, config ? config->GetSessionPath().GetString() : "");
    if (!cache.operation)
        return false;
    VUnicodeString path = Wide(folder);
    bool chosen = BrowseRemoteFolder(cache.operation.Get(), path, parent);
    // The cached operation outlives the dialog, so it must not keep a sink that is gone. `folder`
    // changes only when a folder was chosen.
    cache.operation->SetSink(nullptr);
    if (chosen)
        folder = QString::fromWCharArray(path.GetString()).toUtf8().constData();
    return chosen;
}

// On false, `field` names the setting at fault. The local folder is handled first, so no remote
// work starts while it is unusable.
bool ValidateSynchronizeSettings(SessionConfig* config, RemoteOperationCache& cache, const VString& localPath,
                                 VString& remotePath, int& field, VReportMessageParams& message, QWidget* parent)
{
    if (localPath.IsEmpty()) {
        field = kFieldLocalPath;
        message.Reset(kEmptyLocalPath);
        return false;
    }
    // mkpath also succeeds for a folder that already exists, so this creates the local folder only
    // when needed.
    if (!QDir().mkpath(QString::fromUtf8(localPath.GetString()))) {
        field = kFieldLocalPath;
        message.Reset(0xE0000000u | uint32_t(errno));
        message.AddArgument(strerror(errno));
        return false;
    }
    PrepareRemoteFileDialogOperation(config, cache, config ? config->GetSessionPath().GetString() : "");
    if (!cache.operation) {
        // `message` stays untouched here, because the preparation has already reported the reason.
        field = kFieldRemotePath;
        return false;
    }
    // The remote folder is made when missing; one already there is reached.
    VUnknownPointer<IRemoteFileDialogOperation> operation(AddRefPointer<IRemoteFileDialogOperation>(cache.operation));
    VUnicodeString remote = Wide(remotePath);
    VReportMessageParams result(0);
    bool made = RunFileOperationDialog(operation, kRemoteCreateFolder, remote, result, parent);
    if (!made && result.GetCode() != kFolderExists) {
        // `operation` is a second reference to the cached object, and a cancel empties only that
        // one. The cache then drops its own too, so the next attempt starts afresh; after a plain
        // error the cached operation is kept.
        if (!operation)
            cache.operation.Reset();
        field = kFieldRemotePath;
        message = result;
        return false;
    }
    return true;
}

SynchronizeFrame* OpenSynchronizeWindow(ISynchronizeWindowHost* host, SynchronizeConfig* session,
                                        const QString& title, bool quick, QWidget* parent)
{
    const int32_t kTopicCritical = 100;
    auto* frame = new SynchronizeFrame(host, parent);
    ChildFrameHost* documents = host ? host->GetDocumentArea() : nullptr;
    if (documents && documents->GetClientArea()) {
        // Doubled so that Qt shows the character instead of taking it as a mnemonic: "A&B" becomes
        // "A&&B".
        frame->setWindowTitle(QString(title).replace("&", "&&"));
        auto* child = new SynchronizeChildFrame(documents, frame);
        child->ShowChild();
        child->Activate();
    } else {
        frame->show();
    }
    if (!frame->isVisible()) {
        delete frame;
        ReportMessageCode(kTopicCritical, kFailedToCreateSynchronizeWindow);
        return nullptr;
    }
    // Runs only once the window is visible. A failure closes the window again and is reported
    // here, so callers just pass the null on.
    if (!frame->Initialize(session, title, quick)) {
        frame->close();
        ReportMessageCode(kTopicCritical, kFailedToInitializeSynchronizeWindow);
        return nullptr;
    }
    return frame;
}

SynchronizeFrame* RunQuickSynchronize(ISynchronizeWindowHost* host, QWidget* parent)
{
    GlobalConfig* global = GetApp() ? GetApp()->GetGlobalConfig() : nullptr;
    if (!global)
        return nullptr;
    // The dialog edits this separate session, and the global settings are written only after it is
    // accepted, so a cancel leaves them as they were.
    VUnknownPointer<SynchronizeConfig> session(new SynchronizeConfig("QuickSync"));
    session->profile.Assign(global->GetQuickSync());
    session->SetName("QuickSync");
    session->profile.EnsureTask();
    // Goes in as 1 and may come back as 0. While still set, the profile becomes the global quick
    // settings; at 0 it is stored as a session instead.
    uint8_t quick = 1;
    if (RunSessionProperties(*session, quick, false, false, "Quick Synchronize", parent) != 1)
        return nullptr;
    if (quick) {
        global->SetQuickSync(session->profile);
        global->SetQuickSyncSet(true);
    } else {
        StoreSynchronizeSession(*session, false);
    }
    // A window that could not start has reported why.
    return OpenSynchronizeWindow(host, session, "Quick Synchronize", quick != 0, parent);
}

SynchronizeFrame* RunSynchronizeFromDatabase(ISynchronizeWindowHost* host, QWidget* parent)
{
    VUnknownPointer<SynchronizeConfig> session;
    {
        // The selection is taken while the dialog still exists, and the scope removes the dialog
        // before the window opens.
        SynchronizeDatabaseDialog dialog(parent);
        if (dialog.DoModal() != 1)
            return nullptr;
        session = VUnknownPointer<SynchronizeConfig>(dialog.GetSelectedSession());
    }
    SynchronizeFrame* frame =
        session ? OpenSynchronizeWindow(host, session,
                                        QString("Synchronize - %1").arg(QString::fromUtf8(session->GetName().GetString())),
                                        false, parent)
                : nullptr;
    if (!frame)
        return nullptr;
    // Stored only once the window is running, so a failed start leaves the stored session
    // unchanged.
    StoreSynchronizeSession(*session, false);
    return frame;
}
