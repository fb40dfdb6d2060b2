// Adding one public key to the user's keys on a session's server over a
// login of its own (by password, the host key checked as for any
// connection), or, without a key file, changing the user's password. The
// logic is here; the dialog that shows it implements the last operations.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "connection/session/ssh2_client.h"
#include "foundation/text/vstring.h"
#include "ssh/channels/publickey_channel.h"
#include "ssh/keys/key_model.h"
#include "options/key_tools/upload_session_config.h"

class ISocket;
class QWidget;

namespace SSH2 {

namespace Interface {
class UploadPublicKey : public Client, public IPublicKeyChannelSink {};
}  // namespace Interface

class UploadPublicKey : public VUnknown<Interface::UploadPublicKey> {
public:
    // `keyFilePath` null: the password change. `socket` null: one from the
    // SSH library's socket factory.
    UploadPublicKey(ITransportConfig* session, const char* keyFilePath, IDeferredProcedureDispatcher* dispatcher,
                    ISocket* socket);
    ~UploadPublicKey() override;

    // Loads the key (a failure is shown and ends the tool) and connects.
    void Start(bool rawKey);
    // The Cancel button: true when nothing runs and the tool may close now;
    // otherwise the connection is ended and the tool closes after it.
    bool Cancel();

    bool IsPasswordChange() const { return m_passwordChange; }
    bool IsConnecting() const { return m_connecting; }
    bool IsCancelled() const { return m_cancelled; }
    const VString& GetHostName() const { return m_host; }
    const VString& GetKeyFilePath() const { return m_keyFilePath; }
    UploadPublicKeySessionConfig* GetConfig() const { return m_config.Get(); }

    // Client and its transport sink.
    void OnConnected() override;
    void OnDisconnected(IReportMessageParams* report, int who) override;
    void OnStateChange(int state) override;
    void Disconnect() override;
    void ReportStatus(int level, const VReportMessageParams& report) override;

    // IPublicKeyChannelSink
    void OnReady() override;
    void OnStartFailed(IReportMessageParams* error) override;
    void OnClosed(IReportMessageParams* error) override;
    void OnServerText(const char* text) override;
    void OnStatus(uint32_t code, const wchar_t* description, const char* language) override;
    void OnUnsupportedKey(const char* algorithm, const wchar_t* comment) override;
    void OnKey(PublicKey*) override {}

    // The last line of the log.
    virtual void ReportResult();
    virtual void AddStatusLine(const VString& text) = 0;
    virtual void ShowError(const VReportMessageParams& report) = 0;
    // False when the tool was cancelled and has closed itself.
    virtual bool ContinueAfterDisconnect() = 0;

protected:
    void SetCancelled() { m_cancelled = true; }
    void AddStatusMessage(uint32_t code);
    void ShowErrorText(uint32_t code, const VString& text);

private:
    VString m_host;
    VString m_keyFilePath;
    VUnknownPointer<UploadPublicKeySessionConfig> m_config;
    VUnknownPointer<IPublicKeyChannel> m_channel;
    std::unique_ptr<PublicKey> m_key;
    VUnknownPointer<ISocket> m_socket;
    bool m_addSent = false;
    bool m_succeeded = false;
    bool m_connecting = false;
    bool m_cancelled = false;
    bool m_passwordChange;
};

// Turns status lines and errors into notifications the dialog handles on
// its own thread.
class UploadPublicKeyDialogBase : public UploadPublicKey {
public:
    enum { kNotifyError = 100, kNotifyStatusLine = 101 };

    using UploadPublicKey::UploadPublicKey;

    void AddStatusLine(const VString& text) override;
    void ShowError(const VReportMessageParams& report) override;
    bool ContinueAfterDisconnect() override;

    // A posted line or report, kept here until its notification takes it
    // (one the window never handled goes with this object).
    struct Posted {
        VString line;
        VReportMessageParams report;
    };
    std::unique_ptr<Posted> TakePosted(intptr_t data);

    virtual QWidget* GetParentWindow() = 0;
    virtual void AppendStatusText(const VString& text) = 0;
    virtual void CloseDialog() = 0;
    // Answers false when the notification could not be posted.
    virtual bool PostNotificationEvent(int code, intptr_t data) = 0;

private:
    void Post(int code, std::unique_ptr<Posted> posted);

    std::mutex m_postedLock;
    std::vector<std::unique_ptr<Posted>> m_posted;
};

}  // namespace SSH2
