// The user-name question shared by the login prompts: a dialog, or the
// terminal in the console tool.
#pragma once

#include "connection/config/ssh2_config_interfaces.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class OpenDialogSlot;

// 1 with the name typed and whether to keep it; 2 when none was given
// (Cancel, no terminal, end of input). The dialog is registered in `slot`
// while it runs.
int PromptSshUserName(IAuthenticationConfig* config, VString& name, bool& save, OpenDialogSlot* slot);

// The user-name step of the method prompts: the configured name answers a
// first attempt (code 0); after a failure, or without one, the user is
// asked and the name stored. False when no name was given.
bool ResolveUserName(IAuthenticationConfig* config, uint32_t code, OpenDialogSlot* slot, VUnicodeString& name);
