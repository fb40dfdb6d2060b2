/*
 * Converts between VMS path text and entries, and reads VMS listing lines. ParseVmsPath breaks a
 * path into device, folders and file, and FolderSpec writes the folder part back; splitting,
 * appending and chain building all rest on this pair. For listings, ParseLine takes the name
 * through ReadVersionedName and the other columns through ReadColumns. An entry wrapped over two
 * lines is carried between calls in the caller's entry and flags, so both must be passed on
 * unchanged to the next call.
 */
#include "filesystems/listing/vms_parser.h"

#include <cwchar>
#include <string>
#include <vector>

#include "filesystems/listing/listing_fields.h"

namespace {

// "DEVICE:[A.B]FILE": each part optional. Folders leave out "000000".
struct VmsPath {
    std::wstring device;   // with its ':'
    bool brackets = false;
    bool relative = false;   // "[.A]", "[-]"
    std::vector<std::wstring> folders;
    std::wstring file;
    // Offset of the file part in the parsed text, so that a caller can cut the parent out exactly
    // as it was written.
    size_t fileStart = 0;
};

// Expects a non-null path and a fresh VmsPath, since folders are added to the list without
// clearing it. "DKA0:[A.B]F.TXT;3" gives device "DKA0:", folders A and B, file "F.TXT;3" and
// fileStart 10. The file keeps its version here.
bool ParseVmsPath(const wchar_t* path, VmsPath* out)
{
    const wchar_t* p = path;
    const wchar_t* colon = wcschr(p, L':');
    const wchar_t* bracket = wcschr(p, L'[');
    // A colon counts as the end of a device only when it comes before the bracket.
    if (colon && (!bracket || colon < bracket)) {
        if (colon == p)
            return false;
        out->device.assign(p, size_t(colon + 1 - p));
        p = colon + 1;
    }
    if (*p == L'[') {
        const wchar_t* close = wcschr(p, L']');
        if (!close)
            return false;
        out->brackets = true;
        const wchar_t* q = p + 1;
        out->relative = *q == L'.' || *q == L'-';
        while (q < close) {
            const wchar_t* dot = q;
            while (dot < close && *dot != L'.')
                dot++;
            std::wstring part(q, size_t(dot - q));
            // Empty parts and "000000" are dropped, so "[000000.A]" and "[A]" give the same folder
            // list, and "[000000]" gives none.
            if (!part.empty() && part != L"000000")
                out->folders.push_back(part);
            // After the last part dot equals close, so this moves q past the bracket and ends the
            // loop.
            q = dot + 1;
        }
        p = close + 1;
    }
    // Brackets or colons left over here mean a second folder or device part, which no file name
    // may hold.
    if (wcschr(p, L'[') || wcschr(p, L']') || wcschr(p, L':'))
        return false;
    out->fileStart = size_t(p - path);
    out->file = p;
    return true;
}

// The folder "DEVICE:[A.B]" of the first `count` folders.
std::wstring FolderSpec(const VmsPath& path, size_t count)
{
    // With no folders an absolute path still needs its top folder written out, while a relative
    // one has no text for its starting point.
    if (count == 0)
        return path.relative ? std::wstring() : path.device + L"[000000]";
    std::wstring spec = path.device + L"[";
    if (path.relative)
        spec += L'.';
    for (size_t i = 0; i < count; i++) {
        if (i)
            spec += L'.';
        spec += path.folders[i];
    }
    return spec + L"]";
}

bool IsRootName(const wchar_t* name)
{
    size_t n = wcslen(name);
    // Accepts the two root names that ReadRoot hands out: a device with its colon, or "[000000]"
    // when the path has no device.
    return (n > 1 && name[n - 1] == L':') || wcscmp(name, L"[000000]") == 0;
}

// A folder component may be written as its directory file "NAME.DIR;1".
std::wstring FolderName(const wchar_t* component)
{
    // "SUB.DIR;1" becomes "SUB". The version has to go first, as ".DIR" is looked for only at the
    // very end. A name that is just ".DIR" is kept, so the result does not become empty.
    std::wstring name = component;
    size_t semicolon = name.rfind(L';');
    if (semicolon != std::wstring::npos && AllDigits(name.c_str() + semicolon + 1, int(name.size() - semicolon - 1)))
        name.erase(semicolon);
    if (name.size() > 4 && ListingToken{name.c_str() + name.size() - 4, 4}.Is(L".DIR"))
        name.erase(name.size() - 4);
    return name;
}

}  // namespace

VmsParser::VmsParser(int flag, wchar_t separator, ITimeZone* zone) : FileSystemParserBase(0, flag, separator, zone)
{
}

// Returns the length of the device text, or -1 when the path has no root. "[A.B]" returns 0, which
// is still success: its root "[000000]" is implied and takes up no characters of the path. A
// relative path or a bare file name without a device has no root.
int VmsParser::ReadRoot(const wchar_t* path, FileSystemObjectAttributes* root)
{
    VmsPath parsed;
    if (!ParseVmsPath(path, &parsed))
        return -1;
    if (!parsed.device.empty())
        root->SetName(parsed.device.c_str(), int(parsed.device.size()));
    else if (parsed.brackets && !parsed.relative)
        root->SetName(L"[000000]", -1);
    else
        return -1;
    root->attributes = GetDirectoryAttribute();
    return int(parsed.device.size());
}

void VmsParser::SplitParentAndName(const wchar_t* path, VUnicodeString* parent, VUnicodeString* name)
{
    parent->Empty();
    name->Empty();
    if (!path || !*path)
        return;
    VmsPath parsed;
    // Text that is not a VMS path is given back whole as the name, with an empty parent.
    if (!ParseVmsPath(path, &parsed)) {
        *name = path;
        return;
    }
    // "DKA0:[A.B]F.TXT" splits into "DKA0:[A.B]" and "F.TXT"; "DKA0:[A.B]" splits into "DKA0:[A]"
    // and "B". The file's parent is cut from the original text, the folder's is rebuilt by
    // FolderSpec.
    if (!parsed.file.empty()) {
        *parent = VUnicodeString(path, int(parsed.fileStart), kStringNormal);
        *name = parsed.file.c_str();
    } else if (!parsed.folders.empty()) {
        *parent = FolderSpec(parsed, parsed.folders.size() - 1).c_str();
        *name = parsed.folders.back().c_str();
    } else {
        *parent = path;   // a root
    }
}

void VmsParser::StripTrailingSeparator(const wchar_t* path, VUnicodeString* out)
{
    *out = path ? path : L"";
    int n = out->GetLength();
    if (n > 2 && (*out)[n - 1] == L']' && (*out)[n - 2] == L'.') {
        VUnicodeString head(out->GetString(), n - 2, kStringNormal);
        head.Append(L']');
        *out = head;
    }
}

// The path is assigned only once the result is complete, so a false return leaves it as it was.
bool VmsParser::AppendPathComponent(VUnicodeString* path, const wchar_t* component, uint32_t flags)
{
    if (!component)
        return false;
    if (!(flags & kAppendFolder)) {
        VUnicodeString joined(*path);
        // A bare device needs its top folder before a file: "DKA0:" and "F.TXT" give
        // "DKA0:[000000]F.TXT".
        if (!joined.IsEmpty() && IsRootName(joined.GetString()) && joined[joined.GetLength() - 1] == L':')
            joined.Append(L"[000000]", 8);
        joined.Append(component, int(wcslen(component)));
        *path = joined;
        return true;
    }
    VmsPath parsed;
    if (path->IsEmpty()) {
        // With nothing to append to, the folder becomes relative: "A" gives "[.A]".
        parsed.brackets = parsed.relative = true;
    } else if (!ParseVmsPath(path->GetString(), &parsed) || !parsed.file.empty()) {
        // A path that already ends in a file cannot take a folder.
        return false;
    } else if (!parsed.brackets && parsed.device.empty()) {
        return false;
    }
    // "DKA0:[A]" and "B.DIR;1" give "DKA0:[A.B]"; a bare "DKA0:" and "A" give "DKA0:[A]".
    parsed.folders.push_back(FolderName(component));
    *path = FolderSpec(parsed, parsed.folders.size()).c_str();
    return true;
}

bool VmsParser::IsEmptyListingMessage(const wchar_t* line, int* kind)
{
    static const wchar_t* const kPhrases[] = {L"no files found", nullptr};
    return FileSystemParserBase::IsEmptyListingMessage(line, kind) || HasEmptyListingPhrase(line, kPhrases, kind);
}

// "DKA0:[A.B]F.TXT;3" yields "DKA0:", then A under "DKA0:[000000]", B under "DKA0:[A]" and F.TXT,
// version 3, under "DKA0:[A.B]". On failure the chain is left empty.
bool VmsParser::SplitPath(const wchar_t* path, VArray<FileSystemObjectAttributes>* chain)
{
    chain->RemoveAll();
    FileSystemObjectAttributes root;
    VmsPath parsed;
    if (!path || ReadRoot(path, &root) < 0 || !ParseVmsPath(path, &parsed))
        return false;
    chain->Add(root);
    for (size_t i = 0; i < parsed.folders.size(); i++) {
        FileSystemObjectAttributes folder;
        folder.SetName(parsed.folders[i].c_str(), int(parsed.folders[i].size()));
        folder.SetPath(FolderSpec(parsed, i).c_str(), -1);
        folder.attributes = GetDirectoryAttribute();
        chain->Add(folder);
    }
    if (!parsed.file.empty()) {
        FileSystemObjectAttributes file;
        // A file written without a usable version keeps its whole text as the name.
        if (!ReadVersionedName(parsed.file.c_str(), int(parsed.file.size()), &file)) {
            file.SetName(parsed.file.c_str(), int(parsed.file.size()));
            file.attributes = FileSystemObjectAttributes::kOrdinaryFile;
        }
        file.SetPath(FolderSpec(parsed, parsed.folders.size()).c_str(), -1);
        chain->Add(file);
    }
    return true;
}

bool VmsParser::BuildPath(const FileSystemObjectAttributes& entry, VUnicodeString* path)
{
    path->Empty();
    const wchar_t* name = entry.GetName();
    // An entry without a name stands for its own path.
    if (!*name) {
        *path = entry.GetPath();
        return !path->IsEmpty();
    }
    // A root has no parent path, so its name becomes the path, with the top folder added after a
    // device.
    if (!*entry.GetPath() && IsRootName(name)) {
        *path = name;
        if (name[wcslen(name) - 1] == L':')
            path->Append(L"[000000]", 8);
        return true;
    }
    *path = entry.GetPath();
    // Folders are appended without ".DIR" or version, since those do not belong between brackets;
    // only files are decorated.
    if (entry.IsDirectory())
        return AppendPathComponent(path, name, kAppendFolder);
    VUnicodeString decorated(name);
    DecorateName(entry, &decorated);
    return AppendPathComponent(path, decorated.GetString(), 0);
}

void VmsParser::DecorateName(const FileSystemObjectAttributes& entry, VUnicodeString* name)
{
    if (entry.IsDirectory())
        name->Append(L".DIR", 4);
    // A negative version means none is known. The version must follow ".DIR", as in "SUB.DIR;1",
    // for ReadVersionedName to read it back.
    if (entry.version >= 0) {
        wchar_t text[16];
        swprintf(text, 16, L";%d", int(entry.version));
        name->Append(text, int(wcslen(text)));
    }
}

bool VmsParser::ReadVersionedName(const wchar_t* text, int length, FileSystemObjectAttributes* entry)
{
    int semicolon = length - 1;
    while (semicolon >= 0 && text[semicolon] != L';')
        semicolon--;
    uint64_t version;
    int digits = length - semicolon - 1;
    // A semicolon index below 1 covers both a missing semicolon (-1) and an empty name (0), and is
    // tested first so that the digits are read only after a real one.
    if (semicolon < 1 || digits > 5 || !ReadNumber(text + semicolon + 1, digits, &version) || version > 32767)
        return false;
    // Characters of the path syntax would make the name unusable in a path; a second semicolon, as
    // in "A;1;2", is refused too.
    for (int i = 0; i < semicolon; i++)
        if (text[i] == L'[' || text[i] == L']' || text[i] == L':' || text[i] == L';' || text[i] == L' ')
            return false;
    int nameLength = semicolon;
    uint32_t kind = FileSystemObjectAttributes::kOrdinaryFile;
    if (nameLength > 4 && ListingToken{text + nameLength - 4, 4}.Is(L".DIR")) {
        nameLength -= 4;
        kind = GetDirectoryAttribute();
    }
    if (!SetEntryName(entry, text, nameLength))
        return false;
    entry->version = int32_t(version);
    entry->attributes = kind;
    return true;
}

// Takes the columns in fixed order, recognising the later ones by their first character. Fields
// are stored as they are read, so after a false return the entry may be half filled and the caller
// has to reset it.
bool VmsParser::ReadColumns(const wchar_t* text, FileSystemObjectAttributes* entry)
{
    std::vector<ListingToken> t = SplitListingTokens(text, 6);
    size_t i = 0;
    // Size: used blocks, "used/allocated".
    if (i < t.size() && t[i].length && t[i].start[0] >= L'0' && t[i].start[0] <= L'9') {
        int slash = 0;
        while (slash < t[i].length && t[i].start[slash] != L'/')
            slash++;
        uint64_t used, allocated;
        // "12/14" gives 12 * 512 = 6144 bytes; the allocated count is only checked for being a
        // number. The limit keeps the product within 64 bits.
        if (!ReadNumber(t[i].start, slash, &used) || used > UINT64_MAX / 512)
            return false;
        if (slash < t[i].length && !ReadNumber(t[i].start + slash + 1, t[i].length - slash - 1, &allocated))
            return false;
        entry->size = used * 512;
        i++;
    }
    // Date "2-JAN-2024".
    if (i >= t.size())
        return false;
    const ListingToken& d = t[i++];
    int first = 0;
    while (first < d.length && d.start[first] != L'-')
        first++;
    uint64_t day, year;
    // For "2-JAN-2024" first is 1, the month starts at 2, the second dash is at 5 and the year
    // fills the last four characters. The length test must precede the look at the second dash.
    if (first < 1 || first > 2 || !ReadNumber(d.start, first, &day) || d.length < first + 6 ||
        d.start[first + 4] != L'-')
        return false;
    int month = MonthOf(d.start + first + 1, 3);
    int yearWidth = d.length - first - 5;
    if (!month || (yearWidth != 2 && yearWidth != 4) || !ReadNumber(d.start + first + 5, yearWidth, &year))
        return false;
    // Without a time column the entry is dated at midnight.
    int hour = 0, minute = 0, second = 0;
    if (i < t.size() && t[i].start[0] != L'[' && t[i].start[0] != L'(') {
        if (!ParseClock(t[i], false, &hour, &minute, &second))
            return false;
        i++;
    }
    uint64_t when = LocalToFileTime(ExpandYear(int(year), yearWidth), month, int(day), hour, minute, second);
    if (!when)
        return false;
    // "[GROUP,OWNER]" or "[OWNER]".
    if (i < t.size() && t[i].start[0] == L'[') {
        const ListingToken& o = t[i++];
        if (o.length < 3 || o.start[o.length - 1] != L']')
            return false;
        const wchar_t* inner = o.start + 1;
        int n = o.length - 2;
        int comma = 0;
        while (comma < n && inner[comma] != L',')
            comma++;
        if (comma < n) {
            entry->SetGroup(inner, comma);
            entry->SetOwner(inner + comma + 1, n - comma - 1);
        } else {
            entry->SetOwner(inner, n);
        }
    }
    // "(RWED,RWED,RE,)": system, owner, group, world.
    if (i < t.size() && t[i].start[0] == L'(') {
        const ListingToken& p = t[i++];
        // This also refuses a lone "(", so the loop below has both parentheses to stay between.
        if (p.start[p.length - 1] != L')')
            return false;
        uint32_t mode = 0;
        int who = 0;
        for (int k = 1; k < p.length - 1; k++) {
            wchar_t c = p.start[k];
            // Owner, group and world land in the Unix positions 6, 3 and 0. System letters are
            // checked but not stored, and D is accepted without a bit, so "(RWED,RWED,RE,)"
            // becomes octal 750.
            int shift = who == 1 ? 6 : who == 2 ? 3 : 0;
            if (c == L',')
                who++;
            else if (who > 3)
                return false;
            else if (who && c == L'R')
                mode |= 4u << shift;
            else if (who && c == L'W')
                mode |= 2u << shift;
            else if (who && c == L'E')
                mode |= 1u << shift;
            else if (c != L'R' && c != L'W' && c != L'E' && c != L'D')
                return false;
        }
        entry->permissions = mode;
    }
    // A token no column claimed makes the line something other than an entry.
    if (i != t.size())
        return false;
    entry->lastWriteTime = when;
    return true;
}

bool VmsParser::ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags)
{
    // Must be worked out before the reset and the flag clearing below, which wipe the name and
    // flag it depends on.
    bool continued = flags && (*flags & kLineContinues) && *entry->GetName();
    FileSystemObjectAttributes pending;
    if (continued)
        pending = *entry;
    entry->Reset();
    if (flags)
        *flags &= ~(kLineSkip | kLineContinues);
    if (!line)
        return false;

    // The second half of a wrapped entry: the columns alone, indented.
    if (continued && (line[0] == L' ' || line[0] == L'\t')) {
        *entry = pending;
        if (ReadColumns(line, entry))
            return true;
        // Indented text that is not a set of columns drops the pending name and is tried as an
        // ordinary line.
        entry->Reset();
    }

    const wchar_t* rest;
    std::vector<ListingToken> t = SplitListingTokens(line, 2, &rest);
    if (t.empty())
        return false;
    bool header = t[0].Is(L"Directory") ||
                  (t.size() > 1 && (t[0].Is(L"Total") || t[0].Is(L"Grand")) && (t[1].Is(L"of") || t[1].Is(L"total")));
    if (header) {
        if (flags)
            *flags |= kLineSkip;
        return false;
    }
    if (!ReadVersionedName(t[0].start, t[0].length, entry)) {
        entry->Reset();
        return false;
    }
    if (t.size() == 1) {
        // The name, version and kind stay in the entry for the next call, although this one
        // returns false. Without flags the caller could not signal the continuation, so nothing is
        // kept.
        if (flags)
            *flags |= kLineContinues | kLineSkip;
        else
            entry->Reset();
        return false;
    }
    if (!ReadColumns(t[0].End(), entry)) {
        entry->Reset();
        return false;
    }
    return true;
}
