// Desktop shortcuts: shell scripts in the user's desktop folder that start
// the program with sessions and session folders.
#pragma once

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class QWidget;

// The text between double quotes for /bin/sh: "$", "`", "\" and the double
// quote get a backslash before them.
VString QuoteForShell(const char* text);

// The arguments that open the sessions and then the folders: /S "<path>"
// each, then /SESSION_FOLDER "<path>" each, the root folder ("") as a
// quoted backslash; each followed by a blank.
VString BuildShortcutArguments(const VStringArray& sessions, const VStringArray& folders);

// A name that would leave the desktop folder or hide the file is refused.
bool IsUsableShortcutName(const char* name);

// Writes "<desktop>/<name>.sh", mode 0755: "#!/bin/sh" and the quoted
// program path, a blank, the arguments and " &". A file that cannot be
// written shows the system's reason over the parent; false then.
bool CreateDesktopShortcut(const char* programPath, const char* arguments, const char* name, QWidget* parent);
