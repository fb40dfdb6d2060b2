// The session, the connection and the step machine of a session window;
// folders and listing are in remote_listing.cpp.
#include "portage/documents/remote_document.h"

#include <ctime>

#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "engine/session/session_cache.h"
#include "foundation/addresses/address_factory.h"
#include "portage/core/base_app.h"
#include "portage/core/event_sounds.h"
#include "portage/dialogs/hierarchy_notice_dialog.h"
#include "portage/documents/remote_editing.h"
#include "portage/documents/remote_file_commands.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"

namespace {

const uint32_t kMsgAttempting = 0x6105001C;       // "Attempting to connect to %1\n"
const uint32_t kMsgEstablishing = 0x613D0017;     // "Establishing a connection to %1 ...\n"
const uint32_t kMsgConnectFailedStatus = 0x613D0032;
const uint32_t kMsgConnectFailed = 0xE13D0031;    // "Attempt to connect to %1 failed.\n\n%2\n"
const uint32_t kMsgWaitingToRetry = 0x613D0016;   // "Waiting to retry connection..."
const uint32_t kLogTextWarning = 5;
const uint32_t kMsgCloseWhileEditing = 0xA1050066;   // "Files opened from this window are still being edited. ..."
const uint32_t kStatusUserCancelled = 0xE000001E;
const unsigned kWarning = kBoxOk | kBoxIconWarning;

GlobalConfig* Global()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

// Without an application or its configuration each flag reads as false: dot files are then shown
// and closing a connection asks nothing.
bool GlobalFlag(const char* name)
{
    GlobalConfig* global = Global();
    return global && global->GetFlag(name);
}

VString MessageText(uint32_t code, const char* argument)
{
    VReportMessageParams message(code);
    if (argument)
        message.AddArgument(argument);
    return VString(message.GetText());
}

}  // namespace

// When the session cannot be added, m_session stays empty and m_sessionId unset, and the later
// methods test for that. A successful AddSession is paired with the Release in the destructor.
RemoteDocument::RemoteDocument(QObject* parent, DocumentTemplate* owner, SessionConfig* config, GuiAppBase* app)
    : FileSystemDocument(parent, owner), m_app(app)
{
    VReportMessageParams errors;
    uint32_t id = 0;
    if (config && GetSessionCache()->AddSession(config, &id, &errors)) {
        m_sessionId = id;
        m_session = VUnknownPointer<Session>(GetSessionCache()->Find(id));
    }
    m_showHidden = !GlobalFlag("Hide Dot Files");
}

// The order matters: the session closes the connection, so it must still be there. The entries and
// the cache go next, then this window's reference, and the cache's hold on the session is released
// last.
RemoteDocument::~RemoteDocument()
{
    if (m_connection && m_session)
        m_session->CloseConnection(m_connection.InOut());
    m_previousEntries.RemoveAllChildren();
    m_cache.reset();
    m_session.Reset();
    if (m_sessionId)
        GetSessionCache()->Release(m_sessionId);
}

bool RemoteDocument::OnNewDocument()
{
    if (!Initialize())
        return false;
    // No cache is made without a session. OnConnectComplete and the listing steps use m_cache
    // unchecked and are reached only with a session.
    if (m_session)
        m_cache = std::make_unique<FileSystemCache>();
    return true;
}

VProfileListViewState* RemoteDocument::GetListViewState()
{
    GlobalConfig* global = Global();
    VProfileListViewState* state = global ? global->GetListViewState("Remote ListView State") : nullptr;
    return state ? state : FileSystemDocument::GetListViewState();
}

// Passes on only the options marked as changed. Buffer sizes and the data connection type reach a
// connection this window holds right now; an idle window has given its connection back and passes
// nothing on here.
void RemoteDocument::OnGlobalConfigChanged(GlobalConfig& config)
{
    FileSystemDocument::OnGlobalConfigChanged(config);
    auto changed = [&config](const char* name) {
        VProfileData* option = config.FindOption(name);
        return option && option->IsChanged();
    };
    if (changed("Log Buffer Size")) {
        ViewUpdateData size;
        size.view = GetFrame();
        // With this hint logCount carries the buffer size; with kHintLogLines it is the number of
        // lines.
        size.logCount = config.GetNumber("Log Buffer Size");
        UpdateAllViews(kHintLogBufferSize, &size);
    }
    if (m_connection) {
        if (changed("Receive Buffer Size"))
            m_connection->SetOption(1, uintptr_t(config.GetNumber("Receive Buffer Size")));
        if (changed("Send Buffer Size"))
            m_connection->SetOption(2, uintptr_t(config.GetNumber("Send Buffer Size")));
        // A session with its own data connection type answers that one.
        int32_t type = config.GetNumber("Data Connection Type");
        if (changed("Data Connection Type") && m_session->GetDataConnectionType() == type)
            m_connection->SetOption(0, uintptr_t(type));
    }
    // Both options alter how entries are shown, so the folder is listed again, but not in the
    // middle of a step or without a connection.
    if ((changed("Display Local Time for Remote Files") || changed("List View Number Style")) &&
        m_operation == kStepIdle && IsConnected())
        Refresh(GetFrame(), 2);
}

VString RemoteDocument::GetSessionName() const
{
    SessionConfig* config = m_session ? m_session->GetConfig() : nullptr;
    return config ? config->GetSessionName() : VString();
}

// Empty for a session that was never saved, even if it has a name.
VString RemoteDocument::GetSessionPath() const
{
    SessionConfig* config = m_session ? m_session->GetConfig() : nullptr;
    return config && config->IsSaved() ? config->GetSessionPath() : VString();
}

// Seconds, from m_clock when one is set. The keep-alive test compares these values, so activity
// and keep-alive times must both come from here.
int64_t RemoteDocument::Now() const
{
    return m_clock ? m_clock() : int64_t(time(nullptr));
}

int RemoteDocument::ShowMessage(const char* text, unsigned type, uint32_t code)
{
    return VMessageBoxQt(nullptr, QString::fromUtf8(text), type, QString(), code);
}

// Returns whether the user asked in the dialog to turn the detection off.
bool RemoteDocument::ShowHierarchyNotice(const char* sessionName, bool savedSession)
{
    HierarchyDetectionFailedDialog dialog(sessionName, savedSession);
    dialog.DoModal();
    return dialog.GetDisableDetection();
}

void RemoteDocument::PlaySound(int kind)
{
    if (m_app)
        m_app->PlayEventSound(kind);
}

// Opening.

bool RemoteDocument::OpenSessionWindow(const char* sessionName)
{
    VReportMessageParams version;
    VString lines[3];
    if (MakeVersionMessage(kBuildLabel, version))
        lines[0] = version.GetText();
    // The session may be missing here. The log lines are written all the same, and the call fails
    // only at the check for frame and session below.
    VString host = m_session ? m_session->GetHostName() : VString();
    lines[1] = MessageText(kMsgAttempting, host.GetString());
    lines[2].FormatMessage("Session window %1!05lu! established for %2", (unsigned long)m_serial,
                           sessionName ? sessionName : "");
    for (const VString& line : lines) {
        if (line.IsEmpty())
            continue;
        LogTextItem item;
        item.Set(line.GetString(), uint32_t(line.GetLength()), kLogTextEngine, 1);
        AppendLogText(1, &item, 1);
    }
    VString name = GetSessionName();
    // Marks a title that DistinguishTitle may extend with port or user. A session with a name of
    // its own keeps that name.
    m_titleIsHost = name.IsEmpty() || name == host;
    m_title = m_titleIsHost ? host : name;
    TemplateFrame* frame = GetFrame();
    if (frame == nullptr || !m_session)
        return false;
    m_operationFrame = frame;
    ViewUpdateData size;
    size.view = frame;
    GlobalConfig* global = Global();
    size.logCount = global ? global->GetNumber("Log Buffer Size") : 500;
    UpdateAllViews(kHintLogBufferSize, &size);
    m_currentFolder.Empty();
    // Both times start now, so the first keep-alive waits for a full idle period after opening.
    m_lastKeepAlive = m_lastActivity = Now();
    m_showHidden = !GlobalFlag("Hide Dot Files");
    ChooseStartFolder();
    uint32_t status = RunPendingStep(true);
    // True says only that the work has begun. A connection attempt that fails is reported by
    // OnConnectComplete, not by this result.
    return status == kEngineOperationStarted || status == kStatusSuccess;
}

// Picks the first step of a new connection. With a last folder of /var and an initial one of
// /home, the restore option leads to /var, and without it to /home. If the initial folder is empty
// too, the server is asked where it put the user.
void RemoteDocument::ChooseStartFolder()
{
    m_stepFolder.Empty();
    VString last = m_session->GetLastDirectory();
    VString initial = m_session->GetInitialRemoteDirectory();
    if (GlobalFlag("Restore Session Directory") && !last.IsEmpty()) {
        m_stepArgument = last;
    } else if (initial.IsEmpty()) {
        m_stepArgument.Empty();
        m_operation = kStepCurrentFolder;
        return;
    } else {
        m_stepArgument = initial;
    }
    // The start folder step goes through stages, and RunPendingStep reads this number to know
    // which one to run. It must be 0 again for each new choice.
    m_startPathStage = 0;
    m_operation = kStepStartFolder;
}

// The connection, held only while a step runs.

void RemoteDocument::TakeConnection()
{
    // A connection already held is kept, so steps may call this repeatedly.
    if (m_connection || !m_session)
        return;
    // The pool may have nothing to give. The caller must test m_connection afterwards.
    m_connection = VUnknownPointer<Connection>(GetSessionCache()->GetPooledConnection(m_sessionId, this, 0));
    if (!m_connection)
        return;
    // The connection may have served another sink since this window last had it, and its folder on
    // the server may have changed. The remembered folder is kept only if this window, with cookie
    // 0, was the last user.
    IConnectionSink* previous = nullptr;
    uint32_t cookie = 0;
    if (!m_connection->GetPreviousSink(&previous, &cookie) || previous != this || cookie != 0)
        SetCurrentFolder("", false);
}

void RemoteDocument::ReturnConnection()
{
    if (!m_connection)
        return;
    // A connection that was lost is closed, never pooled for the next user.
    if (!m_connection->IsConnected())
        m_session->CloseConnection(m_connection.InOut());
    else
        GetSessionCache()->ReturnConnection(m_sessionId, m_connection.InOut());
}

// Closes the held connection and then empties the pool. The sink is taken off each pooled
// connection first, so that closing it does not call back into this window.
void RemoteDocument::CloseSessionConnections()
{
    if (m_connection)
        m_session->CloseConnection(m_connection.InOut());
    while (Connection* pooled = GetSessionCache()->TakePooledConnection(m_sessionId)) {
        pooled->SetSink(nullptr, 0);
        m_session->CloseConnection(pooled);
    }
}

// Ends the step but leaves the connection alone. FinishStep is the way out that also gives the
// connection back to the pool.
void RemoteDocument::EndStep()
{
    // The password of a change of user lives only as long as its step.
    if (m_operation == kStepSubstituteUser)
        m_stepArgument.Empty();
    SetBusy(false);
    m_operation = kStepIdle;
}

// The common end of a step. finishKind and complete matter only for a listing:
// kListingChangeFailed puts the previous entries back into the views, and complete marks the
// folder as fully listed. Other steps pass -1 and false.
void RemoteDocument::FinishStep(TemplateFrame* frame, int finishKind, bool complete)
{
    // Back to the pool first: a refresh the end asks for takes it again.
    ReturnConnection();
    if (m_operation == kStepList) {
        // Kept in a local because m_operationFrame is cleared before the views are told and before
        // the pending refresh.
        TemplateFrame* listed = frame ? frame : m_operationFrame;
        m_operationFrame = nullptr;
        ViewUpdateData end;
        end.view = listed;
        end.item = m_listingFolder.Get();
        if (finishKind == kListingChangeFailed)
            AddListingItems(listed, m_listingFolder.Get(), &m_previousEntries);
        if (m_listingNode) {
            // However the listing ends, the views show all that came.
            TellListedEntries(listed, false);
            if (complete)
                m_listingNode->SetListed(true);
            // The merge needs the previous entries, so they are dropped only after it. The views
            // have been told by then.
            m_cache->MergeChildren(m_listingNode, &m_previousEntries);
        }
        m_previousEntries.RemoveAllChildren();
        end.action = kListingEnd;
        end.selectItem = m_listingSelectItem.Get();
        // The views get the folder and the item to select as plain pointers, so the members are
        // reset only after this call.
        UpdateAllViews(kHintListingStep, &end);
        m_listingSelectItem.Reset();
        m_listingNode = nullptr;
        EndStep();
        // Comes last, when the step is idle and the connection returned, because Refresh may start
        // a new listing at once.
        if (m_refreshPending)
            Refresh(listed, 2);
        return;
    }
    EndStep();
}

// An idle window holds no connection, so one is borrowed from the pool just to look at it and put
// back. An empty pool means not connected.
bool RemoteDocument::IsConnected()
{
    if (m_connection)
        return m_connection->IsConnected();
    Connection* pooled = GetSessionCache()->TakePooledConnection(m_sessionId);
    if (pooled == nullptr)
        return false;
    bool connected = pooled->IsConnected();
    GetSessionCache()->ReturnConnection(m_sessionId, pooled);
    return connected;
}

bool RemoteDocument::IsConnecting()
{
    if (m_connection)
        return m_connection->IsConnecting();
    Connection* pooled = GetSessionCache()->TakePooledConnection(m_sessionId);
    if (pooled == nullptr)
        return true;
    bool connecting = pooled->IsConnecting();
    GetSessionCache()->ReturnConnection(m_sessionId, pooled);
    return connecting;
}

// Brings calls that finish at once and calls that finish later onto one path. On kStatusPending
// the sink is called later; any other status, success or failure, runs the completion here. The
// result is kEngineOperationStarted either way, so callers learn of a failure only through the
// completion handler.
template <class Complete>
uint32_t RemoteDocument::Pass(uint32_t status, Complete complete)
{
    if (status != kStatusPending)
        complete(status);
    return kEngineOperationStarted;
}

uint32_t RemoteDocument::ChangeTo(const char* path)
{
    return Pass(m_connection->ChangeDirectory(path, 0), [this](uint32_t s) { OnChangeDirectoryComplete(0, s); });
}

uint32_t RemoteDocument::AskCurrentFolder()
{
    if (!m_connection)
        return kEngineNotConnected;
    VString path;
    uint32_t status = m_connection->GetCurrentDirectory(path);
    // Pass runs the lambda before it returns or not at all, so the reference to the local path
    // does not outlive it.
    return Pass(status, [this, &path](uint32_t s) { OnGetCurrentDirectoryComplete(0, s, path.GetString()); });
}

// Runs the step named in m_operation; the caller sets that, m_stepArgument and m_stepFolder first.
// Without a live connection it only starts connecting, and the step stays set until
// OnConnectComplete calls this again. A step that needs several commands passes through here more
// than once.
uint32_t RemoteDocument::RunPendingStep(bool changeFolderFirst)
{
    if (!m_session)
        return kEngineNotConnected;
    TakeConnection();
    if (!m_connection || !m_connection->IsConnected()) {
        // A pooled connection that was lost meanwhile is not reused.
        if (m_connection && !m_connection->IsConnecting())
            m_session->CloseConnection(m_connection.InOut());
        // A new login starts in a folder of the server's choosing, so the old one must not be
        // taken as known.
        SetCurrentFolder("", false);
        SetBusy(true);
        SetStatusText(MessageText(kMsgEstablishing, m_session->GetHostName().GetString()).GetString());
        // The pointer is given up for the call and taken back after it. It must be back in
        // m_connection before OnConnectComplete runs, which reads the system and encryption from
        // there.
        Connection* connection = m_connection.Detach();
        uint32_t status = m_session->OpenConnection(connection, this, 0);
        m_connection = VUnknownPointer<Connection>(connection);
        if (status != kStatusPending)
            OnConnectComplete(0, status);
        return kEngineOperationStarted;
    }
    // Connecting was all that was wanted, so the connection goes straight back to the pool.
    if (m_operation == kStepIdle) {
        ReturnConnection();
        return kStatusSuccess;
    }
    m_changeFolderFirst = false;
    // A listing or raw command must run in m_stepFolder. With the connection in /a and the step in
    // /b, the change to /b is sent first; with both in /a, the command goes out at once. An
    // unknown current folder, or no system to compare paths with, counts as different.
    if (changeFolderFirst && SupportsFolderTree() && !m_stepFolder.IsEmpty()) {
        IOperatingSystem* os = m_session->GetOperatingSystem();
        m_changeFolderFirst = !m_currentFolderValid || os == nullptr ||
                              !os->PathsEqual(m_currentFolder.GetString(), m_stepFolder.GetString(), true);
    }
    switch (m_operation) {
    case kStepStartFolder:
        // Stage 0 tries m_stepArgument as a folder and stage 1 tries m_stepFolder. Stage 2 asks
        // for the attributes of the path instead: with /home and notes, it asks about notes
        // appended to /home. Any other stage is an invalid argument.
        if (m_startPathStage == 0)
            return ChangeTo(m_stepArgument.GetString());
        if (m_startPathStage == 1)
            return ChangeTo(m_stepFolder.GetString());
        if (m_startPathStage == 2) {
            FileAttributes* entry = nullptr;
            uint32_t flags = m_connection->GetOperatingSystemType() == 1 ? m_session->GetTransferFlags(0x201) : 0;
            VString path = m_stepArgument;
            if (!m_stepFolder.IsEmpty()) {
                path = m_stepFolder;
                m_session->GetOperatingSystem()->AppendPath(path, m_stepArgument.GetString(), false);
            }
            uint32_t status = m_connection->GetAttributes(path.GetString(), &entry, flags);
            // Takes over the reference from GetAttributes, so the entry is released after the
            // handler has seen it.
            VUnknownPointer<FileAttributes> held(entry);
            return Pass(status, [this, &held](uint32_t s) { OnGetAttributesComplete(0, s, held.Get()); });
        }
        return kEngineInvalidArgument;
    case kStepCurrentFolder:
        // A folder already known needs no question to the server. The handler is called as if the
        // answer had come, with a copy of the path, so that changing m_currentFolder meanwhile
        // cannot alter its argument.
        if (m_currentFolderValid) {
            m_homeFolder = m_currentFolder;
            VString path = m_currentFolder;
            OnGetCurrentDirectoryComplete(0, kStatusSuccess, path.GetString());
            return kEngineOperationStarted;
        }
        return AskCurrentFolder();
    case kStepList:
        if (m_changeFolderFirst)
            return ChangeTo(m_stepFolder.GetString());
        // A listing needs a cache node to fill. Whoever sets kStepList has to set m_listingNode
        // too.
        if (m_listingNode == nullptr)
            return kEngineFailure;
        StartListing();
        return kEngineOperationStarted;
    case kStepChangeFolder:
        // Up to two changes: first to the folder the step starts from, then, on a run where that
        // is already current, to the one asked for.
        return ChangeTo(m_changeFolderFirst ? m_stepFolder.GetString() : m_stepArgument.GetString());
    case kStepParentFolder:
        return Pass(m_connection->ChangeToParentDirectory(0),
                    [this](uint32_t s) { OnChangeDirectoryComplete(0, s); });
    case kStepKeepAlive:
        return Pass(m_connection->SendKeepAlive(), [this](uint32_t s) { OnKeepAliveComplete(0, s); });
    case kStepRawCommand:
        if (m_changeFolderFirst)
            return ChangeTo(m_stepFolder.GetString());
        // A command that finishes at once has no reply lines, so the handler gets null.
        return Pass(m_connection->SendCommand(m_stepArgument.GetString()),
                    [this](uint32_t s) { OnSendCommandComplete(0, s, nullptr); });
    case kStepSubstituteUser:
    case kStepEndSubstituteUser: return RunUserStep();
    default: return kEngineInvalidArgument;
    }
}

// Connecting and losing the connection.

void RemoteDocument::OnConnectComplete(uint32_t, uint32_t status)
{
    // Reached from the sink, or directly from RunPendingStep when the attempt ends at once.
    m_lastActivity = Now();
    m_userDisconnect = false;
    m_stopping = false;
    // A cancelled attempt ends without the error sound and message of ReportConnectFailure.
    if (status == kEngineCancelled) {
        Disconnect();
        return;
    }
    if (status != kStatusSuccess) {
        ReportConnectFailure(status);
        return;
    }
    emit EncryptionKnown(m_connection && m_connection->IsEncrypted());
    if (IOperatingSystem* os = m_connection ? m_connection->GetOperatingSystem() : nullptr) {
        m_caseSensitive = os->IsCaseSensitive();
        // Names in the cache must be compared as the server compares them, so this is set before
        // the waiting step can list anything.
        m_cache->SetCaseSensitive(m_caseSensitive);
    }
    if (m_rootsShown)
        PromptResumeTransfer();
    uint32_t result = RunPendingStep(true);
    // A step refused outright, for example with kEngineFailure for a missing listing node, has no
    // completion to end it. Without this the window would stay busy.
    if (result != kEngineOperationStarted && m_operation != kStepIdle)
        EndStep();
    // A password saved at this login is written now, not at exit: values
    // set since the load count as well as committed ones.
    SessionConfig* config = m_session->GetConfig();
    if (config && (config->IsModified() || config->IsChanged()))
        m_session->SaveRestartParameters();
}

// A user's own cancel and kEngineNotConnected get the sound and status line but no message box.
// Disconnect must come last: it can drop the connection that FailureReason takes its text from.
void RemoteDocument::ReportConnectFailure(uint32_t status)
{
    PlaySound(kSoundError);
    VString host = m_session->GetHostName();
    SetStatusText(MessageText(kMsgConnectFailedStatus, host.GetString()).GetString());
    if (status != kStatusUserCancelled && status != kEngineNotConnected) {
        VReportMessageParams failed(kMsgConnectFailed);
        failed.AddArgument(host.GetString());
        failed.AddArgument(FailureReason(status).GetString());
        ShowMessage(failed.GetText(), kWarning, kMsgConnectFailed);
    }
    Disconnect();
}

// State 0 ends the wait for the login. State 1 takes the session's remote directory as the known
// current folder, which can spare later steps a question or a folder change.
void RemoteDocument::OnConnectionReady(uint32_t, uint32_t state)
{
    if (state == 0) {
        SetBusy(false);
        PlaySound(kSoundConnect);
    } else if (state == 1 && m_session) {
        SetCurrentFolder(m_session->GetCurrentRemoteDirectory().GetString(), true);
    }
}

void RemoteDocument::Disconnect()
{
    bool running = m_operation != kStepIdle;
    uint32_t status = kStatusSuccess;
    if (m_connection)
        status = m_connection->Disconnect(false);
    if (!running)
        m_operation = kStepIdle;
    // A disconnect that is pending reports through the sink. One that finished at once, or had no
    // connection to work on, is reported here, so the cleanup in OnConnectionLost runs in both
    // cases.
    if (status != kStatusPending)
        OnConnectionLost(0, status);
}

// Does not ask when ConfirmCloseAll has already asked, when there is no connection, or when the
// option is off.
bool RemoteDocument::ConfirmDisconnect()
{
    if (m_closeConfirmed || !IsConnected() || !GlobalFlag("Show Confirm Disconnect Dialog"))
        return true;
    VString text;
    text.FormatMessage("Do you want to close the connection for %1!s!?", m_title.GetString());
    return ShowMessage(text.GetString(), kBoxYesNo | kBoxIconQuestion, 0) == kResultYes;
}

// Asks once for a whole set of windows. Of three windows with two connected, the text speaks of 2
// connections; with just one connected, that window's own question is used.
bool RemoteDocument::ConfirmCloseAll(const std::vector<RemoteDocument*>& windows)
{
    std::vector<RemoteDocument*> connected;
    for (RemoteDocument* window : windows)
        if (window && window->IsConnected())
            connected.push_back(window);
    if (connected.empty() || !GlobalFlag("Show Confirm Disconnect Dialog"))
        return true;
    if (connected.size() == 1) {
        if (!connected[0]->ConfirmDisconnect())
            return false;
    } else {
        VString text;
        text.FormatMessage("%1!u! connections are open.  Do you want to close them?", unsigned(connected.size()));
        if (connected[0]->ShowMessage(text.GetString(), kBoxYesNo | kBoxIconQuestion, 0) != kResultYes)
            return false;
    }
    // Marks the windows so that each one's CanCloseFrame does not ask again.
    for (RemoteDocument* window : connected)
        window->m_closeConfirmed = true;
    return true;
}

void RemoteDocument::DisconnectByUser()
{
    if (m_operation == kStepIdle && !ConfirmDisconnect())
        return;
    // OnConnectionLost plays no disconnect sound while this is set. The next completed connection
    // attempt clears it.
    m_userDisconnect = true;
    if (m_operation != kStepIdle) {
        if (ShowMessage("An operation is in progress.  Do you want to disconnect?", kBoxYesNo | kBoxIconWarning,
                        0) != kResultYes)
            return;
        // A running step is not waited for: its connection is closed under it, together with the
        // pooled ones, and the step is dropped without FinishStep.
        CloseSessionConnections();
        SetBusy(false);
        m_operation = kStepIdle;
        SetStatusText("Not connected.");
        return;
    }
    // An idle window holds no connection, so it fetches one from the pool for Disconnect to act
    // on.
    TakeConnection();
    Disconnect();
}

void RemoteDocument::OnConnectionLost(uint32_t, uint32_t reason)
{
    m_lastActivity = Now();
    if (!m_userDisconnect)
        PlaySound(kSoundDisconnect);
    SetCurrentFolder("", false);
    m_stopping = false;
    SetStatusText("Not connected");
    // No lock on a window without a connection.
    emit EncryptionKnown(false);
    // kStatusSuccess is an orderly end and shows no message, nor does kEngineNotConnected. Other
    // reasons are reported as an abnormal end.
    if (reason == kStatusSuccess)
        SetBusy(false);
    else if (reason != kEngineNotConnected) {
        VString text;
        text.FormatMessage("Connection for %1!s! terminated abnormally.", m_title.GetString());
        // A server that stopped answering: the connection names what it waited for.
        VString why;
        // Has to be read here, while the connection is still held; it is closed further down.
        if (m_connection && IsNoAnswerStatus(reason))
            m_connection->GetLastErrorText(why);
        if (!why.IsEmpty()) {
            text += "\n\n";
            text += why;
        }
        ShowMessage(text.GetString(), kWarning, 0);
    }
    // A lost connection never goes back to the pool.
    if (m_connection)
        m_session->CloseConnection(m_connection.InOut());
    // With a step running, only that step ends: pooled connections stay and the window is not
    // closed. What follows this block is for a window that was idle.
    if (m_operation != kStepIdle) {
        // The step ends here, so the window is usable again and a listing
        // keeps what it had.
        if (m_operation == kStepList)
            FinishStep(m_operationFrame, kListingEnd, false);
        else
            EndStep();
        return;
    }
    CloseSessionConnections();
    // OnCloseDocument sets m_closing first, so a loss reported during closing does not start a
    // second close.
    if (GlobalFlag("Close on Disconnect") && !m_closing)
        OnCloseDocument();
}

bool RemoteDocument::CanReconnect()
{
    return m_session && m_operation == kStepIdle && !IsConnected();
}

// A window that already shows its folders lists the current one again; one that never got that far
// starts over with its start folder. If there is nothing to list or BrowseFolder declines,
// RunPendingStep still makes the connection.
void RemoteDocument::Reconnect()
{
    if (m_operation != kStepIdle)
        return;
    if (m_rootsShown) {
        // The window keeps its folder and lists it again from the server,
        // never from the cache, so that the listing needs the connection.
        if (FileAttributes* folder = m_shownFolder.Get()) {
            // The extra reference keeps the folder alive through the call, even if m_shownFolder
            // is replaced meanwhile.
            VUnknownPointer<FileAttributes> held = AddRefPointer(folder);
            if (BrowseFolder(m_operationFrame ? m_operationFrame : GetFrame(), held.Get(), nullptr, 1))
                return;
        }
    } else {
        ChooseStartFolder();
    }
    RunPendingStep(true);
}

// Stops whatever runs, in this order: a file command, a listing, then any other step. m_stopping
// makes repeated requests do nothing until the first has been answered; the completion handlers
// clear it.
void RemoteDocument::Stop()
{
    if (m_stopping)
        return;
    // A file command's operation holds its own connection.
    if (m_fileCommands && m_fileCommands->Cancel()) {
        m_stopping = true;
        SetStatusText("Canceling current operation...");
        return;
    }
    if (m_operation != kStepIdle && m_connection) {
        m_stopping = true;
        SetStatusText("Canceling current operation...");
        // A listing can be cleared while the connection lives on. Other steps are stopped by
        // closing their connection.
        if (m_operation == kStepList) {
            m_stoppedListing = true;
            uint32_t status = m_connection->ClearListing();
            if (status != kStatusPending)
                OnClearListingComplete(0, status);
            return;
        }
        m_session->CloseConnection(m_connection.InOut());
        // The step must end before OnConnectionLost is called. That method then sees an idle
        // window and closes the pooled connections as well, and the success status keeps it from
        // showing a message.
        EndStep();
        OnConnectionLost(0, kStatusSuccess);
        m_stopping = false;
        return;
    }
    // A step without a connection has nothing to cancel and is simply forgotten.
    if (m_operation != kStepIdle)
        m_operation = kStepIdle;
    m_stopping = false;
    SetBusy(false);
}

// Keep-alive, log and status.

void RemoteDocument::SendKeepAliveIfIdle()
{
    if (m_operation != kStepIdle || !IsConnected())
        return;
    int64_t now = Now();
    // Both times must lie further back than the limit. If the last activity is 10 seconds past it
    // but the last keep-alive exactly at it, nothing is sent yet.
    if (now - m_lastKeepAlive <= kKeepAliveIdleSeconds || now - m_lastActivity <= kKeepAliveIdleSeconds)
        return;
    SetBusy(true);
    m_operation = kStepKeepAlive;
    m_lastKeepAlive = now;
    RunPendingStep(true);
}

// The status is ignored: whether the keep-alive worked or not, the step ends and the connection is
// returned or, if lost, closed.
void RemoteDocument::OnKeepAliveComplete(uint32_t, uint32_t)
{
    m_lastActivity = Now();
    m_stopping = false;
    FinishStep(nullptr, -1, false);
}

void RemoteDocument::OnLogText(uint32_t, const LogTextItem* items, unsigned int count)
{
    // Log lines count as activity and so put off the next keep-alive.
    m_lastActivity = Now();
    AppendLogText(uint32_t(GetTraceLevel(m_session.Get())), items, count);
}

// Sends lines to the application, marked with this window's serial number, and then to the views.
// Callers pass items from their own stack, so whoever wants to keep the lines must copy them
// during the call.
void RemoteDocument::AppendLogText(uint32_t level, const LogTextItem* lines, unsigned int count)
{
    if (lines == nullptr || count == 0)
        return;
    if (m_app)
        m_app->OnOperationOutput(level, lines, count, m_serial);
    ViewUpdateData data;
    data.view = GetFrame();
    data.logKind = int32_t(level);
    data.logData = lines;
    data.logCount = int32_t(count);
    UpdateAllViews(kHintLogLines, &data);
}

void RemoteDocument::OnStatusMessage(uint32_t, VReportMessageParams* message)
{
    if (message == nullptr)
        return;
    // Only a held connection can describe the retry. Without one the plain message text is shown.
    if (message->GetCode() != kMsgWaitingToRetry || !m_connection) {
        SetStatusText(message->GetTextNoNewline());
        return;
    }
    // A retry names the attempt that failed, why, and when the next one
    // comes, in the status line as it counts down and once in the log.
    bool begins = false;
    VString line = m_connection->DescribeRetryWait(m_session->GetHostName().GetString(), &begins);
    SetStatusText(line.GetString());
    if (!begins)
        return;
    LogTextItem item;
    item.Set(line.GetString(), uint32_t(line.GetLength()), kLogTextWarning, 1);
    AppendLogText(uint32_t(GetTraceLevel(m_session.Get())), &item, 1);
}

// Tells apart windows titled with the same host. If ann and bob are on one host and port, ann's
// title becomes ann@host; if the other window uses a different port, the port is added instead.
// The title is built from the host each time, so repeated calls do not pile up additions.
void RemoteDocument::DistinguishTitle(const std::vector<RemoteDocument*>& others)
{
    if (!m_titleIsHost || !m_session)
        return;
    VString host = m_session->GetHostName();
    uint16_t port = m_session->GetPort();
    bool otherPort = false;
    bool otherUser = false;
    for (RemoteDocument* other : others) {
        // Windows with a session name of their own are passed over, as their titles cannot clash
        // with a host title of this kind.
        if (other == this || !other->m_titleIsHost || !other->m_session || other->m_session->GetHostName() != host)
            continue;
        if (other->m_session->GetPort() != port)
            otherPort = true;
        else if (other->m_session->GetUserName() != m_session->GetUserName())
            otherUser = true;
    }
    // The port is shown only if some other window differs in it. The user is compared only between
    // windows on the same port, and both additions can apply together.
    VString title = otherPort ? FormatHostPortNumber(host.GetString(), port) : host;
    VString user = m_session->GetUserName();
    if (otherUser && !user.IsEmpty())
        title = user + "@" + title;
    m_title = title;
}

// Prefers the connection's own error text. If that is blank once trimmed, or no connection is
// held, the general text for the status code is used.
VString RemoteDocument::FailureReason(uint32_t status) const
{
    VString reason;
    if (m_connection)
        m_connection->GetLastErrorText(reason);
    reason.TrimLeft();
    reason.TrimRight();
    if (reason.IsEmpty())
        GetResultCodeText(status, reason);
    return reason;
}

// The format must take the step number first and the status second.
void RemoteDocument::WarnStepFailure(const char* format, uint32_t status)
{
    VString text;
    text.FormatMessage(format, int(m_operation), status);
    ShowMessage(text.GetString(), kWarning, 0);
}

// Closing.

bool RemoteDocument::CanCloseFrame()
{
    // A second close request while a question is still open is refused. The flag must be cleared
    // on each way out below, or the window could never be closed.
    if (m_closeQuery)
        return false;
    m_closeQuery = true;
    // The window's editors go on running, but nothing hears their saves.
    if (CountRunningEditors() > 0 &&
        ShowMessage(VReportMessageParams(kMsgCloseWhileEditing).GetTextNoNewline(), kBoxYesNo | kBoxIconWarning,
                    kMsgCloseWhileEditing) != kResultYes) {
        m_closeQuery = false;
        return false;
    }
    // Under 2 uses, this window is the session's last user. Otherwise the connections are left to
    // the others and the user is not asked about them.
    bool only = GetSessionCache()->GetUseCount(m_sessionId) < 2;
    if (only && !ConfirmDisconnect()) {
        m_closeQuery = false;
        return false;
    }
    if (only)
        CloseSessionConnections();
    m_closeQuery = false;
    return true;
}

void RemoteDocument::OnCloseDocument()
{
    m_closing = true;
    if (m_session) {
        m_session->SaveRestartParameters();
        // Transfers in the queue are taken off the count. With 3 uses and 2 queue items, 1
        // remains, this window, and its connections are closed. With 3 uses and no queue items,
        // they stay open for the others.
        int32_t users = GetSessionCache()->GetUseCount(m_sessionId);
        ITransferQueueView* queue = m_app ? m_app->GetTransferQueueView() : nullptr;
        if (queue)
            users -= queue->CountItemsUsingSession(m_sessionId);
        if (users < 2)
            CloseSessionConnections();
    }
    // Later saves of this window's editors go nowhere.
    if (RemoteEditing* editing = Editing())
        editing->ForgetOwner(GetDocumentId());
    FileSystemDocument::OnCloseDocument();
}

// Transfers end here.

void RemoteDocument::OnTransferFinished(const FileObjectList& sourceItems, const TransferCompletion& completion,
                                        TemplateFrame* frame, uint32_t status, bool refresh)
{
    // Kinds 2 and 3 are downloads for editing, completed only on status 0. The refresh further
    // down depends on the caller's flag and not on the status, so even a failed upload can lead to
    // a new listing.
    int kind = completion.options.kind;
    if ((kind == 2 || kind == 3) && status == 0)
        FinishEditDownload(sourceItems, completion, frame ? frame : GetFrame());
    if (kind == TransferRequest::kJobCommandLineUpload && status == 0)
        MarkEditsUploaded(completion.targetItems);
    if ((kind == TransferRequest::kJobOrdinary || kind == TransferRequest::kJobCommandLineUpload) && refresh)
        Refresh(frame ? frame : GetFrame(), 1);
}

// Only lists the folder again, and only for ordinary transfers. Work for edited files is left to
// OnTransferFinished.
void RemoteDocument::RefreshAfterTransfer(const FileObjectList&, const TransferCompletion& completion,
                                          TemplateFrame* frame, uint32_t, bool refresh)
{
    if (completion.options.kind == TransferRequest::kJobOrdinary && refresh)
        Refresh(frame ? frame : GetFrame(), 1);
}

// Takes moved entries out of the views one by one, without waiting for a new listing. Objects that
// are null or not file entries are passed over.
void RemoteDocument::RemoveMovedItems(const FileObjectList& items, bool refresh)
{
    TemplateFrame* frame = GetFrame();
    for (const auto& object : items) {
        if (!object || object->GetObjectType() != FileAttributes::kObjectType)
            continue;
        auto* item = static_cast<FileAttributes*>(object.Get());
        ViewUpdateData removed;
        removed.view = frame;
        removed.item = item;
        UpdateAllViews(kHintItemRemoved, &removed);
    }
    if (!items.empty()) {
        // Only the first item's parent is looked up, so the items have to come from one folder.
        // Its cached children are detached, because they would still include the moved entries.
        VString folder = items.front()->GetParentPath();
        if (CacheNode* node = FindNode(folder.GetString(), false))
            m_cache->DetachChildren(node, nullptr);
    }
    if (refresh)
        Refresh(frame, 1);
}
