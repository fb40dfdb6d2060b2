// The per-user folders a program settles first at start-up.
#pragma once

#include "foundation/text/vstring.h"

// With a home folder: the messages folder becomes home/.tarnwick/Messages
// and the application data folder home/.tarnwick/<application name>.
// Without one nothing changes. Creates no folder.
void InitUserDataDirectories(const VString& applicationName);
