// What the text typed into the connect bar asks for: a saved session, a
// session folder or one location, parsed as the program's command line
// would be. Switches that would move the configuration folder, the log or
// the settings are refused here.
#pragma once

#include "foundation/text/vstring.h"

struct ConnectBarRequest {
    enum Kind { kRefused, kSession, kSessionFolder, kLocation };
    Kind kind = kRefused;
    VString text;   // the session path, the folder or the location
};

// kRefused for empty text too; the caller tells the two apart.
ConnectBarRequest ParseConnectBarText(const char* text);
