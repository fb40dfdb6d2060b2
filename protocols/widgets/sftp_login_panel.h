// The SFTP and SCP panel of the quick connect dialog: the host panel
// (host, port, firewall, user name) above the SSH2 authentication panel,
// whose properties dialogs upload a key through the panel.
#pragma once

#include "foundation/base/unknown.h"

#include <cstdint>

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "protocols/widgets/upload_public_key.h"
#include "widgets/property_tree/property_tree_page.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class SessionConfig;
class SFTPConfig;

class Ssh2LoginPlugin : public VPluginDialog {
    Q_OBJECT
public:
    Ssh2LoginPlugin(SessionConfig* session, QWidget* parent = nullptr);
    ~Ssh2LoginPlugin() override;

    void SetTabOrder(QWidget* before, QWidget* after) override;
    bool UpdateData() override;

    // A session URL typed as host fills host, user, port and the initial
    // folder; its password is used for the next connection only.
    void ApplyHostUrl(const QString& text);
    bool ValidateHost();
    void RefreshHostName();

    QLineEdit* HostEdit() const { return m_host; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* UserEdit() const { return m_user; }
    QComboBox* FirewallCombo() const { return m_firewall; }
    const VString& GetFirewallName() const { return m_firewallName; }

private slots:
    void OnHostnameFinished();
    void OnHostnameChanged(const QString& text);
    void OnUpdateFirewall(const QString& text);

private:
    VUnknownPointer<SessionConfig> m_session;
    VUnknownPointer<SFTPConfig> m_config;   // null for another protocol
    VStringArray m_firewalls;
    bool m_inFirewallHandler = false;
    VString m_firewallName;
    QLabel* m_userLabel;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QComboBox* m_firewall;
    QLineEdit* m_user;
};

class SftpLoginPlugin : public VPluginDialog, public SSH2::IUploadPublicKey {
    Q_OBJECT
public:
    // `title` is the group box's: "SFTP &logon" or "SCP &logon".
    SftpLoginPlugin(QWidget* parent, SessionConfig* session, const QString& title);

    // Uploads for the session; a host name the upload asked for is shown.
    void UploadPublicKey(const char* keyFilePath, bool flag, QWidget* parent) override;
    void SetOwner(QWidget* owner) override;
    void SetHostnameSink(IHostnameChanged* sink) override;
    void SetTabOrder(QWidget* before, QWidget* after) override;
    bool UpdateData() override;

    Ssh2LoginPlugin* HostPanel() const { return m_hostPanel; }
    QGroupBox* GroupBox() const { return m_group; }

private:
    VUnknownPointer<SessionConfig> m_session;
    QGroupBox* m_group;
    Ssh2LoginPlugin* m_hostPanel;
    VPluginDialog* m_auth;
};
