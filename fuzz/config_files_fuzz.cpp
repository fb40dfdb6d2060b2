// The configuration files the programs load at start and on opening a
// session: a saved session (Sessions/fuzz.ini), Global.ini, or a firewall
// entry (Firewalls/fw.ini), read by the same calls with every protocol of
// both programs registered, so that each value format (view states, times,
// blobs, path variables, port-forward lines, scrambled and legacy
// passwords) is read by its owner. Each is then used as the programs do
// (secrets decrypted and encrypted again, values asked for) and saved. The
// first byte picks the file (low two bits) and whether a configuration
// passphrase is set (bit 2); the rest is the file.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>
#include <string>

#include "config/ini_backend.h"
#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "config/model/global_config.h"
#include "config/model/global_option_rows.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "fuzz_support.h"
#include "protocols/modules/module_table.h"
#include "ssh/settings/ssh2_common_session_config.h"

namespace {

uint32_t Quiet(VReportMessageParams&) { return 0; }

// One option through every getter, each value set back as it was read
// (a getter of another kind answers false, 0 or empty).
void ReadAndSetBack(GlobalConfig& config, const char* name)
{
    config.FindOption(name);
    config.GetStoredName(name);
    config.SetFlag(name, config.GetFlag(name));
    config.SetNumber(name, config.GetNumber(name));
    config.SetText(name, config.GetText(name).GetString());
    config.SetList(name, config.GetList(name));
    config.SetColors(name, config.GetColors(name));
    int32_t offset = 0;
    bool fromEdge = config.GetEdgeOffset(name, offset);
    config.SetEdgeOffset(name, offset, fromEdge);
    VWindowPlacement placement;
    if (config.GetPlacement(name, placement))
        config.SetPlacement(name, placement);
    config.GetTabState(name);
}

// Every terminal option through the getter of its kind.
void ReadTerminalOptions(const GlobalConfig& config)
{
    for (size_t i = 0; i < kTerminalRowCount; i++) {
        const OptionRow& row = kTerminalRows[i];
        int32_t offset = 0;
        switch (row.kind) {
        case kFlag: config.GetFlag(row.name); break;
        case kText: case kPath: case kSecret: config.GetText(row.name); break;
        case kList: config.GetList(row.name); break;
        case kColors: config.GetColors(row.name); break;
        case kEdgeOffset: config.GetEdgeOffset(row.name, offset); break;
        case kNumber: case kShort: case kPort: case kByte: config.GetNumber(row.name); break;
        default: break;
        }
    }
}

void RegisterEveryProtocol()
{
    static bool registered = [] {
        VReportMessageParams error;
        // The file client with the terminal client beside it: both sets.
        return LoadProtocolModules(GetProtocolModuleRegistry(), 6, 3, "/usr/lib/tarnwick", ResolveProtocolModule,
                                   Quiet, error) > 0;
    }();
    if (!registered)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::StartSshLibrary();
    RegisterEveryProtocol();
    static const char* const files[] = {"Sessions/fuzz.ini", "Global.ini", "Firewalls/fw.ini"};
    const unsigned which = (data[0] & 3) % 3;
    const std::string folder = fuzz::ScratchFolder();
    mkdir((folder + "/Sessions").c_str(), 0700);
    mkdir((folder + "/Firewalls").c_str(), 0700);
    for (unsigned i = 0; i < 3; i++)
        unlink((folder + "/" + files[i]).c_str());
    fuzz::WriteScratchFile(files[which], data + 1, size - 1);
    ConfigPassphraseHolder::Instance().Reset();
    if (data[0] & 4)
        SetConfigPassphrase(L"fuzz");

    VIniFileStoreFactory factory(VString(folder.c_str()), VString(""));
    {
        VProfileStore store(&factory);
        VProfileKey root(store);
        if (which == 0) {
            SessionDatabase database(root);
            VUnknownPointer<SessionConfig> session(database.LoadSession("fuzz"));
            if (session) {
                session->CanConnect();
                session->GetActiveConnectConfig();
                session->IsTerminalUsable();
                session->IsTransferUsable();
                session->GetDetailsText();
                session->GetInitialRemoteDirectory();
                session->BuildCommandLine();
                session->GetFirewallConnectConfig();
                std::map<std::string, std::string> paths;
                session->CollectFilePaths(paths);
                VUnknownPointer<SessionConfig> copy(session->Clone());
                if (auto* ssh = QueryHeldInterface<ISSH2CommonSessionConfig>(session->GetSSH2ConnectConfig(),
                                                                             IID_ISSH2CommonSessionConfig)) {
                    VString version;
                    ssh->GetPassword();
                    ssh->GetHostKeyAlgorithms(6, "SSH2");
                    ssh->GetPreferredSftpVersion(version);
                }
                session->ReencryptSecrets(L"fuzz", L"other");
                database.SaveSession(*session);
                VUnknownPointer<SessionConfig> again(database.LoadSession("fuzz"));
            }
        } else if (which == 1) {
            GlobalConfig fileClient(&root, 6);
            GlobalConfig terminal(&root, 3);
            fileClient.GetDockWindowState();
            fileClient.GetQuickSync();
            fileClient.GetConnectionIdleTimeout();
            fileClient.GetDirectoryWatchInterval();
            ReadTerminalOptions(terminal);
            for (const std::string& name : fuzz::StoredNames(data + 1, size - 1, 64)) {
                ReadAndSetBack(fileClient, name.c_str());
                ReadAndSetBack(terminal, name.c_str());
            }
            fileClient.IsModified();
            fileClient.SetDockWindowState(fileClient.GetDockWindowState());
            fileClient.SetQuickSync(fileClient.GetQuickSync());
            fileClient.Save(&root, false, false);
            terminal.Save(&root, true, true);
            fileClient.SaveUpdatePromptDate(&root);
            fileClient.Reload(&root);
            fileClient.RevertAll();
            fileClient.CommitAll();
        } else {
            VStringArray names = ListFirewalls(root);
            VUnknownPointer<FirewallConfig> firewall(LoadFirewall(root, "fw"));
            if (firewall) {
                VString user, password;
                firewall->GetTypeCode();
                firewall->GetTypeDisplayName();
                firewall->GetStoredPassword();
                firewall->GetUserName(user);
                firewall->GetPassword(password);
                firewall->ReencryptPassword(L"fuzz", L"other");
                SaveFirewall(root, *firewall, true);
            }
        }
    }
    ConfigPassphraseHolder::Instance().Reset();
    return 0;
}
