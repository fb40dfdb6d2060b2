/*
 * Holds two small dialogs, of which the masked prompt has the subtle part. PromptDialogBase keeps
 * a default answer and a flag saying whether it still stands; while it does, the edit shows a
 * placeholder and the real default is returned in its stead. PromptDialog clears that flag on the
 * first change by the user and swaps the placeholder as the focus comes and goes. RunPromptDialog
 * shows it and hands out the answer only on OK. RightClickPopup turns a click on one of two
 * buttons into a global flag.
 */
#include "halyard/mainframe/prompt_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "config/model/global_config.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/environment/ui_texts.h"

namespace Halyard {

// The length is fixed, so the masked edit does not give away how long the default is.
const char PromptDialogBase::kPlaceholder[] = "********";

PromptDialogBase::PromptDialogBase(const char* defaultAnswer, bool password)
    : m_default(defaultAnswer ? defaultAnswer : "", kStringSecure), m_password(password)
{
    // Only a masked, non-empty default needs the flag. A plain one is put into the edit as
    // ordinary text and read back from there.
    m_defaultInUse = password && !m_default.IsEmpty();
}

VString PromptDialogBase::Response(const VString& typed) const
{
    // While the default stands, the typed text is ignored, as it may be just the placeholder. With
    // a masked default "abc", Response("********") gives "abc"; after OnEdited the typed text is
    // returned, even when it is empty.
    return m_defaultInUse ? VString(m_default.GetString(), kStringSecure) : typed;
}

VString PromptDialogBase::InitialText() const
{
    if (!m_password)
        return m_default;
    return m_defaultInUse ? VString(kPlaceholder) : VString();
}

PromptDialog::PromptDialog(const char* prompt, const char* title, const char* defaultAnswer, bool password,
                           QWidget* parent)
    : VDialog(parent), PromptDialogBase(defaultAnswer, password)
{
    setObjectName("PromptDialog");
    auto* box = new QVBoxLayout(this);
    box->setSpacing(6);
    box->setContentsMargins(11, 11, 11, 11);
    m_prompt = new QLabel(QString::fromUtf8(prompt ? prompt : ""), this);
    m_prompt->setObjectName("plabelPrompt");
    box->addWidget(m_prompt);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("peditResponse");
    box->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("pbtnbox");
    buttons->setCenterButtons(true);
    box->addWidget(buttons);
    // The pointer is tested before its first character, so null and empty titles both fall back to
    // the application's name.
    setWindowTitle(QString::fromUtf8(title && *title ? title : GetApplicationName()));
    if (password)
        m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setText(QString::fromUtf8(InitialText().GetString()));
    m_edit->setFocus();
    m_edit->selectAll();
    m_edit->installEventFilter(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // textEdited reports changes by the user, not text set from code. With textChanged, placing
    // the placeholder would itself end the use of the default.
    connect(m_edit, &QLineEdit::textEdited, this, &PromptDialog::OnChangePassword);
}

PromptDialog::~PromptDialog()
{
    // The edit is a child and still alive here; VDialog's side deletes it later, after
    // PromptDialogBase is gone. The filter comes off before the text is wiped, so no focus event
    // can put the placeholder back.
    m_edit->removeEventFilter(this);
    ClearSensitiveLineEdit(m_edit);
}

VString PromptDialog::GetResponse() const
{
    // A masked answer is held in a secure string from the start. What the edit contains matters
    // only once the default is out of use.
    return Response(VString(m_edit->text().toUtf8().constData(), m_password ? kStringSecure : kStringNormal));
}

void PromptDialog::OnChangePassword() { OnEdited(); }

bool PromptDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the field empties it and leaving it untouched brings the placeholder back. Neither
    // counts as an edit, so OK on a field that looks empty still returns the default. After the
    // first edit this block is skipped and the typed text stays through focus changes.
    if (watched == m_edit && IsDefaultInUse()) {
        // The placeholder is never what the user edits.
        if (event->type() == QEvent::FocusIn)
            m_edit->clear();
        else if (event->type() == QEvent::FocusOut)
            m_edit->setText(kPlaceholder);
    }
    // The event is passed on, since returning true here would keep the edit from handling its own
    // focus change.
    return VDialog::eventFilter(watched, event);
}

int RunPromptDialog(const char* prompt, const char* title, const char* defaultAnswer, bool password,
                    QWidget* parent, VString& response)
{
    PromptDialog dialog(prompt, title, defaultAnswer, password, parent);
    int result = dialog.DoModal();
    // Any other result leaves the caller's string as it was.
    if (result == 1)
        response = dialog.GetResponse();
    return result;
}

namespace {

// Equal expanding spacers in columns 0 and 2 hold the button in the middle of column 1. The layout
// takes ownership of them.
QPushButton* CentredButton(QWidget* dialog, QGridLayout* grid, int row, const char* name, const char* text)
{
    auto* button = new QPushButton(QString::fromUtf8(text), dialog);
    button->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then make
    // the choice unasked.
    button->setAutoDefault(false);
    grid->addItem(new QSpacerItem(90, 13, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 0);
    grid->addWidget(button, row, 1);
    grid->addItem(new QSpacerItem(90, 13, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 2);
    return button;
}

QLabel* WrappedLabel(QWidget* dialog, QGridLayout* grid, int row, const char* name, const char* text)
{
    auto* label = new QLabel(QString::fromUtf8(text), dialog);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Spans all three columns, so the text wraps at the dialog's full width and not at that of one
    // column.
    grid->addWidget(label, row, 0, 1, 3);
    return label;
}

}  // namespace

RightClickPopup::RightClickPopup(QWidget* parent) : VDialog(parent)
{
    setObjectName("RightClickPopup");
    setWindowTitle("Halyard");
    setWindowIcon(QIcon(":/HlyQt/Resources/Halyard.png"));
    auto* grid = new QGridLayout(this);
    WrappedLabel(this, grid, 0, "label",
                 "The right-click event can be configured to perform different actions based on a global "
                 "configuration setting.");
    WrappedLabel(this, grid, 1, "label_3", "Right-click action:");
    QPushButton* paste = CentredButton(this, grid, 2, "pbtnPasteClipboard", "&Paste Clipboard Contents");
    QPushButton* menu = CentredButton(this, grid, 3, "pbtnDisplayContextMenu", "&Display the Context Menu");
    WrappedLabel(this, grid, 4, "label_2",
                 "Once you have made this choice, you can modify the right-click behavior by configuring the "
                 "\"Paste on middle/right button\" option located in the Terminal category of the Global "
                 "Options dialog.");
    // Takes up the spare height when the dialog grows, which keeps the rows above together.
    grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 0, 1, 3);
    setMinimumWidth(420);
    connect(paste, &QPushButton::clicked, this, &RightClickPopup::OnBnClickedRightClickPaste);
    connect(menu, &QPushButton::clicked, this, &RightClickPopup::OnBnClickedRightClickContext);
}

void RightClickPopup::OnBnClickedRightClickPaste()
{
    // Without a global configuration nothing is stored, yet the dialog still ends with 1.
    if (GlobalConfig* global = GetGlobalConfig())
        global->SetFlag("Paste On Right Button", true);
    EndDialog(1);
}

void RightClickPopup::OnBnClickedRightClickContext()
{
    if (GlobalConfig* global = GetGlobalConfig())
        global->SetFlag("Paste On Right Button", false);
    EndDialog(1);
}

}  // namespace Halyard
