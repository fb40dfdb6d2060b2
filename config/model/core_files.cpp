/*
 * Turns the setting into process state along one of three ways: dumps disabled, the limit lifted
 * where the process stands, or the crash folder enabled with a report on failure.
 */
#include "config/model/core_files.h"

#include "config/model/product_identity.h"
#include "foundation/base/platform_utils.h"
#include "foundation/reports/report_message.h"

namespace {
const uint32_t kMessageCoreFolder = 0xE133001D;
const uint32_t kMessageCoreFolderInternal = 0xE133001E;
}  // namespace

bool SetUpCoreFiles(int32_t setting, bool explicitSetting, VReportMessageParams& report, CoreFilePlace place)
{
    bool wanted = explicitSetting ? setting != 0 && setting != -1 : setting != 0;
    if (!wanted) {
        DisableCoreDumps();
        return true;
    }
    if (place == kCoresInWorkingFolder)
        return LiftCoreLimit(report);
    VString folder;
    GetCoreDumpFolder(folder);
    if (EnableCoreDumps(folder, report))
        return true;
    // A code already in the report names the cause and is kept; the general folder message below
    // is built only when there is none.
    if (report.GetCode() != 0)
        return false;
    report = VReportMessageParams(explicitSetting ? kMessageCoreFolder : kMessageCoreFolderInternal);
    report.AddArgument(folder.GetString());
    if (!explicitSetting)
        report.AddArgument(GetApplicationName());
    return false;
}
