/*
 * Lets the user choose the identity file for public-key authentication, either per session or in
 * the global setting, and create, inspect or upload keys on the way. An embeddable panel serves
 * SSH2, wrapped by a small dialog when shown alone; a plainer dialog serves SSH1. Both load the
 * scope that the configuration names, and switching scope stores the shown values for the other
 * scope, flips the flag and loads again. Accepting first confirms the key source, then writes the
 * flag and the shown values. The runner at the end picks the window by protocol.
 */
#include "options/key_tools/session_public_key.h"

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
#include <utility>

#include "connection/dialogs/key_display.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/path_macros.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/istring.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/library_settings.h"
#include "widgets/choosers/browse.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"
#include "options/key_tools/change_passphrase.h"
#include "options/key_tools/global_public_key_page.h"
#include "options/key_tools/key_gen_wizard.h"
#include "options/key_tools/key_gen_wizard_base.h"
#include "options/key_tools/key_tool_messages.h"
#include "options/key_tools/upload_messages.h"
#include "options/ssh2_panels/ssh2_plugin_base.h"

namespace SSH2 {

namespace {

// The one wizard result that CreateKeyPair accepts; with others it returns an empty path.
const int kWizardFinished = 12325;

QString Text(const VString& text) { return QString::fromLocal8Bit(text.GetString()); }
QString MessageText(uint32_t code)
{
    VReportMessageParams message(code);
    return QString::fromLocal8Bit(message.GetTextNoNewline());
}
// The text exactly as typed, macros included. This form goes into the configuration, so a path
// with macros stays portable.
VString FromEdit(QLineEdit* edit) { return VString(edit->text().toLocal8Bit().constData()); }
// The path with its macros replaced, for work on the file itself: fingerprints, passphrase changes
// and uploads.
VString Expanded(QLineEdit* edit) { return ExpandPathMacros(FromEdit(edit), nullptr, nullptr, nullptr, 0); }

// Opens the file to find out, so it costs a file access per call. A file that does not open counts
// as false, and its error is dropped without a message.
bool HoldsChangeablePrivateKey(const VString& path)
{
    VReportMessageParams error;
    VUnknownPointer<KeyStore> store(OpenKeyFile(path.GetString(), error, false));
    return store && store->CanChangePassphrase();
}

void BrowseIdentity(QLineEdit* edit, QWidget* parent)
{
    VReportMessageParams filter(kMsgAllFiles);
    filter.AddArgument("*.*");
    // The filter is a description and a pattern parted by a bar, with two bars ending the list.
    // The pattern also appears inside the description through the argument above.
    VString filterText = VString(filter.GetTextNoNewline()) + "|*.*||";
    VReportMessageParams title(kMsgSelectIdentityFile);
    // An empty edit starts browsing at the default identity path, otherwise at the text already
    // entered.
    VString start = edit->text().isEmpty() ? GetSshIdentityFilePath(true) : FromEdit(edit);
    BrowseForFileToEdit(edit, true, start.GetString(), title.GetTextNoNewline(), nullptr, nullptr, 0,
                        filterText.GetString(), parent);
}

void ChangePassphraseOf(QLineEdit* edit, QWidget* parent)
{
    // The path is taken from the edit once, before the run; later edits do not affect the change
    // in progress.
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

// Creates a widget from the given constructor arguments and names it. Callers pass the parent
// last, and that parent then owns the widget.
template <class W, class... Args>
W* Named(const char* name, Args&&... args)
{
    auto* widget = new W(std::forward<Args>(args)...);
    widget->setObjectName(name);
    return widget;
}

// What both dialogs show first: the two scope choices, then the group
// with the identity file's edit and browse button on row `editRow`.
struct ScopeControls {
    QRadioButton* global;
    QRadioButton* session;
    QGroupBox* group;
    QGridLayout* grid;
    QLineEdit* edit;
    QToolButton* browse;
};

// Fills only row `editRow` of the grid, with the edit in column 0 and the button in column 1. Both
// callers pass 1 and put their own widget in row 0. The two scope buttons share `owner` as parent,
// which makes them exclude each other.
ScopeControls BuildScopeControls(QWidget* owner, QVBoxLayout* into, const char* groupTitle, int editRow)
{
    ScopeControls c;
    c.global = Named<QRadioButton>("pradioUseGlobal", "&Use global public key setting", owner);
    c.session = Named<QRadioButton>("pradioUseSession", "Use session public &key setting", owner);
    into->addWidget(c.global);
    into->addWidget(c.session);
    c.group = Named<QGroupBox>("pgroupSessionSettings", groupTitle, owner);
    into->addWidget(c.group);
    c.grid = new QGridLayout(c.group);
    c.edit = Named<QLineEdit>("peditIdentityFilename", c.group);
    c.edit->setMinimumWidth(300);
    c.browse = Named<QToolButton>("pbtnBrowse", c.group);
    c.browse->setText("...");
    c.grid->addWidget(c.edit, editRow, 0);
    c.grid->addWidget(c.browse, editRow, 1);
    return c;
}

// The scope the configuration uses, and that scope's identity.
bool LoadScope(ISSH2ConnectConfig* config, int& kind, VString& file)
{
    // Read once and returned, so that the scope button the caller checks matches the values it was
    // given.
    bool global = config->UsesGlobalPublicKey();
    kind = global ? config->GetGlobalPublicKeyType() : config->GetPublicKeyType();
    file = global ? config->GetGlobalIdentityFilename() : config->GetIdentityFilename();
    return global;
}

// Writes the values of one scope and leaves the other alone. It does not change which scope is in
// use; callers set that flag themselves.
void StoreScope(ISSH2ConnectConfig* config, bool global, int kind, const VString& file)
{
    if (global) {
        config->SetGlobalPublicKeyType(kind);
        config->SetGlobalIdentityFilename(file.GetString());
    } else {
        config->SetPublicKeyType(kind);
        config->SetIdentityFilename(file.GetString());
    }
}

}  // namespace

// Gives the labelled fingerprints of a key file, strongest hash first: up to three lines, or two
// in FIPS mode. A file that yields no fingerprint gives an empty list and no error.
std::vector<VString> KeyFileFingerprintLines(const VString& path)
{
    struct Line {
        const char* label;
        int kind;
    };
    std::vector<Line> kinds = {{"SHA-2: ", kFingerprintSha256}, {"SHA-1: ", kFingerprintSha1}};
    // MD5 is not an approved hash in FIPS mode, so its line is left out there.
    if (!IsFipsModeEnabled())
        kinds.push_back({"MD5: ", kFingerprintMd5});
    std::vector<VString> lines;
    for (const Line& line : kinds) {
        VString value;
        // A hash that fails or comes back empty drops only its own line; the others still appear.
        if (GetKeyFileFingerprint(path.GetString(), value, line.kind) && !value.IsEmpty())
            lines.push_back(VString(line.label) + value);
    }
    return lines;
}

// SessionPublicKeyPlugin

SessionPublicKeyPlugin::SessionPublicKeyPlugin(ISSH2ConnectConfig* config, IUploadPublicKey* owner, QWidget* parent)
    : QWidget(parent), m_config(AddRefPointer(config)), m_owner(owner)
{
    // Widgets are created first, then placed in the grid, then loaded, and only then connected.
    // Row 1 of the grid is already taken by the edit and the browse button.
    setObjectName("SessionPublicKeyPluginClass");
    setWindowTitle("Public Key");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ScopeControls scope = BuildScopeControls(this, outer, "Session settings", 1);
    pradioUseGlobal = scope.global;
    pradioUseSession = scope.session;
    pgroupSessionSettings = scope.group;
    peditIdentityFilename = scope.edit;
    pbtnBrowse = scope.browse;
    QGridLayout* grid = scope.grid;
    // This button and the certificate button have the group box as parent, so they exclude each
    // other without disturbing the scope pair outside it.
    pradioUseIdentity = Named<QRadioButton>("pradioUseIdentity", "Us&e identity or certificate file", pgroupSessionSettings);
    plabelFingerprint = new QLabel("Fingerprint:", pgroupSessionSettings);
    plabelFingerprint->setObjectName("plabelFingerprint");
    plistFingerprint = new QListWidget(pgroupSessionSettings);
    plistFingerprint->setObjectName("plistFingerprint");
    plistFingerprint->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Three lines of the list's font, and room for a SHA-256 line.
    QFontMetrics metrics(plistFingerprint->font());
    // With a line spacing of 16 and a frame of 1 this gives 48 + 2 + 6 = 56 pixels.
    plistFingerprint->setFixedHeight(metrics.lineSpacing() * 3 + 2 * plistFingerprint->frameWidth() + 6);
    // Hex digits differ in width: the widest ones, and the frame and margins.
    int widest = 0;
    for (QChar digit : QString("0123456789abcdef"))
        widest = std::max(widest, metrics.horizontalAdvance(digit));
    // A SHA-256 value has 32 bytes: 64 hex digits with 31 colons between them. The label in front
    // and 16 pixels of margin are added, so the line fits without the scroll bar that was turned
    // off above.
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
    // Holds the group at the size its contents ask for, so spare room goes to the stretch below
    // it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    outer->addStretch();

    // Loaded before the signals are connected, so the first fill runs no handlers.
    Load();
    // Hidden but still in use: a stored kind other than 0 checks this button, and storing reads it
    // back as 1. Removing the widget would break both paths.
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

// Shows the scope the configuration currently names. Callers that switch scope must set the flag
// first, or the old values come back.
void SessionPublicKeyPlugin::Load()
{
    int kind = 0;
    VString file;
    bool global = LoadScope(m_config.Get(), kind, file);
    (global ? pradioUseGlobal : pradioUseSession)->setChecked(true);
    {
        // The edit's own signal would update the controls half-way.
        QSignalBlocker block(peditIdentityFilename);
        peditIdentityFilename->setText(Text(file));
    }
    (kind == 0 ? pradioUseIdentity : pradioUseCertificate)->setChecked(true);
    // One update after everything is set, as the edit's signal was held back.
    UpdateControls();
}

// Stores the typed text rather than the expanded path. The scope buttons are not consulted here;
// the caller decides which scope the shown values go to.
void SessionPublicKeyPlugin::StoreSession()
{
    StoreScope(m_config.Get(), false, pradioUseCertificate->isChecked() ? 1 : 0, FromEdit(peditIdentityFilename));
}

void SessionPublicKeyPlugin::StoreGlobal()
{
    StoreScope(m_config.Get(), true, pradioUseCertificate->isChecked() ? 1 : 0, FromEdit(peditIdentityFilename));
}

void SessionPublicKeyPlugin::OnUseGlobal()
{
    // What is shown so far belongs to the session.
    StoreSession();
    UpdateGroupTitle();
    // Must come before Load, which asks the configuration for the scope.
    m_config->SetUsesGlobalPublicKey(true);
    Load();
}

// The mirror of OnUseGlobal: the shown values go to the global setting, then the session's own are
// loaded. By the time the click arrives the scope buttons have already changed, so the target is
// named outright instead of read from them.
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

// Brings the buttons, the group title and the fingerprints in line with the current choice. It
// runs on every change of the file name, so the named file may be opened again with each typed
// character.
void SessionPublicKeyPlugin::UpdateControls()
{
    bool identity = pradioUseIdentity->isChecked();
    bool named = !peditIdentityFilename->text().isEmpty();
    // Only a non-empty name is required here; whether the file exists is not tested.
    pbtnPublicKeyUpload->setEnabled(identity && named);
    for (QWidget* w : std::initializer_list<QWidget*>{pbtnCreateIdentityFile, peditIdentityFilename,
                                                      plistFingerprint, pbtnBrowse})
        w->setEnabled(identity);
    VString path = Expanded(peditIdentityFilename);
    // The file is opened last, only when an identity file is chosen and named.
    pbtnChangePassphrase->setEnabled(identity && named && HoldsChangeablePrivateKey(path));
    UpdateGroupTitle();
    // Cleared first, so a name without a readable key leaves the list empty instead of showing the
    // previous key. The lines do not depend on the identity choice; with a certificate chosen they
    // appear disabled.
    plistFingerprint->clear();
    if (named)
        for (const VString& line : KeyFileFingerprintLines(path))
            plistFingerprint->addItem(Text(line));
}

void SessionPublicKeyPlugin::OnUseIdentity() { UpdateControls(); }

// Also reached when code sets the text, as after creating a key, so those callers need no update
// of their own.
void SessionPublicKeyPlugin::OnChangeIdentityFilename(const QString&) { UpdateControls(); }

void SessionPublicKeyPlugin::OnIdentityBrowse() { BrowseIdentity(peditIdentityFilename, this); }

void SessionPublicKeyPlugin::OnChangePassphrase() { ChangePassphraseOf(peditIdentityFilename, this); }

void SessionPublicKeyPlugin::OnPublicKeyUpload()
{
    // Without an owner the button does nothing. The owner receives the expanded path and this
    // panel as the parent for its windows.
    if (m_owner)
        m_owner->UploadPublicKey(Expanded(peditIdentityFilename).GetString(), false, this);
}

void SessionPublicKeyPlugin::OnCreateIdentityFile()
{
    // The panel offers the host-key algorithm names as key types, while the SSH1 dialog below
    // passes a single fixed one.
    VString types = BuildAlgorithmNameList(&SSH::GetHostKeyProtocolName, false);
    VString created = CreateKeyPair(types.GetString(), false, this);
    if (created.IsEmpty())
        return;
    // Must precede the question: OnPublicKeyUpload takes its path from the edit. Setting the text
    // also refreshes the fingerprints and buttons through the change signal.
    peditIdentityFilename->setText(Text(created));
    VReportMessageParams question(kMsgConfirmUploadKey);
    question.AddTextArgument(created.GetString());
    if (VReportMessageBox(this, question, kBoxYesNo | kBoxIconQuestion, nullptr) == kResultYes)
        OnPublicKeyUpload();
}

// Returns false when the key source is not confirmed, before anything is written, so the caller
// can keep its window open.
bool SessionPublicKeyPlugin::Apply()
{
    if (!ConfirmPublicKeySource(this, pradioUseIdentity->isChecked(), FromEdit(peditIdentityFilename).GetString(),
                                false))
        return false;
    bool global = pradioUseGlobal->isChecked();
    // The flag is written along with the values of the selected scope; the other scope's stored
    // values stay as they are.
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
    // The panel is a child of this dialog and goes with it. The dialog adds only the two buttons
    // and leaves loading and storing to the panel.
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
    // The window stays open when Apply returns false, so the choice can be corrected.
    if (m_panel->Apply())
        EndDialog(kResultOk);
}

// SessionSSH1PublicKeyDialog

SessionSSH1PublicKeyDialog::SessionSSH1PublicKeyDialog(ISSH2ConnectConfig* config)
    : VDialog(nullptr), m_config(AddRefPointer(config))
{
    // Built like the SSH2 panel but without fingerprints, certificate choice or upload, which is
    // why no upload owner is taken. It has no parent window.
    setObjectName("SessionSSH1PublicKeyDialog");
    setWindowTitle("Public Key Properties");
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left);
    // The group title stays empty, as this window does not rename it when the scope changes.
    ScopeControls scope = BuildScopeControls(this, left, "", 1);
    pradioUseGlobal = scope.global;
    pradioUseSession = scope.session;
    pgroupSessionSettings = scope.group;
    peditIdentityFilename = scope.edit;
    pbtnBrowse = scope.browse;
    QGridLayout* grid = scope.grid;
    plblIdentityFile = Named<QLabel>("plblIdentityFile", "&Identity file:", pgroupSessionSettings);
    // The label's mnemonic, Alt+I, moves the focus to the edit.
    plblIdentityFile->setBuddy(peditIdentityFilename);
    pbtnCreateIdentityFile = new QPushButton("Create &Identity File...", pgroupSessionSettings);
    pbtnCreateIdentityFile->setObjectName("pbtnCreateIdentityFile");
    pbtnChangePassphrase = new QPushButton("Change &Passphrase...", pgroupSessionSettings);
    pbtnChangePassphrase->setObjectName("pbtnChangePassphrase");
    grid->addWidget(plblIdentityFile, 0, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pbtnCreateIdentityFile);
    buttons->addWidget(pbtnChangePassphrase);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 0, 1, 2);
    pboxOkCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    pboxOkCancel->setObjectName("pboxOkCancel");
    layout->addWidget(pboxOkCancel, 0, Qt::AlignTop);
    // No handler listens to the edit's text here, so Load needs no signal blocker.
    Load();
    connect(pradioUseGlobal, &QRadioButton::clicked, this, &SessionSSH1PublicKeyDialog::OnUseGlobal);
    connect(pradioUseSession, &QRadioButton::clicked, this, &SessionSSH1PublicKeyDialog::OnUseSession);
    connect(pbtnBrowse, &QToolButton::clicked, this, &SessionSSH1PublicKeyDialog::OnIdentityBrowse);
    connect(pbtnChangePassphrase, &QPushButton::clicked, this, &SessionSSH1PublicKeyDialog::OnChangePassphrase);
    connect(pbtnCreateIdentityFile, &QPushButton::clicked, this, &SessionSSH1PublicKeyDialog::OnCreateIdentityFile);
    connect(pboxOkCancel, &QDialogButtonBox::accepted, this, &SessionSSH1PublicKeyDialog::OnOK);
    connect(pboxOkCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The kind is read because LoadScope delivers it, but it is not shown: this window offers only an
// identity file.
void SessionSSH1PublicKeyDialog::Load()
{
    int kind = 0;
    VString file;
    bool global = LoadScope(m_config.Get(), kind, file);
    (global ? pradioUseGlobal : pradioUseSession)->setChecked(true);
    peditIdentityFilename->setText(Text(file));
}

// The kind is written as 0, the value for an identity file, whatever was stored before.
void SessionSSH1PublicKeyDialog::StoreSession() { StoreScope(m_config.Get(), false, 0, FromEdit(peditIdentityFilename)); }

void SessionSSH1PublicKeyDialog::StoreGlobal() { StoreScope(m_config.Get(), true, 0, FromEdit(peditIdentityFilename)); }

void SessionSSH1PublicKeyDialog::OnUseGlobal()
{
    StoreSession();
    // Set after storing and before loading, since LoadScope picks the values by this flag.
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
    // SSH1 keys are RSA only, so the wizard gets one type and the SSH1 flag. An unfinished wizard
    // leaves the edit unchanged, and no upload is offered afterwards.
    VString created = CreateKeyPair("ssh-rsa", true, this);
    if (!created.IsEmpty())
        peditIdentityFilename->setText(Text(created));
}

void SessionSSH1PublicKeyDialog::OnOK()
{
    // The source is passed as an identity file without asking a button, and the name as typed.
    // Declining leaves the window open and the configuration unwritten by this step.
    if (!ConfirmPublicKeySource(this, true, FromEdit(peditIdentityFilename).GetString(), false))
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
    // Without a configuration there is nothing to edit, and no window appears.
    if (!config)
        return;
    // The protocol decides the window. The upload owner and the parent are used only by the SSH2
    // dialog. Both dialogs live on the stack and store their own results, so the modal result is
    // not needed here.
    if (config->IsSsh1()) {
        SessionSSH1PublicKeyDialog dialog(config);
        dialog.DoModal();
        return;
    }
    AuthPublicKeyPropertiesDialog dialog(config, owner, parent);
    dialog.DoModal();
}

}  // namespace SSH2
