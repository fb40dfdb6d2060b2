#include "protocols/widgets/serial_editors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "foundation/reports/report_message.h"
#include "protocols/serial/serial_config.h"
#include "protocols/serial/serial_ports.h"
#include "protocols/widgets/tab_chain.h"
#include "widgets/helpers/string_bridges.h"

namespace {

const int kBaudRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 230400, 460800,
                          921600};
const uint32_t kMsgParityNone = 0x6103001A;

SerialConfig* TerminalSerialConfig(SessionConfig* session)
{
    return session ? QueryHeldInterface<SerialConfig>(session->GetTerminalConnectConfig(), IID_SerialConfig) : nullptr;
}

struct SerialFormNames {
    bool editablePort;
    const char* flowTitle;
    const char* rtsName;
    const char* xonName;
};

// Labels and lists in two columns, the flow-control group to their right.
SerialControls BuildSerialForm(QWidget* parent, QGridLayout* grid, int row, int column, const SerialFormNames& names)
{
    SerialControls c;
    auto list = [&](const QString& label, const char* name) {
        QLabel* text = new QLabel(label, parent);
        QComboBox* combo = new QComboBox(parent);
        combo->setObjectName(name);
        text->setBuddy(combo);
        grid->addWidget(text, row, column);
        grid->addWidget(combo, row++, column + 1);
        return combo;
    };
    int first = row;
    c.port = list(QObject::tr("P&ort:"), "pcomboPort");
    c.port->setEditable(names.editablePort);
    c.baudRate = list(QObject::tr("&Baud rate:"), "pcomboBaudRate");
    c.dataBits = list(QObject::tr("&Data bits:"), "pcomboDataBits");
    c.parity = list(QObject::tr("P&arity:"), "pcomboParity");
    c.stopBits = list(QObject::tr("&Stop bits:"), "pcomboStopBits");
    QGroupBox* flow = new QGroupBox(QObject::tr(names.flowTitle), parent);
    QVBoxLayout* flowLayout = new QVBoxLayout(flow);
    c.rtsCts = new QCheckBox(QObject::tr("&RTS/CTS"), flow);
    c.rtsCts->setObjectName(names.rtsName);
    c.xonXoff = new QCheckBox(QObject::tr("&XON/XOFF"), flow);
    c.xonXoff->setObjectName(names.xonName);
    flowLayout->addWidget(c.rtsCts);
    flowLayout->addWidget(c.xonXoff);
    flowLayout->addStretch();
    grid->addWidget(flow, first, column + 2, row - first, 1);
    return c;
}

// Selects the item holding the value, adding it as an extra item first
// when the list does not offer it.
void SelectValue(QComboBox* combo, int value, const QString& text)
{
    int index = combo->findData(value);
    if (index < 0) {
        combo->addItem(text, value);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

QString ParityText(int parity)
{
    if (parity < 3)
        return QString::fromStdString(GetMessageText(kMsgParityNone + parity));
    return parity == 3 ? QObject::tr("Mark") : parity == 4 ? QObject::tr("Space") : QString::number(parity);
}

}  // namespace

namespace SerialPageMixin {

void InitControls(SerialConfig* config, const SerialControls& c)
{
    VStringArray ports;
    EnumerateSerialPorts(ports);
    for (unsigned i = 0; i < ports.GetCount(); i++)
        c.port->addItem(ToQString(ports[i]));
    for (int rate : kBaudRates)
        c.baudRate->addItem(QString::number(rate), rate);
    for (int bits = 5; bits <= 8; bits++)
        c.dataBits->addItem(QString::number(bits), bits);
    for (int parity = 0; parity < 3; parity++)
        c.parity->addItem(ParityText(parity), parity);
    c.stopBits->addItem("1", 0);
    c.stopBits->addItem("2", 2);
    if (c.breakLength)
        c.breakLength->setRange(SerialConfig::kBreakLengthMin, SerialConfig::kBreakLengthMax);
    ShowConfig(config, c);
}

void ShowConfig(SerialConfig* config, const SerialControls& c)
{
    if (!config)
        return;
    const VSerialDeviceConfig& device = config->Device();
    QString port = ToQString(device.GetPort());
    int index = c.port->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0 && !port.isEmpty()) {
        c.port->addItem(port);
        index = c.port->count() - 1;
    }
    c.port->setCurrentIndex(index < 0 ? 0 : index);
    if (c.port->isEditable() && index >= 0)
        c.port->setEditText(c.port->itemText(index));
    SelectValue(c.baudRate, int(device.GetBaudRate()), QString::number(device.GetBaudRate()));
    SelectValue(c.dataBits, int(device.GetDataBits()), QString::number(device.GetDataBits()));
    SelectValue(c.parity, device.GetParity(), ParityText(device.GetParity()));
    int stop = device.GetStopBits();
    SelectValue(c.stopBits, stop, stop == 1 ? QString("1.5") : QString::number(stop));
    c.rtsCts->setChecked(device.GetCtsFlow());
    c.xonXoff->setChecked(device.GetXonFlow());
    if (c.breakLength)
        c.breakLength->setValue(config->GetBreakLength());
}

void SaveControls(SerialConfig* config, const SerialControls& c)
{
    if (!config)
        return;
    VSerialDeviceConfig& device = config->Device();
    VString port;
    VStringFromQString(port, c.port->currentText());
    device.SetPort(port.GetString());
    device.SetBaudRate(uint32_t(c.baudRate->currentData().toInt()));
    device.SetDataBits(uint32_t(c.dataBits->currentData().toInt()));
    device.SetParity(uint8_t(c.parity->currentData().toInt()));
    device.SetStopBits(uint8_t(c.stopBits->currentData().toInt()));
    device.SetCtsFlow(c.rtsCts->isChecked());
    device.SetXonFlow(c.xonXoff->isChecked());
    if (c.breakLength)
        config->SetBreakLength(c.breakLength->value());
}

}  // namespace SerialPageMixin

SessionSerialConnectPage::SessionSerialConnectPage(SessionConfig* session) : m_config(AddRefPointer(TerminalSerialConfig(session)))
{
    setObjectName("SessionSerialConnectPage");
    setWindowTitle(tr("Serial:Serial Options"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    QGridLayout* grid = new QGridLayout();
    layout->addLayout(grid);
    m_controls = BuildSerialForm(this, grid, 0, 0, {true, "Flow control", "pchkCTS", "pchkXON"});
    QGroupBox* breakGroup = new QGroupBox(this);
    QHBoxLayout* breakLayout = new QHBoxLayout(breakGroup);
    QLabel* breakLabel = new QLabel(tr("&Serial break length:"), breakGroup);
    m_controls.breakLength = new QSpinBox(breakGroup);
    m_controls.breakLength->setObjectName("pspinBreakLength");
    breakLabel->setBuddy(m_controls.breakLength);
    breakLayout->addWidget(breakLabel);
    breakLayout->addWidget(m_controls.breakLength);
    breakLayout->addWidget(new QLabel(tr("milliseconds"), breakGroup));
    layout->addWidget(breakGroup);
    layout->addStretch();
    ChainTabs({m_controls.port, m_controls.baudRate, m_controls.dataBits, m_controls.parity, m_controls.stopBits,
               m_controls.rtsCts, m_controls.xonXoff, m_controls.breakLength});
    SerialPageMixin::InitControls(m_config, m_controls);
}

SessionSerialConnectPage::~SessionSerialConnectPage()
{
}

bool SessionSerialConnectPage::UpdateData()
{
    SerialPageMixin::SaveControls(m_config, m_controls);
    return true;
}

NewSessionWizardSerialPage::NewSessionWizardSerialPage(SessionConfig* session) : NewSessionWizardPage(session)
{
    SetDirectNext(true);
    setObjectName("NewSessionWizardSerialPageClass");
    setWindowTitle(tr("New Session Wizard"));
    QGridLayout* grid = new QGridLayout(this);
    QLabel* icon = new QLabel(this);
    ShowWizardPicture(icon);
    grid->addWidget(icon, 0, 0, 7, 1, Qt::AlignTop | Qt::AlignLeft);
    QLabel* description = new QLabel(tr("Enter the data necessary to make a serial connection"), this);
    description->setWordWrap(true);
    grid->addWidget(description, 0, 1, 1, 3);
    m_controls = BuildSerialForm(this, grid, 1, 1, {false, "Flow Control", "pchkRtsCts", "pchkXonXoff"});
}

void NewSessionWizardSerialPage::initializePage()
{
    if (!m_config && GetSession()) {
        m_config = TerminalSerialConfig(GetSession());
        SerialPageMixin::InitControls(m_config, m_controls);
    }
    NewSessionWizardPage::initializePage();
}

void NewSessionWizardSerialPage::OnPageChanged() { SerialPageMixin::ShowConfig(m_config, m_controls); }

bool NewSessionWizardSerialPage::UpdateData(bool)
{
    SerialPageMixin::SaveControls(m_config, m_controls);
    return true;
}

SerialConfigPlugin::SerialConfigPlugin(QWidget* parent, SessionConfig* session)
    : VPluginDialog(parent), m_config(TerminalSerialConfig(session))
{
    setObjectName("SerialConfigPlugin");
    setWindowTitle(tr("Serial:Serial Options"));
    QGridLayout* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_controls = BuildSerialForm(this, grid, 0, 0, {true, "Flow Control", "pchkCTS", "pchkXON"});
    SerialPageMixin::InitControls(m_config, m_controls);
    connect(m_controls.port, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnPortChanged(m_controls.port->itemText(index)); });
    connect(m_controls.port, &QComboBox::editTextChanged, this,
            QOverload<const QString&>::of(&SerialConfigPlugin::OnPortChanged));
    QTimer::singleShot(0, this, QOverload<>::of(&SerialConfigPlugin::OnPortChanged));
}

void SerialConfigPlugin::OnPortChanged(const QString& text)
{
    if (m_config) {
        VString port;
        VStringFromQString(port, text);
        m_config->Device().SetPort(port.GetString());
    }
}

void SerialConfigPlugin::OnPortChanged() { OnPortChanged(m_controls.port->currentText()); }

void SerialConfigPlugin::SetTabOrder(QWidget* before, QWidget* after)
{
    ChainTabs({before, m_controls.port, m_controls.baudRate, m_controls.dataBits, m_controls.parity,
               m_controls.stopBits, m_controls.xonXoff, m_controls.rtsCts, after});
}

void SerialConfigPlugin::SetInitialFocus() { m_controls.port->setFocus(); }

bool SerialConfigPlugin::UpdateData()
{
    SerialPageMixin::SaveControls(m_config, m_controls);
    return true;
}

VPluginDialog* CreateSerialConfigPlugin(QWidget* parent, SessionConfig* session)
{
    return new SerialConfigPlugin(parent, session);
}

IProtocolPages* CreateSerialProtocolPages(IPropertyTreeDialog*, int, SessionConfig* session,
                                          VPropertyTreePage* parentPage)
{
    return new SerialProtocolPages(new SessionSerialConnectPage(session), parentPage);
}

NewSessionWizardPage* CreateSerialWizardPage(SessionConfig* session) { return new NewSessionWizardSerialPage(session); }

void DestroySerialWizardPage(NewSessionWizardPage* page) { delete page; }
