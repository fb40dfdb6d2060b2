// The protocol modules of the running product and of the other client
// installed beside it, and the box a module that cannot be loaded shows.
#pragma once

#include <cstdint>

#include "config/model/protocol_registry.h"
#include "foundation/reports/report_message.h"

// Registers the product's modules, then those of the partner client when
// it is installed (file client 6 beside terminal client 3 and the other
// way round) followed by the two "None" entries. A partner whose modules
// fail counts as not installed for the rest of the run. False, with the
// reason in `error`, when the product's own modules fail or the user chose
// to end the program. A null reporter shows nothing (the console tool).
bool LoadProtocolModulesForProduct(ProtocolModuleRegistry& registry, int productId, const char* moduleFolder,
                                   ProtocolModuleResolver resolver, ProtocolModuleReporter reporter,
                                   VReportMessageParams& error);

// The reporter of the graphical programs: a module that could not be
// loaded is shown in a box without parent (exclamation icon) and the box's
// answer returned; any other report answers its own code, unshown.
uint32_t ReportProtocolModuleError(VReportMessageParams& report);

// Replaces the box (null: the real one); the previous one. For tests.
using ModuleErrorBox = int (*)(VReportMessageParams& report, unsigned type);
ModuleErrorBox SetModuleErrorBox(ModuleErrorBox box);
