#include "portage/app/key_generation_wizard_sink.h"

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
    VString folder;
    if (!GetUserDataFolder(folder) || folder.IsEmpty())
        folder = m_configurationFolder ? m_configurationFolder() : VString();
    VStringI(CombinePath(folder, VString("Identity"))).CopyTo(path);
}
