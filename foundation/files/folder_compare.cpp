#include "foundation/files/folder_compare.h"

#include <cstring>

#include "foundation/files/directory.h"
#include "foundation/files/paths.h"

namespace {

bool EndsWithIni(const VString& name)
{
    int n = name.GetLength();
    return n >= 4 && strcmp(name.GetString() + n - 4, ".ini") == 0;
}

// The next entry that takes part: folders and ".ini" files.
bool NextEntry(VDirectoryReader& reader, VString& name, bool& folder, bool& folderDataSeen)
{
    while (reader.Next(name)) {
        folder = reader.IsDirectory();
        if (folder)
            return true;
        if (!folderDataSeen && name == "__FolderData__.ini") {
            folderDataSeen = true;
            continue;
        }
        if (EndsWithIni(name))
            return true;
    }
    return false;
}

}  // namespace

bool CompareFolderTrees(const VString& a, const VString& b)
{
    VDirectoryReader readerA, readerB;
    if (readerA.Open(a.GetString()) != 0 || readerB.Open(b.GetString()) != 0)
        return false;
    bool seenA = false, seenB = false;
    for (;;) {
        VString nameA, nameB;
        bool folderA = false, folderB = false;
        if (!NextEntry(readerB, nameB, folderB, seenB))
            return true;
        if (!NextEntry(readerA, nameA, folderA, seenA))
            return true;
        if (nameA != nameB)
            return false;
        if (folderB && nameB != "." && nameB != "..") {
            if (!CompareFolderTrees(CombinePath(a, nameA), CombinePath(b, nameB)))
                return false;
        }
    }
}
