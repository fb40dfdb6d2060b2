// A session window's Tools steps: a raw command line sent to an FTP server,
// with its reply shown, and the change to another user and back on servers
// that offer it. Both run as steps of the document's step machine. And the
// session's options, edited while the window is open.
#include "engine/base/engine_status.h"
#include "engine/session/session_cache.h"
#include "portage/dialogs/command_dialogs.h"
#include "portage/dialogs/config_callbacks.h"
#include "portage/dialogs/debug_output_dialog.h"
#include "portage/documents/remote_document.h"
#include "widgets/dialogs/result_codes.h"

namespace {

const uint32_t kMsgSubstituteUser = 0xE1050031;      // "Su&bstitute User..."
const uint32_t kMsgEndSubstituteUser = 0xE1050032;   // "Exit Su&bstitute User"
// The options dialog's modes: everything editable, or the name and the
// protocols fixed because connections use them.
const uint32_t kOptionsEditable = 0;
const uint32_t kOptionsConnected = 1;

}  // namespace

// Raw command.

bool RemoteDocument::CanQuoteCommand() const
{
    return m_operation == kStepIdle && m_session && m_session->IsFtp();
}

void RemoteDocument::QuoteCommand(TemplateFrame* frame)
{
    if (frame == nullptr || !CanQuoteCommand())
        return;
    VString command;
    if (!AskQuoteCommand(command))
        return;
    VUnknownPointer<FileAttributes> folder(GetCurrentFolderItem());
    if (!folder)
        return;
    m_stepFolder = SupportsFolderTree() ? FullPath(folder.Get()) : m_currentFolder;
    m_operationFrame = frame;
    SetBusy(true);
    m_operation = kStepRawCommand;
    m_stepArgument = command;
    RunPendingStep(true);
}

void RemoteDocument::OnSendCommandComplete(uint32_t, uint32_t, const VStringArray* reply)
{
    if (m_operation != kStepRawCommand)
        return;
    m_lastActivity = Now();
    m_stopping = false;
    TemplateFrame* frame = m_operationFrame;
    m_stepArgument.Empty();
    FinishStep(frame, -1, false);
    ShowCommandOutput(reply);
    // The command may have moved the connection: the next step asks again.
    SetCurrentFolder("", false);
    Refresh(frame ? frame : GetFrame(), 1);
}

bool RemoteDocument::AskQuoteCommand(VString& command)
{
    QuoteCommandDialog dialog(&command);
    return dialog.DoModal() == kResultOk;
}

void RemoteDocument::ShowCommandOutput(const VStringArray* reply)
{
    DebugOutputDialog dialog(DebugOutputDialog::LinesOf(reply));
    dialog.DoModal();
}

// Change of user.

Connection* RemoteDocument::LendConnection(bool& pooled)
{
    Connection* connection = m_connection.Get();
    pooled = false;
    if (connection == nullptr && m_session) {
        connection = GetSessionCache()->TakePooledConnection(m_sessionId);
        pooled = connection != nullptr;
    }
    return connection;
}

void RemoteDocument::ReturnLent(Connection* connection, bool pooled)
{
    if (pooled && connection)
        GetSessionCache()->ReturnConnection(m_sessionId, connection);
}

bool RemoteDocument::GetUserCapabilities(uint32_t& capabilities, uint32_t& level)
{
    capabilities = level = 0;
    bool pooled = false;
    Connection* connection = LendConnection(pooled);
    if (connection == nullptr)
        return false;
    capabilities = connection->GetFileSystemCapabilities();
    level = connection->GetUserLevel();
    ReturnLent(connection, pooled);
    return true;
}

IUnknown* RemoteDocument::GetSshService()
{
    bool pooled = false;
    Connection* connection = LendConnection(pooled);
    IUnknown* service = nullptr;
    if (connection && !connection->GetSshConnectionService(&service))
        service = nullptr;
    ReturnLent(connection, pooled);
    return service;
}

bool RemoteDocument::CanRunPublicKeyAssistant()
{
    if (!IsConnected())
        return false;
    VUnknownPointer<IUnknown> service(GetSshService());
    return bool(service);
}

int RemoteDocument::RunPublicKeyAssistant(TemplateFrame*)
{
    VUnknownPointer<IUnknown> service(IsConnected() ? GetSshService() : nullptr);
    if (!service || !m_session)
        return 0;
    VString user = m_session->GetUserName();
    VString host = m_session->GetHostName();
    return RunRemotePublicKeys(user.GetString(), host.GetString(), service.Get(), nullptr);
}

bool RemoteDocument::CanSubstituteUser()
{
    uint32_t capabilities = 0, level = 0;
    return m_operation == kStepIdle && GetUserCapabilities(capabilities, level) && capabilities != 0;
}

VString RemoteDocument::GetSubstituteUserText()
{
    uint32_t capabilities = 0, level = 0;
    GetUserCapabilities(capabilities, level);
    VReportMessageParams text(level > 0 ? kMsgEndSubstituteUser : kMsgSubstituteUser);
    return VString(text.GetTextNoNewline());
}

void RemoteDocument::SubstituteUser(TemplateFrame* frame)
{
    uint32_t capabilities = 0, level = 0;
    if (frame == nullptr || m_operation != kStepIdle || !GetUserCapabilities(capabilities, level) ||
        capabilities == 0)
        return;
    if (level > 0) {
        m_operation = kStepEndSubstituteUser;
        m_stepFolder.Empty();
        m_stepArgument.Empty();
    } else {
        VString user("", kStringSecure), password("", kStringSecure);
        if (!AskSubstituteUser(user, password))
            return;
        m_operation = kStepSubstituteUser;
        m_stepFolder = user;
        // Shares the secure block: wiped when the step lets it go.
        m_stepArgument = password;
    }
    m_operationFrame = frame;
    SetBusy(true);
    RunPendingStep(true);
}

uint32_t RemoteDocument::RunUserStep()
{
    // A connection that cannot change users would never answer.
    if (m_connection->GetFileSystemCapabilities() == 0) {
        m_stepArgument.Empty();
        FinishStep(m_operationFrame, -1, false);
        return kEngineOperationStarted;
    }
    if (m_operation == kStepSubstituteUser)
        m_connection->SwitchUser(m_stepFolder.GetString(), m_stepArgument.GetString());
    else
        m_connection->PopUser();
    return kEngineOperationStarted;
}

void RemoteDocument::OnMessage(uint32_t, VReportMessageParams* message)
{
    if (m_operation != kStepSubstituteUser && m_operation != kStepEndSubstituteUser)
        return;
    m_lastActivity = Now();
    m_stopping = false;
    m_stepArgument.Empty();
    m_stepFolder.Empty();
    FinishStep(m_operationFrame, -1, false);
    if (message && message->GetCode() != 0)
        ShowMessage(message->GetTextNoNewline(), kBoxOk, message->GetCode());
}

bool RemoteDocument::AskSubstituteUser(VString& user, VString& password)
{
    SubstituteUserDialog dialog;
    if (dialog.DoModal() != kResultOk)
        return false;
    user = dialog.GetUserName();
    password = dialog.GetPassword();
    return true;
}

// Session options.

int RemoteDocument::EditSessionOptions()
{
    SessionConfig* config = m_session ? m_session->GetConfig() : nullptr;
    if (config == nullptr)
        return kResultCancel;
    bool connected = IsConnected() || GetSessionCache()->GetConnectionCount(m_sessionId) > 0;
    // The callback puts the session back when the dialog is cancelled.
    int result = EditSessionOptionsCallback(config, connected ? kOptionsConnected : kOptionsEditable, 0, 0,
                                            nullptr, nullptr);
    if (result != kResultOk)
        return result;
    // An idle pooled connection takes the data connection type at once.
    if (Connection* pooled = GetSessionCache()->TakePooledConnection(m_sessionId)) {
        pooled->SetOption(0, uintptr_t(m_session->GetDataConnectionType()));
        GetSessionCache()->ReturnConnection(m_sessionId, pooled);
    }
    m_session->SaveRestartParameters();
    return result;
}
