// Protocols that reach no remote host, whose connect pages ask for none.
#pragma once

// "TAPI", "Serial" and "Local Shell", exactly.
bool IsHostlessProtocol(const char* protocol);
