#include "protocols/widgets/telnet_editors.h"

#include <strings.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "config/model/sibling_programs.h"
#include "protocols/widgets/firewall_combo.h"
#include "protocols/widgets/tab_chain.h"
#include "ui/common/dialogs/application_name.h"
#include "ui/common/helpers/string_bridges.h"
#include "ui/common/helpers/validators.h"

namespace {

TelnetConfig* TerminalTelnetConfig(SessionConfig* session)
{
    return session ? QueryHeldInterface<TelnetConfig>(session->GetTerminalConnectConfig(), IID_TelnetConfig) : nullptr;
}

VString ToVString(const QString& text)
{
    VString out;
    VStringFromQString(out, text);
    return out;
}

TelnetHostControls BuildHostRows(QWidget* parent, QGridLayout* grid, int row, int column)
{
    TelnetHostControls c;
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

}  // namespace

void WriteTelnetTarget(TelnetConfig* config, const TelnetHostControls& controls, uint16_t port,
                       const VString& firewallName)
{
    if (!config)
        return;
    config->SetHostName(ToVString(controls.host->text().trimmed()).GetString());
    config->SetPort(port);
    config->SetFirewallName(firewallName.GetString());
}

SessionTelnetConnectPage::SessionTelnetConnectPage(int mode, SessionConfig* session)
    : m_config(AddRefPointer(TerminalTelnetConfig(session)))
{
    setObjectName("SessionTelnetConnectPage");
    setWindowTitle(tr("%1:%1 Options").arg("Telnet"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    QGridLayout* grid = new QGridLayout();
    layout->addLayout(grid);
    m_controls = BuildHostRows(this, grid, 0, 0);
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
    QWidget* previous = m_controls.firewall;
    for (const auto& box : boxes) {
        QCheckBox* check = new QCheckBox(box.text, advanced);
        check->setObjectName(box.name);
        check->setChecked(m_config && m_config->GetFlag(box.flag));
        advancedLayout->addWidget(check);
        m_flagBoxes[box.flag] = check;
        setTabOrder(previous, check);
        previous = check;
    }
    layout->addWidget(advanced);
    layout->addStretch();

    m_firewalls = ReadFirewallList();
    if (m_config) {
        m_controls.host->setText(ToQString(m_config->GetHostName()));
        m_controls.port->setText(QString::number(m_config->GetPort()));
        m_firewallName = m_config->GetFirewallName();
    }
    RefreshFirewallCombo();
    bool hostLocked = IsHostInfoLockedMode(mode);
    m_controls.hostLabel->setEnabled(!hostLocked);
    m_controls.host->setEnabled(!hostLocked);
    if (IsConnectionInfoLockedMode(mode)) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_controls.portLabel, m_controls.port,
                                                          m_controls.firewallLabel, m_controls.firewall})
            w->setEnabled(false);
        for (QCheckBox* check : m_flagBoxes)
            if (check)
                check->setEnabled(false);
    }
    connect(m_controls.firewall, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnSelchangeFirewall(m_controls.firewall->itemText(index)); });
}

SessionTelnetConnectPage::~SessionTelnetConnectPage()
{
}

void SessionTelnetConnectPage::RefreshFirewallCombo()
{
    m_inFirewallHandler = true;
    FillPageFirewallCombo(m_controls.firewall, m_firewalls, m_firewallName, m_sessionFirewallIndex);
    m_inFirewallHandler = false;
}

bool SessionTelnetConnectPage::OnSetActive()
{
    if (m_config) {
        m_controls.host->setText(ToQString(m_config->GetHostName()));
        m_controls.port->setText(QString::number(m_config->GetPort()));
        m_firewallName = m_config->GetFirewallName();
        RefreshFirewallCombo();
    }
    return true;
}

void SessionTelnetConnectPage::OnSelchangeFirewall(const QString& text)
{
    if (m_inFirewallHandler)
        return;
    m_inFirewallHandler = true;
    VString host = m_config ? m_config->GetHostName() : VString();
    HandleFirewallComboSelection(m_firewallName, text, this, m_controls.firewall, m_firewalls, m_sessionFirewallIndex,
                                 host.GetString(), m_config ? m_config->GetPort() : TelnetConfig::kDefaultPort);
    m_inFirewallHandler = false;
}

bool SessionTelnetConnectPage::UpdateData()
{
    uint16_t port = 0;
    if (!ValidatePortEdit(m_controls.port, port))
        return false;
    if (!m_config)
        return true;
    m_config->SetHostName(ToVString(m_controls.host->text().trimmed()).GetString());
    m_config->SetPort(port);
    for (int flag = 0; flag < TelnetConfig::kFlagCount; flag++)
        if (m_flagBoxes[flag])
            m_config->SetFlag(TelnetConfig::Flag(flag), m_flagBoxes[flag]->isChecked());
    m_config->SetFirewallName(m_firewallName.GetString());
    return true;
}

NewSessionWizardTelnetPage::NewSessionWizardTelnetPage(SessionConfig* session) : NewSessionWizardPage(session)
{
    SetDirectNext(true);
    setObjectName("NewSessionWizardTelnetPage");
    setWindowTitle(tr("New Session Wizard"));
    QGridLayout* grid = new QGridLayout(this);
    QLabel* icon = new QLabel(this);
    ShowWizardPicture(icon);
    grid->addWidget(icon, 0, 0, 5, 1, Qt::AlignTop | Qt::AlignLeft);
    QLabel* question = new QLabel(tr("What is the name or IP address of the remote host?"), this);
    question->setWordWrap(true);
    grid->addWidget(question, 0, 1, 1, 2);
    m_controls = BuildHostRows(this, grid, 1, 1);
    m_controls.port->setText("23");
    connect(m_controls.host, &QLineEdit::textChanged, this, &NewSessionWizardTelnetPage::completeChanged);
    connect(m_controls.firewall, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnUpdateFirewall(m_controls.firewall->itemText(index)); });
}

bool NewSessionWizardTelnetPage::isComplete() const { return !m_controls.host->text().isEmpty(); }

void NewSessionWizardTelnetPage::initializePage()
{
    if (!m_config && GetSession()) {
        m_config = TerminalTelnetConfig(GetSession());
        m_firewalls = ReadFirewallList();
        m_firewallName = m_config ? m_config->GetFirewallName() : VString("None");
        m_inFirewallHandler = true;
        FillFirewallCombo(m_controls.firewall, m_firewalls, m_firewallName);
        m_inFirewallHandler = false;
    }
    NewSessionWizardPage::initializePage();
}

void NewSessionWizardTelnetPage::OnPageChanged()
{
    if (!m_config)
        return;
    m_controls.host->setText(ToQString(m_config->GetHostName()));
    m_firewallName = m_config->GetFirewallName();
    m_inFirewallHandler = true;
    SelectFirewallInCombo(m_controls.firewall, m_firewallName);
    m_inFirewallHandler = false;
    uint16_t port = m_config->GetPort();
    m_controls.port->setText(QString::number(port ? port : TelnetConfig::kDefaultPort));
    emit completeChanged();
}

void NewSessionWizardTelnetPage::OnUpdateFirewall(const QString& text)
{
    HandlePanelFirewallSelection(m_inFirewallHandler, m_firewallName, text, this, m_controls.firewall, m_firewalls,
                                 m_config ? m_config->GetPort() : TelnetConfig::kDefaultPort);
}

bool NewSessionWizardTelnetPage::UpdateData(bool save)
{
    uint16_t port = PortOf(m_controls.port);
    if (save && !ValidatePortEdit(m_controls.port, port))
        return false;
    WriteTelnetTarget(m_config, m_controls, port, m_firewallName);
    return true;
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
    : VPluginDialog(parent), m_config(TerminalTelnetConfig(session))
{
    setObjectName("TelnetConfigDialog");
    QGridLayout* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_controls = BuildHostRows(this, grid, 0, 0);
    m_firewalls = ReadFirewallList();
    if (m_config) {
        m_controls.host->setText(ToQString(m_config->GetHostName()));
        m_controls.port->setText(QString::number(m_config->GetPort()));
        m_firewallName = m_config->GetFirewallName();
    } else {
        m_controls.port->setText("23");
        m_firewallName = "None";
    }
    m_inFirewallHandler = true;
    FillFirewallCombo(m_controls.firewall, m_firewalls, m_firewallName);
    m_inFirewallHandler = false;
    connect(m_controls.host, &QLineEdit::textChanged, this, &TelnetConfigDialog::OnHostnameChanged);
    connect(m_controls.firewall, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnUpdateFirewall(m_controls.firewall->itemText(index)); });
}

void TelnetConfigDialog::OnHostnameChanged(const QString& text)
{
    if (m_config)
        m_config->SetHostName(ToVString(text).GetString());
}

void TelnetConfigDialog::OnUpdateFirewall(const QString& text)
{
    HandlePanelFirewallSelection(m_inFirewallHandler, m_firewallName, text, this, m_controls.firewall, m_firewalls,
                                 m_config ? m_config->GetPort() : TelnetConfig::kDefaultPort);
}

void TelnetConfigDialog::SetTabOrder(QWidget* before, QWidget* after)
{
    ChainTabs({before, m_controls.host, m_controls.port, m_controls.firewall, after});
}

void TelnetConfigDialog::SetInitialFocus()
{
    m_controls.host->setFocus();
    m_controls.host->selectAll();
}

bool TelnetConfigDialog::UpdateData()
{
    uint16_t port = 0;
    if (!ValidatePortEdit(m_controls.port, port))
        return false;
    WriteTelnetTarget(m_config, m_controls, port, m_firewallName);
    return true;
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
