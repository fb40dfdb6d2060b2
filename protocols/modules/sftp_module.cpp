#include "protocols/modules/sftp_module.h"

#include <map>
#include <string>

#include "protocols/modules/ssh_library_setup.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/settings/ssh2_global_config.h"

namespace {

bool g_sftpSetUp = false;
bool g_scpSetUp = false;

IConnectConfig* NewSftpConfig(VProfileKey* key, ConnectConfigOwner* owner) { return new SFTPConfig(key, owner); }
IConnectConfig* NewScpConfig(VProfileKey* key, ConnectConfigOwner* owner) { return new ScpConfig(key, owner); }

// The global SSH2 options, through their host-key view.
void SaveGlobalOptions(bool force) { SaveSSH2GlobalHostKeySettings(force); }
void ExportGlobalOptions(VProfileKey* parent) { GetGlobalHostKeyConfig()->ExportHostKeySettings(parent); }
bool ImportGlobalOptions(VProfileKey* parent) { return GetGlobalHostKeyConfig()->ImportHostKeySettings(parent); }
void CollectGlobalOptionFiles(std::set<std::string>& paths)
{
    std::map<std::string, std::string> found;
    GetGlobalHostKeyConfig()->AddHostKeyPaths(found);
    for (const auto& path : found)
        paths.insert(path.first);
}
void CommitGlobalOptions() { GetGlobalHostKeyConfig()->CommitHostKeySettings(); }
void RevertGlobalOptions() { GetGlobalHostKeyConfig()->RevertHostKeySettings(); }

}  // namespace

void FillSshGlobalHooks(ProtocolModuleEntry& entry)
{
    entry.saveGlobalOptions = SaveGlobalOptions;
    entry.exportGlobalOptions = ExportGlobalOptions;
    entry.importGlobalOptions = ImportGlobalOptions;
    entry.collectGlobalOptionFiles = CollectGlobalOptionFiles;
    entry.commitGlobalOptions = CommitGlobalOptions;
    entry.revertGlobalOptions = RevertGlobalOptions;
}

namespace {

void FillEntry(ProtocolModuleEntry& entry, bool scp)
{
    entry.flags = 0;
    entry.createConnectConfig = scp ? NewScpConfig : NewSftpConfig;
    FillSshGlobalHooks(entry);
}

}  // namespace

bool RegisterSftpModule(void*, ProtocolModuleEntry& entry, VReportMessageParams& error)
{
    if (!SetUpSshLibrary(g_sftpSetUp, kSetupDispatcher | kSetupConfigHooks, error))
        return false;
    FillEntry(entry, false);
    return true;
}

void UnregisterSftpModule() { TearDownSshLibrary(g_sftpSetUp); }

bool RegisterScpModule(void*, ProtocolModuleEntry& entry, VReportMessageParams& error)
{
    if (!SetUpSshLibrary(g_scpSetUp, kSetupConfigHooks, error))
        return false;
    FillEntry(entry, true);
    return true;
}

void UnregisterScpModule() { TearDownSshLibrary(g_scpSetUp); }
