// The save dialog and the retry question of a stopped recording.
#include "foundation/reports/message_box.h"
#include "halyard/scripting/script_recorder.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/dialogs/message_box.h"

namespace Halyard {

namespace {
// Both ids are looked up as message texts when the dialog opens, one for its title and one for its
// accept button.
const uint32_t kMsgSaveAs = 0x61000161;
const uint32_t kMsgSave = 0x61000290;
const char kScriptFilter[] = "Python Files (*.py)|*.py|All Files (*.*)|*.*||";
const unsigned kOkCancel = 0x1;
}

// Neither callback captures anything; the path travels only through choose's return value.
bool SaveRecordingWithDialog(ScriptRecorder& recorder)
{
    auto choose = [] {
        VReportMessageParams title(kMsgSaveAs), accept(kMsgSave);
        VFileDialog dialog(false, "RecordedScript.py", title.GetTextNoNewline(), accept.GetTextNoNewline(), "py",
                           nullptr, 0, kScriptFilter, nullptr);
        // Every answer but OK gives an empty path, so SaveAs sees no difference between the ways
        // of leaving the dialog.
        if (dialog.DoModal() != kMessageBoxAnswerOk)
            return std::string();
        // Copied out because the dialog is destroyed when the lambda returns.
        return std::string(dialog.GetPathName().GetString());
    };
    auto retry = [](VReportMessageParams& message) {
        return VReportMessageBoxNoParent(message, kOkCancel | kMessageBoxWarning, nullptr) == kMessageBoxAnswerOk;
    };
    return recorder.SaveAs(choose, retry);
}

}  // namespace Halyard
