// The quick-connect dialog's SSH2 (or SSH1) panel: host, port, firewall
// and user name, and the authentication-method list.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"
#include "options/ssh2_panels/connect_fields.h"
#include "options/ssh2_panels/ssh2_plugin_base.h"

class IConnectConfig;
class ISSH2ConnectConfig;

// What the panel does without its widgets: the values read at start and
// the upload, which first commits the panel.
class SSH2ConfigPluginBase : public SSH2::IUploadPublicKey {
public:
    SSH2ConfigPluginBase(int mode, IConnectConfig* config);
    virtual ~SSH2ConfigPluginBase() = default;

    void UploadPublicKey(const char* keyFilePath, bool flag, QWidget* parent) override;
    virtual bool CommitPanel() = 0;
    virtual void RefreshHostname() = 0;
    virtual void StoreUsername() = 0;

protected:
    IConnectConfig* m_connect;  // the quick-connect dialog keeps the session alive
    ISSH2ConnectConfig* m_config;
    int m_mode;
    VString m_host;
    uint16_t m_port = 0;
    VString m_user;
};

class SSH2ConfigPlugin : public VPluginDialog, public SSH2ConfigPluginBase {
    Q_OBJECT
public:
    SSH2ConfigPlugin(QWidget* parent, int mode, IConnectConfig* config);

    void SetTabOrder(QWidget* before, QWidget* after) override;
    void SetInitialFocus() override;
    bool UpdateData() override;
    bool CommitPanel() override { return UpdateData(); }
    void RefreshHostname() override;
    void StoreUsername() override;

    SSH2::ConnectFields form;
    SSH2::SSH2PluginBase* GetAuthenticationPanel() const { return m_auth; }

private slots:
    void OnHostnameChanged(const QString& text);
    void OnUpdateFirewall(const QString& text);

private:
    SSH2::SSH2PluginBase* m_auth = nullptr;
    VString m_firewall;
    bool m_busy = false;
};

VPluginDialog* CreateSSH2ConfigPlugin(QWidget* parent, int mode, IConnectConfig* config);
