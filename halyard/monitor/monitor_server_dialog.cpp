#include "halyard/monitor/monitor_server_dialog.h"

#include <algorithm>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/addresses/address_factory.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/istring.h"
#include "halyard/runtime/network_interfaces.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/validators.h"
#include "widgets/helpers/string_bridges.h"

namespace Halyard {

namespace {

const char* const kPlaceholder = "********";

const uint32_t kMsgTitle = 0x610002E1;
const uint32_t kMsgUserName = 0x610002E2;
const uint32_t kMsgPassword = 0x610002E3;
const uint32_t kMsgPort = 0x610002E4;
const uint32_t kMsgListenIp = 0x610002E5;
const uint32_t kMsgAllAddresses = 0x610002E6;
const uint32_t kMsgAllowInput = 0x610002E7;
const uint32_t kMsgMd5 = 0x610002E8;
const uint32_t kMsgSha1 = 0x610002E9;
const uint32_t kMsgNote = 0x610002EA;
const uint32_t kMsgStart = 0x610002EB;
const uint32_t kMsgCancel = 0x610002EC;
const uint32_t kMsgInvalidUserName = 0xE10002ED;

QString QText(uint32_t code)
{
    VReportMessageParams params(code);
    return QString::fromUtf8(params.GetTextNoNewline());
}


void ReadFingerprints(const VString& path, VString& md5, VString& sha1)
{
    if (path.IsEmpty())
        return;
    VReportMessageParams error;
    VUnknownPointer<SSH2::KeyStore> store(SSH2::OpenKeyFile(path.GetString(), error, false));
    // The store's public key is the caller's.
    std::unique_ptr<SSH2::PublicKey> key(store && store->MoveNext() ? store->GetPublicKey() : nullptr);
    if (!key)
        return;
    VStringI text;
    key->GetFingerprint(&text, SSH2::kFingerprintMd5);
    md5 = text;
    VStringI sha;
    key->GetFingerprint(&sha, SSH2::kFingerprintSha1);
    sha1 = sha;
}

}  // namespace

MonitorServerDialogBase::MonitorServerDialogBase(const VString& listenAddress, const VString& userName,
                                                 const VString& password, bool allowRemoteInput,
                                                 const VString& hostKeyPath)
    : m_userName(userName),
      m_password(password.GetString(), kStringSecure),
      m_passwordChanged(false),
      m_placeholderShown(!password.IsEmpty()),
      m_port(22),
      m_allowRemoteInput(allowRemoteInput),
      m_addressIndex(0)
{
    VString host;
    bool hasPort = false;
    uint16_t port = 0;
    if (SplitHostPort(listenAddress.GetString(), host, &port, &hasPort) && hasPort)
        m_port = port;
    // Loopback unless an address was chosen; every interface stays a choice.
    m_listenIp = host.IsEmpty() ? VString("127.0.0.1") : host;
    m_addresses.push_back(VString("0.0.0.0"));
    std::vector<NetworkInterface> interfaces;
    if (EnumerateLocalInterfaces(2, interfaces))
        for (const NetworkInterface& entry : interfaces)
            m_addresses.push_back(entry.address);
    if (std::find(m_addresses.begin(), m_addresses.end(), VString("127.0.0.1")) == m_addresses.end())
        m_addresses.push_back(VString("127.0.0.1"));
    for (size_t i = 0; i < m_addresses.size(); i++)
        if (m_addresses[i] == m_listenIp) {
            m_addressIndex = int(i);
            break;
        }
    ReadFingerprints(hostKeyPath, m_md5, m_sha1);
}

VString MonitorServerDialogBase::InitialPasswordText() const
{
    return m_placeholderShown ? VString(kPlaceholder) : VString();
}

VString MonitorServerDialogBase::InitialPortText() const
{
    return VString(std::to_string(m_port).c_str());
}

bool MonitorServerDialogBase::OnPasswordFocusIn(VString* text)
{
    if (!m_placeholderShown || m_passwordChanged)
        return false;
    *text = VString();
    return true;
}

bool MonitorServerDialogBase::OnPasswordFocusOut(const VString& current, VString* text)
{
    if (!m_placeholderShown || m_passwordChanged || !current.IsEmpty())
        return false;
    *text = VString(kPlaceholder);
    return true;
}

MonitorServerDialogBase::Check MonitorServerDialogBase::TakeFields(const VString& userName, const VString& password,
                                                                   const VString& listenIp, const VString& port,
                                                                   bool allowRemoteInput)
{
    if (port.IsEmpty())
        return Check::PortEmpty;
    char* end = nullptr;
    long number = strtol(port.GetString(), &end, 10);
    if (*end != '\0' || number < 1 || number > 65535)
        return Check::PortRange;
    VString name = userName;
    name.TrimLeft();
    if (name.IsEmpty())
        return Check::UserName;
    m_userName = name;
    if (m_passwordChanged || !m_placeholderShown)
        m_password = VString(password.GetString(), kStringSecure);
    m_listenIp = listenIp;
    m_port = uint16_t(number);
    m_allowRemoteInput = allowRemoteInput;
    return Check::Ok;
}

VString MonitorServerDialogBase::CheckText(Check check)
{
    VReportMessageParams message(0);
    switch (check) {
    case Check::PortEmpty:
        message.Reset(kMessagePositiveInteger);
        break;
    case Check::PortRange:
        message.Reset(kMessageIntegerRange);
        message.AddFormattedArgument("%1!d!", 1);
        message.AddFormattedArgument("%1!d!", 65535);
        break;
    case Check::UserName:
        message.Reset(kMsgInvalidUserName);
        break;
    case Check::Ok:
        return VString();
    }
    return VString(message.GetTextNoNewline());
}

VString MonitorServerDialogBase::ListenAddress() const
{
    return FormatHostPortNumber(m_listenIp.GetString(), m_port);
}

MonitorServerDialog::MonitorServerDialog(MonitorServerDialogBase& base, QWidget* parent)
    : VDialog(parent), m_base(base)
{
    setObjectName("MonitorServerDialogClass");
    setWindowTitle(QText(kMsgTitle));
    auto* form = new QFormLayout;
    auto addRow = [&](uint32_t label, QWidget* field) {
        auto* caption = new QLabel(QText(label), this);
        caption->setBuddy(field);
        form->addRow(caption, field);
    };
    m_userName = new QLineEdit(Utf8ToQString(base.InitialUserName()), this);
    m_userName->setObjectName("peditUsername");
    addRow(kMsgUserName, m_userName);
    m_password = new QLineEdit(Utf8ToQString(base.InitialPasswordText()), this);
    m_password->setObjectName("peditPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->installEventFilter(this);
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_base.OnPasswordEdited(); });
    addRow(kMsgPassword, m_password);
    m_port = new QLineEdit(Utf8ToQString(base.InitialPortText()), this);
    m_port->setObjectName("peditPort");
    addRow(kMsgPort, m_port);
    m_listenIp = new QComboBox(this);
    m_listenIp->setObjectName("pcomboListenIp");
    for (const VString& address : base.ListenAddresses())
        m_listenIp->addItem(Utf8ToQString(address));
    m_listenIp->setCurrentIndex(base.InitialAddressIndex());
    addRow(kMsgListenIp, m_listenIp);
    form->addRow(QString(), new QLabel(QText(kMsgAllAddresses), this));
    m_allowInput = new QCheckBox(QText(kMsgAllowInput), this);
    m_allowInput->setObjectName("pchkAllowInput");
    m_allowInput->setChecked(base.InitialAllowRemoteInput());
    form->addRow(QString(), m_allowInput);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (auto [label, name, value] : {std::make_tuple(kMsgMd5, "plblMD5Fingerprint", base.Md5Fingerprint()),
                                      std::make_tuple(kMsgSha1, "plblSHA1Fingerprint", base.Sha1Fingerprint())}) {
        layout->addWidget(new QLabel(QText(label), this));
        auto* print = new QLabel(Utf8ToQString(value), this);
        print->setObjectName(name);
        print->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A fingerprint is read out to the watchers: never cut it off.
        print->setMinimumWidth(print->fontMetrics().horizontalAdvance(print->text()) + 8);
        layout->addWidget(print);
    }
    auto* note = new QLabel(QText(kMsgNote), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* start = new QPushButton(QText(kMsgStart), this);
    start->setObjectName("pbtnStart");
    start->setDefault(true);
    auto* cancel = new QPushButton(QText(kMsgCancel), this);
    cancel->setObjectName("pbtnCancel");
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(start, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { EndDialog(2); });
    setMinimumWidth(440);
}

bool MonitorServerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_password) {
        VString text;
        if (event->type() == QEvent::FocusIn && m_base.OnPasswordFocusIn(&text))
            m_password->setText(Utf8ToQString(text));
        else if (event->type() == QEvent::FocusOut && m_base.OnPasswordFocusOut(QStringToUtf8(m_password->text()), &text))
            m_password->setText(Utf8ToQString(text));
    }
    return VDialog::eventFilter(watched, event);
}

void MonitorServerDialog::OnOK()
{
    VString password(QStringToUtf8(m_password->text()).GetString(), kStringSecure);
    auto check = m_base.TakeFields(QStringToUtf8(m_userName->text()), password, QStringToUtf8(m_listenIp->currentText()),
                                   QStringToUtf8(m_port->text()), m_allowInput->isChecked());
    if (check == MonitorServerDialogBase::Check::Ok) {
        EndDialog(1);
        return;
    }
    QLineEdit* field = check == MonitorServerDialogBase::Check::UserName ? m_userName : m_port;
    VMessageBoxQt(this, Utf8ToQString(MonitorServerDialogBase::CheckText(check)), 0, QString(),
                  check == MonitorServerDialogBase::Check::UserName ? kMsgInvalidUserName
                  : check == MonitorServerDialogBase::Check::PortEmpty ? kMessagePositiveInteger
                                                                       : kMessageIntegerRange);
    field->setFocus();
    field->selectAll();
}

bool AskMonitorServerProperties(QWidget* parent, const VString& hostKeyPath, VString& listenAddress,
                                VString& userName, VString& password, bool& allowRemoteInput)
{
    MonitorServerDialogBase base(listenAddress, userName, password, allowRemoteInput, hostKeyPath);
    MonitorServerDialog dialog(base, parent);
    if (dialog.DoModal() != 1)
        return false;
    listenAddress = base.ListenAddress();
    userName = base.UserName();
    password = base.Password();
    allowRemoteInput = base.AllowRemoteInput();
    return true;
}

}  // namespace Halyard
