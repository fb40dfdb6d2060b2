#include "options/forwarding/remote_forward_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "options/forwarding/forward_dialog_parts.h"
#include "options/forwarding/port_forward_page_base.h"
#include "widgets/helpers/string_bridges.h"

using namespace forwarding;

PortForwardEditRemoteDialog::PortForwardEditRemoteDialog(SSH2::PortForwardItem* entry,
                                                         SessionPortForwardPageBase* page)
    : VDialog(page ? page->GetWindow() : nullptr), PortForwardEditDialogBase(entry, page)
{
    setObjectName("PortForwardEditRemoteDialogClass");
    setWindowTitle(tr("Remote Port Forwarding Properties"));
    auto* outer = new QVBoxLayout(this);

    m_name = NameGroup(this, outer, tr("Name"), "plabelNameDesc");

    QGridLayout* grid = nullptr;
    QGroupBox* group =
        PictureGroup(this, tr("Remote"), "pgrpRemote", "plblRemoteIcon", QStyle::SP_DriveNetIcon, grid);
    m_useBind = CheckRow(group, grid, 0, tr("&Manually select remote IP address on which to allow connections."),
                         "pchkUseBindAddress");
    m_bind = LabelledEdit(group, grid, 1, tr("&IP address:"), "plblIPAddress", "peditRemoteIPAddress", false,
                          &m_bindLabel);
    grid->addWidget(Description(group,
                                tr("Enter the number or name of a port on the SSH2 server.  This port's data will "
                                   "be forwarded to the local machine."),
                                "plblRemoteDesc"),
                    2, 1, 1, 2);
    m_remotePort = LabelledEdit(group, grid, 3, tr("&Port:"), "plblRemotePort", "peditRemotePort", true);
    outer->addWidget(group);

    group = PictureGroup(this, tr("Local"), "pgrpLocal", "plblLocalIcon", QStyle::SP_ComputerIcon, grid);
    grid->addWidget(Description(group,
                                tr("Data will be forwarded from the remote SSH server to the destination host.  "
                                   "Note that the hostname only needs to be entered if the destination host is not "
                                   "the same as localhost."),
                                "plblLocalText"),
                    0, 1, 1, 2);
    m_useHost = CheckRow(group, grid, 1, tr("&Destination host is different from localhost."), "pchkUseDestHostname");
    m_hostname = LabelledEdit(group, grid, 2, tr("&Hostname:"), "plblHostname", "peditLocalHostname", false,
                              &m_hostLabel);
    m_localPort = LabelledEdit(group, grid, 3, tr("P&ort:"), "plblLocalPort", "peditLocalPort", true);
    outer->addWidget(group);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName("pboxOkCancel");
    outer->addWidget(m_buttons);

    m_name->setText(Utf8ToQString(entry->name));
    m_localPort->setText(Utf8ToQString(entry->destPortText));
    m_remotePort->setText(Utf8ToQString(entry->listenPortText));
    m_bind->setText(Utf8ToQString(entry->bindAddress));
    m_hostname->setText(Utf8ToQString(entry->destHost));
    m_useBind->setChecked(!entry->bindAddress.IsEmpty());
    m_useHost->setChecked(entry->useDestHost != 0);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &PortForwardEditRemoteDialog::OnOK);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_useBind, &QCheckBox::toggled, this, &PortForwardEditRemoteDialog::OnToggleBindAddress);
    connect(m_useHost, &QCheckBox::toggled, this, &PortForwardEditRemoteDialog::OnToggleDestHost);
    connect(m_remotePort, &QLineEdit::textEdited, this, &PortForwardEditRemoteDialog::OnRemotePortChanged);
    connect(m_localPort, &QLineEdit::textEdited, this, &PortForwardEditRemoteDialog::OnLocalPortChanged);

    OnToggleBindAddress(!entry->bindAddress.IsEmpty());
    OnToggleDestHost(entry->useDestHost != 0);
    resize(sizeHint());
}

void PortForwardEditRemoteDialog::OnToggleBindAddress(bool on)
{
    m_bind->setEnabled(on);
    m_bindLabel->setEnabled(on);
}

void PortForwardEditRemoteDialog::OnToggleDestHost(bool on)
{
    m_hostname->setEnabled(on);
    m_hostLabel->setEnabled(on);
}

void PortForwardEditRemoteDialog::OnRemotePortChanged(const QString& text)
{
    if (m_localPort->text().isEmpty())
        m_mirrorPort = true;
    if (m_mirrorPort)
        m_localPort->setText(text);
}

void PortForwardEditRemoteDialog::OnLocalPortChanged(const QString& text)
{
    if (!text.isEmpty())
        m_mirrorPort = false;
}

void PortForwardEditRemoteDialog::OnOK()
{
    const bool useBind = m_useBind->isChecked();
    const bool useHost = m_useHost->isChecked();
    const VString bind = QStringToUtf8(m_bind->text());
    const VString remotePortText = QStringToUtf8(m_remotePort->text());
    const VString localPortText = QStringToUtf8(m_localPort->text());
    const VString name = QStringToUtf8(m_name->text());
    const VString host = QStringToUtf8(m_hostname->text());
    auto fail = [](QLineEdit* field) { field->setFocus(); };
    if (!ValidateName(name.GetString()))
        return fail(m_name);
    if (useBind && !ValidateIpAddress(bind.GetString()))
        return fail(m_bind);
    uint16_t listenPort = 0;
    if (!ParsePort(remotePortText.GetString(), listenPort, "Remote"))
        return fail(m_remotePort);
    if (!CheckPortNotInUse(remotePortText.GetString(), GetEntry()->listenPortText.GetString(), "Remote", nullptr))
        return fail(m_remotePort);
    if (useHost && !ValidateHostname(host.GetString()))
        return fail(m_hostname);
    uint16_t destPort = 0;
    if (!ParsePort(localPortText.GetString(), destPort, "Local"))
        return fail(m_localPort);

    SSH2::PortForwardItem* entry = GetEntry();
    entry->name = name;
    entry->destPortText = localPortText;
    entry->destPort = destPort;
    entry->destHost = host;
    entry->listenPortText = remotePortText;
    entry->listenPort = listenPort;
    entry->dynamic = 0;
    entry->useDestHost = useHost ? 1 : 0;
    entry->bindAddress = useBind ? bind : VString();
    EndDialog(1);
}
