// Remote paths made into words of a command line. A path taken from a
// listing or from the user must reach the server's command as one literal
// argument, never as a second word or a second command.
#pragma once

#include "foundation/text/vstring.h"

// How the site's command line reads its arguments.
enum class CommandQuoting {
    // A POSIX shell, the path inside the template's double quotes.
    kPosixQuoted,
    // A POSIX shell, the path as a bare word.
    kPosixBare,
    // Windows "cmd /C" with the path inside double quotes.
    kWindowsCmd,
    // A network device's command line, which has no quoting at all.
    kDeviceBare,
};

// The path as it goes into the template; false (and `out` empty) when the
// path holds a character this quoting cannot carry. CR, LF and NUL are never
// carried; in the POSIX forms a relative path starting with "-" gets "./".
bool QuoteCommandPath(const char* path, CommandQuoting quoting, VString* out);

// The template with "%1" and "%2" replaced by the quoted paths; false when a
// path cannot be carried.
bool FormatCommand(const VString& pattern, CommandQuoting quoting, const char* path1, const char* path2,
                   VString* out);
