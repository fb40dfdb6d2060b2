#include "options/global_options/terminal_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "config/model/global_config.h"
#include "options/global_options/page_form.h"
#include "options/session_options/page_widgets.h"

namespace {

struct Switch {
    const char* text;
    const char* name;
    const char* key;
};
// The four options, then the three plain mouse boxes.
const Switch kSwitches[] = {
    {QT_TRANSLATE_NOOP("GlobalTerminalEmulationPage", "&Save window state for each session"),
     "pchkSaveSessionWindowState", "Save Session Window State"},
    {QT_TRANSLATE_NOOP("GlobalTerminalEmulationPage", "&Auto reconnect"), "pchkAutoReconnect", "Auto Reconnect"},
    {QT_TRANSLATE_NOOP("GlobalTerminalEmulationPage", "Connect sessions in &tabs"), "pchkOpenSessionsInTab",
     "Open Sessions In Tab"},
    {QT_TRANSLATE_NOOP("GlobalTerminalEmulationPage", "E&xit when last session is disconnected"),
     "pchkExitLastSessionDisconnects", "Exit When Last Session Is Disconnected"},
    {QT_TRANSLATE_NOOP("GlobalTerminalEmulationPage", "Copy on s&elect"), "pchkCopyOnSelect", "Copy On Select"},
    {QT_TRANSLATE_NOOP("GlobalTerminalEmulationPage", "&Hide mouse pointer on keypress"), "pchkHideMousePointer",
     "Hide Mouse Pointer On Keypress"},
    {QT_TRANSLATE_NOOP("GlobalTerminalEmulationPage", "&Open URL with CTRL+click"), "pchkOpenUrlWithCtrl",
     "Open URL with CTRL+click"},
};
const int kCopyOnSelect = 4;
const int kMiddle = 0;
const int kRight = 1;

}  // namespace

GlobalTerminalEmulationPage::GlobalTerminalEmulationPage(GlobalConfig& config) : config_(config)
{
    static_assert(sizeof kSwitches / sizeof kSwitches[0] == kPlainCount, "one box per switch");
    setObjectName("GlobalTerminalEmlulationPage");
    setWindowTitle(tr("Terminal:Terminal"));
    QVBoxLayout* page = PageLayout(this);
    QGroupBox* options = FormGroup(QT_TRANSLATE_NOOP("GlobalTerminalEmulationPage", "Options"), "pgrpOptions", this);
    auto* optionColumn = FormGroupLayout<QVBoxLayout>(options, "playoutOptions");
    QGroupBox* mouse = FormGroup(QT_TRANSLATE_NOOP("GlobalTerminalEmulationPage", "Mouse"), "pgrpMouse", this);
    auto* mouseGrid = FormGroupLayout<QGridLayout>(mouse, "playoutMouse");
    for (int i = 0; i < kPlainCount; ++i) {
        QWidget* parent = i < kCopyOnSelect ? options : mouse;
        m_plain[i] = NamedWidget<QCheckBox>(kSwitches[i].name, parent);
        m_plain[i]->setText(tr(kSwitches[i].text));
        m_plain[i]->setChecked(config_.GetFlag(kSwitches[i].key));
        if (i < kCopyOnSelect)
            optionColumn->addWidget(m_plain[i]);
    }
    // Row 1 reads as one sentence: Paste on [middle or right] button.
    m_pasteOn = NamedWidget<QCheckBox>("pchkPasteOn", mouse);
    m_pasteOn->setText(tr("&Paste on"));
    m_pasteButton = NamedWidget<QComboBox>("pcmbPasteButton", mouse);
    m_pasteButton->addItem(tr("middle"));
    m_pasteButton->addItem(tr("right"));
    auto* button = NamedWidget<QLabel>("plblButton", mouse);
    button->setText(tr("button"));
    mouseGrid->addWidget(m_plain[kCopyOnSelect], 0, 0, 1, 4);
    mouseGrid->addWidget(m_pasteOn, 1, 0);
    mouseGrid->addWidget(m_pasteButton, 1, 1);
    mouseGrid->addWidget(button, 1, 2);
    mouseGrid->setColumnStretch(3, 1);
    mouseGrid->addWidget(m_plain[kCopyOnSelect + 1], 2, 0, 1, 4);
    mouseGrid->addWidget(m_plain[kCopyOnSelect + 2], 3, 0, 1, 4);
    page->addWidget(options);
    page->addWidget(mouse);
    page->addStretch();

    QWidget* order[] = {m_plain[0], m_plain[1], m_plain[2],  m_plain[3],  m_plain[4],
                        m_pasteOn,  m_pasteButton, m_plain[5], m_plain[6]};
    ChainTabOrder(order, sizeof order / sizeof order[0]);

    const bool middle = config_.GetFlag("Paste On Middle Button");
    const bool right = config_.GetFlag("Paste On Right Button");
    m_pasteOn->setChecked(middle || right);
    m_pasteButton->setCurrentIndex(!middle && right ? kRight : kMiddle);
    OnPasteOnChanged(m_pasteOn->isChecked());
    connect(m_pasteOn, &QCheckBox::toggled, this, &GlobalTerminalEmulationPage::OnPasteOnChanged);
}

void GlobalTerminalEmulationPage::OnPasteOnChanged(bool checked) { m_pasteButton->setEnabled(checked); }

bool GlobalTerminalEmulationPage::UpdateData()
{
    for (int i = 0; i < kPlainCount; ++i)
        config_.SetFlag(kSwitches[i].key, m_plain[i]->isChecked());
    const bool pasteOn = m_pasteOn->isChecked();
    const bool middle = m_pasteButton->currentIndex() == kMiddle;
    config_.SetFlag("Paste On Middle Button", pasteOn && middle);
    config_.SetFlag("Paste On Right Button", pasteOn && !middle);
    // The right button then opens the popup; the page never clears this.
    if (!pasteOn || middle)
        config_.SetFlag("Right Click Popup Shown", true);
    return true;
}
