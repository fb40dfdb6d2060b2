#include "protocols/widgets/telnet_editors.h"

#include <strings.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "config/model/sibling_programs.h"
#include "widgets/dialogs/application_name.h"

namespace {

TelnetConfig* TerminalTelnetConfig(SessionConfig* session)
{
    return session ? QueryHeldInterface<TelnetConfig>(session->GetTerminalConnectConfig(), IID_TelnetConfig) : nullptr;
}

}  // namespace

SessionTelnetConnectPage::SessionTelnetConnectPage(int mode, SessionConfig* session)
    : HostPortConnectPage("Telnet", mode, TerminalTelnetConfig(session), TelnetConfig::kDefaultPort),
      m_telnet(TerminalTelnetConfig(session))
{
    setObjectName("SessionTelnetConnectPage");
    QGroupBox* advanced = new QGroupBox(tr("&Advanced"), this);
    advanced->setObjectName("pgroupAdvanced");
    QVBoxLayout* advancedLayout = new QVBoxLayout(advanced);
    bool telnet = !session || strcasecmp(session->GetTerminalProtocolName().GetString(), "Telnet") == 0;
    const struct {
        TelnetConfig::Flag flag;
        QString text;
        const char* name;
    } boxes[] = {
        {TelnetConfig::kWillLflow, tr("&Will LFLOW"), "pchkWillLFLOW"},
        {TelnetConfig::kEnableNaws, tr("&Enable NAWS"), "pchkEnableNAWS"},
        {TelnetConfig::kForceCharMode, tr("Fo&rce character at a time mode"), "pchkForceCharMode"},
        {TelnetConfig::kSendSga, tr("&Send SGA (port %1 only)").arg(telnet ? 23 : 992), "pchkSendSGA"},
        {TelnetConfig::kSendSgaAll, tr("Send S&GA"), "pchkSendSGA_All"},
        {TelnetConfig::kEnableNtlm, tr("Enable &NTLM authentication"), "pchkEnableNTLM"},
        {TelnetConfig::kServerRequiresBareCr, tr("Server requires &bare CR"), "pchkServerRequiresBareCR"},
    };
    bool locked = IsConnectionInfoLockedMode(mode);
    QWidget* previous = Controls().firewall;
    for (const auto& box : boxes) {
        QCheckBox* check = new QCheckBox(box.text, advanced);
        check->setObjectName(box.name);
        check->setChecked(m_telnet && m_telnet->GetFlag(box.flag));
        check->setEnabled(!locked);
        advancedLayout->addWidget(check);
        m_flagBoxes[box.flag] = check;
        setTabOrder(previous, check);
        previous = check;
    }
    PageLayout()->addWidget(advanced);
    PageLayout()->addStretch();
}

void SessionTelnetConnectPage::WriteOptions()
{
    for (int flag = 0; flag < TelnetConfig::kFlagCount; flag++)
        if (m_flagBoxes[flag])
            m_telnet->SetFlag(TelnetConfig::Flag(flag), m_flagBoxes[flag]->isChecked());
}

NewSessionWizardTelnetPage::NewSessionWizardTelnetPage(SessionConfig* session)
    : HostPortWizardPage(session, TelnetConfig::kDefaultPort)
{
    setObjectName("NewSessionWizardTelnetPage");
}

RemoteConnectConfig* NewSessionWizardTelnetPage::FindConfig(SessionConfig* session) const
{
    return TerminalTelnetConfig(session);
}

int NewSessionWizardTelnetPage::nextId() const
{
    // The file client must be this program or beside it: BLRD does not count.
    auto* base = qobject_cast<NewSessionWizardBase*>(wizard());
    if (base && base->GetTransferPageId() >= 0 && IsTerminalClientAvailable() && IsFileClientInstalled())
        return base->GetTransferPageId();
    return NewSessionWizardPage::nextId();
}

TelnetConfigDialog::TelnetConfigDialog(QWidget* parent, SessionConfig* session)
    : HostPortConfigDialog(parent, TerminalTelnetConfig(session), TelnetConfig::kDefaultPort)
{
    setObjectName("TelnetConfigDialog");
}

VPluginDialog* CreateTelnetConfigDialog(QWidget* parent, SessionConfig* session)
{
    return new TelnetConfigDialog(parent, session);
}

IProtocolPages* CreateTelnetProtocolPages(IPropertyTreeDialog*, int mode, SessionConfig* session,
                                          VPropertyTreePage* parentPage)
{
    return new TelnetProtocolPages(new SessionTelnetConnectPage(mode, session), parentPage);
}

NewSessionWizardPage* CreateTelnetWizardPage(SessionConfig* session) { return new NewSessionWizardTelnetPage(session); }

void DestroyTelnetWizardPage(NewSessionWizardPage* page) { delete page; }
