#include "foundation/files/paths.h"

#include <libgen.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/directory.h"
#include "foundation/files/file_retry.h"
#include "foundation/reports/report_message.h"
#include "foundation/files/vfile.h"

namespace {

// Both string classes share this shape; templates keep one algorithm.
template <typename S, typename C>
S CombineT(const S& folder, const S& name, C sep)
{
    unsigned flen = folder.GetLength();
    bool folderEnds = flen > 0 && folder.GetString()[flen - 1] == sep;
    bool nameStarts = name.GetLength() > 0 && name.GetString()[0] == sep;
    if (folderEnds && nameStarts)
        return folder.Left(flen - 1) + name;
    if (folderEnds || nameStarts)
        return folder + name;
    S result(folder);
    result += sep;
    result += name;
    return result;
}

template <typename S, typename C>
S SplitParentT(const S& path, S& last, C sep)
{
    S work(path);
    last.Empty();
    if (work.GetLength() == 1 && work.GetString()[0] == sep)
        return S();
    while (work.GetLength() >= 2 && work.GetString()[work.GetLength() - 1] == sep)
        work = work.Left(work.GetLength() - 1);
    int slash = work.ReverseFind(sep);
    if (slash < 0) {
        last = work;
        return S();
    }
    last = work.Mid(slash + 1);
    if (slash == 0) {
        S root;
        root += sep;
        return root;
    }
    return work.Left(slash);
}

}  // namespace

VString CombinePath(const VString& folder, const VString& name)
{
    return CombineT(folder, name, '/');
}

VUnicodeString CombinePath(const VUnicodeString& folder, const VUnicodeString& name)
{
    return CombineT(folder, name, L'/');
}

VString SplitParentFolder(const VString& path, VString& last)
{
    return SplitParentT(path, last, '/');
}

VUnicodeString SplitParentFolder(const VUnicodeString& path, VUnicodeString& last)
{
    return SplitParentT(path, last, L'/');
}

VString GetParentFolder(const VString& path)
{
    VString last;
    return SplitParentFolder(path, last);
}

VUnicodeString GetParentFolder(const VUnicodeString& path)
{
    VUnicodeString last;
    return SplitParentFolder(path, last);
}

void SplitPathToFolderAndName(const VString& path, VString& folder, VString& name)
{
    unsigned len = path.GetLength();
    const char* text = path.GetString();
    if (len == 1 && text[0] == '/') {
        folder = "/";
        name.Empty();
        return;
    }
    if (len >= 2 && text[len - 1] == '/') {
        folder = path.Left(len - 1);
        name.Empty();
        return;
    }
    if (len == 0) {
        folder.Empty();
        name.Empty();
        return;
    }
    // One separator before the name, as nearly every path has: split at it
    // with no copies for dirname and basename (which answer the same).
    const char* last = strrchr(text, '/');
    if (last != nullptr && last[1] != '\0' && (last == text || last[-1] != '/')) {
        folder = last == text ? VString("/") : path.Left(int(last - text));
        name = last + 1;
        return;
    }
    // dirname and basename may change their argument: give them copies.
    VString forName(text);
    name = basename(forName.GetBuffer());
    if (path.Find('/', 0) < 0) {
        folder.Empty();
        return;
    }
    VString forFolder(text);
    folder = dirname(forFolder.GetBuffer());
}

bool CreateDirectoryTree(const VUnicodeString& path, const VFilePermissions* permissions)
{
    if (path.IsEmpty()) {
        errno = ENOENT;
        return false;
    }
    if (CreateDirectory(path.GetString(), permissions))
        return true;
    if (errno == EEXIST) {
        bool isFolder = VPathStatus(path.GetString()).IsDirectory();
        errno = EEXIST;
        return isFolder;
    }
    if (errno != ENOENT)
        return false;
    VUnicodeString parent = GetParentFolder(path);
    if (parent.IsEmpty() || parent == path || !CreateDirectoryTree(parent, permissions))
        return false;
    if (CreateDirectory(path.GetString(), permissions))
        return true;
    if (errno == EEXIST) {
        bool isFolder = VPathStatus(path.GetString()).IsDirectory();
        errno = EEXIST;
        return isFolder;
    }
    return false;
}

bool CreateDirectoryTree(const VString& path, const VFilePermissions* permissions)
{
    return CreateDirectoryTree(VUnicodeString(path), permissions);
}

bool GetFullPath(const VString& path, VString& out, VReportMessageParams& errors)
{
    char buffer[4096];
    const char* text = path.GetString();
    if (RetryTransient([&] { return realpath(text, buffer) != nullptr; })) {
        out = buffer;
        return true;
    }
    int error = errno;
    errors = MakeReportMessage((uint32_t)error);
    out.Empty();
    errno = error;
    return false;
}

bool IsAnchoredPath(const VString& path)
{
    const char* text = path.GetString();
    return text[0] == '/' || text[0] == '%' || text[0] == '$' || text[0] == '~';
}

VString MakeAbsolutePath(const VString& path, const VString& base)
{
    std::string text = path.GetString();
    if (text.empty() || text[0] != '/')
        text = std::string(base.GetString()) + "/" + text;
    std::vector<std::string> parts;
    bool folder = false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        folder = part.empty() || part == "." || part == "..";
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!folder) {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    if (out.empty() || folder)
        out += "/";
    return VString(out.c_str());
}

bool RenameFile(const char* from, const char* to)
{
    return rename(from, to) == 0;
}

VString GetExistingFolder(const VString& path)
{
    if (path.IsEmpty())
        return VString();
    if (path.GetString()[path.GetLength() - 1] == ':') {
        VString drive(path);
        drive += '\\';
        if (VPathStatus(drive.GetString()).Exists())
            return drive;
    } else if (VPathStatus(path.GetString()).Exists()) {
        return path;
    }
    VString parent = GetParentFolder(path);
    if (parent.IsEmpty() || parent == path)
        return VString();
    return GetExistingFolder(parent);
}
