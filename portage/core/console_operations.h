// The command line as the engine's command-line operations read it, and the
// quick synchronize it describes as a synchronize profile.
#pragma once

#include "config/model/synchronize_profile.h"
#include "engine/manual/manual_command.h"
#include "portage/core/transfer_command_line.h"

// The kind, groups, destination and options the engine reads.
ManualCommand ToManualCommand(const TransferCommandLine& line);

// The quick synchronize's one task "Task 1": the first item's first path is
// the local folder, the destination's session and first path the remote
// side, with the line's recurse flag and direction. False when the line is
// no quick synchronize.
bool BuildSynchronizeProfile(const TransferCommandLine& line, SynchronizeProfile& profile);
