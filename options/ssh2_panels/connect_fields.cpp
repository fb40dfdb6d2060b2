/*
 * Creates the connection fields, fills them from stored values, checks them and writes them to a
 * session's config. Build must run first, since the other methods use the widget pointers it sets.
 * A commit goes through Check, which yields the parsed port, and then Write, which takes that port
 * instead of reading the field again. Key upload is a separate function that hands the session to
 * the upload dialog.
 */
#include "options/ssh2_panels/connect_fields.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "connection/config/ssh2_config_interfaces.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/validators.h"
#include "options/key_tools/public_key_upload_dialog.h"
#include "options/ssh2_panels/ssh2_plugin_base.h"

namespace SSH2 {

namespace {

// The result is a temporary that lives to the end of the calling statement, so Write can pass its
// GetString() pointer straight to a setter.
VString Narrow(const QString& text)
{
    VString out;
    AssignVStringFromQString(out, text);
    return out;
}

template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(name);
    return w;
}

}  // namespace

void ConnectFields::Build(QWidget* form)
{
    auto* outer = new QVBoxLayout(form);
    auto* grid = new QGridLayout();
    plabelHostname = Named(new QLabel(QObject::tr("&Hostname:"), form), "plabelHostname");
    peditHostname = Named(new QLineEdit(form), "peditHostname");
    plabelPort = Named(new QLabel(QObject::tr("P&ort:"), form), "plabelPort");
    peditPort = Named(new QLineEdit(form), "peditPort");
    // This limits typing only: an empty field and text set by code get past it, so Check still
    // validates the port.
    peditPort->setValidator(new QIntValidator(0, 65535, peditPort));
    plabelFirewall = Named(new QLabel(QObject::tr("&Firewall:"), form), "plabelFirewall");
    pcomboFirewall = Named(new QComboBox(form), "pcomboFirewall");
    plabelUsername = Named(new QLabel(QObject::tr("&Username:"), form), "plabelUsername");
    peditUsername = Named(new QLineEdit(form), "peditUsername");
    plabelHostname->setBuddy(peditHostname);
    plabelPort->setBuddy(peditPort);
    plabelFirewall->setBuddy(pcomboFirewall);
    plabelUsername->setBuddy(peditUsername);
    grid->addWidget(plabelHostname, 0, 0);
    grid->addWidget(peditHostname, 0, 1, 1, 3);
    grid->addWidget(plabelPort, 1, 0);
    grid->addWidget(peditPort, 1, 1);
    grid->addWidget(plabelFirewall, 1, 2);
    grid->addWidget(pcomboFirewall, 1, 3);
    grid->addWidget(plabelUsername, 2, 0);
    grid->addWidget(peditUsername, 2, 1, 1, 3);
    grid->setColumnStretch(3, 1);
    outer->addLayout(grid);
    // Left empty here; the owner of the form adds its method panels to it, and the stretch below
    // keeps everything at the top.
    playoutPlugins = new QVBoxLayout();
    playoutPlugins->setObjectName("playoutPlugins");
    outer->addLayout(playoutPlugins);
    outer->addStretch();
    QWidget::setTabOrder(peditHostname, peditPort);
    QWidget::setTabOrder(peditPort, pcomboFirewall);
    QWidget::setTabOrder(pcomboFirewall, peditUsername);
}

void ConnectFields::Show(const VString& host, uint16_t port, const VString& user)
{
    peditHostname->setText(ToQString(host));
    peditPort->setText(QString::number(port));
    peditUsername->setText(ToQString(user));
}

// Stops at the first failure, so a bad port keeps the panels from running their own checks. A null
// panel counts as passed, which lets the quick-connect panel leave out the key-exchange list.
bool ConnectFields::Check(uint16_t& port, SSH2PluginBase* auth, SSH2PluginBase* kex) const
{
    if (!ValidatePortEdit(peditPort, port))
        return false;
    if (auth && !auth->CheckData())
        return false;
    return !kex || kex->CheckData();
}

void ConnectFields::Write(ISSH2ConnectConfig* config, uint16_t port, const VString& firewall) const
{
    config->SetHostName(Narrow(peditHostname->text().trimmed()).GetString());
    config->SetPort(port);
    // The name comes from the caller, not from the combo's current text.
    config->SetFirewallName(firewall.GetString());
    config->SetUserName(Narrow(peditUsername->text().trimmed()).GetString(), true);
}

bool UploadForSession(IConnectConfig* config, const char* keyFilePath, bool flag, QWidget* parent, VString& host)
{
    // The upload runs on the thread's own dispatcher.
    return RunUploadPublicKeyDialog(config, keyFilePath, flag, &host, nullptr, parent);
}

}  // namespace SSH2
