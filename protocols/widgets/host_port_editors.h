// The editors of the protocols whose connection is a host, a port and a
// firewall (Telnet, Raw): the session options page, the new-session
// wizard page and the quick-connect panel. Each protocol derives its own
// and adds what else it offers.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "protocols/widgets/new_session_wizard_page.h"
#include "widgets/property_tree/property_tree_page.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class RemoteConnectConfig;
class SessionConfig;

struct HostPortControls {
    QLabel* hostLabel = nullptr;
    QLineEdit* host = nullptr;
    QLabel* portLabel = nullptr;
    QLineEdit* port = nullptr;
    QLabel* firewallLabel = nullptr;
    QComboBox* firewall = nullptr;
};

// Host (trimmed), port and firewall name into the configuration.
void WriteHostPortTarget(RemoteConnectConfig* config, const HostPortControls& controls, uint16_t port,
                         const VString& firewallName);

class HostPortConnectPage : public VPropertyTreePage {
    Q_OBJECT
public:
    // Holds a reference to `config`; null (another protocol) edits nothing.
    // The title is "<protocol>:<protocol> Options".
    HostPortConnectPage(const char* protocol, int mode, RemoteConnectConfig* config, uint16_t defaultPort);
    ~HostPortConnectPage() override;

    bool OnSetActive() override;
    // The port must pass its check; nothing is written otherwise.
    bool UpdateData() override;

    const HostPortControls& Controls() const { return m_controls; }

protected:
    // Below the host rows; the protocol adds its options and the stretch.
    QVBoxLayout* PageLayout() const { return m_layout; }
    // After a valid port, before the host rows are written.
    virtual void WriteOptions() {}

private slots:
    void OnSelchangeFirewall(const QString& text);

private:
    void RefreshFirewallCombo();

    VUnknownPointer<RemoteConnectConfig> m_config;
    uint16_t m_defaultPort;
    VStringArray m_firewalls;
    VString m_firewallName;
    int m_sessionFirewallIndex = -1;
    bool m_inFirewallHandler = false;
    QVBoxLayout* m_layout;
    HostPortControls m_controls;
};

class HostPortWizardPage : public NewSessionWizardPage {
    Q_OBJECT
public:
    HostPortWizardPage(SessionConfig* session, uint16_t defaultPort);

    bool isComplete() const override;
    void initializePage() override;
    void OnPageChanged() override;
    // With `save` the port must pass its check; going Back writes unchecked.
    bool UpdateData(bool save) override;

    const HostPortControls& Controls() const { return m_controls; }

protected:
    // The protocol's configuration in the session, looked up on first show.
    virtual RemoteConnectConfig* FindConfig(SessionConfig* session) const = 0;

private slots:
    void OnUpdateFirewall(const QString& text);

private:
    RemoteConnectConfig* m_config = nullptr;   // bound on the first show; no reference
    uint16_t m_defaultPort;
    VStringArray m_firewalls;
    VString m_firewallName;
    bool m_inFirewallHandler = false;
    HostPortControls m_controls;
};

class HostPortConfigDialog : public VPluginDialog {
    Q_OBJECT
public:
    // `config` is the session's and outlives the panel (no reference).
    HostPortConfigDialog(QWidget* parent, RemoteConnectConfig* config, uint16_t defaultPort);

    void SetTabOrder(QWidget* before, QWidget* after) override;
    void SetInitialFocus() override;
    bool UpdateData() override;

    const HostPortControls& Controls() const { return m_controls; }

private slots:
    void OnHostnameChanged(const QString& text);
    void OnUpdateFirewall(const QString& text);

private:
    RemoteConnectConfig* m_config;
    uint16_t m_defaultPort;
    VStringArray m_firewalls;
    VString m_firewallName;
    bool m_inFirewallHandler = false;
    HostPortControls m_controls;
};
