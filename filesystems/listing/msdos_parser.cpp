#include "filesystems/listing/msdos_parser.h"

#include <cwchar>

namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

MsdosParser::MsdosParser(uint32_t kind, int flag, wchar_t separator, ITimeZone* zone)
    : FileSystemParserBase(kind, flag, separator, zone)
{
}

int MsdosParser::ReadRoot(const wchar_t* path, FileSystemObjectAttributes* root)
{
    const wchar_t sep = m_separator;
    wchar_t sepText[2] = {sep, 0};
    // "C:" or, from servers that print Unix-looking paths, "/C:".
    int lead = path[0] == sep ? 1 : 0;
    if (IsDriveLetter(path[lead]) && path[lead + 1] == L':' && (path[lead + 2] == 0 || path[lead + 2] == sep)) {
        root->SetName(path + lead, 2);
        if (lead)
            root->SetPath(sepText, 1);
        root->attributes = GetDirectoryAttribute() | FileSystemObjectAttributes::kRootFixed;
        root->separator = sep;
        return lead + 2;
    }
    if (path[0] != sep)
        return -1;
    if (path[1] == sep) {
        // "\\server\share": both parts present and not empty.
        const wchar_t* server = path + 2;
        const wchar_t* serverEnd = wcschr(server, sep);
        if (!serverEnd || serverEnd == server || serverEnd[1] == 0 || serverEnd[1] == sep)
            return -1;
        const wchar_t* shareEnd = wcschr(serverEnd + 1, sep);
        int length = shareEnd ? int(shareEnd - path) : int(wcslen(path));
        root->SetName(path, length);
        root->attributes = GetDirectoryAttribute() | FileSystemObjectAttributes::kRootRemote;
        root->separator = sep;
        return length;
    }
    // The separator alone: the root of the current drive.
    root->SetName(sepText, 1);
    root->attributes = GetDirectoryAttribute();
    root->separator = sep;
    return 0;
}

void MsdosParser::StripTrailingSeparator(const wchar_t* path, VUnicodeString* out)
{
    *out = path ? path : L"";
    int n = out->GetLength();
    if (n == 0 || (*out)[n - 1] != m_separator)
        return;
    FileSystemObjectAttributes root;
    int rootLength = ReadRoot(out->GetString(), &root);
    if (rootLength >= 0 && n - 1 <= rootLength)
        return;
    out->SetLength(n - 1);
}

bool MsdosParser::BuildPath(const FileSystemObjectAttributes& entry, VUnicodeString* path)
{
    if (!FileSystemParserBase::BuildPath(entry, path))
        return false;
    int n = path->GetLength();
    if ((entry.attributes & FileSystemObjectAttributes::kRootBits) && n > 0 && (*path)[n - 1] != m_separator)
        path->Append(m_separator);
    return true;
}

MsdosUfsParser::MsdosUfsParser(int flag, wchar_t separator, ITimeZone* zone)
    : MsdosParser(0, flag, separator, zone)
{
}
