// The configuration files the programs load at start and on opening a
// session: a saved session (Sessions/fuzz.ini), Global.ini, or a firewall
// entry (Firewalls/fw.ini), read by the same calls with every protocol of
// both programs registered, so that each value format (view states, times,
// blobs, path variables, port-forward lines, scrambled and legacy
// passwords) is read by its owner. Each is then used as the programs do
// (secrets decrypted and encrypted again, values asked for) and saved. The
// first byte picks the file (low two bits) and whether a configuration
// passphrase is set (bit 2); the rest is the file. With the low bits 3 the
// rest is a whole configuration folder: messages (fuzz::Messages), each a
// file's path below the folder, a NUL and its bytes; the session manager
// walks it (folders and sessions in each order, every session loaded and
// its SSH settings read, entries copied, renamed, moved and deleted), and
// the keyword lists, button bars, synchronize profiles and their filters,
// the colour schemes and the global SSH settings are listed and loaded.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>
#include <string>

#include "config/folder_utils.h"
#include "config/ini_backend.h"
#include "config/keys/button_map.h"
#include "config/model/keyword_lists.h"
#include "config/model/synchronize_profile.h"
#include "config/model/color_scheme_list.h"
#include "config/model/config_passphrase.h"
#include "config/model/filter_config.h"
#include "config/model/firewall_config.h"
#include "config/model/global_config.h"
#include "config/model/global_option_rows.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_database.h"
#include "config/profile_key_iterator.h"
#include "config/profile_store.h"
#include "foundation/files/paths.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "protocol_modules.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "ssh/settings/ssh2_global_config.h"

namespace {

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

// Every SSH setting of a session, as a connection and its options read them.
void ReadSshSettings(ISSH2CommonSessionConfig& ssh)
{
    VString version;
    ssh.IsSSH1();
    ssh.GetPort();
    ssh.GetPassword();
    ssh.IsPasswordSaved();
    ssh.GetKexList();
    ssh.GetCipherList();
    ssh.GetMacList();
    ssh.GetAuthenticationList();
    ssh.GetCompressionList();
    ssh.GetCompressionLevel();
    ssh.IsUseGlobalHostKeyAlgorithms();
    ssh.GetHostKeyAlgorithms(6, "SSH2");
    ssh.GetHostKeyAlgorithms(3, "SSH2");
    ssh.GetGexMinimumSize();
    ssh.GetGexPreferredSize();
    ssh.IsUseGlobalPublicKey();
    ssh.GetIdentityFilename();
    ssh.GetPublicKeyType();
    ssh.GetPkcs11Provider();
    ssh.GetCertificateSerialNumber();
    ssh.GetCertificateIssuer();
    ssh.GetCertificateStore();
    ssh.IsUseCertificateAsRawKey();
    ssh.GetGssapiMethod();
    ssh.GetGssapiDelegation();
    ssh.GetGssapiSpn();
    ssh.GetAgentForwardingMode();
    ssh.GetPortForwardTable();
    ssh.GetReverseForwardTable();
    ssh.GetPortForwardFilter();
    ssh.GetReverseForwardFilter();
    ssh.AreTransportListsChanged();
    ssh.GetTransportWriteBufferSize();
    ssh.GetTransportWriteBufferCount();
    ssh.GetTransportReceiveBufferSize();
    ssh.GetTransportReceiveBufferCount();
    ssh.GetSftpReceiveWindow();
    ssh.GetSftpMaximumPacket();
    ssh.GetSftpParallelReadCount();
    ssh.GetPreferredSftpVersion(version);
    ssh.IsInitialSftpExtensionsDisabled();
    ssh.IsPadPasswordPackets();
    ssh.MoveDssHostKeyLast();
}

// What a session's connection asks of its protocol's settings.
void UseConnectConfig(IConnectConfig* config, VProfileKey& root)
{
    if (!config)
        return;
    int reason = 0;
    VString command;
    config->Validate(reason);
    config->GetDefaultSessionName();
    config->GetHostName();
    config->GetUserName();
    config->GetFirewallName();
    VUnknownPointer<FirewallConfig>(config->CreateFirewallConfig(&root));
    config->BuildTerminalCommandLine();
    config->GetPort();
    config->SupportsProtocolNoop();
    config->GetPreConnectCommand(0, command);
    config->GetPreConnectCommand(1, command);
    config->FindMemberDeep("Hostname");
}

// Writes the messages' files below `folder`: a path of plain names (no
// "..", nothing absolute), a NUL, the bytes.
void WriteTree(const std::string& folder, const uint8_t* data, size_t size)
{
    int files = 0;
    fuzz::Messages(data, size, [&](const uint8_t* bytes, size_t length) {
        std::string message(reinterpret_cast<const char*>(bytes), length);
        size_t end = message.find('\0');
        std::string path = message.substr(0, end);
        if (end == std::string::npos || path.empty() || path[0] == '/' || files >= 32 ||
            path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ._-/") !=
                std::string::npos ||
            ("/" + path + "/").find("/../") != std::string::npos)
            return;
        files++;
        size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            CreateDirectoryTree(VString((folder + "/" + path.substr(0, slash)).c_str()));
        // A name that is a folder already, or below a file, is left out.
        if (FILE* file = fopen((folder + "/" + path).c_str(), "wb")) {
            fwrite(bytes + end + 1, 1, length - end - 1, file);
            fclose(file);
        }
    });
}

// The colour schemes as the terminal's colour page edits them: a copy
// changed and the list saved back.
void EditColorSchemes(VProfileKey& root)
{
    ProfileColorSchemeList schemes;
    schemes.Load(&root);
    // Load leaves Monochrome at least.
    if (schemes.Count() == 0)
        abort();
    ProfileColorScheme first = schemes.At(0);
    schemes.Find(first.GetName().GetString());
    schemes.Find("missing");
    ProfileColorSchemeList edited;
    edited.Assign(schemes);
    ProfileColorScheme added(SolidColorScheme(0x00FF00, 0));
    added.SetName("added");
    edited.Append(added);
    edited.Replace(0, added);
    edited.RemoveAt(edited.Count() - 1);
    edited.Save(&root, false);
}

// The synchronize filters as a compare applies them, each saved again.
void UseFilters(VProfileKey& root)
{
    if (!root.SubKeyExists("Filters"))
        return;
    VProfileKey filters(root, "Filters", 0);
    for (const VString& name : ListKeyNames(filters, false)) {
        if (!FilterExists(root, name.GetString()))
            continue;
        VUnknownPointer<FilterConfig> filter(LoadFilterConfig(root, name.GetString()));
        filter->GetTypeText();
        filter->GetCriteriaText();
        filter->IsMatch("notes.txt", false);
        filter->IsMatch("build", true);
        filter->Save(root, false);
    }
    VUnknownPointer<FilterConfig> made(new FilterConfig("made"));
    made->Save(root, true);
    DeleteFilterConfig(root, "made");
}

// The folder as the session manager and the option pages meet it.
void WalkFolder(VProfileKey& root)
{
    SessionDatabase database(root);
    database.IsEmpty();
    VStringArray paths;
    database.GetAllSessionPaths(paths);
    VStringArray sessions, unknown, folders;
    for (int order : {kSortListing, kSortLogical, kSortManual}) {
        VStringArray names;
        database.GetSessionNames("", names, order);
        database.GetFolderNames("", folders, order);
    }
    VStringArray named = folders;
    named.Add(VString("missing"));
    database.ExpandSessionPaths(named, sessions, unknown);
    for (const VString& folder : folders) {
        database.IsFolder(folder.GetString());
        database.FolderHasEntries(folder.GetString());
        database.SetFolderExpanded(folder.GetString(), !database.IsFolderExpanded(folder.GetString()));
    }
    unsigned loaded = 0;
    for (const VString& path : paths) {
        if (loaded++ == 8)
            break;
        database.SessionExists(path.GetString());
        database.IsSessionForProduct(6, path.GetString());
        database.IsSessionForProduct(3, path.GetString());
        VUnknownPointer<SessionConfig> session(database.LoadSession(path.GetString()));
        if (!session)
            continue;
        session->GetDetailsText();
        session->CanConnect();
        UseConnectConfig(session->GetTerminalConnectConfig(), root);
        UseConnectConfig(session->GetTransferConnectConfig(), root);
        if (auto* ssh = QueryHeldInterface<ISSH2CommonSessionConfig>(session->GetSharedPartIfAny(kSharedPartSSH2),
                                                                     IID_ISSH2CommonSessionConfig))
            ReadSshSettings(*ssh);
    }
    if (paths.GetCount() > 0) {
        const char* first = paths[0].GetString();
        database.GetUniqueName("", first);
        VString copy = database.CopyEntry(first, "", true);
        if (!copy.IsEmpty() && database.RenameEntry(copy.GetString(), "renamed copy")) {
            database.MoveInList("renamed copy", first, true);
            database.DeleteEntry("renamed copy");
        }
    }
    database.AddFolder("", "New Folder");
    VStringArray lists;
    database.ListKeywordLists(lists);
    for (const VString& name : lists)
        VUnknownPointer<HighlightConfig>(database.LoadKeywordList(name.GetString()));
    for (const VString& name : database.ListButtonBars()) {
        ProfileUserButtonMap* bar = nullptr;
        database.LoadButtonBar(name.GetString(), bar);
        if (bar)
            bar->Release();
    }
    VStringArray profiles;
    database.GetSynchronizeProfileNames(profiles);
    for (const VString& name : profiles) {
        database.SynchronizeProfileExists(name.GetString());
        VUnknownPointer<SynchronizeConfig>(database.LoadSynchronizeProfile(name.GetString()));
    }
    UseFilters(root);
    EditColorSchemes(root);

    VProfileKey globalKey(root, "Global", 0);
    VUnknownPointer<SSH2GlobalConfig> global(new SSH2GlobalConfig);
    global->Load(&globalKey);
    std::map<std::string, std::string> files;
    global->AddHostKeyPaths(files);
    global->CollectFilePaths(files);
    global->GetHostKeyDatabaseLocation();
    global->IsCheckCertificateRevocation();
    global->IsDependentSessionChainsDisabled();
    VString through;
    for (const VString& path : paths)
        global->FindDependentSession(path.GetString(), through);
    global->FindDependentSession("db.internal", through);
    global->SaveHostKeySettings(&globalKey, true);
    global->ExportHostKeySettings(&root);
    global->ImportHostKeySettings(&root);
    global->RevertHostKeySettings();
    global->CommitHostKeySettings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::StartSshLibrary();
    fuzz::RegisterEveryProtocol();
    if ((data[0] & 3) == 3) {
        const std::string tree = fuzz::ScratchFolder() + "/tree";
        RemoveDirectoryTree(VString(tree.c_str()));
        if (!CreateDirectoryTree(VString(tree.c_str())))
            abort();
        WriteTree(tree, data + 1, size - 1);
        VIniFileStoreFactory factory(VString(tree.c_str()), VString(""));
        VProfileStore store(&factory);
        VProfileKey root(store);
        WalkFolder(root);
        return 0;
    }
    static const char* const files[] = {"Sessions/fuzz.ini", "Global.ini", "Firewalls/fw.ini"};
    const unsigned which = data[0] & 3;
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
                if (auto* ssh = QueryHeldInterface<ISSH2CommonSessionConfig>(session->GetSharedPartIfAny(kSharedPartSSH2),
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
