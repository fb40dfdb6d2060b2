// The text clipboard of the graphical program.
#pragma once

#include "foundation/text/vstring.h"

// Puts the UTF-8 text on the clipboard as plain text; always true.
bool CopyTextToClipboard(const VString& text);
// The clipboard's plain text, empty when it holds none.
VString GetClipboardText();
