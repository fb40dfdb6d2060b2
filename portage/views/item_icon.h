// The icon a file list or folder tree row shows for its entry.
#pragma once

#include <QIcon>

class FileAttributes;

// From the program's icon list by the entry's kind and file type (folders,
// files, links, volumes); the style's folder or file icon while there is
// no list. A null entry, or the parent entry, shows as a folder.
QIcon ItemIcon(const FileAttributes* entry, bool parentEntry = false);
// A file not made yet, while its name is typed: by the name's file type.
QIcon NewFileIcon(const char* name);
