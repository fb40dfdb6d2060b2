/*
 * Runs the quick-connect panel: it reads host, port and user name from the session's config, shows
 * them with a firewall combo and the authentication list, and commits them on request. The base
 * class holds the values and the upload sequence, and calls back into the panel for the steps that
 * touch widgets. Host name edits go to the config at once, while the other fields wait for
 * UpdateData. An upload commits the panel first and afterwards brings field and config back in
 * line.
 */
#include "options/ssh2_panels/ssh2_config_plugin.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/model/connect_config.h"
#include "connection/config/ssh2_config_interfaces.h"
#include "protocols/widgets/firewall_combo.h"
#include "protocols/widgets/ssh2_page_creators.h"
#include "widgets/helpers/string_bridges.h"
#include "options/ssh2_panels/authentication_plugin.h"

SSH2ConfigPluginBase::SSH2ConfigPluginBase(int mode, IConnectConfig* config)
    : m_connect(config), m_config(QueryHeldInterface<ISSH2ConnectConfig>(config, IID_ISSH2ConnectConfig)), m_mode(mode)
{
    // A session without this interface leaves the initial values in place, with port 0, and the
    // panel then skips its config writes.
    if (m_config) {
        m_host = m_config->GetHostName();
        m_port = m_config->GetPort();
        m_user = m_config->GetUserName(false);
    }
}

void SSH2ConfigPluginBase::UploadPublicKey(const char* keyFilePath, bool flag, QWidget* parent)
{
    // The upload connects with what the panel shows; a refusal has said why.
    CommitPanel();
    VString host;
    if (SSH2::UploadForSession(m_connect, keyFilePath, flag, parent, host)) {
        RefreshHostname();
        StoreUsername();
    }
}

SSH2ConfigPlugin::SSH2ConfigPlugin(QWidget* parent, int mode, IConnectConfig* config)
    : VPluginDialog(parent), SSH2ConfigPluginBase(mode, config)
{
    setObjectName("SSH2ConfigPlugin");
    setWindowTitle("Form");
    form.Build(this);
    form.Show(m_host, m_port, m_user);
    m_firewall = m_config ? m_config->GetFirewallName() : VString("None");
    // While this is set, OnUpdateFirewall ignores index changes, so filling the combo is not taken
    // for a user's choice.
    m_busy = true;
    FillFirewallCombo(form.pcomboFirewall, ReadFirewallList(), m_firewall);
    m_busy = false;
    // The panel passes itself as owner and as uploader, so an upload requested from the method
    // list can come back to UploadPublicKey.
    auto* auth = new SSH2::AuthenticationPlugin(this, mode, m_config, this);
    m_auth = auth;
    form.playoutPlugins->addWidget(auth);
    // Connected after Show, so the initial values are neither written back nor reported as a
    // change.
    connect(form.peditHostname, &QLineEdit::textChanged, this, &SSH2ConfigPlugin::OnHostnameChanged);
    connect(form.pcomboFirewall, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnUpdateFirewall(form.pcomboFirewall->itemText(index)); });
}

void SSH2ConfigPlugin::OnHostnameChanged(const QString& text)
{
    // Stored as typed, on every change; UpdateData later writes the trimmed text.
    if (m_config) {
        VString host;
        AssignVStringFromQString(host, text);
        m_config->SetHostName(host.GetString());
    }
    ReportHostnameChanged();
}

void SSH2ConfigPlugin::OnUpdateFirewall(const QString& text)
{
    if (m_busy)
        return;
    HandlePanelFirewallSelection(m_busy, m_firewall, text, this, form.pcomboFirewall, ReadFirewallList(), m_port);
}

void SSH2ConfigPlugin::SetTabOrder(QWidget* before, QWidget* after)
{
    QWidget* chain[] = {before, form.peditHostname, form.peditPort, form.pcomboFirewall, form.peditUsername};
    QWidget* last = nullptr;
    // Links each widget to the last non-null one. With a null `before`, the chain simply starts at
    // the host name.
    for (QWidget* w : chain) {
        if (!w)
            continue;
        if (last)
            QWidget::setTabOrder(last, w);
        last = w;
    }
    m_auth->SetTabOrder(form.peditUsername, after);
}

void SSH2ConfigPlugin::SetInitialFocus()
{
    form.peditHostname->setFocus();
    form.peditHostname->selectAll();
}

bool SSH2ConfigPlugin::UpdateData()
{
    uint16_t port = 0;
    // Fields and method list are both checked before either writes, so a refusal by one does not
    // leave the other half committed.
    if (!form.Check(port, m_auth, nullptr))
        return false;
    if (m_config)
        form.Write(m_config, port, m_firewall);
    return m_auth->UpdateData();
}

void SSH2ConfigPlugin::RefreshHostname()
{
    if (m_config)
        form.peditHostname->setText(ToQString(m_config->GetHostName()));
}

void SSH2ConfigPlugin::StoreUsername()
{
    if (!m_config)
        return;
    VString user;
    AssignVStringFromQString(user, form.peditUsername->text());
    // The second argument is false for an empty name, whereas ConnectFields::Write passes true in
    // either case. The name is not trimmed here.
    m_config->SetUserName(user.GetString(), !user.IsEmpty());
}

VPluginDialog* CreateSSH2ConfigPlugin(QWidget* parent, int mode, IConnectConfig* config)
{
    return new SSH2ConfigPlugin(parent, mode, config);
}
