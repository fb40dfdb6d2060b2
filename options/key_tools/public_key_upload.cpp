#include "options/key_tools/public_key_upload.h"

#include "foundation/reports/report_message.h"
#include "net/socket.h"
#include "ssh/library_settings.h"
#include "net/select_socket.h"
#include "ssh/channels/connection_service.h"
#include "ssh/keys/key_errors.h"
#include "options/key_tools/upload_messages.h"

namespace SSH2 {

namespace {

const uint32_t kUserCanceledAuthentication = 0xE110003A;

}  // namespace

UploadPublicKey::UploadPublicKey(ITransportConfig* session, const char* keyFilePath,
                                 IDeferredProcedureDispatcher* dispatcher, ISocket* socket)
    : m_keyFilePath(keyFilePath ? keyFilePath : ""), m_passwordChange(keyFilePath == nullptr)
{
    m_config = VUnknownPointer<UploadPublicKeySessionConfig>(new UploadPublicKeySessionConfig(session, m_passwordChange));
    SetDispatcher(dispatcher);
    m_config->GetHostAndPort(&m_host, nullptr);
    if (socket) {
        m_socket = AddRefPointer(socket);
    } else if (SocketFactory factory = GetSocketFactory()) {
        m_socket = VUnknownPointer<ISocket>(factory());
    }
}

UploadPublicKey::~UploadPublicKey()
{
    if (m_channel) {
        m_channel->SetSink(nullptr);
        m_channel->Close();
    }
}

void UploadPublicKey::AddStatusMessage(uint32_t code)
{
    VReportMessageParams message(code);
    AddStatusLine(VString(message.GetTextNoNewline()));
}

void UploadPublicKey::ShowErrorText(uint32_t code, const VString& text)
{
    VReportMessageParams report(code);
    report.AddTextArgument(text.GetString());
    ShowError(report);
}

void UploadPublicKey::Start(bool rawKey)
{
    if (!m_passwordChange) {
        VReportMessageParams message;
        m_key.reset(LoadPublicKeyFile(m_keyFilePath.GetString(), rawKey, message));
        if (!m_key) {
            // The box closes the tool; nothing connects.
            m_cancelled = true;
            ShowError(message);
            return;
        }
    }
    if (m_cancelled)
        return;
    m_connecting = true;
    if (!Connect(m_socket.Get(), static_cast<ITransportConfig*>(m_config.Get()), m_config.Get())) {
        m_connecting = false;
        ReportResult();
    }
}

bool UploadPublicKey::Cancel()
{
    if (!m_connecting)
        return true;
    m_cancelled = true;
    Disconnect();
    return false;
}

void UploadPublicKey::OnStateChange(int state)
{
    static const uint32_t kStateLines[] = {kMsgUploadConnecting, kMsgUploadAuthenticating, kMsgUploadExchangingKeys,
                                           kMsgUploadConnected, kMsgUploadDisconnected};
    if (state >= 1 && state <= 5)
        AddStatusMessage(kStateLines[state - 1]);
}

void UploadPublicKey::OnConnected()
{
    Client::OnConnected();
    // The transport also reports the start of user authentication.
    if (m_cancelled || !VUnknownPointer<ConnectionService>(GetConnectionService(GetPacketPump())))
        return;
    if (m_passwordChange) {
        m_succeeded = m_config->WasPasswordChanged();
        Disconnect();
        return;
    }
    AddStatusMessage(kMsgUploadingKey);
    m_channel = VUnknownPointer<IPublicKeyChannel>(CreatePublicKeyChannel(GetPacketPump()));
    if (!m_channel) {
        Disconnect();
        return;
    }
    m_channel->SetSink(this);
    m_channel->Open();
}

void UploadPublicKey::OnReady()
{
    if (!m_channel || !m_key)
        return;
    m_addSent = true;
    if (m_channel->Add(m_key.get()))
        return;
    // Nothing was sent, so no status will come to end the upload.
    ShowError(VReportMessageParams(kErrKeyCorrupt));
    m_succeeded = false;
    Disconnect();
}

void UploadPublicKey::OnStatus(uint32_t code, const wchar_t* description, const char*)
{
    if (code != 0) {
        ShowErrorText(kMsgUploadServerText, VString(description ? description : L""));
        if (m_addSent) {
            m_succeeded = false;
            Disconnect();
        }
        return;
    }
    if (!m_addSent)
        return;
    AddStatusMessage(kMsgUploadedKey);
    m_succeeded = true;
    Disconnect();
}

void UploadPublicKey::OnStartFailed(IReportMessageParams* error)
{
    VReportMessageParams report;
    if (error)
        report.CopyFrom(error);
    ShowError(report);
    Disconnect();
}

void UploadPublicKey::OnClosed(IReportMessageParams* error)
{
    if (error && error->GetCode()) {
        VReportMessageParams report;
        report.CopyFrom(error);
        ShowError(report);
    }
    Disconnect();
}

void UploadPublicKey::OnServerText(const char* text) { ShowErrorText(kMsgUploadServerText, VString(text ? text : "")); }

void UploadPublicKey::OnUnsupportedKey(const char* algorithm, const wchar_t*)
{
    ShowErrorText(kMsgUploadKeyTypeUnsupported, VString(algorithm ? algorithm : ""));
    Disconnect();
}

void UploadPublicKey::Disconnect()
{
    if (m_channel) {
        VUnknownPointer<IPublicKeyChannel> channel = std::move(m_channel);
        channel->SetSink(nullptr);
        channel->Close();
    }
    if (m_connecting)
        Client::Disconnect();
}

void UploadPublicKey::ReportStatus(int level, const VReportMessageParams& report)
{
    // The connection's own messages are not the user's business here.
    if (level == 2)
        return;
    VReportMessageParams copy(report);
    if (copy.GetCode() == 0 || copy.GetCode() == kUserCanceledAuthentication)
        return;
    ShowError(copy);
}

void UploadPublicKey::OnDisconnected(IReportMessageParams* report, int who)
{
    Client::OnDisconnected(report, who);
    m_socket.Reset();
    if (!ContinueAfterDisconnect())
        return;
    m_connecting = false;
    ReportResult();
}

void UploadPublicKey::ReportResult()
{
    if (m_passwordChange)
        AddStatusMessage(m_succeeded ? kMsgPasswordChanged : kMsgPasswordNotChanged);
    else
        AddStatusMessage(m_succeeded ? kMsgUploadSucceeded : kMsgUploadFailed);
}

// UploadPublicKeyDialogBase

void UploadPublicKeyDialogBase::Post(int code, std::unique_ptr<Posted> posted)
{
    intptr_t data = intptr_t(posted.get());
    {
        std::lock_guard<std::mutex> lock(m_postedLock);
        m_posted.push_back(std::move(posted));
    }
    if (!PostNotificationEvent(code, data))
        TakePosted(data);
}

std::unique_ptr<UploadPublicKeyDialogBase::Posted> UploadPublicKeyDialogBase::TakePosted(intptr_t data)
{
    std::lock_guard<std::mutex> lock(m_postedLock);
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        if (intptr_t(it->get()) == data) {
            std::unique_ptr<Posted> taken = std::move(*it);
            m_posted.erase(it);
            return taken;
        }
    }
    return nullptr;
}

void UploadPublicKeyDialogBase::AddStatusLine(const VString& text)
{
    std::unique_ptr<Posted> posted(new Posted);
    posted->line = text;
    Post(kNotifyStatusLine, std::move(posted));
}

void UploadPublicKeyDialogBase::ShowError(const VReportMessageParams& report)
{
    std::unique_ptr<Posted> posted(new Posted);
    posted->report = report;
    Post(kNotifyError, std::move(posted));
}

bool UploadPublicKeyDialogBase::ContinueAfterDisconnect()
{
    if (!IsCancelled())
        return true;
    CloseDialog();
    return false;
}

}  // namespace SSH2
