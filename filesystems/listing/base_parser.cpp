/*
 * Supplies the common path handling and listing helpers of a parser whose paths use one separator
 * character. ReadRoot decides what counts as a root, and splitting, stripping and the
 * absolute-path test all build on its answer. An entry holds its parent path and its name apart;
 * BuildPath joins them, and SplitPath produces a chain of such entries. For listings, the helpers
 * recognise "nothing found" messages, check names, and turn dates without a year or in local time
 * into full ones.
 */
#include "filesystems/listing/base_parser.h"

#include <cwchar>
#include <cwctype>

#include <ctime>

#include "filesystems/listing/listing_fields.h"
#include "foundation/time/time_functions.h"

FileSystemParserBase::FileSystemParserBase(uint32_t kind, int flag, wchar_t separator, ITimeZone* zone)
    : m_kind(kind), m_flag(flag), m_separator(separator), m_zone(AddRefPointer(zone))
{
}

// With '/' as separator, "/home/joe" gives "/home" and "joe", "/joe" gives "/" and "joe", and
// "/home/" gives "/home" and an empty name. Without a separator the whole path is the name and the
// parent stays empty.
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
    // A root is not split: a path ending inside one is all parent; the
    // separator just after a root stays with it ("/", "C:").
    int at = int(last - path);
    FileSystemObjectAttributes root;
    int rootLength = ReadRoot(path, &root);
    if (rootLength > 0 && at < rootLength) {
        *parent = path;
        return;
    }
    // Cutting "/joe" at its separator would leave an empty parent, so the parent is rebuilt from
    // the root entry.
    if (rootLength >= 0 && at == rootLength)
        BuildPath(root, parent);
    else
        *parent = VUnicodeString(path, at, kStringNormal);
    *name = last + 1;
}

void FileSystemParserBase::StripOneTrailingSeparator(const wchar_t* path, VUnicodeString* out)
{
    *out = path ? path : L"";
    int n = out->GetLength();
    if (n == 0 || (*out)[n - 1] != m_separator)
        return;
    FileSystemObjectAttributes root;
    int rootLength = ReadRoot(out->GetString(), &root);
    // The separator may belong to the root itself. It stays only if the root's built form ends in
    // one: "/" is kept, while "/home/" becomes "/home".
    if (rootLength >= 0 && n - 1 <= rootLength) {
        VUnicodeString built;
        BuildPath(root, &built);
        if (built.GetLength() > 0 && built[built.GetLength() - 1] == m_separator)
            return;
    }
    out->SetLength(n - 1);
}

void FileSystemParserBase::StripTrailingSeparator(const wchar_t* path, VUnicodeString* out)
{
    *out = path ? path : L"";
}

// True for null and for any path that does not begin with a root, which makes it the exact
// opposite of IsAbsolutePath.
bool FileSystemParserBase::IsNotSeparator(const wchar_t* path)
{
    FileSystemObjectAttributes root;
    return !path || ReadRoot(path, &root) < 0;
}

bool FileSystemParserBase::AppendPathComponent(VUnicodeString* path, const wchar_t* component, uint32_t)
{
    if (!component)
        return false;
    int n = path->GetLength();
    // No separator is added to an empty path or after an existing one, so "/" and "home" give
    // "/home", not "//home".
    if (n > 0 && (*path)[n - 1] != m_separator)
        path->Append(m_separator);
    path->Append(component, int(wcslen(component)));
    return true;
}

bool FileSystemParserBase::IsEmptyListingMessage(const wchar_t* line, int* kind)
{
    // The phrases must be in lower case, because the line is lowered before the search, and the
    // closing null ends the loop over them.
    static const wchar_t* const kPhrases[] = {
        L"no such file or directory", L"filename not found", L"datei oder verzeichnis nicht gefunden",
        L"total: 0", L"file not found", nullptr,
    };
    return HasEmptyListingPhrase(line, kPhrases, kind);
}

bool FileSystemParserBase::HasEmptyListingPhrase(const wchar_t* line, const wchar_t* const* phrases, int* kind)
{
    if (!line)
        return false;
    VUnicodeString lower(line);
    lower.MakeLower();
    for (; *phrases; phrases++) {
        // A phrase counts wherever it stands in the line, so a server may put a path or program
        // name before it. kind may be null and is written only on a match.
        if (lower.Find(VUnicodeString(*phrases)) >= 0) {
            if (kind)
                *kind = kEmptyMissing;
            return true;
        }
    }
    return false;
}

// Recognises no line at all, but clears the entry so that nothing from an earlier line remains in
// it.
bool FileSystemParserBase::ParseLine(const wchar_t*, FileSystemObjectAttributes* entry, uint32_t*)
{
    entry->Reset();
    return false;
}

// Returns the length of the root before the separator that follows it, or -1 if there is none. A
// leading separator is itself the root and gives 0, not 1, which callers rely on when they compare
// positions. The path must not be null.
int FileSystemParserBase::ReadRoot(const wchar_t* path, FileSystemObjectAttributes* root)
{
    if (path[0] != m_separator)
        return -1;
    wchar_t text[2] = {m_separator, 0};
    root->SetName(text, 1);
    root->attributes = GetDirectoryAttribute();
    return 0;
}

int FileSystemParserBase::GetRootEntry(const wchar_t* path, FileSystemObjectAttributes* entry)
{
    entry->Reset();
    if (!path || ReadRoot(path, entry) < 0) {
        // Clears anything ReadRoot may have written before it failed.
        entry->Reset();
        return -1;
    }
    return 0;
}

// "/home/joe" gives three entries: the root "/", "home" with path "/", and "joe" with path
// "/home". For a null path or one without a root, the chain is left empty.
bool FileSystemParserBase::SplitPath(const wchar_t* path, VArray<FileSystemObjectAttributes>* chain)
{
    chain->RemoveAll();
    FileSystemObjectAttributes root;
    if (!path)
        return false;
    int length = ReadRoot(path, &root);
    if (length < 0)
        return false;
    chain->Add(root);
    VUnicodeString parent;
    BuildPath(root, &parent);
    const wchar_t* p = path + length;
    while (*p) {
        const wchar_t* end = wcschr(p, m_separator);
        int n = end ? int(end - p) : int(wcslen(p));
        // Empty parts are skipped. They come from doubled or trailing separators, and from the
        // leading one, since a root length of 0 starts the walk on it.
        if (n > 0) {
            FileSystemObjectAttributes folder;
            folder.SetName(p, n);
            folder.SetPath(parent.GetString(), -1);
            folder.attributes = GetDirectoryAttribute();
            folder.separator = root.separator;
            chain->Add(folder);
            // Done after the entry is added, so that parent is the path of the next folder and not
            // of this one.
            AppendPathComponent(&parent, folder.GetName(), kAppendFolder);
        }
        if (!end)
            break;
        p = end + 1;
    }
    return true;
}

bool FileSystemParserBase::IsAbsolutePath(const wchar_t* path)
{
    FileSystemObjectAttributes root;
    return path && ReadRoot(path, &root) >= 0;
}

bool FileSystemParserBase::BuildPath(const FileSystemObjectAttributes& entry, VUnicodeString* path)
{
    *path = entry.GetPath();
    // An entry without a name stands for its path alone; the result is false only when both are
    // empty.
    if (entry.GetName()[0] == 0)
        return !path->IsEmpty();
    // Root entries have a name but no path, so "/" comes back as it is.
    if (path->IsEmpty()) {
        *path = entry.GetName();
        return true;
    }
    return AppendPathComponent(path, entry.GetName(), entry.attributes);
}

void FileSystemParserBase::DecorateName(const FileSystemObjectAttributes&, VUnicodeString*) {}

// Picks the year for a listing date that shows none: the current UTC year, or the one before if
// the date would then lie more than a day ahead. On 2 January 2024, "Dec 31" becomes 2023. The day
// of tolerance leaves room for servers whose local time is ahead of UTC.
int FileSystemParserBase::YearOfRecentDate(int month, int day, int hour, int minute) const
{
    // A nonzero m_now takes the place of the system clock.
    time_t now = m_now ? time_t(m_now) : time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    int year = utc.tm_year + 1900;
    struct tm when = {};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    // 29 February in a year without one goes to the year before, where
    // the caller's date check refuses it unless that year has one.
    if (!IsValidDate(year, month, day) || timegm(&when) > now + 86400)
        year--;
    return year;
}

bool FileSystemParserBase::SetEntryName(FileSystemObjectAttributes* entry, const wchar_t* name, int length,
                                        bool dots) const
{
    // "." and ".." are accepted only when the caller asks for them through dots.
    bool dotName = (length == 1 && name[0] == L'.') || (length == 2 && name[0] == L'.' && name[1] == L'.');
    if (length <= 0 || (dotName && !dots))
        return false;
    // A name holding a path separator or a line break is refused, and the entry stays unchanged.
    // When the separator is itself a dot, dots are still allowed, as in "a.txt".
    for (int i = 0; i < length; i++) {
        wchar_t c = name[i];
        // A surrogate standing alone (decoded from "\xed\xa0\x80") has no
        // UTF-8 form: the name would come back empty.
        if (c == 0 || c == L'/' || c == L'\r' || c == L'\n' || (c == m_separator && c != L'.') ||
            (c >= 0xD800 && c <= 0xDFFF))
            return false;
    }
    entry->SetName(name, length);
    return true;
}

uint64_t FileSystemParserBase::LocalToFileTime(int year, int month, int day, int hour, int minute,
                                               int second) const
{
    // 0 means "no time" to the caller. Second 60 is let through because a leap second can be
    // written that way.
    if (year < 1970 || !IsValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60)
        return 0;
    VSystemTime local = {};
    local.wYear = uint16_t(year);
    local.wMonth = uint16_t(month);
    local.wDay = uint16_t(day);
    local.wHour = uint16_t(hour);
    local.wMinute = uint16_t(minute);
    local.wSecond = uint16_t(second);
    // Without a zone, or when its conversion fails, the local time is used as if it were UTC.
    VSystemTime utc = local;
    if (m_zone && !m_zone->LocalToUtc(&local, &utc))
        utc = local;
    FILETIME ft;
    if (!utc.ToFileTime(&ft))
        return 0;
    return FileTimeToUInt64(ft);
}
