// Texts between the system's strings and the toolkit's.
#pragma once

#include <QString>

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

// Narrow text in the locale's encoding, up to its first NUL.
QString ToQString(const VString& text);
QString ToQStringW(const VUnicodeString& text);
// UTF-8 text both ways, as settings and entries hold it; a null text is empty.
QString Utf8ToQString(const VString& text);
VString QStringToUtf8(const QString& text, int kind = kStringNormal);

// `out` is made empty with `kind` (secure for passwords) and then assigned.
void VStringFromQString(VString& out, const QString& text, int kind = kStringNormal);
// The kind of `out` is kept.
void AssignVStringFromQString(VString& out, const QString& text);
void VUnicodeStringFromQString(VUnicodeString& out, const QString& text, int kind = kStringNormal);
