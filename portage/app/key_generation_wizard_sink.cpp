#include "portage/app/key_generation_wizard_sink.h"

#include <stdlib.h>

#include "foundation/base/platform_utils.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_router.h"
#include "foundation/text/istring.h"
#include "portage/core/log_file_destination.h"

KeyGenerationWizardSink::KeyGenerationWizardSink(std::function<VString()> configurationFolder)
    : m_configurationFolder(std::move(configurationFolder))
{
}

void KeyGenerationWizardSink::ShowError(IReportMessageParams* message)
{
    if (message)
        RouteReportMessage(kTopicCritical, message);
}

void KeyGenerationWizardSink::GetDefaultKeyFilePath(IString* path)
{
    if (path == nullptr)
        return;
    // The home the user's session names (HOME) comes before the password
    // entry's: that is where the user looks for the file afterwards.
    VString folder;
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        folder = home;
    else if (!GetUserDataFolder(folder))
        folder.Empty();
    if (folder.IsEmpty())
        folder = m_configurationFolder ? m_configurationFolder() : VString();
    VStringI(CombinePath(folder, VString("Identity"))).CopyTo(path);
}
