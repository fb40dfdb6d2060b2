#include "protocols/widgets/ftp_login_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "protocols/ftp/ftp_config.h"
#include "protocols/widgets/firewall_combo.h"
#include "protocols/widgets/ftp_editors.h"
#include "protocols/widgets/tab_chain.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/validators.h"

namespace Ftp {

namespace {

VUnknownPointer<FTPConfig> TransferConfigOf(SessionConfig* session)
{
    return AddRefPointer(session ? QueryHeldInterface<FTPConfig>(session->GetTransferConnectConfig(), IID_FTPConfig) : nullptr);
}

}  // namespace

FtpLoginPlugin::FtpLoginPlugin(QWidget* parent, SessionConfig* session)
    : VPluginDialog(parent), m_session(AddRefPointer(session)), m_config(TransferConfigOf(session))
{
    setObjectName("FtpLoginPlugin");
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QGroupBox* group = new QGroupBox(tr("FTP &logon"), this);
    group->setObjectName("pgrpboxFtpLogon");
    layout->addWidget(group);
    QGridLayout* grid = new QGridLayout(group);
    m_controls = BuildFtpLogonRows(group, grid, 0, 0, {"peditHostname", "peditPort", "pchkAnonymousLogon"}, m_firewall);
    m_controls.port->setValidator(new QIntValidator(0, 65535, m_controls.port));
    m_fields = new FtpLogonFields(m_controls, m_config, this);
    m_fields->Load();
    m_firewallName = m_config ? m_config->GetFirewallName() : VString("None");
    m_firewalls = ReadFirewallList();
    FillFirewallCombo(m_firewall, m_firewalls, m_firewallName);
    connect(m_controls.host, &QLineEdit::editingFinished, this, &FtpLoginPlugin::OnHostnameFinished);
    connect(m_controls.host, &QLineEdit::textChanged, this, &FtpLoginPlugin::OnHostnameChanged);
    connect(m_firewall, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnUpdateFirewall(m_firewall->itemText(index)); });
}

FtpLoginPlugin::~FtpLoginPlugin()
{
    delete m_fields;   // empties the secret fields while they exist
}

void FtpLoginPlugin::SetTabOrder(QWidget* before, QWidget* after)
{
    ChainTabs({before, m_controls.host, m_controls.port, m_firewall, m_controls.anonymous, m_controls.user,
               m_controls.password, m_controls.account, after});
}

void FtpLoginPlugin::SetInitialFocus()
{
    m_controls.host->setFocus();
    m_controls.host->selectAll();
}

void FtpLoginPlugin::OnHostnameChanged(const QString& text)
{
    if (m_config) {
        VString host;
        VStringFromQString(host, text);
        m_config->SetHostName(host.GetString());
    }
    ReportHostnameChanged();
}

void FtpLoginPlugin::OnHostnameFinished()
{
    OnHostnameChanged(m_controls.host->text());
    m_fields->ApplyUrl(m_controls.host->text(), false);
}

void FtpLoginPlugin::OnUpdateFirewall(const QString& text)
{
    HandlePanelFirewallSelection(m_inFirewallHandler, m_firewallName, text, this, m_firewall, m_firewalls,
                                 m_config ? m_config->GetPort() : 21);
}

bool FtpLoginPlugin::UpdateData()
{
    uint16_t port = 0;
    if (!m_fields->ValidateHost(true) || !ValidatePortEdit(m_controls.port, port))
        return false;
    if (m_config) {
        m_fields->Store(port);
        m_config->SetFirewallName(m_firewallName.GetString());
    }
    return true;
}

}  // namespace Ftp

VPluginDialog* CreateFtpLoginPlugin(QWidget* parent, SessionConfig* session)
{
    return new Ftp::FtpLoginPlugin(parent, session);
}

VPluginDialog* CreateFtpSslLoginPlugin(QWidget* parent, SessionConfig* session)
{
    return new FtpSsl::FtpLoginPlugin(parent, session);
}
