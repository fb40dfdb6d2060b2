// The check of a local path, a saved session and a remote folder given
// together (a synchronize set-up, or the command line's transfer target).
#pragma once

#include "foundation/text/vstring.h"

class VProfileKey;
class VReportMessageParams;

// Which entry failed: 0 the local path, 1 the session, 2 the remote folder.
const int kTargetFieldNone = -1;
const int kTargetFieldLocal = 0;
const int kTargetFieldSession = 1;
const int kTargetFieldRemote = 2;

// In this order: the three are given; the local path can be examined; the
// session is stored; it can connect for file transfer. The first failure
// goes to `errors` with its field; all right sets the field to -1. Shows
// nothing.
bool ValidateTransferTarget(VProfileKey& root, const char* localPath, const char* sessionPath,
                            const char* remoteFolder, int& field, VReportMessageParams& errors);
