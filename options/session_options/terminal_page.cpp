/*
 * Edits the terminal behaviour of one session: bells, scrolling, reconnecting, mouse use,
 * anti-idle and word selection. The constructor builds the form, loads the configuration and calls
 * the enabling slots once before connecting them, so the dependent widgets match their check boxes
 * from the start. The protocol NO-OP controls also depend on the session's current protocol, which
 * is asked again whenever the page becomes active. UpdateData finishes its checks before the first
 * write, so a refusal leaves the session unchanged.
 */
#include "options/session_options/terminal_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/model/connect_config.h"
#include "config/model/session_config.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/validators.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kMessageEmptyIdleString = 0xE138000Fu;
// Both bounds are inclusive and are shared by the validator on the edits and by the check in
// UpdateData, so the two cannot drift apart.
const int32_t kMinInterval = 1;
const int32_t kMaxInterval = 9999999;
const int kNarrowEdit = 75;

// The validator only limits typing. QIntValidator lets an empty edit or "0" stand as unfinished
// input, and setText is not held back by it at all, so UpdateData has to check the range again.
// The validator is a child of the edit and is deleted with it.
QLineEdit* IntervalEdit(const char* name, QWidget* parent)
{
    auto* edit = NamedWidget<QLineEdit>(name, parent);
    edit->setMaximumWidth(kNarrowEdit);
    edit->setValidator(new QIntValidator(kMinInterval, kMaxInterval, edit));
    return edit;
}

// An empty or unreadable edit gives 0.
int32_t IntOf(QLineEdit* edit) { return edit->text().toInt(); }

}  // namespace

SessionTerminalPage::SessionTerminalPage(SessionConfig* session)
{
    // The session must not be null: it is used here and below without a check. session_ has to be
    // set before the slots run, since OnIdleNoopCheck asks it for the protocol.
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    setWindowTitle(tr("Terminal:Terminal"));
    setObjectName("SessionTerminalPage");
    BuildForm();

    TerminalConfig& t = session->GetTerminalConfig();
    audioBell_->setChecked(t.m_audioBell.GetValue());
    visualBell_->setChecked(t.m_visualBell.GetValue());
    closeOnDisconnect_->setChecked(t.m_closeOnDisconnect.GetValue());
    clearOnDisconnect_->setChecked(t.m_clearOnDisconnect.GetValue());
    // This is the one option here with a third state, so it is loaded and stored through the
    // three-state helpers instead of as a plain bool.
    ShowThreeState(autoReconnect_, t.m_autoReconnect.GetValue());
    jumpScroll_->setChecked(t.m_jumpScroll.GetValue());
    minimizeDrawing_->setChecked(t.m_minimizeDrawing.GetValue());
    scrollToClear_->setChecked(t.m_scrollToClear.GetValue());
    scrollOnOutput_->setChecked(t.m_scrollOnOutput.GetValue());
    scrollOnKeypress_->setChecked(t.m_scrollOnKeypress.GetValue());
    shiftForcesLocal_->setChecked(t.m_shiftForcesLocalMouse.GetValue());
    wheelToRemote_->setChecked(t.m_wheelToRemote.GetValue());
    // One number holds both the switch and the choice of click: 0 is off, 2 is "ALT+left", and any
    // other value shows as "left". A stored 2 checks the box and selects index 1; a stored 0
    // clears the box and leaves the combo at index 0. UpdateData does the reverse.
    int32_t position = t.m_positionCursorOnClick.GetValue();
    positionCursor_->setChecked(position != 0);
    cursorPosition_->setCurrentIndex(position == 2 ? 1 : 0);
    idleCheck_->setChecked(t.m_idleCheck.GetValue());
    idleString_->setText(ToQString(t.m_idleString.GetValue()));
    idleTimeout_->setText(QString::number(t.m_idleTimeout.GetValue()));
    noopCheck_->setChecked(t.m_idleNoopCheck.GetValue());
    noopTimeout_->setText(QString::number(t.m_idleNoopTimeout.GetValue()));
    useDelimiters_->setChecked(t.m_useWordDelimiters.GetValue());
    delimiters_->setText(ToQString(t.m_wordDelimiters.GetValue()));

    // Loading the values above sent no signals to these slots, because they are connected only
    // afterwards. These calls bring the dependent widgets into line with the loaded check boxes.
    OnJumpScroll(jumpScroll_->isChecked());
    OnIdleCheck(idleCheck_->isChecked());
    OnIdleNoopCheck(noopCheck_->isChecked());
    OnUseWordDelimiterChars(useDelimiters_->isChecked());
    OnPositionCursor(positionCursor_->isChecked());

    connect(jumpScroll_, &QCheckBox::toggled, this, &SessionTerminalPage::OnJumpScroll);
    connect(idleCheck_, &QCheckBox::toggled, this, &SessionTerminalPage::OnIdleCheck);
    connect(noopCheck_, &QCheckBox::toggled, this, &SessionTerminalPage::OnIdleNoopCheck);
    connect(useDelimiters_, &QCheckBox::toggled, this, &SessionTerminalPage::OnUseWordDelimiterChars);
    connect(positionCursor_, &QCheckBox::toggled, this, &SessionTerminalPage::OnPositionCursor);
}

SessionTerminalPage::~SessionTerminalPage() = default;

// Must run before any value is loaded, as it creates every widget the constructor then fills. The
// widgets belong to their group boxes, and those to the page.
void SessionTerminalPage::BuildForm()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* general = new QGroupBox(this);
    auto* grid = new QGridLayout(general);
    audioBell_ = TextWidget<QCheckBox>("&Audio bell", "pchkAudioBell", general);
    jumpScroll_ = TextWidget<QCheckBox>("&Jump scroll", "pchkJumpScroll", general);
    visualBell_ = TextWidget<QCheckBox>("&Visual bell", "pchkVisualBell", general);
    minimizeDrawing_ = TextWidget<QCheckBox>("M&inimize drawing (faster)", "pchkMinimizeDrawing", general);
    closeOnDisconnect_ = TextWidget<QCheckBox>("Clo&se on disconnect", "pchkCloseOnDisconnect", general);
    scrollToClear_ = TextWidget<QCheckBox>("Scr&oll to clear screen", "pchkScrollToClear", general);
    clearOnDisconnect_ = TextWidget<QCheckBox>("Clea&r on disconnect", "pchkClearOnDisconnect", general);
    scrollOnOutput_ = TextWidget<QCheckBox>("Scroll &to bottom on output", "pchkScrollToBottomOnOutput", general);
    autoReconnect_ = TextWidget<QCheckBox>("A&uto reconnect", "pchkAutoReconnect", general);
    autoReconnect_->setTristate(true);
    scrollOnKeypress_ = TextWidget<QCheckBox>("Scroll to &bottom on keypress", "pchkScrollToBottomOnKeypress", general);
    // Each row gives the left and the right check box of one grid line. The loop's bound of 5 is
    // written out, so adding a row means changing it as well.
    QWidget* rows[][2] = {{audioBell_, jumpScroll_},
                          {visualBell_, minimizeDrawing_},
                          {closeOnDisconnect_, scrollToClear_},
                          {clearOnDisconnect_, scrollOnOutput_},
                          {autoReconnect_, scrollOnKeypress_}};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(rows[row][0], row, 0);
        // Indented because it depends on "Jump scroll" in the row above, which enables and
        // disables it.
        if (rows[row][1] == minimizeDrawing_) {
            auto* indented = new QHBoxLayout();
            indented->addSpacing(16);
            indented->addWidget(minimizeDrawing_);
            grid->addLayout(indented, row, 1);
        } else {
            grid->addWidget(rows[row][1], row, 1);
        }
    }

    auto* mouse = NamedWidget<QGroupBox>("pgrpMouse", this);
    mouse->setTitle(tr("Mouse"));
    auto* mouseGrid = new QGridLayout(mouse);
    shiftForcesLocal_ = TextWidget<QCheckBox>("Shift &forces local mouse operations", "pchkShiftForcesLocalMouse", mouse);
    wheelToRemote_ = TextWidget<QCheckBox>("Send scroll wheel events to re&mote", "pchkSendScrollToRemote", mouse);
    positionCursor_ = TextWidget<QCheckBox>("Positio&n cursor on", "pchkPositionCursorLeftClick", mouse);
    cursorPosition_ = NamedWidget<QComboBox>("pcmbCursorPosition", mouse);
    // The order of the items matters: the stored value is the index plus 1, so "left" is 1 and
    // "ALT+left" is 2. Putting another item in front would change the meaning of sessions already
    // stored.
    cursorPosition_->addItem(tr("left"));
    cursorPosition_->addItem(tr("ALT+left"));
    mouseGrid->addWidget(shiftForcesLocal_, 0, 0, 1, 4);
    mouseGrid->addWidget(wheelToRemote_, 1, 0, 1, 4);
    mouseGrid->addWidget(positionCursor_, 2, 0);
    mouseGrid->addWidget(cursorPosition_, 2, 1);
    mouseGrid->addWidget(TextWidget<QLabel>("click", "plblClick", mouse), 2, 2);
    // The empty column 3 takes the spare width, so the check box, the combo box and the word
    // "click" read as one sentence.
    mouseGrid->setColumnStretch(3, 1);

    auto* idle = NamedWidget<QGroupBox>("pgrpAnitIdle", this);
    idle->setTitle(tr("Anti-idle"));
    auto* idleGrid = new QGridLayout(idle);
    idleCheck_ = TextWidget<QCheckBox>("Sen&d string:", "pchkIdleCheck", idle);
    idleString_ = NamedWidget<QLineEdit>("peditIdleString", idle);
    idleString_->setMaximumWidth(kNarrowEdit);
    idleTimeout_ = IntervalEdit("peditIdleTimeout", idle);
    // The label needs its edit as the buddy, which receives the focus for the label's shortcut
    // key, so the edit is created first.
    idleEvery_ = BuddyLabel("&every", "plblIdleEvery", idleTimeout_, idle);
    idleSeconds_ = TextWidget<QLabel>("seconds", "plblIdleSeconds", idle);
    noopCheck_ = TextWidget<QCheckBox>("Send &protocol NO-OP", "pchkIdleNoopCheck", idle);
    noopTimeout_ = IntervalEdit("peditIdleNoopTimeout", idle);
    noopEvery_ = BuddyLabel("ever&y", "plblIdleNoopEvery", noopTimeout_, idle);
    noopSeconds_ = TextWidget<QLabel>("seconds", "plblIdleNoopTimeout", idle);
    idleGrid->addWidget(idleCheck_, 0, 0);
    idleGrid->addWidget(idleString_, 0, 1);
    idleGrid->addWidget(idleEvery_, 0, 2);
    idleGrid->addWidget(idleTimeout_, 0, 3);
    idleGrid->addWidget(idleSeconds_, 0, 4);
    // Spans two columns, as this row has no string edit; that keeps the interval controls of both
    // rows aligned.
    idleGrid->addWidget(noopCheck_, 1, 0, 1, 2);
    idleGrid->addWidget(noopEvery_, 1, 2);
    idleGrid->addWidget(noopTimeout_, 1, 3);
    idleGrid->addWidget(noopSeconds_, 1, 4);
    idleGrid->setColumnStretch(5, 1);

    auto* selection = NamedWidget<QGroupBox>("pgrpSelection", this);
    selection->setTitle(tr("Selection"));
    auto* selectionRow = new QHBoxLayout(selection);
    useDelimiters_ = TextWidget<QCheckBox>("Set &word delimiter characters:", "pchkUseWordDelimiterChars", selection);
    delimiters_ = NamedWidget<QLineEdit>("peditWordDelimiterChars", selection);
    selectionRow->addWidget(useDelimiters_);
    selectionRow->addWidget(delimiters_);

    column->addWidget(general);
    column->addWidget(mouse);
    column->addWidget(idle);
    column->addWidget(selection);
    column->addStretch();

    // "Minimize drawing" comes straight after "Jump scroll", which controls it, although the grid
    // shows it one row lower.
    QWidget* order[] = {audioBell_,       jumpScroll_,       minimizeDrawing_, visualBell_,    closeOnDisconnect_,
                        scrollToClear_,   clearOnDisconnect_, scrollOnOutput_, autoReconnect_, scrollOnKeypress_,
                        shiftForcesLocal_, wheelToRemote_,   positionCursor_,  idleCheck_,     idleString_,
                        idleTimeout_,     noopCheck_,        noopTimeout_,     useDelimiters_, delimiters_};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        setTabOrder(order[i - 1], order[i]);
}

// False for a session with no terminal protocol and for one whose connect configuration is null,
// so callers need no checks of their own.
bool SessionTerminalPage::SupportsProtocolNoop()
{
    if (!session_->HasTerminalProtocol())
        return false;
    IConnectConfig* config = session_->GetTerminalConnectConfig();
    return config && config->SupportsProtocolNoop();
}

// Only the enabled state changes; the check mark stays, and UpdateData stores it even while the
// box is disabled.
void SessionTerminalPage::OnJumpScroll(bool checked) { minimizeDrawing_->setEnabled(checked); }

void SessionTerminalPage::OnIdleCheck(bool checked)
{
    // The casts give the braced list a single element type, which the loop needs because labels
    // and edits are different classes.
    for (QWidget* w : {static_cast<QWidget*>(idleString_), static_cast<QWidget*>(idleEvery_),
                       static_cast<QWidget*>(idleTimeout_), static_cast<QWidget*>(idleSeconds_)})
        w->setEnabled(checked);
}

// The check box depends on the protocol alone, the interval on the protocol and the check mark.
// With the box checked but the protocol lacking support, all four widgets are disabled while the
// check mark stays, so it is still there if the protocol is changed to one with support.
void SessionTerminalPage::OnIdleNoopCheck(bool checked)
{
    bool supported = SupportsProtocolNoop();
    noopCheck_->setEnabled(supported);
    for (QWidget* w : {static_cast<QWidget*>(noopEvery_), static_cast<QWidget*>(noopTimeout_),
                       static_cast<QWidget*>(noopSeconds_)})
        w->setEnabled(checked && supported);
}

void SessionTerminalPage::OnUseWordDelimiterChars(bool checked) { delimiters_->setEnabled(checked); }

void SessionTerminalPage::OnPositionCursor(bool checked) { cursorPosition_->setEnabled(checked); }

// The protocol can change on the Connection page while this page is hidden, and no check box is
// toggled by that. Running the slot with the unchanged check mark refreshes the NO-OP controls.
bool SessionTerminalPage::OnSetActive()
{
    OnIdleNoopCheck(noopCheck_->isChecked());
    return VPropertyTreePage::OnSetActive();
}

// Returns false to refuse the page. An interval is checked only if its box is checked, so a
// switched-off option cannot block the user.
bool SessionTerminalPage::UpdateData()
{
    if (idleCheck_->isChecked()) {
        // Only a truly empty string is refused; one made of spaces passes, since the text is not
        // trimmed.
        if (idleString_->text().isEmpty()) {
            VReportMessageParams message(kMessageEmptyIdleString);
            VReportMessageBox(this, message, 0x30, nullptr);
            idleString_->setFocus();
            return false;
        }
        if (!ValidateIntEdit(idleTimeout_, kMinInterval, kMaxInterval))
            return false;
    }
    if (noopCheck_->isChecked() && !ValidateIntEdit(noopTimeout_, kMinInterval, kMaxInterval))
        return false;

    // Nothing may be written above this point, or a later refusal would leave the session half
    // changed.
    TerminalConfig& t = session_->GetTerminalConfig();
    t.m_audioBell.SetValue(audioBell_->isChecked());
    t.m_visualBell.SetValue(visualBell_->isChecked());
    t.m_closeOnDisconnect.SetValue(closeOnDisconnect_->isChecked());
    t.m_clearOnDisconnect.SetValue(clearOnDisconnect_->isChecked());
    t.m_jumpScroll.SetValue(jumpScroll_->isChecked());
    t.m_minimizeDrawing.SetValue(minimizeDrawing_->isChecked());
    t.m_scrollToClear.SetValue(scrollToClear_->isChecked());
    t.m_scrollOnOutput.SetValue(scrollOnOutput_->isChecked());
    t.m_scrollOnKeypress.SetValue(scrollOnKeypress_->isChecked());
    t.m_autoReconnect.SetValue(ThreeStateOf(autoReconnect_));
    t.m_shiftForcesLocalMouse.SetValue(shiftForcesLocal_->isChecked());
    t.m_wheelToRemote.SetValue(wheelToRemote_->isChecked());
    // Index 0 is stored as 1 and index 1 as 2. Switching the option off stores 0 and so drops the
    // choice: "ALT+left" turned off comes back as "left" when the page is next built.
    t.m_positionCursorOnClick.SetValue(positionCursor_->isChecked() ? cursorPosition_->currentIndex() + 1 : 0);
    t.m_idleCheck.SetValue(idleCheck_->isChecked());
    VString text;
    VStringFromQString(text, idleString_->text());
    t.m_idleString.SetValue(text);
    // Stored even when the option is off, and then without a range check: an empty edit is saved
    // as 0 and shows as "0" next time.
    t.m_idleTimeout.SetValue(IntOf(idleTimeout_));
    t.m_idleNoopCheck.SetValue(noopCheck_->isChecked());
    t.m_idleNoopTimeout.SetValue(IntOf(noopTimeout_));
    t.m_useWordDelimiters.SetValue(useDelimiters_->isChecked());
    VStringFromQString(text, delimiters_->text());
    t.m_wordDelimiters.SetValue(text);
    return true;
}
