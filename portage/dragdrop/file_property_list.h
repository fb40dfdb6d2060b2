// The "FilePropertyList2" format: the entries of a session window as they
// travel in a drag or on the clipboard. Only this process reads them back,
// and only while the window they came from is still open.
//
// Layout, all integers 32-bit little-endian: offset of the first record (20),
// the writer's process id, the writer's token, the source document's id,
// the record count; then the records, each 52 bytes of fields, the folder
// path and the name (no terminators) and 3 bytes of padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/records/file_attributes.h"

extern const char kFilePropertyListFormat[];

struct FilePropertyListHeader {
    int32_t processId = -1;
    // A random number of the writing process. The field once held an
    // address; a process id alone can be another program's after a restart.
    uint32_t token = 0;
    uint32_t documentId = 0;
    uint32_t count = 0;
};

// The header for data this process writes now.
FilePropertyListHeader OwnFilePropertyListHeader(uint32_t documentId);
// Written by this process, by its id and its token together.
bool IsOwnFilePropertyList(const FilePropertyListHeader& header);

std::string EncodeFilePropertyList(const FilePropertyListHeader& header,
                                   const std::vector<VUnknownPointer<FileAttributes>>& items);
// Every length is checked against the data. A record whose name is empty,
// "." or "..", or holds "/", NUL or a control character is refused with the
// whole list, as is a folder path with a NUL. `items` may be
// null to read the header alone (the count is still checked).
bool DecodeFilePropertyList(const char* data, size_t size, FilePropertyListHeader& header,
                            std::vector<VUnknownPointer<FileAttributes>>* items);
