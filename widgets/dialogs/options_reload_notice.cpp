/*
 * Shows the reload warning over the dialog and, once that box is answered, aborts the dialog with
 * kResultNo.
 */
#include "widgets/dialogs/options_reload_notice.h"

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/vdialog.h"

void OptionsReloadNotice::EndForReload(VReportMessageParams& warning)
{
    if (!m_dialog)
        return;
    VReportMessageBox(m_dialog, warning, kBoxOk | kBoxIconWarning, nullptr);
    m_dialog->Abort(kResultNo);
}
