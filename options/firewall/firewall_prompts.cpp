#include "options/firewall/firewall_prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "foundation/text/istring.h"
#include "widgets/environment/ui_texts.h"

namespace {

QWidget* ParentOrActive(QWidget* parent) { return parent ? parent : QApplication::activeWindow(); }

// Prompt across two columns, the label and edit below, the save box under
// them, OK and Cancel stacked in a third column.
QLineEdit* BuildPrompt(VDialog* dialog, const QString& prompt, const QString& label, const char* labelName,
                       const char* editName, const QString& save, const char* saveName, QCheckBox*& saveBox)
{
    auto* grid = new QGridLayout(dialog);
    auto* text = new QLabel(prompt, dialog);
    text->setObjectName("plabelPrompt");
    text->setWordWrap(true);
    auto* editLabel = new QLabel(label, dialog);
    editLabel->setObjectName(labelName);
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(editName);
    editLabel->setBuddy(edit);
    saveBox = new QCheckBox(save, dialog);
    saveBox->setObjectName(saveName);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, dialog);
    buttons->setObjectName("pbtnOkCancel");
    grid->addWidget(text, 0, 0, 1, 2);
    grid->addWidget(editLabel, 1, 0);
    grid->addWidget(edit, 1, 1);
    grid->addWidget(saveBox, 2, 0, 1, 2);
    grid->addWidget(buttons, 0, 2, 3, 1, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &VDialog::OnOK);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->resize(dialog->sizeHint().expandedTo(QSize(420, 0)));
    return edit;
}

}  // namespace

FirewallUsernameDialog::FirewallUsernameDialog(IString* userName, bool saveChecked, QWidget* parent)
    : VDialog(ParentOrActive(parent))
{
    setObjectName("FirewallUsernameDialog");
    setWindowTitle(tr("Enter Firewall Username"));
    m_edit = BuildPrompt(this, tr("The firewall settings require a username.  Please enter a username now."),
                         tr("&Username: "), "plabelUsername", "peditUsername", tr("&Save username"),
                         "pchkSaveUsername", m_save);
    VStringI current;
    if (userName)
        userName->CopyTo(&current);
    m_edit->setText(QString::fromUtf8(current.GetString()));
    m_edit->selectAll();
    m_save->setChecked(saveChecked);
}

VString FirewallUsernameDialog::GetUsername() const { return VString(m_edit->text().toUtf8().constData()); }

bool FirewallUsernameDialog::IsSaveUsernameChecked() const { return m_save->isChecked(); }

FirewallPasswordDialog::FirewallPasswordDialog(bool allowSave, bool saveChecked, QWidget* parent)
    : VDialog(ParentOrActive(parent))
{
    setObjectName("FirewallPasswordDialog");
    setWindowTitle(tr("Enter Firewall Password"));
    m_edit = BuildPrompt(this, tr("The firewall settings require a password.  Please enter a password now."),
                         tr("&Password: "), "plabelPassword", "peditPassword", tr("&Save password"),
                         "pchkSavePassword", m_save);
    m_edit->setEchoMode(QLineEdit::Password);
    m_save->setVisible(allowSave);
    m_save->setChecked(allowSave && saveChecked);
}

FirewallPasswordDialog::~FirewallPasswordDialog() { ClearSensitiveLineEdit(m_edit); }

VString FirewallPasswordDialog::GetPassword() const
{
    return VString(m_edit->text().toUtf8().constData(), kStringSecure);
}

bool FirewallPasswordDialog::IsSavePasswordChecked() const { return m_save->isChecked(); }
