/*
 * Builds the passphrase windows and ties them to the OK rules of their base classes. The
 * constructors lay out the controls, connect them and then call the choice handler once, so the
 * first enabled state comes from the same code as later ones. OK goes to the base's OnOK, which
 * comes back through the overrides for the chosen radio button, the typed text and the field to
 * focus. Typed text stays in the edits until the destructors pass them to ClearSensitiveLineEdit.
 * One further window only warns and shows the configuration folder.
 */
#include "options/passphrase/passphrase_dialogs.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

#include "config/model/product_identity.h"
#include "config/model/sibling_programs.h"
#include "foundation/text/qstring_convert.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/environment/ui_texts.h"

// Outside every namespace, as the resource compiler's initialiser needs.
static void InitPassphraseBannerResources() { Q_INIT_RESOURCE(passphrase_banners); }

namespace {

const char kGreen[] = "QProgressBar::chunk {border:1px solid silver; background-color: #00C000;}";
const char kYellow[] = "QProgressBar::chunk {border:1px solid silver; background-color: #FFFF00;}";
const char kGray[] = "QProgressBar::chunk {border:1px solid silver; background-color: light gray;}";

// The function-local static runs the registration on the first call only. It has to come before
// any ":/" banner path is loaded, or the picture may not be found.
void InitBannerResources()
{
    static bool done = [] {
        InitPassphraseBannerResources();
        return true;
    }();
    (void)done;
}

// A stored id of 0 or more wins, a negative one means there is none: stored 6 gives 6, stored -1
// gives GetProductId().
int BannerProduct()
{
    int stored = GetStoredProductId();
    return stored >= 0 ? stored : GetProductId();
}

QLabel* Banner(QWidget* parent, const char* name, const char* path)
{
    // Every banner label is made here, so the resources are registered before the first pixmap is
    // loaded, and also before the constructor below opens the left picture as an image.
    InitBannerResources();
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(QPixmap(QString::fromLatin1(path)));
    label->setMaximumHeight(55);
    return label;
}

// The parent owns the label, as it does the widgets of the helpers below; callers keep plain
// pointers and delete nothing.
QLabel* Label(QWidget* parent, const char* name, const QString& text, bool wrap = false)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(wrap);
    return label;
}

QLineEdit* PasswordEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // Only the display is masked; text() still gives the typed characters, which Read relies on.
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QRadioButton* Radio(QWidget* parent, const char* name, const char* text)
{
    auto* radio = new QRadioButton(QString::fromUtf8(text), parent);
    radio->setObjectName(name);
    return radio;
}

QProgressBar* Gauge(QWidget* parent, const char* name)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setOrientation(Qt::Vertical);
    bar->setTextVisible(false);
    // The values set later are plain percentages of the bar's height.
    bar->setRange(0, 100);
    return bar;
}

QDialogButtonBox* Buttons(QWidget* parent, const char* name, QDialogButtonBox::StandardButtons which)
{
    auto* box = new QDialogButtonBox(which, parent);
    box->setObjectName(name);
    return box;
}

void Read(QLineEdit* edit, VUnicodeString& out)
{
    // Marked secure before the text goes in, so the result does not depend on the caller having
    // done it.
    out.MakeSecure();
    AssignVUnicodeStringFromQString(out, edit->text());
}

void Pair(QGridLayout* grid, int row, QLabel* label, QLineEdit* edit)
{
    // Without a buddy the "&" letter in the label's text would be no shortcut; with it, Alt and
    // the letter move the focus to the edit.
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
}

}  // namespace

CreatePassphraseDialog::CreatePassphraseDialog(bool configurationExisted, QWidget* parent)
    : CreatePassphraseDialogBase(configurationExisted, parent)
{
    setObjectName("CreatePassphraseDialog");
    setWindowTitle(PassphraseMessageText(0x6138003A));
    // With both clients installed the texts that speak for both are used, whatever the product;
    // the banner still follows the product alone.
    const bool both = AreBothClientsInstalled();
    const int product = BannerProduct();
    PassphraseBanners banners = GetPassphraseBanners(product);

    auto* outer = new QVBoxLayout(this);
    auto* bannerRow = new QHBoxLayout;
    bannerRow->setSpacing(0);
    QLabel* left = Banner(this, "plabelBannerLeft", banners.left);
    QLabel* right = Banner(this, "plabelBannerRight", banners.right);
    // The right picture is stretched over the width the left one leaves free, so a wider dialog
    // shows no gap.
    right->setScaledContents(true);
    QImage leftImage(QString::fromLatin1(banners.left));
    // The pixel read below is in the second row, so the image must be at least 1 wide and 2 high.
    // A picture that failed to load has size 0 by 0 and is skipped here too.
    if (leftImage.width() > 0 && leftImage.height() > 1) {
        // One colour from the left picture's edge lies behind both labels, so space that a picture
        // does not cover blends in.
        QString fill = QString("background-color: %1;").arg(QColor(leftImage.pixel(0, 1)).name());
        left->setStyleSheet(fill);
        right->setStyleSheet(fill);
    }
    right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bannerRow->addWidget(left);
    bannerRow->addWidget(right, 1);
    outer->setContentsMargins(0, 0, 0, 9);
    outer->addLayout(bannerRow);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(9, 0, 9, 0);
    // The running row places each line below the one before, so a new line goes in by adding its
    // call at the right point, with no renumbering.
    int row = 0;
    grid->addWidget(Label(this, "plabelPrompt", PassphraseMessageText(both ? 0x6138003C : 0x6138003B), true), row++,
                    0, 1, 2);
    grid->addWidget(Label(this, "pLabelEncryptPrompt",
                          "Encrypt sensitive data (saved passwords, logon actions, etc.):"),
                    row++, 0, 1, 2);
    m_with = Radio(this, "pbtnCreatePassphrase", "&With a configuration passphrase");
    grid->addWidget(m_with, row++, 0, 1, 2);
    grid->addWidget(Label(this, "label_4", "(Recommended for increased security)"), row++, 0, 1, 2);
    grid->addWidget(Label(this, "plabelWithPassphraseWarning", PassphraseMessageText(both ? 0x61380052 : 0x61380051),
                          true),
                    row++, 0, 1, 2);
    m_passphraseLabel = Label(this, "plabelPassphrase", "&Passphrase: ");
    m_passphrase = PasswordEdit(this, "peditPassphrase");
    Pair(grid, row++, m_passphraseLabel, m_passphrase);
    m_confirmLabel = Label(this, "plabelConfirmPassphrase", "Con&firm: ");
    m_confirm = PasswordEdit(this, "peditConfirmPassphrase");
    Pair(grid, row++, m_confirmLabel, m_confirm);
    m_without = Radio(this, "pbtnNoPassphrase", "With&out a configuration passphrase");
    grid->addWidget(m_without, row++, 0, 1, 2);
    grid->addWidget(Label(this, "label_5", "(Recommended for convenience)"), row++, 0, 1, 2);
    // Having both clients is tested first: product 6 gives 0x61380041 on its own but 0x61380042
    // when both are installed. Product 9 gives 0x61380043, any other 0x61380040.
    uint32_t withoutText = both ? 0x61380042 : product == 6 ? 0x61380041 : product == 9 ? 0x61380043 : 0x61380040;
    grid->addWidget(Label(this, "plabelWithoutPassphraseWarning", PassphraseMessageText(withoutText), true), row++,
                    0, 1, 2);
    grid->setColumnStretch(1, 1);

    m_security = Gauge(this, "pbarSecurity");
    m_convenience = Gauge(this, "pbarConvenience");
    auto* gauges = new QGridLayout;
    gauges->addWidget(m_security, 0, 0, Qt::AlignHCenter);
    gauges->addWidget(m_convenience, 0, 1, Qt::AlignHCenter);
    gauges->addWidget(Label(this, "label_2", "Security"), 1, 0, Qt::AlignHCenter);
    gauges->addWidget(Label(this, "label_3", "Convenience"), 1, 1, Qt::AlignHCenter);
    gauges->setRowStretch(0, 1);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 9, 0);
    body->addLayout(grid, 1);
    body->addLayout(gauges);
    outer->addLayout(body);
    m_buttons = Buttons(this, "pbtnOkCancel", QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_buttons->setContentsMargins(9, 0, 9, 0);
    outer->addWidget(m_buttons);
    setMinimumWidth(560);

    // Both clear at first: the choice is the user's.
    m_with->setAutoExclusive(false);
    m_without->setAutoExclusive(false);
    // OK stays disabled until OnPassphraseChoiceClicked finds one of the buttons checked.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CreatePassphraseDialog::OnOK);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // While the buttons are not exclusive, Qt does not clear the other one, so each handler does
    // so itself before the state is worked out. Otherwise both could be checked at once.
    connect(m_with, &QRadioButton::clicked, this, [this] {
        m_without->setChecked(false);
        OnPassphraseChoiceClicked();
    });
    connect(m_without, &QRadioButton::clicked, this, [this] {
        m_with->setChecked(false);
        OnPassphraseChoiceClicked();
    });
    // Neither button is checked yet, so this disables the four passphrase controls, sets both
    // gauges to their neutral look and leaves OK disabled.
    OnPassphraseChoiceClicked();
}

CreatePassphraseDialog::~CreatePassphraseDialog()
{
    // The child edits still exist here; the base destructors delete them after this body has run.
    ClearSensitiveLineEdit(m_passphrase);
    ClearSensitiveLineEdit(m_confirm);
}

// Works everything out from the two buttons and keeps no state of its own, so it may be called at
// any time.
void CreatePassphraseDialog::OnPassphraseChoiceClicked()
{
    const bool with = m_with->isChecked();
    const bool without = m_without->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_passphraseLabel), static_cast<QWidget*>(m_passphrase),
                       static_cast<QWidget*>(m_confirmLabel), static_cast<QWidget*>(m_confirm)})
        w->setEnabled(with);
    // The two choices mirror each other: 90 for security and 35 for convenience with a passphrase,
    // 35 and 90 without.
    if (with) {
        m_security->setValue(90);
        m_security->setStyleSheet(kGreen);
        m_convenience->setValue(35);
        m_convenience->setStyleSheet(kYellow);
    } else if (without) {
        m_security->setValue(35);
        m_security->setStyleSheet(kYellow);
        m_convenience->setValue(90);
        m_convenience->setStyleSheet(kGreen);
    } else {
        // No choice yet: both bars are full in the neutral style, so neither side looks better.
        m_security->setValue(100);
        m_security->setStyleSheet(kGray);
        m_convenience->setValue(100);
        m_convenience->setStyleSheet(kGray);
    }
    if (with || without) {
        // After the first choice exclusivity is turned on for good. A second click on the checked
        // button can then no longer clear it, so one of the two stays chosen and OK need not be
        // disabled again.
        m_with->setAutoExclusive(true);
        m_without->setAutoExclusive(true);
        m_buttons->button(QDialogButtonBox::Ok)->setEnabled(true);
    }
}

// False stands for "with" only because OK is disabled while neither button is checked.
bool CreatePassphraseDialog::GetPassphraseChoice() { return m_without->isChecked(); }

void CreatePassphraseDialog::ReadFields(VUnicodeString& passphrase, VUnicodeString& confirmation)
{
    // Both edits are read even when the user goes without; Check then drops the texts.
    Read(m_passphrase, passphrase);
    Read(m_confirm, confirmation);
}

void CreatePassphraseDialog::FocusPassphrase() { m_passphrase->setFocus(); }

void CreatePassphraseDialog::showEvent(QShowEvent* event)
{
    CreatePassphraseDialogBase::showEvent(event);
    // A dialog can be shown more than once, for instance after being hidden; the flag keeps the
    // warning to the first time. It is set before the call is queued, so a second show event
    // cannot queue another.
    if (!m_warned && ConfigurationExisted()) {
        m_warned = true;
        // Queued, because a modal box opened inside the show event would hold that event up before
        // the dialog is on the screen. With `this` as the context, the call is dropped if the
        // dialog is destroyed first.
        QMetaObject::invokeMethod(this, [this] {
            CreatePassphraseWarningDialog warning(this);
            warning.DoModal();
        }, Qt::QueuedConnection);
    }
}

CreatePassphraseWarningDialog::CreatePassphraseWarningDialog(QWidget* parent) : VDialog(parent)
{
    setObjectName("CreatePassphraseWarningDialog");
    setWindowTitle(QCoreApplication::applicationName());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label(this, "plblWarning", PassphraseMessageText(0x61380062), true));
    layout->addWidget(Label(this, "plblConfigPathPrompt", "Here is the location of your configuration folder:"));
    auto* path = new QLineEdit(this);
    path->setObjectName("peditConfigPath");
    // Read-only, frameless and in the window's colour, the edit looks like a label, yet a long
    // path can be scrolled, selected and copied.
    path->setReadOnly(true);
    path->setFrame(false);
    QPalette palette = path->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    path->setPalette(palette);
    QSettings settings(kOrganizationName, QCoreApplication::applicationName());
    // A missing entry gives an empty text, and the box is shown all the same.
    path->setText(settings.value("Config Path").toString());
    // setText leaves the cursor at the end; moving it back shows the beginning of a path too long
    // for the field.
    path->setCursorPosition(0);
    layout->addWidget(path);
    auto* box = Buttons(this, "pbtnbox", QDialogButtonBox::Ok);
    box->setCenterButtons(true);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &VDialog::OnOK);
    // Otherwise the path edit, created earlier, would be first in line for the focus.
    box->button(QDialogButtonBox::Ok)->setFocus();
    setMinimumWidth(520);
}

EnterPassphraseDialog::EnterPassphraseDialog(const char* checkValue, QWidget* parent)
    : EnterPassphraseDialogBase(checkValue, parent)
{
    setObjectName("EnterPassphraseDialog");
    setWindowTitle("Enter Passphrase");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 9);
    outer->addWidget(Banner(this, "plabelBanner", GetPassphraseBanners(BannerProduct()).single));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(9, 0, 9, 0);
    m_enter = Radio(this, "pbtnEnterPassphrase", "&Enter passphrase");
    // Checked from the start, unlike in the create dialog. Radio buttons with the same parent
    // exclude each other by default, so no button group is needed.
    m_enter->setChecked(true);
    m_passphrase = PasswordEdit(this, "peditPassphrase");
    m_without = Radio(this, "pbtnNoPassphrase", "&Continue without entering a passphrase");
    // Trimmed so that white space around the message does not separate it from the parentheses
    // added below.
    QString warning = PassphraseMessageText(0x61380048).trimmed();
    auto* change = new QPushButton("Change &Passphrase...", this);
    change->setObjectName("pbtnChangePassphrase");
    m_buttons = Buttons(this, "pbtnbox", QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    grid->addWidget(m_enter, 0, 0, 1, 2);
    grid->addWidget(m_passphrase, 1, 1);
    grid->addWidget(m_without, 2, 0, 1, 2);
    grid->addWidget(Label(this, "plabelWarning", "(" + warning + ")", true), 3, 1);
    // The empty first column indents the field and the warning beneath the radio buttons, which
    // span both columns.
    grid->setColumnMinimumWidth(0, 20);
    outer->addLayout(grid);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(9, 0, 9, 0);
    bottom->addWidget(change);
    bottom->addStretch(1);
    bottom->addWidget(m_buttons);
    outer->addLayout(bottom);
    // The default tab order is the order of creation. This one goes through both choices first,
    // then the field, the OK and Cancel box and last the change button.
    setTabOrder(m_enter, m_without);
    setTabOrder(m_without, m_passphrase);
    setTabOrder(m_passphrase, m_buttons);
    setTabOrder(m_buttons, change);
    m_passphrase->setFocus();

    connect(m_buttons, &QDialogButtonBox::accepted, this, &EnterPassphraseDialog::OnOK);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_enter, &QRadioButton::clicked, this, &EnterPassphraseDialog::OnPassphraseChoiceClicked);
    connect(m_without, &QRadioButton::clicked, this, &EnterPassphraseDialog::OnPassphraseChoiceClicked);
    // textEdited comes only from the user's typing. Code that sets the text itself would have to
    // call OnPassphraseChanged to bring OK up to date.
    connect(m_passphrase, &QLineEdit::textEdited, this, &EnterPassphraseDialog::OnPassphraseChanged);
    connect(change, &QPushButton::clicked, this, &EnterPassphraseDialog::OnChangePassphrase);
    OnPassphraseChoiceClicked();
}

EnterPassphraseDialog::~EnterPassphraseDialog() { ClearSensitiveLineEdit(m_passphrase); }

void EnterPassphraseDialog::OnPassphraseChoiceClicked()
{
    m_passphrase->setEnabled(m_enter->isChecked());
    // The OK rule depends on the choice as well as on the text: with an empty field, switching to
    // "continue without" enables OK and switching back disables it.
    OnPassphraseChanged();
}

void EnterPassphraseDialog::OnPassphraseChanged()
{
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(CanAccept(m_without->isChecked(), m_passphrase->text().isEmpty()));
}

void EnterPassphraseDialog::OnChangePassphrase()
{
    // Leaves without reading or checking the field. The flag is set before EndDialog, so it
    // already holds when the caller gets control, and result 2 differs from the 1 of an accepted
    // OK.
    m_changeRequested = true;
    EndDialog(2);
}

// True means going on without, the sense that EnterPassphraseDialogBase::Check expects. The import
// dialog answers the other way round.
bool EnterPassphraseDialog::GetPassphraseChoice() { return m_without->isChecked(); }

void EnterPassphraseDialog::ReadField(VUnicodeString& passphrase) { Read(m_passphrase, passphrase); }

void EnterPassphraseDialog::FocusPassphrase() { m_passphrase->setFocus(); }

ChangeConfigPassphraseDialog::ChangeConfigPassphraseDialog(const char* checkValue)
    : ChangeConfigPassphraseDialogBase(checkValue, nullptr)
{
    setObjectName("ChangeConfigPassphraseDialog");
    setWindowTitle("Change or Reset Passphrase");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 9);
    outer->addWidget(Banner(this, "plabelBanner", GetPassphraseBanners(BannerProduct()).single));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(9, 0, 9, 0);
    grid->setColumnMinimumWidth(0, 20);
    int row = 0;
    // The index is the button's place in m_radios, which the handlers below use: 0 change, 1
    // remove, 2 reset. The buttons span all three columns.
    auto addRadio = [&](int index, const char* name, const char* text) {
        m_radios[index] = Radio(this, name, text);
        grid->addWidget(m_radios[index], row++, 0, 1, 3);
    };
    auto addPair = [&](QLabel*& label, QLineEdit*& edit, const char* labelName, const char* editName,
                       const char* text) {
        label = Label(this, labelName, text);
        edit = PasswordEdit(this, editName);
        label->setBuddy(edit);
        // Label and edit share a row, so only the second call moves `row` on.
        grid->addWidget(label, row, 1);
        grid->addWidget(edit, row++, 2);
    };
    auto addNote = [&](const char* name, const char* text) {
        grid->addWidget(Label(this, name, text, true), row++, 1, 1, 2);
    };
    addRadio(0, "pradioChangePassphrase", "&Change passphrase");
    addPair(m_changeLabels[0], m_changeEdits[0], "plabelChangePassphraseOld", "peditChangePassphraseOld", "&Old:");
    addPair(m_changeLabels[1], m_changeEdits[1], "plabelChangePassphraseNew", "peditChangePassphraseNew", "&New:");
    addPair(m_changeLabels[2], m_changeEdits[2], "plabelChangePassphraseConfirm", "peditChangePassphraseConfirm",
            "Con&firm:");
    addRadio(1, "pradioRemovePassphrase", "Remo&ve passphrase");
    addNote("label_6", "(Recommended only if you do not save passwords or other sensitive data.)");
    addPair(m_removeLabel, m_removeOld, "plabelRemovePassphraseOld", "peditRemovePassphraseOld", "Ol&d:");
    addRadio(2, "pradioResetPassphrase", "&Reset passphrase");
    addNote("label_8", "(ALL stored sensitive data, such as passwords, will be deleted)");
    addPair(m_resetLabels[0], m_resetEdits[0], "plabelResetPassphraseNew", "peditResetPassphraseNew",
            "&Passphrase:");
    addPair(m_resetLabels[1], m_resetEdits[1], "plabelResetPassphraseConfirm", "peditResetPassphraseConfirm",
            "Confir&m:");
    grid->setColumnStretch(2, 1);
    outer->addLayout(grid);
    QDialogButtonBox* buttons = Buttons(this, "pbtnbox", QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setContentsMargins(9, 0, 9, 0);
    outer->addWidget(buttons);
    m_radios[0]->setChecked(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &ChangeConfigPassphraseDialog::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // setChecked does not emit clicked, so the check above enables nothing by itself; the direct
    // call after this loop does that.
    for (QRadioButton* radio : m_radios)
        connect(radio, &QRadioButton::clicked, this, &ChangeConfigPassphraseDialog::OnPassphraseRadioClicked);
    OnPassphraseRadioClicked();
    m_changeEdits[0]->setFocus();
}

ChangeConfigPassphraseDialog::~ChangeConfigPassphraseDialog()
{
    // All six edits are cleared, not just those of the chosen part, because text typed under one
    // choice stays in its edits when another is chosen.
    for (QLineEdit* edit : m_changeEdits)
        ClearSensitiveLineEdit(edit);
    ClearSensitiveLineEdit(m_removeOld);
    for (QLineEdit* edit : m_resetEdits)
        ClearSensitiveLineEdit(edit);
}

void ChangeConfigPassphraseDialog::OnPassphraseRadioClicked()
{
    const bool change = m_radios[0]->isChecked(), remove = m_radios[1]->isChecked(),
               reset = m_radios[2]->isChecked();
    // Three pairs here for old, new and confirmation; the reset part below has two, as it asks for
    // no old passphrase. Disabled edits keep their text, which is shown again when the user
    // switches back.
    for (int i = 0; i < 3; ++i) {
        m_changeLabels[i]->setEnabled(change);
        m_changeEdits[i]->setEnabled(change);
    }
    m_removeLabel->setEnabled(remove);
    m_removeOld->setEnabled(remove);
    for (int i = 0; i < 2; ++i) {
        m_resetLabels[i]->setEnabled(reset);
        m_resetEdits[i]->setEnabled(reset);
    }
}

int ChangeConfigPassphraseDialog::GetPassphraseChoice()
{
    if (m_radios[0]->isChecked())
        return kChange;
    // One button is checked from the constructor on and the three exclude each other, so what is
    // neither change nor remove is reset.
    return m_radios[1]->isChecked() ? kRemove : kReset;
}

void ChangeConfigPassphraseDialog::ReadFields(int choice, VUnicodeString& oldPassphrase,
                                              VUnicodeString& newPassphrase, VUnicodeString& confirmation)
{
    // Writes only the strings the choice has fields for: remove fills the old passphrase alone,
    // reset the new one and its confirmation. The rest are left as the caller made them.
    if (choice == kChange) {
        Read(m_changeEdits[0], oldPassphrase);
        Read(m_changeEdits[1], newPassphrase);
        Read(m_changeEdits[2], confirmation);
    } else if (choice == kRemove) {
        Read(m_removeOld, oldPassphrase);
    } else {
        Read(m_resetEdits[0], newPassphrase);
        Read(m_resetEdits[1], confirmation);
    }
}

void ChangeConfigPassphraseDialog::FocusField(int choice, Field field)
{
    // The same field name leads to different edits. New passphrases that differ send the focus to
    // m_resetEdits[0] under reset and to m_changeEdits[1] under change. Reset does not ask for
    // kOldField, as Check skips the old passphrase there.
    if (field == kOldField)
        (choice == kRemove ? m_removeOld : m_changeEdits[0])->setFocus();
    else if (field == kNewField)
        (choice == kReset ? m_resetEdits[0] : m_changeEdits[1])->setFocus();
}

ImportSettingsPassphraseDialog::ImportSettingsPassphraseDialog(const char* importedCheck, QWidget* parent)
    : ImportSettingsPassphraseDialogBase(importedCheck, parent)
{
    setObjectName("ImportSettingsPassphraseDialog");
    setWindowTitle("Passphrases Do Not Match");
    // Replaces the window's whole set of flags. Changing flags hides a window that is already
    // visible, so this belongs in the constructor, before the dialog is shown.
    setWindowFlags(Qt::WindowFlags(0x02003001));
    auto* layout = new QGridLayout(this);
    layout->setColumnMinimumWidth(0, 20);
    layout->addWidget(Label(this, "plabelWarning", PassphraseMessageText(0x61380050).trimmed(), true), 0, 0, 1, 3);
    m_enter = Radio(this, "pbtnEnterPassphrase", "&Enter passphrase");
    m_enter->setChecked(true);
    layout->addWidget(m_enter, 1, 0, 1, 3);
    QLabel* label = Label(this, "plabelPassphrase", "Passphrase:");
    m_passphrase = PasswordEdit(this, "peditPassphrase");
    label->setBuddy(m_passphrase);
    layout->addWidget(label, 2, 1);
    layout->addWidget(m_passphrase, 2, 2);
    m_without = Radio(this, "pbtnNoPassphrase", "&Continue without entering a passphrase");
    layout->addWidget(m_without, 3, 0, 1, 3);
    m_buttons = Buttons(this, "pbtnbox", QDialogButtonBox::Ok);
    layout->addWidget(m_buttons, 4, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    setMinimumWidth(420);
    setTabOrder(m_enter, m_without);
    setTabOrder(m_without, m_passphrase);
    setTabOrder(m_passphrase, m_buttons);
    m_passphrase->setFocus();
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ImportSettingsPassphraseDialog::OnOK);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_enter, &QRadioButton::clicked, this, &ImportSettingsPassphraseDialog::OnPassphraseChoiceClicked);
    connect(m_without, &QRadioButton::clicked, this, &ImportSettingsPassphraseDialog::OnPassphraseChoiceClicked);
    connect(m_passphrase, &QLineEdit::textEdited, this, &ImportSettingsPassphraseDialog::OnPassphraseChanged);
    // With "enter" checked and the field empty, this enables the field and disables OK.
    OnPassphraseChoiceClicked();
}

ImportSettingsPassphraseDialog::~ImportSettingsPassphraseDialog() { ClearSensitiveLineEdit(m_passphrase); }

void ImportSettingsPassphraseDialog::OnPassphraseChoiceClicked()
{
    m_passphrase->setEnabled(m_enter->isChecked());
    OnPassphraseChanged();
}

void ImportSettingsPassphraseDialog::OnPassphraseChanged()
{
    // The same rule as in EnterPassphraseDialog, called by its class name because this dialog does
    // not derive from that base.
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(EnterPassphraseDialogBase::CanAccept(m_without->isChecked(), m_passphrase->text().isEmpty()));
}

// True means a passphrase is entered, since Check passes the value on to Keep as `use`. Answering
// with m_without instead would discard the typed text and accept without testing it.
bool ImportSettingsPassphraseDialog::GetPassphraseChoice() { return m_enter->isChecked(); }

void ImportSettingsPassphraseDialog::ReadField(VUnicodeString& passphrase) { Read(m_passphrase, passphrase); }

void ImportSettingsPassphraseDialog::FocusPassphrase() { m_passphrase->setFocus(); }
