/*
 * Runs the options dialogs through replaceable functions and keeps or undoes what they changed.
 * Each run commits the current values first, so that a revert has a state to return to, and any
 * result but kOptionsOk reverts. A shared pointer to the open global dialog goes along when
 * settings are reloaded.
 */
#include "portage/core/options_runs.h"

#include "config/model/file_types.h"
#include "config/model/global_config.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"
#include "config/profile_key.h"
#include "config/profile_store.h"

namespace {

int CancelGlobal(GlobalConfig&, VFileTypeManager*, bool) { return kOptionsCancel; }
int CancelSession(SessionConfig&, bool) { return kOptionsCancel; }

// Until runners are set, each dialog counts as cancelled, so callers never meet a null function.
GlobalOptionsDialogRunner g_global = CancelGlobal;
SessionOptionsDialogRunner g_session = CancelSession;
IOpenOptionsDialog* g_openDialog = nullptr;

}  // namespace

void SetOptionsDialogRunners(GlobalOptionsDialogRunner global, SessionOptionsDialogRunner session)
{
    g_global = global != nullptr ? global : CancelGlobal;
    g_session = session != nullptr ? session : CancelSession;
}

int RunGlobalOptions(GlobalConfig& config, VFileTypeManager* fileTypes, bool notDefaultFolder,
                     bool writeFileTypes)
{
    // What the dialog is first opened on is what a cancel goes back to (a
    // reload under an open dialog moves that along with the stored values).
    config.CommitAll();
    const ProtocolModuleRegistry& modules = GetProtocolModuleRegistry();
    modules.CommitGlobalOptions();
    int result;
    do {
        // No commit happens between rounds, so a cancel in a later round also undoes the earlier
        // ones.
        result = g_global(config, fileTypes, notDefaultFolder);
    } while (result == kOptionsRunAgain);
    if (result != kOptionsOk) {
        config.RevertAll();
        modules.RevertGlobalOptions();
        return result;
    }
    if (writeFileTypes && fileTypes != nullptr) {
        VProfileStore store(nullptr);
        // Without a root key the file types are not saved, yet the result is still kOptionsOk.
        if (store.GetRootKey())
            fileTypes->Save(*store.GetRootKey());
    }
    return result;
}

int EditSessionOptions(SessionConfig& session, bool modal)
{
    session.Commit();
    int result = g_session(session, modal);
    if (result != kOptionsOk)
        session.Revert();
    return result;
}

void SetOpenGlobalOptionsDialog(IOpenOptionsDialog* dialog)
{
    g_openDialog = dialog;
}

IOpenOptionsDialog* GetOpenGlobalOptionsDialog()
{
    return g_openDialog;
}

IOpenOptionsDialog** GetOpenGlobalOptionsDialogSlot()
{
    // Gives out the variable's address, so a write through it changes what the getter and the
    // reload see.
    return &g_openDialog;
}

void NotifyGlobalSettingsChanged()
{
    GlobalConfig* config = nullptr;
    ReloadGlobalConfig(g_openDialog, config);
}
