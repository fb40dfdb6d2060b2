/*
 * Moves host, port, firewall and user name between the wizard page's fields, a set of member
 * copies and the session's SFTPConfig. Each show loads from the configuration into the members and
 * then the fields, and UpdateData goes the opposite way. Leaving the host field stores the input,
 * lets the configuration parse the host text as a URL and shows the result. Until a show has found
 * an SFTPConfig, nothing is stored.
 */
#include "protocols/widgets/sftp_wizard_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>

#include "config/model/session_config.h"
#include "protocols/sftp/sftp_config.h"
#include "protocols/widgets/firewall_combo.h"
#include "protocols/widgets/sftp_editors.h"
#include "widgets/environment/ui_texts.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/validators.h"

namespace {

VString ToVString(const QString& text)
{
    VString out;
    VStringFromQString(out, text);
    return out;
}

}  // namespace

NewSessionWizardSftpPage::NewSessionWizardSftpPage(SessionConfig* session) : NewSessionWizardPage(session)
{
    SetDirectNext(true);
    // Only the list is read here; the combo is filled on the first show, when the configuration
    // can tell which name to select.
    m_firewalls = ReadFirewallList();
    setObjectName("NewSessionWizardSftpPage");
    setWindowTitle(tr("New Session Wizard"));
    QGridLayout* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setSpacing(6);
    QLabel* icon = new QLabel(this);
    icon->setObjectName("plabelIcon");
    ShowWizardPicture(icon);
    grid->addWidget(icon, 0, 0, 7, 1, Qt::AlignTop | Qt::AlignLeft);
    QLabel* question = new QLabel(tr("What is the name or IP address of the remote host?"), this);
    question->setObjectName("plabel");
    question->setWordWrap(true);
    grid->addWidget(question, 0, 1, 1, 3);
    QLabel* hint = new QLabel(tr("The user name can be left blank."), this);
    hint->setObjectName("plabel_2");
    grid->addWidget(hint, 1, 1, 1, 3);
    QLabel* hostLabel = new QLabel(tr("&Hostname:"), this);
    hostLabel->setObjectName("plblHostname");
    m_hostEdit = new QLineEdit(this);
    m_hostEdit->setObjectName("peditHostAddress");
    QLabel* portLabel = new QLabel(tr("Por&t:"), this);
    portLabel->setObjectName("plblPort");
    m_portEdit = new QLineEdit(this);
    m_portEdit->setObjectName("peditHostPort");
    // Without a range this takes any integer, so 70000 can be typed; UpdateData deals with the
    // limit.
    m_portEdit->setValidator(new QIntValidator(m_portEdit));
    QLabel* firewallLabel = new QLabel(tr("&Firewall:"), this);
    firewallLabel->setObjectName("plblFirewall");
    m_firewallCombo = new QComboBox(this);
    m_firewallCombo->setObjectName("pcomboFirewall");
    m_userLabel = new QLabel(tr("&Username:"), this);
    m_userLabel->setObjectName("plblUsername");
    m_userEdit = new QLineEdit(this);
    m_userEdit->setObjectName("peditUsername");
    hostLabel->setBuddy(m_hostEdit);
    portLabel->setBuddy(m_portEdit);
    firewallLabel->setBuddy(m_firewallCombo);
    m_userLabel->setBuddy(m_userEdit);
    grid->addWidget(hostLabel, 2, 1);
    grid->addWidget(m_hostEdit, 2, 2, 1, 2);
    grid->addWidget(portLabel, 3, 1);
    grid->addWidget(m_portEdit, 3, 2, 1, 2);
    grid->addWidget(firewallLabel, 4, 1);
    grid->addWidget(m_firewallCombo, 4, 2, 1, 2);
    grid->addWidget(m_userLabel, 5, 1);
    grid->addWidget(m_userEdit, 5, 2, 1, 2);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 1, 1, 3);
    setTabOrder(m_hostEdit, m_portEdit);
    setTabOrder(m_portEdit, m_firewallCombo);
    setTabOrder(m_firewallCombo, m_userEdit);
    connect(m_hostEdit, &QLineEdit::editingFinished, this, &NewSessionWizardSftpPage::OnKillFocusHostAddress);
    // Makes the wizard ask isComplete again after each edit, so Next follows whether the host
    // field is empty.
    connect(m_hostEdit, &QLineEdit::textChanged, this, &NewSessionWizardSftpPage::completeChanged);
    connect(m_firewallCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnUpdateFirewall(m_firewallCombo->itemText(index)); });
}

QString NewSessionWizardSftpPage::GetHostText() const { return m_hostEdit->text(); }

bool NewSessionWizardSftpPage::isComplete() const { return !GetHostText().isEmpty(); }

void NewSessionWizardSftpPage::HideUserName()
{
    m_userLabel->hide();
    m_userEdit->hide();
}

void NewSessionWizardSftpPage::LoadFromSession()
{
    // Looked up on the first show and kept from then on. Without a session or an SFTPConfig it
    // stays null and the fields are left as they are.
    if (!m_config && GetSession())
        m_config = QueryHeldInterface<SFTPConfig>(GetSession()->GetTransferConnectConfig(), IID_SFTPConfig);
    if (!m_config)
        return;
    // Filled once only; on later shows OnPageChanged just selects the stored name again.
    if (!m_comboFilled) {
        m_firewallName = m_config->GetFirewallName();
        // Filling the combo changes its index and calls OnUpdateFirewall, which must not take this
        // for a choice by the user.
        m_inFirewallHandler = true;
        FillFirewallCombo(m_firewallCombo, m_firewalls, m_firewallName);
        m_inFirewallHandler = false;
        m_comboFilled = true;
    }
    if (!m_config->CanChangeUserName())
        HideUserName();
    m_hostText = m_config->GetHostName();
    m_userText = m_config->GetUserName(false);
    // A stored port of 0 means none is set and becomes 22.
    m_port = m_config->GetPort() ? m_config->GetPort() : 22;
    RefreshControls();
    // Sent explicitly, because setting a host text equal to the one shown sends no change signal.
    emit completeChanged();
}

void NewSessionWizardSftpPage::OnPageChanged()
{
    LoadFromSession();
    if (!m_config)
        return;
    // Read again on each show, so a name changed in the configuration since the last one is
    // selected.
    m_firewallName = m_config->GetFirewallName();
    m_inFirewallHandler = true;
    SelectFirewallInCombo(m_firewallCombo, m_firewallName);
    m_inFirewallHandler = false;
}

void NewSessionWizardSftpPage::RefreshControls()
{
    m_hostEdit->setText(ToQString(m_hostText));
    m_userEdit->setText(ToQString(m_userText));
    m_portEdit->setText(QString::number(m_port));
}

bool NewSessionWizardSftpPage::UpdateData(bool save)
{
    // The members take the input even if the port check below then fails; the configuration is
    // written only after it has passed.
    m_hostText = ToVString(m_hostEdit->text());
    m_userText = ToVString(m_userEdit->text());
    bool number = false;
    unsigned value = m_portEdit->text().toUInt(&number, 10);
    // 8080 stays 8080, while an empty field or 70000 becomes 0. Going back skips the check below,
    // so that 0 can be stored, and the next show turns it into 22.
    m_port = number && value <= 65535 ? uint16_t(value) : 0;
    if (save) {
        uint16_t port = 0;
        // The number returned in port is not needed, as m_port already holds it.
        if (!ValidatePortEdit(m_portEdit, port))
            return false;
    }
    ApplyToConfig();
    return true;
}

void NewSessionWizardSftpPage::ApplyToConfig()
{
    if (!m_config)
        return;
    // Trimmed only on its way to the configuration; m_hostText keeps the text as typed.
    VString host = ToVString(ToQString(m_hostText).trimmed());
    m_config->SetHostName(host.GetString());
    m_config->SetPort(m_port);
    // An empty name leaves the stored one alone.
    m_config->SetUserName(m_userText.GetString(), !m_userText.IsEmpty());
    m_config->SetFirewallName(m_firewallName.GetString());
}

void NewSessionWizardSftpPage::OnKillFocusHostAddress()
{
    // The fields have to reach the configuration first: the values below are read back from it and
    // would otherwise overwrite a port or user name just typed.
    UpdateDataWithoutPortCheck();
    if (!m_config)
        return;
    // The parse works inside the configuration, so its host, port and user name are fetched again
    // afterwards.
    m_config->ParseUrl(m_hostText.GetString());
    m_hostText = m_config->GetHostName();
    m_port = m_config->GetPort();
    m_userText = m_config->GetUserName(false);
    // Setting text from code does not send editingFinished, so this handler does not start itself
    // again.
    RefreshControls();
}

void NewSessionWizardSftpPage::OnUpdateFirewall(const QString& text)
{
    // Besides the flag and the name, the helper gets the page's own copy of the port, not the text
    // now in the field.
    HandlePanelFirewallSelection(m_inFirewallHandler, m_firewallName, text, this, m_firewallCombo, m_firewalls,
                                 m_port);
}

NewSessionWizardPage* CreateSftpWizardPage(SessionConfig* session) { return new NewSessionWizardSftpPage(session); }

// A null page is allowed, and the derived destructor runs because QObject's is virtual.
void DestroySftpWizardPage(NewSessionWizardPage* page) { delete page; }
