/*
 * Runs one import or export between a settings file and the configuration folder. The filter,
 * built from name lists or from flags, becomes the engine's excluded sections and its selection,
 * and the engine's messages reach the caller's sink through a small adapter. An import first
 * checks the passphrase, because the sink's answer has to be in place before the file's secrets
 * are read.
 */
#include "config/model/settings_transfer.h"

#include "config/crypto/encrypted_string.h"
#include "config/import_export_client_settings.h"
#include "config/ini_backend.h"
#include "config/model/config_passphrase.h"
#include "config/profile_key.h"
#include "config/profile_store.h"
#include "config/xml_backend.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_message_destination.h"

namespace {

// Empty pieces are dropped: "Global; ,Sessions" adds "Global" and "Sessions", and null adds
// nothing.
void AddNames(const char* text, VStringArray& names)
{
    VString rest(text ? text : "");
    while (!rest.IsEmpty()) {
        int cut = rest.FindOneOf(",;");
        VString name = cut < 0 ? rest : rest.Left(cut);
        // After the last separator the rest becomes empty, which ends the loop.
        rest = cut < 0 ? VString() : rest.Mid(cut + 1);
        name.TrimLeft();
        name.TrimRight();
        if (!name.IsEmpty())
            names.Add(name);
    }
}

bool Contains(const VStringArray& names, const char* name)
{
    for (const VString& entry : names)
        if (entry.CompareNoCase(name) == 0)
            return true;
    return false;
}

// Hands what the engine reports to the caller's sink.
class SinkDestination : public VReportMessageDestination {
public:
    // The sink is borrowed, not owned, and may be null; messages are then dropped.
    explicit SinkDestination(IImportExportSink* sink) : VReportMessageDestination(L"settings"), m_sink(sink) {}
    void Report(IReportMessageParams* message) override
    {
        if (m_sink && message)
            m_sink->ReportMessage(message->GetTopic(), *message);
    }
    void ReportEvent(ILogEvent*) override {}

private:
    IImportExportSink* m_sink;
};

// The file's "Global" "Config Passphrase"; empty when it has none.
VString ReadCheckValue(const VString& settingsPath, bool leaveOutPersonalData)
{
    VString folder, name;
    SplitPathToFolderAndName(settingsPath, folder, name);
    // A bare file name has no folder part, and the store is opened on a folder with the file as a
    // key in it.
    if (folder.IsEmpty())
        folder = ".";
    VXmlFileStoreFactory factory(folder, leaveOutPersonalData ? kXmlLeaveOutPersonalData : 0);
    VProfileStore store(1, &factory);
    VProfileKey file(*store.GetRootKey(), name.GetString(), 0);
    VString text;
    // A file that cannot be opened gives the same empty text as one without a passphrase, so no
    // prompt follows.
    if (file.GetLastError()->GetCode() || !file.SubKeyExists("Global"))
        return text;
    VProfileKey global(file, "Global", 0);
    global.QueryString("Config Passphrase", text);
    return text;
}

// Asks the sink when the file's secrets open with neither the passphrase
// held nor the empty one.
void CheckImportPassphrase(const VString& settingsPath, bool leaveOutPersonalData, IImportExportSink* sink)
{
    VString text = ReadCheckValue(settingsPath, leaveOutPersonalData);
    if (text.IsEmpty() || !sink)
        return;
    VEncryptedString sample;
    sample.SetEncryptedText(text.GetString());
    VUnicodeString current = GetConfigPassphrase();
    VString plain;
    // Only whether the sample opens matters here; the decrypted text is thrown away. If either
    // passphrase works, the current one stays set.
    if (sample.DecryptTo(plain, current.GetString()) || sample.DecryptTo(plain, L""))
        return;
    ConfigPassphraseHolder& holder = ConfigPassphraseHolder::Instance();
    sink->PromptImportPassphrase(sample, holder);
    // The imported secrets are read with what the holder now has.
    VUnicodeString entered;
    // Read back from the holder whatever the prompt returned, so a sink that changes nothing
    // leaves the holder's own value to be set.
    holder.GetPassphrase(entered);
    SetConfigPassphrase(entered.GetString());
}

}  // namespace

bool SettingsFilter::Accepts(const char* section) const
{
    if (!section)
        return false;
    if (!include.IsEmpty() && !Contains(include, section))
        return false;
    // Exclusion wins: a section named in both lists is refused.
    return !Contains(exclude, section);
}

SettingsFilter BuildSettingsFilter(int, const char* include, const char* exclude)
{
    // Both directions name sections alike.
    SettingsFilter filter;
    AddNames(include, filter.include);
    AddNames(exclude, filter.exclude);
    return filter;
}

// Flag 1 alone excludes "Sessions", and flag 2 alone includes nothing else. With 0 or 3 both lists
// stay empty.
SettingsFilter SettingsFilterFromFlags(uint32_t contentFlags)
{
    SettingsFilter filter;
    bool global = contentFlags & kSettingsGlobalOptions;
    bool sessions = contentFlags & kSettingsSessions;
    if (global && !sessions)
        filter.exclude.Add("Sessions");
    else if (sessions && !global)
        filter.include.Add("Sessions");
    return filter;
}

int ExecuteSettingsImportExport(const VString& settingsPath, int direction, const SettingsFilter& filter,
                                const VString& configFolder, bool personalDataSeparate, IImportExportSink* sink)
{
    SinkDestination destination(sink);
    VIniFileStoreFactory factory(configFolder, VString());
    // The engine is given the addresses of the factory and the destination, so both are declared
    // before it and outlive it.
    ImportExportClientSettings settings(&factory, configFolder, personalDataSeparate, &destination, 0);
    settings.SetExcludedSections(filter.exclude);
    VImportExportSettings::Selection selection;
    for (const VString& section : filter.include)
        selection.Add(section);
    VReportMessageParams error;
    bool ok;
    if (direction == kSettingsExport) {
        ok = settings.Export(settingsPath, selection, error);
    } else {
        CheckImportPassphrase(settingsPath, personalDataSeparate, sink);
        ok = settings.Import(settingsPath, selection, nullptr, true, error);
    }
    // Both signs must agree: a true result with an error code set still gives 255.
    return ok && error.GetCode() == 0 ? 0 : 255;
}
