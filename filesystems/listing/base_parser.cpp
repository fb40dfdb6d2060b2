#include "filesystems/listing/base_parser.h"

#include <cwchar>
#include <cwctype>

#include "foundation/time/time_functions.h"

FileSystemParserBase::FileSystemParserBase(uint32_t kind, int flag, wchar_t separator, ITimeZone* zone)
    : m_kind(kind), m_flag(flag), m_separator(separator), m_zone(zone)
{
    if (m_zone)
        m_zone->AddRef();
}

FileSystemParserBase::~FileSystemParserBase()
{
    if (m_zone)
        m_zone->Release();
}

void FileSystemParserBase::SplitParentAndName(const wchar_t* path, VUnicodeString* parent, VUnicodeString* name)
{
    parent->Empty();
    name->Empty();
    if (!path || !*path)
        return;
    const wchar_t* last = wcsrchr(path, m_separator);
    if (!last) {
        *name = path;
        return;
    }
    if (last == path)
        *parent = VUnicodeString(path, 1, kStringNormal);
    else
        *parent = VUnicodeString(path, int(last - path), kStringNormal);
    *name = last + 1;
}

void FileSystemParserBase::StripTrailingSeparator(const wchar_t* path, VUnicodeString* out)
{
    *out = path ? path : L"";
}

bool FileSystemParserBase::IsNotSeparator(const wchar_t* path)
{
    return !path || path[0] != m_separator;
}

bool FileSystemParserBase::AppendPathComponent(VUnicodeString* path, const wchar_t* component, uint32_t)
{
    if (!component)
        return false;
    int n = path->GetLength();
    if (n > 0 && (*path)[n - 1] != m_separator)
        path->Append(m_separator);
    path->Append(component, int(wcslen(component)));
    return true;
}

bool FileSystemParserBase::IsEmptyListingMessage(const wchar_t* line, int* kind)
{
    static const wchar_t* const kPhrases[] = {
        L"no such file or directory", L"filename not found", L"datei oder verzeichnis nicht gefunden",
        L"total: 0", L"file not found",
    };
    if (!line)
        return false;
    VUnicodeString lower(line);
    lower.MakeLower();
    for (const wchar_t* phrase : kPhrases) {
        if (lower.Find(VUnicodeString(phrase)) >= 0) {
            if (kind)
                *kind = kEmptyMissing;
            return true;
        }
    }
    return false;
}

bool FileSystemParserBase::ParseLine(const wchar_t*, FileSystemObjectAttributes* entry, bool*)
{
    entry->Reset();
    return false;
}

int FileSystemParserBase::GetRootEntry(const wchar_t* path, FileSystemObjectAttributes* entry)
{
    entry->Reset();
    if (!path || path[0] != m_separator)
        return -1;
    wchar_t root[2] = {m_separator, 0};
    entry->SetName(root, 1);
    entry->attributes = GetDirectoryAttribute();
    return 0;
}

bool FileSystemParserBase::SplitPath(const wchar_t* path, VArray<FileSystemObjectAttributes>* chain)
{
    chain->RemoveAll();
    FileSystemObjectAttributes root;
    if (GetRootEntry(path, &root) < 0)
        return false;
    chain->Add(root);
    VUnicodeString parent(root.GetName());
    const wchar_t* p = path + 1;
    while (*p) {
        const wchar_t* end = wcschr(p, m_separator);
        int n = end ? int(end - p) : int(wcslen(p));
        if (n > 0) {
            FileSystemObjectAttributes folder;
            folder.SetName(p, n);
            folder.SetPath(parent.GetString(), -1);
            folder.attributes = GetDirectoryAttribute();
            chain->Add(folder);
            AppendPathComponent(&parent, folder.GetName(), kAppendFolder);
        }
        if (!end)
            break;
        p = end + 1;
    }
    return true;
}

bool FileSystemParserBase::BuildPath(const FileSystemObjectAttributes& entry, VUnicodeString* path)
{
    *path = entry.GetPath();
    if (entry.GetName()[0] == 0)
        return !path->IsEmpty();
    if (path->IsEmpty()) {
        *path = entry.GetName();
        return true;
    }
    return AppendPathComponent(path, entry.GetName(), entry.attributes);
}

void FileSystemParserBase::DecorateName(const FileSystemObjectAttributes&, VUnicodeString*) {}

uint64_t FileSystemParserBase::LocalToFileTime(int year, int month, int day, int hour, int minute,
                                               int second) const
{
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return 0;
    VSystemTime local = {};
    local.wYear = uint16_t(year);
    local.wMonth = uint16_t(month);
    local.wDay = uint16_t(day);
    local.wHour = uint16_t(hour);
    local.wMinute = uint16_t(minute);
    local.wSecond = uint16_t(second);
    VSystemTime utc = local;
    if (m_zone && !m_zone->LocalToUtc(&local, &utc))
        utc = local;
    FILETIME ft;
    if (!utc.ToFileTime(&ft))
        return 0;
    return FileTimeToUInt64(ft);
}
