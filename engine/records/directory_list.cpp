#include <algorithm>
#include "engine/records/directory_list.h"

#include "engine/base/engine_status.h"
#include "engine/records/serial_buffer.h"

namespace {
const int32_t kSavedFormatVersion = 1;
}

FileOperationDirectoryList::FileOperationDirectoryList() : m_levels(1), m_selectionCount(0) {}

FileOperationDirectoryList::~FileOperationDirectoryList() = default;

FileOperationDirectoryList::Level* FileOperationDirectoryList::Find(int level)
{
    return level >= 0 && size_t(level) < m_levels.size() ? &m_levels[size_t(level)] : nullptr;
}

const FileOperationDirectoryList::Level* FileOperationDirectoryList::Find(int level) const
{
    return level >= 0 && size_t(level) < m_levels.size() ? &m_levels[size_t(level)] : nullptr;
}

uint32_t FileOperationDirectoryList::AddEntry(int level, FileAttributes* item, int* index)
{
    Level* l = Find(level);
    if (l == nullptr)
        return kEngineBadParameter;
    l->entries.push_back(Entry{AddRefPointer(item), kEntryNotTaken});
    if (index)
        *index = int(l->entries.size() - 1);
    return 0;
}

uint32_t FileOperationDirectoryList::AddLevel(FileAttributes* folder, const char* path, int* levelIndex)
{
    Level level;
    level.folder = AddRefPointer(folder);
    level.path = path ? path : "";
    m_levels.push_back(std::move(level));
    if (levelIndex)
        *levelIndex = int(m_levels.size() - 1);
    return 0;
}

uint32_t FileOperationDirectoryList::NextEntry(int level, VUnknownPointer<FileAttributes>* entry, bool* takenBefore,
                                               int* index)
{
    Level* l = Find(level);
    if (l == nullptr)
        return kEngineBadParameter;
    int count = int(l->entries.size());
    int next = l->cursor + 1;
    while (next < count && l->entries[size_t(next)].state == kEntryDone)
        next++;
    if (next >= count)
        return kEngineNoMoreEntries;
    l->cursor = next;
    Entry& e = l->entries[size_t(next)];
    if (takenBefore)
        *takenBefore = e.state == kEntryTaken;
    e.state = kEntryTaken;
    if (entry)
        *entry = e.item;
    if (index)
        *index = next;
    return 0;
}

uint32_t FileOperationDirectoryList::PeekEntry(int level, int* index, VUnknownPointer<FileAttributes>* entry) const
{
    const Level* l = Find(level);
    if (l == nullptr || index == nullptr)
        return kEngineBadParameter;
    for (int next = std::max(*index + 1, 0); next < int(l->entries.size()); ++next)
        if (l->entries[size_t(next)].state != kEntryDone) {
            if (entry)
                *entry = l->entries[size_t(next)].item;
            *index = next;
            return 0;
        }
    return kEngineNoMoreEntries;
}

uint32_t FileOperationDirectoryList::StepBack(int level)
{
    Level* l = Find(level);
    if (l == nullptr)
        return kEngineBadParameter;
    if (l->cursor < 1)
        return kEngineFailure;
    l->cursor--;
    return 0;
}

uint32_t FileOperationDirectoryList::GetCurrentEntry(int level, VUnknownPointer<FileAttributes>* entry, int* index)
{
    Level* l = Find(level);
    if (l == nullptr || l->cursor < 0 || size_t(l->cursor) >= l->entries.size())
        return kEngineBadParameter;
    if (entry)
        *entry = l->entries[size_t(l->cursor)].item;
    if (index)
        *index = l->cursor;
    return 0;
}

bool FileOperationDirectoryList::SetEntryState(int level, int index, uint8_t state)
{
    Level* l = Find(level);
    if (l == nullptr || index < 0 || size_t(index) >= l->entries.size())
        return false;
    l->entries[size_t(index)].state = state;
    return true;
}

bool FileOperationDirectoryList::GetEntryState(int level, int index, uint8_t* state) const
{
    const Level* l = Find(level);
    if (l == nullptr || index < 0 || size_t(index) >= l->entries.size())
        return false;
    *state = l->entries[size_t(index)].state;
    return true;
}

FileAttributes* FileOperationDirectoryList::GetLevelItem(int level) const
{
    const Level* l = Find(level);
    if (l == nullptr || !l->folder)
        return nullptr;
    l->folder->AddRef();
    return l->folder.Get();
}

const VString* FileOperationDirectoryList::GetLevelPath(int level) const
{
    const Level* l = Find(level);
    return l ? &l->path : nullptr;
}

int FileOperationDirectoryList::GetCursor(int level) const
{
    const Level* l = Find(level);
    return l ? l->cursor : -1;
}

int FileOperationDirectoryList::GetEntryCount(int level) const
{
    const Level* l = Find(level);
    return l ? int(l->entries.size()) : 0;
}

int FileOperationDirectoryList::GetTotalEntryCount() const
{
    int total = 0;
    for (const Level& l : m_levels)
        total += int(l.entries.size());
    return total;
}

int FileOperationDirectoryList::GetRemainingEntryCount() const
{
    int remaining = 0;
    for (const Level& l : m_levels)
        remaining += int(l.entries.size()) - l.cursor - 1;
    return remaining;
}

void FileOperationDirectoryList::GetSelectionItems(std::vector<VUnknownPointer<FileAttributes>>& out) const
{
    out.clear();
    const Level& top = m_levels[0];
    for (int i = 0; i < m_selectionCount && size_t(i) < top.entries.size(); i++)
        out.push_back(top.entries[size_t(i)].item);
}

void FileOperationDirectoryList::RemoveLevel(int level)
{
    if (Find(level) == nullptr)
        return;
    m_levels.erase(m_levels.begin() + level);
    // Level 0 always exists.
    if (m_levels.empty())
        m_levels.resize(1);
}

void FileOperationDirectoryList::Clear()
{
    m_levels.resize(1);
    m_levels[0] = Level();
}

void FileOperationDirectoryList::Save(SerialBuffer& out, int* itemKind) const
{
    if (itemKind)
        *itemKind = 0;
    if (GetTotalEntryCount() == 0) {
        out.PushInt32(0);
        return;
    }
    out.PushInt32(uint32_t(-1));
    out.PushInt32(uint32_t(-1));
    out.PushInt32(kSavedFormatVersion);
    out.PushInt32(uint32_t(m_selectionCount));
    out.PushInt32(uint32_t(m_levels.size()));
    for (const Level& l : m_levels) {
        if (l.folder)
            l.folder->Serialize(out);
        else
            out.PushInt32(0);
        out.PushInt32(uint32_t(l.entries.size()));
        int resume = l.cursor;
        if (resume >= 0) {
            resume = l.cursor;
            for (size_t i = 0; i < l.entries.size(); i++) {
                if (l.entries[i].state != kEntryDone) {
                    resume = int(i);
                    break;
                }
            }
        }
        out.PushInt32(uint32_t(resume));
        out.PushString(l.path);
        for (const Entry& e : l.entries) {
            if (e.item) {
                e.item->Serialize(out);
                if (itemKind)
                    *itemKind = e.item->GetObjectType();
            } else {
                out.PushInt32(0);
            }
            out.PushInt32(e.state);
        }
    }
}

uint32_t FileOperationDirectoryList::Load(SerialBuffer& in, EntryReader reader)
{
    if (reader == nullptr || in.IsEmpty())
        return kEngineBadParameter;
    int32_t first = 0, second = 0;
    if (in.ReadInt32(&first) != 0)
        return kEngineBadParameter;
    Clear();
    // The empty tree is saved as the lone value 0.
    if (first == 0 && in.GetLength() == 4)
        return 0;
    if (in.ReadInt32(&second) != 0)
        return kEngineBadParameter;
    int32_t version = 0, selection = first, levels = second;
    if (first == -1 && second == -1) {
        if (in.ReadInt32(&version) != 0 || in.ReadInt32(&selection) != 0 || in.ReadInt32(&levels) != 0)
            return kEngineBadParameter;
    }
    m_selectionCount = selection;
    uint32_t status;
    for (int32_t li = 0; li < levels; li++) {
        FileAttributes* folderRead = nullptr;
        if ((status = reader(in, &folderRead)) != 0)
            return status;
        VUnknownPointer<FileAttributes> folder(folderRead);
        int32_t count = 0, cursor = -1;
        VString path;
        bool utf8 = false;
        if ((status = in.ReadInt32(&count)) != 0 || (status = in.ReadInt32(&cursor)) != 0 ||
            (status = in.ReadString(&path, &utf8)) != 0)
            return status;
        VString localPath;
        AssignServerString(path.GetString(), utf8, localPath);
        int levelIndex = 0;
        if (li == 0) {
            m_levels[0].folder = folder;
            m_levels[0].path = localPath;
        } else {
            AddLevel(folder, localPath.GetString(), &levelIndex);
        }
        Level& level = m_levels[size_t(levelIndex)];
        level.cursor = cursor < -1 || cursor >= count ? -1 : cursor;
        status = 0;
        for (int32_t ei = 0; ei < count && status == 0; ei++) {
            FileAttributes* itemRead = nullptr;
            if ((status = reader(in, &itemRead)) != 0)
                break;
            VUnknownPointer<FileAttributes> item(itemRead);
            int32_t state = 0;
            if (version != 0) {
                status = in.ReadInt32(&state);
            } else if (level.cursor >= 0) {
                state = ei < level.cursor ? kEntryDone : ei == level.cursor ? kEntryTaken : kEntryNotTaken;
            }
            if (status == 0)
                level.entries.push_back(Entry{item, uint8_t(state)});
        }
        // A cursor beyond the entries read would point at nothing.
        if (level.cursor >= int(level.entries.size()))
            level.cursor = -1;
        if (status != 0)
            return status;
    }
    return 0;
}
