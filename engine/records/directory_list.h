// The chain of folders a recursive operation walks depth first: level 0
// holds the selected items, each deeper level the entries of one folder of
// the level above, each with a cursor. The saved form is part of the
// transfer restart record.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/records/file_attributes.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class SerialBuffer;

enum EntryState : uint8_t {
    kEntryNotTaken = 0,
    kEntryTaken = 1,
    kEntryDone = 2,   // skipped from now on
};

class FileOperationDirectoryList {
public:
    FileOperationDirectoryList();
    ~FileOperationDirectoryList();
    FileOperationDirectoryList(const FileOperationDirectoryList&) = delete;
    FileOperationDirectoryList& operator=(const FileOperationDirectoryList&) = delete;

    // Calls that take a level answer 0xE10C0005 for a level that does not exist.
    uint32_t AddEntry(int level, FileAttributes* item, int* index);
    uint32_t AddLevel(FileAttributes* folder, const char* path, int* levelIndex);
    // The next entry not done; 0xE0000012 at the end (the cursor stays).
    uint32_t NextEntry(int level, VUnknownPointer<FileAttributes>* entry, bool* takenBefore, int* index);
    // The first entry not done after *index (the cursor for what NextEntry
    // would give), and its index; the cursor stays.
    uint32_t PeekEntry(int level, int* index, VUnknownPointer<FileAttributes>* entry) const;
    // 0xE0000001 when the cursor is below 1.
    uint32_t StepBack(int level);
    uint32_t GetCurrentEntry(int level, VUnknownPointer<FileAttributes>* entry, int* index);
    bool SetEntryState(int level, int index, uint8_t state);
    bool GetEntryState(int level, int index, uint8_t* state) const;

    // With a reference added; null for a bad level or a level without folder.
    FileAttributes* GetLevelItem(int level) const;
    const VString* GetLevelPath(int level) const;
    int GetLevelCount() const { return int(m_levels.size()); }
    int GetCursor(int level) const;
    int GetEntryCount(int level) const;
    int GetTotalEntryCount() const;
    int GetRemainingEntryCount() const;

    void SetSelectionCount(int n) { m_selectionCount = n; }
    int GetSelectionCount() const { return m_selectionCount; }
    // The first selection-count entries of level 0.
    void GetSelectionItems(std::vector<VUnknownPointer<FileAttributes>>& out) const;

    void RemoveLevel(int level);
    // Back to a single empty level 0.
    void Clear();

    // itemKind: the kind code of the last item written (2), or 0.
    void Save(SerialBuffer& out, int* itemKind) const;
    // On a failed read the tree holds what was read so far.
    uint32_t Load(SerialBuffer& in, EntryReader reader);

private:
    struct Entry {
        VUnknownPointer<FileAttributes> item;
        uint8_t state;
    };
    struct Level {
        VUnknownPointer<FileAttributes> folder;
        std::vector<Entry> entries;
        int cursor = -1;
        VString path;
    };
    Level* Find(int level);
    const Level* Find(int level) const;

    std::vector<Level> m_levels;
    int m_selectionCount;
};
