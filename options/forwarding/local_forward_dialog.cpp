#include "options/forwarding/local_forward_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/choosers/browse.h"
#include "options/forwarding/forward_dialog_parts.h"
#include "options/forwarding/port_forward_page_base.h"
#include "widgets/helpers/string_bridges.h"

using namespace forwarding;

namespace {


const unsigned kBrowseFlags = 0x1004;

}  // namespace

PortForwardEditLocalDialog::PortForwardEditLocalDialog(SSH2::PortForwardItem* entry, SessionPortForwardPageBase* page)
    : VDialog(page ? page->GetWindow() : nullptr), PortForwardEditDialogBase(entry, page)
{
    setObjectName("PortForwardEditLocalDialogClass");
    setWindowTitle(tr("Local Port Forwarding Properties"));
    auto* outer = new QVBoxLayout(this);

    m_name = NameGroup(this, outer, tr("&Name"), "plabelNameDescription");

    QGridLayout* grid = nullptr;
    QGroupBox* group =
        PictureGroup(this, tr("&Local"), "pgrpLocal", "plblLocalIcon", QStyle::SP_ComputerIcon, grid);
    m_useBind = CheckRow(group, grid, 0, tr("&Manually select local IP address on which to allow connections."),
                         "pchkUseBindAddress");
    m_bind = LabelledEdit(group, grid, 1, tr("&IP address:"), "plabelBindAddress", "peditBindAddress", false,
                          &m_bindLabel);
    grid->addWidget(Description(group,
                                tr("Enter the number or name of a port on this machine.  This port's data will be "
                                   "securely forwarded to the SSH server."),
                                "plabelLocalPortDescription"),
                    2, 1, 1, 2);
    m_localPort = LabelledEdit(group, grid, 3, tr("&Port:"), "plabelLocalPort", "peditLocalPort", true);
    outer->addWidget(group);

    group = PictureGroup(this, tr("&Remote"), "pgrpRemote", "plblRemoteIcon", QStyle::SP_DriveNetIcon, grid);
    grid->addWidget(Description(group,
                                tr("Data will be forwarded from the local machine to the destination host by the "
                                   "SSH server."),
                                "plabelRemoteDescription"),
                    0, 1, 1, 2);
    m_host = CheckRow(group, grid, 1, tr("&Destination host is different from the SSH server."), "pchkHost");
    m_hostname = LabelledEdit(group, grid, 2, tr("&Hostname:"), "plabelHostname", "peditHostname", false,
                              &m_hostLabel);
    m_remotePort = LabelledEdit(group, grid, 3, tr("P&ort:"), "plabelRemotePort", "peditRemotePort", true,
                                &m_remotePortLabel);
    m_dynamic = CheckRow(group, grid, 4, tr("Dynamic forwarding using &SOCKS 4 or 5"), "pchkDynamicForward");
    outer->addWidget(group);

    group = PictureGroup(this, tr("&Application"), "pgrpApplication", "plblApplicationIcon",
                         QStyle::SP_MediaPlay, grid);
    grid->addWidget(Description(group,
                                tr("You can optionally specify an application to be launched on the local machine "
                                   "when the SSH session is established."),
                                "plabelAppDescription"),
                    0, 1, 1, 3);
    m_application = LabelledEdit(group, grid, 1, tr("&Application:"), "plabelApplication", "peditApplication",
                                 false, &m_applicationLabel);
    m_browse = new QPushButton(tr("..."), group);
    m_browse->setObjectName("pbtnBrowse");
    m_browse->setAutoDefault(false);
    m_browse->setFixedWidth(m_browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    grid->addWidget(m_browse, 1, 3);
    m_arguments = LabelledEdit(group, grid, 2, tr("A&rguments:"), "plabelArguments", "peditArguments", false,
                               &m_argumentsLabel);
    grid->addWidget(m_arguments, 2, 2, 1, 2);
    outer->addWidget(group);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName("pboxOkCancel");
    outer->addWidget(m_buttons);

    m_name->setText(Utf8ToQString(entry->name));
    m_useBind->setChecked(!entry->bindAddress.IsEmpty());
    m_bind->setText(Utf8ToQString(entry->bindAddress));
    m_localPort->setText(Utf8ToQString(entry->listenPortText));
    m_host->setChecked(entry->useDestHost != 0);
    m_hostname->setText(Utf8ToQString(entry->destHost));
    m_remotePort->setText(Utf8ToQString(entry->destPortText));
    m_dynamic->setChecked(entry->dynamic != 0);
    m_application->setText(Utf8ToQString(entry->application));
    m_arguments->setText(Utf8ToQString(entry->arguments));

    connect(m_buttons, &QDialogButtonBox::accepted, this, &PortForwardEditLocalDialog::OnOK);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_useBind, &QCheckBox::toggled, this, &PortForwardEditLocalDialog::OnToggleBindAddress);
    connect(m_host, &QCheckBox::toggled, this, &PortForwardEditLocalDialog::OnToggleDestHost);
    connect(m_dynamic, &QCheckBox::toggled, this, &PortForwardEditLocalDialog::OnToggleDynamic);
    connect(m_localPort, &QLineEdit::textEdited, this, &PortForwardEditLocalDialog::OnLocalPortChanged);
    connect(m_remotePort, &QLineEdit::textEdited, this, &PortForwardEditLocalDialog::OnRemotePortChanged);
    connect(m_application, &QLineEdit::textEdited, this, &PortForwardEditLocalDialog::OnChangeApplication);
    connect(m_browse, &QPushButton::clicked, this, &PortForwardEditLocalDialog::OnBrowse);

    OnToggleBindAddress(m_useBind->isChecked());
    OnToggleDestHost(m_host->isChecked());
    OnChangeApplication(m_application->text());
    if (m_dynamic->isChecked())
        OnToggleDynamic(true);
    resize(sizeHint());
}

void PortForwardEditLocalDialog::OnToggleBindAddress(bool on)
{
    m_bindLabel->setEnabled(on);
    m_bind->setEnabled(on);
}

void PortForwardEditLocalDialog::OnToggleDestHost(bool on)
{
    m_hostLabel->setEnabled(on);
    m_hostname->setEnabled(on);
}

void PortForwardEditLocalDialog::OnToggleDynamic(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_host, m_hostLabel, m_hostname, m_remotePortLabel,
                                                      m_remotePort, m_applicationLabel, m_application, m_browse,
                                                      m_argumentsLabel, m_arguments})
        w->setEnabled(!on);
    OnToggleDestHost(on ? false : m_host->isChecked());
}

void PortForwardEditLocalDialog::OnLocalPortChanged(const QString& text)
{
    if (m_remotePort->text().isEmpty())
        m_mirrorPort = true;
    if (m_mirrorPort)
        m_remotePort->setText(text);
}

void PortForwardEditLocalDialog::OnRemotePortChanged(const QString& text)
{
    if (!text.isEmpty())
        m_mirrorPort = false;
}

void PortForwardEditLocalDialog::OnChangeApplication(const QString& text)
{
    const bool given = !text.trimmed().isEmpty();
    m_argumentsLabel->setEnabled(given);
    m_arguments->setEnabled(given);
}

void PortForwardEditLocalDialog::OnBrowse()
{
    const QString filter = tr("All Files (%1)").arg(QStringLiteral("*.*")) + QStringLiteral("|*.*||");
    if (BrowseForFileToEdit(m_application, true, "", tr("Select Application").toUtf8().constData(), nullptr, nullptr,
                            kBrowseFlags, filter.toUtf8().constData(), this) == 1)
        OnChangeApplication(m_application->text());
}

void PortForwardEditLocalDialog::OnOK()
{
    const VString name = QStringToUtf8(m_name->text());
    const bool useBind = m_useBind->isChecked();
    const VString bind = QStringToUtf8(m_bind->text());
    const VString localPortText = QStringToUtf8(m_localPort->text());
    const bool dynamic = m_dynamic->isChecked();
    auto fail = [](QLineEdit* field) { field->setFocus(); };
    if (!ValidateName(name.GetString()))
        return fail(m_name);
    if (useBind && !ValidateIpAddress(bind.GetString()))
        return fail(m_bind);
    if (!CheckPortNotInUse(localPortText.GetString(), InitialPortText().GetString(), "Local",
                           useBind ? bind.GetString() : "127.0.0.1"))
        return fail(m_localPort);
    uint16_t listenPort = 0;
    if (!ParsePort(localPortText.GetString(), listenPort, "Local"))
        return fail(m_localPort);
    VString host = QStringToUtf8(m_hostname->text().trimmed());
    if (!dynamic && m_host->isChecked() && !ValidateHostname(host.GetString()))
        return fail(m_hostname);
    uint16_t destPort = 0;
    if (!dynamic && !ParsePort(QStringToUtf8(m_remotePort->text()).GetString(), destPort, "Remote"))
        return fail(m_remotePort);
    const VString application = QStringToUtf8(m_application->text());
    if (!ValidateApplication(application.GetString()))
        return fail(m_application);

    SSH2::PortForwardItem* entry = GetEntry();
    entry->application = application;
    entry->arguments = QStringToUtf8(m_arguments->text());
    entry->destHost = host;
    entry->listenPortText = localPortText;
    entry->listenPort = listenPort;
    entry->name = name;
    entry->destPortText = QStringToUtf8(m_remotePort->text());
    entry->useDestHost = m_host->isChecked() ? 1 : 0;
    entry->destPort = destPort;
    entry->dynamic = dynamic ? 1 : 0;
    entry->bindAddress = useBind ? bind : VString();
    EndDialog(1);
}
