// What a folder comparison remembers: per (task, source, target) triple a
// Comparison whose tree of ComparisonItems holds, for every name seen on
// either side, the source entry, the target entry and the entry of the
// snapshot of the last synchronize (type 3 only, in a DatabaseFileSystem).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/os/operating_system.h"
#include "engine/records/file_attributes.h"
#include "engine/synchronize/snapshot_database.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

class Comparison;
class IOperatingSystem;

// Sides of CompareSides and GetSideAttributes.
const int kSideSnapshot = 0;
const int kSideSource = 1;
const int kSideTarget = 2;

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class ComparisonItem {
public:
    ComparisonItem(Comparison* comparison, ComparisonItem* parent);
    ~ComparisonItem();
    ComparisonItem(const ComparisonItem&) = delete;
    ComparisonItem& operator=(const ComparisonItem&) = delete;

    Comparison* GetComparison() const { return m_comparison; }
    ComparisonItem* GetParent() const { return m_parent; }
    bool IsRoot() const { return m_parent == nullptr; }

    FileAttributes* GetSnapshotAttributes() const { return m_snapshot.Get(); }
    FileAttributes* GetSourceAttributes() const { return m_source.Get(); }
    FileAttributes* GetTargetAttributes() const { return m_target.Get(); }
    FileAttributes* GetCurrentAttributes() const;
    FileAttributes* GetPreviousAttributes() const;
    FileAttributes* GetAnyAttributes() const;
    FileAttributes* GetSideAttributes(int side) const;
    // False without any attributes.
    bool IsFolder(bool& folder) const;

    size_t GetChildCount() const { return m_children.size(); }
    ComparisonItem* GetChild(size_t index) const { return m_children.at(index).get(); }

    void SetSourceState(int32_t state) { m_sourceState = state; }
    void SetTargetState(int32_t state) { m_targetState = state; }
    int32_t GetSourceState() const { return m_sourceState; }
    int32_t GetTargetState() const { return m_targetState; }
    void ResetSideStates() { m_sourceState = m_targetState = -1; }
    void SetChanged(bool changed) { m_changed = changed; }
    bool IsChanged() const { return m_changed; }
    void SetListed(bool listed) { m_listed = listed; }
    bool IsListed() const { return m_listed; }
    bool IsNew() const;
    bool SeenOnBothSides() const;

    int32_t transferType = -1;
    uint64_t sourceSize = 0;
    uint64_t targetSize = 0;
    int32_t state = -1;
    int32_t lastAction = -1;
    int32_t restart = 0;
    uint64_t sourceChangeTime = 0;
    uint64_t targetChangeTime = 0;

    bool SetSnapshotTime(uint64_t time);
    bool GetName(VString& name) const;
    bool NamesEqual(const char* name) const;
    bool GetSourcePath(VString& out) const;
    bool GetTargetPath(VString& out) const;
    bool GetPath(VString& rootPath, VString& path) const;
    bool GetRelativePathNames(std::vector<VString>& names) const;

    // kind: 0 any, 1 file, 2 folder.
    ComparisonItem* FindChild(const char* name, int kind) const;
    ComparisonItem* FindPath(const std::vector<VString>& names, int kind, ComparisonItem** parent);
    // side 0 source, 1 target: the path split by that side's rules.
    ComparisonItem* FindByPath(int side, const char* path, int kind, ComparisonItem** parent);

    ComparisonItem* AddChild(FileAttributes* snapshot, FileAttributes* source, FileAttributes* target);
    void SetSourceAttributes(FileAttributes* attributes);
    void SetTargetAttributes(FileAttributes* attributes);
    void RetireSource();
    void RetireTarget();
    void ClearSides();
    // 1 new, 2 gone from both sides, 0 neither.
    int EndRescan(uint32_t flags, bool& changed);

    // 0/1: the snapshot takes that side's entry (0 source, 1 target); -1:
    // the entry leaves the snapshot.
    bool UpdateSnapshot(int side, VReportMessageParams* errors);
    // The local copy of a conflicted file goes into ".blrd" beside it; the
    // message of the move (or its failure) in `message`.
    bool MoveConflictedFile(VReportMessageParams* message);
    bool RemoveChild(ComparisonItem* child);
    void RemoveAllChildren();

    // Compare flags of two sides (Part of the decisions); 0 when a side is
    // missing.
    uint32_t CompareSides(int a, int b) const;
    bool HasChangedSinceSnapshot(int side) const;

private:
    friend class Comparison;
    void IndexChild(ComparisonItem* child);

    Comparison* m_comparison;
    ComparisonItem* m_parent;
    std::vector<std::unique_ptr<ComparisonItem>> m_children;
    std::multimap<std::string, ComparisonItem*, CaseInsensitiveLess> m_names;
    VUnknownPointer<FileAttributes> m_snapshot;
    VUnknownPointer<FileAttributes> m_source;
    VUnknownPointer<FileAttributes> m_target;
    VUnknownPointer<FileAttributes> m_previousSource;
    VUnknownPointer<FileAttributes> m_previousTarget;
    int32_t m_sourceState = -1;
    int32_t m_targetState = -1;
    bool m_changed = false;
    bool m_listed = false;
};

class Comparison {
public:
    // Null on failure, with the failure in errors. Type 3 opens the snapshot
    // "SynchronizeDB/<name>.db" of the configuration folder.
    static Comparison* Create(uint32_t sourceSession, uint32_t targetSession, uint32_t type, bool masterOverwrites,
                              uint32_t taskIndex, uint32_t sourceIndex, uint32_t targetIndex, const char* sourcePath,
                              const char* targetPath, const char* synchronizeName, VReportMessageParams* errors);
    ~Comparison();
    Comparison(const Comparison&) = delete;
    Comparison& operator=(const Comparison&) = delete;

    // Loads the roots and the snapshot once, then checks the stored paths:
    // 0xE13D0058 on a mismatch unless reset, which empties the snapshot.
    bool Prepare(bool resetOnMismatch, VReportMessageParams* errors);
    bool StoreItem(ComparisonItem* item, VReportMessageParams* errors);
    bool DeleteItem(ComparisonItem* item, VReportMessageParams* errors);
    bool LoadSnapshot(ComparisonItem* item, VReportMessageParams* errors);
    bool BuildEntryPath(ComparisonItem* item, EntryPath& path, VReportMessageParams* errors);

    // Snapshot writes of one folder in one transaction.
    void BeginBatch();
    void EndBatch();

    ComparisonItem* GetRoot() const { return m_root.get(); }
    DatabaseFileSystem* GetDatabase() const { return m_database.get(); }
    uint32_t GetSourceSessionId() const { return m_sourceSession; }
    uint32_t GetTargetSessionId() const { return m_targetSession; }
    uint32_t GetType() const { return m_type; }
    bool GetMasterOverwrites() const { return m_masterOverwrites; }
    uint32_t GetTaskIndex() const { return m_taskIndex; }
    uint32_t GetSourceIndex() const { return m_sourceIndex; }
    uint32_t GetTargetIndex() const { return m_targetIndex; }
    uint32_t GetSideIndexKey() const { return (m_sourceIndex << 16) | (m_targetIndex & 0xFFFF); }
    bool IsMasked() const { return m_masked; }
    const VString& GetMask() const { return m_mask; }
    const VString& GetSourcePath() const { return m_sourcePath; }
    const VString& GetTargetPath() const { return m_targetPath; }
    bool GetPgpNames() const { return m_pgpNames; }
    void SetPgpNames(bool on) { m_pgpNames = on; }
    // Whole seconds, or 60 where a side lists times to the minute only.
    uint32_t GetTimePrecision() const { return m_timePrecision; }
    void SetTimePrecision(uint32_t seconds) { m_timePrecision = seconds ? seconds : 1; }

    // The adapter of a side (0 source, 1 target); a reference for the caller.
    IOperatingSystem* GetAdapter(int side) const;
    // Parent folder and name joined by the side's rules.
    VString JoinPath(int side, const char* folder, const char* name) const;

private:
    Comparison();
    bool RootAttributes(int side, const char* path, VUnknownPointer<FileAttributes>& out,
                        VReportMessageParams* errors);

    uint32_t m_sourceSession = 0;
    uint32_t m_targetSession = 0;
    uint32_t m_type = 0;
    bool m_masterOverwrites = false;
    uint32_t m_taskIndex = 0;
    uint32_t m_sourceIndex = 0;
    uint32_t m_targetIndex = 0;
    bool m_masked = false;
    VString m_mask;
    VString m_sourcePath;
    VString m_targetPath;
    std::unique_ptr<ComparisonItem> m_root;
    bool m_pgpNames = false;
    uint32_t m_timePrecision = 1;
    std::unique_ptr<DatabaseFileSystem> m_database;
    mutable VUnknownPointer<IOperatingSystem> m_adapters[2];
    bool m_loaded = false;
    bool m_batch = false;
};

class ComparisonCache {
public:
    ComparisonCache() {}
    virtual ~ComparisonCache() {}

    bool AddComparison(uint32_t sourceSession, uint32_t targetSession, uint32_t type, bool masterOverwrites,
                       uint32_t taskIndex, uint32_t sourceIndex, uint32_t targetIndex, const char* sourcePath,
                       const char* targetPath, const char* synchronizeName, Comparison** out,
                       VReportMessageParams* errors);
    Comparison* GetComparison(size_t index) const
    {
        return index < m_comparisons.size() ? m_comparisons[index].get() : nullptr;
    }
    size_t GetCount() const { return m_comparisons.size(); }

private:
    std::vector<std::unique_ptr<Comparison>> m_comparisons;
};

// The snapshot file of a synchronize profile; false for a name that cannot
// be a file name ("/", "\", ".", "..") or without a configuration folder.
bool GetSnapshotFilePath(const char* synchronizeName, VString& path);
