#include "options/session_manager/connect_library.h"

#include <QWidget>

#include <ctime>
#include <vector>

#include "config/config_save_lock.h"
#include "config/model/config_library_setup.h"
#include "config/model/connect_config.h"
#include "config/model/connection_hooks.h"
#include "config/model/firewall_config.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/profile_time.h"
#include "foundation/reports/report_message.h"
#include "foundation/time/time_functions.h"
#include "protocols/widgets/firewall_combo.h"
#include "widgets/dialogs/application_name.h"
#include "options/dialogs/dialog_runners.h"
#include "options/dialogs/optional_message_box.h"
#include "options/session_manager/connect_dialog.h"
#include "options/session_manager/connect_dialog_sink.h"
#include "options/session_manager/connect_view.h"
#include "options/session_manager/hostname_prompt_dialog.h"
#include "options/session_manager/multi_connect_warning.h"
#include "options/session_manager/new_session_wizard.h"
#include "options/session_manager/quick_connect_dialog.h"
#include "options/session_tree/session_tree_base.h"
#include "options/session_tree/session_tree_store.h"

namespace {

const uint32_t kMessageSelectSsh2Session = 0x6109000Du;
const uint32_t kMessageUpdateQuestion = 0x6109000Eu;
const uint32_t kMessageDontRemind = 0x6109000Fu;
const uint32_t kMessageYes = 0x61090010u;
const int kUpdateIntervalDays = 30;

std::vector<VUnknownPointer<SessionConfig>> g_selected;
NewFirewallFunction g_newFirewall = nullptr;

QString Text(uint32_t code) { return QString::fromUtf8(VReportMessageParams(code).GetTextNoNewline()); }

bool SelectFirewallSession(QWidget* parent, VString& path, const char* host, uint16_t port)
{
    return RunSelectSessionDialog(Text(kMessageSelectSsh2Session).toUtf8().constData(), path, parent, host, port) ==
           kResultOk;
}

bool NewFirewall(QWidget*, VString& name) { return g_newFirewall && g_newFirewall(name); }

bool TreeHostPrompt(const char* sessionName, VString& host, QWidget* parent)
{
    return RunHostnamePromptDialog(sessionName, host, parent) == kResultOk;
}

int TreeQuickConnect(SessionConfig** out, const char* folder, int productId, QWidget* parent, bool inTab)
{
    SessionConfig* made = nullptr;
    int result = RunQuickConnectDialog(made, folder, productId, parent, inTab);
    *out = made;
    return result;
}

// Runs the dialog; fills the list from the tree on OK.
int RunDialog(ConnectDialog& dialog, int* connectMode)
{
    int result = dialog.DoModal();
    if (result == kResultOk) {
        std::vector<SessionConfig*> chosen;
        dialog.CollectSelectedSessions(chosen);
        g_selected.insert(g_selected.end(), chosen.begin(), chosen.end());
        if (connectMode)
            *connectMode = dialog.TakeConnectMode();
    }
    return result;
}

}  // namespace

void InitializeConnectDialogLibrary(SessionOptionsCallback sessionOptions, NewFirewallFunction newFirewall)
{
    SetSessionOptionsCallback(sessionOptions);
    g_newFirewall = newFirewall;
    SetConfigUiCallbacks(RunMultiSelectSessionDialog, 0);
    SessionTreeDialogs dialogs;
    dialogs.quickConnect = TreeQuickConnect;
    dialogs.promptHostName = TreeHostPrompt;
    dialogs.multiConnectWarning = RunMultiConnectWarning;
    dialogs.newSessionWizard = RunNewSessionWizard;
    SetSessionTreeDialogs(dialogs);
    SetSelectSessionDialogHook(SelectFirewallSession);
    SetFirewallPropertiesHook(newFirewall ? NewFirewall : nullptr);
    SetHostnamePromptCallback(PromptForHostnameCallback);
    TreeStore store;
    UpgradeLegacyFirewalls(store.Root());
}

bool UpgradeLegacyFirewalls(VProfileKey& root)
{
    GlobalConfig* global = GetGlobalConfig();
    if (global->GetText("Version") != kGlobalConfigPreviousVersion)
        return false;
    ConfigSaveLock hold;
    VStringArray names = ListFirewalls(root);
    for (unsigned i = 0; i < names.GetCount(); ++i) {
        if (names[i] == "None")
            continue;
        // Reading converts the legacy password and clears it.
        VUnknownPointer<FirewallConfig> firewall(LoadFirewall(root, names[i].GetString()));
    }
    global->SetText("Version", kGlobalConfigVersion);
    return global->Save(&root);
}

int RunConnectDialog(const char* title, bool singleProduct, bool dockable, QWidget* parent, int& connectMode)
{
    ClearSelectedSessions();
    // The pane connects later through the sink.
    if (dockable && ShowConnectView(parent, singleProduct))
        return kResultCancel;
    ConnectDialog dialog(title, singleProduct, false, nullptr, parent);
    return RunDialog(dialog, &connectMode);
}

int RunSelectSessionDialog(const char* title, VString& path, QWidget* parent, const char* hostFilter, uint16_t port)
{
    ClearSelectedSessions();
    int result;
    {
        ConnectDialog dialog(title, true, true, path.GetString(), parent);
        if (hostFilter && *hostFilter)
            dialog.SetHostFilter(hostFilter, port);
        result = RunDialog(dialog, nullptr);
    }
    if (result == kResultOk && !g_selected.empty())
        path = g_selected[0]->GetSessionPath();
    ClearSelectedSessions();
    return result;
}

int RunSelectSessionsDialog(const char* title, VStringArray& paths, QWidget* parent)
{
    ClearSelectedSessions();
    int result;
    {
        ConnectDialog dialog(title, true, true, nullptr, parent);
        result = RunDialog(dialog, nullptr);
    }
    if (result == kResultOk)
        for (const auto& session : g_selected)
            paths.Add(session->GetSessionPath());
    ClearSelectedSessions();
    return result;
}

int RunMultiSelectSessionDialog(const char* title, VStringArray& paths, QWidget* parent)
{
    ClearSelectedSessions();
    int result;
    {
        ConnectDialog dialog(title, true, true, nullptr, parent);
        result = dialog.DoModal();
        if (result == kResultOk)
            dialog.CollectSelectedPaths(paths);
    }
    ClearSelectedSessions();
    return result;
}

int RunQuickConnectDialog(SessionConfig*& session, const char* folder, int productId, QWidget* parent,
                          bool supportsTabs, ISessionDatabaseChanged* changed)
{
    int result;
    {
        QuickConnectDialog dialog(folder, productId, parent, supportsTabs);
        result = dialog.DoModal();
        if (result == kResultOk) {
            session = dialog.GetSession();
            session->AddRef();
        }
    }
    if (!changed)
        changed = FindConnectDialogSink(parent);
    if (changed && GetGlobalConfig()->GetFlag("Save New Connect Entries"))
        changed->BroadcastSessionChange(false, true);
    return result;
}

int GetSelectedSessionCount() { return int(g_selected.size()); }

SessionConfig* GetSelectedSession(int index)
{
    if (index < 0 || size_t(index) >= g_selected.size())
        return nullptr;
    g_selected[size_t(index)]->AddRef();
    return g_selected[size_t(index)];
}

void ClearSelectedSessions()
{
    g_selected.clear();
}

bool PromptForMissingHostname(IConnectConfig* connect, const char* sessionName, QWidget* parent)
{
    int reason = 0;
    if (!connect || connect->Validate(reason) || reason != kConnectConfigHostMissing)
        return true;
    VString host;
    if (RunHostnamePromptDialog(sessionName, host, parent) != kResultOk)
        return false;
    connect->SetHostName(host.GetString());
    return true;
}

int PromptForHostnameCallback(void* parent, VString& hostName)
{
    return RunHostnamePromptDialog("", hostName, static_cast<QWidget*>(parent));
}

bool PromptForUpdateCheck(QWidget* parent)
{
    GlobalConfig* global = GetGlobalConfig();
    if (global->GetFlag("Never Check For Updates"))
        return false;
    auto* date = static_cast<VProfileTime*>(global->FindOption("Update Prompt Date"));
    if (date) {
        int64_t then = FileTimeToUnixTime(date->GetValue()).GetValue();
        int64_t now = int64_t(time(nullptr));
        if (now >= then && (now - then) / 86400 < kUpdateIntervalDays)
            return false;
    }
    VReportMessageParams question(kMessageUpdateQuestion);
    question.AddArgument(GetApplicationName());
    auto* never = static_cast<VProfile<bool>*>(global->FindOption("Never Check For Updates"));
    int answer = RunOptionalMessageBox(parent, QString::fromUtf8(question.GetText()),
                                       Text(kMessageDontRemind), never, Text(kMessageYes), true,
                                       kOptionalIconQuestion, kOptionalDefaultFirst);
    TreeStore store;
    global->SaveUpdatePromptDate(&store.Root());
    return answer == kResultOk;
}
