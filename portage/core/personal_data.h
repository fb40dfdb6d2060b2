// The user's personal values (passwords, user names) kept in a folder of
// their own beside the configuration, moved out or back at start-up when
// the user changed that choice.
#pragma once

#include <functional>

#include "foundation/text/vstring.h"

class VProfileStoreFactory;

// Rewrites every key of the store, so that a factory with a personal-data
// folder puts the personal values there. The keys rewritten.
int MigratePersonalData(VProfileStoreFactory* factory);
// Brings every key's personal values from `personalFolder` back into the
// configuration folder of the (plain) factory, removing the personal
// files. The keys merged.
int MergePersonalData(VProfileStoreFactory* factory, const VString& personalFolder);

// This program's choice, kept in the per-user settings (config_folders.h):
// "Personal Data Path" when "Store Personal Data Separately" is set, else
// empty. With no path stored, `ask` (none: nothing is asked, as in the
// console tool) is asked until it gives a folder (stored, for the partner
// too) or refuses, which switches the choice off for both.
VString ResolvePersonalDataFolder(const std::function<bool(VString&)>& ask);
// A move the user asked for at the last run, done once: "Do Personal Data
// Migration" moves the personal values into `personalFolder`, "Do Personal
// Data Merge" brings them back into a configuration that no longer keeps
// them apart. True when values came back (the global options are stale).
bool ApplyPersonalDataRequests(VProfileStoreFactory* factory, const VString& configFolder,
                               const VString& personalFolder);
