/*
 * Asks for the host, port, firewall and user name of a new SSH session. The constructor only
 * builds widgets; the first OnPageChanged that finds a config binds it and fills the firewall
 * list, and each later show reloads the fields from it. UpdateData writes the fields back. The
 * firewall takes its own path: a combo change goes through OnUpdateFirewall with m_firewallName,
 * and that member is what gets saved, not the combo's text.
 */
#include "protocols/widgets/ssh2_wizard_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>

#include "protocols/ssh2/ssh2_config.h"
#include "protocols/widgets/firewall_combo.h"
#include "protocols/widgets/ssh2_session_pages.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/validators.h"

namespace {

VString ToVString(const QString& text)
{
    VString out;
    VStringFromQString(out, text);
    return out;
}

// Returns the widget with its own type, so that creating, naming and assigning fit in one
// expression.
template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

}  // namespace

NewSessionWizardSSH2Page::NewSessionWizardSSH2Page(SessionConfig* session) : NewSessionWizardPage(session)
{
    setObjectName("NewSessionWizardSSH2Page");
    setWindowTitle(tr("New Session Wizard"));
    QGridLayout* grid = new QGridLayout(this);
    QLabel* icon = Named(new QLabel(this), "plabelIcon");
    ShowWizardPicture(icon);
    grid->addWidget(icon, 0, 0, 7, 1, Qt::AlignTop | Qt::AlignLeft);
    QLabel* question = Named(new QLabel(tr("What is the name or IP address of the remote host?"), this), "plabel1");
    question->setWordWrap(true);
    grid->addWidget(question, 0, 1, 1, 2);
    QLabel* hint = Named(new QLabel(tr("The user name can be left blank."), this), "plabel2");
    hint->setWordWrap(true);
    grid->addWidget(hint, 1, 1, 1, 2);
    QLabel* hostLabel = Named(new QLabel(tr("&Hostname:"), this), "plabelHostname");
    m_hostEdit = Named(new QLineEdit(this), "peditHostname");
    QLabel* portLabel = Named(new QLabel(tr("P&ort:"), this), "plabelPort");
    m_portEdit = Named(new QLineEdit(this), "peditPort");
    // No bounds are given, so this only limits typing to whole numbers; the port range is dealt
    // with in UpdateData.
    m_portEdit->setValidator(new QIntValidator(m_portEdit));
    QLabel* firewallLabel = Named(new QLabel(tr("&Firewall:"), this), "plabelFirewall");
    m_firewallCombo = Named(new QComboBox(this), "pcomboFirewall");
    m_userLabel = Named(new QLabel(tr("&Username:"), this), "plabelUsername");
    m_userEdit = Named(new QLineEdit(this), "peditUsername");
    QLabel* labels[] = {hostLabel, portLabel, firewallLabel, m_userLabel};
    QWidget* fields[] = {m_hostEdit, m_portEdit, m_firewallCombo, m_userEdit};
    // Field i goes to row 2 + i, so the host is in row 2 and the user name in row 5, above the
    // spacer in row 6. Tab order is chained from each field to the next.
    for (int i = 0; i < 4; i++) {
        labels[i]->setBuddy(fields[i]);
        grid->addWidget(labels[i], 2 + i, 1);
        grid->addWidget(fields[i], 2 + i, 2);
        if (i > 0)
            setTabOrder(fields[i - 1], fields[i]);
    }
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 1, 1, 2);
    connect(m_hostEdit, &QLineEdit::textChanged, this, &NewSessionWizardSSH2Page::completeChanged);
    // A combo without a selection reports index -1, for which itemText gives an empty string.
    connect(m_firewallCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnUpdateFirewall(m_firewallCombo->itemText(index)); });
}

bool NewSessionWizardSSH2Page::isComplete() const { return !m_hostEdit->text().isEmpty(); }

void NewSessionWizardSSH2Page::OnPageChanged()
{
    // The lookup is repeated on each show until it finds a config. Until then the page leaves its
    // fields alone.
    if (!m_config) {
        m_config = TerminalSshConfigOf(GetSession());
        if (!m_config)
            return;
        m_firewalls = ReadFirewallList();
        // Filling the combo can emit currentIndexChanged, which runs OnUpdateFirewall at once. The
        // flag tells the handler that the change comes from the code and not from the user.
        m_inFirewallHandler = true;
        FillFirewallCombo(m_firewallCombo, m_firewalls, m_config->GetFirewallName());
        m_inFirewallHandler = false;
    }
    bool userAllowed = m_config->IsPasswordSavingAllowed();
    m_userLabel->setEnabled(userAllowed);
    m_userEdit->setEnabled(userAllowed);
    // Each show overwrites the fields, so text that UpdateData has not stored is lost when the
    // page comes up again.
    m_hostEdit->setText(ToQString(m_config->GetHostName()));
    m_userEdit->setText(ToQString(m_config->GetUserName(false)));
    m_firewallName = m_config->GetFirewallName();
    m_inFirewallHandler = true;
    SelectFirewallInCombo(m_firewallCombo, m_firewallName);
    m_inFirewallHandler = false;
    uint16_t port = m_config->GetPort();
    // A stored port of 0 is shown as 22; any other value, such as 2222, is shown as it is.
    m_portEdit->setText(QString::number(port ? port : 22));
    emit completeChanged();
}

// The save flag controls only the port check, which can refuse with false. With save false the
// fields are still written to the config.
bool NewSessionWizardSSH2Page::UpdateData(bool save)
{
    if (save) {
        uint16_t checked = 0;
        if (!ValidatePortEdit(m_portEdit, checked))
            return false;
    }
    if (!m_config)
        return true;
    bool number = false;
    unsigned port = m_portEdit->text().toUInt(&number, 10);
    VString user = ToVString(m_userEdit->text());
    m_config->SetHostName(ToVString(m_hostEdit->text().trimmed()).GetString());
    // Text that is no number, or is above 65535, is stored as 0: 70000 parses but becomes 0, and
    // the next show displays 22.
    m_config->SetPort(number && port <= 65535 ? uint16_t(port) : 0);
    m_config->SetUserName(user.GetString(), !user.IsEmpty());
    m_config->SetFirewallName(m_firewallName.GetString());
    return true;
}

void NewSessionWizardSSH2Page::OnUpdateFirewall(const QString& text)
{
    // This is the port held in the config, not the one being typed, and 22 while no config is
    // bound.
    uint16_t port = m_config ? m_config->GetPort() : 22;
    HandlePanelFirewallSelection(m_inFirewallHandler, m_firewallName, text, this, m_firewallCombo, m_firewalls, port);
}

NewSessionWizardPage* CreateSsh2WizardPage(SessionConfig* session) { return new NewSessionWizardSSH2Page(session); }

// QObject's virtual destructor lets the page be deleted through its base pointer.
void DestroySsh2WizardPage(NewSessionWizardPage* page) { delete page; }
