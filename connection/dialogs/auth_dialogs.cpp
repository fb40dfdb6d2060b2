/*
 * Builds the forms that ask for a user name, password, passphrase or keyboard-interactive answers,
 * and the prompts for a failed method or a new host key. A constructor lays out its widgets and
 * presets them from its arguments; the buttons then end the dialog with kResultOk or
 * kResultCancel, and the caller reads the fields through the getters. Where a form has a
 * SkipPressed flag, Skip also ends with kResultCancel, so the flag must be checked to tell it from
 * Cancel. Forms that take secrets empty those fields in their destructors, so the getters have to
 * be called while the dialog object still exists.
 */
#include "connection/dialogs/auth_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "foundation/reports/report_message.h"
#include "widgets/environment/ui_texts.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/wrapped_text.h"

// There is no skip flag here, because the form has no Cancel button to confuse it with: kResultOk
// asks for another try and kResultCancel gives the method up. With showSkip false, OK is the one
// button shown.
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
    // OK comes first in the tab order although Skip stands to its left.
    setTabOrder(okButton, skipButton);
    connect(okButton, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(skipButton, &QPushButton::clicked, this, [this] { EndDialog(kResultCancel); });
}

// Works only through the pure virtual operations, so it has to run from the derived constructor's
// body once the widgets exist. From the base constructor the overrides could not be reached yet.
void PasswordDialogBase::Initialise()
{
    QString host = ToQString(m_options.hostName);
    SetPromptText(QString("%1 requires a password.  Please enter a password now.").arg(host));
    SetUserNameText(ToQString(m_options.userName), m_options.userNameEditable);
    ShowSave(m_options.saveShown, m_options.saveChecked);
    ShowSkip(m_options.skipShown);
    // The cursor starts in the first field that still needs typing: with the user name "alice"
    // preset it goes to the password, with an empty name to the user name.
    FocusPassword(!m_options.userName.IsEmpty());
}

// The flag is set before Reject ends the dialog, so whoever sees the cancel result can already
// read SkipPressed as true. A plain Cancel leaves it false.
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
    // A label's & shortcut acts on its buddy, so without this line the shortcut would not move the
    // cursor to the field.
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
    // The button column stands beside the whole form: it starts at row 0 and spans the four rows
    // of prompt, user name, password and save box.
    grid->addLayout(side, 0, 2, 4, 1);
    setTabOrder(userNameEdit, passwordEdit);
    setTabOrder(passwordEdit, saveBox);
    setTabOrder(saveBox, box);
    setTabOrder(box, skipButton);

    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, [this] { EndDialog(kResultCancel); });
    connect(skipButton, &QPushButton::clicked, this, [this] { OnSkipMethod(); });
    // Must stay last: it sets text, visibility and focus on the widgets created above, whose
    // pointers are uninitialised before that. The virtual calls it makes reach this class's
    // overrides, since the base parts are already constructed.
    Initialise();
}

// The field is a child widget, which Qt deletes in the base class destructor. That runs after this
// body, so the pointer is still valid here.
PasswordDialog::~PasswordDialog() { ClearSensitiveLineEdit(passwordEdit); }

VString PasswordDialog::GetUserName() const
{
    VString name;
    VStringFromQString(name, userNameEdit->text());
    return name;
}

// The text is converted with kStringSecure, unlike the user name, because it is a secret. The
// dialog's own copy stays in the field until the destructor empties it.
VString PasswordDialog::GetPassword() const
{
    VString password;
    VStringFromQString(password, passwordEdit->text(), kStringSecure);
    return password;
}

// Read after the dialog closed, when no child of it is visible any more.
bool PasswordDialog::IsSaveChecked() const { return !saveBox->isHidden() && saveBox->isChecked(); }

void PasswordDialog::SetPromptText(const QString& text) { prompt->setText(text); }

// A field that is not editable is disabled but keeps its text, so GetUserName still returns the
// preset name.
void PasswordDialog::SetUserNameText(const QString& text, bool editable)
{
    userNameEdit->setText(text);
    userNameEdit->setEnabled(editable);
}

// A box that is not shown is also unchecked: shown false with checked true gives a hidden, clear
// box, so a preset the user cannot see has no effect.
void PasswordDialog::ShowSave(bool shown, bool checked)
{
    saveBox->setVisible(shown);
    saveBox->setChecked(shown && checked);
}

void PasswordDialog::ShowSkip(bool shown) { skipButton->setVisible(shown); }

void PasswordDialog::FocusPassword(bool password) { (password ? passwordEdit : userNameEdit)->setFocus(); }

ChangePasswordDialog::ChangePasswordDialog(const VString& userName, const VString& serverText, QWidget* parent)
    : VDialog(parent)
{
    setObjectName("ChangePasswordDialog");
    setWindowTitle(tr("Change Secure Shell Password for %1").arg(ToQString(userName)));
    prompt = new QLabel(ToQString(serverText), this);
    prompt->setObjectName("plabelPrompt");
    prompt->setWordWrap(true);
    prompt->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The server's own words, never rich text.
    prompt->setTextFormat(Qt::PlainText);
    auto* grid = new QGridLayout(this);
    grid->addWidget(prompt, 0, 0, 1, 2);
    // Each row holds the address of a member pointer, so the loop below can create the field and
    // store it in currentEdit, newEdit or confirmEdit.
    struct Row {
        QLineEdit** edit;
        const char* name;
        QString label;
    };
    const Row rows[] = {{&currentEdit, "peditCurPassword", tr("Current &password:")},
                        {&newEdit, "peditNewPassword", tr("&New password:")},
                        {&confirmEdit, "peditNewPasswordConfirm", tr("&Confirm new password:")}};
    // Row 0 belongs to the prompt. The three fields take rows 1 to 3 and leave line at 4, which is
    // then the row span that puts the button box beside the whole form.
    int line = 1;
    for (const Row& row : rows) {
        *row.edit = new QLineEdit(this);
        (*row.edit)->setObjectName(row.name);
        (*row.edit)->setEchoMode(QLineEdit::Password);
        auto* label = new QLabel(row.label, this);
        label->setBuddy(*row.edit);
        grid->addWidget(label, line, 0);
        grid->addWidget(*row.edit, line, 1);
        ++line;
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    box->setObjectName("pboxOkCancel");
    grid->addWidget(box, 0, 2, line, 1);
    setTabOrder(currentEdit, newEdit);
    setTabOrder(newEdit, confirmEdit);
    setTabOrder(confirmEdit, box);
    currentEdit->setFocus();
    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, [this] { EndDialog(kResultCancel); });
}

// All three fields are emptied, whichever way the dialog ended, while the child widgets still
// exist.
ChangePasswordDialog::~ChangePasswordDialog()
{
    for (QLineEdit* edit : {currentEdit, newEdit, confirmEdit})
        ClearSensitiveLineEdit(edit);
}

// Closes the dialog only when both new entries are equal. The comparison is exact, including case,
// and looks at nothing else: two empty entries are equal too, and the current password is not
// examined here.
void ChangePasswordDialog::OnOK()
{
    if (newEdit->text() != confirmEdit->text()) {
        // Both new entries go, since either may hold the typing mistake. The current password
        // stays, so it need not be typed again.
        ClearSensitiveLineEdit(newEdit);
        ClearSensitiveLineEdit(confirmEdit);
        QMessageBox box(QMessageBox::NoIcon, windowTitle(),
                        tr("The new passwords do not match.  Please re-enter passwords."), QMessageBox::Ok, this);
        box.setObjectName("PasswordMismatchBox");
        box.exec();
        // Focus moves after exec returns, when the message box has closed, and the return below
        // skips EndDialog so that the form stays open.
        newEdit->setFocus();
        return;
    }
    EndDialog(kResultOk);
}

VString ChangePasswordDialog::GetCurrentPassword() const
{
    VString text;
    VStringFromQString(text, currentEdit->text(), kStringSecure);
    return text;
}

// Reads the first of the two new entries; after kResultOk the confirmation holds the same text.
VString ChangePasswordDialog::GetNewPassword() const
{
    VString text;
    VStringFromQString(text, newEdit->text(), kStringSecure);
    return text;
}

// The save box takes its check mark from the options even when it is hidden, so IsSaveChecked has
// to test both. The tab order is Qt's default, the order in which the widgets are created: name,
// save box, buttons.
UsernameDialog::UsernameDialog(const Options& options, QWidget* parent) : VDialog(parent)
{
    setObjectName("UsernameDialog");
    setWindowTitle(tr("Enter SSH Username"));
    prompt = new QLabel(tr("The server %1 requires a username.  Please enter a username now.")
                            .arg(ToQString(options.hostName)),
                        this);
    prompt->setObjectName("plabelPrompt");
    prompt->setWordWrap(true);
    // A host name from a URL or a saved session is shown as it is.
    prompt->setTextFormat(Qt::PlainText);
    userNameEdit = new QLineEdit(ToQString(options.userName), this);
    userNameEdit->setObjectName("usernameEdit");
    saveBox = new QCheckBox(tr("&Save username"), this);
    saveBox->setObjectName("saveUsernameChk");
    saveBox->setVisible(options.saveShown);
    saveBox->setChecked(options.saveChecked);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    box->setObjectName("pbtnbox");
    auto* label = new QLabel(tr("&Username:"), this);
    label->setBuddy(userNameEdit);
    auto* grid = new QGridLayout(this);
    grid->addWidget(prompt, 0, 0, 1, 2);
    grid->addWidget(label, 1, 0);
    grid->addWidget(userNameEdit, 1, 1);
    grid->addWidget(saveBox, 2, 1);
    grid->addWidget(box, 0, 2, 3, 1);
    userNameEdit->setFocus();
    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, [this] { EndDialog(kResultCancel); });
}

VString UsernameDialog::GetUserName() const
{
    VString name;
    VStringFromQString(name, userNameEdit->text());
    return name;
}

// isHidden reports whether the box itself was hidden, not whether the dialog is on screen, so the
// answer stays right after closing. With saveShown false and saveChecked true the result is false.
bool UsernameDialog::IsSaveChecked() const { return !saveBox->isHidden() && saveBox->isChecked(); }

PassphraseDialog::PassphraseDialog(const Options& options, QWidget* parent) : VDialog(parent)
{
    setObjectName("PassphraseDialog");
    setWindowTitle(tr("Enter Secure Shell Passphrase"));
    // The short text is used only when both names are empty. If just one is missing the long form
    // still appears, for example "@host" with no user name. Passing both values in one arg call
    // fills %1 and %2 together, so a user name that contains "%2" is not replaced in turn.
    prompt = new QLabel(options.userName.IsEmpty() && options.hostName.IsEmpty()
                            ? tr("Enter a passphrase to decrypt your private key.")
                            : tr("Enter a passphrase to decrypt your private key for %1@%2.")
                                  .arg(ToQString(options.userName), ToQString(options.hostName)),
                        this);
    prompt->setObjectName("plabelPrompt");
    prompt->setWordWrap(true);
    prompt->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The names and the key's comment below are data, so they are shown literally and markup in
    // them is not interpreted.
    prompt->setTextFormat(Qt::PlainText);
    commentText = new QLabel(ToQString(options.comment), this);
    commentText->setObjectName("plabelCommentText");
    commentText->setTextFormat(Qt::PlainText);
    passphraseEdit = new QLineEdit(this);
    passphraseEdit->setObjectName("peditPassphrase");
    passphraseEdit->setEchoMode(QLineEdit::Password);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    box->setObjectName("pboxOkCancel");
    skipButton = new QPushButton(tr("S&kip"), this);
    skipButton->setObjectName("pbtnSkipMethod");
    // Visibility is set explicitly because a child widget would otherwise appear together with the
    // dialog.
    skipButton->setVisible(options.skipShown);
    auto* commentLabel = new QLabel(tr("Comment:"), this);
    auto* passphraseLabel = new QLabel(tr("&Passphrase:"), this);
    passphraseLabel->setBuddy(passphraseEdit);
    auto* grid = new QGridLayout(this);
    grid->addWidget(prompt, 0, 0, 1, 2);
    grid->addWidget(commentLabel, 1, 0);
    grid->addWidget(commentText, 1, 1);
    grid->addWidget(passphraseLabel, 2, 0);
    grid->addWidget(passphraseEdit, 2, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(box);
    side->addWidget(skipButton);
    side->addStretch();
    grid->addLayout(side, 0, 2, 3, 1);
    setTabOrder(passphraseEdit, box);
    setTabOrder(box, skipButton);
    passphraseEdit->setFocus();
    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, [this] { EndDialog(kResultCancel); });
    connect(skipButton, &QPushButton::clicked, this, [this] {
        // Set before EndDialog, so that the flag already holds when the caller sees kResultCancel
        // and has to tell Skip from Cancel.
        m_skipPressed = true;
        EndDialog(kResultCancel);
    });
}

PassphraseDialog::~PassphraseDialog() { ClearSensitiveLineEdit(passphraseEdit); }

// Returns a secure copy of whatever is in the field, also after a cancel, so the dialog's result
// decides whether it is to be used.
VString PassphraseDialog::GetPassphrase() const
{
    VString passphrase;
    VStringFromQString(passphrase, passphraseEdit->text(), kStringSecure);
    return passphrase;
}

// Creates all three rows hidden; the caller then calls SetPrompt for each row the request needs.
// The save box starts unchecked, as the options only decide whether it is shown.
KeyboardInteractiveDialog::KeyboardInteractiveDialog(const Options& options, QWidget* parent) : VDialog(parent)
{
    setObjectName("KeyboardInteractiveDialog");
    const QString title = ToQString(options.title);
    const QString who = QString("%1@%2").arg(ToQString(options.userName), ToQString(options.hostName));
    // An empty title falls back to a fixed one: for alice on host the header reads "Keyboard
    // Interactive prompt for alice@host.", and with the title "Token" it reads "Token prompt for
    // alice@host."
    header = new QLabel(tr("%1 prompt for %2.").arg(title.isEmpty() ? tr("Keyboard Interactive") : title, who), this);
    header->setObjectName("plabelUserHostnamePrompt");
    header->setTextFormat(Qt::PlainText);
    setWindowTitle(title + tr(" Authentication"));
    auto* rows = new QVBoxLayout;
    rows->addWidget(header);
    for (int i = 0; i < 3; ++i) {
        prompts[i] = new QLabel(this);
        // Object names count from 1 while the arrays count from 0: row 0 is plabelPrompt1 and
        // peditResponse1.
        prompts[i]->setObjectName(QString("plabelPrompt%1").arg(i + 1));
        // Server text: never rich text.
        prompts[i]->setTextFormat(Qt::PlainText);
        prompts[i]->setWordWrap(true);
        answers[i] = new QLineEdit(this);
        answers[i]->setObjectName(QString("peditResponse%1").arg(i + 1));
        answers[i]->setMinimumWidth(338);
        prompts[i]->hide();
        answers[i]->hide();
        rows->addWidget(prompts[i]);
        rows->addWidget(answers[i]);
    }
    saveBox = new QCheckBox(tr("Save password"), this);
    saveBox->setObjectName("pchkSavePassword");
    saveBox->setVisible(options.saveShown);
    rows->addWidget(saveBox);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    box->setObjectName("pButtonBox");
    skipButton = new QPushButton(tr("S&kip"), this);
    skipButton->setObjectName("pbtnSkipMethod");
    skipButton->setVisible(options.skipShown);
    auto* side = new QVBoxLayout;
    side->addWidget(box);
    side->addWidget(skipButton);
    side->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(rows);
    layout->addLayout(side);
    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, [this] { EndDialog(kResultCancel); });
    connect(skipButton, &QPushButton::clicked, this, [this] {
        m_skipPressed = true;
        EndDialog(kResultCancel);
    });
}

// The loop covers hidden rows as well, which is harmless because all three fields are created in
// the constructor.
KeyboardInteractiveDialog::~KeyboardInteractiveDialog()
{
    for (QLineEdit* answer : answers)
        ClearSensitiveLineEdit(answer);
}

// Fills one row and makes it visible. An index outside 0 to 2 is ignored, so a fourth prompt would
// have no row. With echo false the typed answer is masked.
void KeyboardInteractiveDialog::SetPrompt(int index, const VString& prompt, bool echo)
{
    if (index < 0 || index > 2)
        return;
    // A line feed on its own becomes CR LF, as the server's lines are shown.
    QString text = ToQString(prompt);
    // The lookbehind skips line feeds that already follow a carriage return: "a\nb" becomes
    // "a\r\nb", while "a\r\nb" is unchanged and gains no second carriage return.
    text.replace(QRegularExpression("(?<!\r)\n"), "\r\n");
    prompts[index]->setText(text);
    prompts[index]->show();
    answers[index]->show();
    answers[index]->setEchoMode(echo ? QLineEdit::Normal : QLineEdit::Password);
    // Only the first row takes the focus, so setting rows 1 and 2 afterwards leaves the cursor in
    // the first answer.
    if (index == 0)
        answers[0]->setFocus();
}

// An index outside 0 to 2 gives an empty string, the same as a row left blank, so the caller must
// know how many rows it set. Answers are secure strings even for prompts that echo.
VString KeyboardInteractiveDialog::GetAnswer(int index) const
{
    VString answer;
    if (index >= 0 && index <= 2)
        VStringFromQString(answer, answers[index]->text(), kStringSecure);
    return answer;
}

bool KeyboardInteractiveDialog::IsSaveChecked() const { return !saveBox->isHidden() && saveBox->isChecked(); }

// Offers accepting once, accepting with saving, and refusing. Saving can be ruled out by canSave,
// which is kept so that Run can check it again.
NewHostKeyDialog::NewHostKeyDialog(QWidget* parent, const QString& keyText, bool canSave)
    : QMessageBox(parent), m_canSave(canSave)
{
    setObjectName("NewHostKeyDialog");
    setWindowModality(Qt::WindowModal);
    setIcon(QMessageBox::Warning);
    setWindowTitle(tr("New Host Key"));
    acceptOnce = addButton(tr("Accept &Once"), QMessageBox::YesRole);
    // The doubled && shows as one ampersand; the single & before Save marks the shortcut letter.
    acceptAndSave = addButton(tr("Accept && &Save"), QMessageBox::YesRole);
    cancel = addButton(tr("Cancel"), QMessageBox::NoRole);
    // Escape or closing the window counts as pressing Cancel, so leaving the box without a choice
    // refuses the key.
    setEscapeButton(cancel);
    setDefaultButton(acceptAndSave);
    setText(JoinWrappedLines(keyText));
    if (!canSave) {
        acceptAndSave->hide();
        // The default moves off the hidden button, so without saving the Enter key refuses the key
        // unless another button is chosen.
        setDefaultButton(cancel);
    }
}

// Shows the box and turns the pressed button into a result. Accept Once gives kResultOk with
// SaveChosen false, Accept & Save gives kResultOk with SaveChosen true, and Cancel gives
// kResultCancel. SaveChosen has a meaning only after this call.
int NewHostKeyDialog::Run()
{
    exec();
    // With custom buttons the value exec returns does not identify the choice, so the button
    // itself is compared.
    QAbstractButton* clicked = clickedButton();
    // The save button counts only while saving is allowed; with m_canSave false it would neither
    // save nor accept, and the result would be kResultCancel.
    m_saveChosen = clicked == acceptAndSave && m_canSave;
    return clicked == acceptOnce || m_saveChosen ? kResultOk : kResultCancel;
}
