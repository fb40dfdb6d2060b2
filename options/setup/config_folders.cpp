/*
 * Expands the given path, lets the user choose a folder from there, and changes the caller's path
 * only when the choice is a different folder.
 */
#include "options/setup/config_folders.h"

#include "foundation/files/path_macros.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_message.h"
#include "foundation/reports/report_router.h"
#include "widgets/choosers/browse.h"

namespace {

const uint32_t kMessageSelectConfigFolder = 0x61380104u;
const int kReportWarningTopic = 101;

}  // namespace

bool BrowseForConfigFolder(QWidget* parent, VString& path)
{
    VReportMessageParams errors;
    VString expanded = ExpandPathMacros(path, errors, nullptr, nullptr, nullptr, 0);
    if (errors.GetCode() != 0) {
        ReportMessage(kReportWarningTopic, errors);
        return false;
    }
    VString folder = GetExistingFolder(expanded);
    std::string prompt = GetMessageText(kMessageSelectConfigFolder);
    // The comparison expands `path`, so choosing the folder a macro already stands for answers
    // false and keeps the macro text.
    if (!BrowseForFolder(parent, prompt.c_str(), folder) || ExpandedPathEquals(path, folder, nullptr, nullptr, nullptr))
        return false;
    path = folder;
    return true;
}
