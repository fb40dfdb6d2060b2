#include "options/global_options/terminal_advanced_page.h"

#include <QCheckBox>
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
const Switch kSwitches[4] = {
    {QT_TRANSLATE_NOOP("GlobalTerminalAdvancedPage", "Enable execute escape se&quence"), "pchkEnableEscapeSeq",
     "Execute Escape Sequence"},
    {QT_TRANSLATE_NOOP("GlobalTerminalAdvancedPage", "Disable resi&ze"), "pchkDisableResize", "Disable Resize"},
    {QT_TRANSLATE_NOOP("GlobalTerminalAdvancedPage", "C&onnect to multiple sessions sequentially"),
     "pchkConnectSequentially", "Serialize Connections"},
    {QT_TRANSLATE_NOOP("GlobalTerminalAdvancedPage", "&Swap ENTER and CTRL+ENTER in Command window"),
     "pchkReturnCtrlReversal", "Swap Enter and Ctrl+Enter in Command Window"},
};

}  // namespace

GlobalTerminalAdvancedPage::GlobalTerminalAdvancedPage(GlobalConfig& config) : config_(config)
{
    setObjectName("GlobalTerminalAdvancedPage");
    // The third part keeps its state apart from the other two "Advanced".
    setWindowTitle(tr("Advanced:Advanced:Terminal"));
    QVBoxLayout* page = PageLayout(this);
    QGroupBox* options = FormGroup(QT_TRANSLATE_NOOP("GlobalTerminalAdvancedPage", "Options"), "pgrpOptions", this);
    auto* column = FormGroupLayout<QVBoxLayout>(options);
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = NamedWidget<QCheckBox>(kSwitches[i].name, options);
        m_boxes[i]->setText(tr(kSwitches[i].text));
        m_boxes[i]->setChecked(config_.GetFlag(kSwitches[i].key));
        column->addWidget(m_boxes[i]);
    }
    page->addWidget(options);
    page->addStretch();
}

bool GlobalTerminalAdvancedPage::UpdateData()
{
    for (int i = 0; i < 4; ++i)
        config_.SetFlag(kSwitches[i].key, m_boxes[i]->isChecked());
    return true;
}
