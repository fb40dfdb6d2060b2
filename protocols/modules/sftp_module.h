// The "SFTP" and "SCP" modules: SSH library set-up, the SFTPConfig and
// ScpConfig factories, their editors and the global SSH2 option hooks.
#pragma once

#include "config/model/protocol_registry.h"
#include "foundation/reports/report_message.h"

bool RegisterSftpModule(void* context, ProtocolModuleEntry& entry, VReportMessageParams& error);
void UnregisterSftpModule();
bool RegisterScpModule(void* context, ProtocolModuleEntry& entry, VReportMessageParams& error);
void UnregisterScpModule();

// The global SSH2 option hooks and the two global pages, for every module
// built on the SSH library.
void FillSshGlobalHooks(ProtocolModuleEntry& entry);
