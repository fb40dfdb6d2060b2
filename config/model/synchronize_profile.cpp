/*
 * Holds a synchronize session in memory and moves it to and from the values of one profile key.
 * Tasks, sources and targets are stored as numbered value names such as "Task[0].Source[1].Path",
 * and reading counts upward until a required value is missing. Read, and a Write that succeeds,
 * take a copy of the tasks, the filter and the two flags, against which IsModified compares.
 * GetPaths and SetPaths translate the first task to and from a single direction number, and need
 * EnsureTask or an equivalent to have supplied a task, a source and a target first.
 */
#include "config/model/synchronize_profile.h"

#include <cstring>
#include <string>

#include "config/profile_key.h"
#include "config/profile_key_iterator.h"

namespace {

const char kLastSyncTimeV2[] = "Last Sync Time V2";
const char kLastSyncTime[] = "Last Sync Time";
const char kFilter[] = "Filter";
const char kAutoTransfer[] = "Automatically Transfer Files";
const char kTransferToTemporary[] = "Transfer To Temporary File";

std::string TaskPrefix(size_t task) { return "Task[" + std::to_string(task) + "]"; }
std::string SourcePrefix(size_t task, size_t source)
{
    return TaskPrefix(task) + ".Source[" + std::to_string(source) + "]";
}
std::string TargetPrefix(size_t task, size_t target)
{
    return TaskPrefix(task) + ".Target[" + std::to_string(target) + "]";
}

bool QueryString(VProfileKey& key, const std::string& name, VString& value)
{
    return key.QueryString(name.c_str(), value);
}
bool QueryDword(VProfileKey& key, const std::string& name, DWORD& value)
{
    return key.QueryDword(name.c_str(), value);
}

// The first eight bytes of a binary value as a FILETIME, low word first.
bool QueryFileTime(VProfileKey& key, const char* name, FILETIME& time)
{
    // The first call only asks for the size, the second fetches the bytes. The size is tested
    // again because the second call may set it anew, and the copies below need eight bytes.
    uint32_t size = 0;
    if (!key.QueryBinary(name, nullptr, size) || size < 8)
        return false;
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
    if (!key.QueryBinary(name, bytes.get(), size) || size < 8)
        return false;
    memcpy(&time.dwLowDateTime, bytes.get(), 4);
    memcpy(&time.dwHighDateTime, bytes.get() + 4, 4);
    return true;
}

// Sources (or targets) of one task in index order, until the first
// without its path.
void ReadSources(VProfileKey& key, size_t task, SynchronizeTask& out)
{
    // The path marks the end of the list, so numbers must run without a gap: with Source[0] and
    // Source[2] stored, only the first is read.
    for (size_t i = 0;; ++i) {
        std::string prefix = SourcePrefix(task, i);
        SynchronizeSource source;
        if (!QueryString(key, prefix + ".Path", source.path))
            break;
        QueryString(key, prefix + ".Session", source.session);
        // Set beforehand so that a source without a stored ".Recurse" descends into subfolders;
        // QueryDword's result is not needed.
        DWORD recurse = 1;
        QueryDword(key, prefix + ".Recurse", recurse);
        source.recurse = recurse != 0;
        out.sources.push_back(source);
    }
    for (size_t i = 0;; ++i) {
        std::string prefix = TargetPrefix(task, i);
        SynchronizeTarget target;
        if (!QueryString(key, prefix + ".Path", target.path))
            break;
        QueryString(key, prefix + ".Session", target.session);
        out.targets.push_back(target);
    }
}

}  // namespace

// The values IsModified compares, as taken at the last read or write.
struct SynchronizeProfile::Stored {
    // TakeCopy fills this structure by position, so the order of the fields has to match the order
    // of its initialisers. The name, the last sync time and the command-line values are left out,
    // and changing them does not count as a modification.
    std::vector<SynchronizeTask> tasks;
    VString filter;
    bool autoTransfer;
    bool transferToTemporary;
};

SynchronizeProfile::SynchronizeProfile()
    : lastSyncTime{0, 0}, transferType(-1), existingFileAction(-1), synchronizeType(-1), autoTransfer(false),
      transferToTemporary(true)
{
}

SynchronizeProfile::SynchronizeProfile(const SynchronizeProfile& other) : SynchronizeProfile() { Assign(other); }

SynchronizeProfile& SynchronizeProfile::operator=(const SynchronizeProfile& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

// Defined here rather than in the header because destroying m_stored needs the complete Stored
// type, which the header only declares.
SynchronizeProfile::~SynchronizeProfile() {}

void SynchronizeProfile::Assign(const SynchronizeProfile& other)
{
    name = other.name;
    lastSyncTime = other.lastSyncTime;
    transferType = other.transferType;
    existingFileAction = other.existingFileAction;
    synchronizeType = other.synchronizeType;
    tasks = other.tasks;
    filter = other.filter;
    autoTransfer = other.autoTransfer;
    transferToTemporary = other.transferToTemporary;
    // The copy gets its own Stored, so original and copy give the same answer from IsModified and
    // can then change independently.
    m_stored.reset(other.m_stored ? new Stored(*other.m_stored) : nullptr);
}

bool SynchronizeProfile::operator==(const SynchronizeProfile& other) const
{
    return name == other.name && lastSyncTime.dwLowDateTime == other.lastSyncTime.dwLowDateTime &&
           lastSyncTime.dwHighDateTime == other.lastSyncTime.dwHighDateTime &&
           transferType == other.transferType && existingFileAction == other.existingFileAction &&
           synchronizeType == other.synchronizeType && tasks == other.tasks && filter == other.filter &&
           autoTransfer == other.autoTransfer && transferToTemporary == other.transferToTemporary;
}

void SynchronizeProfile::TakeCopy() { m_stored.reset(new Stored{tasks, filter, autoTransfer, transferToTemporary}); }

bool SynchronizeProfile::IsModified() const
{
    return !m_stored || m_stored->tasks != tasks || m_stored->filter != filter ||
           m_stored->autoTransfer != autoTransfer || m_stored->transferToTemporary != transferToTemporary;
}

bool SynchronizeProfile::Read(VProfileKey& key)
{
    lastSyncTime = FILETIME{0, 0};
    // The V2 value wins. The other name is tried when V2 is missing or too short, and the time
    // stays zero when neither can be read, since QueryFileTime writes only on success.
    if (!QueryFileTime(key, kLastSyncTimeV2, lastSyncTime))
        QueryFileTime(key, kLastSyncTime, lastSyncTime);
    tasks.clear();
    bool complete = true;
    for (size_t i = 0;; ++i) {
        std::string prefix = TaskPrefix(i);
        SynchronizeTask task;
        DWORD type = 0;
        if (!QueryString(key, prefix + ".Name", task.name) || !QueryDword(key, prefix + ".Type", type))
            break;
        // Kept as a signed number without a range check; GetPaths treats a type it does not know
        // as both ways.
        task.type = int32_t(type);
        DWORD master = 0;
        QueryDword(key, prefix + ".MasterOverwrites", master);
        task.masterOverwrites = master != 0;
        ReadSources(key, i, task);
        if (task.sources.empty() || task.targets.empty()) {
            // A task lacking a source or a target is dropped along with those after it. The tasks
            // before it stay in the profile, and the filter and the two flags keep the values they
            // had before the call.
            complete = false;
            break;
        }
        tasks.push_back(task);
    }
    if (complete) {
        filter = VString();
        QueryString(key, kFilter, filter);
        DWORD flag = 0;
        // The two flags have opposite defaults: a missing value turns automatic transfer off, but
        // leaves the temporary file on, as the constructor does.
        autoTransfer = QueryDword(key, kAutoTransfer, flag) && flag != 0;
        flag = 1;
        QueryDword(key, kTransferToTemporary, flag);
        transferToTemporary = flag != 0;
    }
    // Taken after an incomplete read as well, so IsModified is false straight after either
    // outcome.
    TakeCopy();
    return complete;
}

bool SynchronizeProfile::Write(VProfileKey& key)
{
    {
        // The names are collected before the first deletion, so the key does not change under the
        // iterator. The block ends the iterator's life before new values are written.
        VStringArray names;
        VProfileKeyIterator values(key, true);
        VString valueName;
        while (values.NextName(valueName))
            names.Add(valueName);
        for (const VString& old : names)
            key.DeleteValue(old.GetString());
    }
    // The same layout QueryFileTime reads: low word in bytes 0 to 3, high word in bytes 4 to 7.
    // Only the V2 name is written.
    unsigned char time[8];
    memcpy(time, &lastSyncTime.dwLowDateTime, 4);
    memcpy(time + 4, &lastSyncTime.dwHighDateTime, 4);
    bool ok = key.SetBinary(kLastSyncTimeV2, time, sizeof time);
    for (size_t i = 0; i < tasks.size(); ++i) {
        const SynchronizeTask& task = tasks[i];
        std::string prefix = TaskPrefix(i);
        // The &= form still makes the call after a failure, so one value that cannot be set does
        // not keep the rest from being written.
        ok &= key.SetString((prefix + ".Name").c_str(), task.name);
        ok &= key.SetDword((prefix + ".Type").c_str(), DWORD(task.type));
        ok &= key.SetDword((prefix + ".MasterOverwrites").c_str(), task.masterOverwrites ? 1 : 0);
        for (size_t s = 0; s < task.sources.size(); ++s) {
            std::string source = SourcePrefix(i, s);
            ok &= key.SetString((source + ".Session").c_str(), task.sources[s].session);
            ok &= key.SetString((source + ".Path").c_str(), task.sources[s].path);
            ok &= key.SetDword((source + ".Recurse").c_str(), task.sources[s].recurse ? 1 : 0);
        }
        for (size_t t = 0; t < task.targets.size(); ++t) {
            std::string target = TargetPrefix(i, t);
            ok &= key.SetString((target + ".Session").c_str(), task.targets[t].session);
            ok &= key.SetString((target + ".Path").c_str(), task.targets[t].path);
        }
    }
    ok &= key.SetString(kFilter, filter);
    ok &= key.SetDword(kAutoTransfer, autoTransfer ? 1 : 0);
    ok &= key.SetDword(kTransferToTemporary, transferToTemporary ? 1 : 0);
    // After a failure the earlier copy stays, so changes made since then still show as modified.
    if (ok)
        TakeCopy();
    return ok;
}

std::set<std::string> SynchronizeProfile::StoredValueNames() const
{
    // Has to be kept in step with Write: a value added there needs its name here. A profile with
    // one task, one source and one target gives 4 + 3 + 3 + 2 = 12 names.
    std::set<std::string> names = {kLastSyncTimeV2, kFilter, kAutoTransfer, kTransferToTemporary};
    for (size_t i = 0; i < tasks.size(); ++i) {
        for (const char* field : {".Name", ".Type", ".MasterOverwrites"})
            names.insert(TaskPrefix(i) + field);
        for (size_t s = 0; s < tasks[i].sources.size(); ++s)
            for (const char* field : {".Session", ".Path", ".Recurse"})
                names.insert(SourcePrefix(i, s) + field);
        for (size_t t = 0; t < tasks[i].targets.size(); ++t)
            for (const char* field : {".Session", ".Path"})
                names.insert(TargetPrefix(i, t) + field);
    }
    return names;
}

void SynchronizeProfile::EnsureTask(const char* sourcePath, int32_t type)
{
    // Both arguments matter only for parts that are created here. An existing task keeps its type,
    // and an existing source keeps its path.
    if (tasks.empty()) {
        SynchronizeTask task;
        task.name = "Task 1";
        // The default argument -1, like any negative type, gives sources to targets.
        task.type = type >= 0 ? type : kSyncSourcesToTargets;
        tasks.push_back(task);
    }
    SynchronizeTask& first = tasks.front();
    if (first.sources.empty()) {
        SynchronizeSource source;
        source.path = sourcePath ? sourcePath : "";
        source.recurse = true;
        first.sources.push_back(source);
    }
    if (first.targets.empty())
        first.targets.push_back(SynchronizeTarget());
}

void SynchronizeProfile::GetPaths(VString& local, VString& session, VString& remote, bool& recurse,
                                  int& direction) const
{
    const SynchronizeTask& task = tasks.front();
    const SynchronizeSource& source = task.sources.front();
    const SynchronizeTarget& target = task.targets.front();
    recurse = source.recurse;
    // With a type that works both ways, the source is taken as the local side without looking at
    // its session. The result is 5 when the master wins, else 2.
    if (task.type != kSyncSourcesToTargets && task.type != kSyncTargetsToSources) {
        local = source.path;
        session = target.session;
        remote = target.path;
        direction = task.type == kSyncBothWaysMasterWins ? 5 : 2;
        return;
    }
    const bool upward = task.type == kSyncSourcesToTargets;
    if (source.session.IsEmpty()) {
        local = source.path;
        session = target.session;
        remote = target.path;
        // Adding 3 marks the overwriting form of a one-way direction: upload 0 becomes 3 and
        // download 1 becomes 4.
        direction = upward ? (task.masterOverwrites ? 3 : 0) : (task.masterOverwrites ? 4 : 1);
    } else {
        // The source is the remote side: the directions turn round.
        local = target.path;
        session = source.session;
        remote = source.path;
        // Copying from a remote source to the target is a download: type 0 gives 1, or 4 with
        // masterOverwrites.
        direction = upward ? (task.masterOverwrites ? 4 : 1) : (task.masterOverwrites ? 3 : 0);
    }
}

void SynchronizeProfile::SetPaths(const char* local, const char* session, const char* remote, bool recurse,
                                  int direction)
{
    SynchronizeTask& task = tasks.front();
    SynchronizeSource& source = task.sources.front();
    SynchronizeTarget& target = task.targets.front();
    source.recurse = recurse;
    // The inverse of GetPaths for 0 to 5. Other numbers are stored as both ways and read back as
    // 2.
    switch (direction) {
    case 0:
    case 3: task.type = kSyncSourcesToTargets; break;
    case 1:
    case 4: task.type = kSyncTargetsToSources; break;
    case 5: task.type = kSyncBothWaysMasterWins; break;
    default: task.type = kSyncBothWays; break;
    }
    // The source always becomes the local side. A task whose source was remote is thereby turned
    // round: type 0 with masterOverwrites reads as 4, and storing 4 makes it type 1 with the
    // session on the target, which reads as 4 again.
    source.session = "";
    source.path = local ? local : "";
    target.session = session ? session : "";
    target.path = remote ? remote : "";
    // Direction 5 sets the flag too, although GetPaths recognises that case by the type alone.
    task.masterOverwrites = direction == 3 || direction == 4 || direction == 5;
}

const char* GetSynchronizeDirectionName(int index)
{
    // The position in this array is the direction number used by GetPaths and SetPaths, so the
    // entries cannot be reordered on their own. The bound 6 below has to follow the array's size.
    static const char* const kNames[] = {"Upload only",  "Download only", "Mirror both (union)",
                                         "Mirror local", "Mirror remote", "Master both"};
    return index >= 0 && index < 6 ? kNames[index] : nullptr;
}

bool IsValidSynchronizeName(const VString& name)
{
    const char* text = name.GetString();
    if (strlen(text) != size_t(name.GetLength()))
        return false;   // an embedded NUL
    // Trimming serves only the test for emptiness: a name of blanks is refused, while one with
    // blanks around it is accepted and not altered.
    VString trimmed(name);
    trimmed.TrimLeft();
    trimmed.TrimRight();
    if (trimmed.IsEmpty() || name == "." || name == "..")
        return false;
    return strpbrk(text, "/\\\r\n") == nullptr;
}

SynchronizeConfig::SynchronizeConfig(const char* name, VProfileKey* key) : m_complete(true)
{
    if (key)
        m_complete = profile.Read(*key);
    // The name is not among the values of the key, so it is set from the argument whether or not a
    // key was read.
    SetName(name);
}
