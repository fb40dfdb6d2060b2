// What the file lists and the transfer code ask of a listing entry, with
// the entry before it for the comparisons of a sort.
#pragma once

#include "engine/records/file_attributes.h"
#include "engine/records/serial_buffer.h"
#include "foundation/files/find_data.h"

namespace fuzz {

inline void UseListedEntry(const FileAttributes* entry, const FileAttributes* before)
{
    if (!entry)
        return;
    entry->IsFile();
    entry->IsDirectoryEntry();
    entry->IsContainer();
    entry->IsLinkToFile();
    entry->IsSubfolder();
    entry->IsDotEntry();
    entry->GetExtension();
    entry->GetTypeName();
    VFindData found;
    entry->GetFindData(found);
    SerialBuffer saved;
    entry->Serialize(saved);
    FileAttributes::ModeFromBits(FileAttributes::BitsFromMode(entry->GetMode()));
    VUnknownPointer<FileSystemObject> copy(entry->Clone());
    if (!before)
        return;
    entry->Equals(before);
    entry->IsSameEntry(before, true, false);
    entry->IsSameEntry(before, false, true);
    entry->CompareByName(before);
    entry->CompareByType(before);
    entry->CompareBySize(before);
    entry->CompareByTime(before);
    for (int32_t column : {0, 1, 2, 3, int32_t(0x80000001u)})
        CompareListEntries(ListEntry{entry, false}, ListEntry{before, false}, column);
}

}  // namespace fuzz
