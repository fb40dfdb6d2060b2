// The settings import and export the programs run for /IMPORT, /EXPORT and
// the settings dialog: which top-level sections are copied, the caller's
// sink for every line and for the passphrase of an imported file, and the
// run itself over the configuration folder.
#pragma once

#include <cstdint>

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class ConfigPassphraseHolder;
class IReportMessageParams;
class VEncryptedString;
class VProfileKey;

const int kSettingsImport = 0;
const int kSettingsExport = 1;   // any other value imports

// Content flags of the settings dialog.
const uint32_t kSettingsGlobalOptions = 1;   // every section but "Sessions"
const uint32_t kSettingsSessions = 2;        // "Sessions"

// Top-level sections ("Global", "Sessions", "Firewalls"...): only the
// included ones when any are named, none of the excluded ones. Letter case
// is ignored.
struct SettingsFilter {
    VStringArray include;
    VStringArray exclude;
    bool Accepts(const char* section) const;
};

// The include and exclude texts are lists of section names separated by
// "," or ";" (blanks around names dropped); the direction is the run's.
SettingsFilter BuildSettingsFilter(int direction, const char* include, const char* exclude);
// No flag, or both, copies every section.
SettingsFilter SettingsFilterFromFlags(uint32_t contentFlags);

class IImportExportSink {
public:
    virtual ~IImportExportSink() {}
    // Progress lines at topic 200, warnings at 201, errors at 202.
    virtual void ReportMessage(int32_t topic, IReportMessageParams& message) = 0;
    // Asked when the file's check value opens with neither the current
    // passphrase nor the empty one: put the file's passphrase into the
    // holder (or leave it, to go on without). The answer is not used.
    virtual bool PromptImportPassphrase(const VEncryptedString& sample, ConfigPassphraseHolder& holder) = 0;
};

// 0 on success, 255 on failure. The file's ".bak" and ".log" sit beside it.
// With personalDataSeparate the personal values are left out of the file
// (export) and not taken from it (import).
int ExecuteSettingsImportExport(const VString& settingsPath, int direction, const SettingsFilter& filter,
                                const VString& configFolder, bool personalDataSeparate, IImportExportSink* sink);
