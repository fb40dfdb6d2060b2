/*
 * Reads listing lines such as "01-02-24 10:15AM <DIR> name" and handles paths that start at a
 * drive, a share or a lone separator. ReadRoot decides where a path's root ends, and
 * StripTrailingSeparator uses that length to leave root separators alone. ParseLine goes through
 * date, clock, size or "<DIR>", and name; a line that fails at any step leaves the entry reset.
 * The second parser puts a Unix parser behind the MS-DOS one, for listings of either style.
 */
#include "filesystems/listing/msdos_parser.h"

#include <cwchar>
#include <string>
#include <vector>

#include "filesystems/listing/listing_fields.h"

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
    // The tests stop at the terminator, so a short path is not read past its end. With the
    // matching separator, "C:\x" answers 2 and "/C:/x" answers 3; "C:x" is no drive root and ends
    // at -1 below.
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
        // "\\srv\pub\x" answers 9, the length of "\\srv\pub"; "\\srv" and "\\srv\" name no share
        // and answer -1.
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
    // "C:\" (2 <= 2) and "\" (0 <= 0) keep the separator, "C:\dir\" (6 > 2) loses it. A relative
    // path has root length -1 and loses it too.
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

bool MsdosParser::ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t*)
{
    entry->Reset();
    if (!line)
        return false;
    const wchar_t* rest;
    std::vector<ListingToken> t = SplitListingTokens(line, 4, &rest);
    if (t.size() < 4)
        return false;

    // Month first ("01-02-24", "01/02/2024"); a four-digit first number is
    // a year ("2024-01-02").
    int a, b, c, widthA, widthC;
    if (!ReadDateNumbers(t[0], L"-/.", &a, &b, &c, &widthA, &widthC))
        return false;
    int year, month, day;
    // The first width is tested first: "2024-01-02" also ends in two digits and would otherwise be
    // read month first.
    if (widthA == 4)
        year = a, month = b, day = c;
    else if (widthC == 2 || widthC == 4)
        year = ExpandYear(c, widthC), month = a, day = b;
    else
        return false;

    // The clock, its "AM"/"PM" written on or after it.
    int hour, minute, second;
    size_t field = 2;
    if (t[2].Is(L"AM") || t[2].Is(L"PM")) {
        // For "10:15 PM" the blank between the two tokens is cut out, so ParseClock sees
        // "10:15PM".
        std::wstring clock(t[1].start, size_t(t[2].End() - t[1].start));
        clock.erase(size_t(t[1].length), size_t(t[2].start - t[1].End()));
        if (!ParseClock(clock.c_str(), int(clock.size()), true, &hour, &minute, &second))
            return false;
        field = 3;
        // A separate AM or PM used up one of the four tokens, so a fifth is needed for the name to
        // exist.
        t = SplitListingTokens(line, 5, &rest);
        if (t.size() < 5)
            return false;
    } else if (!ParseClock(t[1], true, &hour, &minute, &second)) {
        return false;
    }
    uint64_t when = LocalToFileTime(year, month, day, hour, minute, second);
    if (!when)
        return false;

    // The name follows one blank after a size; after "<DIR>" it follows the
    // ten blanks of its padded column when they are there, so a name may
    // begin with blanks.
    const ListingToken& kind = t[field];
    // Taken from the end of this field, not from the next token, which would lose blanks the name
    // begins with.
    const wchar_t* name = kind.End();
    if (kind.Is(L"<DIR>")) {
        entry->attributes = FileSystemObjectAttributes::kDirectory;
        int blanks = 0;
        while (name[blanks] == L' ')
            blanks++;
        name += blanks > 10 ? 10 : blanks;
    } else {
        if (!ReadGroupedNumber(kind, &entry->size) || (*name != L' ' && *name != L'\t')) {
            entry->Reset();
            return false;
        }
        entry->attributes = FileSystemObjectAttributes::kOrdinaryFile;
        name++;
    }
    // The name runs to the end of the line, inner and trailing blanks included. A refused name
    // needs a new reset, as the attributes and perhaps the size are already set.
    if (!SetEntryName(entry, name, int(wcslen(name)))) {
        entry->Reset();
        return false;
    }
    entry->lastWriteTime = when;
    return true;
}

MsdosUfsParser::MsdosUfsParser(int flag, wchar_t separator, ITimeZone* zone)
    : MsdosParser(0, flag, separator, zone), m_unix(new UnixParser(0, flag, separator, zone))
{
}

bool MsdosUfsParser::ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags)
{
    // The Unix grammar is tried just for lines the MS-DOS one refuses. The MS-DOS half does not
    // touch flags, so a change to that word comes from the Unix half.
    return MsdosParser::ParseLine(line, entry, flags) || m_unix->ParseLine(line, entry, flags);
}

void MsdosUfsParser::SetNow(int64_t seconds)
{
    MsdosParser::SetNow(seconds);
    // m_unix is a parser of its own with its own "now"; without this call it would go on using the
    // earlier one.
    m_unix->SetNow(seconds);
}
