// Where the user's personal values (passwords, user names) are kept, read
// without asking, for the console tool; the graphical programs ask and move
// them with options/setup/personal_data_folders.h.
#pragma once

#include "foundation/text/vstring.h"

// This program's choice, kept in the per-user settings (config_folders.h):
// "Personal Data Path" when "Store Personal Data Separately" is set, else
// empty. Nothing is asked or stored.
VString ResolvePersonalDataFolder();
