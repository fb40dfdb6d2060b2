// Desktop shortcuts: shell scripts in the user's desktop folder that start
// the program with sessions and session folders.
#pragma once

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class QWidget;

// The words that open the sessions and then the folders: /S and the path
// each, then /SESSION_FOLDER and the path each, the root folder ("") as a
// backslash.
VStringArray BuildShortcutArguments(const VStringArray& sessions, const VStringArray& folders);

// A name that would leave the desktop folder or hide the file is refused.
bool IsUsableShortcutName(const char* name);

// The desktop launcher "<desktop>/<name>.sh" running the program with the
// words. A refused name or a file that cannot be written is shown over the
// parent; false then.
bool CreateDesktopShortcut(const char* programPath, const VStringArray& words, const char* name, QWidget* parent);
