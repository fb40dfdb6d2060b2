/*
 * Edits one button of a button bar and writes the bar to the stored configuration. The constructor
 * loads the button into one value set per kind; ShowActionControls() copies the current kind's set
 * into the widgets and SaveActionControls() copies it back. Each change of kind therefore runs
 * save, switch, show, in that order. Label, colour and tooltip flag lie outside the sets and are
 * merged in by Current(). The bar itself is touched only when OnOK() reaches StoreButton().
 */
#include "halyard/mainframe/button_bar_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "config/config_save_lock.h"
#include "config/keys/keymap_functions.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/reports/report_message.h"
#include "halyard/mainframe/button_colour_icons.h"
#include "halyard/mainframe/session_lifecycle.h"
#include "widgets/choosers/browse.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/environment/ui_texts.h"

namespace Halyard {

namespace {

const uint32_t kMessageSelectExecutable = 0x610000D1;
const uint32_t kMessageSelectScript = 0x610000D2;
const uint32_t kMessageClear = 0x610001A2;
const uint32_t kMessageArguments = 0x610001A3;
// The chooser insists on an existing file.
const unsigned kBrowseExisting = 0x1000;

// The enumerators are used as stack indexes, so they must keep the order in which BuildForm() adds
// the pages to m_argumentStack.
enum ArgumentPage { kTooltipPage, kEmptyPage, kArgumentsPage };
// Same rule for m_parameterStack: a page added in another place there needs its enumerator moved
// too.
enum ParameterPage { kSendStringPage, kComboPage, kScriptAndLaunchPage };

QString Text(uint32_t code) { return QString::fromUtf8(MakeReportMessage(code).GetTextNoNewline()); }
QString KindText(int kind) { return QString::fromUtf8(GetKeyFunctionTypeName(kind).GetString()); }

// Ctrl 1, Shift 2, Alt 4, Meta 16.
uint32_t ModifierMask(Qt::KeyboardModifiers modifiers)
{
    // The flags add up, so Ctrl+Shift gives 3 and Ctrl+Alt gives 5; no modifier gives 0.
    return (modifiers & Qt::ControlModifier ? 1u : 0u) | (modifiers & Qt::ShiftModifier ? 2u : 0u) |
           (modifiers & Qt::AltModifier ? 4u : 0u) | (modifiers & Qt::MetaModifier ? 16u : 0u);
}

}  // namespace

// --- the values ---

ButtonMapEditBase::ButtonMapEditBase(ProfileUserButtonMap* bar, int index) : m_index(index)
{
    // A null bar is allowed: the values keep their defaults and StoreButton() then returns false.
    if (bar)
        bar->AddRef();
    m_bar = bar;
    // Gives each menu-style kind a valid function before the user first switches to it. This
    // relies on the kinds from kMenuFunction to kSshFunction being consecutive and on each having
    // at least one code, since front() on an empty list is undefined.
    for (int kind = ButtonEdit::kMenuFunction; kind <= ButtonEdit::kSshFunction; ++kind)
        m_values[kind].menuCode = ButtonKindCodes(kind).front();
    ButtonEdit loaded;
    // With an index outside the bar, such as GetButtonCount() for a new button, the default
    // ButtonEdit stays in place.
    if (bar && index >= 0 && index < bar->GetButtonCount())
        loaded = ButtonBarDialogBase::Load(bar->GetButton(index));
    m_kind = loaded.kind;
    // Only the loaded kind's set is replaced; the others keep their starting values until the user
    // edits them.
    m_values[m_kind] = loaded;
    label = loaded.label;
    colour = loaded.colour;
    tooltipDisabled = loaded.tooltipDisabled;
}

ButtonMapEditBase::~ButtonMapEditBase() = default;

void ButtonMapEditBase::SetKind(int kind)
{
    // Other values are ignored because m_kind indexes m_values directly. A combo box reports -1
    // when it has no current item, which would read before the array.
    if (kind >= 0 && kind < ButtonEdit::kKindCount)
        m_kind = kind;
}

ButtonEdit ButtonMapEditBase::Current() const
{
    // Starts from the kind's own set and then overlays the shared fields, because the label,
    // colour and tooltip flag inside m_values are not kept up to date.
    ButtonEdit edit = m_values[m_kind];
    edit.kind = m_kind;
    edit.label = label;
    edit.colour = colour;
    edit.tooltipDisabled = tooltipDisabled;
    return edit;
}

bool ButtonMapEditBase::StoreButton()
{
    if (!m_bar)
        return false;
    // The bar in memory changes first and is then written as a whole, so the return value tells
    // only whether the write succeeded.
    m_bar->SetButton(m_index, ButtonBarDialogBase::Store(Current()));
    return SaveButtonBarNow(*m_bar);
}

namespace {

// The other program may be saving the same configuration.
template <class Change>
bool ChangeStoredBars(Change change)
{
    // Declared first and so destroyed last: the lock is held until the database and the store are
    // gone.
    ConfigSaveLock hold;
    VProfileStore store(nullptr);
    // Without a root key the change is never run and the caller gets false.
    if (!store.GetRootKey())
        return false;
    SessionDatabase database(*store.GetRootKey());
    return change(database);
}

}  // namespace

bool SaveButtonBarNow(ProfileUserButtonMap& bar)
{
    // Capturing by reference is fine here, since the change runs before ChangeStoredBars()
    // returns.
    return ChangeStoredBars([&](SessionDatabase& database) { return database.SaveButtonBar(bar); });
}

bool DeleteButtonBarNow(const char* name)
{
    return ChangeStoredBars([&](SessionDatabase& database) { return database.DeleteButtonBar(name); });
}

// --- the send-string editor ---

ButtonBarTextEdit::ButtonBarTextEdit(ButtonBarDialog* dialog, QWidget* parent) : QTextEdit(parent), m_dialog(dialog)
{
    setTabChangesFocus(true);
    // Pasted text loses its formatting, which toPlainText() would not carry into the stored string
    // anyway.
    setAcceptRichText(false);
}

void ButtonBarTextEdit::keyPressEvent(QKeyEvent* event)
{
    // The dialog decides first; only when it declines with false does the key fall through to the
    // line break below.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        m_dialog->OnReturnKey(ModifierMask(event->modifiers()))) {
        // Stops the key here. Passed on to the dialog, Return could also press its default button.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The editor's own line break, whatever the modifiers.
        QKeyEvent plain(event->type(), event->key(), Qt::NoModifier, event->text());
        QTextEdit::keyPressEvent(&plain);
        return;
    }
    // Every other key keeps the normal editing behaviour.
    QTextEdit::keyPressEvent(event);
}

// --- the dialog ---

ButtonBarDialog::ButtonBarDialog(ProfileUserButtonMap* bar, int index, QWidget* parent)
    : VDialog(parent), ButtonMapEditBase(bar, index)
{
    // Must come first: the widget pointers used below are set in there.
    BuildForm();
    // Items are added in kind order, which lets the combo's index serve as the kind in
    // setCurrentIndex() and OnFunctionSelChange().
    for (int kind = 0; kind < ButtonEdit::kKindCount; ++kind)
        m_function->addItem(KindText(kind));
    m_function->setCurrentIndex(m_kind);
    ShowActionControls();
    m_label->setText(label);
    for (const ButtonColourItem& item : ButtonColourItems())
        m_colour->addItem(ButtonColourIcon(item.colour), item.name, item.colour);
    // findData() gives -1 for a colour that is not in the list; max() turns that into the first
    // entry, so the combo has a selection.
    m_colour->setCurrentIndex(std::max(0, m_colour->findData(colour)));
    // Sets the first state of the OK button. It reads the label back from m_label, so it has to
    // follow the setText() above, or the loaded label would be replaced by an empty one.
    OnEnableOK();
    // Only now, so filling the combos runs no slot.
    connect(m_function, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ButtonBarDialog::OnFunctionSelChange);
    connect(m_sendString, &QTextEdit::textChanged, this, &ButtonBarDialog::OnEnableOK);
    connect(m_label, &QLineEdit::textChanged, this, &ButtonBarDialog::OnEnableOK);
    connect(m_fileName, &QLineEdit::textChanged, this, &ButtonBarDialog::OnEnableOK);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ButtonBarDialog::OnOK);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The Reset button raises neither accepted nor rejected, so its click is connected on its own.
    connect(m_buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, this, &ButtonBarDialog::OnReset);
}

// Creates the widgets and the layout but fills in no button values; that is left to the
// constructor and ShowActionControls(). The pages of both stacks are built once and afterwards
// only switched.
void ButtonBarDialog::BuildForm()
{
    setObjectName("ButtonBarDialog");
    setWindowTitle("Map Button");
    auto* box = new QVBoxLayout(this);

    auto* action = new QGroupBox("Action", this);
    action->setObjectName("pgrpboxAction");
    auto* grid = new QGridLayout(action);
    auto* functionLabel = new QLabel("&Function", action);
    functionLabel->setObjectName("plabelFunction");
    m_parameterHeader = new QLabel(action);
    m_parameterHeader->setObjectName("plabelFunctionParameter");
    auto* labelLabel = new QLabel("&Label", action);
    labelLabel->setObjectName("plabelLabel");
    for (QLabel* header : {functionLabel, m_parameterHeader, labelLabel})
        header->setAlignment(Qt::AlignCenter);
    grid->addWidget(functionLabel, 0, 0);
    grid->addWidget(m_parameterHeader, 0, 1);
    grid->addWidget(labelLabel, 0, 2);

    m_function = new QComboBox(action);
    m_function->setObjectName("pcomboFunction");
    functionLabel->setBuddy(m_function);
    grid->addWidget(m_function, 1, 0);
    m_argumentStack = new QStackedWidget(action);
    m_argumentStack->setObjectName("pArgumentStack");
    auto* tooltipPage = new QWidget(m_argumentStack);
    tooltipPage->setObjectName("pSendString");
    auto* tooltipBox = new QVBoxLayout(tooltipPage);
    tooltipBox->setContentsMargins(0, 0, 0, 0);
    m_disableTooltip = new QCheckBox("&Disable Tooltip", tooltipPage);
    m_disableTooltip->setObjectName("pchkDisableTooltip");
    tooltipBox->addWidget(m_disableTooltip);
    tooltipBox->addStretch();
    auto* emptyPage = new QWidget(m_argumentStack);
    emptyPage->setObjectName("pEmpty");
    auto* argumentsPage = new QWidget(m_argumentStack);
    argumentsPage->setObjectName("pArguments");
    auto* argumentsBox = new QVBoxLayout(argumentsPage);
    argumentsBox->setContentsMargins(0, 0, 0, 0);
    m_argumentsLabel = new QLabel(argumentsPage);
    m_argumentsLabel->setObjectName("plabelArgs");
    m_argumentsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    argumentsBox->addWidget(m_argumentsLabel);
    argumentsBox->addStretch();
    m_argumentStack->addWidget(tooltipPage);
    m_argumentStack->addWidget(emptyPage);
    m_argumentStack->addWidget(argumentsPage);
    grid->addWidget(m_argumentStack, 2, 0);

    m_parameterStack = new QStackedWidget(action);
    m_parameterStack->setObjectName("pParameterStack");
    auto* sendPage = new QWidget(m_parameterStack);
    sendPage->setObjectName("pSendStringPage");
    auto* sendBox = new QVBoxLayout(sendPage);
    sendBox->setContentsMargins(0, 0, 0, 0);
    // The editor gets the dialog as a separate pointer because its widget parent is the page, and
    // keyPressEvent() has to call OnReturnKey().
    m_sendString = new ButtonBarTextEdit(this, sendPage);
    m_sendString->setObjectName("peditSendString");
    m_sendString->setMaximumHeight(50);
    sendBox->addWidget(m_sendString);
    auto* comboPage = new QWidget(m_parameterStack);
    comboPage->setObjectName("pComboPage");
    auto* comboBox = new QVBoxLayout(comboPage);
    comboBox->setContentsMargins(0, 0, 0, 0);
    m_functionCombo = new QComboBox(comboPage);
    m_functionCombo->setObjectName("pcomboMenu");
    m_functionCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Measures the longest function name over all menu-style kinds, not just the current one, so
    // the combo keeps its width when ShowActionControls() refills it for another kind.
    int longest = 0;
    for (int kind = ButtonEdit::kMenuFunction; kind <= ButtonEdit::kSshFunction; ++kind)
        for (int32_t code : ButtonKindCodes(kind))
            longest = std::max(longest, int(KeymapFunctionName(code).GetLength()));
    m_functionCombo->setMinimumContentsLength(longest);
    comboBox->addWidget(m_functionCombo);
    comboBox->addStretch();
    auto* filePage = new QWidget(m_parameterStack);
    filePage->setObjectName("pScriptAndLaunchPage");
    auto* fileBox = new QVBoxLayout(filePage);
    fileBox->setContentsMargins(0, 0, 0, 0);
    auto* fileRow = new QHBoxLayout;
    m_fileName = new QLineEdit(filePage);
    m_fileName->setObjectName("peditFilename");
    auto* browse = new QToolButton(filePage);
    browse->setObjectName("pbtnBrowse");
    browse->setText("...");
    connect(browse, &QToolButton::clicked, this, &ButtonBarDialog::OnBrowse);
    fileRow->addWidget(m_fileName);
    fileRow->addWidget(browse);
    fileBox->addLayout(fileRow);
    m_arguments = new QLineEdit(filePage);
    m_arguments->setObjectName("peditFunctionParameterArgs");
    // The label lives in the argument stack and its edit in the parameter stack; the buddy link is
    // what joins them for the label's shortcut key.
    m_argumentsLabel->setBuddy(m_arguments);
    fileBox->addWidget(m_arguments);
    fileBox->addStretch();
    m_parameterStack->addWidget(sendPage);
    m_parameterStack->addWidget(comboPage);
    m_parameterStack->addWidget(filePage);
    // Spans rows 1 and 2, beside both the function combo and the argument stack, which leaves room
    // for the arguments edit below the file name.
    grid->addWidget(m_parameterStack, 1, 1, 2, 1);

    m_label = new QLineEdit(action);
    m_label->setObjectName("peditLabel");
    m_label->setMinimumWidth(140);
    labelLabel->setBuddy(m_label);
    grid->addWidget(m_label, 1, 2, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    box->addWidget(action);

    auto* appearance = new QGroupBox("Appearance", this);
    appearance->setObjectName("pgrpboxApperance");
    auto* appearanceRow = new QHBoxLayout(appearance);
    auto* colourLabel = new QLabel("&Button color:", appearance);
    colourLabel->setObjectName("plblIconColor");
    m_colour = new QComboBox(appearance);
    m_colour->setObjectName("pcomboIconColor");
    colourLabel->setBuddy(m_colour);
    appearanceRow->addWidget(colourLabel);
    appearanceRow->addWidget(m_colour);
    appearanceRow->addStretch();
    box->addWidget(appearance);

    m_sendStringCommands = new QGroupBox("Send String commands", this);
    m_sendStringCommands->setObjectName("pgrpboxSendStringCmd");
    auto* commands = new QGridLayout(m_sendStringCommands);
    // The doubled backslashes make the labels show the two characters the user types, such as \r,
    // not the control character.
    const char* const texts[] = {"\\r - sends a carriage return (CR)", "\\p - pauses for one second",
                                 "\\e - sends an escape", "\\n - sends a newline (LF)", "\\t - sends a tab",
                                 "\\b - sends a backspace"};
    for (int i = 0; i < 6; ++i) {
        auto* text = new QLabel(texts[i], m_sendStringCommands);
        text->setObjectName(QString("plabelSendStringCmd%1").arg(i));
        // Three texts to a row: i = 4 lands in row 1, column 1.
        commands->addWidget(text, i / 3, i % 3);
    }
    box->addWidget(m_sendStringCommands);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Reset | QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName("pbtnResetOkCancel");
    m_buttons->button(QDialogButtonBox::Reset)->setText(Text(kMessageClear));
    box->addWidget(m_buttons);

    QWidget* order[] = {m_functionCombo, m_fileName, m_sendString, browse, m_label, m_arguments, m_disableTooltip,
                        m_colour, m_buttons};
    // Links each widget to the one before it, hence the start at 1; the nine entries give eight
    // links. A widget added to the list needs no change here.
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Fills the controls from the current kind's values and brings up its pages. SetKind() must have
// run before, and the previous kind's input must already be saved, because the shared widgets are
// overwritten.
void ButtonBarDialog::ShowActionControls()
{
    // Cleared for all kinds; only the script and launch case sets a text again.
    m_argumentsLabel->clear();
    const ButtonEdit& values = m_values[m_kind];
    m_parameterHeader->setText(KindText(m_kind));
    switch (m_kind) {
    case ButtonEdit::kSendString:
        m_parameterStack->setCurrentIndex(kSendStringPage);
        m_argumentStack->setCurrentIndex(kTooltipPage);
        {
            // Keeps setPlainText() from running OnEnableOK() while the controls are half filled;
            // the callers run it themselves afterwards.
            QSignalBlocker quiet(m_sendString);
            m_sendString->setPlainText(values.sendText);
        }
        m_disableTooltip->setChecked(tooltipDisabled);
        break;
    case ButtonEdit::kRunScript:
    case ButtonEdit::kLaunch:
        m_parameterStack->setCurrentIndex(kScriptAndLaunchPage);
        m_argumentStack->setCurrentIndex(kArgumentsPage);
        m_argumentsLabel->setText(Text(kMessageArguments));
        // Once the slots are connected, a changed text here runs OnEnableOK(), which writes the
        // same file name back. It leaves the arguments alone, so the next line still reads the
        // stored ones.
        m_fileName->setText(values.fileName);
        m_arguments->setText(values.arguments);
        break;
    default: {
        m_parameterStack->setCurrentIndex(kComboPage);
        m_argumentStack->setCurrentIndex(kEmptyPage);
        // The one combo serves all the remaining kinds, so the list of the kind shown before has
        // to go first.
        m_functionCombo->clear();
        // The code travels as item data, and SaveActionControls() reads it from there, so neither
        // the order nor the wording of the list matters for what is stored.
        for (int32_t code : ButtonKindCodes(m_kind))
            m_functionCombo->addItem(QString::fromUtf8(KeymapFunctionName(code).GetString()), code);
        // A stored code that the kind does not list gives -1 and falls back to the first entry.
        m_functionCombo->setCurrentIndex(std::max(0, m_functionCombo->findData(values.menuCode)));
        break;
    }
    }
    // The escape sequences explained in this group apply to the send string alone.
    m_sendStringCommands->setVisible(m_kind == ButtonEdit::kSendString);
}

// Copies the controls into the current kind's values, and the colour and tooltip flag into the
// shared fields. m_kind must still be the kind on display, or the input would land in another
// kind's set. The label is not read here; OnEnableOK() does that.
void ButtonBarDialog::SaveActionControls()
{
    // With no current item the data is invalid, and the colour held so far is kept.
    colour = m_colour->currentData().isValid() ? m_colour->currentData().toInt() : colour;
    ButtonEdit& values = m_values[m_kind];
    switch (m_kind) {
    case ButtonEdit::kSendString:
        values.sendText = m_sendString->toPlainText();
        tooltipDisabled = m_disableTooltip->isChecked();
        break;
    case ButtonEdit::kRunScript:
    case ButtonEdit::kLaunch:
        values.fileName = m_fileName->text();
        values.arguments = m_arguments->text();
        break;
    default:
        // An empty list has index -1; the stored code then stays as it was instead of becoming 0.
        if (m_functionCombo->currentIndex() >= 0)
            values.menuCode = m_functionCombo->currentData().toInt();
        break;
    }
}

void ButtonBarDialog::OnFunctionSelChange(int index)
{
    // The combo already shows the new kind, but m_kind is still the old one, so this saves the
    // input under the kind it was typed for. Calling SetKind() first would write it into the new
    // kind's set.
    SaveActionControls();
    SetKind(index);
    ShowActionControls();
    // The new kind may have other required input, so OK is judged again.
    OnEnableOK();
}

// Runs on each edit of the label, send string or file name. It copies those texts into the values
// first because CanAccept() looks at Current(), not at the widgets; the arguments, menu function
// and colour wait for SaveActionControls().
void ButtonBarDialog::OnEnableOK()
{
    label = m_label->text();
    if (m_kind == ButtonEdit::kSendString)
        m_values[m_kind].sendText = m_sendString->toPlainText();
    if (m_kind == ButtonEdit::kRunScript || m_kind == ButtonEdit::kLaunch)
        m_values[m_kind].fileName = m_fileName->text();
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(CanAccept());
}

void ButtonBarDialog::OnBrowse()
{
    bool launch = m_kind == ButtonEdit::kLaunch;
    VString filters = launch ? GetAllFileFilters() : GetScriptFileFilters();
    // Held in a local string so that the pointer from c_str() stays valid during the call below.
    std::string title = MakeReportMessage(launch ? kMessageSelectExecutable : kMessageSelectScript).GetTextNoNewline();
    BrowseForFileToEdit(m_fileName, true, nullptr, title.c_str(), nullptr, nullptr, kBrowseExisting,
                        filters.GetString(), this);
}

void ButtonBarDialog::OnReset()
{
    m_sendString->clear();
    m_label->clear();
    m_function->setCurrentIndex(ButtonEdit::kSendString);
    // Comes after the change of kind because ShowActionControls() sets the box from
    // tooltipDisabled and could check it again.
    m_disableTooltip->setChecked(false);
}

void ButtonBarDialog::OnOK()
{
    // Picks up what OnEnableOK() does not copy, such as the arguments and the colour; the call
    // after it adds the label.
    SaveActionControls();
    OnEnableOK();
    // Tested again here since this slot can also be called without a click on the OK button. When
    // the values are not acceptable the dialog stays open and the bar is unchanged.
    if (!CanAccept())
        return;
    StoreButton();
    EndDialog(1);
}

// Turns the action chosen by ReturnKeyAction() into an edit, an OK or nothing. The result goes to
// the editor's keyPressEvent(), which inserts its own line break only on false.
bool ButtonBarDialog::OnReturnKey(uint32_t modifiers)
{
    switch (ButtonBarDialogBase::ReturnKeyAction(modifiers, m_buttons->button(QDialogButtonBox::Ok)->isEnabled())) {
    case 0:
        // Inserted at the cursor, replacing a selection if there is one; textChanged then
        // refreshes the OK button.
        m_sendString->insertPlainText("\n");
        return true;
    case 1:
        return false;
    case 2:
        OnOK();
        return true;
    default:
        // The key is swallowed: reported as consumed, though nothing was done.
        return true;
    }
}

}  // namespace Halyard
