// The window of the public-key assistant and its runner.
#pragma once

#include "widgets/dialogs/vdialog.h"
#include "options/key_tools/remote_public_keys.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace SSH2 {

class RemotePublicKeysDialog : public VDialog, public RemotePublicKeys {
    Q_OBJECT
public:
    RemotePublicKeysDialog(const char* user, const char* host, IPacketPump* service, QWidget* parent);
    ~RemotePublicKeysDialog() override;

    void DeleteThis() override;

    QLabel* plabelUserStatic;
    QLabel* plabelUser;
    QLabel* plabelStatusStatic;
    QLabel* plabelStatus;
    QTreeWidget* plistPublicKeys;
    QPushButton* pbtnUpload;
    QPushButton* pbtnCreate;
    QPushButton* pbtnDelete;
    QPushButton* pbtnClose;

    // The key of a row; null for a key type the client cannot read.
    static PublicKey* RowKey(int row, QTreeWidget* list);

public slots:
    void OnUploadPublicKey();
    void OnCreateIdentityFile();
    void OnDeletePublicKey();
    void OnClose();
    void OnItemSelectionChangedPublicKeyList();
    void OnRefresh();

protected:
    void reject() override;

    // RemotePublicKeys
    void ShowError(VReportMessageParams* report) override;
    void OnClosedNotice() override;
    void ClearKeys() override;
    void SetStatusText(const VString& text) override;
    void UpdateControls() override;
    void AddKeyRow(const VString& type, const VString& comment, const VString& fingerprint, PublicKey* key) override;
    bool ConfirmWeakKey(const char* path) override;

private:
    void ConfirmDelete();
    void UploadKeyFile();
    void CreateAndAddKey();
};

// Runs the assistant over the connection service of an open session: 1
// when it ended with its Close button, 2 otherwise.
int RunRemotePublicKeysDialog(const char* user, const char* host, IPacketPump* service, QWidget* parent);
// The same for a service handed on as IUnknown (the public-key assistant
// hook of the connection layer); 2 when it is no packet pump.
int RunRemotePublicKeysForService(const char* user, const char* host, IUnknown* service, QWidget* parent);

}  // namespace SSH2
