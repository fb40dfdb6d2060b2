/*
 * Keeps a key map as a profile value in two forms: the entries of the Keymap base and the array of
 * key-map lines that the string-list base stores. Loading fills the lines and RebuildKeymap parses
 * them into entries; Save goes the other way through RebuildLines. Values in the legacy binary
 * format are read straight into entries. m_savedCopy is a snapshot of the object, and comparing
 * the entries with it tells whether there are edits to commit, revert or save.
 */
#include "config/keys/profile_keymap.h"

#include <cstring>
#include <vector>

#include "foundation/text/utf8_strings.h"

namespace {

typedef VProfile2<VStringArray, VProfileMultiSz> StringListValue;

const uint32_t kLegacyExtended = 0x100, kLegacyCtrl = 0x200, kLegacyShift = 0x400, kLegacyAlt = 0x800;

// Reads the stored bytes in order, never past their end.
class LegacyReader {
public:
    LegacyReader(const unsigned char* data, uint32_t size) : m_data(data), m_size(size), m_pos(0) {}

    bool AtEnd() const { return m_pos >= m_size; }
    // Words are big-endian. m_pos never passes m_size, so the subtraction cannot wrap around.
    bool ReadWord(uint32_t& value)
    {
        if (m_size - m_pos < 4)
            return false;
        const unsigned char* p = m_data + m_pos;
        value = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        m_pos += 4;
        return true;
    }
    // Up to and past the NUL; UTF-8 after a byte-order mark becomes locale
    // text. False when the data ends before the NUL.
    bool ReadString(VString& text)
    {
        bool utf8 = m_size - m_pos >= 4 && memcmp(m_data + m_pos, "\xEF\xBB\xBF", 3) == 0;
        uint32_t start = m_pos + (utf8 ? 3 : 0);
        const void* nul = memchr(m_data + start, 0, m_size - start);
        if (!nul)
            return false;
        uint32_t length = uint32_t(static_cast<const unsigned char*>(nul) - (m_data + start));
        const char* chars = reinterpret_cast<const char*>(m_data + start);
        text = utf8 ? VString(Utf8ToUnicode(chars, length)) : VString(chars, int(length), kStringNormal);
        m_pos = start + length + 1;
        return true;
    }

private:
    const unsigned char* m_data;
    uint32_t m_size;
    uint32_t m_pos;
};

// Moves the four modifier bits to their present places and keeps the rest: 0x870 is 0x800 plus
// 0x70 and becomes 0x10000070, Alt plus 0x70.
uint32_t ConvertLegacyKey(uint32_t word)
{
    static const uint32_t kBits[][2] = {
        {kLegacyExtended, kKeyExtended}, {kLegacyCtrl, kKeyCtrl}, {kLegacyShift, kKeyShift}, {kLegacyAlt, kKeyAlt},
    };
    uint32_t key = word;
    for (const auto& bit : kBits)
        if (word & bit[0])
            key = (key & ~bit[0]) | bit[1];
    return key;
}

}  // namespace

ProfileKeymap::ProfileKeymap() {}

ProfileKeymap::ProfileKeymap(const ProfileKeymap& other)
    : StringListValue(other), Keymap(other),
      m_savedCopy(other.m_savedCopy ? std::make_unique<ProfileKeymap>(*other.m_savedCopy) : nullptr)
{
}

ProfileKeymap::~ProfileKeymap() = default;

void ProfileKeymap::TakeSavedCopy()
{
    // Dropping the old snapshot first keeps the copy constructor, which clones a snapshot too,
    // from nesting the old one inside the new.
    m_savedCopy.reset();
    m_savedCopy = std::make_unique<ProfileKeymap>(*this);
}

void ProfileKeymap::RebuildLines(VStringArray& target) const
{
    target.RemoveAll();
    std::unique_ptr<KeymapEnumerator> entries = CreateEnumerator();
    uint32_t key;
    int32_t function;
    VString argument, argument2;
    while (entries->Next(key, function, argument, argument2))
        if (function != kKeyFunctionNone)
            target.Add(FormatLine(key, function, argument, argument2));
}

void ProfileKeymap::RebuildKeymap()
{
    // Both bases have a RemoveAll; this one clears the entries and leaves the lines that are about
    // to be parsed.
    Keymap::RemoveAll();
    int errorCount = 0, lineNumber = 0;
    VString errorText;
    const VStringArray& lines = *this;
    // The error texts are discarded. Parsing stops once more than two errors were counted, and the
    // entries read so far stay.
    for (const VString& line : lines)
        if (!ParseLine(line, errorCount, lineNumber, errorText))
            break;
}

void ProfileKeymap::Save(VProfileKey* key, bool force)
{
    if (!force && !m_modified && m_savedCopy && IsEqual(m_savedCopy.get()))
        return;
    // Edits change the entries only, so the lines are rebuilt before the base writes them.
    RebuildLines(*this);
    StringListValue::Save(key, force);
    TakeSavedCopy();
}

bool ProfileKeymap::IsModified() { return !m_savedCopy || !IsEqual(m_savedCopy.get()); }

bool ProfileKeymap::IsChanged()
{
    return StringListValue::IsChanged() || (m_savedCopy && !IsEqual(m_savedCopy.get()));
}

void ProfileKeymap::Commit()
{
    if (m_savedCopy && IsEqual(m_savedCopy.get()))
        return;
    // The new snapshot equals the entries, so without the flag an unforced Save would find nothing
    // to write.
    m_modified = true;
    TakeSavedCopy();
}

void ProfileKeymap::Revert()
{
    if (m_savedCopy)
        CopyFrom(*m_savedCopy);
}

void ProfileKeymap::CopyFrom(const VProfileData& other)
{
    if (&other == static_cast<VProfileData*>(this))
        return;
    const ProfileKeymap& source = static_cast<const ProfileKeymap&>(other);
    CopyNameAndFlag(source);
    // The lines are not copied here, since Save and ToVariant build them from the entries. The
    // assignment also drops this map's fallback.
    Keymap::operator=(source);
}

bool ProfileKeymap::LoadFromText(const VString& text, IProfileTextParser* parser, VReportMessageParams& errors)
{
    if (!StringListValue::LoadFromText(text, parser, errors))
        return false;
    RebuildKeymap();
    return true;
}

bool ProfileKeymap::ToVariant(IProfileVariant* variant, VReportMessageParams& errors)
{
    VStringArray lines;
    RebuildLines(lines);
    return ExportStrings(variant, &lines, 0, errors);
}

bool ProfileKeymap::FromVariant(IProfileVariant* variant, VReportMessageParams& errors)
{
    if (!StringListValue::FromVariant(variant, errors))
        return false;
    RebuildKeymap();
    return true;
}

bool ProfileKeymap::LoadLines(VProfileKey* key, const char* name)
{
    SetName(name);
    if (!key || !StringListValue::Read(key)) {
        VStringArray::RemoveAll();
        // With no stored value the map is empty, and the flag keeps an unforced Save from skipping
        // it.
        m_modified = true;
    } else {
        m_modified = false;
    }
    m_saved = *this;
    RebuildKeymap();
    TakeSavedCopy();
    return true;
}

bool ProfileKeymap::LoadByName(VProfileKey* key, const char* name)
{
    if (strstr(name, " v3"))
        return LoadLines(key, name);
    std::vector<unsigned char> buffer(kLegacyKeymapBufferSize);
    uint32_t size = kLegacyKeymapBufferSize;
    if (key && VProfileBinary::Read(key, name, buffer.data(), size))
        return LoadLegacyBinary(key, name, buffer.data(), size);
    VString older(name);
    int v2 = older.Find(" v2");
    if (v2 >= 0)
        older = older.Left(v2);
    // Read takes the size by reference, so it is set again before the second try. By now "Keymap
    // v2" has been shortened to "Keymap".
    size = kLegacyKeymapBufferSize;
    if (key && VProfileBinary::Read(key, older.GetString(), buffer.data(), size))
        return LoadLegacyBinary(key, name, buffer.data(), size);
    return LoadLegacyBinary(key, name, nullptr, 0);
}

bool ProfileKeymap::LoadLegacyBinary(VProfileKey*, const char* name, const unsigned char* data, uint32_t size)
{
    SetName(name);
    Keymap::RemoveAll();
    m_savedCopy.reset();
    if (!data) {
        TakeSavedCopy();
        return true;
    }
    LegacyReader reader(data, size);
    uint32_t count = 0;
    if (!reader.ReadWord(count))
        return false;
    for (uint32_t i = 0; i < count && !reader.AtEnd(); ++i) {
        uint32_t word;
        VString function, argument;
        // A value that ends inside an entry keeps what came before it.
        if (!reader.ReadWord(word) || !reader.ReadString(function) || !reader.ReadString(argument))
            return true;
        int code = MenuCommandFromName(function.GetString());
        // Unknown names give -1 and an empty name 0; both are passed over, their bytes already
        // consumed.
        if (code <= kKeyFunctionNone)
            continue;
        uint32_t key = ConvertLegacyKey(word);
        // The function goes first because SetArgument changes existing entries only.
        SetFunction(key, code);
        SetArgument(key, argument.GetString());
    }
    m_modified = false;
    TakeSavedCopy();
    return true;
}

void ProfileKeymap::LoadSessionValue(VProfileKey* key)
{
    VStringArray lines;
    // The lines read here only show that the value exists; LoadLines reads it again. A null key
    // also goes there and gives an empty map.
    if (!key || key->QueryMultiString(kSessionKeymapValue, lines)) {
        LoadLines(key, kSessionKeymapValue);
        return;
    }
    LoadByName(key, "Keymap v2");
    SetName(kSessionKeymapValue);
    // A binary value that ends too early leaves no snapshot, hence the test.
    if (m_savedCopy)
        m_savedCopy->SetName(kSessionKeymapValue);
}
