// The chooser of the terminal's file commands: the local folder a download
// goes into, or the local file or folder an upload sends.
#pragma once

#include "foundation/text/vstring.h"

namespace Halyard {

// Object names "SelectDownloadFolder" and "SelectUploadPath". False when cancelled.
bool ChooseTransferPath(bool upload, const VString& start, VString& picked);

// Picks instead of the dialog, for a harness that plays the user; null
// gives the dialog back.
using TransferPathChooser = bool (*)(bool upload, const VString& start, VString& picked);
void SetTransferPathChooser(TransferPathChooser chooser);

}  // namespace Halyard
