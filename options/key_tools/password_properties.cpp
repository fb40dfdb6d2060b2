#include "options/key_tools/password_properties.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/model/config_passphrase.h"
#include "connection/config/ssh2_config_interfaces.h"
#include "foundation/reports/report_message.h"
#include "widgets/environment/ui_texts.h"
#include "widgets/dialogs/result_codes.h"
#include "options/key_tools/upload_messages.h"
#include "options/ssh2_panels/ssh2_plugin_base.h"

namespace SSH2 {

namespace {

const char kPlaceholder[] = "********";

QString MessageText(uint32_t code)
{
    VReportMessageParams message(code);
    return QString::fromLocal8Bit(message.GetTextNoNewline());
}

}  // namespace

CommonChangePasswordPlugin::CommonChangePasswordPlugin(ISSH2ConnectConfig* config, QWidget* parent)
    : VPluginDialog(parent), m_config(AddRefPointer(config))
{
    setObjectName("CommonChangePasswordPlugin");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pgroupPassword = new QGroupBox("Password", this);
    pgroupPassword->setObjectName("pgroupPassword");
    outer->addWidget(pgroupPassword);
    auto* grid = new QGridLayout(pgroupPassword);
    pchkStorePassword = new QCheckBox("&Store password", pgroupPassword);
    pchkStorePassword->setObjectName("pchkStorePassword");
    peditPassword = new QLineEdit(pgroupPassword);
    peditPassword->setObjectName("peditPassword");
    peditPassword->setEchoMode(QLineEdit::Password);
    plabelConfirmPassword = new QLabel("Confirm password", pgroupPassword);
    plabelConfirmPassword->setObjectName("plabelConfirmPassword");
    peditPasswordConfirm = new QLineEdit(pgroupPassword);
    peditPasswordConfirm->setObjectName("peditPasswordConfirm");
    peditPasswordConfirm->setEchoMode(QLineEdit::Password);
    plabelPasswordMessage = new QLabel(MessageText(kMsgPasswordEncrypted), pgroupPassword);
    plabelPasswordMessage->setObjectName("plabelPasswordMessage");
    grid->addWidget(pchkStorePassword, 0, 0);
    grid->addWidget(peditPassword, 0, 1);
    grid->addWidget(plabelConfirmPassword, 1, 0);
    grid->addWidget(peditPasswordConfirm, 1, 1);
    grid->addWidget(plabelPasswordMessage, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    peditPassword->setMinimumWidth(180);

    if (IsConfigPassphraseUnavailable()) {
        // Nothing can be stored or read: the panel only shows.
        m_readOnly = true;
        for (QWidget* w : std::initializer_list<QWidget*>{pchkStorePassword, peditPassword, peditPasswordConfirm,
                                                          plabelConfirmPassword, plabelPasswordMessage})
            w->setEnabled(false);
        return;
    }
    bool saved = m_config && m_config->HasSavedPassword();
    if (saved) {
        peditPassword->setText(kPlaceholder);
        peditPasswordConfirm->setText(kPlaceholder);
        m_placeholder = true;
    }
    pchkStorePassword->setChecked(saved);
    OnStorePassword(saved);
    peditPassword->installEventFilter(this);
    peditPasswordConfirm->installEventFilter(this);
    connect(pchkStorePassword, &QCheckBox::clicked, this, &CommonChangePasswordPlugin::OnStorePassword);
    connect(peditPassword, &QLineEdit::textEdited, this, &CommonChangePasswordPlugin::OnChangePassword);
    connect(peditPasswordConfirm, &QLineEdit::textEdited, this, &CommonChangePasswordPlugin::OnChangePassword);
}

CommonChangePasswordPlugin::~CommonChangePasswordPlugin()
{
    ClearSensitiveLineEdit(peditPassword);
    ClearSensitiveLineEdit(peditPasswordConfirm);
}

void CommonChangePasswordPlugin::SetTabOrder(QWidget* before, QWidget* after)
{
    if (before)
        setTabOrder(before, pchkStorePassword);
    setTabOrder(pchkStorePassword, peditPassword);
    setTabOrder(peditPassword, peditPasswordConfirm);
    if (after)
        setTabOrder(peditPasswordConfirm, after);
}

void CommonChangePasswordPlugin::SetInitialFocus() { pchkStorePassword->setFocus(); }

void CommonChangePasswordPlugin::OnStorePassword(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{peditPassword, peditPasswordConfirm, plabelConfirmPassword,
                                                      plabelPasswordMessage})
        w->setEnabled(on);
}

void CommonChangePasswordPlugin::OnChangePassword() { m_placeholder = false; }

bool CommonChangePasswordPlugin::eventFilter(QObject* watched, QEvent* event)
{
    if (m_placeholder && (watched == peditPassword || watched == peditPasswordConfirm)) {
        if (event->type() == QEvent::FocusIn) {
            peditPassword->clear();
            peditPasswordConfirm->clear();
        } else if (event->type() == QEvent::FocusOut) {
            peditPassword->setText(kPlaceholder);
            peditPasswordConfirm->setText(kPlaceholder);
        }
    }
    return VPluginDialog::eventFilter(watched, event);
}

bool CommonChangePasswordPlugin::UpdateData()
{
    if (m_readOnly || !m_config)
        return true;
    if (!pchkStorePassword->isChecked()) {
        m_config->SetPassword(nullptr);
        return true;
    }
    if (m_placeholder)
        return true;
    VString first(peditPassword->text().toUtf8().constData(), kStringSecure);
    VString second(peditPasswordConfirm->text().toUtf8().constData(), kStringSecure);
    if (first == second) {
        m_config->SetPassword(first.GetString());
        return true;
    }
    plabelPasswordMessage->setText(MessageText(kMsgPasswordsDiffer));
    peditPassword->setFocus();
    return false;
}

// PasswordPropertiesDialog

PasswordPropertiesDialog::PasswordPropertiesDialog(ISSH2ConnectConfig* config, IUploadPublicKey* uploader,
                                                   QWidget* parent)
    : VDialog(parent), m_config(AddRefPointer(config)), m_uploader(uploader)
{
    setObjectName("PasswordPropertiesDialogClass");
    setWindowTitle("Password Properties");
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    m_panel = new CommonChangePasswordPlugin(config, this);
    layout->addWidget(m_panel);
    pgroupChangeRemotePassword = new QGroupBox("Change Remote Password", this);
    pgroupChangeRemotePassword->setObjectName("pgroupChangeRemotePassword");
    auto* remote = new QHBoxLayout(pgroupChangeRemotePassword);
    pbtnChangePassword = new QPushButton("Change &Password", pgroupChangeRemotePassword);
    pbtnChangePassword->setObjectName("pbtnChangePassword");
    remote->addWidget(pbtnChangePassword);
    remote->addStretch();
    layout->addWidget(pgroupChangeRemotePassword);
    pboxOkCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    pboxOkCancel->setObjectName("pboxOkCancel");
    layout->addWidget(pboxOkCancel);
    m_panel->SetTabOrder(nullptr, pbtnChangePassword);
    setTabOrder(pbtnChangePassword, pboxOkCancel->button(QDialogButtonBox::Ok));
    setTabOrder(pboxOkCancel->button(QDialogButtonBox::Ok), pboxOkCancel->button(QDialogButtonBox::Cancel));
    m_panel->SetInitialFocus();
    connect(pbtnChangePassword, &QPushButton::clicked, this, &PasswordPropertiesDialog::OnChangePassword);
    connect(pboxOkCancel, &QDialogButtonBox::accepted, this, &PasswordPropertiesDialog::OnOk);
    connect(pboxOkCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void PasswordPropertiesDialog::OnChangePassword()
{
    if (m_uploader)
        m_uploader->UploadPublicKey(nullptr, false, this);
}

void PasswordPropertiesDialog::OnOk()
{
    if (m_panel->UpdateData())
        EndDialog(kResultOk);
}

// ChangeLocalPasswordDialog

ChangeLocalPasswordDialog::ChangeLocalPasswordDialog(ISSH2ConnectConfig* config, QWidget* parent)
    : VDialog(parent), m_config(AddRefPointer(config))
{
    setObjectName("ChangeLocalPasswordDialogClass");
    setWindowTitle("Password Properties");
    auto* layout = new QVBoxLayout(this);
    m_panel = new CommonChangePasswordPlugin(config, this);
    layout->addWidget(m_panel);
    pboxOkCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    pboxOkCancel->setObjectName("pboxOkCancel");
    layout->addWidget(pboxOkCancel);
    m_panel->SetTabOrder(nullptr, pboxOkCancel->button(QDialogButtonBox::Ok));
    m_panel->SetInitialFocus();
    connect(pboxOkCancel, &QDialogButtonBox::accepted, this, &ChangeLocalPasswordDialog::OnOK);
    connect(pboxOkCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ChangeLocalPasswordDialog::OnOK()
{
    if (m_panel->UpdateData())
        EndDialog(kResultOk);
}

int RunPasswordPropertiesDialog(ISSH2ConnectConfig* config, IUploadPublicKey* uploader, QWidget* parent)
{
    PasswordPropertiesDialog dialog(config, uploader, parent);
    return dialog.DoModal();
}

int RunChangeLocalPasswordDialog(ISSH2ConnectConfig* config, QWidget* parent)
{
    ChangeLocalPasswordDialog dialog(config, parent);
    return dialog.DoModal();
}

}  // namespace SSH2
