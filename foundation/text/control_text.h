// Text from outside (file names, server replies and banners) shown on a
// terminal or written to a log: control characters, C1 controls in UTF-8
// included, become "\xNN", so that they can neither drive the reader's
// terminal nor break a line where the text has none of its own.
#pragma once

#include <string>

#include "foundation/text/vstring.h"

// Line breaks ("\n" and "\r\n") stay when `keepLineBreaks`; a carriage
// return on its own, which would let the text overwrite its line, never does.
VString EscapeControlText(const char* text, bool keepLineBreaks = false);
// The same, handing back `text` itself when it has nothing to escape.
VString EscapeControlText(const VString& text, bool keepLineBreaks = false);
// The same, appended to `out`.
void AppendEscapedControlText(std::string& out, const char* text, bool keepLineBreaks = false);
