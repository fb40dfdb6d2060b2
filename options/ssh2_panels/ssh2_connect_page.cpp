#include "options/ssh2_panels/ssh2_connect_page.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/model/connect_config.h"
#include "connection/config/ssh2_config_interfaces.h"
#include "protocols/widgets/firewall_combo.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/helpers/string_bridges.h"
#include "options/ssh2_panels/authentication_plugin.h"
#include "options/ssh2_panels/kex_plugin.h"

SessionSSH2ConnectPage::SessionSSH2ConnectPage(int mode, IConnectConfig* config, const VStringArray& firewalls)
    : m_connect(AddRefPointer(config)),
      m_config(QueryHeldInterface<ISSH2ConnectConfig>(config, IID_ISSH2ConnectConfig)),
      m_mode(mode),
      m_firewalls(firewalls)
{
    setObjectName("SessionSSH2ConnectPage");
    form.Build(this);
    bool ssh1 = m_config && m_config->IsSsh1();
    setWindowTitle(ssh1 ? tr("SSH1:SSH1") : tr("SSH2:SSH2"));
    LoadFields();
    auto* auth = new SSH2::AuthenticationPlugin(this, mode, m_config, this);
    m_auth = auth;
    form.playoutPlugins->addWidget(auth);
    m_kex = SSH2::CreateKexPlugin(this, IsConnectionInfoLockedMode(mode), m_config);
    form.playoutPlugins->addWidget(m_kex);
    QWidget::setTabOrder(form.peditUsername, auth->plistAuthenticationTypes);

    bool hostLocked = IsHostInfoLockedMode(mode);
    bool connectionLocked = IsConnectionInfoLockedMode(mode);
    form.plabelHostname->setEnabled(!hostLocked);
    form.peditHostname->setEnabled(!hostLocked);
    for (QWidget* w : std::initializer_list<QWidget*>{form.plabelPort, form.peditPort, form.plabelFirewall,
                                                      form.pcomboFirewall})
        w->setEnabled(!connectionLocked);
    bool userEditable = m_config && m_config->CanChangeUserName() && !connectionLocked;
    form.plabelUsername->setEnabled(userEditable);
    form.peditUsername->setEnabled(userEditable);
    connect(form.pcomboFirewall, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnSelchangeFirewall(form.pcomboFirewall->itemText(index)); });
}

SessionSSH2ConnectPage::~SessionSSH2ConnectPage() {}

void SessionSSH2ConnectPage::LoadFields()
{
    if (!m_config)
        return;
    form.Show(m_config->GetHostName(), m_config->GetPort(), m_config->GetUserName(false));
    m_firewall = m_config->GetFirewallName();
    FillFirewallCombo();
}

void SessionSSH2ConnectPage::FillFirewallCombo()
{
    m_busy = true;
    form.pcomboFirewall->clear();
    FillPageFirewallCombo(form.pcomboFirewall, m_firewalls, m_firewall, m_sessionIndex);
    m_busy = false;
}

void SessionSSH2ConnectPage::OnSelchangeFirewall(const QString& text)
{
    if (m_busy || !m_config)
        return;
    m_busy = true;
    VString host = m_config->GetHostName();
    HandleFirewallComboSelection(m_firewall, text, this, form.pcomboFirewall, m_firewalls, m_sessionIndex,
                                 host.GetString(), m_config->GetPort());
    m_busy = false;
}

bool SessionSSH2ConnectPage::OnSetActive()
{
    m_auth->Refresh();
    m_kex->Refresh();
    LoadFields();
    return VPropertyTreePage::OnSetActive();
}

bool SessionSSH2ConnectPage::UpdateData()
{
    uint16_t port = 0;
    if (!form.Check(port, m_auth, m_kex))
        return false;
    if (m_config)
        form.Write(m_config, port, m_firewall);
    return m_auth->UpdateData() && m_kex->UpdateData();
}

void SessionSSH2ConnectPage::UploadPublicKey(const char* keyFilePath, bool flag, QWidget* parent)
{
    VString host;
    if (SSH2::UploadForSession(m_connect, keyFilePath, flag, parent, host))
        form.peditHostname->setText(ToQString(host));
}

VPropertyTreePage* CreateSessionSSH2ConnectPage(QWidget*, int mode, IConnectConfig* config,
                                                const VStringArray& firewalls)
{
    return new SessionSSH2ConnectPage(mode, config, firewalls);
}
