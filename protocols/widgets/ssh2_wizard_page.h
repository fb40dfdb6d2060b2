// The SSH2 and SSH1 page of the new-session wizard: host, port, firewall
// and user name of the terminal session. Next stays off while the host is
// empty.
#pragma once

#include <cstdint>

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "protocols/widgets/new_session_wizard_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class SSH2Config;

class NewSessionWizardSSH2Page : public NewSessionWizardPage {
    Q_OBJECT
public:
    explicit NewSessionWizardSSH2Page(SessionConfig* session);

    bool isComplete() const override;
    void OnPageChanged() override;
    // With `save`, a port outside 1..65535 is refused and nothing written.
    bool UpdateData(bool save) override;

private slots:
    void OnUpdateFirewall(const QString& text);

private:
    SSH2Config* m_config = nullptr;   // found on the first show; no reference
    VStringArray m_firewalls;
    VString m_firewallName;
    bool m_inFirewallHandler = false;
    QLabel* m_userLabel;
    QLineEdit* m_hostEdit;
    QLineEdit* m_portEdit;
    QComboBox* m_firewallCombo;
    QLineEdit* m_userEdit;
};

NewSessionWizardPage* CreateSsh2WizardPage(SessionConfig* session);
void DestroySsh2WizardPage(NewSessionWizardPage* page);
