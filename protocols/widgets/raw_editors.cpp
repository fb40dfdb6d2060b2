#include "protocols/widgets/raw_editors.h"

#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "protocols/raw/raw_config.h"

namespace {

RawConfig* TerminalRawConfig(SessionConfig* session)
{
    return session ? QueryHeldInterface<RawConfig>(session->GetTerminalConnectConfig(), IID_RawConfig) : nullptr;
}

}  // namespace

SessionRawConnectPage::SessionRawConnectPage(int mode, SessionConfig* session)
    : HostPortConnectPage("Raw", mode, TerminalRawConfig(session), RawConfig::kDefaultPort)
{
    setObjectName("SessionRawConnectPage");
    PageLayout()->addStretch();
}

NewSessionWizardRawPage::NewSessionWizardRawPage(SessionConfig* session)
    : HostPortWizardPage(session, RawConfig::kDefaultPort)
{
    setObjectName("NewSessionWizardRawPage");
}

RemoteConnectConfig* NewSessionWizardRawPage::FindConfig(SessionConfig* session) const
{
    return TerminalRawConfig(session);
}

RawConfigDialog::RawConfigDialog(QWidget* parent, SessionConfig* session)
    : HostPortConfigDialog(parent, TerminalRawConfig(session), RawConfig::kDefaultPort)
{
    setObjectName("RawConfigDialog");
}

VPluginDialog* CreateRawConfigDialog(QWidget* parent, SessionConfig* session)
{
    return new RawConfigDialog(parent, session);
}

IProtocolPages* CreateRawProtocolPages(IPropertyTreeDialog*, int mode, SessionConfig* session,
                                       VPropertyTreePage* parentPage)
{
    return new RawProtocolPages(new SessionRawConnectPage(mode, session), parentPage);
}

NewSessionWizardPage* CreateRawWizardPage(SessionConfig* session) { return new NewSessionWizardRawPage(session); }

void DestroyRawWizardPage(NewSessionWizardPage* page) { delete page; }
