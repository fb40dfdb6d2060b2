// The user's personal values (passwords, user names) kept in a folder of
// their own beside the configuration, moved out or back at start-up when
// the user changed that choice.
#pragma once

#include "foundation/text/vstring.h"

class VProfileStoreFactory;

// Rewrites every key of the store, so that a factory with a personal-data
// folder puts the personal values there. The keys rewritten.
int MigratePersonalData(VProfileStoreFactory* factory);
// Brings every key's personal values from `personalFolder` back into the
// configuration folder of the (plain) factory, removing the personal
// files. The keys merged.
int MergePersonalData(VProfileStoreFactory* factory, const VString& personalFolder);
