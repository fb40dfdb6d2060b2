/*
 * Builds a warning box from a report's text, with a check box above OK and Cancel, and ends it
 * with the result of the button pressed. The check box is not stored here, so the caller must read
 * it after DoModal and before the dialog is destroyed.
 */
#include "connection/dialogs/warning_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/reports/report_message.h"

WarningDialog::WarningDialog(VReportMessageParams& report, const QString& title, QWidget* parent) : VDialog(parent)
{
    setObjectName("WarningDialog");
    setWindowTitle(title);
    message = new QLabel(QString::fromUtf8(report.GetOneLineText()), this);
    message->setObjectName("plabelMessage");
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    // Gives the word-wrapped label a lower limit, as it could otherwise shrink to a narrow, tall
    // column.
    message->setMinimumWidth(300);
    suppressBox = new QCheckBox(tr("Do not show this message again."), this);
    suppressBox->setObjectName("pchkSuppressWarning");
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName("pboxOkCancel");
    buttons->setCenterButtons(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(suppressBox);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { EndDialog(kResultOk); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { EndDialog(kResultCancel); });
}

bool WarningDialog::IsSuppressChecked() const { return suppressBox->isChecked(); }
