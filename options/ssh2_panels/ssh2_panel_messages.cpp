#include "options/ssh2_panels/ssh2_panel_messages.h"

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"

namespace SSH2 {

QString PanelMessageText(uint32_t code)
{
    VReportMessageParams message(code);
    return QString::fromLocal8Bit(message.GetTextNoNewline());
}

void ShowPanelWarning(QWidget* parent, uint32_t code)
{
    VMessageBoxQt(parent, PanelMessageText(code), 0x30, QString(), code);
}

}  // namespace SSH2
