// The SFTP and SCP page of the new-session wizard: host, port, firewall
// and user name. Next stays off while the host is empty.
#pragma once

#include <cstdint>

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "protocols/widgets/new_session_wizard_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class SFTPConfig;

class NewSessionWizardSftpPage : public NewSessionWizardPage {
    Q_OBJECT
public:
    explicit NewSessionWizardSftpPage(SessionConfig* session);

    bool isComplete() const override;
    void OnPageChanged() override;
    bool UpdateData(bool save) override;

    const VString& GetFirewallName() const { return m_firewallName; }
    QString GetHostText() const;
    void HideUserName();
    bool UpdateDataWithoutPortCheck() { return UpdateData(false); }
    void RefreshControls();

    QLineEdit* HostEdit() const { return m_hostEdit; }
    QLineEdit* PortEdit() const { return m_portEdit; }
    QLineEdit* UserEdit() const { return m_userEdit; }
    QComboBox* FirewallCombo() const { return m_firewallCombo; }

private slots:
    void OnKillFocusHostAddress();
    void OnUpdateFirewall(const QString& text);

private:
    void LoadFromSession();
    void ApplyToConfig();

    VString m_hostText;
    uint16_t m_port = 0;
    VString m_userText;
    SFTPConfig* m_config = nullptr;   // bound on the first show; no reference
    VStringArray m_firewalls;
    bool m_comboFilled = false;
    VString m_firewallName;
    bool m_inFirewallHandler = false;
    QLabel* m_userLabel;
    QLineEdit* m_hostEdit;
    QLineEdit* m_portEdit;
    QComboBox* m_firewallCombo;
    QLineEdit* m_userEdit;
};
