#include "connection/dialogs/auth_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/reports/report_message.h"
#include "ui/common/environment/ui_texts.h"
#include "ui/common/helpers/string_bridges.h"

AuthFailureDialog::AuthFailureDialog(VReportMessageParams& failure, const QString& title, bool showSkip,
                                     QWidget* parent)
    : VDialog(parent)
{
    setObjectName("AuthFailureDialog");
    setWindowTitle(title);
    message = new QLabel(QString::fromUtf8(failure.GetOneLineText()), this);
    message->setObjectName("plblFailureMessage");
    message->setWordWrap(true);
    skipButton = new QPushButton(tr("S&kip"), this);
    skipButton->setObjectName("pbtnSkipMethod");
    okButton = new QPushButton(tr("OK"), this);
    okButton->setObjectName("pbtnOK");
    okButton->setDefault(true);
    skipButton->setVisible(showSkip);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(skipButton);
    buttons->addWidget(okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addLayout(buttons);
    setTabOrder(okButton, skipButton);
    connect(okButton, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(skipButton, &QPushButton::clicked, this, [this] { EndDialog(kResultCancel); });
}

void PasswordDialogBase::Initialise()
{
    QString host = ToQString(m_options.hostName);
    SetPromptText(QString("%1 requires a password.  Please enter a password now.").arg(host));
    SetUserNameText(ToQString(m_options.userName), m_options.userNameEditable);
    ShowSave(m_options.saveShown, m_options.saveChecked);
    ShowSkip(m_options.skipShown);
    FocusPassword(!m_options.userName.IsEmpty());
}

void PasswordDialogBase::OnSkipMethod()
{
    m_skipPressed = true;
    Reject();
}

PasswordDialog::PasswordDialog(const Options& options, QWidget* parent) : VDialog(parent), PasswordDialogBase(options)
{
    setObjectName("PasswordDialog");
    setWindowTitle(tr("Enter Secure Shell Password"));
    prompt = new QLabel(this);
    prompt->setObjectName("plabelPrompt");
    prompt->setWordWrap(true);
    prompt->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    userNameEdit = new QLineEdit(this);
    userNameEdit->setObjectName("peditUsername");
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName("peditPassword");
    passwordEdit->setEchoMode(QLineEdit::Password);
    saveBox = new QCheckBox(tr("&Save password"), this);
    saveBox->setObjectName("pchkSavePassword");
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    box->setObjectName("pbtnbox");
    skipButton = new QPushButton(tr("S&kip"), this);
    skipButton->setObjectName("pbtnSkipMethod");

    auto* userLabel = new QLabel(tr("&Username:"), this);
    userLabel->setBuddy(userNameEdit);
    auto* passwordLabel = new QLabel(tr("&Password:"), this);
    passwordLabel->setBuddy(passwordEdit);
    auto* grid = new QGridLayout(this);
    grid->addWidget(prompt, 0, 0, 1, 2);
    grid->addWidget(userLabel, 1, 0);
    grid->addWidget(userNameEdit, 1, 1);
    grid->addWidget(passwordLabel, 2, 0);
    grid->addWidget(passwordEdit, 2, 1);
    grid->addWidget(saveBox, 3, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(box);
    side->addWidget(skipButton);
    side->addStretch();
    grid->addLayout(side, 0, 2, 4, 1);
    setTabOrder(userNameEdit, passwordEdit);
    setTabOrder(passwordEdit, saveBox);
    setTabOrder(saveBox, box);
    setTabOrder(box, skipButton);

    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, [this] { EndDialog(kResultCancel); });
    connect(skipButton, &QPushButton::clicked, this, [this] { OnSkipMethod(); });
    Initialise();
}

PasswordDialog::~PasswordDialog() { ClearSensitiveLineEdit(passwordEdit); }

VString PasswordDialog::GetUserName() const
{
    VString name;
    VStringFromQString(name, userNameEdit->text());
    return name;
}

VString PasswordDialog::GetPassword() const
{
    VString password;
    VStringFromQString(password, passwordEdit->text(), kStringSecure);
    return password;
}

bool PasswordDialog::IsSaveChecked() const { return saveBox->isVisible() && saveBox->isChecked(); }

void PasswordDialog::SetPromptText(const QString& text) { prompt->setText(text); }

void PasswordDialog::SetUserNameText(const QString& text, bool editable)
{
    userNameEdit->setText(text);
    userNameEdit->setEnabled(editable);
}

void PasswordDialog::ShowSave(bool shown, bool checked)
{
    saveBox->setVisible(shown);
    saveBox->setChecked(shown && checked);
}

void PasswordDialog::ShowSkip(bool shown) { skipButton->setVisible(shown); }

void PasswordDialog::FocusPassword(bool password) { (password ? passwordEdit : userNameEdit)->setFocus(); }

NewHostKeyDialog::NewHostKeyDialog(QWidget* parent, const QString& keyText, bool canSave)
    : QMessageBox(parent), m_canSave(canSave)
{
    setObjectName("NewHostKeyDialog");
    setWindowModality(Qt::WindowModal);
    setIcon(QMessageBox::Warning);
    setWindowTitle(tr("New Host Key"));
    acceptOnce = addButton(tr("Accept &Once"), QMessageBox::YesRole);
    acceptAndSave = addButton(tr("Accept && &Save"), QMessageBox::YesRole);
    cancel = addButton(tr("Cancel"), QMessageBox::NoRole);
    setEscapeButton(cancel);
    setDefaultButton(acceptAndSave);
    setText(keyText);
    if (!canSave) {
        acceptAndSave->hide();
        setDefaultButton(cancel);
    }
}

int NewHostKeyDialog::Run()
{
    exec();
    QAbstractButton* clicked = clickedButton();
    m_saveChosen = clicked == acceptAndSave && m_canSave;
    return clicked == acceptOnce || m_saveChosen ? kResultOk : kResultCancel;
}
