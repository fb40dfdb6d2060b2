#include "widgets/helpers/string_bridges.h"

#include "foundation/text/qstring_convert.h"

QString ToQString(const VString& text)
{
    VUnicodeString wide(text);
    const wchar_t* chars = wide.GetString();
    int length = 0;
    while (length < wide.GetLength() && chars[length] != L'\0')
        ++length;
    return QString::fromWCharArray(chars, length);
}

QString ToQStringW(const VUnicodeString& text)
{
    return QString::fromWCharArray(text.GetString(), text.GetLength());
}

QString Utf8ToQString(const VString& text) { return QString::fromUtf8(text.GetString()); }

VString QStringToUtf8(const QString& text, int kind) { return VString(text.toUtf8().constData(), kind); }

void VStringFromQString(VString& out, const QString& text, int kind)
{
    out = VString("", kind);
    AssignVStringFromQString(out, text);
}

void AssignVStringFromQString(VString& out, const QString& text)
{
    VUnicodeString wide(L"", kStringSecure);
    AssignVUnicodeStringFromQString(wide, text);
    out.Empty();
    out.Append(wide.GetString(), wide.GetLength());
}

void VUnicodeStringFromQString(VUnicodeString& out, const QString& text, int kind)
{
    out = VUnicodeString(L"", kind);
    AssignVUnicodeStringFromQString(out, text);
}
