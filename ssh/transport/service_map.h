// The process-wide map of services by name ("ssh-userauth",
// "ssh-connection") that a transport consults when it has no map of its
// own.
#pragma once

#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

// Adds or replaces the entry of that name.
void RegisterGlobalService(const char* name, ServiceFactory factory);
// A new service with a reference for the caller, or null; logs the search
// on the pump's debug output.
Service* CreateGlobalService(const char* name, IPacketPump* pump);
void UnregisterGlobalService(const char* name);
bool HasGlobalService(const char* name);
void ClearGlobalServices();

}  // namespace SSH2
