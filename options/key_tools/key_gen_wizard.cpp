/*
 * Leads the user through making an SSH key pair, from key type, passphrase and length to
 * generation and file names, as pages of a QWizard. The constructor settles which pages exist,
 * from the number of offered types and whether the sink wants a host key. Pages own the widgets
 * and hand their values to the wizard when they are left; its base class keeps those choices, so
 * later pages can read what earlier ones set. From the generate page on there is no way back, and
 * the files are saved when the wizard is accepted, before it closes. The two Run functions wrap
 * this in a modal call, and the global one can also make the new key the global identity.
 */
#include "options/key_tools/key_gen_wizard.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QToolButton>

#include <cstring>

#include "foundation/files/path_macros.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/istring.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/settings/ssh2_global_config.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/environment/ui_texts.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/wrapped_text.h"
#include "options/key_tools/key_tool_messages.h"

namespace SSH2 {

namespace {

// The wizard's labels wrap their lines themselves.
QString MessageText(uint32_t code)
{
    VReportMessageParams message(code);
    return JoinWrappedLines(QString::fromLocal8Bit(message.GetTextNoNewline()));
}

// Text and FromEdit use the same local 8-bit encoding in opposite directions. They have to change
// together, or a path shown in a field would come back different.
QString Text(const VString& text)
{
    return QString::fromLocal8Bit(text.GetString());
}

// `kind` selects the sort of string made; the passphrase page asks for kStringSecure.
VString FromEdit(const QLineEdit* edit, int kind = kStringNormal)
{
    return VString(edit->text().toLocal8Bit().constData(), kind);
}

QLabel* WrappedLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// Through the buddy, the letter after & in the text becomes a shortcut that moves the focus to
// that widget.
QLabel* BuddyLabel(const QString& text, const char* name, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

KeyGenWizardPage::KeyGenWizardPage(KeyGenWizard* wizard) : QWizardPage(wizard), m_wizard(wizard)
{
    m_grid = new QGridLayout(this);
    m_grid->setObjectName("gridLayout");
    m_grid->setContentsMargins(11, 11, 11, 11);
    m_grid->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setObjectName("plabelIcon");
    icon->setPixmap(QPixmap(":/Resources/keys_128.png"));
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The icon takes rows 0 to 7 of column 0, so the derived pages place their widgets from column
    // 1 on.
    m_grid->addWidget(icon, 0, 0, 8, 1);
    m_grid->setColumnStretch(1, 1);
}

PageIntro::PageIntro(KeyGenWizard* wizard, const VReportMessageParams* intro) : KeyGenWizardPage(wizard)
{
    setObjectName("PageIntroClass");
    QString text;
    if (intro) {
        // The caller's message is const, so the text is fetched from a copy.
        VReportMessageParams copy(*intro);
        text = QString::fromLocal8Bit(copy.GetTextNoNewline());
    } else {
        text = MessageText(kMsgKeyGenIntro);
    }
    plabelIntroText = WrappedLabel(text, "plabelIntroText", this);
    plabelIntroText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_grid->addWidget(plabelIntroText, 0, 1, 8, 2);
}

PageKeyAlgorithm::PageKeyAlgorithm(KeyGenWizard* wizard) : KeyGenWizardPage(wizard)
{
    setObjectName("PageKeyAlgorithmClass");
    // Without a sink the key counts as a user key, here as in the other pages and in the choice of
    // pages.
    bool host = wizard->GetSink() && wizard->GetSink()->IsHostKey();
    plabelKeyTypeText = WrappedLabel(MessageText(host ? kMsgSelectHostKeyType : kMsgSelectPublicKeyType),
                                     "plabelKeyTypeText", this);
    pcomboAlgorithm = new QComboBox(this);
    pcomboAlgorithm->setObjectName("pcomboAlgorithm");
    m_grid->addWidget(plabelKeyTypeText, 0, 1, 1, 2);
    m_grid->addWidget(BuddyLabel("&Key type:", "plabelKey", pcomboAlgorithm, this), 1, 1);
    m_grid->addWidget(pcomboAlgorithm, 1, 2);
    m_grid->setRowStretch(7, 1);
}

// QWizard calls this each time the page is reached with Next. The flag keeps a second visit from
// adding the names again and from resetting the user's choice.
void PageKeyAlgorithm::initializePage()
{
    if (m_filled)
        return;
    m_filled = true;
    // The position in the box is the index of the type, which validatePage hands back to the
    // wizard. Sorting or filtering the box would select the wrong type.
    for (const VString& name : Wizard()->GetOfferedTypes())
        pcomboAlgorithm->addItem(Text(name));
    pcomboAlgorithm->setCurrentIndex(Wizard()->GetSelectedType());
}

bool PageKeyAlgorithm::validatePage()
{
    // The type is set first, then the length is reset to the default. Someone who goes back from
    // the length page and picks another type therefore does not carry the earlier length over.
    Wizard()->SetSelectedType(pcomboAlgorithm->currentIndex());
    Wizard()->SetKeyLength(256);  // ECDSA's type name follows the length
    Wizard()->SetKeyLength(Wizard()->DefaultKeyLength());
    return true;
}

PageComment::PageComment(KeyGenWizard* wizard) : KeyGenWizardPage(wizard)
{
    setObjectName("PageCommentClass");
    peditPassphrase1 = new QLineEdit(this);
    peditPassphrase1->setObjectName("peditPassphrase1");
    peditPassphrase1->setEchoMode(QLineEdit::Password);
    peditPassphrase2 = new QLineEdit(this);
    peditPassphrase2->setObjectName("peditPassphrase2");
    peditPassphrase2->setEchoMode(QLineEdit::Password);
    peditComment = new QLineEdit(Text(KeyGenWizardBase::MakeDefaultComment()), this);
    peditComment->setObjectName("peditComment");
    m_grid->addWidget(WrappedLabel("Enter a passphrase which protects your encrypted private key.  The passphrase is "
                                   "optional, but if it is not used, the private key will not be encrypted (not "
                                   "recommended).",
                                   "plabel", this),
                      0, 1, 1, 2);
    m_grid->addWidget(BuddyLabel("&Passphrase:", "plabelPassphrase", peditPassphrase1, this), 1, 1);
    m_grid->addWidget(peditPassphrase1, 1, 2);
    m_grid->addWidget(BuddyLabel("&Confirm Passphrase:", "plabelConfirmPassphrase", peditPassphrase2, this), 2, 1);
    m_grid->addWidget(peditPassphrase2, 2, 2);
    m_grid->addWidget(WrappedLabel("Enter a comment that will be displayed when you are asked for your passphrase. "
                                   "It will be stored with your key.",
                                   "plabel2", this),
                      3, 1, 1, 2);
    m_grid->addWidget(BuddyLabel("C&omment:", "plabelComment", peditComment, this), 4, 1);
    m_grid->addWidget(peditComment, 4, 2);
    m_grid->setRowStretch(7, 1);
}

// The fields still exist here, since QWidget deletes its children only after this body has run.
PageComment::~PageComment()
{
    ClearSensitiveLineEdit(peditPassphrase1);
    ClearSensitiveLineEdit(peditPassphrase2);
}

// Nothing reaches the wizard until the two entries pass the check. On failure both fields are
// emptied, as hidden text cannot be corrected by eye, and returning false keeps the page open.
bool PageComment::validatePage()
{
    VString passphrase = FromEdit(peditPassphrase1, kStringSecure);
    VString confirmation = FromEdit(peditPassphrase2, kStringSecure);
    if (!Wizard()->CheckPassphrases(passphrase, confirmation)) {
        peditPassphrase1->setFocus();
        ClearSensitiveLineEdit(peditPassphrase1);
        ClearSensitiveLineEdit(peditPassphrase2);
        return false;
    }
    Wizard()->SetPassphrase(passphrase);
    Wizard()->SetComment(FromEdit(peditComment));
    return true;
}

PageKeyLength::PageKeyLength(KeyGenWizard* wizard) : KeyGenWizardPage(wizard)
{
    setObjectName("PageKeyLengthClass");
    plabelMultiple64 = new QLabel("Must be a multiple of 64", this);
    plabelMultiple64->setObjectName("plabelMultiple64");
    plabelMultiple64->hide();
    plabelKeyLength = WrappedLabel(QString(), "plabelKeyLength", this);
    peditKeyLength = new QLineEdit("2048", this);
    peditKeyLength->setObjectName("peditKeyLength");
    // This only limits what can be typed, to whole numbers up to 99999. Whether a length suits the
    // key type is decided by ValidateKeyLength when the page is left.
    peditKeyLength->setValidator(new QIntValidator(0, 99999, peditKeyLength));
    peditKeyLength->selectAll();
    pcomboEcdsaKeyLength = new QComboBox(this);
    pcomboEcdsaKeyLength->setObjectName("pcomboEcdsaKeyLength");
    // These are the sizes of the NIST curves; 521 is correct and not a slip for 512. validatePage
    // parses the text itself, so the items must stay plain numbers.
    pcomboEcdsaKeyLength->addItems({"256", "384", "521"});
    pcomboEcdsaKeyLength->setCurrentIndex(0);
    plabelKeySizeExplanation =
        WrappedLabel("A lower number provides less security, takes less time to generate and authenticates faster. A "
                     "higher number provides greater security, takes more time to generate, and authenticates more "
                     "slowly.",
                     "plabelKeySizeExplanation", this);
    m_grid->addWidget(plabelKeyLength, 0, 1, 1, 3);
    m_grid->addWidget(BuddyLabel("&Key length in bits:", "plabel2", peditKeyLength, this), 1, 1);
    m_grid->addWidget(peditKeyLength, 1, 2);
    m_grid->addWidget(pcomboEcdsaKeyLength, 1, 3);
    m_grid->addWidget(plabelMultiple64, 2, 2);
    m_grid->addWidget(plabelKeySizeExplanation, 3, 1, 1, 3);
    m_grid->setRowStretch(7, 1);
}

// Runs on each arrival with Next, so the page follows the type chosen before it. ECDSA swaps the
// edit field for the list of curve sizes; DSA and Ed25519 keep the field but lock it, so it only
// displays the length.
void PageKeyLength::initializePage()
{
    KeyGenWizard* wizard = Wizard();
    const bool ecdsa = wizard->IsECDSA();
    peditKeyLength->setVisible(!ecdsa);
    peditKeyLength->setEnabled(!wizard->IsDSA() && !wizard->IsEd25519());
    plabelKeySizeExplanation->setVisible(wizard->IsRSA() || ecdsa);
    pcomboEcdsaKeyLength->setVisible(ecdsa);
    // Ed25519 is the last case of the chain, so a further key type without a test of its own would
    // get its text.
    uint32_t label = ecdsa ? kMsgLengthEcdsa : wizard->IsRSA() ? kMsgLengthRsa : wizard->IsDSA() ? kMsgLengthDsa
                                                                                                 : kMsgLengthEd25519;
    plabelKeyLength->setText(MessageText(label));
    if (!ecdsa)
        peditKeyLength->setText(QString::number(wizard->GetKeyLength()));
}

bool PageKeyLength::validatePage()
{
    KeyGenWizard* wizard = Wizard();
    bool ok = false;
    // The length comes from whichever control initializePage made visible. An empty field fails to
    // parse and goes to the check as 0, just like a typed 0.
    int bits = wizard->IsECDSA() ? pcomboEcdsaKeyLength->currentText().toInt(&ok)
                                 : peditKeyLength->text().toInt(&ok, 10);
    if (!ok)
        bits = 0;
    if (!wizard->ValidateKeyLength(bits)) {
        peditKeyLength->setFocus();
        return false;
    }
    wizard->SetKeyLength(bits);
    // The field is rewritten from the number, so "02048" turns into "2048".
    peditKeyLength->setText(QString::number(bits));
    return true;
}

PageKeyGenerate::PageKeyGenerate(KeyGenWizard* wizard) : KeyGenWizardPage(wizard)
{
    setObjectName("PageKeyGenerateClass");
    auto* text = WrappedLabel("The key is now being generated. This could take from a few seconds to several minutes "
                              "depending on the key length selected and the computer's processor speed.",
                              "plabel", this);
    pprogressbar = new QProgressBar(this);
    pprogressbar->setObjectName("pprogressbar");
    pprogressbar->setRange(0, kBarEnd);
    pprogressbar->setTextVisible(false);
    m_grid->addWidget(text, 0, 1);
    m_grid->addWidget(pprogressbar, 1, 1);
    m_grid->setRowStretch(7, 1);
    // One wizard run makes one key: no way back from here.
    setCommitPage(true);
}

// Emitting completeChanged makes QWizard ask again whether the page is complete and update its
// buttons. That update can turn Back on again, so Back is disabled after the signal and not before
// it.
void PageKeyGenerate::EnableNext(bool on)
{
    m_complete = on;
    emit completeChanged();
    if (QAbstractButton* back = wizard()->button(QWizard::BackButton))
        back->setEnabled(false);
}

void PageKeyGenerate::FocusNext()
{
    // QWizard shows the Commit button in place of Next on a commit page, so this is the button the
    // user sees as Next.
    if (QAbstractButton* next = wizard()->button(QWizard::CommitButton))
        next->setFocus();
}

KeyGenWizardBase* PageKeyGenerate::GetWizard() { return Wizard(); }

// QProgressBar ignores a value outside its range, so values have to lie between 0 and kBarEnd to
// move the bar.
void PageKeyGenerate::SetProgress(int value) { pprogressbar->setValue(value); }

PageFinish::PageFinish(KeyGenWizard* wizard, bool ssh1)
    : KeyGenWizardPage(wizard), m_ssh1(ssh1), m_hostKey(wizard->GetSink() && wizard->GetSink()->IsHostKey())
{
    setObjectName("PageFinishClass");
    plabelIntro = WrappedLabel(m_hostKey ? "Choose a folder and filename for the host key."
                                         : "Choose a directory and filename for the private key.",
                               "plabelIntro", this);
    // The three radio buttons share one parent, which makes them exclusive in Qt without a button
    // group.
    pradioFormatTarnwick = new QRadioButton("&Standard Public Key and Tarnwick Private Key format", this);
    pradioFormatTarnwick->setObjectName("pradioFormatTarnwick");
    pradioFormatTarnwick->setChecked(true);
    pradioFormatOpenSSHNew = new QRadioButton("&OpenSSH Key format (new)", this);
    pradioFormatOpenSSHNew->setObjectName("pradioFormatOpenSSHNew");
    pradioFormatOpenSSH = new QRadioButton("Op&enSSH Key format (legacy)", this);
    pradioFormatOpenSSH->setObjectName("pradioFormatOpenSSH");
    // Stays empty without a sink, and the user then has to supply a name before Accept lets the
    // wizard finish.
    VStringI defaultPath;
    if (wizard->GetSink())
        wizard->GetSink()->GetDefaultKeyFilePath(&defaultPath);
    peditPrivateKeyFilename = new QLineEdit(Text(defaultPath), this);
    peditPrivateKeyFilename->setObjectName("peditPrivateKeyFilename");
    plabelPrivateKey = BuddyLabel(m_hostKey ? "&Host key filename:" : "&Private key filename:", "plabelPrivateKey",
                                  peditPrivateKeyFilename, this);
    pbtnBrowse = new QToolButton(this);
    pbtnBrowse->setObjectName("pbtnBrowse");
    pbtnBrowse->setText("...");
    plabelPublicKey = new QLabel("Public key filename:", this);
    plabelPublicKey->setObjectName("plabelPublicKey");
    peditPublicKeyFilename = new QLineEdit(this);
    peditPublicKeyFilename->setObjectName("peditPublicKeyFilename");
    // The public name is not editable; it is always derived from the private one.
    peditPublicKeyFilename->setEnabled(false);
    plabelInstructions = WrappedLabel("After exiting the Wizard, upload the public key file to the appropriate folder "
                                      "on your SSH server.  See help or refer to your SSH server documentation for "
                                      "more information. ",
                                      "plabelInstructions", this);
    if (m_ssh1) {
        pradioFormatTarnwick->setEnabled(false);
        pradioFormatOpenSSH->setEnabled(false);
    }
    // For a host key the public name is only hidden. It is still kept up to date and passed on by
    // Accept.
    if (m_hostKey) {
        plabelPublicKey->hide();
        peditPublicKeyFilename->hide();
        plabelInstructions->hide();
    }
    m_grid->addWidget(plabelIntro, 0, 1, 1, 3);
    m_grid->addWidget(pradioFormatTarnwick, 1, 1, 1, 3);
    m_grid->addWidget(pradioFormatOpenSSHNew, 2, 1, 1, 3);
    m_grid->addWidget(pradioFormatOpenSSH, 3, 1, 1, 3);
    m_grid->addWidget(plabelPrivateKey, 4, 1, 1, 3);
    m_grid->addWidget(peditPrivateKeyFilename, 5, 1, 1, 2);
    m_grid->addWidget(pbtnBrowse, 5, 3);
    m_grid->addWidget(plabelPublicKey, 6, 1, 1, 3);
    m_grid->addWidget(peditPublicKeyFilename, 7, 1, 1, 2);
    m_grid->addWidget(plabelInstructions, 8, 1, 1, 3);
    m_grid->setRowStretch(9, 1);
    connect(peditPrivateKeyFilename, &QLineEdit::textChanged, this, &PageFinish::OnChangePrivateFilename);
    connect(pbtnBrowse, &QToolButton::clicked, this, &PageFinish::OnBrowse);
    // The default path was set before the signal was connected, so the public name has to be
    // filled once by hand.
    OnChangePrivateFilename();
}

// "mykey" gives "mykey.pub". An empty field gives just ".pub", which is never saved because Accept
// refuses an empty private name.
void PageFinish::OnChangePrivateFilename()
{
    peditPublicKeyFilename->setText(peditPrivateKeyFilename->text() + ".pub");
}

void PageFinish::OnBrowse()
{
    VString path = FromEdit(peditPrivateKeyFilename);
    if (!BrowsePrivateKeyFile(path))
        return;
    peditPrivateKeyFilename->setText(Text(path));
    peditPublicKeyFilename->setText(Text(path) + ".pub");
}

// `path` goes in as the suggestion and comes out as the choice; on Cancel it is left as it was, so
// the caller can keep its fields.
bool PageFinish::BrowsePrivateKeyFile(VString& path)
{
    // Macros are expanded only for the dialog's starting point. The field keeps the text as typed
    // unless a file is chosen, and then holds the chosen path.
    VString expanded = ExpandPathMacros(path, nullptr, nullptr, nullptr, 0);
    VReportMessageParams filter(kMsgAllFiles);
    filter.AddArgument("*.*");
    VString filterText = VString(filter.GetTextNoNewline()) + "|*.*||";
    VReportMessageParams title(m_hostKey ? kMsgSelectHostKeyFile : kMsgSelectIdentityFile);
    VFileDialog dialog(false, nullptr, title.GetTextNoNewline(), nullptr, nullptr, expanded.GetString(), 0x14,
                       filterText.GetString(), nullptr);
    if (dialog.DoModal() != kResultOk)
        return false;
    path = dialog.GetPathName();
    return true;
}

// Called through OnCurrentIdChanged once the page is showing. The key does not exist yet when the
// constructor runs, so what depends on it has to be done here.
void PageFinish::OnActivate()
{
    if (QAbstractButton* back = wizard()->button(QWizard::BackButton))
        back->setEnabled(false);
    // The legacy OpenSSH format has no form for Ed25519 keys, so that choice is taken away.
    if (Wizard()->GetKey() && strcmp(Wizard()->GetKey()->GetTypeName(), "ssh-ed25519") == 0)
        pradioFormatOpenSSH->hide();
}

// Returning false keeps the wizard open with the generated key still in it, so the user can
// correct the name and try again instead of generating anew.
bool PageFinish::Accept()
{
    if (peditPrivateKeyFilename->text().isEmpty()) {
        VReportMessageParams message(kMsgPrivateNameEmpty);
        VReportMessageBox(this, message, kBoxOk, nullptr);
        peditPrivateKeyFilename->setFocus();
        return false;
    }
    // The paths have to be set before SaveKeyFiles, which takes only the format and the SSH1 flag.
    Wizard()->SetPaths(FromEdit(peditPrivateKeyFilename), FromEdit(peditPublicKeyFilename));
    // The format of this program is the fallback when neither OpenSSH button is checked.
    int format = pradioFormatOpenSSH->isChecked()      ? kKeyFormatOpenSSHLegacy
                 : pradioFormatOpenSSHNew->isChecked() ? kKeyFormatOpenSSHNew
                                                       : kKeyFormatOwn;
    if (!Wizard()->SaveKeyFiles(format, m_ssh1)) {
        peditPrivateKeyFilename->setFocus();
        return false;
    }
    return true;
}

// The pages ask the wizard for its sink and offered types while they are being constructed, so
// they are created in the body, when KeyGenWizardBase is ready.
KeyGenWizard::KeyGenWizard(IKeyGenerationWizardSink* sink, const char* keyTypes, bool ssh1,
                           const VReportMessageParams* intro, QWidget* parent)
    : QWizard(parent), KeyGenWizardBase(sink, keyTypes)
{
    if (objectName().isEmpty())
        setObjectName("KeyGenWizardClass");
    resize(500, 380);
    setWindowTitle("Key Generation Wizard");
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::HaveHelpButton, false);
    setOption(QWizard::NoCancelButton, false);
    setOption(QWizard::NoDefaultButton, false);
    // Gives the button of the generate page the same label as on the other pages, so the commit
    // step looks like any other.
    setButtonText(QWizard::CommitButton, buttonText(QWizard::NextButton));
    addPage(new PageIntro(this, intro));
    // With a single offered type there is nothing to choose. The page's validatePage then does not
    // run either, so the length stays as the base class set it.
    if (GetOfferedTypes().size() > 1)
        addPage(new PageKeyAlgorithm(this));
    // A host key gets neither a passphrase nor a comment from the user.
    if (!sink || !sink->IsHostKey())
        addPage(new PageComment(this));
    // QWizard numbers pages in the order they are added, so the ids depend on the pages left out
    // and have to be stored. With all pages, length, generate and finish are 3, 4 and 5; for a
    // host key of a single type they are 1, 2 and 3.
    m_lengthId = addPage(new PageKeyLength(this));
    m_generate = new PageKeyGenerate(this);
    m_generateId = addPage(m_generate);
    m_finish = new PageFinish(this, ssh1);
    m_finishId = addPage(m_finish);
    connect(this, &QWizard::currentIdChanged, this, &KeyGenWizard::OnCurrentIdChanged);
}

void KeyGenWizard::OnCurrentIdChanged(int id)
{
    // QWizard reports -1 when there is no current page.
    if (id < 0)
        return;
    if (auto* page = qobject_cast<KeyGenWizardPage*>(currentPage()))
        page->OnActivate();
}

// Runs when Finish is pressed. The files are saved before the base class closes the dialog,
// because a failed save must leave the user on the page.
void KeyGenWizard::accept()
{
    if (currentId() == m_finishId && !m_finish->Accept())
        return;
    QWizard::accept();
}

int KeyGenWizard::DoModal()
{
    if (exec() == QDialog::Accepted)
        return kKeyGenWizardFinished;
    // Reached from whichever page the dialog was dismissed on, and before the wizard itself is
    // destroyed by the caller.
    m_generate->Cancel();
    return kResultCancel;
}

// Both path arguments may be null. On anything but a finished run they are left untouched and the
// sink is not told.
int RunKeyGenWizard(IKeyGenerationWizardSink* sink, const char* keyTypes, IString* publicPath, IString* privatePath,
                    bool ssh1, const VReportMessageParams* intro, QWidget* parent)
{
    KeyGenWizard wizard(sink, keyTypes, ssh1, intro, parent);
    int result = wizard.DoModal();
    if (result != kKeyGenWizardFinished)
        return kResultCancel;
    if (publicPath)
        VStringI(wizard.GetPublicPath()).CopyTo(publicPath);
    if (privatePath)
        VStringI(wizard.GetPrivatePath()).CopyTo(privatePath);
    // Comes last, so the files are saved and the paths handed out by the time the sink hears of
    // the key.
    if (sink)
        sink->OnKeyGenerated();
    return result;
}

int RunGlobalKeyGenerationWizard(IKeyGenerationWizardSink* sink, QWidget* parent)
{
    VUnknownPointer<IKeyGenerationWizardSink> held;
    if (sink) {
        // `held` gives up one reference when it goes out of scope. The caller's sink therefore
        // gets an extra one first: a count of 1 rises to 2 and ends at 1 again. The new sink below
        // has no other owner and goes away with `held`.
        sink->AddRef();
        held = VUnknownPointer<IKeyGenerationWizardSink>(sink);
    } else {
        held = VUnknownPointer<IKeyGenerationWizardSink>(new KeyGenWizardSink());
    }
    VString types = BuildAlgorithmNameList(&SSH::GetHostKeyProtocolName, false);
    VStringI publicPath;
    VStringI privatePath;
    int result = RunKeyGenWizard(held.Get(), types.GetString(), &publicPath, &privatePath, false, nullptr, parent);
    if (result != kKeyGenWizardFinished)
        return result;
    VReportMessageParams question(kMsgUseAsGlobalKey);
    // The key files are already saved at this point, so No changes nothing but the global setting,
    // and the result still says finished.
    if (VReportMessageBox(parent, question, kBoxYesNo, nullptr) == kResultYes) {
        GetSSH2GlobalConfig()->SetIdentityFilename(privatePath.GetString());
        // Setting the name changes the configuration object; this call is what saves it.
        SaveSSH2GlobalConfig();
    }
    return result;
}

}  // namespace SSH2
