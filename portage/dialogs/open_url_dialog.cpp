#include "portage/dialogs/open_url_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/reports/report_message.h"
#include "portage/dialogs/dialog_parts.h"
#include "portage/core/app_utilities.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/environment/ui_texts.h"

bool ValidateOpenUrl(const char* text, VReportMessageParams& message)
{
    return IsValidSessionUrl(text, message);
}

OpenUrlDialog::OpenUrlDialog(VString* url, QWidget* parent) : VDialog(parent), m_url(url)
{
    setObjectName("OpenUrlDialog");
    setWindowTitle(tr("Open URL"));
    QGridLayout* grid = FormGrid(this);
    auto* intro = new QLabel(tr("Enter the WWW location of an SFTP, FTPS, SCP, or FTP resource."), this);
    intro->setObjectName("label");
    grid->addWidget(intro, 0, 0, 1, 2);
    auto* caption = new QLabel(tr("&URL:"), this);
    caption->setObjectName("label_2");
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("peditHostAddress");
    caption->setBuddy(m_edit);
    grid->addWidget(caption, 1, 0);
    grid->addWidget(m_edit, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    buttons->setObjectName("pbtnbox");
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 0, 2, 2, 1);
    setTabOrder(m_edit, buttons);
    m_edit->setFocus();
}

OpenUrlDialog::~OpenUrlDialog()
{
    ClearSensitiveLineEdit(m_edit);
}

void OpenUrlDialog::OnOK()
{
    QByteArray text = m_edit->text().toLocal8Bit();
    *m_url = text.constData();
    VReportMessageParams message;
    bool valid = ValidateOpenUrl(text.constData(), message);
    text.fill('\0');
    if (valid) {
        VDialog::OnOK();
        return;
    }
    VReportMessageBoxNoParent(message, 48, nullptr);
    m_edit->setFocus();
}
