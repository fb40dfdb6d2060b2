#include "filesystems/listing/mvs_parser.h"

#include <cwchar>
#include <string>
#include <vector>

#include "filesystems/listing/listing_fields.h"

namespace {

const wchar_t kTop[] = L"''";

bool IsUnixPath(const wchar_t* path) { return path && path[0] == L'/'; }

// The qualifiers of a quoted name: "'USER.DATA'" and "'USER.DATA.'" give
// USER.DATA; false for a name that is not quoted.
bool QuotedQualifiers(const wchar_t* path, std::wstring* inner)
{
    size_t n = path ? wcslen(path) : 0;
    if (n < 2 || path[0] != L'\'' || path[n - 1] != L'\'')
        return false;
    inner->assign(path + 1, n - 2);
    while (!inner->empty() && inner->back() == L'.')
        inner->pop_back();
    return inner->find(L'\'') == std::wstring::npos;
}

std::wstring Quoted(const std::wstring& qualifiers) { return L"'" + qualifiers + L"'"; }

// A member name: one to eight letters, digits or national characters, not
// starting with a digit.
bool IsMemberName(const ListingToken& t)
{
    if (t.length < 1 || t.length > 8 || (t.start[0] >= L'0' && t.start[0] <= L'9'))
        return false;
    for (int i = 0; i < t.length; i++) {
        wchar_t c = t.start[i];
        bool ok = (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'@' || c == L'#' || c == L'$';
        if (!ok)
            return false;
    }
    return true;
}

bool ReadYmd(const ListingToken& t, int* year, int* month, int* day)
{
    int widthA, widthC;
    return ReadDateNumbers(t, L"/", year, month, day, &widthA, &widthC) && widthA == 4 &&
           IsValidDate(*year, *month, *day);
}

}  // namespace

MvsParser::MvsParser(int flag, wchar_t separator, ITimeZone* zone)
    : FileSystemParserBase(0, flag, separator, zone), m_unix(new UnixParser(0, flag, L'/', zone))
{
}

void MvsParser::SetNow(int64_t seconds)
{
    FileSystemParserBase::SetNow(seconds);
    m_unix->SetNow(seconds);
}

void MvsParser::SplitParentAndName(const wchar_t* path, VUnicodeString* parent, VUnicodeString* name)
{
    if (IsUnixPath(path))
        return m_unix->SplitParentAndName(path, parent, name);
    std::wstring inner;
    if (!QuotedQualifiers(path, &inner))
        return FileSystemParserBase::SplitParentAndName(path, parent, name);
    size_t dot = inner.rfind(L'.');
    if (inner.empty()) {
        *parent = path;
        name->Empty();
    } else if (dot == std::wstring::npos) {
        *parent = kTop;
        *name = inner.c_str();
    } else {
        *parent = Quoted(inner.substr(0, dot)).c_str();
        *name = inner.substr(dot + 1).c_str();
    }
}

void MvsParser::StripTrailingSeparator(const wchar_t* path, VUnicodeString* out)
{
    if (IsUnixPath(path))
        return m_unix->StripTrailingSeparator(path, out);
    std::wstring inner;
    if (QuotedQualifiers(path, &inner)) {
        *out = Quoted(inner).c_str();
        return;
    }
    StripOneTrailingSeparator(path, out);
}

bool MvsParser::IsNotSeparator(const wchar_t* path)
{
    std::wstring inner;
    return IsUnixPath(path) ? false : !QuotedQualifiers(path, &inner);
}

bool MvsParser::AppendPathComponent(VUnicodeString* path, const wchar_t* component, uint32_t flags)
{
    if (IsUnixPath(path->GetString()))
        return m_unix->AppendPathComponent(path, component, flags);
    std::wstring inner;
    if (!component || !QuotedQualifiers(path->GetString(), &inner))
        return FileSystemParserBase::AppendPathComponent(path, component, flags);
    if (!inner.empty())
        inner += L'.';
    *path = Quoted(inner + component).c_str();
    return true;
}

bool MvsParser::IsEmptyListingMessage(const wchar_t* line, int* kind)
{
    static const wchar_t* const kPhrases[] = {L"no data sets found", L"no members found", nullptr};
    return FileSystemParserBase::IsEmptyListingMessage(line, kind) || HasEmptyListingPhrase(line, kPhrases, kind);
}

int MvsParser::GetRootEntry(const wchar_t* path, FileSystemObjectAttributes* entry)
{
    if (IsUnixPath(path))
        return m_unix->GetRootEntry(path, entry);
    entry->Reset();
    std::wstring inner;
    if (!QuotedQualifiers(path, &inner))
        return -1;
    entry->SetName(kTop, -1);
    entry->attributes = GetDirectoryAttribute();
    return 0;
}

bool MvsParser::IsAbsolutePath(const wchar_t* path)
{
    if (IsUnixPath(path))
        return m_unix->IsAbsolutePath(path);
    FileSystemObjectAttributes root;
    return GetRootEntry(path, &root) >= 0;
}

bool MvsParser::SplitPath(const wchar_t* path, VArray<FileSystemObjectAttributes>* chain)
{
    if (IsUnixPath(path))
        return m_unix->SplitPath(path, chain);
    chain->RemoveAll();
    FileSystemObjectAttributes root;
    std::wstring inner;
    if (GetRootEntry(path, &root) < 0 || !QuotedQualifiers(path, &inner))
        return false;
    chain->Add(root);
    std::wstring parent;
    size_t start = 0;
    while (start < inner.size()) {
        size_t dot = inner.find(L'.', start);
        if (dot == std::wstring::npos)
            dot = inner.size();
        if (dot > start) {
            FileSystemObjectAttributes folder;
            folder.SetName(inner.c_str() + start, int(dot - start));
            folder.SetPath(parent.empty() ? kTop : Quoted(parent).c_str(), -1);
            folder.attributes = GetDirectoryAttribute();
            chain->Add(folder);
            parent = inner.substr(0, dot);
        }
        start = dot + 1;
    }
    return true;
}

bool MvsParser::BuildPath(const FileSystemObjectAttributes& entry, VUnicodeString* path)
{
    if (IsUnixPath(entry.GetPath()) || wcscmp(entry.GetName(), L"/") == 0)
        return m_unix->BuildPath(entry, path);
    return FileSystemParserBase::BuildPath(entry, path);
}

bool MvsParser::ParseDataSetRow(const std::vector<ListingToken>& t, FileSystemObjectAttributes* entry)
{
    // Volume Unit Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname
    if (t.size() != 10 || !AllDigits(t[3]) || !AllDigits(t[4]) || !AllDigits(t[6]) || !AllDigits(t[7]))
        return false;
    int year, month, day;
    uint64_t when = 0;
    if (ReadYmd(t[2], &year, &month, &day)) {
        when = LocalToFileTime(year, month, day, 0, 0, 0);
        if (!when)
            return false;
    } else if (!t[2].Is(L"**NONE**")) {
        return false;
    }
    const ListingToken& dsorg = t[8];
    bool partitioned = dsorg.Is(L"PO") || dsorg.Is(L"PO-E");
    if (!SetEntryName(entry, t[9].start, t[9].length))
        return false;
    entry->attributes = partitioned ? GetDirectoryAttribute() : FileSystemObjectAttributes::kOrdinaryFile;
    entry->lastWriteTime = when;
    entry->dateOnly = when != 0;   // "Referred" is a date alone
    return true;
}

bool MvsParser::ParseMemberRow(const std::vector<ListingToken>& t, FileSystemObjectAttributes* entry)
{
    // Name VV.MM Created Changed [Time] Size Init Mod Id
    if (t.size() < 8 || !IsMemberName(t[0]))
        return false;
    const ListingToken& vvmm = t[1];
    if (vvmm.length != 5 || vvmm.start[2] != L'.' || !AllDigits(vvmm.start, 2) || !AllDigits(vvmm.start + 3, 2))
        return false;
    int y, m, d, year, month, day, hour = 0, minute = 0, second = 0;
    if (!ReadYmd(t[2], &y, &m, &d) || !ReadYmd(t[3], &year, &month, &day))
        return false;
    size_t next = 4;
    if (ParseClock(t[4], false, &hour, &minute, &second))
        next = 5;
    if (t.size() != next + 4 || !AllDigits(t[next]) || !AllDigits(t[next + 1]) || !AllDigits(t[next + 2]))
        return false;
    uint64_t when = LocalToFileTime(year, month, day, hour, minute, second);
    if (!when || !SetEntryName(entry, t[0].start, t[0].length))
        return false;
    entry->SetOwner(t[next + 3].start, t[next + 3].length);
    entry->attributes = FileSystemObjectAttributes::kOrdinaryFile;
    entry->lastWriteTime = when;
    return true;
}

bool MvsParser::ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags)
{
    entry->Reset();
    if (flags)
        *flags &= ~kLineSkip;
    if (!line)
        return false;
    std::vector<ListingToken> t = SplitListingTokens(line, 12);
    if (t.empty() || t.size() > 11)
        return false;
    bool header = (t.size() > 1 && t[0].Is(L"Volume") && t[1].Is(L"Unit")) ||
                  (t.size() > 1 && t[0].Is(L"Name") && (t[1].Is(L"VV.MM") || t[1].Is(L"Size")));
    if (header) {
        if (flags)
            *flags |= kLineSkip;
        return false;
    }
    bool parsed = false;
    if (t.size() == 2 && t[0].Is(L"Migrated")) {
        parsed = SetEntryName(entry, t[1].start, t[1].length);
        entry->attributes = FileSystemObjectAttributes::kOrdinaryFile;
    } else if (t.size() == 3 && t[0].Is(L"Pseudo") && t[1].Is(L"Directory")) {
        parsed = SetEntryName(entry, t[2].start, t[2].length);
        entry->attributes = GetDirectoryAttribute();
    } else if (t.size() == 1 && IsMemberName(t[0])) {
        parsed = SetEntryName(entry, t[0].start, t[0].length);
        entry->attributes = FileSystemObjectAttributes::kOrdinaryFile;
    } else {
        parsed = ParseDataSetRow(t, entry) || ParseMemberRow(t, entry);
    }
    // A quote would make a relative name absolute.
    if (!parsed || wcschr(entry->GetName(), L'\'')) {
        entry->Reset();
        return false;
    }
    return true;
}
