// The host-name prompt that the configuration model calls when a
// connection has no host to reach.
#pragma once

#include "foundation/text/vstring.h"

// 1 with the entered name in `hostName`; 0 when cancelled or left empty.
int RunHostnamePrompt(void* parentWidget, VString& hostName);
