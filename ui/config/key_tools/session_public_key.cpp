#include "ui/config/key_tools/session_public_key.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "connection/dialogs/key_display.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/path_macros.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/istring.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/library_settings.h"
#include "ui/common/choosers/browse.h"
#include "ui/common/dialogs/message_box.h"
#include "ui/common/dialogs/result_codes.h"
#include "ui/config/key_tools/change_passphrase.h"
#include "ui/config/key_tools/key_gen_wizard.h"
#include "ui/config/key_tools/key_gen_wizard_base.h"
#include "ui/config/key_tools/key_tool_messages.h"
#include "ui/config/key_tools/upload_messages.h"
#include "ui/config/ssh2_panels/ssh2_plugin_base.h"

namespace SSH2 {

namespace {

const int kWizardFinished = 12325;

QString Text(const VString& text) { return QString::fromLocal8Bit(text.GetString()); }
QString MessageText(uint32_t code)
{
    VReportMessageParams message(code);
    return QString::fromLocal8Bit(message.GetTextNoNewline());
}
VString FromEdit(QLineEdit* edit) { return VString(edit->text().toLocal8Bit().constData()); }
VString Expanded(QLineEdit* edit) { return ExpandPathMacros(FromEdit(edit), nullptr, nullptr, nullptr, 0); }

bool HoldsChangeablePrivateKey(const VString& path)
{
    VReportMessageParams error;
    VUnknownPointer<KeyStore> store(OpenKeyFile(path.GetString(), error, false));
    return store && store->CanChangePassphrase();
}

// An identity file must be named, and a key with public exponent 3 is used
// only when the user says so.
bool ConfirmIdentityFile(QWidget* parent, bool identity, const VString& text)
{
    if (!identity)
        return true;
    if (text.IsEmpty()) {
        VReportMessageParams message(kMsgSpecifyPublicKey);
        VReportMessageBox(parent, message, kBoxOk, nullptr);
        return false;
    }
    VString path = ExpandPathMacros(text, nullptr, nullptr, nullptr, 0);
    if (!KeyFileHasWeakRsaExponent(path.GetString()))
        return true;
    VReportMessageParams warning(kMsgWeakExponentUpload);
    warning.AddTextArgument(path.GetString());
    VReportMessageParams question(kMsgContinueQuestion);
    question.AddTextArgument(warning.GetTextNoNewline());
    return VReportMessageBox(parent, question, kBoxYesNo | kBoxIconWarning, nullptr) == kResultYes;
}

void BrowseIdentity(QLineEdit* edit, QWidget* parent)
{
    VReportMessageParams filter(kMsgAllFiles);
    filter.AddArgument("*.*");
    VString filterText = VString(filter.GetTextNoNewline()) + "|*.*||";
    VReportMessageParams title(kMsgSelectIdentityFile);
    VString start = edit->text().isEmpty() ? GetSshIdentityFilePath(true) : FromEdit(edit);
    BrowseForFileToEdit(edit, true, start.GetString(), title.GetTextNoNewline(), nullptr, nullptr, 0,
                        filterText.GetString(), parent);
}

void ChangePassphraseOf(QLineEdit* edit, QWidget* parent)
{
    VUnknownPointer<ChangePassphraseUI> ui(new ChangePassphraseUI(Expanded(edit).GetString(), parent));
    ui->Run();
}

// The new private key's path, or empty when the wizard did not finish.
VString CreateKeyPair(const char* keyTypes, bool ssh1, QWidget* parent)
{
    VUnknownPointer<KeyGenWizardSink> sink(new KeyGenWizardSink);
    VStringI publicPath, privatePath;
    if (RunKeyGenWizard(sink.Get(), keyTypes, &publicPath, &privatePath, ssh1, nullptr, parent) != kWizardFinished)
        return VString();
    return VString(privatePath.GetString());
}

}  // namespace

std::vector<VString> KeyFileFingerprintLines(const VString& path)
{
    struct Line {
        const char* label;
        int kind;
    };
    std::vector<Line> kinds = {{"SHA-2: ", kFingerprintSha256}, {"SHA-1: ", kFingerprintSha1}};
    if (!IsFipsModeEnabled())
        kinds.push_back({"MD5: ", kFingerprintMd5});
    std::vector<VString> lines;
    for (const Line& line : kinds) {
        VString value;
        if (GetKeyFileFingerprint(path.GetString(), value, line.kind) && !value.IsEmpty())
            lines.push_back(VString(line.label) + value);
    }
    return lines;
}

// SessionPublicKeyPlugin

SessionPublicKeyPlugin::SessionPublicKeyPlugin(ISSH2ConnectConfig* config, IUploadPublicKey* owner, QWidget* parent)
    : QWidget(parent), m_config(AddRefPointer(config)), m_owner(owner)
{
    setObjectName("SessionPublicKeyPluginClass");
    setWindowTitle("Public Key");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pradioUseGlobal = new QRadioButton("&Use global public key setting", this);
    pradioUseGlobal->setObjectName("pradioUseGlobal");
    pradioUseSession = new QRadioButton("Use session public &key setting", this);
    pradioUseSession->setObjectName("pradioUseSession");
    outer->addWidget(pradioUseGlobal);
    outer->addWidget(pradioUseSession);
    pgroupSessionSettings = new QGroupBox("Session settings", this);
    pgroupSessionSettings->setObjectName("pgroupSessionSettings");
    outer->addWidget(pgroupSessionSettings);
    auto* grid = new QGridLayout(pgroupSessionSettings);
    pradioUseIdentity = new QRadioButton("Us&e identity or certificate file", pgroupSessionSettings);
    pradioUseIdentity->setObjectName("pradioUseIdentity");
    peditIdentityFilename = new QLineEdit(pgroupSessionSettings);
    peditIdentityFilename->setObjectName("peditIdentityFilename");
    peditIdentityFilename->setMinimumWidth(300);
    pbtnBrowse = new QToolButton(pgroupSessionSettings);
    pbtnBrowse->setObjectName("pbtnBrowse");
    pbtnBrowse->setText("...");
    plabelFingerprint = new QLabel("Fingerprint:", pgroupSessionSettings);
    plabelFingerprint->setObjectName("plabelFingerprint");
    plistFingerprint = new QListWidget(pgroupSessionSettings);
    plistFingerprint->setObjectName("plistFingerprint");
    plistFingerprint->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Three lines of the list's font, and room for a SHA-256 line.
    QFontMetrics metrics(plistFingerprint->font());
    plistFingerprint->setFixedHeight(metrics.lineSpacing() * 3 + 2 * plistFingerprint->frameWidth() + 6);
    // Hex digits differ in width: the widest ones, and the frame and margins.
    int widest = 0;
    for (QChar digit : QString("0123456789abcdef"))
        widest = std::max(widest, metrics.horizontalAdvance(digit));
    plistFingerprint->setMinimumWidth(metrics.horizontalAdvance("SHA-2: ") + 64 * widest +
                                      31 * metrics.horizontalAdvance(':') + 2 * plistFingerprint->frameWidth() + 16);
    pbtnCreateIdentityFile = new QPushButton("Create &Identity File...", pgroupSessionSettings);
    pbtnCreateIdentityFile->setObjectName("pbtnCreateIdentityFile");
    pbtnPublicKeyUpload = new QPushButton("Upl&oad", pgroupSessionSettings);
    pbtnPublicKeyUpload->setObjectName("pbtnPublicKeyUpload");
    pbtnChangePassphrase = new QPushButton("Change &Passphrase...", pgroupSessionSettings);
    pbtnChangePassphrase->setObjectName("pbtnChangePassphrase");
    pradioUseCertificate = new QRadioButton("U&se personal store certificate (CAPI)", pgroupSessionSettings);
    pradioUseCertificate->setObjectName("pradioUseCertificate");
    plabelCertificateText = new QLabel("Each certificate will be tried until one succeeds.", pgroupSessionSettings);
    plabelCertificateText->setObjectName("plabelCertificateText");
    grid->addWidget(pradioUseIdentity, 0, 0, 1, 2);
    grid->addWidget(peditIdentityFilename, 1, 0);
    grid->addWidget(pbtnBrowse, 1, 1);
    grid->addWidget(plabelFingerprint, 2, 0, 1, 2);
    grid->addWidget(plistFingerprint, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pbtnCreateIdentityFile);
    buttons->addWidget(pbtnPublicKeyUpload);
    buttons->addWidget(pbtnChangePassphrase);
    buttons->addStretch();
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->addWidget(pradioUseCertificate, 5, 0, 1, 2);
    grid->addWidget(plabelCertificateText, 6, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    outer->addStretch();

    Load();
    pradioUseCertificate->hide();
    plabelCertificateText->hide();
    connect(pradioUseGlobal, &QRadioButton::clicked, this, &SessionPublicKeyPlugin::OnUseGlobal);
    connect(pradioUseSession, &QRadioButton::clicked, this, &SessionPublicKeyPlugin::OnUseSession);
    connect(pradioUseIdentity, &QRadioButton::clicked, this, &SessionPublicKeyPlugin::OnUseIdentity);
    connect(pbtnBrowse, &QToolButton::clicked, this, &SessionPublicKeyPlugin::OnIdentityBrowse);
    connect(pbtnChangePassphrase, &QPushButton::clicked, this, &SessionPublicKeyPlugin::OnChangePassphrase);
    connect(pbtnPublicKeyUpload, &QPushButton::clicked, this, &SessionPublicKeyPlugin::OnPublicKeyUpload);
    connect(pbtnCreateIdentityFile, &QPushButton::clicked, this, &SessionPublicKeyPlugin::OnCreateIdentityFile);
    connect(peditIdentityFilename, &QLineEdit::textChanged, this, &SessionPublicKeyPlugin::OnChangeIdentityFilename);
}

void SessionPublicKeyPlugin::Load()
{
    bool global = m_config->UsesGlobalPublicKey();
    (global ? pradioUseGlobal : pradioUseSession)->setChecked(true);
    int kind = global ? m_config->GetGlobalPublicKeyType() : m_config->GetPublicKeyType();
    VString file = global ? m_config->GetGlobalIdentityFilename() : m_config->GetIdentityFilename();
    {
        // The edit's own signal would update the controls half-way.
        QSignalBlocker block(peditIdentityFilename);
        peditIdentityFilename->setText(Text(file));
    }
    (kind == 0 ? pradioUseIdentity : pradioUseCertificate)->setChecked(true);
    UpdateControls();
}

void SessionPublicKeyPlugin::StoreSession()
{
    m_config->SetPublicKeyType(pradioUseCertificate->isChecked() ? 1 : 0);
    m_config->SetIdentityFilename(FromEdit(peditIdentityFilename).GetString());
}

void SessionPublicKeyPlugin::StoreGlobal()
{
    m_config->SetGlobalPublicKeyType(pradioUseCertificate->isChecked() ? 1 : 0);
    m_config->SetGlobalIdentityFilename(FromEdit(peditIdentityFilename).GetString());
}

void SessionPublicKeyPlugin::OnUseGlobal()
{
    // What is shown so far belongs to the session.
    StoreSession();
    UpdateGroupTitle();
    m_config->SetUsesGlobalPublicKey(true);
    Load();
}

void SessionPublicKeyPlugin::OnUseSession()
{
    StoreGlobal();
    UpdateGroupTitle();
    m_config->SetUsesGlobalPublicKey(false);
    Load();
}

void SessionPublicKeyPlugin::UpdateGroupTitle()
{
    pgroupSessionSettings->setTitle(
        MessageText(pradioUseGlobal->isChecked() ? kMsgGlobalSettingsGroup : kMsgSessionSettingsGroup));
}

void SessionPublicKeyPlugin::UpdateControls()
{
    bool identity = pradioUseIdentity->isChecked();
    bool named = !peditIdentityFilename->text().isEmpty();
    pbtnPublicKeyUpload->setEnabled(identity && named);
    for (QWidget* w : std::initializer_list<QWidget*>{pbtnCreateIdentityFile, peditIdentityFilename,
                                                      plistFingerprint, pbtnBrowse})
        w->setEnabled(identity);
    VString path = Expanded(peditIdentityFilename);
    pbtnChangePassphrase->setEnabled(identity && named && HoldsChangeablePrivateKey(path));
    UpdateGroupTitle();
    plistFingerprint->clear();
    if (named)
        for (const VString& line : KeyFileFingerprintLines(path))
            plistFingerprint->addItem(Text(line));
}

void SessionPublicKeyPlugin::OnUseIdentity() { UpdateControls(); }

void SessionPublicKeyPlugin::OnChangeIdentityFilename(const QString&) { UpdateControls(); }

void SessionPublicKeyPlugin::OnIdentityBrowse() { BrowseIdentity(peditIdentityFilename, this); }

void SessionPublicKeyPlugin::OnChangePassphrase() { ChangePassphraseOf(peditIdentityFilename, this); }

void SessionPublicKeyPlugin::OnPublicKeyUpload()
{
    if (m_owner)
        m_owner->UploadPublicKey(Expanded(peditIdentityFilename).GetString(), false, this);
}

void SessionPublicKeyPlugin::OnCreateIdentityFile()
{
    VString types = BuildAlgorithmNameList(&SSH::GetHostKeyProtocolName, false);
    VString created = CreateKeyPair(types.GetString(), false, this);
    if (created.IsEmpty())
        return;
    peditIdentityFilename->setText(Text(created));
    VReportMessageParams question(kMsgConfirmUploadKey);
    question.AddTextArgument(created.GetString());
    if (VReportMessageBox(this, question, kBoxYesNo | kBoxIconQuestion, nullptr) == kResultYes)
        OnPublicKeyUpload();
}

bool SessionPublicKeyPlugin::Apply()
{
    if (!ConfirmIdentityFile(this, pradioUseIdentity->isChecked(), FromEdit(peditIdentityFilename)))
        return false;
    bool global = pradioUseGlobal->isChecked();
    m_config->SetUsesGlobalPublicKey(global);
    if (global)
        StoreGlobal();
    else
        StoreSession();
    return true;
}

// AuthPublicKeyPropertiesDialog

AuthPublicKeyPropertiesDialog::AuthPublicKeyPropertiesDialog(ISSH2ConnectConfig* config, IUploadPublicKey* owner,
                                                             QWidget* parent)
    : VDialog(parent)
{
    setObjectName("AuthPublicKeyPropertiesDialog");
    setWindowTitle("Public Key Properties");
    auto* layout = new QHBoxLayout(this);
    m_panel = new SessionPublicKeyPlugin(config, owner, this);
    layout->addWidget(m_panel);
    pboxOkCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    pboxOkCancel->setObjectName("pboxOkCancel");
    layout->addWidget(pboxOkCancel, 0, Qt::AlignTop);
    connect(pboxOkCancel, &QDialogButtonBox::accepted, this, &AuthPublicKeyPropertiesDialog::OnOK);
    connect(pboxOkCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void AuthPublicKeyPropertiesDialog::OnOK()
{
    if (m_panel->Apply())
        EndDialog(kResultOk);
}

// SessionSSH1PublicKeyDialog

SessionSSH1PublicKeyDialog::SessionSSH1PublicKeyDialog(ISSH2ConnectConfig* config)
    : VDialog(nullptr), m_config(AddRefPointer(config))
{
    setObjectName("SessionSSH1PublicKeyDialog");
    setWindowTitle("Public Key Properties");
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left);
    pradioUseGlobal = new QRadioButton("&Use global public key setting", this);
    pradioUseGlobal->setObjectName("pradioUseGlobal");
    pradioUseSession = new QRadioButton("Use session public &key setting", this);
    pradioUseSession->setObjectName("pradioUseSession");
    left->addWidget(pradioUseGlobal);
    left->addWidget(pradioUseSession);
    pgroupSessionSettings = new QGroupBox("", this);
    pgroupSessionSettings->setObjectName("pgroupSessionSettings");
    left->addWidget(pgroupSessionSettings);
    auto* grid = new QGridLayout(pgroupSessionSettings);
    plblIdentityFile = new QLabel("&Identity file:", pgroupSessionSettings);
    plblIdentityFile->setObjectName("plblIdentityFile");
    peditIdentityFilename = new QLineEdit(pgroupSessionSettings);
    peditIdentityFilename->setObjectName("peditIdentityFilename");
    peditIdentityFilename->setMinimumWidth(260);
    plblIdentityFile->setBuddy(peditIdentityFilename);
    pbtnBrowse = new QToolButton(pgroupSessionSettings);
    pbtnBrowse->setObjectName("pbtnBrowse");
    pbtnBrowse->setText("...");
    pbtnCreateIdentityFile = new QPushButton("Create &Identity File...", pgroupSessionSettings);
    pbtnCreateIdentityFile->setObjectName("pbtnCreateIdentityFile");
    pbtnChangePassphrase = new QPushButton("Change &Passphrase...", pgroupSessionSettings);
    pbtnChangePassphrase->setObjectName("pbtnChangePassphrase");
    grid->addWidget(plblIdentityFile, 0, 0, 1, 2);
    grid->addWidget(peditIdentityFilename, 1, 0);
    grid->addWidget(pbtnBrowse, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pbtnCreateIdentityFile);
    buttons->addWidget(pbtnChangePassphrase);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 0, 1, 2);
    pboxOkCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    pboxOkCancel->setObjectName("pboxOkCancel");
    layout->addWidget(pboxOkCancel, 0, Qt::AlignTop);
    Load();
    connect(pradioUseGlobal, &QRadioButton::clicked, this, &SessionSSH1PublicKeyDialog::OnUseGlobal);
    connect(pradioUseSession, &QRadioButton::clicked, this, &SessionSSH1PublicKeyDialog::OnUseSession);
    connect(pbtnBrowse, &QToolButton::clicked, this, &SessionSSH1PublicKeyDialog::OnIdentityBrowse);
    connect(pbtnChangePassphrase, &QPushButton::clicked, this, &SessionSSH1PublicKeyDialog::OnChangePassphrase);
    connect(pbtnCreateIdentityFile, &QPushButton::clicked, this, &SessionSSH1PublicKeyDialog::OnCreateIdentityFile);
    connect(pboxOkCancel, &QDialogButtonBox::accepted, this, &SessionSSH1PublicKeyDialog::OnOK);
    connect(pboxOkCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SessionSSH1PublicKeyDialog::Load()
{
    bool global = m_config->UsesGlobalPublicKey();
    (global ? pradioUseGlobal : pradioUseSession)->setChecked(true);
    peditIdentityFilename->setText(Text(global ? m_config->GetGlobalIdentityFilename() : m_config->GetIdentityFilename()));
}

void SessionSSH1PublicKeyDialog::StoreSession()
{
    m_config->SetPublicKeyType(0);
    m_config->SetIdentityFilename(FromEdit(peditIdentityFilename).GetString());
}

void SessionSSH1PublicKeyDialog::StoreGlobal()
{
    m_config->SetGlobalPublicKeyType(0);
    m_config->SetGlobalIdentityFilename(FromEdit(peditIdentityFilename).GetString());
}

void SessionSSH1PublicKeyDialog::OnUseGlobal()
{
    StoreSession();
    m_config->SetUsesGlobalPublicKey(true);
    Load();
}

void SessionSSH1PublicKeyDialog::OnUseSession()
{
    StoreGlobal();
    m_config->SetUsesGlobalPublicKey(false);
    Load();
}

void SessionSSH1PublicKeyDialog::OnIdentityBrowse() { BrowseIdentity(peditIdentityFilename, this); }

void SessionSSH1PublicKeyDialog::OnChangePassphrase() { ChangePassphraseOf(peditIdentityFilename, this); }

void SessionSSH1PublicKeyDialog::OnCreateIdentityFile()
{
    VString created = CreateKeyPair("ssh-rsa", true, this);
    if (!created.IsEmpty())
        peditIdentityFilename->setText(Text(created));
}

void SessionSSH1PublicKeyDialog::OnOK()
{
    if (!ConfirmIdentityFile(this, true, FromEdit(peditIdentityFilename)))
        return;
    bool global = pradioUseGlobal->isChecked();
    m_config->SetUsesGlobalPublicKey(global);
    if (global)
        StoreGlobal();
    else
        StoreSession();
    EndDialog(kResultOk);
}

void RunPublicKeyPropertiesDialog(ISSH2ConnectConfig* config, IUploadPublicKey* owner, QWidget* parent)
{
    if (!config)
        return;
    if (config->IsSsh1()) {
        SessionSSH1PublicKeyDialog dialog(config);
        dialog.DoModal();
        return;
    }
    AuthPublicKeyPropertiesDialog dialog(config, owner, parent);
    dialog.DoModal();
}

}  // namespace SSH2
