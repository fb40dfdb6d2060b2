#include "portage/dialogs/config_callbacks.h"
#include "connection/session/public_key_assistant.h"

#include "config/model/file_types.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "engine/base/app_services.h"
#include "portage/core/options_runs.h"
#include "widgets/widgets/icon_manager.h"
#include "options/global_options/global_options_dialog.h"
#include "options/session_options/session_options_dialog.h"

#include <memory>

namespace {

SessionOptionsRunner g_sessionOptions = nullptr;
NewFirewallRunner g_newFirewall = nullptr;
RemotePublicKeysRunner g_remotePublicKeys = nullptr;
struct TerminalDialogState {
    bool menuBarLocked = false;
    bool toolbarLocked = false;
    bool printerAvailable = true;
    bool tftpServerRunning = false;
} g_terminalDialog;

// The callback's arguments as the dialog takes them: the several-sessions
// flag fixes the name, the extra word is the keyword-lists-changed flag.
int RunSessionOptions(GlobalConfig* global, SessionConfig* session, uint32_t mode, bool newSession,
                      bool severalSessions, int32_t maxColumns, int32_t modesChangeable, int32_t blinkInterval,
                      int32_t printing, void* extra, QWidget* parent)
{
    return RunSessionOptionsDialog(global, session, mode, newSession, severalSessions, maxColumns,
                                   modesChangeable != 0, blinkInterval, printing != 0, static_cast<bool*>(extra),
                                   parent);
}

// The file client: tray on, no locks, a 100 ms sample blink, no printing.
// The terminal client: no tray, a 530 ms blink, printing when it has a
// printer, its command line's locks. Either client's file types come with
// icons over them.
int RunGlobalOptionsForClient(GlobalConfig& config, VFileTypeManager* fileTypes, bool folderGiven)
{
    GlobalOptionsArgs args;
    bool fileTypesChanged = false;
    std::unique_ptr<VIconManager> icons;
    args.configurationFolderFixed = folderGiven;
    args.fileTypesChanged = &fileTypesChanged;
    VIconManager* shared = VIconManager::GetShared();
    if (fileTypes && shared && shared->GetFileTypes() == fileTypes) {
        // The lists' own icons: the page's reload after editing is theirs.
        args.fileTypes = fileTypes;
        args.icons = shared;
    } else if (fileTypes) {
        // The types' icon places belong to an earlier run's list; this
        // run's list starts empty.
        for (int i = 0; i < fileTypes->GetCount(); ++i)
            fileTypes->SetIconIndex(i, -1);
        icons = std::make_unique<VIconManager>(fileTypes);
        args.fileTypes = fileTypes;
        args.icons = icons.get();
    }
    if (!config.IsFileClient()) {
        args.trayEnabled = false;
        args.blinkInterval = 530;
        args.printing = g_terminalDialog.printerAvailable;
        args.menuBarLocked = g_terminalDialog.menuBarLocked;
        args.toolbarLocked = g_terminalDialog.toolbarLocked;
        args.tftpWarning = g_terminalDialog.tftpServerRunning;
    }
    return RunGlobalOptionsDialog(config, args, GetOpenGlobalOptionsDialogSlot());
}

}  // namespace

void InstallGlobalOptionsDialog()
{
    SetOptionsDialogRunners(RunGlobalOptionsForClient, nullptr);
}

void SetTerminalOptionsDialogState(bool menuBarLocked, bool toolbarLocked, bool printerAvailable,
                                   bool tftpServerRunning)
{
    g_terminalDialog = {menuBarLocked, toolbarLocked, printerAvailable, tftpServerRunning};
}

void InstallSessionOptionsDialog()
{
    g_sessionOptions = RunSessionOptions;
}

void SetSessionOptionsRunner(SessionOptionsRunner runner)
{
    g_sessionOptions = runner;
}

void SetNewFirewallRunner(NewFirewallRunner runner)
{
    g_newFirewall = runner;
}

void SetRemotePublicKeysRunner(RemotePublicKeysRunner runner)
{
    g_remotePublicKeys = runner;
}

int RunRemotePublicKeys(const char* user, const char* host, IUnknown* service, QWidget* parent)
{
    // Without a runner of its own: the connection layer's, when installed.
    return g_remotePublicKeys ? g_remotePublicKeys(user, host, service, parent)
                              : SSH2::RunPublicKeyAssistant(user, host, service, parent);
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

int EditSessionOptionsFromTree(SessionConfig* session, uint32_t flags, bool severalSessions, bool newSession,
                               QWidget* parent)
{
    return EditSessionOptionsCallback(session, flags, severalSessions, newSession, nullptr, parent);
}

bool NewFirewallCallback(VString& name)
{
    return g_newFirewall && g_newFirewall(name);
}
