// The authentication-method list of the SSH2 connection page, the
// quick-connect panel and the SFTP login panels: which methods a session
// tries, in order, and each method's properties.
#pragma once

#include "options/ssh2_panels/ssh2_plugin_base.h"

class IUpdateData;
class QGroupBox;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace SSH2 {

class AuthenticationPlugin : public SSH2PluginBase {
    Q_OBJECT
public:
    AuthenticationPlugin(IUpdateData* owner, int mode, ISSH2ConnectConfig* config, IUploadPublicKey* uploader);

    void SetTabOrder(QWidget* before, QWidget* after) override;
    void Load() override;
    void AddItem(const char* name, bool checked) override;
    bool HasItem(const char* name) override;
    bool CommitOwner() override;
    bool UpdateData() override;
    bool CheckData() override;

    // Opens the properties dialog of the method shown as `displayName`.
    void ShowAuthMethodProperties(int mode, const QString& displayName, IUploadPublicKey* uploader, QWidget* parent);

    QGroupBox* pgroupboxAuthentication;
    QListWidget* plistAuthenticationTypes;
    QToolButton* pbtnAuthenticationUp;
    QToolButton* pbtnAuthenticationDown;
    QPushButton* pbtnProperties;

private slots:
    void OnProperties();
    void OnAuthUp();
    void OnAuthDown();
    void OnSelChangedAuthList(int row);
    void OnItemChanged(QListWidgetItem* item);

private:
    VString ProtocolName(const QString& displayName) const;

    int m_mode;
    IUpdateData* m_owner;
    IUploadPublicKey* m_uploader;
};

VPluginDialog* CreateAuthenticationPlugin(IUpdateData* owner, int mode, ISSH2ConnectConfig* config,
                                          IUploadPublicKey* uploader);

}  // namespace SSH2
