#include "config/ini_backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "config/config_file_lock.h"
#include "config/folder_utils.h"
#include "config/ini_value_line.h"
#include "foundation/files/directory.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_router.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/files/text_file.h"
#include "foundation/files/vfile.h"

namespace {

const char* const kPersonalNames[] = {
    "Username",
    "Password",
    "Password V2",
    "Login Script V2",
    "Login Script V3",
    "Session Password Saved",
    "Local Shell Command Pre-connect",
    "Local Shell Command Pre-connect V2",
    "Account",
    "Account V2",
    "Monitor Username",
    "Monitor Password",
    "Monitor Password V2",
    "Normal Font v2",
    "Narrow Font v2",
    "Use Narrow Font",
    "SCP Shell Password",
    "SCP Shell Password V2",
    "PGP Upload Command",
    "PGP Upload Command V2",
    "PGP Download Command",
    "PGP Download Command V2",
};
const int kPersonalNameCount = sizeof kPersonalNames / sizeof kPersonalNames[0];

const char kIniSuffix[] = ".ini";

void ReportWriteFailure(const VString& path, int error)
{
    ReportMessageCode(kIniReportTopic, kErrorIniFileWrite, path.GetString(), GetSystemErrorText(error).GetString());
}

// A folder mode for a file mode: search rights wherever reading is allowed.
VFilePermissions FolderPermissions(const VFilePermissions* filePermissions)
{
    if (!filePermissions)
        return VFilePermissions(0700);
    VFilePermissions folder(*filePermissions);
    int32_t mode = filePermissions->GetMode() & 0777;
    folder.SetMode(mode | (mode & 0444) >> 2 | 0700);
    return folder;
}

bool PathExists(const VString& path)
{
    return VPathStatus(path.GetString()).Exists();
}

bool EndsWithIni(const VString& name)
{
    int length = name.GetLength();
    const int suffix = (int)sizeof kIniSuffix - 1;
    return length > suffix && strcmp(name.GetString() + length - suffix, kIniSuffix) == 0;
}

}  // namespace

// The value table of one key.
class VIniFileKey::Map {
public:
    struct Element {
        VString name;
        VIniFileData* value = nullptr;
    };

    Map()
    {
        m_ordinary.SetCapacity(200);
        m_personal.SetCapacity(200);
        for (const VString& name : PersonalDataValueNames()) {
            Element element;
            element.name = name;
            m_personal.Add(element);
        }
    }

    ~Map()
    {
        for (Element& element : m_personal)
            delete element.value;
        for (Element& element : m_ordinary)
            delete element.value;
    }

    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    // The name's element, appended to the ordinary array when create asks
    // for it and the name is new.
    Element* Lookup(const char* name, bool create)
    {
        int personal = FindPersonalDataValueName(name);
        if (personal >= 0)
            return &m_personal[(unsigned)personal];
        for (Element& element : m_ordinary)
            if (element.name == name)
                return &element;
        if (!create)
            return nullptr;
        Element element;
        element.name = name;
        return &m_ordinary[m_ordinary.Add(element)];
    }

    // Replaces the value held under the name (takes the new one).
    void Put(const char* name, VIniFileData* value)
    {
        Element* element = Lookup(name, true);
        delete element->value;
        element->value = value;
    }

    bool HasPersonalValue() const
    {
        for (const Element& element : m_personal)
            if (element.value)
                return true;
        return false;
    }

    VArray<Element>& Personal() { return m_personal; }
    VArray<Element>& Ordinary() { return m_ordinary; }

private:
    VArray<Element> m_ordinary;
    VArray<Element> m_personal;
};

class VIniFileKey::Iterator : public VProfilePrivateKeyIterator {
public:
    // Over the values: the key is loaded and its names taken now.
    Iterator(VIniFileKey* key, bool values) : m_key(key), m_values(values)
    {
        if (values)
            CollectValues();
        else
            CollectSubKeys();
        m_position = m_entries.begin();
    }

    bool NextName(VString& name) override
    {
        int kind = 0;
        return Next(name, kind);
    }

    bool Next(VString& name, int& kind) override
    {
        while (m_position != m_entries.end()) {
            const VString& candidate = m_position->first;
            int entryKind = m_position->second;
            ++m_position;
            // Values deleted since the walk began are passed over.
            if (m_values && !m_key->Find(candidate.GetString()))
                continue;
            name = candidate;
            kind = entryKind;
            return true;
        }
        return false;
    }

private:
    void CollectValues()
    {
        m_key->Load();
        for (Map::Element& element : m_key->m_table->Personal())
            if (element.value)
                m_entries[element.name] = element.value->GetType();
        for (Map::Element& element : m_key->m_table->Ordinary())
            if (element.value)
                m_entries[element.name] = element.value->GetType();
    }

    void CollectSubKeys()
    {
        VDirectoryReader reader;
        if (reader.Open(m_key->m_folder.GetString()) != 0)
            return;
        VString entry;
        while (reader.Next(entry)) {
            if (entry == "." || entry == "..")
                continue;
            int kind;
            VString name = entry;
            if (reader.IsDirectory()) {
                kind = kProfileIniFolder;
            } else if (EndsWithIni(entry)) {
                kind = reader.IsDanglingLink() ? kProfileIniBrokenLink : kProfileIniFile;
                name = entry.Left(entry.GetLength() - (int)(sizeof kIniSuffix - 1));
            } else {
                continue;
            }
            auto found = m_entries.find(name);
            if (found == m_entries.end())
                m_entries[name] = kind;
            else if (found->second != kind)
                found->second = kProfileIniFolderAndFile;
        }
    }

    VIniFileKey* m_key;
    bool m_values;
    std::map<VString, int> m_entries;   // byte order, a prefix first
    std::map<VString, int>::iterator m_position;
};

const VArray<VString>& PersonalDataValueNames()
{
    static const VArray<VString>* names = [] {
        VArray<VString>* list = new VArray<VString>();
        for (int i = 0; i < kPersonalNameCount; i++)
            list->Add(VString(kPersonalNames[i]));
        return list;
    }();
    return *names;
}

int FindPersonalDataValueName(const char* name)
{
    for (int i = 0; i < kPersonalNameCount; i++)
        if (strcmp(name, kPersonalNames[i]) == 0)
            return i;
    return -1;
}

VIniFileStoreFactory::VIniFileStoreFactory(const VString& mainFolder, const VString& personalFolder)
    : m_mainFolder(mainFolder), m_personalFolder(personalFolder)
{
}

void VIniFileStoreFactory::SetFolders(const VString& mainFolder, const VString& personalFolder)
{
    m_mainFolder = mainFolder;
    m_personalFolder = personalFolder;
}

VProfilePrivateStore* VIniFileStoreFactory::CreateStore()
{
    return new VIniFileStore(m_mainFolder, m_personalFolder);
}

VIniFileStore::VIniFileStore(const VString& mainFolder, const VString& personalFolder)
    : m_mainFolder(mainFolder), m_personalFolder(personalFolder)
{
}

VProfilePrivateKey* VIniFileStore::CreateRootKey(int flags)
{
    return new VIniFileKey(m_mainFolder, m_personalFolder, flags != 0, nullptr, 0);
}

VIniFileKey::VIniFileKey(const VString& folder, const VString& personalFolder, bool readOnly,
                         const VFilePermissions* permissions, unsigned flags)
    : m_folder(folder),
      m_personalFolder(personalFolder),
      m_table(nullptr),
      m_dirty(false),
      m_readOnly(readOnly),
      m_fileStatus(nullptr),
      m_lastError(0),
      m_permissions(permissions ? new VFilePermissions(*permissions) : nullptr),
      m_mainStoppedAt(0),
      m_personalStoppedAt(0)
{
    if (m_personalFolder.CompareNoCase(m_folder) == 0)
        m_personalFolder.Empty();
    if (flags & kProfileKeyCreate) {
        VFilePermissions folders = FolderPermissions(m_permissions);
        if (!CreateDirectoryTree(m_folder, &folders) ||
            (!m_personalFolder.IsEmpty() && !CreateDirectoryTree(m_personalFolder, &folders)))
            m_lastError = MakeReportMessage((uint32_t)errno);
    }
}

VIniFileKey::~VIniFileKey()
{
    if (!m_readOnly)
        WriteFiles();
    delete m_table;
    delete m_fileStatus;
    delete m_permissions;
}

void VIniFileKey::CreateTable()
{
    if (!m_table)
        m_table = new Map();
}

void VIniFileKey::Load()
{
    if (m_table)
        return;
    CreateTable();
    ReadFile(m_folder + kIniSuffix, false);
    if (!m_personalFolder.IsEmpty())
        ReadFile(m_personalFolder + kIniSuffix, true);
    m_dirty = false;
}

void VIniFileKey::ReadFile(const VString& path, bool personal)
{
    int& stoppedAt = personal ? m_personalStoppedAt : m_mainStoppedAt;
    stoppedAt = 0;
    if (personal)
        m_personalReadPath = path;
    VTextFile file;
    file.SetShareMode(kConfigFileShareAll);
    // The fill that looks for a byte-order mark is done under a shared lock.
    file.SetLocking(true);
    bool locked = false;
    if (!OpenConfigFileLocked(file, path, false, locked))
        return;
    file.SetLocking(false);
    VIniValueReader reader(file);
    VString name;
    VIniFileData* value = nullptr;
    while (reader.Next(name, value)) {
        if (name.IsEmpty())
            delete value;
        else
            m_table->Put(name.GetString(), value);
    }
    if (!reader.AtEnd())
        stoppedAt = reader.GetLineNumber();
    UnlockConfigFile(file, locked);
}

const VIniFileData* VIniFileKey::Find(const char* name)
{
    Load();
    Map::Element* element = m_table->Lookup(name, false);
    return element ? element->value : nullptr;
}

bool VIniFileKey::Refuse(const char* name)
{
    m_lastError = VReportMessageParams(kErrorIniValueRefused);
    m_lastError.AddArgument(name);
    ReportMessage(kIniReportTopic, m_lastError);
    return false;
}

bool VIniFileKey::Store(const char* name, VIniFileData* value)
{
    m_table->Put(name, value);
    m_dirty = true;
    return true;
}

bool VIniFileKey::QueryDword(const char* name, DWORD& value)
{
    if (!m_table && strcmp(name, "Is Session") == 0) {
        // Walking the session tree asks this of every entry: answer from
        // the file's existence without reading it.
        if (!m_fileStatus)
            m_fileStatus = new VPathStatus((m_folder + kIniSuffix).GetString());
        if (m_fileStatus->Exists() && !m_fileStatus->IsDirectory()) {
            value = 1;
            return true;
        }
    }
    const VIniFileData* data = Find(name);
    uint32_t number = 0;
    if (!data || !data->GetDword(number))
        return false;
    value = number;
    return true;
}

bool VIniFileKey::QueryString(const char* name, VString& value)
{
    const VIniFileData* data = Find(name);
    return data && data->GetString(value);
}

bool VIniFileKey::QueryBinary(const char* name, void* buffer, uint32_t& size)
{
    const VIniFileData* data = Find(name);
    return data && data->GetBinary(buffer, size);
}

bool VIniFileKey::QueryMultiString(const char* name, VStringArray& value)
{
    const VIniFileData* data = Find(name);
    return data && data->GetMultiString(value);
}

bool VIniFileKey::SetDword(const char* name, DWORD value)
{
    if (!CheckIniName(name))
        return Refuse(name);
    Load();
    return Store(name, new VIniFileDataDword(value));
}

bool VIniFileKey::SetString(const char* name, const VString& value)
{
    if (!CheckIniName(name) || !CheckIniText(value))
        return Refuse(name);
    Load();
    return Store(name, new VIniFileDataString(value));
}

bool VIniFileKey::SetBinary(const char* name, const void* data, uint32_t size)
{
    if (!CheckIniName(name))
        return Refuse(name);
    Load();
    return Store(name, data ? new VIniFileDataBinary(data, size) : new VIniFileDataBinary(size));
}

bool VIniFileKey::SetMultiString(const char* name, const VStringArray& value)
{
    if (!CheckIniName(name) || !CheckIniList(value))
        return Refuse(name);
    Load();
    return Store(name, new VIniFileDataStringSz(value));
}

bool VIniFileKey::DeleteValue(const char* name)
{
    Load();
    Map::Element* element = m_table->Lookup(name, false);
    if (element) {
        delete element->value;
        element->value = nullptr;
    }
    m_dirty = true;
    return true;
}

bool VIniFileKey::DeleteSubKey(const char* name)
{
    bool ok = true;
    auto removeTree = [&ok](const VString& base) {
        VPathStatus folder(base.GetString());
        if (folder.Exists() && !RemoveDirectoryTree(base))
            ok = false;
        VString file = base + kIniSuffix;
        if (!DeleteFile(file.GetString()) && errno != ENOENT)
            ok = false;
    };
    removeTree(CombinePath(m_folder, VString(name)));
    if (!m_personalFolder.IsEmpty())
        removeTree(CombinePath(m_personalFolder, VString(name)));
    return ok;
}

bool VIniFileKey::SubKeyExists(const char* name)
{
    VString base = CombinePath(m_folder, VString(name));
    if (VPathStatus(base.GetString()).IsDirectory())
        return true;
    VPathStatus file((base + kIniSuffix).GetString());
    return file.Exists() && !file.IsDirectory();
}

bool VIniFileKey::HasReadOnlyFile()
{
    struct stat status;
    VString file = m_folder + ".ini";
    return stat(file.GetString(), &status) == 0 && !(status.st_mode & S_IWUSR);
}

void VIniFileKey::Flush()
{
    CreateTable();
    ReadFile(m_folder + kIniSuffix, false);
    if (!m_personalFolder.IsEmpty())
        ReadFile(m_personalFolder + kIniSuffix, true);
    else
        m_personalStoppedAt = 0;
    m_dirty = true;
    WriteFiles();
    m_dirty = false;
}

void VIniFileKey::MergePersonalData(const char* path)
{
    CreateTable();
    VString personal = VString(path) + kIniSuffix;
    ReadFile(m_folder + kIniSuffix, false);
    ReadFile(personal, true);
    m_personalFolder.Empty();
    m_dirty = true;
    bool written = WriteFiles();
    m_dirty = false;
    if (written)
        DeleteFile(personal.GetString());
}

VProfilePrivateKey* VIniFileKey::OpenSubKey(const char* name, const VFilePermissions* permissions,
                                            unsigned flags)
{
    VString sub(name);
    VString personal;
    if (!m_personalFolder.IsEmpty())
        personal = CombinePath(m_personalFolder, sub);
    return new VIniFileKey(CombinePath(m_folder, sub), personal, m_readOnly, permissions, flags);
}

VProfilePrivateKeyIterator* VIniFileKey::CreateIterator(bool values)
{
    return new Iterator(this, values);
}

void RemoveStaleTemporaryFiles(const VString& folder, const VString& name)
{
    VDirectoryReader reader;
    if (reader.Open(folder.GetString()) != 0)
        return;
    // The names VFile::CreateTempFile gives: the prefix, then hex digits.
    VString prefix = name + ".";
    VString entry;
    while (reader.Next(entry)) {
        int length = entry.GetLength();
        if (length <= prefix.GetLength() || strncmp(entry.GetString(), prefix.GetString(),
                                                    (size_t)prefix.GetLength()) != 0)
            continue;
        bool number = true;
        for (int i = prefix.GetLength(); i < length && number; i++)
            number = (entry[i] >= '0' && entry[i] <= '9') || (entry[i] >= 'A' && entry[i] <= 'F');
        if (!number)
            continue;
        VString path;
        path.FormatMessage("%1/%2", folder.GetString(), entry.GetString());
        struct stat status;
        if (lstat(path.GetString(), &status) == 0 && S_ISREG(status.st_mode))
            DeleteFile(path.GetString());
    }
}

namespace {

thread_local int t_unflushedWrites = 0;

// The files this process found absent or empty when it first wrote them.
std::set<std::string>& MadeHere()
{
    static std::set<std::string>* paths = new std::set<std::string>;
    return *paths;
}

VCriticalSection& MadeHereLock()
{
    static VCriticalSection* lock = new VCriticalSection;
    return *lock;
}

void NoteMadeByThisProcess(const VString& path)
{
    ScopedLock guard(&MadeHereLock());
    MadeHere().insert(path.GetString());
}

bool MadeByThisProcess(const VString& path)
{
    ScopedLock guard(&MadeHereLock());
    return MadeHere().count(path.GetString()) != 0;
}

// One file being replaced: its lock on the old file, and the temporary file
// that takes its place.
struct Replacement {
    VString path;
    VFile lock;
    bool open = false;
    bool locked = false;
    bool lockFailed = false;
    bool existed = false;
    struct stat status;
    VTextFile temp;
    VString tempPath;
    bool failed = false;
    int error = 0;

    // Opens (creating when absent) and locks the file, creating its folder
    // when the first open fails.
    bool Open(const VFilePermissions& folderPermissions)
    {
        existed = PathExists(path);
        lock.SetShareMode(kConfigFileShareAll);
        if (!OpenConfigFileLocked(lock, path, true, locked, &lockFailed)) {
            VString parent = GetParentFolder(path);
            if (lockFailed || !CreateDirectoryTree(parent, &folderPermissions) ||
                !OpenConfigFileLocked(lock, path, true, locked, &lockFailed)) {
                error = errno ? errno : EIO;
                return false;
            }
        }
        open = true;
        if (!lock.GetStatus(status))
            existed = false;
        if (!existed || status.st_size == 0)
            NoteMadeByThisProcess(path);
        return true;
    }

    // The temporary file beside the target, with the mode the target keeps.
    bool Begin(const VFilePermissions* permissions, bool secret)
    {
        int32_t mode = permissions ? permissions->GetMode() : 0600;
        bool exact = false;
        if (!permissions && existed) {
            mode = (int32_t)(status.st_mode & 07777);
            exact = true;
        }
        if (secret && (mode & 077)) {
            mode &= ~077;
            exact = true;
        }
        VString name;
        VString folder;
        SplitPathToFolderAndName(path, folder, name);
        if (folder.IsEmpty())
            folder = ".";
        RemoveStaleTemporaryFiles(folder, name);
        temp.SetShareMode(kConfigFileShareAll);
        temp.SetEncoding(kTextEncodingLocale);
        temp.SetPermissions(VFilePermissions(mode));
        if (!temp.CreateTempFile(folder.GetString(), (name + ".").GetString(), 0, tempPath))
            return Fail();
        if (exact && fchmod(temp.GetDescriptor(), (mode_t)mode) != 0)
            return Fail();
        if (permissions && (permissions->GetOwner() != (uid_t)-1 || permissions->GetGroup() != (gid_t)-1) &&
            fchown(temp.GetDescriptor(), permissions->GetOwner(), permissions->GetGroup()) != 0)
            return Fail();
        return true;
    }

    bool Fail()
    {
        if (!failed)
            error = errno ? errno : EIO;
        failed = true;
        return false;
    }

    // Renames the finished temporary file over the target.
    bool Finish()
    {
        if (!temp.IsOpen())
            return !failed;
        // A file that would come back byte for byte, with its mode and owner,
        // stays as it is: the flush to the disk would wait for everything
        // else the disk has still to write.
        if (!failed && existed && Unchanged()) {
            Discard();
            return true;
        }
        // The flush waits for everything else the disk has still to write.
        bool flush = t_unflushedWrites == 0 || !MadeByThisProcess(path);
        if (!failed && flush && fsync(temp.GetDescriptor()) != 0)
            Fail();
        if (!failed && !RenameFile(tempPath.GetString(), path.GetString()))
            Fail();
        temp.Close();
        if (failed)
            DeleteFile(tempPath.GetString());
        return !failed;
    }

    bool Unchanged()
    {
        struct stat written;
        if (fstat(temp.GetDescriptor(), &written) != 0 || written.st_size != status.st_size ||
            (written.st_mode & 07777) != (status.st_mode & 07777) || written.st_uid != status.st_uid ||
            written.st_gid != status.st_gid)
            return false;
        int fresh = ::open(tempPath.GetString(), O_RDONLY | O_CLOEXEC);
        if (fresh < 0)
            return false;
        bool same = SameBytes(lock.GetDescriptor(), fresh, written.st_size);
        ::close(fresh);
        return same;
    }

    static bool SameBytes(int a, int b, off_t size)
    {
        char left[8192], right[8192];
        for (off_t at = 0; at < size;) {
            size_t want = size_t(std::min<off_t>(off_t(sizeof left), size - at));
            ssize_t x = pread(a, left, want, at);
            ssize_t y = pread(b, right, want, at);
            if (x <= 0 || x != y || memcmp(left, right, size_t(x)) != 0)
                return false;
            at += x;
        }
        return true;
    }

    // Throws the temporary file away; the old file stays as it was.
    void Discard()
    {
        if (!temp.IsOpen())
            return;
        temp.Close();
        DeleteFile(tempPath.GetString());
    }

    void Release()
    {
        if (open)
            UnlockConfigFile(lock, locked);
        open = false;
    }
};

// Removes a file under its lock, so that a reader never sees it vanish
// half-way; a file that is not there is removed already.
bool RemoveLocked(const VString& path)
{
    if (!PathExists(path))
        return true;
    VFile file;
    file.SetShareMode(kConfigFileShareAll);
    bool locked = false;
    if (!OpenConfigFileLocked(file, path, true, locked))
        return false;
    bool removed = DeleteFile(path.GetString());
    int error = errno;
    UnlockConfigFile(file, locked);
    errno = error;
    return removed;
}

}  // namespace

IniUnflushedWrites::IniUnflushedWrites(bool active) : m_active(active)
{
    if (m_active)
        ++t_unflushedWrites;
}

IniUnflushedWrites::~IniUnflushedWrites()
{
    if (m_active)
        --t_unflushedWrites;
}

bool VIniFileKey::WriteFiles()
{
    if (!m_table || !m_dirty)
        return true;
    if (m_readOnly)
        return false;

    VString mainPath = m_folder + kIniSuffix;
    // Writing what was read of a file that stopped early would drop the
    // lines that were never read.
    if (m_mainStoppedAt || m_personalStoppedAt) {
        VString line;
        if (m_mainStoppedAt) {
            line.FormatMessage("%1!d!", m_mainStoppedAt);
            ReportMessageCode(kIniReportTopic, kErrorIniFileNotRewritten, mainPath.GetString(),
                              line.GetString());
        }
        if (m_personalStoppedAt) {
            line.FormatMessage("%1!d!", m_personalStoppedAt);
            ReportMessageCode(kIniReportTopic, kErrorIniFileNotRewritten,
                              m_personalReadPath.GetString(), line.GetString());
        }
        return false;
    }

    VFilePermissions folders = FolderPermissions(m_permissions);
    bool personalWanted = !m_personalFolder.IsEmpty() && m_table->HasPersonalValue();

    Replacement main;
    main.path = mainPath;
    bool mainOpen = main.Open(folders);
    bool ok = mainOpen;
    bool proceed = true;
    if (!mainOpen) {
        ReportWriteFailure(mainPath, main.error);
        proceed = !main.lockFailed;
    }

    Replacement personal;
    bool personalOpen = false;
    if (personalWanted && proceed) {
        personal.path = m_personalFolder + kIniSuffix;
        personalOpen = personal.Open(folders);
        // A personal file that cannot be opened at all sends its values to
        // the main file; one that cannot be locked fails the write.
        if (!personalOpen && personal.lockFailed) {
            ReportWriteFailure(personal.path, personal.error);
            ok = proceed = false;
        }
    }

    auto route = [&](const Map::Element& element) -> Replacement* {
        if (personalOpen && FindPersonalDataValueName(element.name.GetString()) >= 0)
            return &personal;
        return mainOpen ? &main : nullptr;
    };

    if (proceed) {
        // A file that will hold personal values gets no access for others.
        bool mainSecret = false;
        for (Map::Element& element : m_table->Personal())
            if (element.value && route(element) == &main)
                mainSecret = true;
        if (mainOpen && !main.Begin(m_permissions, mainSecret))
            proceed = false;
        if (proceed && personalOpen && !personal.Begin(m_permissions, true))
            proceed = false;
    }

    if (proceed) {
        // Lists after every other value; personal names first, in their order.
        for (int pass = 0; pass < 2 && proceed; pass++) {
            for (VArray<Map::Element>* array : {&m_table->Personal(), &m_table->Ordinary()}) {
                for (Map::Element& element : *array) {
                    if (!element.value)
                        continue;
                    bool list = element.value->GetType() == kProfileMultiString;
                    if (list != (pass == 1))
                        continue;
                    Replacement* target = route(element);
                    if (!target)
                        continue;
                    if (!element.value->WriteLines(target->temp, element.name)) {
                        target->Fail();
                        proceed = false;
                        break;
                    }
                }
                if (!proceed)
                    break;
            }
        }
    }

    if (proceed) {
        if (mainOpen && !main.Finish())
            proceed = false;
        if (proceed && personalOpen && !personal.Finish())
            proceed = false;
    }
    if (!proceed) {
        // Nothing half done: every file keeps what it held.
        for (Replacement* r : {&main, &personal}) {
            if (r->failed)
                ReportWriteFailure(r->path, r->error);
            r->Discard();
        }
        ok = false;
    }
    // The last personal value is gone: an old personal file must not bring
    // it back at the next read.
    if (ok && !m_personalFolder.IsEmpty() && !personalWanted) {
        VString path = m_personalFolder + kIniSuffix;
        if (!RemoveLocked(path)) {
            ReportWriteFailure(path, errno);
            ok = false;
        }
    }
    main.Release();
    personal.Release();
    return ok;
}
