/*
 * Lets callers that hold the server's bytes use the parsers' wide virtual methods, and builds the
 * parser for a site. A narrow call widens its text, runs the wide overload of the same name and
 * narrows what comes back, with the same utf8 choice both ways. ASCII text can skip the converters
 * in several places, since it reads the same under either choice. Nothing here keeps state between
 * calls: what a listing carries from line to line lives in the caller's entry and flags word.
 */
#include "filesystems/listing/file_system_parser.h"

#include <cstring>
#include <cwchar>

#include "filesystems/listing/macos_parser.h"
#include "filesystems/listing/msdos_parser.h"
#include "filesystems/listing/mvs_parser.h"
#include "filesystems/listing/netware_parser.h"
#include "filesystems/listing/os400_parser.h"
#include "filesystems/listing/unix_parser.h"
#include "filesystems/listing/vm_parser.h"
#include "filesystems/listing/vms_parser.h"
#include "filesystems/listing/vos_parser.h"
#include "foundation/text/charset_conversion.h"
#include "foundation/text/utf8_strings.h"

namespace {

// A short ASCII path as wide text on the stack. ASCII reads the same in
// every encoding: the parser's wide rules see what a conversion would give.
class AsciiWide {
public:
    explicit AsciiWide(const char* text)
    {
        // A null text is given the length kRoom, so the test below fails before IsAsciiText could
        // read it. The longest text that fits is 255 characters plus the terminator; longer ones
        // are left to Widen.
        const size_t n = text ? strlen(text) : kRoom;
        m_ok = n < kRoom && IsAsciiText(text, n);
        if (!m_ok)
            return;
        for (size_t i = 0; i < n; i++)
            m_text[i] = wchar_t(static_cast<unsigned char>(text[i]));
        m_text[n] = L'\0';
    }
    AsciiWide(const AsciiWide&) = delete;
    AsciiWide& operator=(const AsciiWide&) = delete;

    bool ok() const { return m_ok; }
    // Meaningful only when ok() is true: after a refusal m_text is left unset.
    const wchar_t* text() const { return m_text; }

private:
    static constexpr size_t kRoom = 256;
    bool m_ok;
    wchar_t m_text[kRoom];
};

}  // namespace

VUnicodeString IFileSystemParser::Widen(const char* text, bool utf8)
{
    if (!text)
        return VUnicodeString();
    size_t n = strlen(text);
    if (utf8)
        return Utf8ToUnicode(text, n);
    // A byte makes at most one unit (four make a pair), so n + 1 holds any
    // line; sized by its characters, a line the locale cannot decode had
    // no room and the conversion threw instead of refusing it.
    VUnicodeString out;
    wchar_t* buffer = out.GetBuffer(int(n + 1));
    size_t made = VConvertFromLocale(buffer, n + 1, text, n);
    out.SetLength(int(made));
    return out;
}

bool IFileSystemParser::IsReadable(const char* text, size_t length, bool utf8)
{
    VUnicodeString wide;
    return utf8 ? Utf8ToUnicode(text, length, wide) : IsLocaleText(text, length);
}

VString IFileSystemParser::Narrow(const VUnicodeString& text, bool utf8)
{
    const int n = text.GetLength();
    // ASCII units are copied one to one, so the result is the same for both values of utf8.
    if (IsAsciiText(text.GetString(), size_t(n))) {
        VString out;
        char* buffer = out.GetBuffer(n + 1);
        for (int i = 0; i < n; i++)
            buffer[i] = char(text.GetString()[i]);
        out.SetLength(n);
        return out;
    }
    if (utf8)
        return UnicodeToUtf8(text.GetString(), size_t(text.GetLength()));
    VString out;
    size_t count = CountLocaleBytes(text.GetString(), size_t(text.GetLength()));
    char* buffer = out.GetBuffer(int(count + 1));
    size_t made = VConvertToLocale(buffer, count + 1, text.GetString(), size_t(text.GetLength()));
    out.SetLength(int(made));
    return out;
}

VUnicodeString IFileSystemParser::WidenBytes(const char* text)
{
    VUnicodeString wide;
    // Through unsigned char, byte 0xE9 becomes unit 0x00E9; a signed char would be sign-extended
    // to a different unit. Null reads as empty text.
    for (const char* p = text ? text : ""; *p; ++p)
        wide.AppendChar(wchar_t(static_cast<unsigned char>(*p)));
    return wide;
}

// Keeps the low eight bits of each unit, so it is an exact inverse just for units up to 0xFF, the
// ones WidenBytes makes.
VString IFileSystemParser::NarrowBytes(const wchar_t* text)
{
    VString bytes;
    for (const wchar_t* p = text ? text : L""; *p; ++p)
        bytes.AppendChar(char(*p));
    return bytes;
}

void IFileSystemParser::SplitParentAndName(const char* path, bool utf8, VString* parent, VString* name)
{
    VUnicodeString p, n;
    AsciiWide ascii(path);
    // The temporary made by Widen lives until the call returns, so its buffer can be passed
    // directly. The results go to locals, so path is no longer read once the outputs are assigned.
    SplitParentAndName(ascii.ok() ? ascii.text() : Widen(path, utf8).GetString(), &p, &n);
    *parent = Narrow(p, utf8);
    *name = Narrow(n, utf8);
}

void IFileSystemParser::StripTrailingSeparator(const char* path, bool utf8, VString* out)
{
    VUnicodeString stripped;
    StripTrailingSeparator(Widen(path, utf8).GetString(), &stripped);
    *out = Narrow(stripped, utf8);
}

bool IFileSystemParser::IsNotSeparator(const char* path, bool utf8)
{
    AsciiWide ascii(path);
    return IsNotSeparator(ascii.ok() ? ascii.text() : Widen(path, utf8).GetString());
}

bool IFileSystemParser::AppendPathComponent(VString* path, const char* component, bool utf8, uint32_t flags)
{
    // ASCII names read the same in every encoding: joined as they are, with
    // no trip through wide text, as most paths of a copy are.
    const wchar_t separator = JoinSeparator();
    // A zero or non-ASCII separator goes the wide way, and so does a null component, which strlen
    // must not see. The shortcut does not consult flags, so a style whose join depends on them
    // must answer 0 from JoinSeparator.
    if (separator != 0 && uint32_t(separator) < 0x80 && component &&
        IsAsciiText(path->GetString(), size_t(path->GetLength())) && IsAsciiText(component, strlen(component))) {
        // "/a" and "b" give "/a/b", "/" and "b" give "/b", and an empty path gives "b" alone,
        // without a separator that would make it absolute.
        int n = path->GetLength();
        if (n > 0 && path->GetString()[n - 1] != char(separator))
            path->AppendChar(char(separator));
        path->Append(component, int(strlen(component)));
        return true;
    }
    VUnicodeString wide = Widen(path->GetString(), utf8);
    if (!AppendPathComponent(&wide, Widen(component, utf8).GetString(), flags))
        return false;
    *path = Narrow(wide, utf8);
    return true;
}

bool IFileSystemParser::IsEmptyListingMessage(const char* line, bool utf8, int* kind)
{
    return IsEmptyListingMessage(Widen(line, utf8).GetString(), kind);
}

bool IFileSystemParser::ParseLine(const char* line, bool utf8, FileSystemObjectAttributes* entry, uint32_t* flags)
{
    if (utf8 && line) {
        VUnicodeString wide;
        // A line that fails to decode does not reach the wide ParseLine, so the entry is reset
        // here.
        if (!Utf8ToUnicode(line, strlen(line), wide)) {
            entry->Reset();
            return false;
        }
        return ParseLine(wide.GetString(), entry, flags);
    }
    return ParseLine(Widen(line, utf8).GetString(), entry, flags);
}

IFileSystemParser* CreateFileSystemParser(int kind, int flag, wchar_t separator, ITimeZone* zone)
{
    // Kinds (bit 0: names differ by case): 3 for Unix, MacOS, NetWare, SOS
    // and VOS, 2 for MS-DOS, 0 for the others.
    switch (kind) {
    case kParserMacOS: return new MacOsParser(flag, separator, zone);
    case kParserMsdos: return new MsdosParser(2, flag, separator, zone);
    case kParserMvs: return new MvsParser(flag, separator, zone);
    case kParserNetWare: return new NetWareParser(flag, separator, zone);
    case kParserOs400: return new Os400Parser(flag, separator, zone);
    // PSOS and SOS share the Unix parser and differ in the kind, 0 against 3: SOS names differ by
    // case, PSOS names do not.
    case kParserPsos: return new UnixParser(0, flag, separator, zone);
    case kParserSos: return new UnixParser(3, flag, separator, zone);
    case kParserUnix: return new UnixParser(flag, separator, zone);
    case kParserVm: return new VmParser(flag, separator, zone);
    case kParserVms: return new VmsParser(flag, separator, zone);
    case kParserVos: return new VosParser(flag, separator, zone);
    case kParserMsdosOrUfs:
        if (flag == 2)
            return new MsdosParser(2, flag, separator, zone);
        return new MsdosUfsParser(flag, separator, zone);
    default: return nullptr;
    }
}

void FormatUnixPermissions(uint32_t mode, VString* out)
{
    char text[10] = "---------";
    for (int who = 0; who < 3; who++) {
        // Shifts 6, 3 and 0 select owner, group and others. Bits above 07777, such as the file
        // type, are ignored.
        int shift = 6 - who * 3;
        char* l = text + who * 3;
        if (mode & (4u << shift))
            l[0] = 'r';
        if (mode & (2u << shift))
            l[1] = 'w';
        bool x = (mode & (1u << shift)) != 0;
        uint32_t special = who == 0 ? 04000u : who == 1 ? 02000u : 01000u;
        // The special bit shares the execute column, so the case of its letter tells whether
        // execute is set too: 04755 gives "rwsr-xr-x", 01666 gives "rw-rw-rwT".
        if (mode & special)
            l[2] = who == 2 ? (x ? 't' : 'T') : (x ? 's' : 'S');
        else if (x)
            l[2] = 'x';
    }
    *out = text;
}
