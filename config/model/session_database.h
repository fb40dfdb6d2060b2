// The saved sessions and their folders under "Sessions" in the
// configuration store: "Sessions/<path>" is a session (its key holds "Is
// Session"; in the INI store a file) or a folder, and "Sessions/Default"
// the template new sessions start from. Holds no state between calls.
#pragma once

#include "config/model/keyword_lists.h"
#include "config/model/session_config.h"
#include "config/model/synchronize_profile.h"
#include "config/profile_key.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class ProfileUserButtonMap;

// Orders of a folder's entries ("Connect Dialog Sort Order").
const int kSortListing = 0;   // byte order
const int kSortLogical = 1;   // numbers in names compared as numbers
const int kSortManual = 2;    // the stored lists' order, then new names

// A folder's own data under "<folder>/__FolderData__": its "Folder List"
// and "Session List" (names each followed by ":") and "Is Expanded".
class ProfileFolderData {
public:
    // Reads the folder's data ("" for the root); missing values read empty.
    ProfileFolderData(VProfileKey& root, const char* folder);
    bool Save();

    VStringArray folderList;
    VStringArray sessionList;
    bool expanded;

private:
    VProfileKey& m_root;
    VString m_keyName;
};

// What a synchronize profile's load or save came to.
enum SynchronizeStatus {
    kSyncStatusOk = 0,
    kSyncStatusNameRefused,   // fails IsValidSynchronizeName
    kSyncStatusNotFound,      // no key, or one without "Task[0].Type"
    kSyncStatusWriteFailed,
};

// What carrying the Default session's changes into the saved sessions came to.
struct SessionApplyCount {
    int updated = 0;   // loaded, changed and written
    int found = 0;     // every saved session but the Default one, read-only ones included
};

// A key the store will not write, or one whose file is read-only (which
// root would otherwise write over).
bool IsReadOnlyKey(VProfileKey& key);

// Looks saved sessions up by path.
// Asked of a connect configuration for the sessions it may name (its
// firewall session).
extern const IID IID_ISessionDatabaseLookup;

class ISessionDatabaseLookup {
public:
    virtual ~ISessionDatabaseLookup() {}
    // One reference, or null.
    virtual SessionConfig* FindSessionConfig(const char* path) = 0;
};

class SessionDatabase : public ISessionDatabaseLookup {
public:
    // Over the root key of a store the caller opened.
    explicit SessionDatabase(VProfileKey& root) : m_root(root) {}

    // One reference, or null: for an empty path, a missing key or a key
    // that is no session. "Default" without a stored key gives a fresh
    // configuration named "Default".
    SessionConfig* LoadSession(const char* path);
    // Writes the session into the key of its path, creating the key and
    // its folders when missing. A session written to a new key is written
    // whole. False when the path is empty or the key cannot be written.
    bool SaveSession(SessionConfig& config);

    // A session or a folder of that path.
    bool SessionExists(const char* path);
    bool IsFolder(const char* path);
    // A folder with an entry other than "Default" and "__FolderData__".
    bool FolderHasEntries(const char* path);
    // The sessions directly in the folder ("" for the root) in the order;
    // names starting with "." are left out when hideDotNames is set.
    void GetSessionNames(const char* folder, VStringArray& names, int sortOrder = kSortListing,
                         bool hideDotNames = false);
    // The sub-folders directly in the folder, in the order.
    void GetFolderNames(const char* folder, VStringArray& names, int sortOrder = kSortListing,
                        bool hideDotNames = false);
    // Every saved session's path, folder by folder below each folder's own
    // sessions; "Default" among them.
    void GetAllSessionPaths(VStringArray& paths);
    // Gives every other writable saved session the values changed in
    // `defaults` since its last commit (ApplyModifiedFrom) and writes it; a
    // read-only one is only counted. Neither the Default session nor
    // `defaults` itself is written here.
    SessionApplyCount ApplyToAllSessions(SessionConfig& defaults);
    // Fewer than two sessions and no folder at the top.
    bool IsEmpty();
    // Session names stay, a folder gives every session in it and below it;
    // names that do not exist go to `unknown`.
    void ExpandSessionPaths(const VStringArray& names, VStringArray& sessions, VStringArray& unknown);
    SessionConfig* FindSessionConfig(const char* path) override { return LoadSession(path); }
    // Whether the session's protocol for that kind of program names a
    // protocol module registered for it; "None" and no value give false.
    bool IsSessionForProduct(int productId, const char* path);
    // The base when the folder holds no entry of that name, else
    // "base (n)" with the first free n from 1.
    VString GetUniqueName(const char* folder, const char* base);
    // The session or folder with everything below it.
    bool DeleteEntry(const char* path);
    // Creates the folder below the parent and lists it in the parent's
    // "Folder List" next to the reference (see the insertion rule).
    bool AddFolder(const char* parent, const char* name, const char* reference = "", bool after = false,
                   int sortOrder = kSortListing);
    // Gives the session the path parent/name, writes it and lists it in
    // the parent's "Session List".
    bool AddSession(const char* parent, const char* name, SessionConfig& config, const char* reference = "",
                    bool after = false, int sortOrder = kSortListing);
    // Takes the entry's name out of its parent's list and puts it right
    // after (or before) the reference when that is listed; otherwise the
    // name stays out and later listings put it at the end.
    void MoveInList(const char* path, const char* reference, bool after);
    // Copies a session (every value) or a folder (with everything in it,
    // under unique names) into the target folder next to the reference;
    // with unique, a name already taken gets GetUniqueName. Answers the new
    // path, empty on failure.
    VString CopyEntry(const char* source, const char* targetFolder, bool unique, const char* reference = "",
                      bool after = false, int sortOrder = kSortListing);
    // Gives the entry a new name in its folder, in the old name's place in
    // the list; a change of letter case only goes through a temporary name.
    // False when the new name is taken or the entry cannot be moved.
    bool RenameEntry(const char* path, const char* newName);
    bool IsFolderExpanded(const char* path);
    void SetFolderExpanded(const char* path, bool expanded);

    // Saved synchronize sessions, one key each under "SynchronizeDB".
    // "SynchronizeDB", or "SynchronizeDB/<name>".
    static VString GetSynchronizeKeyPath(const char* name);
    // One reference, or null (the reason in `status` when given).
    SynchronizeConfig* LoadSynchronizeProfile(const char* name, SynchronizeStatus* status = nullptr);
    // Replaces every value of the profile's key; the flags are the caller's.
    SynchronizeStatus SaveSynchronizeProfile(SynchronizeConfig& config, unsigned flags = 0);
    // Whether a key was removed.
    bool DeleteSynchronizeProfile(const char* name);
    bool SynchronizeProfileExists(const char* name);
    bool SynchronizeSessionExists(const char* name) { return SynchronizeProfileExists(name); }
    // The names of the stored keys, refused names included, so that they
    // can still be seen and deleted.
    void GetSynchronizeProfileNames(VStringArray& names);

    // Keyword lists, one key each under "Keywords" (config/model/keyword_lists.h).
    // One reference, or null: for "<None>", a missing key or one holding
    // neither list value.
    HighlightConfig* LoadKeywordList(const char* name);
    // Creates the key when missing (and then writes every value).
    bool SaveKeywordList(HighlightConfig& list, bool force);
    // Whether a key was removed.
    bool DeleteKeywordList(const char* name);
    bool KeywordListExists(const char* name);
    // The names of the keys that hold a list, in store order.
    void ListKeywordLists(VStringArray& names);

    // Button bars, one value each in "ButtonBarV4" (config/keys/button_map.h).
    // "Default" first when it is not stored, then the stored names in store
    // order.
    VStringArray ListButtonBars();
    // A new bar owned by the caller (one reference); empty when not stored.
    void LoadButtonBar(const char* name, ProfileUserButtonMap*& bar);
    // Writes every line of the bar, forced.
    bool SaveButtonBar(ProfileUserButtonMap& bar);
    bool DeleteButtonBar(const char* name);

private:
    void ListEntries(const char* folder, VStringArray& names, bool sessions, int sortOrder, bool hideDotNames);
    void ExpandFolder(const VString& folder, VStringArray& sessions);
    // Every value of one session key into a new one; false when not written.
    bool CopySessionValues(const VString& source, const VString& target);
    bool MoveEntry(const VString& path, const VString& newName);
    VString CopyEntryAs(const char* source, const char* targetFolder, const VString& name, const char* reference,
                        bool after, int sortOrder);

    VProfileKey& m_root;
};

// "Work" + "host" -> "Work/host"; the name alone at the root.
VString JoinSessionPath(const char* folder, const char* name);
// "Work/host" -> "Work" and "host"; "" and the name at the root.
void SplitSessionPath(const char* path, VString& folder, VString& name);

// A name already listed stays; in manual order with a reference, the name
// goes first when the reference is the name itself (any letter case), else
// right after (or before) the listed reference; otherwise it is appended.
void InsertListName(VStringArray& list, const char* name, const char* reference, bool after, int sortOrder);
