// The Telnet editors: the session options page ("Telnet:Telnet Options")
// with the option flags, the new-session wizard page and the quick-connect
// panel, each with host, port and firewall.
#pragma once

#include "protocols/modules/protocol_pages.h"
#include "protocols/telnet/telnet_config.h"
#include "protocols/widgets/host_port_editors.h"
#include "protocols/widgets/single_page_set.h"

class QCheckBox;

class SessionTelnetConnectPage : public HostPortConnectPage {
    Q_OBJECT
public:
    SessionTelnetConnectPage(int mode, SessionConfig* session);

    QCheckBox* FlagBox(TelnetConfig::Flag flag) const { return m_flagBoxes[flag]; }

protected:
    void WriteOptions() override;

private:
    TelnetConfig* m_telnet;   // the base holds the reference
    // The flags the page offers; certificate verification is not one.
    QCheckBox* m_flagBoxes[TelnetConfig::kFlagCount] = {};
};

class NewSessionWizardTelnetPage : public HostPortWizardPage {
    Q_OBJECT
public:
    explicit NewSessionWizardTelnetPage(SessionConfig* session);

    // The transfer-protocol page when both clients are here, else the end.
    int nextId() const override;

protected:
    RemoteConnectConfig* FindConfig(SessionConfig* session) const override;
};

class TelnetConfigDialog : public HostPortConfigDialog {
    Q_OBJECT
public:
    TelnetConfigDialog(QWidget* parent, SessionConfig* session);
};

using TelnetProtocolPages = SinglePageProtocolPages<SessionTelnetConnectPage>;

VPluginDialog* CreateTelnetConfigDialog(QWidget* parent, SessionConfig* session);
IProtocolPages* CreateTelnetProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                          VPropertyTreePage* parentPage);
NewSessionWizardPage* CreateTelnetWizardPage(SessionConfig* session);
void DestroyTelnetWizardPage(NewSessionWizardPage* page);
