// The FTP panel of the quick connect dialog ("FTP &logon"), and its copy
// for FTP over TLS: host, port, firewall and the logon fields. The host is
// stored on every change so the dialog can enable its connect button.
#pragma once

#include "foundation/base/unknown.h"

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "protocols/widgets/ftp_logon_fields.h"
#include "widgets/property_tree/property_tree_page.h"

class FTPConfig;
class QComboBox;
class QGroupBox;
class SessionConfig;

namespace Ftp {

class FtpLoginPlugin : public VPluginDialog {
    Q_OBJECT
public:
    FtpLoginPlugin(QWidget* parent, SessionConfig* session);
    ~FtpLoginPlugin() override;

    void SetTabOrder(QWidget* before, QWidget* after) override;
    void SetInitialFocus() override;
    bool UpdateData() override;

    const FtpLogonControls& Controls() const { return m_controls; }
    QComboBox* FirewallCombo() const { return m_firewall; }
    FtpLogonFields* Fields() const { return m_fields; }

private slots:
    void OnHostnameFinished();
    void OnHostnameChanged(const QString& text);
    void OnUpdateFirewall(const QString& text);

private:
    VUnknownPointer<SessionConfig> m_session;
    VUnknownPointer<FTPConfig> m_config;   // null for another protocol
    VStringArray m_firewalls;
    VString m_firewallName;
    bool m_inFirewallHandler = false;
    FtpLogonControls m_controls;
    QComboBox* m_firewall = nullptr;
    FtpLogonFields* m_fields;
};

}  // namespace Ftp

namespace FtpSsl {

// The same panel for the two FTP over TLS protocols.
class FtpLoginPlugin : public Ftp::FtpLoginPlugin {
    Q_OBJECT
public:
    using Ftp::FtpLoginPlugin::FtpLoginPlugin;
};

}  // namespace FtpSsl
