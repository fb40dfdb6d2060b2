// Settings import and export: copies a configuration between the
// configuration store and an XML settings file (xml_backend.h), keeps the
// file it replaces as a backup, logs every step to a log file beside it, and
// carries configuration files that live outside the key tree.
//
// The engine owns the order of the steps, the file names, the messages and
// the log; a subclass supplies what depends on the configuration through the
// hooks below.
//
//   MySettings settings(GetIniFileStoreFactory(), configFolder, ...);
//   VReportMessageParams error;
//   settings.Export("/tmp/x/settings.xml", selection, error);
//   if (error.GetCode()) ...
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/buffer.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/string_array.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/files/vfile.h"
#include "foundation/containers/vmap.h"
#include "foundation/text/vstring.h"

class VFileDestination;
class VProfileKey;
class VProfileStore;
class VProfileStoreFactory;
class VReportMessageDestination;

// The levels the engine reports at, the topics of its log.
const int32_t kSettingsLevelInfo = 200;      // "info"
const int32_t kSettingsLevelWarning = 201;   // "warn"
const int32_t kSettingsLevelError = 202;     // "err"
const int32_t kSettingsLevelValid = 800;     // "valid"

const uint32_t kMsgExportStarting = 0x61040059u;     // configuration text, settings file
const uint32_t kMsgImportStarting = 0x6104005Au;     // settings file, configuration text
const uint32_t kMsgExportComplete = 0x6104005Bu;     // configuration text, settings file
const uint32_t kMsgImportComplete = 0x6104005Cu;     // settings file, configuration text
const uint32_t kErrorExportConfig = 0xE104005Du;     // configuration text
const uint32_t kErrorExportPath = 0xE104005Eu;       // settings file
const uint32_t kErrorImportFile = 0xE1040058u;       // settings file
const uint32_t kWarnFileCreate = 0xA104005Fu;        // path, key name, cause
const uint32_t kWarnFileWrite = 0xA1040060u;         // path, key name, cause
const uint32_t kWarnFileRead = 0xA1040061u;          // path, key name, cause
const uint32_t kWarnFileExists = 0xA1040064u;        // path, key name
const uint32_t kErrorNoInstallFolder = 0xE1040062u;  // settings file
const uint32_t kErrorInstallMismatch = 0xE1040063u;  // settings file
// A configuration step that failed without an error of its own.
const uint32_t kErrorImportIncomplete = 0xE10400A0u;   // settings file, configuration text
const uint32_t kErrorExportIncomplete = 0xE10400A1u;   // configuration text, settings file
// "An error occurred while writing to file "%1": %2" (the settings file).
const uint32_t kErrorSettingsFileWrite = 0xA1040093u;

// The cause of a file warning when a folder is in the way.
extern const char kInvalidPathCause[];   // "Path is invalid or cannot be created."

class VImportExportSettings {
public:
    // The caller's choice of what to copy; handed to the hooks unchanged.
    typedef VSet<VString> Selection;
    typedef VSet<VString> KeyNames;

    // One configuration file carried with the settings.
    struct FileInfo {
        VString keyName;   // the configuration entry it belongs to
        VString path;
        bool text = false;
        int32_t encoding = 0;   // of a text file, as text_file.h numbers them
        // A text file's lines as wide characters (4 bytes each) joined with
        // line feeds; any other file's bytes.
        VUnknownPointer<VBasicBuffer> contents;
    };
    typedef VArray<FileInfo> FileInfoList;

    // The configuration factory and the error destination stay the caller's.
    VImportExportSettings(VProfileStoreFactory* configFactory, const VString& configText,
                          const VString& programName, const VString& callerText,
                          VReportMessageDestination* errors);
    virtual ~VImportExportSettings();
    VImportExportSettings(const VImportExportSettings&) = delete;
    VImportExportSettings& operator=(const VImportExportSettings&) = delete;

    // Both end with the error record's code 0 on success.
    bool Export(const VString& path, const Selection& selection, VReportMessageParams& error);
    // A requested install folder moves the paths of carried files there.
    bool Import(const VString& path, const Selection& selection, const char* installFolder,
                bool overwrite, VReportMessageParams& error);

    void StartLog(const VString& logPath, const VString& settingsPath, bool import);
    void StopLog();

protected:
    virtual void ConfigureLog(VFileDestination* /*destination*/) {}
    // The factory of XML stores on the settings file's folder; kept by the
    // subclass (in m_settingsFactory, freed with the object).
    virtual VProfileStoreFactory* GetXmlStoreFactory(const VString& folder) = 0;
    // False with a code stops the import.
    virtual bool ImportConfiguration(const Selection& selection, VProfileKey& settingsKey,
                                     const VString& targetInstallFolder,
                                     const VString& sourceInstallFolder, VReportMessageParams& error) = 0;
    virtual void GetFilesToImport(const Selection& selection, KeyNames& keyNames) = 0;
    virtual void OnFileImported(const VString& path, const VString& keyName) = 0;
    virtual void GetFolderPermissions(VFilePermissions& permissions, const VString& keyName) = 0;
    virtual void OnImportFinished() = 0;
    virtual bool ExportConfiguration(const Selection& selection, VProfileStore& configStore,
                                     VProfileKey& settingsKey, const VString& configText,
                                     VReportMessageParams& error) = 0;
    // One entry per file: key name ";" "text-file" or anything else ";" path.
    virtual void GetFilesToExport(const Selection& selection, VStringArray& files) = 0;
    virtual void ReadFileRecords(const KeyNames& keyNames, FileInfoList& records,
                                 const VString& settingsPath, VReportMessageParams& error) = 0;
    virtual void StoreFileRecords(const FileInfoList& records, const VString& settingsPath,
                                  VReportMessageParams& error) = 0;
    virtual void OnExportFinished(VProfileStore& configStore, const VString& configText,
                                  VProfileKey& settingsKey) = 0;
    // Empty when the settings file records none.
    virtual VString GetSourceInstallFolder(VProfileKey& settingsKey) = 0;
    virtual bool CanExport() = 0;
    // Routes the message with the level as its topic.
    virtual void ReportMessage(int32_t level, VReportMessageParams& message);
    // The path becomes the settings file's; the folder ends in "/".
    virtual void GetFileNames(VString& path, VString& backupPath, VString& folder, VString& fileName,
                              VString& logPath);
    // The folder below which imported files may be written: the target
    // install folder when there is one, else the configuration folder.
    virtual VString GetFileImportFolder(const VString& keyName, const VString& targetInstallFolder);

    // False with the warning reported when the record's file must not or
    // cannot be written.
    bool CheckTargetFile(const VString& path, const VString& keyName, const VString& allowedFolder,
                         bool overwrite);

    VProfileStoreFactory* m_configFactory;
    std::unique_ptr<VProfileStoreFactory> m_settingsFactory;
    VString m_configText;
    VString m_settingsPath;
    VString m_programName;
    VString m_callerText;
    VReportMessageDestination* m_errors;
    bool m_import;
    bool m_logActive;

private:
    bool ExportSteps(const VString& path, const VString& backupPath, const VString& folder,
                     const VString& fileName, const Selection& selection, VReportMessageParams& error);
    bool ImportSteps(const VString& path, const VString& folder, const VString& fileName,
                     const Selection& selection, const char* installFolder, bool overwrite,
                     VReportMessageParams& error);
    bool ExportFiles(const Selection& selection, const VString& settingsPath, VReportMessageParams& error);
    bool CheckInstallFolder(VProfileKey& settingsKey, const VString& settingsPath,
                            const char* requested, VString& target, VString& source,
                            VReportMessageParams& error);
    bool ImportFiles(const Selection& selection, const VString& settingsPath, const VString& target,
                     const VString& source, bool overwrite, VReportMessageParams& error);
    void Report(int32_t level, uint32_t code, const char* insert1, const char* insert2 = nullptr,
                const char* insert3 = nullptr);
    // Reports the error record at the error level.
    void Fail(VReportMessageParams& error);

    VFileDestination* m_log;
};
