/*
 * Modal prompt that accepts a button bar's name once CheckButtonBarName has no objection to it.
 * The starting name does double duty: it picks the window title and prefills the edit, and later
 * exempts itself from the check for taken names. A refused name leaves the dialog open with the
 * text still in the edit.
 */
#include "halyard/mainframe/button_bar_name_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <vector>

#include "foundation/reports/message_box.h"
#include "foundation/reports/report_message.h"
#include "halyard/mainframe/button_commands.h"
#include "widgets/dialogs/message_box.h"

namespace Halyard {

namespace {

const uint32_t kMessageNewBar = 0x61000293;
const uint32_t kMessageRenameBar = 0x61000297;

}  // namespace

ButtonBarNameDialog::ButtonBarNameDialog(const std::string& starting, QWidget* parent)
    : VDialog(parent), m_starting(starting)
{
    setObjectName("ButtonBarNameDialog");
    setWindowTitle(QString::fromUtf8(MakeReportMessage(starting.empty() ? kMessageNewBar : kMessageRenameBar)
                                         .GetTextNoNewline()));
    resize(220, 112);
    auto* box = new QVBoxLayout(this);
    auto* label = new QLabel("Name:", this);
    label->setObjectName("plblName");
    box->addWidget(label);
    m_edit = new QLineEdit(QString::fromStdString(starting), this);
    m_edit->setObjectName("peditButtonBarName");
    label->setBuddy(m_edit);
    box->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("pbuttonBox");
    box->addWidget(buttons);
    // OK goes to OnOK and not straight to accept, so the dialog closes only after the check;
    // Cancel skips the check.
    connect(buttons, &QDialogButtonBox::accepted, this, &ButtonBarNameDialog::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ButtonBarNameDialog::OnOK()
{
    // Set before the check, so GetName also returns a refused text after Cancel; callers should
    // use it only when the dialog ended with 1.
    m_entered = m_edit->text().toStdString();
    uint32_t refusal = CheckButtonBarName(m_entered, m_starting, StoredButtonBars());
    if (!refusal) {
        EndDialog(1);
        return;
    }
    VReportMessageParams message(refusal);
    message.AddArgument(m_entered.c_str());
    VMessageBoxQt(this, QString::fromUtf8(message.GetTextNoNewline()), kMessageBoxWarning, QString(), refusal);
    m_edit->setFocus();
}

}  // namespace Halyard
