// Texts of the port-forward entries in the session settings.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

// The part before the first `separator`; `text` keeps what follows it. Without
// a separator the whole text is answered and `text` stays whole.
VString SplitAtFirst(VString& text, const char* separator);
// Leading decimal digits, or a TCP service name from the services database;
// 0 for an unknown service.
uint32_t PortFromServiceText(const VString& text);
