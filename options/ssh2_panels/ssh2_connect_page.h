// The SSH2 (or SSH1) connection page of the session options: host, port,
// firewall and user name, then the authentication-method and key-exchange
// lists.
#pragma once

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"
#include "options/ssh2_panels/connect_fields.h"
#include "options/ssh2_panels/ssh2_plugin_base.h"

class IConnectConfig;
class ISSH2ConnectConfig;

class SessionSSH2ConnectPage : public VPropertyTreePage, public SSH2::IUploadPublicKey {
    Q_OBJECT
public:
    SessionSSH2ConnectPage(int mode, IConnectConfig* config, const VStringArray& firewalls);
    ~SessionSSH2ConnectPage() override;

    bool OnSetActive() override;
    // Checks every field and both lists before anything is written.
    bool UpdateData() override;
    void UploadPublicKey(const char* keyFilePath, bool flag, QWidget* parent) override;

    SSH2::ConnectFields form;
    SSH2::SSH2PluginBase* GetAuthenticationPanel() const { return m_auth; }
    SSH2::SSH2PluginBase* GetKexPanel() const { return m_kex; }
    const VString& GetCurrentFirewallName() const { return m_firewall; }

private slots:
    void OnSelchangeFirewall(const QString& text);

private:
    void LoadFields();
    void FillFirewallCombo();

    VUnknownPointer<IConnectConfig> m_connect;
    ISSH2ConnectConfig* m_config;
    int m_mode;
    SSH2::SSH2PluginBase* m_auth = nullptr;
    VStringArray m_firewalls;
    VString m_firewall;
    SSH2::SSH2PluginBase* m_kex = nullptr;
    int m_sessionIndex = -1;
    bool m_busy = false;
};

VPropertyTreePage* CreateSessionSSH2ConnectPage(QWidget* parent, int mode, IConnectConfig* config,
                                                const VStringArray& firewalls);
