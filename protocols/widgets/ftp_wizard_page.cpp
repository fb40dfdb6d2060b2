#include "protocols/widgets/ftp_wizard_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>

#include "config/model/session_config.h"
#include "protocols/ftp/ftp_config.h"
#include "protocols/widgets/firewall_combo.h"
#include "protocols/widgets/ftp_editors.h"
#include "widgets/helpers/validators.h"

NewSessionWizardFtpPage::NewSessionWizardFtpPage(SessionConfig* session) : NewSessionWizardPage(session)
{
    SetDirectNext(true);
    m_firewalls = ReadFirewallList();
    setObjectName("NewSessionWizardFtpPage");
    setWindowTitle(tr("New Session Wizard"));
    QGridLayout* grid = new QGridLayout(this);
    QLabel* icon = new QLabel(this);
    icon->setObjectName("plabelIcon");
    ShowWizardPicture(icon);
    grid->addWidget(icon, 0, 0, 9, 1, Qt::AlignTop | Qt::AlignLeft);
    QLabel* question = new QLabel(tr("What is the name or IP address of the remote host?"), this);
    question->setObjectName("plabel");
    question->setWordWrap(true);
    grid->addWidget(question, 0, 1, 1, 2);
    m_controls =
        BuildFtpLogonRows(this, grid, 1, 1, {"peditHostAddress", "peditHostPort", "pchkAnonymousLogin"}, m_firewall);
    m_controls.port->setValidator(new QIntValidator(m_controls.port));
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 9, 1, 1, 2);
    connect(m_controls.host, &QLineEdit::editingFinished, this, &NewSessionWizardFtpPage::OnKillFocusHostAddress);
    connect(m_controls.host, &QLineEdit::textChanged, this, &NewSessionWizardFtpPage::completeChanged);
    connect(m_firewall, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnUpdateFirewall(m_firewall->itemText(index)); });
}

NewSessionWizardFtpPage::~NewSessionWizardFtpPage() { delete m_fields; }

bool NewSessionWizardFtpPage::isComplete() const { return !m_controls.host->text().isEmpty(); }

void NewSessionWizardFtpPage::OnPageChanged()
{
    if (!m_fields) {
        m_config = GetSession() ? QueryHeldInterface<FTPConfig>(GetSession()->GetTransferConnectConfig(), IID_FTPConfig) : nullptr;
        m_fields = new FtpLogonFields(m_controls, m_config, this);
        m_fields->Load();
        m_firewallName = m_config ? m_config->GetFirewallName() : VString("None");
        m_inFirewallHandler = true;
        FillFirewallCombo(m_firewall, m_firewalls, m_firewallName);
        m_inFirewallHandler = false;
    } else {
        m_fields->Reload();
        m_fields->UpdateLoginControls();
    }
    emit completeChanged();
}

void NewSessionWizardFtpPage::OnKillFocusHostAddress()
{
    if (m_fields)
        m_fields->ApplyUrl(m_controls.host->text(), true);
}

void NewSessionWizardFtpPage::OnUpdateFirewall(const QString& text)
{
    HandlePanelFirewallSelection(m_inFirewallHandler, m_firewallName, text, this, m_firewall, m_firewalls,
                                 m_config ? m_config->GetPort() : 21);
}

bool NewSessionWizardFtpPage::UpdateData(bool save)
{
    if (!m_fields)
        return true;
    bool number = false;
    unsigned value = m_controls.port->text().toUInt(&number, 10);
    uint16_t port = number && value <= 65535 ? uint16_t(value) : 0;
    if (save && (!ValidatePortEdit(m_controls.port, port) || !m_fields->ValidateHost(false)))
        return false;
    m_fields->Store(port);
    if (m_config)
        m_config->SetFirewallName(m_firewallName.GetString());
    return true;
}

NewSessionWizardPage* CreateFtpWizardPage(SessionConfig* session) { return new NewSessionWizardFtpPage(session); }

void DestroyFtpWizardPage(NewSessionWizardPage* page) { delete page; }
