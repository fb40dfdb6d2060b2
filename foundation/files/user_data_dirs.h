// The per-user folders a program settles first at start-up.
#pragma once

#include "foundation/text/vstring.h"

// With a home folder: the messages folder becomes home/.tarnwick/Messages
// and the application data folder home/.tarnwick/<application name> (or
// the ones set below). Without one nothing changes. Creates no folder. The
// graphical programs call it through their environment's
// InitUserDataDirectories(), the console tool directly.
void InitUserDataDirectories(const VString& applicationName);

// Taken by InitUserDataDirectories instead of home/.tarnwick/Messages while
// set (empty: the home folder's again); returns the one set before. A test
// program keeps the announcements of the windows it runs among its own.
VString SetMessagesFolderOverride(const VString& folder);

// Taken instead of home/.tarnwick as the folder holding <application name>
// while set, the same way. A test program's cores, start-up lock and default
// configuration folder stay out of the user's.
VString SetApplicationDataFolderOverride(const VString& folder);
