// The page of the new-session wizard for FTP and both FTP over TLS
// protocols: host, port, firewall and the logon fields. Next stays off
// while the host is empty; going Back keeps what the page shows.
#pragma once

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "protocols/widgets/ftp_logon_fields.h"
#include "protocols/widgets/new_session_wizard_page.h"

class FTPConfig;
class QComboBox;

class NewSessionWizardFtpPage : public NewSessionWizardPage {
    Q_OBJECT
public:
    explicit NewSessionWizardFtpPage(SessionConfig* session);
    ~NewSessionWizardFtpPage() override;

    bool isComplete() const override;
    void OnPageChanged() override;
    // With `save`, the port and the host must pass their checks.
    bool UpdateData(bool save) override;

    const FtpLogonControls& Controls() const { return m_controls; }
    QComboBox* FirewallCombo() const { return m_firewall; }
    FtpLogonFields* Fields() const { return m_fields; }

private slots:
    void OnKillFocusHostAddress();
    void OnUpdateFirewall(const QString& text);

private:
    FTPConfig* m_config = nullptr;   // bound on the first show; no reference
    VStringArray m_firewalls;
    VString m_firewallName;
    bool m_inFirewallHandler = false;
    FtpLogonControls m_controls;
    QComboBox* m_firewall = nullptr;
    FtpLogonFields* m_fields = nullptr;
};
