/*
 * Lets the user edit the global public-key settings on a form that is filled once from the
 * configuration and written back only when UpdateData succeeds. The identity path edit drives the
 * rest: a change of its text rebuilds the fingerprint list and decides anew whether the passphrase
 * can be changed. Browsing and the key wizard therefore only have to put a path into that edit.
 * ConfirmPublicKeySource stands apart from the page as a free function, and UpdateData asks it
 * before it stores anything.
 */
#include "options/key_tools/global_public_key_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "connection/dialogs/key_display.h"
#include "foundation/files/path_macros.h"
#include "foundation/text/istring.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/library_settings.h"
#include "ssh/settings/ssh2_global_config.h"
#include "widgets/choosers/browse.h"
#include "widgets/dialogs/message_box.h"
#include "options/global_options/page_form.h"
#include "options/key_tools/change_passphrase.h"
#include "options/key_tools/key_gen_wizard.h"
#include "options/key_tools/key_tool_messages.h"
#include "options/key_tools/weak_exponent_question.h"
#include "options/session_options/page_widgets.h"
#include "options/ssh2_panels/ssh2_plugin_base.h"

namespace SSH2 {

namespace {

// Takes the place of a file path when the personal store is the source, so the exponent check
// below handles both sources with one call.
const char kPersonalStore[] = "capi::my";

// Expands the macros in a path; a null path is treated as an empty one.
VString Expanded(const char* path)
{
    return ExpandPathMacros(VString(path ? path : ""), nullptr, nullptr, nullptr, 0);
}

}  // namespace

bool ConfirmPublicKeySource(QWidget* parent, bool useIdentityFile, const char* identityPath, bool allowEmpty)
{
    const bool empty = !identityPath || !*identityPath;
    // An empty path is an error only when the identity file is the chosen source. With the
    // personal store the path plays no part.
    if (!allowEmpty && empty && useIdentityFile) {
        VReportMessageParams message(kMsgSpecifyPublicKeyFile);
        VReportMessageBox(parent, message, kBoxOk, nullptr);
        return false;
    }
    const VString source = useIdentityFile ? Expanded(identityPath) : VString(kPersonalStore);
    // An empty source gets here only if the caller allowed it, and then there is no key to check.
    // A key without the weak exponent passes without a question.
    if (source.IsEmpty() || !KeyFileHasWeakRsaExponent(source.GetString()))
        return true;
    // The question names the key by its expanded path, or by a readable name for the personal
    // store instead of the internal one.
    return AskWeakExponentQuestion(parent, kMsgAuthWeakExponent,
                                   useIdentityFile ? source.GetString() : OneLineMessage(kMsgPersonalStore).c_str());
}

// The page keeps `config` as a plain pointer and uses it unchecked here and in UpdateData, so it
// must not be null and must still exist when the settings are saved.
GlobalPublicKeyPage::GlobalPublicKeyPage(SSH2GlobalConfig* config, int mode) : m_config(config), m_mode(mode)
{
    // Has to come first, because it creates the widgets that the following lines fill.
    BuildForm();
    peditIdentityFile->setText(QString::fromUtf8(m_config->GetIdentityFilename().GetString()));
    pchkAddPrivateKeysToAgent->setChecked(m_config->IsAddPrivateKeysToAgent());
    pchkEnableAgentForwarding->setChecked(m_config->IsAgentForwardingEnabled());
    pchkEnableDeprecatedGssapi->setChecked(m_config->IsDeprecatedGssapiEnabled());
    pchkCacheSessionPassword->setChecked(m_config->IsCacheSessionPassword());
    // Any type other than 0 selects the certificate button. UpdateData writes back just 0 or 1, so
    // a stored 2 would be saved as 1.
    if (m_config->GetPublicKeyType() != 0)
        pradioUseCertificate->setChecked(true);
    else
        pradioUseIdentity->setChecked(true);
    EnableIdentityControls(pradioUseIdentity->isChecked());
    // The hidden box still holds the configured value, so UpdateData writes the same setting back
    // unchanged.
    if (m_mode == 1)
        pchkEnableAgentForwarding->hide();
    // The text was set before the signals were connected, so the fingerprints of the initial path
    // have to be requested by hand.
    OnIdentityChanged(peditIdentityFile->text());
    // The personal certificate store is not offered here.
    pradioUseCertificate->hide();
    plabelEachCert->hide();
    connect(pradioUseIdentity, &QRadioButton::clicked, this, &GlobalPublicKeyPage::OnUseIdentity);
    connect(pbtnBrowse, &QPushButton::clicked, this, &GlobalPublicKeyPage::OnBrowse);
    connect(peditIdentityFile, &QLineEdit::textChanged, this, &GlobalPublicKeyPage::OnIdentityChanged);
    connect(pbtnCreateIdentity, &QPushButton::clicked, this, &GlobalPublicKeyPage::OnCreateIdentityFile);
    connect(pbtnChangePassphrase, &QPushButton::clicked, this, &GlobalPublicKeyPage::OnChangePassphrase);
}

void GlobalPublicKeyPage::BuildForm()
{
    setObjectName("GlobalPublicKeyPage");
    setWindowTitle(tr("SSH2:SSH2"));
    QVBoxLayout* page = PageLayout(this);

    QGroupBox* key = FormGroup("Public &key", "pgrpPublickey", this);
    auto* grid = FormGroupLayout<QGridLayout>(key);
    pradioUseIdentity = TextWidget<QRadioButton>("&Use identity or certificate file", "pradioUseIdentity", key);
    peditIdentityFile = NamedWidget<QLineEdit>("peditIdentityFile", key);
    pbtnBrowse = TextWidget<QPushButton>("...", "pbtnBrowse", key);
    pbtnBrowse->setMaximumWidth(32);
    pbtnCreateIdentity = TextWidget<QPushButton>("Create &Identity File...", "pbtnCreateIdentity", key);
    plabelFingerprint = TextWidget<QLabel>("Fingerprint:", "plabelFingerprint", key);
    plistFingerprint = NamedWidget<QListWidget>("plistFingerprint", key);
    // Three lines and the scroll bar that the long SHA-2 line brings.
    const int rows = plistFingerprint->fontMetrics().lineSpacing() * 3 + 2 * plistFingerprint->frameWidth() + 6 +
                     plistFingerprint->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    plistFingerprint->setFixedHeight(rows);
    pbtnChangePassphrase = TextWidget<QPushButton>("Change &Passphrase...", "pbtnChangePassphrase", key);
    pradioUseCertificate =
        TextWidget<QRadioButton>("U&se personal store certificate (CAPI)", "pradioUseCertificate", key);
    plabelEachCert = TextWidget<QLabel>("Each certificate will be tried until one succeeds.", "plabelEachCert", key);

    grid->addWidget(pradioUseIdentity, 0, 0, 1, 3);
    auto* pathRow = new QHBoxLayout();
    pathRow->addWidget(peditIdentityFile, 1);
    pathRow->addWidget(pbtnBrowse);
    grid->addLayout(pathRow, 1, 1, 1, 2);
    grid->addWidget(pbtnCreateIdentity, 2, 2, Qt::AlignRight);
    grid->addWidget(plabelFingerprint, 3, 1);
    grid->addWidget(plistFingerprint, 4, 1, 1, 2);
    grid->addWidget(pbtnChangePassphrase, 5, 2, Qt::AlignRight);
    grid->addWidget(pradioUseCertificate, 6, 0, 1, 3);
    grid->addWidget(plabelEachCert, 7, 1, 1, 2);
    // The narrow first column indents everything below the radio buttons, which start in column 0
    // and span all three columns.
    grid->setColumnMinimumWidth(0, 12);
    grid->setColumnStretch(1, 1);
    page->addWidget(key);

    QGroupBox* advanced = FormGroup("Advanced", "pgrpAdvanced", this);
    auto* column = FormGroupLayout<QVBoxLayout>(advanced);
    pchkAddPrivateKeysToAgent = TextWidget<QCheckBox>("&Add keys to agent", "pchkAddPrivateKeysToAgent", advanced);
    pchkEnableAgentForwarding =
        TextWidget<QCheckBox>("&Enable OpenSSH agent forwarding", "pchkEnableAgentForwarding", advanced);
    pchkEnableDeprecatedGssapi =
        TextWidget<QCheckBox>("Enable deprecated &GSSAPI", "pchkEnableDeprecatedGssapi", advanced);
    pchkCacheSessionPassword = TextWidget<QCheckBox>("Cac&he session password", "pchkCacheSessionPassword", advanced);
    for (QCheckBox* box :
         {pchkAddPrivateKeysToAgent, pchkEnableAgentForwarding, pchkEnableDeprecatedGssapi, pchkCacheSessionPassword})
        column->addWidget(box);
    page->addWidget(advanced);
    page->addStretch(1);

    QWidget* order[] = {pradioUseIdentity,          peditIdentityFile,         pbtnBrowse,
                        pbtnCreateIdentity,         pbtnChangePassphrase,      pradioUseCertificate,
                        pchkAddPrivateKeysToAgent,  pchkEnableAgentForwarding, pchkEnableDeprecatedGssapi,
                        pchkCacheSessionPassword};
    ChainTabOrder(order, sizeof order / sizeof order[0]);
}

// The passphrase button is not in the list, because being switched on is not enough for it: the
// file must support the change too. RefreshChangePassphrase reads the radio button rather than
// `on`, so the button must already have its new state, as it has when `clicked` arrives.
void GlobalPublicKeyPage::EnableIdentityControls(bool on)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{peditIdentityFile, pbtnBrowse, plabelFingerprint,
                                                            pbtnCreateIdentity, plistFingerprint})
        widget->setEnabled(on);
    RefreshChangePassphrase();
}

void GlobalPublicKeyPage::OnUseIdentity() { EnableIdentityControls(true); }

void GlobalPublicKeyPage::OnUseCertificate() { EnableIdentityControls(false); }

// Opens the key file each time it is called, which includes every edit of the path. Nothing is
// reported on failure: a path that is empty, half typed or not a key file just leaves the button
// disabled.
void GlobalPublicKeyPage::RefreshChangePassphrase()
{
    bool can = false;
    // Expanded, as the change itself will be.
    const VString path = Expanded(LineEditText(peditIdentityFile).GetString());
    if (!path.IsEmpty()) {
        VReportMessageParams error;
        VUnknownPointer<KeyStore> store(OpenKeyFile(path.GetString(), error, false));
        can = store && store->CanChangePassphrase();
    }
    pbtnChangePassphrase->setEnabled(can && pradioUseIdentity->isChecked());
}

// Runs for typed text as well as for setText, since textChanged is sent for both. The list is
// cleared first, so an empty path shows no fingerprints.
void GlobalPublicKeyPage::OnIdentityChanged(const QString& text)
{
    plistFingerprint->clear();
    if (!text.isEmpty()) {
        // Holds the UTF-8 bytes for the whole loop; constData would dangle if it were taken from a
        // temporary.
        const QByteArray path = text.toUtf8();
        struct Line {
            const char* label;
            int kind;
        } lines[] = {{"SHA-2: ", kFingerprintSha256}, {"SHA-1: ", kFingerprintSha1}, {"MD5: ", kFingerprintMd5}};
        for (const Line& line : lines) {
            // MD5 is not an approved algorithm in FIPS mode, so the list then has two lines
            // instead of three.
            if (line.kind == kFingerprintMd5 && IsFipsModeEnabled())
                continue;
            // Declared inside the loop so that no line can show the value of the line before it.
            VString value;
            GetKeyFileFingerprint(path.constData(), value, line.kind);
            plistFingerprint->addItem(QString::fromLatin1(line.label) + QString::fromUtf8(value.GetString()));
        }
    }
    RefreshChangePassphrase();
}

void GlobalPublicKeyPage::OnBrowse()
{
    VReportMessageParams all(kMsgAllFiles);
    all.AddArgument("*.*");
    // The filter is a pair of label and pattern, divided by a bar and closed by two bars.
    const VString filter = VString(all.GetTextNoNewline()) + "|*.*||";
    BrowseForFileToEdit(peditIdentityFile, true, nullptr, OneLineMessage(kMsgSelectIdentityFile).c_str(), nullptr,
                        nullptr, 0, filter.GetString(), this);
}

void GlobalPublicKeyPage::OnCreateIdentityFile()
{
    // The configuration offers no sink of its own.
    VUnknownPointer<IKeyGenerationWizardSink> sink(new KeyGenWizardSink());
    const VString types = BuildAlgorithmNameList(&SSH::GetHostKeyProtocolName, false);
    VStringI publicPath, privatePath;
    // Only a finished wizard changes the edit; otherwise the old path stays. The private file's
    // path is the one used, and setText brings its fingerprints through OnIdentityChanged.
    if (RunKeyGenWizard(sink.Get(), types.GetString(), &publicPath, &privatePath, false, nullptr, this) ==
        kKeyGenWizardFinished)
        peditIdentityFile->setText(QString::fromUtf8(privatePath.GetString()));
}

void GlobalPublicKeyPage::OnChangePassphrase()
{
    // Expanded in the same way as in RefreshChangePassphrase, so the change is made to the very
    // file for which the button was enabled.
    const VString path = Expanded(LineEditText(peditIdentityFile).GetString());
    VUnknownPointer<ChangePassphraseUI> change(new ChangePassphraseUI(path.GetString(), this));
    change->Run();
}

// Asks first and writes afterwards: if the user declines the weak key, the configuration is
// untouched and false is returned. An empty path is accepted here, so a user without a key can
// still save the other settings.
bool GlobalPublicKeyPage::UpdateData()
{
    const VString path = LineEditText(peditIdentityFile);
    if (!ConfirmPublicKeySource(this, pradioUseIdentity->isChecked(), path.GetString(), true))
        return false;
    m_config->SetPublicKeyType(pradioUseIdentity->isChecked() ? 0 : 1);
    // Stores the text as typed, with its macros unexpanded, and does so even when the certificate
    // button is chosen.
    m_config->SetIdentityFilename(path.GetString());
    m_config->SetAgentForwardingEnabled(pchkEnableAgentForwarding->isChecked());
    m_config->SetAddPrivateKeysToAgent(pchkAddPrivateKeysToAgent->isChecked());
    m_config->SetDeprecatedGssapiEnabled(pchkEnableDeprecatedGssapi->isChecked());
    m_config->SetCacheSessionPassword(pchkCacheSessionPassword->isChecked());
    return true;
}

// The dialog argument is not used. The page is created without a parent, so whoever receives it
// has to give it an owner.
GlobalPublicKeyPage* CreateGlobalPublicKeyPage(IPropertyTreeDialog*, SSH2GlobalConfig* config, int mode)
{
    return new GlobalPublicKeyPage(config, mode);
}

}  // namespace SSH2
