#include "portage/dialogs/config_callbacks.h"

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "engine/base/app_services.h"

namespace {

SessionOptionsRunner g_sessionOptions = nullptr;
NewFirewallRunner g_newFirewall = nullptr;

}  // namespace

void SetSessionOptionsRunner(SessionOptionsRunner runner)
{
    g_sessionOptions = runner;
}

void SetNewFirewallRunner(NewFirewallRunner runner)
{
    g_newFirewall = runner;
}

int EditSessionOptionsCallback(SessionConfig* session, uint32_t mode, uint8_t severalSessions, uint8_t newSession,
                               void* extra, QWidget* parent)
{
    if (!session || !g_sessionOptions)
        return 2;
    // The saved copy is what a cancel returns to.
    session->Commit();
    GlobalConfig* global = GetApp() ? GetApp()->GetGlobalConfig() : nullptr;
    int32_t maxColumns = global ? global->GetNumber("Max Columns") : 132;
    int result = g_sessionOptions(global, session, mode, newSession != 0, severalSessions != 0, maxColumns, 0, 530, 0,
                                  extra, parent);
    if (result != 1 && newSession != 1)
        session->Revert();
    return result;
}

bool NewFirewallCallback(VString& name)
{
    return g_newFirewall && g_newFirewall(name);
}
