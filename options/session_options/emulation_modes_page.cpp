#include "options/session_options/emulation_modes_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "options/session_options/page_widgets.h"

namespace {

// Check boxes then the two keypad choices, one under the other.
QGroupBox* ModeGroup(const char* title, QWidget* parent, std::initializer_list<QWidget*> controls)
{
    auto* group = new QGroupBox(QObject::tr(title), parent);
    auto* column = new QVBoxLayout(group);
    for (QWidget* control : controls) {
        control->setParent(group);
        column->addWidget(control);
    }
    column->addStretch();
    return group;
}

}  // namespace

SessionEmulationModesPage::SessionEmulationModesPage(SessionConfig* session, bool currentModesChangeable)
    : currentModesChangeable_(currentModesChangeable)
{
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    setWindowTitle(tr("Modes:Emulation Modes"));
    setObjectName("SessionEmulationModesPage");

    initialCursorKeys_ = TextWidget<QCheckBox>("&Cursor key mode", "pchkInitialCursorKeyMode", this);
    initialLineWrap_ = TextWidget<QCheckBox>("&Line wrap", "pchkInitialLineWrap", this);
    initialNewLine_ = TextWidget<QCheckBox>("&New line mode", "pchkInitialNewLineMode", this);
    initialNumeric_ = TextWidget<QRadioButton>("N&umeric keypad", "pradioInitialNumericKeypad", this);
    initialApplication_ = TextWidget<QRadioButton>("&Application keypad", "pradioInitialApplicationKeypad", this);
    currentCursorKeys_ = TextWidget<QCheckBox>("Cur&sor key mode", "pchkCurrentCursorKeyMode", this);
    currentLineWrap_ = TextWidget<QCheckBox>("Lin&e wrap", "pchkCurrentLineWrap", this);
    currentNewLine_ = TextWidget<QCheckBox>("Ne&w line mode", "pchkCurrentNewLineMode", this);
    currentNumeric_ = TextWidget<QRadioButton>("Nu&meric keypad", "pradioCurrentNumericKeypad", this);
    currentApplication_ = TextWidget<QRadioButton>("A&pplication keypad", "pradioCurrentApplicationKeypad", this);
    columnSwitching_ = TextWidget<QCheckBox>("Ena&ble 80/132 column switching", "pchkEnableColumnSwitching", this);
    cursorKeySwitching_ =
        TextWidget<QCheckBox>("Enable cursor &key mode switching", "pchkEnableCursorKeySwitching", this);
    keypadSwitching_ = TextWidget<QCheckBox>("Enable ke&ypad mode switching", "pchkEnableKeypadSwitching", this);
    lineWrapSwitching_ =
        TextWidget<QCheckBox>("Enable line wrap mo&de switching", "pchkEnableLineWrapSwitching", this);
    alternateScreenSwitching_ =
        TextWidget<QCheckBox>("Enable al&ternate screen switching", "pchkEnableAlternateScreenSwitching", this);

    auto* page = new QGridLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(ModeGroup("&Initial modes", this,
                              {initialCursorKeys_, initialLineWrap_, initialNewLine_, initialNumeric_,
                               initialApplication_}),
                    0, 0);
    page->addWidget(ModeGroup("Cur&rent modes", this,
                              {currentCursorKeys_, currentLineWrap_, currentNewLine_, currentNumeric_,
                               currentApplication_}),
                    0, 1);
    page->addWidget(ModeGroup("M&ode switching", this,
                              {columnSwitching_, cursorKeySwitching_, keypadSwitching_, lineWrapSwitching_,
                               alternateScreenSwitching_}),
                    1, 0, 1, 2);
    page->setRowStretch(2, 1);
    // Each group's radio buttons exclude each other only.
    for (auto pair : {std::make_pair(initialNumeric_, initialApplication_),
                      std::make_pair(currentNumeric_, currentApplication_)}) {
        auto* buttons = new QButtonGroup(this);
        buttons->addButton(pair.first);
        buttons->addButton(pair.second);
    }
    QWidget* order[] = {initialCursorKeys_, initialLineWrap_,   initialNewLine_,   initialNumeric_,
                        initialApplication_, currentCursorKeys_, currentLineWrap_, currentNewLine_,
                        currentNumeric_,     currentApplication_, columnSwitching_, cursorKeySwitching_,
                        keypadSwitching_,    lineWrapSwitching_,  alternateScreenSwitching_};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        setTabOrder(order[i - 1], order[i]);

    TerminalConfig& t = session->GetTerminalConfig();
    initialCursorKeys_->setChecked(t.m_cursorKeyMode.GetValue());
    initialLineWrap_->setChecked(t.m_lineWrap.GetValue());
    initialNewLine_->setChecked(t.m_newlineMode.GetValue());
    (t.m_keypadMode.GetValue() != 0 ? initialApplication_ : initialNumeric_)->setChecked(true);
    currentCursorKeys_->setChecked(t.m_currentCursorKeyMode != 0);
    currentLineWrap_->setChecked(t.m_currentLineWrap != 0);
    currentNewLine_->setChecked(t.m_currentNewLineMode != 0);
    (t.m_currentKeypadMode != 0 ? currentApplication_ : currentNumeric_)->setChecked(true);
    columnSwitching_->setChecked(t.m_columnSwitching.GetValue());
    cursorKeySwitching_->setChecked(t.m_cursorKeySwitching.GetValue());
    keypadSwitching_->setChecked(t.m_keypadSwitching.GetValue());
    lineWrapSwitching_->setChecked(t.m_lineWrapSwitching.GetValue());
    alternateScreenSwitching_->setChecked(t.m_alternateScreenSwitching.GetValue());
    EnableControls(true, currentModesChangeable_);
}

SessionEmulationModesPage::~SessionEmulationModesPage() = default;

void SessionEmulationModesPage::EnableControls(bool initial, bool current)
{
    for (QWidget* w : std::initializer_list<QWidget*>{initialCursorKeys_, initialLineWrap_, initialNewLine_,
                                                      initialNumeric_, initialApplication_, columnSwitching_,
                                                      cursorKeySwitching_, keypadSwitching_, lineWrapSwitching_,
                                                      alternateScreenSwitching_})
        w->setEnabled(initial);
    for (QWidget* w : std::initializer_list<QWidget*>{currentCursorKeys_, currentLineWrap_, currentNewLine_,
                                                      currentNumeric_, currentApplication_})
        w->setEnabled(current);
}

bool SessionEmulationModesPage::OnSetActive()
{
    bool tn3270 = session_->GetTerminalConfig().m_emulation.GetValue() == "TN3270";
    EnableControls(!tn3270, !tn3270 && currentModesChangeable_);
    return VPropertyTreePage::OnSetActive();
}

bool SessionEmulationModesPage::UpdateData()
{
    TerminalConfig& t = session_->GetTerminalConfig();
    t.m_columnSwitching.SetValue(columnSwitching_->isChecked());
    t.m_cursorKeySwitching.SetValue(cursorKeySwitching_->isChecked());
    t.m_keypadSwitching.SetValue(keypadSwitching_->isChecked());
    t.m_lineWrapSwitching.SetValue(lineWrapSwitching_->isChecked());
    t.m_alternateScreenSwitching.SetValue(alternateScreenSwitching_->isChecked());
    t.m_currentLineWrap = currentLineWrap_->isChecked() ? 1 : 0;
    t.m_currentCursorKeyMode = currentCursorKeys_->isChecked() ? 1 : 0;
    t.m_currentNewLineMode = currentNewLine_->isChecked() ? 1 : 0;
    t.m_currentKeypadMode = currentApplication_->isChecked() ? 1 : 0;
    t.m_cursorKeyMode.SetValue(initialCursorKeys_->isChecked());
    t.m_lineWrap.SetValue(initialLineWrap_->isChecked());
    t.m_newlineMode.SetValue(initialNewLine_->isChecked());
    t.m_keypadMode.SetValue(initialApplication_->isChecked() ? 1 : 0);
    return true;
}
