// The Raw editors: the session options page ("Raw:Raw Options"), the
// new-session wizard page and the quick-connect panel, each with host,
// port and firewall and nothing else.
#pragma once

#include "protocols/modules/protocol_pages.h"
#include "protocols/widgets/host_port_editors.h"
#include "protocols/widgets/single_page_set.h"

class SessionRawConnectPage : public HostPortConnectPage {
    Q_OBJECT
public:
    SessionRawConnectPage(int mode, SessionConfig* session);
};

class NewSessionWizardRawPage : public HostPortWizardPage {
    Q_OBJECT
public:
    explicit NewSessionWizardRawPage(SessionConfig* session);

protected:
    RemoteConnectConfig* FindConfig(SessionConfig* session) const override;
};

class RawConfigDialog : public HostPortConfigDialog {
    Q_OBJECT
public:
    RawConfigDialog(QWidget* parent, SessionConfig* session);
};

using RawProtocolPages = SinglePageProtocolPages<SessionRawConnectPage>;

VPluginDialog* CreateRawConfigDialog(QWidget* parent, SessionConfig* session);
IProtocolPages* CreateRawProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                       VPropertyTreePage* parentPage);
NewSessionWizardPage* CreateRawWizardPage(SessionConfig* session);
void DestroyRawWizardPage(NewSessionWizardPage* page);
