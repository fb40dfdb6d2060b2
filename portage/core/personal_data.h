// The user's personal values (passwords, user names) kept in a folder of
// their own beside the configuration, moved out or back at start-up when
// the user changed that choice.
#pragma once

#include <functional>

#include "foundation/text/vstring.h"

class QSettings;
class VProfileStoreFactory;

// Rewrites every key of the store, so that a factory with a personal-data
// folder puts the personal values there. The keys rewritten.
int MigratePersonalData(VProfileStoreFactory* factory);
// Brings every key's personal values from `personalFolder` back into the
// configuration folder of the (plain) factory, removing the personal
// files. The keys merged.
int MergePersonalData(VProfileStoreFactory* factory, const VString& personalFolder);

// The graphical programs' choice, kept in their settings: "Personal Data
// Path" when "Store Personal Data Separately" is set, else empty. With no
// path stored, `ask` is asked until it gives a folder (stored) or refuses,
// which switches the choice off.
VString ResolvePersonalDataFolder(QSettings& settings, const std::function<bool(VString&)>& ask);
// A move the user asked for at the last run, done once: "Do Personal Data
// Migration" moves the personal values into `personalFolder`, "Do Personal
// Data Merge" brings them back into a configuration that no longer keeps
// them apart. True when values came back (the global options are stale).
bool ApplyPersonalDataRequests(QSettings& settings, VProfileStoreFactory* factory, const VString& configFolder,
                               const VString& personalFolder);
