// The terminal-side modules this library carries: "Serial", "Local Shell",
// "Telnet" and "Raw", with their configurations and editors.
#pragma once

#include "config/model/protocol_registry.h"
#include "foundation/reports/report_message.h"

bool RegisterSerialModule(void* context, ProtocolModuleEntry& entry, VReportMessageParams& error);
bool RegisterLocalShellModule(void* context, ProtocolModuleEntry& entry, VReportMessageParams& error);
bool RegisterTelnetModule(void* context, ProtocolModuleEntry& entry, VReportMessageParams& error);
// The configuration only: its option pages, wizard page and panel are not built yet.
bool RegisterRawModule(void* context, ProtocolModuleEntry& entry, VReportMessageParams& error);
