// The Telnet editors: the session options page ("Telnet:Telnet Options")
// with the option flags, the new-session wizard page and the quick-connect
// panel, each with host, port and firewall.
#pragma once

#include "foundation/base/unknown.h"

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "protocols/modules/protocol_pages.h"
#include "protocols/telnet/telnet_config.h"
#include "protocols/widgets/new_session_wizard_page.h"
#include "protocols/widgets/single_page_set.h"
#include "ui/common/property_tree/property_tree_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

struct TelnetHostControls {
    QLabel* hostLabel = nullptr;
    QLineEdit* host = nullptr;
    QLabel* portLabel = nullptr;
    QLineEdit* port = nullptr;
    QLabel* firewallLabel = nullptr;
    QComboBox* firewall = nullptr;
};

class SessionTelnetConnectPage : public VPropertyTreePage {
    Q_OBJECT
public:
    SessionTelnetConnectPage(int mode, SessionConfig* session);
    ~SessionTelnetConnectPage() override;

    bool OnSetActive() override;
    // The port must pass its check; nothing is written otherwise.
    bool UpdateData() override;

    const TelnetHostControls& Controls() const { return m_controls; }
    QCheckBox* FlagBox(TelnetConfig::Flag flag) const { return m_flagBoxes[flag]; }

private slots:
    void OnSelchangeFirewall(const QString& text);

private:
    void RefreshFirewallCombo();

    VUnknownPointer<TelnetConfig> m_config;   // null for another protocol
    VStringArray m_firewalls;
    VString m_firewallName;
    int m_sessionFirewallIndex = -1;
    bool m_inFirewallHandler = false;
    TelnetHostControls m_controls;
    // The flags the page offers; certificate verification is not one.
    QCheckBox* m_flagBoxes[TelnetConfig::kFlagCount] = {};
};

class NewSessionWizardTelnetPage : public NewSessionWizardPage {
    Q_OBJECT
public:
    explicit NewSessionWizardTelnetPage(SessionConfig* session);

    bool isComplete() const override;
    void initializePage() override;
    void OnPageChanged() override;
    // With `save` the port must pass its check; going Back writes unchecked.
    bool UpdateData(bool save) override;
    // The transfer-protocol page when both clients are here, else the end.
    int nextId() const override;

    const TelnetHostControls& Controls() const { return m_controls; }

private slots:
    void OnUpdateFirewall(const QString& text);

private:
    TelnetConfig* m_config = nullptr;   // bound on the first show; no reference
    VStringArray m_firewalls;
    VString m_firewallName;
    bool m_inFirewallHandler = false;
    TelnetHostControls m_controls;
};

// Host (trimmed), port and firewall name into the configuration.
void WriteTelnetTarget(TelnetConfig* config, const TelnetHostControls& controls, uint16_t port,
                       const VString& firewallName);

class TelnetConfigDialog : public VPluginDialog {
    Q_OBJECT
public:
    TelnetConfigDialog(QWidget* parent, SessionConfig* session);

    void SetTabOrder(QWidget* before, QWidget* after) override;
    void SetInitialFocus() override;
    bool UpdateData() override;

    const TelnetHostControls& Controls() const { return m_controls; }

private slots:
    void OnHostnameChanged(const QString& text);
    void OnUpdateFirewall(const QString& text);

private:
    TelnetConfig* m_config;   // no reference
    VStringArray m_firewalls;
    VString m_firewallName;
    bool m_inFirewallHandler = false;
    TelnetHostControls m_controls;
};

using TelnetProtocolPages = SinglePageProtocolPages<SessionTelnetConnectPage>;

VPluginDialog* CreateTelnetConfigDialog(QWidget* parent, SessionConfig* session);
IProtocolPages* CreateTelnetProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                          VPropertyTreePage* parentPage);
NewSessionWizardPage* CreateTelnetWizardPage(SessionConfig* session);
void DestroyTelnetWizardPage(NewSessionWizardPage* page);
