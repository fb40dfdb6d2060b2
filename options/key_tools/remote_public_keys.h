// The public-key assistant of an open SSH2 session: lists the keys the
// server holds for the user, adds one from a file or from a key made on
// the spot, and removes one, over the public-key subsystem. The logic
// keeps a small state machine and carries every change of the view
// (state, rows, errors, the end) to the view's thread as a notification.
#pragma once

#include <cstdint>

#include "foundation/runtime/notification_sink.h"
#include "foundation/text/vstring.h"
#include "ssh/channels/publickey_channel.h"

class QWidget;

namespace SSH2 {

class IPacketPump;

class RemotePublicKeys : public CommonUI::VNotificationSink, public VUnknown<IPublicKeyChannelSink> {
public:
    enum State { kClosed = 0, kOpening = 1, kReady = 2, kListing = 3, kAdding = 4, kDeleting = 5 };
    enum { kNotifyError = 100, kNotifyState = 101, kNotifyClosed = 102, kNotifyAddRow = 103, kNotifyClearRows = 104 };

    // `service` is the session's connection service, held while this lives.
    RemotePublicKeys(const char* user, const char* host, IPacketPump* service);
    ~RemotePublicKeys() override;

    void Open();
    // Lists the keys again; false without a channel or while a request
    // awaits its answer.
    bool Refresh();
    void Close();
    // Checks and sends the key of the file; a failure is shown.
    void AddKeyFromFile(const char* path);
    // Sends the removal of `key` (the row's own).
    void RemoveKey(PublicKey* key);

    int GetState() const { return m_state; }
    bool HasChannel() const { return m_channel.Get() != nullptr; }
    bool IsClosing() const { return m_closing; }
    const VString& GetLabel() const { return m_label; }
    const VString& GetStatusText() const { return m_statusText; }

    // IPublicKeyChannelSink
    void OnReady() override;
    void OnStartFailed(IReportMessageParams* error) override;
    void OnClosed(IReportMessageParams* error) override;
    void OnServerText(const char* text) override;
    void OnStatus(uint32_t code, const wchar_t* description, const char* language) override;
    void OnUnsupportedKey(const char* algorithm, const wchar_t* comment) override;
    void OnKey(PublicKey* key) override;

    int OnNotification(int code, int wparam, intptr_t lparam) override;

    // The list texts of a key: its type's display name, its comment without
    // surrounding white space and one pair of double quotes, its MD5 (SHA-1
    // in FIPS mode) fingerprint.
    static VString TypeText(const char* algorithm);
    static VString CommentText(const VString& comment);
    static VString FingerprintText(PublicKey* key);

protected:
    // The view, on its own thread. `key` (may be null) becomes the row's.
    virtual void ShowError(VReportMessageParams* report) = 0;
    virtual void SetState(int state);
    virtual void OnClosedNotice() = 0;
    virtual void ClearKeys() = 0;
    virtual void SetStatusText(const VString& text);
    virtual void UpdateControls() = 0;
    virtual void AddKeyRow(const VString& type, const VString& comment, const VString& fingerprint,
                           PublicKey* key) = 0;
    // False when the user declines a key with public exponent 3.
    virtual bool ConfirmWeakKey(const char* path) = 0;

    void SetClosing() { m_closing = true; }
    void PostError(const VReportMessageParams& report);
    void PostState(int state);
    // While a notification is handled: the last reference may not delete
    // the object under its own event.
    bool IsHandlingNotification() const { return m_handling > 0; }

private:
    struct Row;
    void Post(int code, int word, intptr_t data);
    // Hands `record` to the event, or frees it when it cannot be posted.
    template <class Record>
    void PostRecord(int code, Record* record);
    // One request at a time: the server's status answers it, and which
    // request it was is kept here, as the view's state lags behind.
    bool BeginRequest(int request);
    int EndRequest();
    // Ends the request with the failure shown and the view ready again.
    void FailRequest(const VReportMessageParams& report);

    VString m_statusText;
    VString m_label;
    VUnknownPointer<IPacketPump> m_service;
    VUnknownPointer<IPublicKeyChannel> m_channel;
    int m_state = kClosed;
    VUnknownPointer<ISynchObject> m_requestLock;
    int m_request = kReady;  // the request awaiting its status; kReady: none
    bool m_closing = false;
    int m_handling = 0;
};

}  // namespace SSH2
