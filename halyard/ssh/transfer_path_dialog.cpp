#include "halyard/ssh/transfer_path_dialog.h"

#include <atomic>

#include <QFileInfo>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>

#include "foundation/reports/report_message.h"
#include "widgets/choosers/file_dialog.h"

namespace Halyard {

namespace {

const uint32_t kMsgDownloadTitle = 0x6106002E;  // "Select Download Folder"
const uint32_t kMsgUploadTitle = 0x6106002F;    // "Select Upload File or Folder"

std::atomic<TransferPathChooser> g_chooser{nullptr};

// Opens a file; a folder chosen with Open is taken as well instead of
// being entered (a double click still enters it).
class FileOrFolderDialog : public VFileDialog {
public:
    using VFileDialog::VFileDialog;

    void accept() override
    {
        QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && QFileInfo(chosen.first()).isDir()) {
            QDialog::accept();
            return;
        }
        VFileDialog::accept();
    }
};

}  // namespace

void SetTransferPathChooser(TransferPathChooser chooser) { g_chooser.store(chooser); }

bool ChooseTransferPath(bool upload, const VString& start, VString& picked)
{
    if (TransferPathChooser chooser = g_chooser.load())
        return chooser(upload, start, picked);
    VReportMessageParams title(upload ? kMsgUploadTitle : kMsgDownloadTitle);
    const char* initial = start.IsEmpty() ? nullptr : start.GetString();
    FileOrFolderDialog dialog(true, nullptr, title.GetTextNoNewline(), nullptr, nullptr, initial, 0, nullptr, nullptr);
    dialog.setObjectName(upload ? "SelectUploadPath" : "SelectDownloadFolder");
    // Room for the places list and the size column at once.
    dialog.resize(900, 500);
    // The places list shows its names whole.
    if (auto* splitter = dialog.findChild<QSplitter*>("splitter"))
        splitter->setSizes({160, 740});
    // Size, type and date whole; the name takes the rest.
    if (auto* view = dialog.findChild<QTreeView*>("treeView")) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (!upload)
        dialog.SetFolderMode();
    if (dialog.DoModal() != 1 || dialog.Path.IsEmpty())
        return false;
    picked = dialog.Path;
    return true;
}

}  // namespace Halyard
