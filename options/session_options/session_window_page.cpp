/*
 * Edits the window settings of one session's terminal configuration. The constructor builds the
 * form, loads the stored values into it and then sets which edits are enabled; nothing flows back
 * until UpdateData runs. UpdateData parses both position edits first and writes only when both are
 * good, so a refused page leaves the configuration as it was. The page holds its own reference to
 * the session and changes it in place.
 */
#include "options/session_options/session_window_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kMessageInvalidPosition = 0xE1380013u;
// Both texts are shown in the button bar list, and this one is also looked up among the stored
// bars' names, so it selects an entry only if a bar carries exactly this text.
const uint32_t kTextDefaultBar = 0x6137006Du;
const uint32_t kTextUseCurrentBar = 0x6137006Eu;
const int kPositionEditWidth = 75;

// The third state has to be reachable by clicking, because it is how the user hands an option back
// to the global setting.
QCheckBox* ThreeState(const char* text, const char* name, QWidget* parent)
{
    auto* box = TextWidget<QCheckBox>(text, name, parent);
    box->setTristate(true);
    return box;
}

// Reads a line edit or a combo box alike; for any other widget the string stays as it was
// constructed.
VString TextOf(QWidget* widget)
{
    VString text;
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        VStringFromQString(text, edit->text());
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        VStringFromQString(text, combo->currentText());
    return text;
}

}  // namespace

SessionWindowPage::SessionWindowPage(SessionConfig* session, GlobalConfig* global)
{
    // The session is used at once without a check, so the caller must pass a valid one.
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    setWindowTitle(tr("Window:Session Window"));
    setObjectName("SessionWindowPage");
    BuildForm();

    TerminalConfig& t = session->GetTerminalConfig();
    ShowThreeState(showCommandWindow_, t.m_showChatWindow.GetValue());
    ShowThreeState(horizontalScrollbar_, t.m_horizontalScrollbar.GetValue());
    ShowThreeState(verticalScrollbar_, t.m_verticalScrollbar.GetValue());
    ShowThreeState(showButtonBar_, t.m_userButtonBar.GetValue());
    ShowThreeState(disableResize_, t.m_disableResize.GetValue());
    // Needs both session_ and the combo box, so it has to come after BuildForm.
    FillButtonBars();
    alwaysOnTop_->setChecked(t.m_alwaysOnTop.GetValue());
    useTitleBar_->setChecked(t.m_useTitleBar.GetValue());
    titleBar_->setText(ToQString(t.m_titleBar.GetValue()));
    usePosition_->setChecked(t.m_usePosition.GetValue());
    VString x, y;
    t.GetPositionTexts(x, y, TerminalGlobals::FromGlobalConfig(global));
    positionX_->setText(ToQString(x));
    positionY_->setText(ToQString(y));

    // Called by hand because the signals are connected only below, and toggled fires only on a
    // change. Without these calls a box that starts unchecked would leave its edits enabled.
    OnUsePosition(usePosition_->isChecked());
    OnUseTitleBar(useTitleBar_->isChecked());
    connect(usePosition_, &QCheckBox::toggled, this, &SessionWindowPage::OnUsePosition);
    connect(useTitleBar_, &QCheckBox::toggled, this, &SessionWindowPage::OnUseTitleBar);
}

SessionWindowPage::~SessionWindowPage() = default;

// Creates the widgets behind the member pointers, which hold nothing usable before this has run.
// Qt's parent-child ownership deletes them with the page.
void SessionWindowPage::BuildForm()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* group = NamedWidget<QGroupBox>("pgrpWindow", this);
    auto* grid = new QGridLayout(group);
    showCommandWindow_ = ThreeState("Show Command &window", "pchkShowCommandWindow", group);
    horizontalScrollbar_ = ThreeState("Show &horizontal scroll bar", "pchkHorzScrollbar", group);
    verticalScrollbar_ = ThreeState("Show &vertical scroll bar", "pchkVertScrollbar", group);
    showButtonBar_ = ThreeState("Show &button bar:", "pchkShowButtonBar", group);
    buttonBarName_ = NamedWidget<QComboBox>("pcomboButtonBarName", group);
    disableResize_ = ThreeState("&Disable resize", "pchkDisableResize", group);
    alwaysOnTop_ = TextWidget<QCheckBox>("Session window &always on top", "pchkAlwaysOnTop", group);
    useTitleBar_ = TextWidget<QCheckBox>("&Title bar:", "pchkUseTitleBar", group);
    titleBar_ = NamedWidget<QLineEdit>("peditTitleBar", group);
    usePosition_ = TextWidget<QCheckBox>("&Initial position:", "pchkUsePosition", group);
    positionX_ = NamedWidget<QLineEdit>("peditPositionX", group);
    positionY_ = NamedWidget<QLineEdit>("peditPositionY", group);
    positionX_->setFixedWidth(kPositionEditWidth);
    positionY_->setFixedWidth(kPositionEditWidth);

    grid->addWidget(showCommandWindow_, 0, 0, 1, 2);
    grid->addWidget(horizontalScrollbar_, 1, 0, 1, 2);
    grid->addWidget(verticalScrollbar_, 2, 0, 1, 2);
    grid->addWidget(showButtonBar_, 3, 0);
    grid->addWidget(buttonBarName_, 3, 1);
    grid->addWidget(disableResize_, 4, 0, 1, 2);
    grid->addWidget(alwaysOnTop_, 5, 0, 1, 2);
    grid->addWidget(useTitleBar_, 6, 0);
    grid->addWidget(titleBar_, 6, 1);
    // Both coordinates share one grid cell; the stretch after them keeps the fixed-width edits
    // together at the left.
    auto* position = new QHBoxLayout();
    position->addWidget(positionX_);
    position->addWidget(positionY_);
    position->addStretch();
    grid->addWidget(usePosition_, 7, 0);
    grid->addLayout(position, 7, 1);
    grid->setColumnStretch(1, 1);
    column->addWidget(group);
    column->addStretch();

    // The order follows the rows from top to bottom. Each call links one neighbouring pair, so the
    // 12 entries give 11 calls, made from front to back; a new widget needs its place here too.
    QWidget* order[] = {showCommandWindow_, horizontalScrollbar_, verticalScrollbar_, showButtonBar_,
                        buttonBarName_,     disableResize_,       alwaysOnTop_,       useTitleBar_,
                        titleBar_,          usePosition_,         positionX_,         positionY_};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        setTabOrder(order[i - 1], order[i]);
}

// "<use current>" first, then every stored bar; an empty name means
// "Default", a name no bar has means "<use current>".
void SessionWindowPage::FillButtonBars()
{
    QStringList names{MessageLine(kTextUseCurrentBar)};
    VProfileStore store(nullptr);
    // Without a root key no bars are listed, and "<use current>" is the sole entry.
    if (store.GetRootKey()) {
        VStringArray bars = SessionDatabase(*store.GetRootKey()).ListButtonBars();
        for (unsigned i = 0; i < bars.GetCount(); ++i)
            names << ToQString(bars[i]);
    }
    QString stored = ToQString(session_->GetTerminalConfig().m_userButtonBarName.GetValue());
    if (stored.isEmpty())
        stored = MessageLine(kTextDefaultBar);
    // The choice is kept as text because sorting moves the entries. With "<use current>", "Web",
    // "Default" and "Default" stored, the index is 2 here but 1 after the sort. A name that is not
    // found gives -1, which falls back to entry 0, still "<use current>" at this point.
    int selected = names.lastIndexOf(stored);
    QString chosen = names.value(selected < 0 ? 0 : selected);
    names.sort();
    buttonBarName_->addItems(names);
    buttonBarName_->setCurrentIndex(buttonBarName_->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Disabling keeps the texts, and UpdateData stores the position whether or not the box is checked,
// so switching it off does not lose the coordinates.
void SessionWindowPage::OnUsePosition(bool checked)
{
    positionX_->setEnabled(checked);
    positionY_->setEnabled(checked);
}

void SessionWindowPage::OnUseTitleBar(bool checked) { titleBar_->setEnabled(checked); }

// Splits the text into an offset and the side it is measured from. On failure it reports the text
// as typed, moves the focus to that edit and returns false.
bool SessionWindowPage::ParsePosition(QLineEdit* edit, int& offset, bool& fromLeftOrTop)
{
    VString text = TextOf(edit);
    if (TerminalConfig::ParsePositionText(text.GetString(), offset, fromLeftOrTop))
        return true;
    VReportMessageParams message(kMessageInvalidPosition);
    message.AddArgument(text.GetString());
    VReportMessageBox(this, message, 0x30, nullptr);
    edit->setFocus();
    return false;
}

bool SessionWindowPage::UpdateData()
{
    int x = 0, y = 0;
    bool fromLeft = true, fromTop = true;
    // Parsing goes into locals, so a bad Y does not leave a new X behind. The || stops at the
    // first failure, so the user sees one message at a time.
    if (!ParsePosition(positionX_, x, fromLeft) || !ParsePosition(positionY_, y, fromTop))
        return false;

    TerminalConfig& t = session_->GetTerminalConfig();
    t.m_xPosition.SetValue(x);
    t.m_xFromLeft.SetValue(fromLeft);
    t.m_yPosition.SetValue(y);
    t.m_yFromTop.SetValue(fromTop);
    t.m_useTitleBar.SetValue(useTitleBar_->isChecked());
    t.m_titleBar.SetValue(TextOf(titleBar_));
    t.m_usePosition.SetValue(usePosition_->isChecked());
    t.m_alwaysOnTop.SetValue(alwaysOnTop_->isChecked());
    t.m_disableResize.SetValue(ThreeStateOf(disableResize_));
    t.m_showChatWindow.SetValue(ThreeStateOf(showCommandWindow_));
    t.m_userButtonBar.SetValue(ThreeStateOf(showButtonBar_));
    // The name is passed as displayed, so it can also be the "<use current>" entry.
    t.SetUserButtonBarName(TextOf(buttonBarName_).GetString());
    t.m_horizontalScrollbar.SetValue(ThreeStateOf(horizontalScrollbar_));
    t.m_verticalScrollbar.SetValue(ThreeStateOf(verticalScrollbar_));
    return true;
}
