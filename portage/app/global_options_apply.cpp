// What the file client does at once when its global options change.
#include <QMainWindow>
#include <QMenuBar>

#include "config/model/global_config.h"
#include "portage/app/gui_app.h"
#include "portage/app/recent_sessions.h"
#include "portage/core/app_utilities.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/widgets/recent_file_list.h"

GuiApp::OptionsBefore GuiApp::CaptureOptions()
{
    GlobalConfig* config = ::GetGlobalConfig();
    return {RecentSessionCount(), config->GetFlag("Enable Log File"), config->GetText("Log File"),
            config->GetNumber("Data Connection Type")};
}

void GuiApp::ApplyGlobalOptions(const OptionsBefore& before)
{
    GlobalConfig* config = ::GetGlobalConfig();
    int count = RecentSessionCount();
    if (count != before.mruCount && m_recentList)
        m_recentList->SetMaxCount(count);
    BaseApp::ApplyLogFileOptions(before.logEnabled, before.logPath);
    OfferPassiveModeForAllSessions(config->GetNumber("Data Connection Type"), before.dataConnectionType,
                                   [](VReportMessageParams& question) {
                                       // Yes/No with the question icon; 6 is Yes.
                                       return VMessageBoxNoParent(question.GetText(), 36, nullptr) == 6;
                                   });
}
