#include "options/global_options/ftp_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <climits>

#include "config/model/global_config.h"
#include "foundation/addresses/connection_url.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/validators.h"
#include "options/global_options/page_form.h"
#include "options/session_options/page_widgets.h"

namespace {

const int32_t kShownSystemDefault = 8192;
const int32_t kStoredSystemDefault = -1;
const int32_t kPassive = 2;
const int32_t kActive = 1;
const int kEntryWidth = 55;

// A port as typed, or 0 when it does not read as one of 1 to 65535.
uint32_t PortOf(const QLineEdit* edit)
{
    bool read = false;
    uint32_t port = edit->text().toUInt(&read, 10);
    return read && port >= 1 && port <= 65535 ? port : 0;
}

}  // namespace

GlobalFtpPageBase::GlobalFtpPageBase(GlobalConfig& config)
    : passive_(config.GetNumber("Data Connection Type") == kPassive),
      disableServerToServer_(config.GetFlag("Disable Server To Server Transfers")),
      limitPortRange_(config.GetFlag("FTP Enable Port Range")),
      portMinimum_(uint32_t(config.GetNumber("FTP Port Range Minimum"))),
      portMaximum_(uint32_t(config.GetNumber("FTP Port Range Maximum"))),
      config_(config),
      receiveBufferSize_(config.GetNumber("Receive Buffer Size")),
      sendBufferSize_(config.GetNumber("Send Buffer Size"))
{
}

void GlobalFtpPageBase::InitControls()
{
    for (auto pair : {std::make_pair(&receiveBufferSize_, &receiveSetSize_),
                      std::make_pair(&sendBufferSize_, &sendSetSize_)}) {
        *pair.second = *pair.first > 0;
        if (!*pair.second)
            *pair.first = kShownSystemDefault;
    }
    EnableReceiveBufferSize(receiveSetSize_ == 1);
    EnableSendBufferSize(sendSetSize_ == 1);
    EnablePortRange(limitPortRange_);
}

bool GlobalFtpPageBase::Check(QLineEdit* receive, QLineEdit* send, QLineEdit* minimum, QLineEdit* maximum)
{
    if (receiveSetSize_ == 1 && !ValidateIntEdit(receive, 1, INT_MAX))
        return false;
    if (sendSetSize_ == 1 && !ValidateIntEdit(send, 1, INT_MAX))
        return false;
    if (!limitPortRange_)
        return true;
    if (!ValidateUIntEdit(minimum, 1, 65535) || !ValidateUIntEdit(maximum, 1, 65535))
        return false;
    VReportMessageParams error;
    if (CheckPortRange(portMinimum_, portMaximum_, error))
        return true;
    VReportMessageBoxNoParent(error, 0, nullptr);
    minimum->setFocus();
    return false;
}

void GlobalFtpPageBase::ReadPorts(const QLineEdit* minimum, const QLineEdit* maximum)
{
    // With the range on, a port that is not read here is refused by Check.
    if (uint32_t low = PortOf(minimum))
        portMinimum_ = low;
    if (uint32_t high = PortOf(maximum))
        portMaximum_ = high;
}

void GlobalFtpPageBase::Write()
{
    config_.SetNumber("Receive Buffer Size", receiveSetSize_ == 1 ? receiveBufferSize_ : kStoredSystemDefault);
    config_.SetNumber("Send Buffer Size", sendSetSize_ == 1 ? sendBufferSize_ : kStoredSystemDefault);
    config_.SetNumber("Data Connection Type", passive_ ? kPassive : kActive);
    config_.SetFlag("Disable Server To Server Transfers", disableServerToServer_);
    config_.SetFlag("FTP Enable Port Range", limitPortRange_);
    config_.SetNumber("FTP Port Range Minimum", int32_t(uint16_t(portMinimum_)));
    config_.SetNumber("FTP Port Range Maximum", int32_t(uint16_t(portMaximum_)));
}

GlobalFtpPage::GlobalFtpPage(GlobalConfig& config) : GlobalFtpPageBase(config)
{
    BuildForm();
    InitControls();
    (receiveSetSize_ == 1 ? receiveSizeRadio_ : receiveDefaultRadio_)->setChecked(true);
    (sendSetSize_ == 1 ? sendSizeRadio_ : sendDefaultRadio_)->setChecked(true);
    passiveBox_->setChecked(passive_);
    serverToServerBox_->setChecked(disableServerToServer_);
    portRangeBox_->setChecked(limitPortRange_);
    receiveEdit_->setText(QString::number(receiveBufferSize_));
    sendEdit_->setText(QString::number(sendBufferSize_));
    minimumEdit_->setText(QString::number(portMinimum_));
    maximumEdit_->setText(QString::number(portMaximum_));
    connect(receiveDefaultRadio_, &QRadioButton::clicked, this, &GlobalFtpPage::OnDataReceiveBufferDefaultSizeRadio);
    connect(receiveSizeRadio_, &QRadioButton::clicked, this, &GlobalFtpPage::OnDataReceiveBufferSizeRadio);
    connect(sendDefaultRadio_, &QRadioButton::clicked, this, &GlobalFtpPage::OnDataSendBufferDefaultSizeRadio);
    connect(sendSizeRadio_, &QRadioButton::clicked, this, &GlobalFtpPage::OnDataSendBufferSizeRadio);
    connect(portRangeBox_, &QCheckBox::toggled, this, &GlobalFtpPage::OnFtpEnablePortRange);
}

void GlobalFtpPage::BuildForm()
{
    setObjectName("GlobalFtpPage");
    setWindowTitle(tr("FTP:FTP"));
    QVBoxLayout* page = PageLayout(this);
    auto* grid = new QGridLayout();
    grid->setSpacing(6);

    struct Buffer {
        const char* title;
        const char* group;
        const char* defaultRadio;
        const char* sizeRadio;
        const char* edit;
        QRadioButton** defaultOut;
        QRadioButton** sizeOut;
        QLineEdit** editOut;
    } buffers[] = {
        {"&Receive buffer", "pgrpReceiveBuffer", "pradioDataRecvBufDefaultSize", "pradioDataRecvBufSize",
         "peditRecvBufSize", &receiveDefaultRadio_, &receiveSizeRadio_, &receiveEdit_},
        {"&Send buffer", "pgrpSendBuffer", "pradioDataSendBufDefaultSize", "pradioDataSendBufSize",
         "peditSendBufSize", &sendDefaultRadio_, &sendSizeRadio_, &sendEdit_},
    };
    for (int column = 0; column < 2; ++column) {
        const Buffer& b = buffers[column];
        QGroupBox* group = FormGroup(b.title, b.group, this);
        auto* layout = FormGroupLayout<QGridLayout>(group);
        *b.defaultOut = TextWidget<QRadioButton>("Use system default size", b.defaultRadio, group);
        *b.sizeOut = TextWidget<QRadioButton>("Size (bytes):", b.sizeRadio, group);
        *b.editOut = NamedWidget<QLineEdit>(b.edit, group);
        (*b.editOut)->setMaximumWidth(kEntryWidth);
        layout->addWidget(*b.defaultOut, 0, 0, 1, 2);
        layout->addWidget(*b.sizeOut, 1, 0);
        layout->addWidget(*b.editOut, 1, 1);
        grid->addWidget(group, 0, column);
    }

    QGroupBox* data = FormGroup("&Data connection options", "pgrpDataConnectionOptions", this);
    auto* dataLayout = FormGroupLayout<QVBoxLayout>(data);
    passiveBox_ = TextWidget<QCheckBox>("Use outgoing data connections (&PASV)", "pchkPasvDataConnection", data);
    serverToServerBox_ = TextWidget<QCheckBox>("&Disable direct server-to-server transfers",
                                               "pchkDisableServerServerTransfers", data);
    portRangeBox_ =
        TextWidget<QCheckBox>("&Limit local ports used for PORT connections", "pchkFtpEnablePortRange", data);
    for (QCheckBox* box : {passiveBox_, serverToServerBox_, portRangeBox_})
        dataLayout->addWidget(box);
    auto* ports = new QHBoxLayout();
    minimumEdit_ = NamedWidget<QLineEdit>("peditFtpPortRangeMinimum", data);
    maximumEdit_ = NamedWidget<QLineEdit>("peditFtpPortRangeMaximum", data);
    minimumEdit_->setMaximumWidth(kEntryWidth);
    maximumEdit_->setMaximumWidth(kEntryWidth);
    minimumLabel_ = BuddyLabel("L&ow:", "plblMinimum", minimumEdit_, data);
    maximumLabel_ = BuddyLabel("&High:", "plblMaximum", maximumEdit_, data);
    ports->addWidget(minimumLabel_);
    ports->addWidget(minimumEdit_);
    ports->addWidget(maximumLabel_);
    ports->addWidget(maximumEdit_);
    ports->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    dataLayout->addLayout(ports);
    grid->addWidget(data, 1, 0, 1, 2);
    page->addLayout(grid);
    page->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QWidget* order[] = {receiveDefaultRadio_, receiveSizeRadio_, receiveEdit_,   sendDefaultRadio_,
                        sendSizeRadio_,       sendEdit_,         passiveBox_,    serverToServerBox_,
                        portRangeBox_,        minimumEdit_,      maximumEdit_};
    ChainTabOrder(order, sizeof order / sizeof order[0]);
}

void GlobalFtpPage::EnableReceiveBufferSize(bool enable) { receiveEdit_->setEnabled(enable); }
void GlobalFtpPage::EnableSendBufferSize(bool enable) { sendEdit_->setEnabled(enable); }

void GlobalFtpPage::EnablePortRange(bool enable)
{
    for (QWidget* widget : {static_cast<QWidget*>(minimumLabel_), static_cast<QWidget*>(minimumEdit_),
                            static_cast<QWidget*>(maximumLabel_), static_cast<QWidget*>(maximumEdit_)})
        widget->setEnabled(enable);
}

bool GlobalFtpPage::UpdateData()
{
    receiveSetSize_ = !receiveDefaultRadio_->isChecked();
    sendSetSize_ = !sendDefaultRadio_->isChecked();
    passive_ = passiveBox_->isChecked();
    disableServerToServer_ = serverToServerBox_->isChecked();
    limitPortRange_ = portRangeBox_->isChecked();
    bool read = false;
    receiveBufferSize_ = receiveEdit_->text().toInt(&read, 10);
    if (!read)
        receiveBufferSize_ = 0;
    sendBufferSize_ = sendEdit_->text().toInt(&read, 10);
    if (!read)
        sendBufferSize_ = 0;
    ReadPorts(minimumEdit_, maximumEdit_);
    if (!Check(receiveEdit_, sendEdit_, minimumEdit_, maximumEdit_))
        return false;
    Write();
    return true;
}
