// The configuration library's part of start-up: which program runs, which
// sibling is installed beside it, and where the passphrase state lives.
#pragma once

#include "foundation/text/vstring.h"

#include "config/model/color_scheme_list.h"

// Mode bit 0: the passphrase state is shared with the user's other
// programs on the same configuration folder. Detects the sibling programs;
// installs the windowing side's desktop colours for the "System" colour
// scheme (none: black on white); always true.
bool InitConfigurationLibrary(int mode, SystemTextColorsCallback systemColors = nullptr);
// The segment name of the shared passphrase state for the folder: the
// fixed name, the product when the two clients are not both installed, and
// the folder, so a passphrase only ever meets the folder it opens.
VString PassphraseSegmentName(const VString& configurationFolder);
// Once the configuration folder is known; private state unless the mode
// asked for sharing.
void AttachPassphraseHolder(const VString& configurationFolder);
// At exit.
void ReleaseConfigurationLibrary();
