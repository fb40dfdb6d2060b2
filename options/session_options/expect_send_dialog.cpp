#include "options/session_options/expect_send_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "options/session_options/page_widgets.h"

namespace {

const char kMask[] = "********";
// The stored list separates its pieces with this character.
const QChar kPieceSeparator(0x1f);
const uint32_t kMessageSeparatorInText = 0xE1380015u;

QWidget* ParentOrActive(QWidget* parent) { return parent ? parent : QApplication::activeWindow(); }

}  // namespace

ExpectSendPropertiesDialog::ExpectSendPropertiesDialog(ExpectSendPair& pair, QWidget* parent)
    : VDialog(ParentOrActive(parent)), pair_(pair)
{
    setObjectName("ExpectSendPropertiesDialog");
    setWindowTitle(tr("Expect/Send Properties"));

    auto* expectGroup = NamedWidget<QGroupBox>("pgroupExpect", this);
    expectGroup->setTitle(tr("Expect"));
    expect_ = NamedWidget<QLineEdit>("peditExpect", expectGroup);
    auto* expectRow = new QHBoxLayout(expectGroup);
    expectRow->addWidget(BuddyLabel("&Expect:", "plabelExpect", expect_, expectGroup));
    expectRow->addWidget(expect_);

    auto* sendGroup = NamedWidget<QGroupBox>("pgroupSend", this);
    sendGroup->setTitle(tr("Send"));
    send_ = NamedWidget<QLineEdit>("peditSend", sendGroup);
    hide_ = NamedWidget<QCheckBox>("pchkHide", sendGroup);
    hide_->setText(tr("&Hide"));
    auto* sendGrid = new QGridLayout(sendGroup);
    sendGrid->addWidget(BuddyLabel("&Send:", "plabelSend", send_, sendGroup), 0, 0);
    sendGrid->addWidget(send_, 0, 1);
    sendGrid->addWidget(hide_, 1, 0, 1, 2);

    buttons_ = NamedWidget<QDialogButtonBox>("pbtnOkCancel", this);
    buttons_->setOrientation(Qt::Vertical);
    buttons_->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    auto* grid = new QGridLayout(this);
    grid->addWidget(expectGroup, 0, 0);
    grid->addWidget(sendGroup, 1, 0);
    grid->addWidget(buttons_, 0, 1, 2, 1, Qt::AlignTop);
    expect_->setMinimumWidth(220);

    setTabOrder(expect_, send_);
    setTabOrder(send_, hide_);
    setTabOrder(hide_, buttons_);

    if (pair.hide)
        send_->setEchoMode(QLineEdit::Password);
    hide_->setChecked(pair.hide);
    expect_->setText(ToQString(pair.expect));
    if (pair.hide && !pair.send.IsEmpty()) {
        send_->setText(kMask);
        masked_ = true;
    } else {
        send_->setText(ToQString(pair.send));
    }

    send_->installEventFilter(this);
    connect(hide_, &QCheckBox::clicked, this, &ExpectSendPropertiesDialog::OnHide);
    connect(buttons_, &QDialogButtonBox::accepted, this, &ExpectSendPropertiesDialog::OnOk);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(send_, &QLineEdit::textEdited, this, &ExpectSendPropertiesDialog::OnChangePassword);
    expect_->setFocus();
}

ExpectSendPropertiesDialog::~ExpectSendPropertiesDialog()
{
    send_->removeEventFilter(this);
}

bool ExpectSendPropertiesDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == send_ && hide_->isChecked() && masked_) {
        if (event->type() == QEvent::FocusIn)
            send_->clear();
        else if (event->type() == QEvent::FocusOut)
            send_->setText(kMask);
    }
    return VDialog::eventFilter(watched, event);
}

void ExpectSendPropertiesDialog::done(int result)
{
    // The typed secret does not outlive the dialog.
    send_->removeEventFilter(this);
    send_->clear();
    VDialog::done(result);
}

void ExpectSendPropertiesDialog::OnChangePassword()
{
    if (hide_->isChecked())
        masked_ = false;
}

void ExpectSendPropertiesDialog::OnHide()
{
    if (hide_->isChecked()) {
        send_->setEchoMode(QLineEdit::Password);
        return;
    }
    send_->clear();
    masked_ = false;
    send_->setEchoMode(QLineEdit::Normal);
}

void ExpectSendPropertiesDialog::OnOk()
{
    // The stored list would split such a text into extra pieces.
    for (QLineEdit* field : {expect_, send_}) {
        if (field == send_ && masked_)
            continue;
        if (field->text().contains(kPieceSeparator)) {
            VReportMessageParams message(kMessageSeparatorInText);
            VReportMessageBox(this, message, 0x30, nullptr);
            field->setFocus();
            field->selectAll();
            return;
        }
    }
    pair_.hide = hide_->isChecked();
    VStringFromQString(pair_.expect, expect_->text(), kStringSecure);
    if (!masked_)
        VStringFromQString(pair_.send, send_->text(), kStringSecure);
    EndDialog(kResultOk);
}
