/*
 * Copies and removes folder trees, splits a path into folder and file name, and offers small
 * checks and conversions on text. The tree functions call themselves for each sub-folder and stop
 * at the first failure, leaving what was already copied or deleted as it is. The VString overloads
 * of the tree and path functions convert to VUnicodeString and call the wide version, so a change
 * of behaviour there belongs in the wide one.
 */
#include "config/folder_utils.h"

#include <sys/stat.h>

#include "foundation/files/directory.h"
#include "foundation/text/number_parse.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_message.h"
#include "foundation/files/vfile.h"

bool CopyDirectoryTree(const VUnicodeString& source, const VUnicodeString& target, bool includeDotEntries)
{
    // The target is created before the source is read, so a source that cannot be opened still
    // leaves a target folder and answers true.
    if (!CreateDirectoryTree(target))
        return false;
    VDirectoryReader reader;
    if (reader.Open(source.GetString()) != 0)
        return true;
    VUnicodeString name;
    while (reader.Next(name)) {
        if (name == L"." || name == L"..")
            continue;
        if (!includeDotEntries && name.GetString()[0] == L'.')
            continue;
        VUnicodeString from = CombinePath(source, name);
        VUnicodeString to = CombinePath(target, name);
        if (reader.IsDirectory()) {
            // Passing true limits the dot filter to the first level: with false at the top,
            // ".cache" is skipped but "a/.cache" is copied.
            if (!CopyDirectoryTree(from, to, true))
                return false;
            continue;
        }
        VFile file;
        if (!file.OpenWide(from.GetString(), kAccessRead, kOpenExisting) ||
            !file.CopyFile(to.GetString(), false))
            return false;
    }
    return true;
}

bool CopyDirectoryTree(const VString& source, const VString& target, bool includeDotEntries)
{
    return CopyDirectoryTree(VUnicodeString(source), VUnicodeString(target), includeDotEntries);
}

bool RemoveDirectoryTree(const VUnicodeString& folder)
{
    VDirectoryReader reader;
    if (reader.Open(folder.GetString()) == 0) {
        VUnicodeString name;
        while (reader.Next(name)) {
            if (name == L"." || name == L"..")
                continue;
            VUnicodeString path = CombinePath(folder, name);
            // A link is removed, never followed: what it points at is not ours.
            struct stat own;
            // If lstat fails the entry is not taken for a link, and the reader's own answer
            // decides between recursion and DeleteFile.
            bool isLink = lstat(VString(path).GetString(), &own) == 0 && S_ISLNK(own.st_mode);
            if (!isLink && reader.IsDirectory()) {
                if (!RemoveDirectoryTree(path))
                    return false;
            } else if (!DeleteFile(path.GetString())) {
                return false;
            }
        }
    }
    // Runs last, once the entries are gone. When the folder could not be opened, this call alone
    // decides the result.
    return RemoveDirectory(folder.GetString());
}

bool RemoveDirectoryTree(const VString& folder)
{
    return RemoveDirectoryTree(VUnicodeString(folder));
}

bool ResolvePathToFolderAndFile(const VUnicodeString& path, VUnicodeString& folder, VUnicodeString& file)
{
    if (path.IsEmpty())
        return false;
    VPathStatus status(path.GetString());
    VString narrowFolder, narrowName;
    if (status.Exists()) {
        if (status.IsDirectory()) {
            folder = path;
            file.Empty();
            return true;
        }
        SplitPathToFolderAndName(VString(path), narrowFolder, narrowName);
        folder = VUnicodeString(narrowFolder);
        file = VUnicodeString(narrowName);
        return true;
    }
    // Nothing exists at this path, so it is taken as a file still to be created. Both outputs are
    // filled even when the folder is missing and the answer is false.
    SplitPathToFolderAndName(VString(path), narrowFolder, narrowName);
    folder = VUnicodeString(narrowFolder);
    file = VUnicodeString(narrowName);
    return VPathStatus(narrowFolder.GetString()).IsDirectory();
}

bool ResolvePathToFolderAndFile(const VString& path, VString& folder, VString& file)
{
    VUnicodeString wideFolder, wideFile;
    bool ok = ResolvePathToFolderAndFile(VUnicodeString(path), wideFolder, wideFile);
    folder = VString(wideFolder);
    file = VString(wideFile);
    return ok;
}

bool ContainsWildcard(const VUnicodeString& text)
{
    // A match at index 0 counts, hence >= 0 rather than > 0.
    return text.FindOneOf(L"*?") >= 0;
}

bool ContainsWildcard(const VString& text)
{
    return text.FindOneOf("*?") >= 0;
}

bool ParseOctalNumber(const VString& text, uint32_t maximum, uint32_t& value, VReportMessageParams& errors)
{
    if (text.IsEmpty()) {
        value = 0;
        return true;
    }
    // Checking digits first gives "089", a sign or a space its own error, so a failed conversion
    // below can be reported as out of range.
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] < '0' || text[i] > '7') {
            errors = VReportMessageParams(kErrorInvalidOctalDigit);
            return false;
        }
    }
    uint32_t parsed = 0;
    if (!OctalStringToUInt32(text.GetString(), &parsed)) {
        errors = VReportMessageParams(kErrorOctalOutOfRange);
        return false;
    }
    // With a maximum of 511 (octal 777), "644" gives 420, while "1000" parses to 512 and is
    // refused. `value` is written only on success.
    if (parsed > maximum) {
        errors = VReportMessageParams(kErrorInvalidOctalValue);
        return false;
    }
    value = parsed;
    return true;
}

VUnicodeString ReplaceCharsWithUnderscore(const VUnicodeString& text, const VUnicodeString& set)
{
    VUnicodeString out(text);
    // Each hit is replaced by one character, so the length stays fixed during the loop: "a:b*c"
    // with the set ":*" becomes "a_b_c".
    for (int i = 0; i < out.GetLength(); ++i)
        if (set.Find(out[i], 0) >= 0)
            out.SetAt(i, L'_');
    return out;
}
