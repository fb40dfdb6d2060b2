// The SSH2 terminal module's registration ("SSH2" and "SSH1"): the SSH
// library set-up; its configuration and editors join with the terminal.
#pragma once

#include "config/model/protocol_registry.h"
#include "foundation/reports/report_message.h"

bool RegisterSsh2Module(void* context, ProtocolModuleEntry& entry, VReportMessageParams& error);
void UnregisterSsh2Module();
