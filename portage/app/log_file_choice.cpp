// The graphical program's answer to a log file that cannot be opened: say
// why, then let the user pick another file or go on without one.
#include "portage/app/gui_app.h"

#include "widgets/choosers/file_dialog.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/dialogs/message_box.h"

namespace {

const uint32_t kSelectLogFileTitle = 0x61050048;

}  // namespace

bool GuiApp::ChooseOtherLogFile(VReportMessageParams& failure, const VString& path, VString& chosen)
{
    VMessageBoxNoParent(failure.GetText(), 48, nullptr);
    VReportMessageParams title(kSelectLogFileTitle);
    title.AddArgument(GetProgramName().GetString());
    VString filters = GetAllFileFilters();
    VFileDialog dialog(false, nullptr, title.GetTextNoNewline(), nullptr, "log", path.GetString(), 0,
                       filters.GetString(), nullptr);
    if (dialog.DoModal() != 1)
        return false;
    chosen = dialog.GetPathName();
    return true;
}
