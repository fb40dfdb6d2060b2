#include "config/model/session_database.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/model/protocol_registry.h"
#include "config/profile_kinds.h"
#include "config/profile_key_iterator.h"

const IID IID_ISessionDatabaseLookup = {0x2b8c61f0, 0x74d3, 0x4e29, {0x8a, 0x5e, 0x93, 0x0d, 0x6f, 0x21, 0xc4, 0xb7}};

namespace {

const char kSessionsFolder[] = "Sessions";
const char kFolderData[] = "__FolderData__";

VString SessionKeyName(const char* path) { return VString(kSessionsFolder) + "/" + path; }

bool IsSessionKey(VProfileKey& key)
{
    DWORD marker = 0;
    return key.QueryDword("Is Session", marker);
}

// An INI entry with its value file is a session (what "Is Session" answers
// for a key not yet read), so a listing need not open each key.
bool IsSessionEntry(VProfileKey& folder, const VString& name, int kind)
{
    if (kind == kProfileIniFile || kind == kProfileIniFolderAndFile)
        return true;
    VProfileKey entry(folder, name.GetString(), 0);
    return IsSessionKey(entry);
}

// Names each followed by ":".
VStringArray SplitNameList(const VString& text)
{
    VStringArray names;
    VString rest = text;
    while (!rest.IsEmpty()) {
        int colon = rest.Find(':');
        VString name = colon < 0 ? rest : rest.Left(colon);
        if (!name.IsEmpty())
            names.Add(name);
        rest = colon < 0 ? VString() : rest.Mid(colon + 1);
    }
    return names;
}

VString JoinNameList(const VStringArray& names)
{
    VString text;
    for (unsigned i = 0; i < names.GetCount(); i++)
        text += names[i] + ":";
    return text;
}

VString FolderDataKeyName(const char* folder)
{
    return (folder && *folder ? SessionKeyName(folder) : VString(kSessionsFolder)) + "/" + kFolderData;
}

}  // namespace

ProfileFolderData::ProfileFolderData(VProfileKey& root, const char* folder)
    : expanded(false), m_root(root), m_keyName(FolderDataKeyName(folder))
{
    if (!root.SubKeyExists(m_keyName.GetString()))
        return;
    VProfileKey key(root, m_keyName.GetString(), 0);
    VString text;
    if (key.QueryString("Folder List", text))
        folderList = SplitNameList(text);
    text.Empty();
    if (key.QueryString("Session List", text))
        sessionList = SplitNameList(text);
    DWORD value = 0;
    if (key.QueryDword("Is Expanded", value))
        expanded = value != 0;
}

bool ProfileFolderData::Save()
{
    int slash = m_keyName.ReverseFind('/');
    VProfileKey folder(m_root, m_keyName.Left(slash).GetString(), kProfileKeyCreate);
    VProfileKey key(folder, kFolderData, 0);
    bool ok = key.SetString("Folder List", JoinNameList(folderList)) &&
              key.SetString("Session List", JoinNameList(sessionList)) && key.SetDword("Is Expanded", expanded ? 1 : 0);
    VReportMessageParams* error = key.GetLastError();
    return ok && (!error || error->GetCode() == 0);
}

void InsertListName(VStringArray& list, const char* name, const char* reference, bool after, int sortOrder)
{
    if (!name || list.Find(name) >= 0)
        return;
    if (sortOrder == kSortManual && reference && *reference) {
        if (strcasecmp(reference, name) == 0) {
            list.InsertAt(0, VString(name));
            return;
        }
        int at = list.Find(reference);
        if (at >= 0) {
            list.InsertAt(unsigned(after ? at + 1 : at), VString(name));
            return;
        }
    }
    list.Add(VString(name));
}

void SplitSessionPath(const char* path, VString& folder, VString& name)
{
    VString whole = path ? path : "";
    int slash = whole.ReverseFind('/');
    folder = slash < 0 ? VString() : whole.Left(slash);
    name = slash < 0 ? whole : whole.Mid(slash + 1);
}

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
        if (IConnectConfig* active = config->GetActiveConnectConfig())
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

void SessionDatabase::ListEntries(const char* folder, VStringArray& names, bool sessions, int sortOrder,
                                  bool hideDotNames)
{
    names.RemoveAll();
    VString keyName = folder && *folder ? SessionKeyName(folder) : VString(kSessionsFolder);
    if (folder && *folder && !IsValidKeyPath(folder))
        return;
    std::vector<VString> found;
    {
        VProfileKey key(m_root, keyName.GetString(), 0);
        VProfileKeyIterator entries(key, false);
        VString name;
        int kind = 0;
        while (entries.Next(name, kind)) {
            if (name == kFolderData || (hideDotNames && name.GetLength() > 0 && name[0] == '.'))
                continue;
            if (IsSessionEntry(key, name, kind) == sessions)
                found.push_back(name);
        }
    }
    auto byBytes = [](const VString& a, const VString& b) { return a.Compare(b) < 0; };
    std::sort(found.begin(), found.end(), byBytes);
    if (sortOrder == kSortLogical)
        std::stable_sort(found.begin(), found.end(),
                         [](const VString& a, const VString& b) { return a.CompareLogical(b) < 0; });
    if (sortOrder == kSortManual) {
        ProfileFolderData data(m_root, folder);
        const VStringArray& stored = sessions ? data.sessionList : data.folderList;
        for (unsigned i = 0; i < stored.GetCount(); i++) {
            auto at = std::find(found.begin(), found.end(), stored[i]);
            if (at != found.end()) {
                names.Add(*at);
                found.erase(at);
            }
        }
    }
    for (const VString& entry : found)
        names.Add(entry);
}

void SessionDatabase::GetSessionNames(const char* folder, VStringArray& names, int sortOrder, bool hideDotNames)
{
    ListEntries(folder, names, true, sortOrder, hideDotNames);
}

void SessionDatabase::GetFolderNames(const char* folder, VStringArray& names, int sortOrder, bool hideDotNames)
{
    ListEntries(folder, names, false, sortOrder, hideDotNames);
}

bool SessionDatabase::IsEmpty()
{
    VStringArray sessions, folders;
    GetSessionNames("", sessions);
    GetFolderNames("", folders);
    return sessions.GetCount() < 2 && folders.IsEmpty();
}

void SessionDatabase::ExpandFolder(const VString& folder, VStringArray& sessions)
{
    VStringArray names;
    GetSessionNames(folder.GetString(), names);
    for (const VString& name : names)
        sessions.Add(JoinSessionPath(folder.GetString(), name.GetString()));
    GetFolderNames(folder.GetString(), names);
    for (const VString& name : names)
        ExpandFolder(JoinSessionPath(folder.GetString(), name.GetString()), sessions);
}

void SessionDatabase::ExpandSessionPaths(const VStringArray& names, VStringArray& sessions, VStringArray& unknown)
{
    for (const VString& name : names) {
        if (!SessionExists(name.GetString()))
            unknown.Add(name);
        else if (IsFolder(name.GetString()))
            ExpandFolder(name, sessions);
        else
            sessions.Add(name);
    }
}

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
    bool folder = IsFolder(path);
    if (!m_root.DeleteSubKey(SessionKeyName(path).GetString()))
        return false;
    VString parent, name;
    SplitSessionPath(path, parent, name);
    ProfileFolderData data(m_root, parent.GetString());
    VStringArray& list = folder ? data.folderList : data.sessionList;
    int at = list.Find(name.GetString());
    if (at >= 0) {
        list.RemoveAt(unsigned(at));
        data.Save();
    }
    return true;
}

bool SessionDatabase::AddFolder(const char* parent, const char* name, const char* reference, bool after,
                                int sortOrder)
{
    VString path = JoinSessionPath(parent, name);
    if (!name || !*name || !IsValidKeyPath(path.GetString()))
        return false;
    {
        VProfileKey key(m_root, SessionKeyName(path.GetString()).GetString(), kProfileKeyCreate);
        VReportMessageParams* error = key.GetLastError();
        if (error && error->GetCode() != 0)
            return false;
    }
    ProfileFolderData data(m_root, parent);
    InsertListName(data.folderList, name, reference, after, sortOrder);
    return data.Save();
}

bool SessionDatabase::AddSession(const char* parent, const char* name, SessionConfig& config, const char* reference,
                                 bool after, int sortOrder)
{
    if (!name || !*name)
        return false;
    config.SetSessionPath(JoinSessionPath(parent, name).GetString());
    if (!SaveSession(config))
        return false;
    ProfileFolderData data(m_root, parent);
    InsertListName(data.sessionList, name, reference, after, sortOrder);
    return data.Save();
}

void SessionDatabase::MoveInList(const char* path, const char* reference, bool after)
{
    if (!SessionExists(path))
        return;
    bool folder = IsFolder(path);
    VString parent, name;
    SplitSessionPath(path, parent, name);
    ProfileFolderData data(m_root, parent.GetString());
    VStringArray& list = folder ? data.folderList : data.sessionList;
    int at = list.Find(name.GetString());
    if (at >= 0)
        list.RemoveAt(unsigned(at));
    int target = reference ? list.Find(reference) : -1;
    if (target >= 0)
        list.InsertAt(unsigned(after ? target + 1 : target), name);
    data.Save();
}

bool SessionDatabase::CopySessionValues(const VString& source, const VString& target)
{
    VString targetKey = SessionKeyName(target.GetString());
    int slash = targetKey.ReverseFind('/');
    VProfileKey folder(m_root, targetKey.Left(slash).GetString(), kProfileKeyCreate);
    VReportMessageParams* folderError = folder.GetLastError();
    if ((folderError && folderError->GetCode() != 0) || !folder.IsWritable())
        return false;
    VProfileKey from(m_root, SessionKeyName(source.GetString()).GetString(), 0);
    VProfileKey to(folder, targetKey.Mid(slash + 1).GetString(), 0);
    return to.CopyValuesFrom(from);
}

VString SessionDatabase::CopyEntry(const char* source, const char* targetFolder, bool unique, const char* reference,
                                   bool after, int sortOrder)
{
    if (!SessionExists(source))
        return VString();
    VString sourceFolder, name;
    SplitSessionPath(source, sourceFolder, name);
    if (unique)
        name = GetUniqueName(targetFolder, name.GetString());
    return CopyEntryAs(source, targetFolder, name, reference, after, sortOrder);
}

VString SessionDatabase::CopyEntryAs(const char* source, const char* targetFolder, const VString& name,
                                     const char* reference, bool after, int sortOrder)
{
    VString target = JoinSessionPath(targetFolder, name.GetString());
    if (!IsValidKeyPath(target.GetString()))
        return VString();
    if (!IsFolder(source)) {
        if (!CopySessionValues(VString(source), target))
            return VString();
        ProfileFolderData data(m_root, targetFolder);
        InsertListName(data.sessionList, name.GetString(), reference, after, sortOrder);
        return data.Save() ? target : VString();
    }
    // What the folder holds is listed before the copy exists, so that a
    // copy made inside it is not copied again.
    VStringArray sessions, folders;
    GetSessionNames(source, sessions);
    GetFolderNames(source, folders);
    if (!AddFolder(targetFolder, name.GetString(), reference, after, sortOrder))
        return VString();
    SetFolderExpanded(target.GetString(), IsFolderExpanded(source));
    for (const VString& folder : folders) {
        VString from = JoinSessionPath(source, folder.GetString());
        if (from == target)
            continue;
        if (CopyEntry(from.GetString(), target.GetString(), true, "", false, sortOrder).IsEmpty())
            return VString();
    }
    for (const VString& session : sessions)
        if (CopyEntry(JoinSessionPath(source, session.GetString()).GetString(), target.GetString(), true, "", false,
                      sortOrder)
                .IsEmpty())
            return VString();
    return target;
}

bool SessionDatabase::MoveEntry(const VString& path, const VString& newName)
{
    VString folder, oldName;
    SplitSessionPath(path.GetString(), folder, oldName);
    VString target = JoinSessionPath(folder.GetString(), newName.GetString());
    if (SessionExists(target.GetString()) || !IsValidKeyPath(target.GetString()))
        return false;
    bool isFolder = IsFolder(path.GetString());
    // The list is rewritten after the copy, in the old name's place.
    ProfileFolderData before(m_root, folder.GetString());
    VString copied = CopyEntryAs(path.GetString(), folder.GetString(), newName, "", false, kSortListing);
    if (copied != target) {
        if (!copied.IsEmpty())
            DeleteEntry(copied.GetString());
        return false;
    }
    if (!DeleteEntry(path.GetString()))
        return false;
    VStringArray& list = isFolder ? before.folderList : before.sessionList;
    int at = list.Find(oldName.GetString());
    if (at >= 0)
        list[unsigned(at)] = newName;
    else
        list.Add(newName);
    return before.Save();
}

bool SessionDatabase::RenameEntry(const char* path, const char* newName)
{
    if (!SessionExists(path) || !newName || !*newName || strchr(newName, '/'))
        return false;
    VString folder, oldName;
    SplitSessionPath(path, folder, oldName);
    if (oldName == newName)
        return true;
    if (oldName.CompareNoCase(newName) != 0)
        return MoveEntry(VString(path), VString(newName));
    // Stores that ignore letter case would see the new name as taken.
    VString temporary = VString("__") + oldName + "__";
    if (!MoveEntry(VString(path), temporary))
        return false;
    return MoveEntry(JoinSessionPath(folder.GetString(), temporary.GetString()), VString(newName));
}

bool SessionDatabase::IsFolderExpanded(const char* path) { return ProfileFolderData(m_root, path).expanded; }

void SessionDatabase::SetFolderExpanded(const char* path, bool expanded)
{
    ProfileFolderData data(m_root, path);
    if (data.expanded == expanded)
        return;
    data.expanded = expanded;
    data.Save();
}

namespace {

const char kSynchronizeDB[] = "SynchronizeDB";

}  // namespace

VString SessionDatabase::GetSynchronizeKeyPath(const char* name)
{
    if (!name || !*name)
        return VString(kSynchronizeDB);
    return VString(kSynchronizeDB) + "/" + name;
}

SynchronizeConfig* SessionDatabase::LoadSynchronizeProfile(const char* name, SynchronizeStatus* status)
{
    SynchronizeStatus ignored;
    SynchronizeStatus& result = status ? *status : ignored;
    if (!name || !IsValidSynchronizeName(VString(name))) {
        result = kSyncStatusNameRefused;
        return nullptr;
    }
    VString path = GetSynchronizeKeyPath(name);
    result = kSyncStatusNotFound;
    if (!m_root.SubKeyExists(path.GetString()))
        return nullptr;
    VProfileKey key(m_root, path.GetString(), 0);
    DWORD type = 0;
    if (!key.QueryDword("Task[0].Type", type))
        return nullptr;
    result = kSyncStatusOk;
    return new SynchronizeConfig(name, &key);
}

SynchronizeStatus SessionDatabase::SaveSynchronizeProfile(SynchronizeConfig& config, unsigned)
{
    VString name = config.GetName();
    if (!IsValidSynchronizeName(name))
        return kSyncStatusNameRefused;
    VProfileKey folder(m_root, kSynchronizeDB, kProfileKeyCreate);
    if (folder.GetLastError()->GetCode() || !folder.IsWritable())
        return kSyncStatusWriteFailed;
    {
        // The key's file is replaced once, when the key closes.
        VProfileKey key(folder, name.GetString(), 0);
        if (key.GetLastError()->GetCode() || !config.profile.Write(key))
            return kSyncStatusWriteFailed;
    }
    // The file is written as the key closes, and a failed write leaves the
    // old one: read it back, value names too, to know which is there.
    VProfileKey key(folder, name.GetString(), 0);
    SynchronizeProfile stored(config.profile);
    bool written = stored.Read(key) && stored == config.profile;
    std::set<std::string> found;
    VProfileKeyIterator values(key, true);
    VString valueName;
    while (values.NextName(valueName))
        found.insert(valueName.GetString());
    written = written && found == config.profile.StoredValueNames();
    return written ? kSyncStatusOk : kSyncStatusWriteFailed;
}

bool SessionDatabase::DeleteSynchronizeProfile(const char* name)
{
    // A refused name may still be stored (written by another program):
    // deleting it is allowed while the key path stays below the folder.
    if (!name || !*name)
        return false;
    VString path = GetSynchronizeKeyPath(name);
    if (!m_root.SubKeyExists(path.GetString()))
        return false;
    VProfileKey folder(m_root, kSynchronizeDB, 0);
    return folder.DeleteSubKey(name);
}

bool SessionDatabase::SynchronizeProfileExists(const char* name)
{
    VUnknownPointer<SynchronizeConfig> config(LoadSynchronizeProfile(name));
    return config.Get() != nullptr;
}

void SessionDatabase::GetSynchronizeProfileNames(VStringArray& names)
{
    names.RemoveAll();
    if (!m_root.SubKeyExists(kSynchronizeDB))
        return;
    VProfileKey folder(m_root, kSynchronizeDB, 0);
    VProfileKeyIterator it(folder, false);
    VString name;
    while (it.NextName(name))
        names.Add(name);
}
