/*
 * Copies sections of settings between a configuration store and a settings key, in either
 * direction. Import and export both go through CopySections and differ only in which side is
 * source and which is target. Sections first settles the list of names from the selection, the
 * source and the exclusions; each name is then opened on both sides and its values copied. The
 * remaining methods supply the XML store factory, pass reports on to an optional sink and work out
 * the file names.
 */
#include "config/import_export_client_settings.h"

#include "config/profile_key.h"
#include "config/profile_key_iterator.h"
#include "config/profile_store.h"
#include "config/xml_backend.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_message_destination.h"

namespace {

bool IsExcluded(const VStringArray& excluded, const VString& name)
{
    // Names are compared without regard to case, so excluding "Colors" also leaves out "colors".
    for (const VString& section : excluded)
        if (section.CompareNoCase(name.GetString()) == 0)
            return true;
    return false;
}

// The sections to copy: the selection, or every sub-key of the source;
// then none of the excluded ones.
VStringArray Sections(const VImportExportSettings::Selection& selection, const VStringArray& excluded,
                      VProfileKey& source)
{
    VStringArray names;
    if (!selection.IsEmpty()) {
        VArray<VString> keys;
        selection.GetKeys(keys);
        // Selected names that the source lacks are dropped without an error, and an exclusion wins
        // over a selection.
        for (const VString& key : keys)
            if (source.SubKeyExists(key.GetString()) && !IsExcluded(excluded, key))
                names.Add(key);
        return names;
    }
    VProfileKeyIterator it(source, false);
    VString name;
    while (it.NextName(name))
        if (!IsExcluded(excluded, name))
            names.Add(name);
    return names;
}

bool CopySections(const VImportExportSettings::Selection& selection, const VStringArray& excluded,
                  VProfileKey& source, VProfileKey& target, VReportMessageParams& error)
{
    // The list is complete before the first target key is opened, so copying cannot disturb the
    // listing. A failure ends the loop, and sections copied before it stay in the target.
    for (const VString& name : Sections(selection, excluded, source)) {
        VProfileKey from(source, name.GetString(), 0);
        VProfileKey to(target, name.GetString(), 0);
        if (to.GetLastError()->GetCode()) {
            error = *to.GetLastError();
            return false;
        }
        if (!to.CopyValuesFrom(from, name.GetString())) {
            // `error` is replaced only when the target key holds a code; otherwise the caller gets
            // false with `error` as it was passed in.
            if (to.GetLastError()->GetCode())
                error = *to.GetLastError();
            return false;
        }
    }
    return true;
}

}  // namespace

ImportExportClientSettings::ImportExportClientSettings(VProfileStoreFactory* configFactory,
                                                       const VString& configText, bool leaveOutPersonalData,
                                                       VReportMessageDestination* sink, uint32_t flags)
    : VImportExportSettings(configFactory, configText, VString(), VString(), nullptr),
      m_leaveOutPersonalData(leaveOutPersonalData), m_sink(sink), m_flags(flags)
{
}

VProfileStoreFactory* ImportExportClientSettings::GetXmlStoreFactory(const VString& folder)
{
    // Built on the first call and kept, so `folder` matters only then; later calls return the same
    // factory whatever folder they name. The object keeps ownership of the returned pointer.
    if (!m_settingsFactory)
        m_settingsFactory.reset(
            new VXmlFileStoreFactory(folder, m_leaveOutPersonalData ? kXmlLeaveOutPersonalData : 0));
    return m_settingsFactory.get();
}

bool ImportExportClientSettings::ImportConfiguration(const Selection& selection, VProfileKey& settingsKey,
                                                     const VString&, const VString&, VReportMessageParams& error)
{
    VProfileStore configStore(m_configFactory);
    // The settings key is the source here and the configuration's root key the target;
    // ExportConfiguration swaps the two.
    return CopySections(selection, m_excluded, settingsKey, *configStore.GetRootKey(), error);
}

bool ImportExportClientSettings::ExportConfiguration(const Selection& selection, VProfileStore& configStore,
                                                     VProfileKey& settingsKey, const VString&,
                                                     VReportMessageParams& error)
{
    return CopySections(selection, m_excluded, *configStore.GetRootKey(), settingsKey, error);
}

void ImportExportClientSettings::ReportMessage(int32_t level, VReportMessageParams& message)
{
    VImportExportSettings::ReportMessage(level, message);
    if (m_sink) {
        // The topic is set on a copy, so the caller's message keeps its own. The sink may be null,
        // in which case only the base class gets the report.
        VReportMessageParams copy(message);
        copy.SetTopic(level);
        m_sink->Report(&copy);
    }
}

void ImportExportClientSettings::GetFileNames(VString& path, VString& backupPath, VString& folder,
                                              VString& fileName, VString& logPath)
{
    VString name;
    SplitPathToFolderAndName(path, folder, name);
    // An empty folder must be replaced before the next test, which reads the character at length -
    // 1.
    if (folder.IsEmpty())
        folder = ".";
    if (folder[folder.GetLength() - 1] != '/')
        folder += "/";
    fileName = name;
    // `path` is rewritten as well: when the split of "out.xml" gives no folder, the path becomes
    // "./out.xml", with "./out.xml.bak" and "./out.xml.log" beside it.
    path = folder + name;
    backupPath = path + ".bak";
    logPath = path + ".log";
}
