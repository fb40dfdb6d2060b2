/*
 * Builds two small request forms from the same button and edit helpers. OK reaches each dialog's
 * own OnOK, which takes the typed text out of the edits before VDialog::OnOK runs; Cancel goes to
 * reject and takes nothing. The logon form keeps its text in secure members that the caller reads
 * through the getters, while the command form writes straight into the caller's string.
 */
#include "portage/dialogs/command_dialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>

#include "foundation/reports/report_message.h"
#include "portage/dialogs/dialog_parts.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/environment/ui_texts.h"

namespace {

QDialogButtonBox* Buttons(VDialog* dialog, Qt::Orientation orientation)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, orientation, dialog);
    buttons->setObjectName("pbtnbox");
    // The lambda makes a virtual call, so the derived dialog's OnOK runs although this helper sees
    // only a VDialog. Passing the dialog as context ends the connection when the dialog is
    // destroyed.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog] { dialog->OnOK(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QLineEdit* Edit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(220);
    return edit;
}

}  // namespace

SubstituteUserDialog::SubstituteUserDialog(QWidget* parent) : VDialog(parent)
{
    setObjectName("SubstituteUserDialog");
    setWindowTitle(tr("Substitute User Logon"));
    QGridLayout* grid = FormGrid(this);
    auto* intro = new QLabel(tr("Please enter a username and password."), this);
    intro->setObjectName("label");
    grid->addWidget(intro, 0, 0, 1, 2);
    auto* userCaption = new QLabel(tr("&Username:"), this);
    userCaption->setObjectName("label_2");
    m_userEdit = Edit("peditUsername", this);
    // The ampersand shortcut works through the buddy: Alt+U puts the focus into this edit.
    userCaption->setBuddy(m_userEdit);
    grid->addWidget(userCaption, 1, 0);
    grid->addWidget(m_userEdit, 1, 1);
    auto* passwordCaption = new QLabel(tr("&Password:"), this);
    passwordCaption->setObjectName("label_3");
    m_passwordEdit = Edit("peditPassword", this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    passwordCaption->setBuddy(m_passwordEdit);
    grid->addWidget(passwordCaption, 2, 0);
    grid->addWidget(m_passwordEdit, 2, 1);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 1);
    QDialogButtonBox* buttons = Buttons(this, Qt::Vertical);
    grid->addWidget(buttons, 0, 2, 3, 1);
    setTabOrder(m_userEdit, m_passwordEdit);
    setTabOrder(m_passwordEdit, buttons);
}

SubstituteUserDialog::~SubstituteUserDialog()
{
    // The edits are child widgets, deleted only after this body by the QWidget destructor, so both
    // pointers are still valid here.
    ClearSensitiveLineEdit(m_userEdit);
    ClearSensitiveLineEdit(m_passwordEdit);
}

void SubstituteUserDialog::OnOK()
{
    m_userName = VString(m_userEdit->text().toLocal8Bit().constData(), kStringSecure);
    // Held in a named array so that its bytes can be overwritten, which must wait until m_password
    // has been built from them.
    QByteArray password = m_passwordEdit->text().toLocal8Bit();
    m_password = VString(password.constData(), kStringSecure);
    password.fill('\0');
    VDialog::OnOK();
}

// Only the pointer is kept, so the caller's string has to outlive the dialog's run.
QuoteCommandDialog::QuoteCommandDialog(VString* command, QWidget* parent) : VDialog(parent), m_command(command)
{
    setObjectName("QuoteCommandDialog");
    setWindowTitle(tr("Quote Command"));
    QGridLayout* grid = FormGrid(this);
    auto* intro = new QLabel(tr("The command line you enter below will be sent directly to the FTP server."), this);
    intro->setObjectName("label");
    grid->addWidget(intro, 0, 0, 1, 2);
    auto* caption = new QLabel(tr("Command:"), this);
    caption->setObjectName("label_2");
    m_edit = Edit("peditCommand", this);
    grid->addWidget(caption, 1, 0);
    grid->addWidget(m_edit, 1, 1);
    grid->addWidget(Buttons(this, Qt::Horizontal), 2, 1);
}

void QuoteCommandDialog::OnOK()
{
    QString text = m_edit->text();
    // Returning before VDialog::OnOK keeps the form open with the caller's string untouched.
    if (text.isEmpty()) {
        VReportMessageParams message(kErrorEnterCommand);
        VReportMessageBoxNoParent(message, 0x30, nullptr);
        m_edit->setFocus();
        return;
    }
    *m_command = text.toLocal8Bit().constData();
    VDialog::OnOK();
}
