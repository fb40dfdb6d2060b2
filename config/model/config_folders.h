// Where a program keeps its configuration and the personal values of its
// sessions: the per-user settings that name the two folders (kept in step
// with the partner client when both are installed) and the start-up rule
// that finds the configuration folder. Every client, the console tool too,
// resolves its folder here, so they all work on the same configuration.
#pragma once

#include "foundation/text/vstring.h"

// The per-user settings of one application name; null reads and writes the
// organisation's own entries (the empty name).
VString ReadConfigPath(const char* application);
VString ReadPersonalDataPathValue(const char* application);
// The stored path, or `configFolder` + ".personal" with `usedDefault` set
// when none is stored.
VString ReadPersonalDataPath(const char* application, const VString& configFolder, bool& usedDefault);
bool ReadStorePersonalDataSeparately(const char* application);
bool ReadDoPersonalDataMigration(const char* application);
bool ReadDoPersonalDataMerge(const char* application);

// Null writes the empty text.
void WriteConfigPath(const char* application, const char* path);
void WritePersonalDataPath(const char* application, const char* path);
void WriteStorePersonalDataSeparately(const char* application, bool on);
void WriteDoPersonalDataMigration(const char* application, bool on);
void WriteDoPersonalDataMerge(const char* application, bool on);

// For this program, then for the partner when both clients are installed:
// the path when `force` or the partner has none yet; the others when
// `alsoPartner`.
void SetConfigPath(const char* path, bool force);
void SetPersonalDataPath(const char* path, bool alsoPartner);
void SetStorePersonalDataSeparately(bool on, bool alsoPartner);
void SetDoPersonalDataMigration(bool on, bool alsoPartner);
void SetDoPersonalDataMerge(bool on, bool alsoPartner);

// The configuration folder, expanded: `given` (the command line's) as it
// is; else this program's "Config Path", else the partner's, else "Config"
// in the per-user folder (those two are then stored). The per-user folder
// (home/.tarnwick/<application>, or the partner's when only that exists)
// becomes the process's override. False without a home folder.
bool ResolveConfigFolder(const VString& given, VString& folder);
// The same under another home folder (empty: none).
bool ResolveConfigFolderUnder(const VString& home, const VString& given, VString& folder);

// The character code of the registered-trademark sign (174) after the product names that carry
// it, else a blank.
int TrademarkSuffix(const char* application);
