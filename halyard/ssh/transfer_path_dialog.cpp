#include "halyard/ssh/transfer_path_dialog.h"

#include "foundation/reports/report_message.h"
#include "ui/common/choosers/file_dialog.h"

namespace Halyard {

namespace {

const uint32_t kMsgDownloadTitle = 0x6106002E;  // "Select Download Folder"
const uint32_t kMsgUploadTitle = 0x6106002F;    // "Select Upload File or Folder"

}  // namespace

bool ChooseTransferPath(bool upload, const VString& start, VString& picked)
{
    VReportMessageParams title(upload ? kMsgUploadTitle : kMsgDownloadTitle);
    const char* initial = start.IsEmpty() ? nullptr : start.GetString();
    VFileDialog dialog(true, nullptr, title.GetTextNoNewline(), nullptr, nullptr, initial, 0, nullptr, nullptr);
    dialog.setObjectName(upload ? "SelectUploadPath" : "SelectDownloadFolder");
    // Room for the places list and the size column at once.
    dialog.resize(800, 500);
    if (!upload)
        dialog.SetFolderMode();
    if (dialog.DoModal() != 1 || dialog.Path.IsEmpty())
        return false;
    picked = dialog.Path;
    return true;
}

}  // namespace Halyard
