/*
 * Converts text between wide strings and byte encodings through Qt's codecs. CreateTextCodec turns
 * a name into a VTextCodec, which pairs a Qt codec with a kind taken from the tables here. Its
 * methods pass wide text through QString, which holds UTF-16, so characters above 0xFFFF are split
 * into surrogate pairs on the way in. The two listing functions at the end report names from the
 * built-in table and from Qt.
 */
#include "foundation/text/text_codec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <strings.h>
#include <vector>

#include "foundation/text/cp437_codec.h"
#include "foundation/base/platform_utils.h"
#include "foundation/text/qstring_convert.h"

namespace {

const uint32_t kErrorBufferTooSmall = 0xE10C0007;
const size_t kNameSize = 4096;

struct CodecEntry {
    char name[kNameSize];
    int32_t kind;
};

const CodecEntry kBuiltInCodecs[] = {
    {"ISO-8859-2", kTextCodecSingleByte}, {"KOI8-R", kTextCodecSingleByte},
    {"OEM", kTextCodecSingleByte},        {"UTF-8", kTextCodecOther},
    {"BIG5", kTextCodecEastAsian},        {"EUC-JP", kTextCodecEastAsian},
    {"Shift_JIS", kTextCodecEastAsian},   {"GB2312", kTextCodecEastAsian},
    {"EUC-KR", kTextCodecEastAsian},
};

// The toolkit's codec names, gathered once.
const std::vector<CodecEntry>& ToolkitCodecs()
{
    // Built on the first call and kept for the life of the process, so references to it stay
    // valid.
    static const std::vector<CodecEntry>* list = [] {
        auto* entries = new std::vector<CodecEntry>();
        const QList<QByteArray> names = QTextCodec::availableCodecs();
        for (const QByteArray& name : names) {
            entries->emplace_back();
            CodecEntry& entry = entries->back();
            // Names are cut to 4095 bytes, which leaves room for the terminator.
            size_t length = std::min(size_t(name.size()), kNameSize - 1);
            memcpy(entry.name, name.constData(), length);
            entry.name[length] = '\0';
            entry.kind = kTextCodecOther;
        }
        std::stable_sort(entries->begin(), entries->end(),
                         [](const CodecEntry& a, const CodecEntry& b) {
                             return strcasecmp(a.name, b.name) < 0;
                         });
        return entries;
    }();
    return *list;
}

// Qt registers every codec it is given and deletes them at exit, so one
// instance serves every caller.
QTextCodec* Cp437Codec()
{
    static QtSimpleTextCodec* codec = new QtSimpleTextCodec();
    return codec;
}

QString ToToolkitText(const wchar_t* text, int length)
{
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        uint32_t c = uint32_t(text[i]);
        // A QChar holds 16 bits, so larger code points become two. 0x1F600 less 0x10000 is 0xF600;
        // its upper part 0x3D gives 0xD83D and its low ten bits 0x200 give 0xDE00.
        if (c > 0xFFFF && c <= 0x10FFFF) {
            c -= 0x10000;
            out.append(QChar(ushort(0xD800 + (c >> 10))));
            out.append(QChar(ushort(0xDC00 + (c & 0x3FF))));
        } else {
            out.append(QChar(ushort(c)));
        }
    }
    return out;
}

}  // namespace

namespace CommonUI {

VTextCodec::VTextCodec(QTextCodec* codec, int kind) : m_codec(codec), m_kind(kind) {}

bool VTextCodec::FromUnicodeString(VString& out, const wchar_t* text)
{
    return FromUnicode(out, text, text != nullptr ? int(wcslen(text)) : 0);
}

// Empty input is a success with an empty result; false means that there was text but the codec
// produced no bytes for it.
bool VTextCodec::FromUnicode(VString& out, const wchar_t* text, int length)
{
    out.Empty();
    if (text == nullptr || length <= 0)
        return true;
    QByteArray bytes = m_codec->fromUnicode(ToToolkitText(text, length));
    out.Append(bytes.constData(), bytes.size());
    return !out.IsEmpty();
}

bool VTextCodec::ToUnicodeString(VUnicodeString& out, const char* bytes)
{
    return ToUnicode(out, bytes, bytes != nullptr ? int(strlen(bytes)) : 0);
}

bool VTextCodec::ToUnicode(VUnicodeString& out, const char* bytes, int length)
{
    if (bytes == nullptr || length <= 0)
        return true;
    // A new state for each call, so an incomplete sequence at the end of one input does not affect
    // the next.
    QTextCodec::ConverterState state;
    QString text = m_codec->toUnicode(bytes, length, &state);
    if (text.isEmpty())
        return false;
    AssignVUnicodeStringFromQString(out, text);
    return true;
}

// On entry *length is the room in `buffer`, in characters. If the text needs more, the error is
// set, and both the buffer and *length stay as they were. No terminator is written, so the caller
// must go by *length.
bool VTextCodec::ToUnicodeBuffer(wchar_t* buffer, int* length, const char* bytes, int count)
{
    if (bytes == nullptr || count <= 0 || *length <= 0) {
        *length = 0;
        return true;
    }
    QTextCodec::ConverterState state;
    QString text = m_codec->toUnicode(bytes, count, &state);
    if (text.isEmpty())
        return false;
    if (text.length() > *length) {
        SetErrno(kErrorBufferTooSmall);
        return false;
    }
    VUnicodeString wide;
    AssignVUnicodeStringFromQString(wide, text);
    wmemcpy(buffer, wide.GetString(), size_t(wide.GetLength()));
    *length = text.length();
    return true;
}

}  // namespace CommonUI

CommonUI::VTextCodec* CreateTextCodec(const char* name)
{
    if (name == nullptr || *name == '\0')
        return new CommonUI::VTextCodec(QTextCodec::codecForLocale(), kTextCodecOther);
    // Handled before any lookup, because these two names are served by the shared Cp437Codec
    // instance and not by Qt's search by name.
    if (strcasecmp(name, "OEM") == 0 || strcasecmp(name, "CP437") == 0)
        return new CommonUI::VTextCodec(Cp437Codec(), kTextCodecSingleByte);

    // Names that match no table entry keep this kind. "big5" matches "BIG5" regardless of case and
    // becomes East Asian, while "Big5-HKSCS" is a different name and stays kTextCodecOther.
    int kind = kTextCodecOther;
    bool found = false;
    for (const CodecEntry& entry : kBuiltInCodecs) {
        if (strcasecmp(entry.name, name) == 0) {
            kind = entry.kind;
            found = true;
            break;
        }
    }
    if (!found) {
        for (const CodecEntry& entry : ToolkitCodecs()) {
            if (strcasecmp(entry.name, name) == 0) {
                kind = entry.kind;
                break;
            }
        }
    }
    QTextCodec* codec = QTextCodec::codecForName(name);
    // Being in a table is not enough: Qt decides whether the codec exists, so callers must expect
    // null even for a built-in name.
    if (codec == nullptr)
        return nullptr;
    return new CommonUI::VTextCodec(codec, kind);
}

void GetAvailableTextCodecNames(VArray<VString>& names)
{
    names.RemoveAll();
    for (const CodecEntry& entry : kBuiltInCodecs) {
        // The codec is created only as a probe, so the list holds just those built-in names that
        // this Qt can serve.
        if (VUnknownPointer<CommonUI::VTextCodec>(CreateTextCodec(entry.name)))
            names.Add(VString(entry.name));
    }
}

void GetToolkitTextCodecNames(VArray<VString>& names)
{
    names.RemoveAll();
    for (const CodecEntry& entry : ToolkitCodecs())
        names.Add(VString(entry.name));
}
