/*
 * Answers path, listing and time questions for a remote site by passing them to one listing parser
 * and one time zone. SetType comes first; a type whose syntax is ambiguous then needs
 * SelectListingParser with a sample path before the parser-based calls can work. The type picks
 * the parser, and the parser supplies the separators, the splitting and, unless overridden, the
 * case rule. The zone object is handed to the parser at its creation and also serves the
 * conversion of UTC to server time.
 */
#include "engine/os/remote_os.h"

#include <cstring>
#include <ctime>

#include "engine/base/engine_status.h"
#include "engine/os/operating_system_types.h"
#include "filesystems/listing/file_system_parser.h"
#include "foundation/time/time_functions.h"

namespace {

struct ParserChoice {
    int kind;
    wchar_t separator;
};

// Types whose parser needs no sample path.
bool FixedParser(int type, ParserChoice* choice)
{
    switch (type) {
    case kOsUnix: *choice = {kParserUnix, L'/'}; return true;
    case kOsVms: *choice = {kParserVms, L'.'}; return true;
    case kOsMsdos: *choice = {kParserMsdos, L'\\'}; return true;
    case kOsMacOs: *choice = {kParserMacOS, L'/'}; return true;
    case kOsPsos: *choice = {kParserPsos, L'/'}; return true;
    case kOsMvs: *choice = {kParserMvs, L'.'}; return true;
    case kOsNetWare: *choice = {kParserNetWare, L'/'}; return true;
    case kOsVos: *choice = {kParserVos, L'>'}; return true;
    case kOsVm: *choice = {kParserVm, L'.'}; return true;
    case kOsSos: *choice = {kParserSos, L'/'}; return true;
    // Both the types that need a sample and the automatic type end here; SelectListingParser tells
    // them apart.
    default: return false;
    }
}

bool EndsWith(const char* text, char c)
{
    size_t n = strlen(text);
    return n > 0 && text[n - 1] == c;
}

}  // namespace

OperatingSystem::OperatingSystem() : m_type(0), m_nameFlags(0), m_zone(new VTimeZoneI()) {}

OperatingSystem::~OperatingSystem()
{
    // The parser goes before the time zone it was made with.
    m_parser.Reset();
}

void OperatingSystem::SetType(int type)
{
    m_type = type;
    // For a type that needs a sample this call returns false, and the choice waits until
    // SelectListingParser is called with a path. Type 0 makes no attempt.
    if (type != 0)
        SelectListingParser(nullptr);
}

bool OperatingSystem::SelectListingParser(const char* sample)
{
    int kind = 0, flag = 0;
    wchar_t separator = L'/';
    ParserChoice fixed;
    if (FixedParser(m_type, &fixed)) {
        kind = fixed.kind;
        separator = fixed.separator;
    } else if (m_type == kOsOs400) {
        if (sample == nullptr || *sample == '\0')
            return false;
        kind = kParserOs400;
        // The first character decides between the two path styles: "/home/x" gives flag 4,
        // "LIB/FILE" gives flag 3.
        flag = sample[0] == '/' ? 4 : 3;
    } else if (m_type == kOsWindowsNt || m_type == kOsCisco || m_type == kOsNetScreen) {
        if (sample == nullptr || *sample == '\0')
            return false;
        kind = kParserMsdosOrUfs;
        // The drive test comes before the look at the first character. "C:\data" gives a backslash
        // and flag 2; "C:/data" and a bare "C:" keep the default slash with flag 2; "\data" gives
        // a backslash and flag 1; "/data" gives a slash and flag 1.
        if (strstr(sample, ":\\")) {
            separator = L'\\';
            flag = 2;
        } else if (strstr(sample, ":/") || EndsWith(sample, ':')) {
            flag = 2;
        } else {
            flag = 1;
            separator = sample[0] == '\\' ? L'\\' : L'/';
        }
    } else {
        return false;
    }
    // m_parser is assigned only after a parser has been made, so a failed choice leaves the
    // earlier one in use.
    IFileSystemParser* made = CreateFileSystemParser(kind, flag, separator, m_zone);
    if (made == nullptr)
        return false;
    m_parser = made;
    return true;
}

uint32_t OperatingSystem::GetNameFlags() const
{
    // Zero stands for no override, so SetNameFlags(0) brings back the parser's own flags.
    if (m_nameFlags != 0)
        return m_nameFlags;
    return m_parser ? m_parser->GetKind() : 0;
}

bool OperatingSystem::IsCaseSensitive()
{
    return (GetNameFlags() & 1) != 0;
}

bool OperatingSystem::AppendPath(VString& base, const char* component, bool isFolder)
{
    if (m_parser == nullptr)
        return false;
    return m_parser->AppendPathComponent(&base, component ? component : "", false,
                                         isFolder ? IFileSystemParser::kAppendFolder : 0);
}

// Not the negation of IsAbsolutePath: the two ask the parser different questions, and both are
// false for a null or empty path or without a parser.
bool OperatingSystem::IsRelativePath(const char* path)
{
    return m_parser != nullptr && path != nullptr && *path != '\0' && m_parser->IsNotSeparator(path, false);
}

bool OperatingSystem::ResolvePath(const char* path, const char* base, VString& out)
{
    path = path ? path : "";
    base = base ? base : "";
    // An empty path means the base itself, and this succeeds even when the base is empty too.
    if (*path == '\0') {
        out = base;
        return true;
    }
    if (!IsRelativePath(path)) {
        out = path;
        return true;
    }
    if (*base == '\0') {
        out.Empty();
        return false;
    }
    out = base;
    // The output already holds the base here, so a failed append has to empty it to keep the rule
    // for out texts.
    if (!AppendPath(out, path, true)) {
        out.Empty();
        return false;
    }
    return true;
}

bool OperatingSystem::SplitPathChain(const char* path, VArray<FileAttributes*>& chain)
{
    if (path == nullptr || *path == '\0' || m_parser == nullptr)
        return false;
    return ParserSplitPath(m_parser, path, chain);
}

bool OperatingSystem::IsAbsolutePath(const char* path)
{
    if (path == nullptr || *path == '\0' || m_parser == nullptr)
        return false;
    return m_parser->IsAbsolutePath(VUnicodeString(path).GetString());
}

bool OperatingSystem::SplitEntryPath(const FileAttributes* entry, VString& folder, VString& name)
{
    folder.Empty();
    name.Empty();
    if (entry == nullptr || m_parser == nullptr)
        return false;
    // Nothing is parsed: the entry carries both parts, and the parser only adjusts the name.
    // Unlike SplitPath, this does not pass through SplitResult, so an empty folder still counts as
    // success.
    folder = entry->GetParentPath();
    name = entry->GetName();
    ParserAdjustName(m_parser, *entry, name);
    return true;
}

bool OperatingSystem::SplitPath(const char* path, VString& folder, VString& name)
{
    folder.Empty();
    name.Empty();
    if (path == nullptr || *path == '\0' || m_parser == nullptr)
        return false;
    m_parser->SplitParentAndName(path, false, &folder, &name);
    return SplitResult(VString(path), folder, name);
}

void OperatingSystem::StripTrailingSeparator(const char* path, VString& out)
{
    out.Empty();
    if (path == nullptr || *path == '\0' || m_parser == nullptr)
        return;
    m_parser->StripTrailingSeparator(path, false, &out);
}

bool OperatingSystem::GetFullPath(const FileAttributes* entry, VString& out)
{
    out.Empty();
    if (entry == nullptr || m_parser == nullptr)
        return false;
    return ParserBuildPath(m_parser, *entry, out);
}

bool OperatingSystem::GetRootEntry(const char* path, FileAttributes** out)
{
    *out = nullptr;
    if (m_parser == nullptr)
        return false;
    VUnknownPointer<FileAttributes> root;
    // A negative result is a failure. The smart pointer holds the entry until success is certain,
    // then Detach hands its reference to the caller.
    if (ParserGetRootEntry(m_parser, path ? path : "", root.Receive()) < 0)
        return false;
    *out = root.Detach();
    return true;
}

void OperatingSystem::FormatPermissions(const FileAttributes* entry, VString& out)
{
    out.Empty();
    // Other types leave the text empty. For UNIX the mode text, owner and group are joined by
    // single spaces.
    if (entry == nullptr || m_type != kOsUnix)
        return;
    FormatUnixPermissions(entry->GetMode(), &out);
    out += ' ';
    out += VString(entry->GetOwner());
    out += ' ';
    out += VString(entry->GetGroup());
}

// The resolve argument is ignored, so the texts are compared as given. With neither a parser nor
// overriding flags, GetNameFlags is 0 and case is ignored.
bool OperatingSystem::ComparePaths(const char* a, const char* b, bool, bool* isPrefix)
{
    return CompareTexts(a, b, IsCaseSensitive(), isPrefix);
}

void OperatingSystem::GetDisplayName(const FileAttributes* entry, VString& out)
{
    out.Empty();
    if (entry == nullptr)
        return;
    out = entry->GetName();
    ParserAdjustName(m_parser, *entry, out);
}

// The short form is the name as stored, without the parser's adjustment that GetDisplayName
// applies. In the full form the result of GetFullPath is dropped, so a failure shows only as an
// empty text.
void OperatingSystem::GetEntryText(const FileAttributes* entry, VString& out, bool full)
{
    if (full)
        GetFullPath(entry, out);
    else
        out = entry ? entry->GetName() : "";
}

uint32_t OperatingSystem::ParseListingLine(const char* line, bool utf8, FileAttributes& entry, uint32_t* extra)
{
    if (m_parser == nullptr || line == nullptr)
        return kEngineBadListingEntry;
    return ParserParseLine(m_parser, line, utf8, entry, extra) ? 0 : kEngineBadListingEntry;
}

uint32_t OperatingSystem::CheckEmptyListing(const char* line, bool utf8)
{
    // Recognising the message is not enough: one of a kind other than kEmptyMissing also returns
    // kEngineFailure.
    int kind = 0;
    if (m_parser == nullptr || line == nullptr || !m_parser->IsEmptyListingMessage(line, utf8, &kind) ||
        kind != IFileSystemParser::kEmptyMissing)
        return kEngineFailure;
    return 2;
}

bool OperatingSystem::SetTimeZone(const char* name, const VTimeZone* zone)
{
    // A given zone wins and the name is then not looked at. The zone object is overwritten rather
    // than replaced, so the object passed to CreateFileSystemParser stays the one used here.
    if (zone) {
        *m_zone = *zone;
        return true;
    }
    if (name && *name) {
        // Loaded into a separate object, so a failed load cannot leave half-read data in m_zone.
        VTimeZone loaded;
        if (LoadZoneByName(name, loaded, "/usr/share/zoneinfo")) {
            *m_zone = loaded;
            return true;
        }
        *m_zone = VTimeZone();
        return false;
    }
    *m_zone = VTimeZone();
    return true;
}

bool OperatingSystem::ToServerTime(uint64_t utcFileTime, uint64_t* out)
{
    // Broken down in 64 bits, so that times past 2038 have a server time too.
    time_t t = time_t(FileTicksToUnix(utcFileTime));
    struct tm broken;
    if (gmtime_r(&t, &broken) == nullptr)
        return false;
    VSystemTime utc;
    TmToSystemTime(broken, &utc);
    int bias = 0;   // minutes: UTC = local + bias
    // The bias is asked for this moment, not for now, since a zone's offset can change during the
    // year. The broken-down time serves only this lookup; the shift is applied to the original
    // ticks, which keeps their fraction of a second.
    if (!m_zone->GetBiasAt(&utc, &bias))
        return false;
    // Unsigned steps: a time past 2^63 ticks is still a time. The shift
    // saturates at the ends of the range, as the conversions do.
    uint64_t shift = uint64_t(bias < 0 ? -int64_t(bias) : int64_t(bias)) * 60 * kFileTimeTicksPerSecond;
    // With a bias of 300, 12:00 UTC becomes 07:00 at the server; with a bias of -60 it becomes
    // 13:00. The comparison keeps the unsigned subtraction from wrapping round.
    if (bias > 0 && utcFileTime < shift)
        return false;
    *out = bias > 0 ? utcFileTime - shift : utcFileTime > UINT64_MAX - shift ? UINT64_MAX : utcFileTime + shift;
    return true;
}

bool OperatingSystem::HasLocalTimeZoneOffset()
{
    VTimeZone local;
    int serverBias = 0, localBias = 0;
    // Only the offsets are compared, so two different zones with the same bias count as equal. If
    // either bias cannot be had, the answer is false.
    return m_zone->GetBiasAt(nullptr, &serverBias) && local.GetBiasAt(nullptr, &localBias) &&
           serverBias == localBias;
}
