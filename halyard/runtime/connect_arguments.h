// What follows the program's own options on a command line, or what a
// script connects with: a protocol switch or "name:" prefix, the protocol's
// own arguments, the firewall to use, and for a script the session named
// with "/S" that they apply to.
#pragma once

#include <string>
#include <vector>

#include "foundation/reports/report_message.h"

class SessionConfig;

namespace Halyard {

const uint32_t kMessageSessionNotFound = 0xE100001B;
const uint32_t kMessageDefaultSessionRefused = 0xA100001E;
const uint32_t kMessageNoTerminalProtocol = 0xA100001F;
const uint32_t kMessageProtocolUnsupported = 0x610000A9;

// "Default" or "\Default", in any case.
bool IsDefaultSessionName(const std::string& name);
// The stored session of that path from the configuration store, with one
// reference; null when there is none.
SessionConfig* LoadStoredSession(const char* path);

// Takes a leading "/PROTOCOL" switch (a "protocol:" prefix stays for the
// protocol's parser), then lets the protocol parse the rest; a firewall
// name overrides the session's for this run, the flag alone gives a session
// without one the "Default" session's. False with the report set.
bool ApplyConnectArguments(std::vector<std::string>& items, bool firewall, const std::string& firewallName,
                           SessionConfig* session, VReportMessageParams& report);

// A script's connect text: "/S" and its session, the firewall switches,
// then the connection arguments over that session ("Default" when none is
// named). One reference, or null with the report set.
SessionConfig* ParseConnectText(const std::string& text, VReportMessageParams& report);

}  // namespace Halyard
