/*
 * Edits the host, port, firewall and user name of a session's SFTPConfig, in a host panel placed
 * above an authentication panel. The host name goes into the configuration with each text change,
 * while port, firewall and user name wait for UpdateData. When the host field is finished, its
 * text is also tried as a session URL, which can fill the other fields. The outer panel passes
 * sink, owner, tab order and UpdateData on to its inner panels, asking the host panel first.
 * Without an SFTPConfig the host panel still works, but stores nothing.
 */
#include "protocols/widgets/sftp_login_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/addresses/connection_url.h"
#include "protocols/sftp/sftp_config.h"
#include "protocols/widgets/firewall_combo.h"
#include "protocols/widgets/sftp_editors.h"
#include "protocols/widgets/ssh2_page_creators.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/validators.h"
#include "widgets/tab_order.h"

namespace {

const uint32_t kSessionUrlFlags = 0x38000000;

// Null when there is no session; the panel's methods test m_config before each use.
VUnknownPointer<SFTPConfig> TransferConfigOf(SessionConfig* session)
{
    return AddRefPointer(session ? QueryHeldInterface<SFTPConfig>(session->GetTransferConnectConfig(), IID_SFTPConfig) : nullptr);
}

VString ToVString(const QString& text)
{
    VString out;
    VStringFromQString(out, text);
    return out;
}

}  // namespace

Ssh2LoginPlugin::Ssh2LoginPlugin(SessionConfig* session, QWidget* parent)
    : VPluginDialog(parent), m_session(AddRefPointer(session)), m_config(TransferConfigOf(session))
{
    setObjectName("Ssh2LoginPlugin");
    setWindowTitle("Form");
    QGridLayout* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->setContentsMargins(0, 0, 0, 0);
    QLabel* hostLabel = new QLabel(tr("&Hostname:"), this);
    hostLabel->setObjectName("plblHostname");
    m_host = new QLineEdit(this);
    m_host->setObjectName("peditHostname");
    QLabel* portLabel = new QLabel(tr("Por&t:"), this);
    portLabel->setObjectName("plblPort");
    m_port = new QLineEdit(this);
    m_port->setObjectName("peditPort");
    m_port->setValidator(new QIntValidator(0, 65535, m_port));
    QLabel* firewallLabel = new QLabel(tr("&Firewall:"), this);
    firewallLabel->setObjectName("plblFirewall");
    m_firewall = new QComboBox(this);
    m_firewall->setObjectName("pcomboFirewall");
    m_userLabel = new QLabel(tr("&Username:"), this);
    m_userLabel->setObjectName("plblUsername");
    m_user = new QLineEdit(this);
    m_user->setObjectName("peditUsername");
    hostLabel->setBuddy(m_host);
    portLabel->setBuddy(m_port);
    firewallLabel->setBuddy(m_firewall);
    m_userLabel->setBuddy(m_user);
    grid->addWidget(hostLabel, 0, 0);
    grid->addWidget(m_host, 0, 1, 1, 3);
    grid->addWidget(portLabel, 1, 0);
    grid->addWidget(m_port, 1, 1);
    grid->addWidget(firewallLabel, 1, 2);
    grid->addWidget(m_firewall, 1, 3);
    grid->addWidget(m_userLabel, 2, 0);
    grid->addWidget(m_user, 2, 1, 1, 3);
    setTabOrder(m_host, m_port);
    setTabOrder(m_port, m_firewall);
    setTabOrder(m_firewall, m_user);

    if (m_config) {
        m_host->setText(ToQString(m_config->GetHostName()));
        m_user->setText(ToQString(m_config->GetUserName(false)));
        uint16_t port = m_config->GetPort();
        // A stored port of 0 counts as not set and is shown as 22; a stored 2222 is shown
        // unchanged.
        m_port->setText(QString::number(port ? port : 22));
        m_firewallName = m_config->GetFirewallName();
    } else {
        m_port->setText("22");
        m_firewallName = "None";
    }
    m_firewalls = ReadFirewallList();
    FillFirewallCombo(m_firewall, m_firewalls, m_firewallName);
    // A user name that may not be changed stays visible but locked; the wizard page hides it
    // instead.
    if (m_config && !m_config->CanChangeUserName()) {
        m_userLabel->setEnabled(false);
        m_user->setEnabled(false);
    }
    // Connected only after the fields are filled, so that loading neither writes the host back nor
    // runs the firewall handler.
    connect(m_host, &QLineEdit::editingFinished, this, &Ssh2LoginPlugin::OnHostnameFinished);
    connect(m_host, &QLineEdit::textChanged, this, &Ssh2LoginPlugin::OnHostnameChanged);
    // The handler works on names, so the index is turned into the item's text; index -1, sent when
    // the combo is emptied, gives an empty text.
    connect(m_firewall, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnUpdateFirewall(m_firewall->itemText(index)); });
}

Ssh2LoginPlugin::~Ssh2LoginPlugin()
{
}

void Ssh2LoginPlugin::SetTabOrder(QWidget* before, QWidget* after)
{
    // Either neighbour may be null and is then left unlinked; the panel's own chain is set in both
    // cases.
    if (before)
        setTabOrder(before, m_host);
    setTabOrder(m_host, m_port);
    setTabOrder(m_port, m_firewall);
    setTabOrder(m_firewall, m_user);
    if (after)
        setTabOrder(m_user, after);
}

void Ssh2LoginPlugin::OnHostnameChanged(const QString& text)
{
    // Stored before the report, so a listener that reads the configuration finds the new name.
    if (m_config)
        m_config->SetHostName(ToVString(text).GetString());
    ReportHostnameChanged();
}

void Ssh2LoginPlugin::OnHostnameFinished()
{
    if (m_config)
        m_config->SetHostName(ToVString(m_host->text()).GetString());
    ApplyHostUrl(m_host->text());
}

void Ssh2LoginPlugin::OnUpdateFirewall(const QString& text)
{
    // The flag given to the helper is the one ApplyHostUrl sets while it refills the combo, which
    // tells a change made by the program from a choice made by the user.
    HandlePanelFirewallSelection(m_inFirewallHandler, m_firewallName, text, this, m_firewall, m_firewalls,
                                 m_config ? m_config->GetPort() : 22);
}

void Ssh2LoginPlugin::ApplyHostUrl(const QString& text)
{
    ConnectionUrl url;
    VReportMessageParams error;
    // Text that does not parse leaves all fields alone and its error is not shown; ValidateHost
    // reports illegal characters itself.
    if (!url.ParseSessionUrl(ToVString(text).GetString(), error, kSessionUrlFlags))
        return;
    // If this changes the text, OnHostnameChanged runs at once and replaces the typed URL in the
    // configuration with the bare host.
    m_host->setText(ToQString(url.GetHost()));
    m_user->setText(ToQString(url.GetUser()));
    // A port the URL does not report as default replaces the field. Otherwise the field keeps its
    // number, and 22 is filled in only when it is empty: with 2222 in the field, a URL with port
    // 2200 gives 2200, one with the default port leaves 2222.
    bool defaultPort = true;
    uint16_t port = url.GetPort(&defaultPort);
    if (!defaultPort)
        m_port->setText(QString::number(port));
    else if (m_port->text().isEmpty())
        m_port->setText("22");
    // Rebuilt rather than appended to, so no name stands twice.
    m_firewalls = ReadFirewallList();
    // Refilling changes the combo's current index and so calls OnUpdateFirewall; the flag must be
    // up until the old choice, passed as m_firewallName, is selected again.
    m_inFirewallHandler = true;
    FillFirewallCombo(m_firewall, m_firewalls, m_firewallName);
    m_inFirewallHandler = false;
    if (m_config) {
        // No field shows the folder, so it goes straight to the configuration and does not wait
        // for UpdateData.
        m_config->SetInitialDirectory(url.GetPath().GetString());
        // For the next connection only; never stored in the session.
        if (url.HasPassword())
            m_config->SetPasswordOverride(url.GetPassword().GetString());
    }
}

bool Ssh2LoginPlugin::ValidateHost()
{
    QString text = m_host->text().trimmed();
    uint16_t port = 0;
    // A numeric address is not tried as a URL and skips the character test; only the port is left
    // to check.
    if (IsNumericAddress(ToVString(text).GetString()))
        return ValidatePortEdit(m_port, port);
    ApplyHostUrl(text);
    // Position of the first slash, semicolon or blank in the trimmed text, or -1 when there is
    // none.
    int bad = -1;
    for (int i = 0; i < text.size() && bad < 0; i++)
        if (text[i] == '/' || text[i] == ';' || text[i] == ' ')
            bad = i;
    if (bad >= 0) {
        VMessageBoxNoParent("Host address contains an illegal character.", 0x30, nullptr);
        m_host->setFocus();
        // The position counts from the trimmed text, so blanks before it in the field are added.
        // For two blanks followed by "my host", offset 2 and bad 2 select the character at 4. When
        // the field no longer holds the text, the offset counts as 0.
        int offset = m_host->text().indexOf(text);
        m_host->setSelection((offset < 0 ? 0 : offset) + bad, 1);
        return false;
    }
    return ValidatePortEdit(m_port, port);
}

bool Ssh2LoginPlugin::UpdateData()
{
    // Comes before any field is read, because it may rewrite host, user and port from a URL.
    if (!ValidateHost())
        return false;
    // ValidateHost checks the port but does not hand it back, so it is read again here for its
    // value.
    uint16_t port = 0;
    if (!ValidatePortEdit(m_port, port))
        return false;
    // The input is checked even when there is no configuration to store it in.
    if (!m_config)
        return true;
    m_config->SetHostName(ToVString(m_host->text().trimmed()).GetString());
    m_config->SetPort(port);
    m_config->SetFirewallName(m_firewallName.GetString());
    VString user = ToVString(m_user->text());
    // An empty field clears the stored name instead of storing an empty one.
    if (user.IsEmpty())
        m_config->ClearUserName();
    else
        m_config->SetUserName(user.GetString(), true);
    return true;
}

void Ssh2LoginPlugin::RefreshHostName()
{
    // Carries a host name from the configuration back to the field; if the text differs,
    // OnHostnameChanged also reports it.
    if (m_config)
        m_host->setText(ToQString(m_config->GetHostName()));
}

SftpLoginPlugin::SftpLoginPlugin(QWidget* parent, SessionConfig* session, const QString& title)
    : VPluginDialog(parent), m_session(AddRefPointer(session))
{
    setObjectName("SftpLoginPlugin");
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setObjectName("playout");
    layout->setContentsMargins(0, 0, 0, 0);
    m_group = new QGroupBox(title, this);
    m_group->setObjectName("pgrpboxSftpLogon");
    QVBoxLayout* inner = new QVBoxLayout(m_group);
    // Made without a parent; adding it to the group box's layout gives it one, which then owns it.
    m_hostPanel = new Ssh2LoginPlugin(session, nullptr);
    inner->addWidget(m_hostPanel);
    layout->addWidget(m_group);
    SFTPConfig* config = session ? QueryHeldInterface<SFTPConfig>(session->GetTransferConnectConfig(), IID_SFTPConfig) : nullptr;
    // The panel passes itself twice, being both the parent widget and the IUploadPublicKey that
    // the authentication panel calls.
    m_auth = MakeAuthenticationPanel(this, 0, config, this);
    layout->addWidget(m_auth);
}

void SftpLoginPlugin::UploadPublicKey(const char* keyFilePath, bool flag, QWidget* parent)
{
    VString host;
    // The name returned in host is not used: after a successful upload the field is refreshed from
    // the configuration. A failed upload leaves the field as it was.
    if (RunSSH2Upload(m_session ? m_session->GetTransferConnectConfig() : nullptr, keyFilePath, flag, parent, host))
        m_hostPanel->RefreshHostName();
}

void SftpLoginPlugin::SetHostnameSink(IHostnameChanged* sink)
{
    VPluginDialog::SetHostnameSink(sink);
    // The host is typed in the inner panel, which makes the reports, so the sink has to reach it
    // too.
    m_hostPanel->SetHostnameSink(sink);
}

void SftpLoginPlugin::SetOwner(QWidget* owner)
{
    VPluginDialog::SetOwner(owner);
    m_hostPanel->SetOwner(owner);
    m_auth->SetOwner(owner);
}

void SftpLoginPlugin::SetTabOrder(QWidget* before, QWidget* after)
{
    QWidget* authFirst = nullptr;
    QWidget* authLast = nullptr;
    // The order is before, host panel, authentication panel, after. If the authentication panel
    // has no widget that takes the focus, authFirst stays null and the host panel is linked
    // directly to after.
    FindFocusChainEnds(m_auth, authFirst, authLast);
    QWidget* hostFirst = nullptr;
    QWidget* hostLast = nullptr;
    FindFocusChainEnds(m_hostPanel, hostFirst, hostLast);
    m_hostPanel->SetTabOrder(before, authFirst ? authFirst : after);
    if (authFirst)
        m_auth->SetTabOrder(hostLast, after);
}

// A rejected host panel keeps the authentication panel from being asked. If the authentication
// panel is the one that refuses, the host panel's values are already stored.
bool SftpLoginPlugin::UpdateData() { return m_hostPanel->UpdateData() && m_auth->UpdateData(); }

VPluginDialog* CreateSftpLoginPlugin(QWidget* parent, SessionConfig* session)
{
    return new SftpLoginPlugin(parent, session, QObject::tr("SFTP &logon"));
}

VPluginDialog* CreateScpLoginPlugin(QWidget* parent, SessionConfig* session)
{
    return new SftpLoginPlugin(parent, session, QObject::tr("SCP &logon"));
}
