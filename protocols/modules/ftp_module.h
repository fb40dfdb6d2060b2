// The "FTP" module and the FTP over TLS module, registered under
// "FTP/SSL (explicit)" and "FTP/SSL (implicit)": their configurations and
// editors. Neither needs the SSH library.
#pragma once

#include "config/model/protocol_registry.h"
#include "foundation/reports/report_message.h"

bool RegisterFtpModule(void* context, ProtocolModuleEntry& entry, VReportMessageParams& error);
bool RegisterFtpSslModule(void* context, ProtocolModuleEntry& entry, VReportMessageParams& error);
