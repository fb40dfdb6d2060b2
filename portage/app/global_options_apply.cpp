// What the file client does at once when its global options change.
#include <QMainWindow>
#include <QMenuBar>

#include <algorithm>

#include "config/model/global_config.h"
#include "portage/app/gui_app.h"
#include "portage/core/options_runs.h"
#include "ui/common/widgets/recent_file_list.h"

namespace {

const int kMostRecentShown = 30;

int RecentCount(GlobalConfig* config)
{
    return std::min(std::max(config->GetNumber("MRU Count"), 0), kMostRecentShown);
}

}  // namespace

GuiApp::OptionsBefore GuiApp::CaptureOptions()
{
    GlobalConfig* config = ::GetGlobalConfig();
    return {RecentCount(config), config->GetFlag("Enable Log File"), config->GetText("Log File")};
}

void GuiApp::ApplyGlobalOptions(const OptionsBefore& before)
{
    GlobalConfig* config = ::GetGlobalConfig();
    int count = RecentCount(config);
    if (count != before.mruCount && m_recentList)
        m_recentList->SetMaxCount(count);
    BaseApp::ApplyLogFileOptions(before.logEnabled, before.logPath);
}

void GuiApp::OnOptionsGlobalOptions()
{
    OptionsBefore before = CaptureOptions();
    VString folder;
    bool portable = false;
    GetConfigurationFolder(folder, portable);
    if (RunGlobalOptions(*::GetGlobalConfig(), GetFileTypeManager(), !m_commandLine.configFolder.IsEmpty(), true) ==
        kOptionsOk)
        ApplyGlobalOptions(before);
}
