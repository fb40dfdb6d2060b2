// Toolkit text into the system's wide strings.
#pragma once

#include "foundation/text/vunicode_string.h"

class QString;

// UTF-16 surrogate pairs become one wide character each.
VUnicodeString& AssignVUnicodeStringFromQString(VUnicodeString& target, const QString& text);
