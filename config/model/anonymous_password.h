// The password of anonymous FTP logins.
#pragma once

#include "foundation/text/vstring.h"

// Where the global "Anonymous Password" comes from; the global options
// install theirs. Null: none is configured.
using AnonymousPasswordSource = VString (*)();
void SetAnonymousPasswordSource(AnonymousPasswordSource source);

// The global "Anonymous Password" when not empty, else the login name (or
// "guest") followed by "@".
VString GetAnonymousPassword();
