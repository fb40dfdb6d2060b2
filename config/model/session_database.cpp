#include "config/model/session_database.h"

#include <algorithm>
#include <memory>

#include "config/model/protocol_registry.h"
#include "config/profile_key_iterator.h"

namespace {

const char kSessionsFolder[] = "Sessions";
const char kFolderData[] = "__FolderData__";

VString SessionKeyName(const char* path) { return VString(kSessionsFolder) + "/" + path; }

bool IsSessionKey(VProfileKey& key)
{
    DWORD marker = 0;
    return key.QueryDword("Is Session", marker);
}

}  // namespace

VString JoinSessionPath(const char* folder, const char* name)
{
    if (!folder || !*folder)
        return VString(name ? name : "");
    return VString(folder) + "/" + (name ? name : "");
}

SessionConfig* SessionDatabase::LoadSession(const char* path)
{
    if (!path || !*path || !IsValidKeyPath(path))
        return nullptr;
    VString keyName = SessionKeyName(path);
    bool isDefault = strcmp(path, "Default") == 0;
    if (!m_root.SubKeyExists(keyName.GetString())) {
        if (!isDefault)
            return nullptr;
        SessionConfig* fresh = new SessionConfig();
        fresh->SetSessionPath("Default");
        return fresh;
    }
    VProfileKey key(m_root, keyName.GetString(), 0);
    if (!IsSessionKey(key))
        return nullptr;
    SessionConfig* config = new SessionConfig();
    config->Load(&key);
    config->SetSessionPath(path);
    if (isDefault)
        if (ConnectConfig* active = dynamic_cast<ConnectConfig*>(config->GetActiveConnectConfig()))
            active->SetDefaultSession(true);
    return config;
}

bool SessionDatabase::SaveSession(SessionConfig& config)
{
    VString path = config.GetSessionPath();
    if (path.IsEmpty() || !IsValidKeyPath(path.GetString()))
        return false;
    VString keyName = SessionKeyName(path.GetString());
    bool existed = m_root.SubKeyExists(keyName.GetString());
    // The folders are made; the session itself is a file, not a folder.
    int slash = keyName.ReverseFind('/');
    VProfileKey folder(m_root, keyName.Left(slash).GetString(), kProfileKeyCreate);
    VReportMessageParams* folderError = folder.GetLastError();
    if ((folderError && folderError->GetCode() != 0) || !folder.IsWritable())
        return false;
    VProfileKey key(folder, keyName.Mid(slash + 1).GetString(), 0);
    config.Save(&key, !existed);
    // The key writes its file when it closes.
    VReportMessageParams* error = key.GetLastError();
    return !error || error->GetCode() == 0;
}

bool SessionDatabase::SessionExists(const char* path)
{
    return path && *path && IsValidKeyPath(path) && m_root.SubKeyExists(SessionKeyName(path).GetString());
}

bool SessionDatabase::IsFolder(const char* path)
{
    if (!SessionExists(path))
        return false;
    VProfileKey key(m_root, SessionKeyName(path).GetString(), 0);
    return !IsSessionKey(key);
}

void SessionDatabase::ListEntries(const char* folder, VStringArray& names, bool sessions)
{
    names.RemoveAll();
    VString keyName = folder && *folder ? SessionKeyName(folder) : VString(kSessionsFolder);
    if (folder && *folder && !IsValidKeyPath(folder))
        return;
    VProfileKey key(m_root, keyName.GetString(), 0);
    VProfileKeyIterator entries(key, false);
    VString name;
    std::vector<VString> found;
    while (entries.NextName(name)) {
        if (name == kFolderData)
            continue;
        VProfileKey entry(key, name.GetString(), 0);
        if (IsSessionKey(entry) == sessions)
            found.push_back(name);
    }
    std::sort(found.begin(), found.end(), [](const VString& a, const VString& b) { return a.Compare(b) < 0; });
    for (const VString& entry : found)
        names.Add(entry);
}

void SessionDatabase::GetSessionNames(const char* folder, VStringArray& names) { ListEntries(folder, names, true); }
void SessionDatabase::GetFolderNames(const char* folder, VStringArray& names) { ListEntries(folder, names, false); }

bool SessionDatabase::FolderHasEntries(const char* path)
{
    if (path && *path && !IsFolder(path))
        return false;
    VStringArray sessions, folders;
    GetSessionNames(path, sessions);
    GetFolderNames(path, folders);
    int defaults = sessions.Find("Default") >= 0 ? 1 : 0;
    return sessions.GetCount() + folders.GetCount() > unsigned(defaults);
}

bool SessionDatabase::IsSessionForProduct(int productId, const char* path)
{
    if (!SessionExists(path))
        return false;
    VProfileKey key(m_root, SessionKeyName(path).GetString(), 0);
    VString protocol;
    key.QueryString(IsFileTransferProduct(productId) ? "Transfer Protocol Name" : "Protocol Name", protocol);
    if (protocol.IsEmpty() || protocol == "None")
        return false;
    const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    for (unsigned i = 0; i < registry.Count(); i++)
        if (registry.At(i).protocolName == protocol && registry.At(i).productId == productId)
            return true;
    return false;
}

VString SessionDatabase::GetUniqueName(const char* folder, const char* base)
{
    VString name = base ? base : "";
    for (int n = 1; SessionExists(JoinSessionPath(folder, name.GetString()).GetString()); n++)
        name.FormatMessage("%1 (%2!d!)", base ? base : "", intptr_t(n));
    return name;
}

bool SessionDatabase::DeleteEntry(const char* path)
{
    if (!SessionExists(path))
        return false;
    return m_root.DeleteSubKey(SessionKeyName(path).GetString());
}

bool SessionDatabase::AddFolder(const char* parent, const char* name)
{
    VString path = JoinSessionPath(parent, name);
    if (!name || !*name || !IsValidKeyPath(path.GetString()))
        return false;
    VProfileKey key(m_root, SessionKeyName(path.GetString()).GetString(), kProfileKeyCreate);
    VReportMessageParams* error = key.GetLastError();
    return !error || error->GetCode() == 0;
}
