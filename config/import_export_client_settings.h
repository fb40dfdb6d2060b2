// The settings import and export the programs run: whole sections of the
// configuration store (top-level keys such as "Global", "Sessions" or
// "Firewalls") copied to or from a settings file named by the user, with
// every message also handed to the caller's sink.
//
//   ImportExportClientSettings settings(GetIniFileStoreFactory(), configFolder, false, &sink, 0);
//   VReportMessageParams error;
//   settings.Export("/home/u/backup.xml", VImportExportSettings::Selection(), error);
#pragma once

#include <cstdint>

#include "config/settings_import_export.h"

class ImportExportClientSettings : public VImportExportSettings {
public:
    // The sink (not owned, may be null) receives every message the engine
    // reports, its topic set to the level. The flags are the caller's.
    ImportExportClientSettings(VProfileStoreFactory* configFactory, const VString& configText,
                               bool leaveOutPersonalData, VReportMessageDestination* sink, uint32_t flags);

    uint32_t GetFlags() const { return m_flags; }
    // Sections left out of the copy whatever the selection (any case).
    void SetExcludedSections(const VStringArray& sections) { m_excluded = sections; }

protected:
    VProfileStoreFactory* GetXmlStoreFactory(const VString& folder) override;
    // An empty selection copies every section.
    bool ImportConfiguration(const Selection& selection, VProfileKey& settingsKey,
                             const VString& targetInstallFolder, const VString& sourceInstallFolder,
                             VReportMessageParams& error) override;
    bool ExportConfiguration(const Selection& selection, VProfileStore& configStore, VProfileKey& settingsKey,
                             const VString& configText, VReportMessageParams& error) override;
    void GetFilesToImport(const Selection&, KeyNames&) override {}
    void OnFileImported(const VString&, const VString&) override {}
    void GetFolderPermissions(VFilePermissions&, const VString&) override {}
    void OnImportFinished() override {}
    void GetFilesToExport(const Selection&, VStringArray&) override {}
    void ReadFileRecords(const KeyNames&, FileInfoList&, const VString&, VReportMessageParams&) override {}
    void StoreFileRecords(const FileInfoList&, const VString&, VReportMessageParams&) override {}
    void OnExportFinished(VProfileStore&, const VString&, VProfileKey&) override {}
    VString GetSourceInstallFolder(VProfileKey&) override { return VString(); }
    bool CanExport() override { return true; }
    void ReportMessage(int32_t level, VReportMessageParams& message) override;
    // The name is kept as given: backup and log append ".bak" and ".log".
    void GetFileNames(VString& path, VString& backupPath, VString& folder, VString& fileName,
                      VString& logPath) override;

private:
    bool m_leaveOutPersonalData;
    VReportMessageDestination* m_sink;
    uint32_t m_flags;
    VStringArray m_excluded;
};
