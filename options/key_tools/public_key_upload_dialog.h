// The small modal window of the public-key upload and of the password
// change, and the runner the session pages and login panels call.
#pragma once

#include "foundation/runtime/notification_sink.h"
#include "widgets/dialogs/vdialog.h"
#include "options/key_tools/public_key_upload.h"

class IConnectConfig;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace SSH2 {

class UploadPublicKeyDialog : public VDialog, public CommonUI::VNotificationSink, public UploadPublicKeyDialogBase {
    Q_OBJECT
public:
    // `keyFilePath` null: the password change.
    UploadPublicKeyDialog(ITransportConfig* session, const char* keyFilePath, bool rawKey,
                          IDeferredProcedureDispatcher* dispatcher, ISocket* socket, QWidget* parent);
    ~UploadPublicKeyDialog() override;

    // Loads the key, connects and runs the window: 1 when it ended with 1.
    int DoModal() override;

    // UploadPublicKeyDialogBase
    void ReportResult() override;
    QWidget* GetParentWindow() override { return this; }
    void AppendStatusText(const VString& text) override;
    void CloseDialog() override { EndDialog(1); }
    bool PostNotificationEvent(int code, intptr_t data) override { return PostNotification(code, 0, data); }

    int OnNotification(int code, int wparam, intptr_t lparam) override;

    QLabel* pServerLabel;
    QLabel* pServerName;
    QLabel* pKeyLabel;
    QLabel* pKeyPath;
    QLabel* label_5;
    QPlainTextEdit* pLogText;
    QPushButton* pCancelButton;

public slots:
    void on_pCancelButton_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private:
    void ElideKeyPath();

    bool m_rawKey;
};

// Finds the host name (asking for one when the session has none, stored in
// the session and in `hostName`), warns of an RSA key with public exponent
// 3 and runs the upload of `keyFilePath`, or the password change without
// one. False only when the host-name prompt was cancelled.
bool RunUploadPublicKeyDialog(IConnectConfig* config, const char* keyFilePath, bool rawKey, VString* hostName,
                              IDeferredProcedureDispatcher* dispatcher, QWidget* parent);

}  // namespace SSH2
