#include "options/session_options/emulation_advanced_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/validators.h"
#include "options/session_options/page_widgets.h"

namespace {

const int kMaxLineDelay = 3000;
const int kMaxCharDelay = 300;
const int kMaxPromptWait = 60000;
const int kNarrowEdit = 100;

void SetText(QLineEdit* edit, const VString& text) { edit->setText(ToQString(text)); }

VString TextOf(QLineEdit* edit)
{
    VString text;
    VStringFromQString(text, edit->text());
    return text;
}

}  // namespace

SessionEmulationAdvancedPage::SessionEmulationAdvancedPage(SessionConfig* session)
{
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    setWindowTitle(tr("Advanced:Advanced Emulation"));
    setObjectName("SessionEmulationAdvancedPage");
    BuildForm();
    connect(useAnswerback_, &QCheckBox::toggled, this, &SessionEmulationAdvancedPage::OnUseAnswerback);
    connect(useTerminalType_, &QCheckBox::toggled, this, &SessionEmulationAdvancedPage::OnUseTerminalType);
    connect(displayTab_, &QCheckBox::toggled, this, &SessionEmulationAdvancedPage::OnDisplayTab);
    connect(usePrompt_, &QCheckBox::toggled, this, &SessionEmulationAdvancedPage::OnUsePromptDelay);
}

SessionEmulationAdvancedPage::~SessionEmulationAdvancedPage() = default;

void SessionEmulationAdvancedPage::BuildForm()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* terminal = new QGroupBox(tr("Advanced terminal options"), this);
    auto* terminalGrid = new QGridLayout(terminal);
    useAnswerback_ = TextWidget<QCheckBox>("&Answerback:", "pchkUseAnswerback", terminal);
    answerback_ = NamedWidget<QLineEdit>("peditAnswerback", terminal);
    useTerminalType_ = TextWidget<QCheckBox>("&Terminal type:", "pchkUseTerminalType", terminal);
    terminalType_ = NamedWidget<QLineEdit>("peditTerminalType", terminal);
    terminalType_->setMaximumWidth(kNarrowEdit);
    displayTab_ = TextWidget<QCheckBox>("&Display tab as:", "pchkDisplayTab", terminal);
    displayTabString_ = NamedWidget<QLineEdit>("peditDisplayTabString", terminal);
    displayTabString_->setMaximumWidth(kNarrowEdit);
    terminalGrid->addWidget(useAnswerback_, 0, 0);
    terminalGrid->addWidget(answerback_, 0, 1, 1, 2);
    terminalGrid->addWidget(useTerminalType_, 1, 0);
    terminalGrid->addWidget(terminalType_, 1, 1);
    terminalGrid->addWidget(displayTab_, 2, 0);
    terminalGrid->addWidget(displayTabString_, 2, 1);
    terminalGrid->setColumnStretch(2, 1);

    auto* other = new QGroupBox(tr("Other"), this);
    auto* otherColumn = new QVBoxLayout(other);
    localEcho_ = TextWidget<QCheckBox>("Local &echo", "pchkLocalEcho", other);
    strip8Bit_ = TextWidget<QCheckBox>("&Strip 8th bit", "pchkStrip8Bit", other);
    ignoreTitle_ = TextWidget<QCheckBox>("&Ignore window title change requests", "pchkIgnoreTitleEscapeSequence", other);
    copyRtf_ = TextWidget<QCheckBox>("Copy to &clipboard as RTF and plain text", "pchkCopyRtf", other);
    crToCrlf_ = TextWidget<QCheckBox>("Tra&nslate incoming CR to CR/LF", "pchkTranslateCrToCrLf", other);
    for (QWidget* w : {localEcho_, strip8Bit_, ignoreTitle_, copyRtf_, crToCrlf_})
        otherColumn->addWidget(w);

    auto* delays = new QGroupBox(tr("Send delay options"), this);
    auto* delayGrid = new QGridLayout(delays);
    lineDelay_ = NamedWidget<QSpinBox>("pspinLineSendDelay", delays);
    lineDelay_->setMinimumWidth(50);
    charDelay_ = NamedWidget<QSpinBox>("pspinCharSendDelay", delays);
    charDelay_->setMinimumWidth(50);
    usePrompt_ = TextWidget<QCheckBox>("Prompt:", "pchkUsePromptDelay", delays);
    prompt_ = NamedWidget<QLineEdit>("peditPromptDelay", delays);
    promptWait_ = NamedWidget<QSpinBox>("pspinPromptDelayMaxWait", delays);
    promptWait_->setMinimumWidth(60);
    delayGrid->addWidget(BuddyLabel("&Line send delay:", "plblLineSendDelay", lineDelay_, delays), 0, 0);
    delayGrid->addWidget(lineDelay_, 0, 1);
    delayGrid->addWidget(new QLabel(tr("milliseconds"), delays), 0, 2);
    delayGrid->addWidget(BuddyLabel("C&haracter send delay:", "plblCharSendDelay", charDelay_, delays), 1, 0);
    delayGrid->addWidget(charDelay_, 1, 1);
    delayGrid->addWidget(new QLabel(tr("milliseconds"), delays), 1, 2);
    delayGrid->addWidget(usePrompt_, 2, 0);
    delayGrid->addWidget(prompt_, 2, 1, 1, 2);
    delayGrid->addWidget(new QLabel(tr("Max Wait (ms):"), delays), 2, 3);
    delayGrid->addWidget(promptWait_, 2, 4);
    delayGrid->setColumnStretch(3, 1);

    column->addWidget(terminal);
    column->addWidget(other);
    column->addWidget(delays);
    column->addStretch();

    QWidget* order[] = {useAnswerback_, answerback_, useTerminalType_, terminalType_, displayTab_,
                        displayTabString_, localEcho_, strip8Bit_, ignoreTitle_, copyRtf_,
                        crToCrlf_, lineDelay_, charDelay_, usePrompt_, prompt_, promptWait_};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        setTabOrder(order[i - 1], order[i]);
}

void SessionEmulationAdvancedPage::OnUseAnswerback(bool checked) { answerback_->setEnabled(checked); }

void SessionEmulationAdvancedPage::OnUseTerminalType(bool checked) { terminalType_->setEnabled(checked); }

void SessionEmulationAdvancedPage::OnDisplayTab(bool checked) { displayTabString_->setEnabled(checked); }

void SessionEmulationAdvancedPage::OnUsePromptDelay(bool checked)
{
    prompt_->setEnabled(checked);
    promptWait_->setEnabled(checked);
}

bool SessionEmulationAdvancedPage::OnSetActive()
{
    TerminalConfig& t = session_->GetTerminalConfig();
    bool tn3270 = t.m_emulation.GetValue() == "TN3270";
    useAnswerback_->setChecked(t.m_useAnswerback.GetValue());
    SetText(answerback_, t.m_answerback.GetValue());
    useTerminalType_->setChecked(t.m_useTerminalType.GetValue());
    SetText(terminalType_, t.m_terminalType.GetValue());
    displayTab_->setChecked(t.m_displayTab.GetValue());
    SetText(displayTabString_, t.m_displayTabString.GetValue());
    localEcho_->setChecked(t.m_localEcho.GetValue());
    strip8Bit_->setChecked(t.m_strip8thBit.GetValue());
    ignoreTitle_->setChecked(t.m_ignoreTitleChange.GetValue());
    copyRtf_->setChecked(t.m_copyRtf.GetValue());
    crToCrlf_->setChecked(t.m_crToCrlf.GetValue());
    lineDelay_->setRange(0, kMaxLineDelay);
    lineDelay_->setValue(t.m_lineSendDelay.GetValue());
    charDelay_->setRange(0, kMaxCharDelay);
    charDelay_->setValue(t.m_charSendDelay.GetValue());
    usePrompt_->setChecked(t.m_waitForPrompt.GetValue());
    SetText(prompt_, t.m_waitForPromptText.GetValue());
    promptWait_->setRange(0, kMaxPromptWait);
    promptWait_->setValue(t.m_waitForPromptTimeout.GetValue());
    filled_ = true;

    for (QWidget* w : std::initializer_list<QWidget*>{useAnswerback_, answerback_, useTerminalType_, terminalType_,
                                                      localEcho_, strip8Bit_, ignoreTitle_, copyRtf_, crToCrlf_,
                                                      lineDelay_, charDelay_, usePrompt_, prompt_, promptWait_})
        w->setEnabled(!tn3270);
    if (!tn3270) {
        OnUseAnswerback(t.m_useAnswerback.GetValue());
        OnUseTerminalType(t.m_useTerminalType.GetValue());
        OnUsePromptDelay(t.m_waitForPrompt.GetValue());
    }
    OnDisplayTab(t.m_displayTab.GetValue());
    return VPropertyTreePage::OnSetActive();
}

bool SessionEmulationAdvancedPage::UpdateData()
{
    // Nothing was shown, so nothing is written.
    if (!filled_)
        return true;
    if (!ValidateSpinBoxRange(lineDelay_, 0, kMaxLineDelay) || !ValidateSpinBoxRange(charDelay_, 0, kMaxCharDelay) ||
        !ValidateSpinBoxRange(promptWait_, 0, kMaxPromptWait))
        return false;
    TerminalConfig& t = session_->GetTerminalConfig();
    t.m_useAnswerback.SetValue(useAnswerback_->isChecked());
    t.m_answerback.SetValue(TextOf(answerback_));
    t.m_useTerminalType.SetValue(useTerminalType_->isChecked());
    t.m_terminalType.SetValue(TextOf(terminalType_));
    t.m_displayTab.SetValue(displayTab_->isChecked());
    t.m_displayTabString.SetValue(TextOf(displayTabString_));
    t.m_localEcho.SetValue(localEcho_->isChecked());
    t.m_strip8thBit.SetValue(strip8Bit_->isChecked());
    t.m_ignoreTitleChange.SetValue(ignoreTitle_->isChecked());
    t.m_copyRtf.SetValue(copyRtf_->isChecked());
    t.m_crToCrlf.SetValue(crToCrlf_->isChecked());
    t.m_lineSendDelay.SetValue(lineDelay_->value());
    t.m_charSendDelay.SetValue(charDelay_->value());
    t.m_waitForPrompt.SetValue(usePrompt_->isChecked());
    t.m_waitForPromptText.SetValue(TextOf(prompt_));
    t.m_waitForPromptTimeout.SetValue(promptWait_->value());
    return true;
}
