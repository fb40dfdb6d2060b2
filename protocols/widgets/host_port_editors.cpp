#include "protocols/widgets/host_port_editors.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/model/connect_config.h"
#include "protocols/widgets/firewall_combo.h"
#include "protocols/widgets/tab_chain.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/validators.h"

namespace {

VString ToVString(const QString& text)
{
    VString out;
    VStringFromQString(out, text);
    return out;
}

HostPortControls BuildHostRows(QWidget* parent, QGridLayout* grid, int row, int column)
{
    HostPortControls c;
    auto rowOf = [&](QLabel*& label, QWidget* field, const QString& text) {
        label = new QLabel(text, parent);
        label->setBuddy(field);
        grid->addWidget(label, row, column);
        grid->addWidget(field, row++, column + 1);
    };
    c.host = new QLineEdit(parent);
    c.host->setObjectName("peditHostname");
    rowOf(c.hostLabel, c.host, QObject::tr("&Hostname:"));
    c.port = new QLineEdit(parent);
    c.port->setObjectName("peditPort");
    c.port->setValidator(new QIntValidator(0, 65535, c.port));
    rowOf(c.portLabel, c.port, QObject::tr("P&ort:"));
    c.firewall = new QComboBox(parent);
    c.firewall->setObjectName("pcomboFirewall");
    rowOf(c.firewallLabel, c.firewall, QObject::tr("&Firewall:"));
    QWidget::setTabOrder(c.host, c.port);
    QWidget::setTabOrder(c.port, c.firewall);
    return c;
}

// Decimal text as a 16-bit port, 0 when it is not a number.
uint16_t PortOf(QLineEdit* edit)
{
    bool number = false;
    unsigned value = edit->text().toUInt(&number, 10);
    return number && value <= 65535 ? uint16_t(value) : 0;
}

// The configuration's host, port and firewall into the fields and the name.
void ReadHostPortTarget(RemoteConnectConfig* config, const HostPortControls& controls, VString& firewallName)
{
    controls.host->setText(ToQString(config->GetHostName()));
    controls.port->setText(QString::number(config->GetPort()));
    firewallName = config->GetFirewallName();
}

}  // namespace

void WriteHostPortTarget(RemoteConnectConfig* config, const HostPortControls& controls, uint16_t port,
                         const VString& firewallName)
{
    if (!config)
        return;
    config->SetHostName(ToVString(controls.host->text().trimmed()).GetString());
    config->SetPort(port);
    config->SetFirewallName(firewallName.GetString());
}

// ---- the session options page

HostPortConnectPage::HostPortConnectPage(const char* protocol, int mode, RemoteConnectConfig* config,
                                         uint16_t defaultPort)
    : m_config(AddRefPointer(config)), m_defaultPort(defaultPort)
{
    setWindowTitle(tr("%1:%1 Options").arg(protocol));
    m_layout = new QVBoxLayout(this);
    QGridLayout* grid = new QGridLayout();
    m_layout->addLayout(grid);
    m_controls = BuildHostRows(this, grid, 0, 0);

    m_firewalls = ReadFirewallList();
    if (m_config)
        ReadHostPortTarget(m_config.Get(), m_controls, m_firewallName);
    RefreshFirewallCombo();
    bool hostLocked = IsHostInfoLockedMode(mode);
    m_controls.hostLabel->setEnabled(!hostLocked);
    m_controls.host->setEnabled(!hostLocked);
    if (IsConnectionInfoLockedMode(mode))
        for (QWidget* w : std::initializer_list<QWidget*>{m_controls.portLabel, m_controls.port,
                                                          m_controls.firewallLabel, m_controls.firewall})
            w->setEnabled(false);
    connect(m_controls.firewall, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnSelchangeFirewall(m_controls.firewall->itemText(index)); });
}

HostPortConnectPage::~HostPortConnectPage()
{
}

void HostPortConnectPage::RefreshFirewallCombo()
{
    m_inFirewallHandler = true;
    FillPageFirewallCombo(m_controls.firewall, m_firewalls, m_firewallName, m_sessionFirewallIndex);
    m_inFirewallHandler = false;
}

bool HostPortConnectPage::OnSetActive()
{
    if (m_config) {
        ReadHostPortTarget(m_config.Get(), m_controls, m_firewallName);
        RefreshFirewallCombo();
    }
    return true;
}

void HostPortConnectPage::OnSelchangeFirewall(const QString& text)
{
    if (m_inFirewallHandler)
        return;
    m_inFirewallHandler = true;
    VString host = m_config ? m_config->GetHostName() : VString();
    HandleFirewallComboSelection(m_firewallName, text, this, m_controls.firewall, m_firewalls, m_sessionFirewallIndex,
                                 host.GetString(), m_config ? m_config->GetPort() : m_defaultPort);
    m_inFirewallHandler = false;
}

bool HostPortConnectPage::UpdateData()
{
    uint16_t port = 0;
    if (!ValidatePortEdit(m_controls.port, port))
        return false;
    if (!m_config)
        return true;
    WriteOptions();
    WriteHostPortTarget(m_config.Get(), m_controls, port, m_firewallName);
    return true;
}

// ---- the wizard page

HostPortWizardPage::HostPortWizardPage(SessionConfig* session, uint16_t defaultPort)
    : NewSessionWizardPage(session), m_defaultPort(defaultPort)
{
    SetDirectNext(true);
    setWindowTitle(tr("New Session Wizard"));
    QGridLayout* grid = new QGridLayout(this);
    QLabel* icon = new QLabel(this);
    icon->setObjectName("plabelIcon");
    ShowWizardPicture(icon);
    grid->addWidget(icon, 0, 0, 5, 1, Qt::AlignTop | Qt::AlignLeft);
    QLabel* question = new QLabel(tr("What is the name or IP address of the remote host?"), this);
    question->setObjectName("plabel");
    question->setWordWrap(true);
    grid->addWidget(question, 0, 1, 1, 2);
    m_controls = BuildHostRows(this, grid, 1, 1);
    m_controls.port->setText(QString::number(defaultPort));
    connect(m_controls.host, &QLineEdit::textChanged, this, &HostPortWizardPage::completeChanged);
    connect(m_controls.firewall, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnUpdateFirewall(m_controls.firewall->itemText(index)); });
}

bool HostPortWizardPage::isComplete() const { return !m_controls.host->text().isEmpty(); }

void HostPortWizardPage::initializePage()
{
    if (!m_config && GetSession()) {
        m_config = FindConfig(GetSession());
        m_firewalls = ReadFirewallList();
        m_firewallName = m_config ? m_config->GetFirewallName() : VString("None");
        m_inFirewallHandler = true;
        FillFirewallCombo(m_controls.firewall, m_firewalls, m_firewallName);
        m_inFirewallHandler = false;
    }
    NewSessionWizardPage::initializePage();
}

void HostPortWizardPage::OnPageChanged()
{
    if (!m_config)
        return;
    m_controls.host->setText(ToQString(m_config->GetHostName()));
    m_firewallName = m_config->GetFirewallName();
    m_inFirewallHandler = true;
    SelectFirewallInCombo(m_controls.firewall, m_firewallName);
    m_inFirewallHandler = false;
    uint16_t port = m_config->GetPort();
    m_controls.port->setText(QString::number(port ? port : m_defaultPort));
    emit completeChanged();
}

void HostPortWizardPage::OnUpdateFirewall(const QString& text)
{
    HandlePanelFirewallSelection(m_inFirewallHandler, m_firewallName, text, this, m_controls.firewall, m_firewalls,
                                 m_config ? m_config->GetPort() : m_defaultPort);
}

bool HostPortWizardPage::UpdateData(bool save)
{
    uint16_t port = PortOf(m_controls.port);
    if (save && !ValidatePortEdit(m_controls.port, port))
        return false;
    WriteHostPortTarget(m_config, m_controls, port, m_firewallName);
    return true;
}

// ---- the quick-connect panel

HostPortConfigDialog::HostPortConfigDialog(QWidget* parent, RemoteConnectConfig* config, uint16_t defaultPort)
    : VPluginDialog(parent), m_config(config), m_defaultPort(defaultPort)
{
    setWindowTitle(tr("Form"));
    QGridLayout* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_controls = BuildHostRows(this, grid, 0, 0);
    m_firewalls = ReadFirewallList();
    if (m_config) {
        ReadHostPortTarget(m_config, m_controls, m_firewallName);
    } else {
        m_controls.port->setText(QString::number(defaultPort));
        m_firewallName = "None";
    }
    m_inFirewallHandler = true;
    FillFirewallCombo(m_controls.firewall, m_firewalls, m_firewallName);
    m_inFirewallHandler = false;
    connect(m_controls.host, &QLineEdit::textChanged, this, &HostPortConfigDialog::OnHostnameChanged);
    connect(m_controls.firewall, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnUpdateFirewall(m_controls.firewall->itemText(index)); });
}

void HostPortConfigDialog::OnHostnameChanged(const QString& text)
{
    if (m_config)
        m_config->SetHostName(ToVString(text).GetString());
    ReportHostnameChanged();
}

void HostPortConfigDialog::OnUpdateFirewall(const QString& text)
{
    HandlePanelFirewallSelection(m_inFirewallHandler, m_firewallName, text, this, m_controls.firewall, m_firewalls,
                                 m_config ? m_config->GetPort() : m_defaultPort);
}

void HostPortConfigDialog::SetTabOrder(QWidget* before, QWidget* after)
{
    ChainTabs({before, m_controls.host, m_controls.port, m_controls.firewall, after});
}

void HostPortConfigDialog::SetInitialFocus()
{
    m_controls.host->setFocus();
    m_controls.host->selectAll();
}

bool HostPortConfigDialog::UpdateData()
{
    uint16_t port = 0;
    if (!ValidatePortEdit(m_controls.port, port))
        return false;
    WriteHostPortTarget(m_config, m_controls, port, m_firewallName);
    return true;
}
