// The connection stream of each protocol the terminal client connects.
#pragma once

#include "config/model/protocol_registry.h"

namespace Halyard {

// Null for a protocol without a stream here.
CreateStreamFn FindStreamFactory(const char* protocolName);
// Hands FindStreamFactory to the module table; at start-up, before the
// protocol registry is filled.
void InstallStreamFactories();

}  // namespace Halyard
