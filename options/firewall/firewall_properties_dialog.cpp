#include "options/firewall/firewall_properties_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "widgets/environment/ui_texts.h"
#include "widgets/helpers/validators.h"
#include "widgets/helpers/string_bridges.h"

FirewallPropertiesDialog::FirewallPropertiesDialog(FirewallConfig* config, bool isNew, VProfileKey& root,
                                                   QWidget* parent)
    : FirewallPropertiesDialogBase(config, isNew, root, parent)
{
    setObjectName("FirewallPropertiesDialogClass");
    setWindowTitle(tr("FirewallPropertiesDialog"));
    auto* outer = new QVBoxLayout(this);

    auto* nameRow = new QGridLayout;
    auto* nameLabel = new QLabel(tr("&Name:"), this);
    nameLabel->setObjectName("plblName");
    m_name = new QLineEdit(this);
    m_name->setObjectName("peditName");
    nameLabel->setBuddy(m_name);
    nameRow->addWidget(nameLabel, 0, 0);
    nameRow->addWidget(m_name, 0, 1);
    outer->addLayout(nameRow);

    auto* typeGroup = new QGroupBox(tr("&Type"), this);
    typeGroup->setObjectName("pgrpType");
    auto* typeLayout = new QVBoxLayout(typeGroup);
    m_type = new QComboBox(typeGroup);
    m_type->setObjectName("pcmbType");
    typeLayout->addWidget(m_type);
    outer->addWidget(typeGroup);

    auto* parameters = new QGroupBox(tr("Parameters"), this);
    parameters->setObjectName("pgrpParameters");
    auto* grid = new QGridLayout(parameters);
    auto* addressLabel = new QLabel(tr("&Hostname or IP:"), parameters);
    addressLabel->setObjectName("plblAddress");
    m_address = new QLineEdit(parameters);
    m_address->setObjectName("peditAddress");
    addressLabel->setBuddy(m_address);
    auto* portLabel = new QLabel(tr("P&ort:"), parameters);
    portLabel->setObjectName("plblPort");
    m_port = new QLineEdit(parameters);
    m_port->setObjectName("peditPort");
    m_port->setMaximumWidth(m_port->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    portLabel->setBuddy(m_port);
    m_firstLabel = new QLabel(parameters);
    m_firstLabel->setObjectName("plblPrompt1");
    m_first = new QLineEdit(parameters);
    m_first->setObjectName("peditPrompt1");
    m_firstLabel->setBuddy(m_first);
    m_secondLabel = new QLabel(parameters);
    m_secondLabel->setObjectName("plblPrompt2");
    m_second = new QLineEdit(parameters);
    m_second->setObjectName("peditPrompt2");
    m_secondLabel->setBuddy(m_second);
    grid->addWidget(addressLabel, 0, 0);
    grid->addWidget(m_address, 0, 1);
    grid->addWidget(portLabel, 0, 2);
    grid->addWidget(m_port, 0, 3);
    grid->addWidget(m_firstLabel, 1, 0);
    grid->addWidget(m_first, 1, 1, 1, 3);
    grid->addWidget(m_secondLabel, 2, 0);
    grid->addWidget(m_second, 2, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    outer->addWidget(parameters);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName("pbtnbox");
    outer->addWidget(m_buttons);

    InitControls();

    m_second->installEventFilter(this);
    connect(m_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FirewallPropertiesDialog::OnFirewallTypeChanged);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &FirewallPropertiesDialog::OnOK);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_second, &QLineEdit::textEdited, this, &FirewallPropertiesDialog::OnChangePassword);
    resize(sizeHint().expandedTo(QSize(400, 0)));
}

FirewallPropertiesDialog::~FirewallPropertiesDialog() { ClearSensitiveLineEdit(m_second); }

void FirewallPropertiesDialog::OnFirewallTypeChanged(int index) { ChangeType(m_type->itemData(index).toInt()); }

void FirewallPropertiesDialog::OnOK()
{
    if (CheckAndWrite())
        VDialog::OnOK();
}

bool FirewallPropertiesDialog::eventFilter(QObject* object, QEvent* event)
{
    if (object == m_second && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        PasswordFocus(event->type() == QEvent::FocusIn);
    return FirewallPropertiesDialogBase::eventFilter(object, event);
}

VString FirewallPropertiesDialog::GetNameText() { return QStringToUtf8(m_name->text()); }
void FirewallPropertiesDialog::SetNameText(const VString& text) { m_name->setText(Utf8ToQString(text)); }
VString FirewallPropertiesDialog::GetAddressText() { return QStringToUtf8(m_address->text()); }
void FirewallPropertiesDialog::SetAddressText(const VString& text) { m_address->setText(Utf8ToQString(text)); }
void FirewallPropertiesDialog::SetPortText(const VString& text) { m_port->setText(Utf8ToQString(text)); }
VString FirewallPropertiesDialog::GetFirstText() { return QStringToUtf8(m_first->text()); }
void FirewallPropertiesDialog::SetFirstText(const VString& text) { m_first->setText(Utf8ToQString(text)); }
VString FirewallPropertiesDialog::GetSecondText() { return QStringToUtf8(m_second->text(), kStringSecure); }
void FirewallPropertiesDialog::SetSecondText(const VString& text) { m_second->setText(Utf8ToQString(text)); }

void FirewallPropertiesDialog::AddTypeItem(const VString& text, int code) { m_type->addItem(Utf8ToQString(text), code); }
void FirewallPropertiesDialog::SelectTypeItem(int index) { m_type->setCurrentIndex(index); }

void FirewallPropertiesDialog::ShowTypeControls(bool generic, bool firstEnabled, bool secondEnabled)
{
    m_firstLabel->setText(generic ? tr("&Proxy prompt:") : tr("&Username:"));
    m_secondLabel->setText(generic ? tr("P&roxy command:") : tr("&Password:"));
    m_firstLabel->setEnabled(firstEnabled);
    m_first->setEnabled(firstEnabled);
    m_secondLabel->setEnabled(secondEnabled);
    m_second->setEnabled(secondEnabled);
    m_second->setEchoMode(generic ? QLineEdit::Normal : QLineEdit::Password);
}

void FirewallPropertiesDialog::FocusName() { m_name->setFocus(); }

bool FirewallPropertiesDialog::CheckPort(uint16_t& port)
{
    if (!ValidateIntEdit(m_port, 1, 65535))
        return false;
    port = static_cast<uint16_t>(m_port->text().trimmed().toUInt());
    return true;
}
