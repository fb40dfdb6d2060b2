// Saved synchronize sessions: the profile of tasks (each comparing its
// sources with its targets), its stored form in one key, and the counted
// configuration object that carries a profile by name.
//
//   SynchronizeProfile profile;
//   profile.EnsureTask("/home/u/site", 0);
//   profile.SetPaths("/home/u/site", "Work/host", "/var/www", true, 3);
//   profile.Write(key);     // every value of the key replaced
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/base/platform_types.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class VProfileKey;

// Task types: what is copied which way.
const int32_t kSyncSourcesToTargets = 0;
const int32_t kSyncTargetsToSources = 1;
const int32_t kSyncBothWays = 2;
const int32_t kSyncBothWaysMasterWins = 3;

struct SynchronizeSource {
    VString session;   // empty: the local side
    VString path;
    bool recurse = true;
    bool operator==(const SynchronizeSource& o) const
    {
        return session == o.session && path == o.path && recurse == o.recurse;
    }
};

struct SynchronizeTarget {
    VString session;
    VString path;
    bool operator==(const SynchronizeTarget& o) const { return session == o.session && path == o.path; }
};

struct SynchronizeTask {
    VString name;
    int32_t type = kSyncSourcesToTargets;
    bool masterOverwrites = false;
    std::vector<SynchronizeSource> sources;
    std::vector<SynchronizeTarget> targets;
    bool operator==(const SynchronizeTask& o) const
    {
        return name == o.name && type == o.type && masterOverwrites == o.masterOverwrites &&
               sources == o.sources && targets == o.targets;
    }
};

class SynchronizeProfile {
public:
    SynchronizeProfile();
    SynchronizeProfile(const SynchronizeProfile& other);
    SynchronizeProfile& operator=(const SynchronizeProfile& other);
    ~SynchronizeProfile();

    // Every value, the tasks with their sources and targets, the copy taken
    // at the last read or write included.
    void Assign(const SynchronizeProfile& other);
    // Every stored and command-line value; the last-read copy is not compared.
    bool operator==(const SynchronizeProfile& other) const;
    bool operator!=(const SynchronizeProfile& other) const { return !(*this == other); }

    // Reads the values of the key. Tasks end at the first without ".Name"
    // or ".Type"; a task left without a source or a target ends the
    // reading there, before the values that follow the tasks. False in
    // that last case.
    bool Read(VProfileKey& key);
    // Removes every value of the key and writes the profile into it; the
    // back end writes the key's file once, when it is closed.
    bool Write(VProfileKey& key);

    // The names Write gives the key's values.
    std::set<std::string> StoredValueNames() const;

    // A first task, source and target where they are missing.
    void EnsureTask(const char* sourcePath = nullptr, int32_t type = -1);
    // Between the first task and the six directions of the dialogs (see
    // GetSynchronizeDirectionName). The profile must hold a first task with
    // a source and a target (EnsureTask).
    void GetPaths(VString& local, VString& session, VString& remote, bool& recurse, int& direction) const;
    void SetPaths(const char* local, const char* session, const char* remote, bool recurse, int direction);

    // True when no copy was taken at the last read or write, or when the
    // tasks, the filter or the two flags differ from it.
    bool IsModified() const;

    VString name;
    FILETIME lastSyncTime;
    // Set only by the command line; -1 when unset.
    int32_t transferType;
    int32_t existingFileAction;
    int32_t synchronizeType;
    std::vector<SynchronizeTask> tasks;
    VString filter;
    bool autoTransfer;
    bool transferToTemporary;

private:
    struct Stored;
    void TakeCopy();
    std::unique_ptr<Stored> m_stored;
};

// "Upload only", "Download only", "Mirror both (union)", "Mirror local",
// "Mirror remote", "Master both" for 0 to 5; null otherwise.
const char* GetSynchronizeDirectionName(int index);

// A name that can be both a key under "SynchronizeDB" and the file name of
// its snapshot database: not empty after trimming, not "." or "..", without
// "/", "\", NUL, CR or LF.
bool IsValidSynchronizeName(const VString& name);

// A counted, named carrier of one profile.
class SynchronizeConfig : public VUnknown<IUnknown> {
public:
    // Reads the profile from the key when one is given.
    explicit SynchronizeConfig(const char* name, VProfileKey* key = nullptr);

    VString GetName() const { return profile.name; }
    void SetName(const char* name) { profile.name = name ? name : ""; }
    bool IsModified() const { return profile.IsModified(); }
    // False when the key ended the reading early (a task without a source
    // or a target).
    bool IsComplete() const { return m_complete; }

    SynchronizeProfile profile;

private:
    bool m_complete;
};

// Paths the synchronize dialog starts from; empty when built.
class SynchronizePrePopulateInfo : public VUnknown<IUnknown> {
public:
    VString localPath;
    VString remotePath;
    VString sessionPath;
};
