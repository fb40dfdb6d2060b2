// The session a command line names: a saved session, a connection URL or
// a bare host address.
#pragma once

#include "config/model/session_config.h"
#include "config/profile_key.h"
#include "foundation/reports/report_message.h"

const uint32_t kMsgUrlProtocolNotSupported = 0xE137007D;
const uint32_t kMsgInvalidUrlOrHost = 0xE137007E;

// A new session (one reference) or null with the failure in `error`. A URL
// or a host gives a copy of "Default" with the parsed protocol, host, port,
// user, directory and, for this run only, password; a bare host keeps the
// protocol of "Default".
SessionConfig* LoadSessionFromCommandLine(VProfileKey& root, const char* text, VReportMessageParams& error);
