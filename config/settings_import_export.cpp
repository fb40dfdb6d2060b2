#include "config/settings_import_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "config/install_config.h"
#include "config/profile_key.h"
#include "config/profile_key_iterator.h"
#include "config/profile_store.h"
#include "config/xml_backend.h"
#include "foundation/files/directory.h"
#include "foundation/files/log_file.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_router.h"
#include "foundation/files/text_file.h"

const char kInvalidPathCause[] = "Path is invalid or cannot be created.";

namespace {

const char kTextFileType[] = "text-file";

// The first sub-key name below `key` (at any depth) that a key open would
// refuse, so that an import stops before it writes anything.
bool FindRefusedKeyName(VProfileKey& key, VString& refused)
{
    VProfileKeyIterator names(key, false);
    VString name;
    while (names.NextName(name)) {
        if (!IsValidKeyPath(name.GetString())) {
            refused = name;
            return true;
        }
        VProfileKey sub(key, name.GetString(), 0);
        if (FindRefusedKeyName(sub, refused))
            return true;
    }
    return false;
}

void SetError(VReportMessageParams& error, uint32_t code, const char* insert1, const char* insert2 = nullptr)
{
    error.Reset(code);
    error.AddArgument(insert1);
    if (insert2)
        error.AddArgument(insert2);
}

// The folder itself or a path below it, ignoring case and a final "/" of the
// folder; answers the length of the folder part matched.
bool StartsWithFolderNoCase(const VString& path, const VString& folder, int& length)
{
    length = folder.GetLength();
    while (length > 1 && folder[length - 1] == '/')
        length--;
    if (length == 0 || path.GetLength() < length || path.Left(length).CompareNoCase(folder.Left(length)) != 0)
        return false;
    return path.GetLength() == length || path[length] == '/';
}

// A name that is ".." anywhere in the path.
bool HasParentStep(const VString& path)
{
    const char* p = path.GetString();
    for (;;) {
        const char* end = strchr(p, '/');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.')
            return true;
        if (!end)
            return false;
        p = end + 1;
    }
}

// Case-sensitive: canonical folder prefix followed by "/".
bool IsBelow(const VString& path, const VString& folder)
{
    int length = folder.GetLength();
    if (length == 0)
        return false;
    if (folder[length - 1] == '/')
        return path.GetLength() > length && path.Left(length) == folder;
    return path.GetLength() > length + 1 && path.Left(length) == folder && path[length] == '/';
}

}  // namespace

VImportExportSettings::VImportExportSettings(VProfileStoreFactory* configFactory, const VString& configText,
                                             const VString& programName, const VString& callerText,
                                             VReportMessageDestination* errors)
    : m_configFactory(configFactory), m_configText(configText), m_programName(programName),
      m_callerText(callerText), m_errors(errors), m_import(false), m_logActive(false), m_log(nullptr)
{
}

VImportExportSettings::~VImportExportSettings()
{
    StopLog();
}

void VImportExportSettings::StartLog(const VString& logPath, const VString& settingsPath, bool import)
{
    StopLog();
    m_import = import;
    m_settingsPath = settingsPath;
    m_logActive = true;
    m_log = new VFileDestination(m_errors, nullptr);
    m_log->AddTopic(kSettingsLevelInfo, "info");
    m_log->AddTopic(kSettingsLevelWarning, "warn");
    m_log->AddTopic(kSettingsLevelError, "err");
    m_log->AddTopic(kSettingsLevelValid, "valid");
    ConfigureLog(m_log);
    m_log->OpenFixedFile(logPath.GetString());
    if (VReportMessageRouter* router = GetReportMessageRouter())
        router->AddDestination(m_log);
}

void VImportExportSettings::StopLog()
{
    if (!m_log)
        return;
    if (VReportMessageRouter* router = GetReportMessageRouter())
        router->RemoveDestination(m_log);
    delete m_log;
    m_log = nullptr;
    m_logActive = false;
}

void VImportExportSettings::ReportMessage(int32_t level, VReportMessageParams& message)
{
    ::ReportMessage(level, message);
}

void VImportExportSettings::Report(int32_t level, uint32_t code, const char* insert1, const char* insert2,
                                   const char* insert3)
{
    VReportMessageParams message(code);
    for (const char* insert : {insert1, insert2, insert3})
        if (insert)
            message.AddArgument(insert);
    ReportMessage(level, message);
}

void VImportExportSettings::Fail(VReportMessageParams& error)
{
    ReportMessage(kSettingsLevelError, error);
}

void VImportExportSettings::GetFileNames(VString& path, VString& backupPath, VString& folder,
                                         VString& fileName, VString& logPath)
{
    VString name;
    SplitPathToFolderAndName(path, folder, name);
    VString base = name;
    if (base.GetLength() >= 4 && base.Right(4) == ".xml")
        base = base.Left(base.GetLength() - 4);
    if (folder.IsEmpty())
        folder = ".";
    if (folder[folder.GetLength() - 1] != '/')
        folder += "/";
    path.FormatMessage("%1%2.xml", folder.GetString(), base.GetString());
    backupPath.FormatMessage("%1%2.bak", folder.GetString(), base.GetString());
    logPath.FormatMessage("%1%2.log", folder.GetString(), base.GetString());
    fileName = base + ".xml";
}

VString VImportExportSettings::GetFileImportFolder(const VString& /*keyName*/, const VString& targetInstallFolder)
{
    return targetInstallFolder.IsEmpty() ? m_configText : targetInstallFolder;
}

// Export.

bool VImportExportSettings::Export(const VString& path, const Selection& selection, VReportMessageParams& error)
{
    error.Reset(0);
    VString settingsPath = path, backupPath, folder, fileName, logPath;
    GetFileNames(settingsPath, backupPath, folder, fileName, logPath);
    StartLog(logPath, settingsPath, false);
    Report(kSettingsLevelInfo, kMsgExportStarting, m_configText.GetString(), settingsPath.GetString());
    bool ok = ExportSteps(settingsPath, backupPath, folder, fileName, selection, error);
    Report(kSettingsLevelInfo, kMsgExportComplete, m_configText.GetString(), settingsPath.GetString());
    return ok && !error.GetCode();
}

bool VImportExportSettings::ExportSteps(const VString& path, const VString& backupPath, const VString& folder,
                                        const VString& fileName, const Selection& selection,
                                        VReportMessageParams& error)
{
    if (!CanExport()) {
        SetError(error, kErrorExportConfig, m_configText.GetString());
        Fail(error);
        return false;
    }

    VPathStatus status(path.GetString());
    if (status.Exists()) {
        // The old file becomes the backup; a file that cannot be moved away
        // would otherwise be read and merged into.
        DeleteFile(backupPath.GetString());
        if (status.IsDirectory() || !RenameFile(path.GetString(), backupPath.GetString())) {
            SetError(error, kErrorExportPath, path.GetString());
            Fail(error);
            return false;
        }
    } else {
        VFile probe;
        probe.SetPermissions(VFilePermissions(0600));
        if (!probe.Open(path.GetString(), kAccessWrite, kCreateNew)) {
            SetError(error, kErrorExportPath, path.GetString());
            Fail(error);
            return false;
        }
        probe.Close();
        DeleteFile(path.GetString());
    }

    VProfileStoreFactory* settingsFactory = GetXmlStoreFactory(folder);
    if (!settingsFactory) {
        SetError(error, kErrorExportPath, path.GetString());
        Fail(error);
        return false;
    }
    VUnknownPointer<VXmlFileKey::XmlDocument> document;
    bool configured = false;
    {
        VProfileStore settingsStore(settingsFactory);
        VProfileKey settingsKey(*settingsStore.GetRootKey(), fileName.GetString(), 0);
        if (settingsKey.GetLastError()->GetCode()) {
            error = *settingsKey.GetLastError();
            Fail(error);
            return false;
        }
        // Held past the close, to learn whether the file was written. The
        // store is the XML factory's, so its keys are XML keys.
        if (auto* key = static_cast<VXmlFileKey*>(settingsKey.GetPrivateKey()))
            if (key->GetDocument()) {
                key->GetDocument()->AddRef();
                document = key->GetDocument();
            }

        VProfileStore configStore(m_configFactory);
        configured = ExportConfiguration(selection, configStore, settingsKey, m_configText, error);
        if (!configured) {
            if (!error.GetCode())
                SetError(error, kErrorExportIncomplete, m_configText.GetString(), path.GetString());
            Fail(error);
        } else {
            OnExportFinished(configStore, m_configText, settingsKey);
        }
    }
    if (document && !document->Write()) {
        int code = errno ? errno : EIO;
        if (configured) {
            SetError(error, kErrorSettingsFileWrite, path.GetString(), GetSystemErrorText(code).GetString());
            Fail(error);
        }
        return false;
    }
    if (!configured)
        return false;
    return ExportFiles(selection, path, error);
}

bool VImportExportSettings::ExportFiles(const Selection& selection, const VString& settingsPath,
                                        VReportMessageParams& error)
{
    VStringArray entries;
    GetFilesToExport(selection, entries);
    if (!entries.GetCount())
        return true;

    FileInfoList records;
    for (const VString& entry : entries) {
        int first = entry.Find(';');
        int second = first < 0 ? -1 : entry.Find(';', first + 1);
        if (second < 0)
            continue;
        FileInfo record;
        record.keyName = entry.Left(first);
        VString type = entry.Mid(first + 1, second - first - 1);
        record.path = entry.Mid(second + 1);
        if (record.path.IsEmpty())
            continue;
        record.text = type == kTextFileType;
        record.contents = new VBasicBuffer(0);
        bool read = true;
        if (record.text) {
            VTextFile file;
            file.SetShareMode(kShareRead);
            file.SetEncoding(kTextEncodingUnknown);
            read = file.Open(record.path.GetString(), kAccessRead, kOpenExisting);
            if (read) {
                record.encoding = file.GetEncoding();
                VUnicodeString line;
                bool firstLine = true;
                while (file.ReadLine(line)) {
                    if (!firstLine)
                        record.contents->AppendWide(L"\n", 1, 0);
                    record.contents->AppendWide(line.GetString(), (uint32_t)line.GetLength(), 0);
                    firstLine = false;
                }
            }
        } else {
            VFile file;
            read = file.LoadWholeFile(record.path.GetString());
            if (read && file.GetLoadedSize())
                record.contents->AppendData(file.GetLoadedData(), (uint32_t)file.GetLoadedSize(), 0);
        }
        if (!read) {
            int code = errno ? errno : EIO;
            Report(kSettingsLevelWarning, kWarnFileRead, record.path.GetString(), record.keyName.GetString(),
                   GetSystemErrorText(code).GetString());
            continue;
        }
        records.Add(record);
    }

    StoreFileRecords(records, settingsPath, error);
    if (error.GetCode()) {
        Fail(error);
        return false;
    }
    return true;
}

// Import.

bool VImportExportSettings::Import(const VString& path, const Selection& selection, const char* installFolder,
                                   bool overwrite, VReportMessageParams& error)
{
    error.Reset(0);
    VString settingsPath = path, backupPath, folder, fileName, logPath;
    GetFileNames(settingsPath, backupPath, folder, fileName, logPath);
    StartLog(logPath, settingsPath, true);
    Report(kSettingsLevelInfo, kMsgImportStarting, settingsPath.GetString(), m_configText.GetString());
    bool ok = ImportSteps(settingsPath, folder, fileName, selection, installFolder, overwrite, error);
    Report(kSettingsLevelInfo, kMsgImportComplete, settingsPath.GetString(), m_configText.GetString());
    return ok && !error.GetCode();
}

bool VImportExportSettings::ImportSteps(const VString& path, const VString& folder, const VString& fileName,
                                        const Selection& selection, const char* installFolder, bool overwrite,
                                        VReportMessageParams& error)
{
    VPathStatus status(path.GetString());
    if (!status.Exists() || status.IsDirectory()) {
        SetError(error, kErrorImportFile, path.GetString());
        Fail(error);
        return false;
    }

    VProfileStoreFactory* settingsFactory = GetXmlStoreFactory(folder);
    if (!settingsFactory) {
        SetError(error, kErrorImportFile, path.GetString());
        Fail(error);
        return false;
    }
    bool configured = false;
    bool filesImported = false;
    {
        VProfileStore settingsStore(1, settingsFactory);
        VProfileKey settingsKey(*settingsStore.GetRootKey(), fileName.GetString(), 0);
        if (settingsKey.GetLastError()->GetCode()) {
            error = *settingsKey.GetLastError();
            Fail(error);
            return false;
        }
        VString refused;
        if (FindRefusedKeyName(settingsKey, refused)) {
            SetError(error, kErrorKeyNameRefused, refused.GetString());
            Fail(error);
            return false;
        }
        VString target, source;
        if (!CheckInstallFolder(settingsKey, path, installFolder, target, source, error)) {
            Fail(error);
            return false;
        }
        filesImported = ImportFiles(selection, path, target, source, overwrite, error);
        if (!filesImported)
            return false;
        configured = ImportConfiguration(selection, settingsKey, target, source, error);
        if (!configured) {
            // A failure without a code of its own is a failure all the same.
            if (!error.GetCode())
                SetError(error, kErrorImportIncomplete, path.GetString(), m_configText.GetString());
            Fail(error);
        }
    }
    if (configured)
        OnImportFinished();
    return filesImported && configured;
}

bool VImportExportSettings::CheckInstallFolder(VProfileKey& settingsKey, const VString& settingsPath,
                                               const char* requested, VString& target, VString& source,
                                               VReportMessageParams& error)
{
    error.Reset(0);
    target.Empty();
    source.Empty();
    bool hasRequest = requested && *requested;
    source = GetSourceInstallFolder(settingsKey);
    if (source.IsEmpty()) {
        if (hasRequest) {
            SetError(error, kErrorNoInstallFolder, settingsPath.GetString());
            return false;
        }
        return true;
    }
    {
        VProfileStore configStore(m_configFactory);
        ReadMainDirectory(configStore, m_configText.GetString(), target);
    }
    if (source == target) {
        if (hasRequest)
            target = requested;
        return true;
    }
    if (hasRequest) {
        target = requested;
        return true;
    }
    SetError(error, kErrorInstallMismatch, settingsPath.GetString());
    return false;
}

bool VImportExportSettings::ImportFiles(const Selection& selection, const VString& settingsPath,
                                        const VString& target, const VString& source, bool overwrite,
                                        VReportMessageParams& error)
{
    KeyNames keyNames;
    GetFilesToImport(selection, keyNames);
    FileInfoList records;
    ReadFileRecords(keyNames, records, settingsPath, error);
    if (error.GetCode()) {
        Fail(error);
        return false;
    }

    for (const FileInfo& record : records) {
        if (!keyNames.Find(record.keyName))
            continue;
        VString path = record.path;
        int length = 0;
        if (!target.IsEmpty() && StartsWithFolderNoCase(path, source, length))
            path = target + path.Mid(length);
        if (!CheckTargetFile(path, record.keyName, GetFileImportFolder(record.keyName, target), overwrite))
            continue;

        const uint8_t* data = record.contents ? record.contents->GetData() : nullptr;
        uint32_t size = record.contents ? record.contents->GetDataLength() : 0;
        bool written = false;
        int code = 0;
        if (record.text) {
            VTextFile file;
            file.SetEncoding(record.encoding);
            file.SetPermissions(VFilePermissions(0600));
            if (!file.Open(path.GetString(), kAccessWrite, kCreateAlways)) {
                Report(kSettingsLevelWarning, kWarnFileCreate, path.GetString(), record.keyName.GetString(),
                       GetSystemErrorText(errno ? errno : EIO).GetString());
                continue;
            }
            VUnicodeString text(reinterpret_cast<const wchar_t*>(data), (int)(size / sizeof(wchar_t)), kStringNormal);
            written = true;
            int start = 0;
            const wchar_t* chars = text.GetString();
            int count = text.GetLength();
            for (int i = 0; i < count && written; i++)
                if (chars[i] == L'\n') {
                    written = file.WriteLine(VUnicodeString(chars + start, i - start, kStringNormal));
                    start = i + 1;
                }
            if (written && start < count)
                written = file.Write(VUnicodeString(chars + start, count - start, kStringNormal));
            code = errno;
            file.Close();
        } else {
            VFile file;
            file.SetPermissions(VFilePermissions(0600));
            if (!file.Open(path.GetString(), kAccessWrite, kCreateAlways)) {
                Report(kSettingsLevelWarning, kWarnFileCreate, path.GetString(), record.keyName.GetString(),
                       GetSystemErrorText(errno ? errno : EIO).GetString());
                continue;
            }
            written = true;
            for (uint32_t done = 0; done < size && written;) {
                int n = 0;
                written = file.Write(data + done, size - done, &n) && n > 0;
                done += (uint32_t)(n > 0 ? n : 0);
            }
            code = errno;
            file.Close();
        }
        if (!written)
            Report(kSettingsLevelWarning, kWarnFileWrite, path.GetString(), record.keyName.GetString(),
                   GetSystemErrorText(code ? code : EIO).GetString());
        OnFileImported(path, record.keyName);
    }
    return true;
}

bool VImportExportSettings::CheckTargetFile(const VString& path, const VString& keyName,
                                            const VString& allowedFolder, bool overwrite)
{
    auto refuse = [&](const char* cause) {
        Report(kSettingsLevelWarning, kWarnFileCreate, path.GetString(), keyName.GetString(), cause);
        return false;
    };

    // The record comes from the settings file: it may only name a file below
    // the allowed folder, reached without ".." and without a link leading
    // out of it.
    VString name, folder;
    SplitPathToFolderAndName(path, folder, name);
    if (path.IsEmpty() || path[0] != '/' || HasParentStep(path) || name.IsEmpty() || name == ".")
        return refuse(kInvalidPathCause);
    VString allowed = allowedFolder;
    VString resolvedAllowed = CanonicalizePath(allowed);
    VString resolvedFolder = folder;
    CanonicalizePath(resolvedFolder);
    if (!IsBelow(CombinePath(resolvedFolder, name), resolvedAllowed))
        return refuse(kInvalidPathCause);
    struct stat own;
    if (lstat(path.GetString(), &own) == 0 && !S_ISREG(own.st_mode))
        return refuse(kInvalidPathCause);

    VPathStatus folderStatus(folder.GetString());
    if (folderStatus.Exists() && !folderStatus.IsDirectory())
        return refuse(kInvalidPathCause);
    if (!folderStatus.Exists()) {
        VFilePermissions permissions(0700);
        GetFolderPermissions(permissions, keyName);
        if (!CreateDirectoryTree(folder, &permissions))
            return refuse(kInvalidPathCause);
        // A link created meanwhile could still lead out.
        VString again = folder;
        CanonicalizePath(again);
        if (!IsBelow(CombinePath(again, name), resolvedAllowed))
            return refuse(kInvalidPathCause);
    }
    if (!overwrite && lstat(path.GetString(), &own) == 0) {
        Report(kSettingsLevelWarning, kWarnFileExists, path.GetString(), keyName.GetString());
        return false;
    }
    return true;
}
