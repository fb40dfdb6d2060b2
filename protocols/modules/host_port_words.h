// What the Telnet and raw connect configurations share: the "host [port]"
// tokens of their command-line switches and the port handed across a
// protocol switch.
#pragma once

#include <cstdint>

#include "config/model/connect_config.h"

// Takes a URL of `scheme` (which carries its own port and ends the parse),
// or a host, perhaps with ":port", then a port token. A switch or a token
// too many is reported as met, and taken too when `takeExtra`. Nothing is
// taken from an empty list; otherwise the port starts at `defaultPort`.
void ParseHostPortWords(VStringArray& words, int scheme, const char* schemePrefix, uint16_t defaultPort,
                        bool takeExtra, IConnectConfig& config);

// "Port", and "Is Default Port" 1 while the port is the default one.
void ExportPortSettings(SharedSettingsMap& settings, uint16_t port, uint16_t defaultPort);
// A default port becomes `defaultPort`, any other is taken; without
// "Is Default Port" the port stays.
void ImportPortSettings(const SharedSettingsMap& settings, uint16_t defaultPort, IConnectConfig& config);
