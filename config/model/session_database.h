// The saved sessions and their folders under "Sessions" in the
// configuration store: "Sessions/<path>" is a session (its key holds "Is
// Session"; in the INI store a file) or a folder, and "Sessions/Default"
// the template new sessions start from. Holds no state between calls.
#pragma once

#include "config/model/session_config.h"
#include "config/profile_key.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class SessionDatabase {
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
    // The sessions directly in the folder ("" for the root), in byte order.
    void GetSessionNames(const char* folder, VStringArray& names);
    // The sub-folders directly in the folder, in byte order.
    void GetFolderNames(const char* folder, VStringArray& names);
    // Whether the session's protocol for that kind of program names a
    // protocol module registered for it; "None" and no value give false.
    bool IsSessionForProduct(int productId, const char* path);
    // The base when the folder holds no entry of that name, else
    // "base (n)" with the first free n from 1.
    VString GetUniqueName(const char* folder, const char* base);
    // The session or folder with everything below it.
    bool DeleteEntry(const char* path);
    bool AddFolder(const char* parent, const char* name);

private:
    void ListEntries(const char* folder, VStringArray& names, bool sessions);

    VProfileKey& m_root;
};

// "Work" + "host" -> "Work/host"; the name alone at the root.
VString JoinSessionPath(const char* folder, const char* name);
