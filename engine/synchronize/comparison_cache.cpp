/*
 * Keeps a tree that pairs the entries of a source and a target with the state last recorded for
 * them, so that changes can be told apart. Comparison::Create makes the root and, for type 3,
 * opens a database; Prepare fills the root's two sides, loads the recorded children and checks
 * that the database belongs to the same two paths. Items take new listings through
 * SetSourceAttributes and SetTargetAttributes, and EndRescan settles what vanished. UpdateSnapshot
 * writes back through StoreItem and DeleteItem, which BeginBatch and EndBatch can group. Items
 * hold raw pointers to their parent and Comparison, so both must outlive them.
 */
#include "engine/synchronize/comparison_cache.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/model/session_database.h"
#include "config/model/synchronize_profile.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "engine/os/local_os.h"
#include "engine/session/session.h"
#include "engine/session/session_cache.h"
#include "foundation/files/paths.h"
#include "foundation/files/vfile.h"
#include "foundation/time/time_functions.h"

namespace {

// kNotFound, kConfigNotFound and kNoMoreFiles are compared with codes the database calls report
// and steer the control flow, so they must match those calls' values. The other codes are only
// reported to the caller.
const uint32_t kNotFound = 2;
const uint32_t kInvalidLocalPath = 0xE13D007A;
const uint32_t kNoItemAttributes = 0xE13D007C;
const uint32_t kMovedConflicted = 0x613D007D;
const uint32_t kUnresolvedConflict = 0xE13D003F;
const uint32_t kMoveFailed = 0xE13D007E;
const uint32_t kCreateFolderFailed = 0xE13D007F;
const uint32_t kPathsDiffer = 0xE13D0058;
const uint32_t kConfigNotFound = 0xE13D0057;
const uint32_t kNoMoreFiles = 0xE10C0002;
const char kConflictFolder[] = ".blrd";

void Fail(VReportMessageParams* errors, uint32_t code)
{
    if (errors)
        errors->Reset(code);
}

bool HasWildcard(const VString& text)
{
    return strpbrk(text.GetString(), "*?") != nullptr;
}

// The times a side's modification time stands for, from `start` for
// `length` ticks: a listed date the whole of that day (its start already
// in the listing's zone), else the time cut to the given whole seconds.
struct TimeSpan {
    uint64_t start;
    uint64_t length;
};

TimeSpan SpanOf(const FileAttributes* entry, uint32_t seconds)
{
    uint64_t time = *entry->GetModificationTime();
    // A listed date is not cut to a unit: its start is taken as it stands and the span runs 86400
    // seconds from there.
    if (entry->IsDateOnly())
        return {time, kFileTimeTicksPerSecond * 86400};
    // With seconds = 2, a time of 7 s becomes start 6 s and length 2 s, so it stands for 6 s up to
    // but not including 8 s.
    uint64_t unit = kFileTimeTicksPerSecond * seconds;
    return {time - time % unit, unit};
}

}  // namespace

// Names that differ only in case count as the same key, so a lookup by name yields candidates;
// NamesEqual then decides by the rules of each side's system.
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// ComparisonItem

ComparisonItem::ComparisonItem(Comparison* comparison, ComparisonItem* parent)
    : m_comparison(comparison), m_parent(parent)
{
}

ComparisonItem::~ComparisonItem()
{
    // Children first, then the attribute references with the members.
    m_names.clear();
    m_children.clear();
}

// The source wins when both sides hold an entry. The pointer is borrowed: the item keeps its
// reference, and callers must not release it.
FileAttributes* ComparisonItem::GetCurrentAttributes() const
{
    return m_source ? m_source.Get() : m_target.Get();
}

FileAttributes* ComparisonItem::GetPreviousAttributes() const
{
    return m_previousSource ? m_previousSource.Get() : m_previousTarget.Get();
}

// Falls back from the current entries to the previous ones and last to the snapshot, so an item
// that vanished from both sides still has a name and a kind. Null means the item holds no
// attributes at all.
FileAttributes* ComparisonItem::GetAnyAttributes() const
{
    if (FileAttributes* current = GetCurrentAttributes())
        return current;
    if (FileAttributes* previous = GetPreviousAttributes())
        return previous;
    return m_snapshot.Get();
}

FileAttributes* ComparisonItem::GetSideAttributes(int side) const
{
    switch (side) {
    case kSideSnapshot:
        return m_snapshot.Get();
    case kSideSource:
        return m_source.Get();
    case kSideTarget:
        return m_target.Get();
    default:
        return nullptr;
    }
}

// The return value says whether the kind is known; on false, folder is left as the caller set it.
bool ComparisonItem::IsFolder(bool& folder) const
{
    FileAttributes* any = GetAnyAttributes();
    if (!any)
        return false;
    folder = any->IsDirectory();
    return true;
}

// True if at least one side is new (1) and the other is new or seen before (0). A side at -1 rules
// it out: source 1 with target -1 is not new here.
bool ComparisonItem::IsNew() const
{
    return (m_sourceState == 1 && (m_targetState == 0 || m_targetState == 1)) ||
           (m_sourceState == 0 && m_targetState == 1);
}

// Held attributes alone are not proof: a side whose state is -1 keeps its old entry until
// EndRescan retires it, so the states are tested as well.
bool ComparisonItem::SeenOnBothSides() const
{
    return m_source && m_target && m_sourceState != -1 && m_targetState != -1;
}

bool ComparisonItem::SetSnapshotTime(uint64_t time)
{
    if (!m_snapshot)
        return false;
    // Zero means no time is known: the snapshot keeps its old time and the call still succeeds.
    if (time != 0)
        m_snapshot->SetModificationTime(time);
    return true;
}

bool ComparisonItem::GetName(VString& name) const
{
    FileAttributes* any = GetAnyAttributes();
    if (!any)
        return false;
    name = any->GetName();
    // With PGP names on, an entry listed with a PGP extension goes by its base name, so it pairs
    // with the plain file on the other side. IndexChild and NamesEqual both rely on this form.
    if (m_comparison && m_comparison->GetPgpNames()) {
        VString base, extension;
        if (StripPgpExtension(name, base, extension))
            name = base;
    }
    return true;
}

bool ComparisonItem::NamesEqual(const char* name) const
{
    VString own;
    if (!GetName(own) || !m_comparison)
        return false;
    // A match under either side's rules is enough, so one side that ignores case makes two
    // spellings equal for the pair. A side without an adapter falls back to an exact comparison.
    for (int side = 0; side < 2; ++side) {
        VUnknownPointer<IOperatingSystem> os(m_comparison->GetAdapter(side));
        if (os ? os->PathsEqual(own.GetString(), name, false) : own == name)
            return true;
    }
    return false;
}

bool ComparisonItem::GetSourcePath(VString& out) const
{
    // The previous entry stands in once the source is retired, so the path of a vanished or moved
    // file can still be given.
    FileAttributes* entry = m_source ? m_source.Get() : m_previousSource.Get();
    if (!entry || !m_comparison)
        return false;
    out = m_comparison->JoinPath(0, entry->GetParentPath(), entry->GetName());
    return true;
}

bool ComparisonItem::GetTargetPath(VString& out) const
{
    FileAttributes* entry = m_target ? m_target.Get() : m_previousTarget.Get();
    if (!entry || !m_comparison)
        return false;
    out = m_comparison->JoinPath(1, entry->GetParentPath(), entry->GetName());
    return true;
}

bool ComparisonItem::GetPath(VString& rootPath, VString& path) const
{
    if (!m_comparison)
        return false;
    if (m_source || m_previousSource) {
        rootPath = m_comparison->GetSourcePath();
        return GetSourcePath(path);
    }
    if (m_target || m_previousTarget) {
        rootPath = m_comparison->GetTargetPath();
        return GetTargetPath(path);
    }
    return false;
}

// Builds the names from the item upwards, inserting at the front so that the outermost comes
// first; the root itself is left out. These are the raw entry names, with any PGP extension kept.
// On false, names may already hold the lower part of the path.
bool ComparisonItem::GetRelativePathNames(std::vector<VString>& names) const
{
    names.clear();
    for (const ComparisonItem* item = this; item && !item->IsRoot(); item = item->m_parent) {
        FileAttributes* any = item->GetAnyAttributes();
        if (!any)
            return false;
        names.insert(names.begin(), VString(any->GetName()));
    }
    return true;
}

ComparisonItem* ComparisonItem::FindChild(const char* name, int kind) const
{
    auto range = m_names.equal_range(name ? name : "");
    for (auto it = range.first; it != range.second; ++it) {
        ComparisonItem* child = it->second;
        // Kind 0 accepts anything, 2 only folders, and any other value only non-folders. A child
        // of unknown kind is passed over unless kind is 0.
        if (kind != 0) {
            bool folder = false;
            if (!child->IsFolder(folder) || folder != (kind == 2))
                continue;
        }
        if (child->NamesEqual(name))
            return child;
    }
    return nullptr;
}

// Walks down one name at a time; all but the last must be folders, and only the last obeys kind.
// parent receives the item in which the last lookup took place: for a, b, c with b missing, the
// result is null and parent is a, not the folder that would hold c. With no names the result is
// this item and parent is null.
ComparisonItem* ComparisonItem::FindPath(const std::vector<VString>& names, int kind, ComparisonItem** parent)
{
    ComparisonItem* current = this;
    if (parent)
        *parent = nullptr;
    for (size_t i = 0; i < names.size() && current; ++i) {
        if (parent)
            *parent = current;
        current = current->FindChild(names[i].GetString(), i + 1 == names.size() ? kind : 2);
    }
    return current;
}

ComparisonItem* ComparisonItem::FindByPath(int side, const char* path, int kind, ComparisonItem** parent)
{
    std::vector<VString> names;
    VString rest(path ? path : "");
    VUnknownPointer<IOperatingSystem> os(m_comparison ? m_comparison->GetAdapter(side ? 1 : 0) : nullptr);
    // Takes the path apart from its end, since only the side's adapter knows its separators. For
    // "a/b" it first puts b in front, then goes on with "a".
    while (!rest.IsEmpty() && os) {
        VString folder, name;
        if (!os->SplitPath(rest.GetString(), folder, name) || name.IsEmpty()) {
            // What can't be split further is the first name, except "/", which stands for the
            // starting item and adds no name.
            if (rest != "/")
                names.insert(names.begin(), rest);
            break;
        }
        names.insert(names.begin(), name);
        VString stripped;
        os->StripTrailingSeparator(folder.GetString(), stripped);
        // Stops when splitting makes no more progress, since the loop would otherwise never end.
        if (stripped == rest)
            break;
        rest = stripped;
    }
    return FindPath(names, kind, parent);
}

// The key is the name at this moment and is not updated later. A child without attributes gets no
// key: it stays in the child list but can't be found by name.
void ComparisonItem::IndexChild(ComparisonItem* child)
{
    VString name;
    if (child->GetName(name))
        m_names.emplace(name.GetString(), child);
}

// The item takes its own references, so the caller keeps its own. The returned pointer is borrowed
// and is good until RemoveChild, RemoveAllChildren or the end of this item.
ComparisonItem* ComparisonItem::AddChild(FileAttributes* snapshot, FileAttributes* source, FileAttributes* target)
{
    auto child = std::make_unique<ComparisonItem>(m_comparison, this);
    child->m_snapshot = AddRefPointer(snapshot);
    child->m_source = AddRefPointer(source);
    child->m_target = AddRefPointer(target);
    // Without a snapshot the entry was not known before, so the sides that are given count as new
    // (1).
    if (!snapshot) {
        if (source)
            child->m_sourceState = 1;
        if (target)
            child->m_targetState = 1;
    }
    ComparisonItem* raw = child.get();
    m_children.push_back(std::move(child));
    // Must come after the attributes are set, because the key is read from them.
    IndexChild(raw);
    return raw;
}

// Moves the reference from current to previous, replacing an older previous entry. With no current
// entry nothing happens, so retiring twice does not lose the previous one.
void ComparisonItem::RetireSource()
{
    if (!m_source)
        return;
    m_previousSource = VUnknownPointer<FileAttributes>(m_source.Detach());
}

void ComparisonItem::RetireTarget()
{
    if (!m_target)
        return;
    m_previousTarget = VUnknownPointer<FileAttributes>(m_target.Detach());
}

// Drops both current entries without keeping them as previous; the side states stay as they are.
void ComparisonItem::ClearSides()
{
    m_source.Reset();
    m_target.Reset();
}

void ComparisonItem::SetSourceAttributes(FileAttributes* attributes)
{
    // Read before RetireSource, which empties m_source; afterwards each entry would look new. The
    // state becomes 0 for an entry that replaces another and 1 for one where the side held
    // nothing.
    bool wasSet = m_source.Get() != nullptr;
    RetireSource();
    m_source = AddRefPointer(attributes);
    m_sourceState = wasSet ? 0 : 1;
}

void ComparisonItem::SetTargetAttributes(FileAttributes* attributes)
{
    bool wasSet = m_target.Get() != nullptr;
    RetireTarget();
    m_target = AddRefPointer(attributes);
    m_targetState = wasSet ? 0 : 1;
}

// Ends a rescan of this item: hands out and clears the changed mark, then retires sides that were
// not seen again (state -1). The result is 2 when both sides are gone and 1 when, for example, the
// entry is new on both. Source 0 with target -1 gives 0, and the target entry moves to previous.
int ComparisonItem::EndRescan(uint32_t flags, bool& changed)
{
    changed = m_changed;
    m_changed = false;
    state = 0;
    // With bit 1 set only the marks are reset: vanished sides stay current and no verdict is
    // formed.
    if (flags & 1)
        return 0;
    if (m_sourceState == 1) {
        if (m_targetState == 1)
            return 1;
        if (!m_target)
            return m_targetState == -1 ? 1 : 0;
    } else {
        // Retiring comes before the next test, which looks for an empty source: a source that has
        // just vanished beside a new target then gives 1.
        if (m_source && m_sourceState == -1)
            RetireSource();
        if (!m_source && m_sourceState == -1 && m_targetState == 1)
            return 1;
    }
    if (m_targetState == -1)
        RetireTarget();
    return m_sourceState == -1 && m_targetState == -1 ? 2 : 0;
}

bool ComparisonItem::UpdateSnapshot(int side, VReportMessageParams* errors)
{
    if (!m_comparison)
        return false;
    if (side == -1) {
        // The record is deleted while the snapshot is still held, because BuildEntryPath may have
        // nothing else to take the item's name from. The snapshot is dropped even if the deletion
        // fails.
        bool ok = m_comparison->DeleteItem(this, errors);
        m_snapshot.Reset();
        return ok;
    }
    // The old snapshot goes first, so a side without readable attributes leaves the item with no
    // snapshot and the database untouched.
    m_snapshot.Reset();
    FileAttributes* current = side == 0 ? m_source.Get() : m_target.Get();
    VFindData data;
    if (!current || !current->GetFindData(data)) {
        Fail(errors, kNoItemAttributes);
        return false;
    }
    // A new object made from the find data, not a shared reference: SetSnapshotTime can then
    // change the snapshot's time without altering the side's entry.
    m_snapshot = VUnknownPointer<FileAttributes>(new FileAttributes(data));
    return m_comparison->StoreItem(this, errors);
}

// Renames the local file into a .blrd subfolder of its own folder, so that the other side's
// version can take its place. The target is chosen when its session id is 0, else the source.
// message is filled on success too, so callers must go by the return value.
bool ComparisonItem::MoveConflictedFile(VReportMessageParams* message)
{
    bool useTarget = m_comparison && m_comparison->GetTargetSessionId() == 0;
    FileAttributes* entry = useTarget ? m_target.Get() : m_source.Get();
    auto fail = [&](const char* from, const char* to, const char* why) {
        if (message) {
            message->Reset(kMoveFailed);
            message->AddArgument(from);
            message->AddArgument(to);
            message->AddArgument(why);
        }
        return false;
    };
    if (!entry)
        return fail("", "", GetMessageText(kEngineBadParameter).c_str());
    VString folder = entry->GetParentPath();
    // Between two servers there is no local copy to set aside: the source's
    // path names nothing on this machine, or something else.
    if (!useTarget && m_comparison && m_comparison->GetSourceSessionId() != 0) {
        if (message) {
            message->Reset(kUnresolvedConflict);
            message->AddArgument(m_comparison->JoinPath(0, folder.GetString(), entry->GetName()).GetString());
        }
        return false;
    }
    VString full = m_comparison->JoinPath(useTarget ? 1 : 0, folder.GetString(), entry->GetName());
    VString hidden = m_comparison->JoinPath(useTarget ? 1 : 0, folder.GetString(), kConflictFolder);
    VString moved = m_comparison->JoinPath(useTarget ? 1 : 0, hidden.GetString(), entry->GetName());
    if (!CreateDirectoryTree(hidden)) {
        // Saved at once, because building the message may run calls that change errno.
        int error = errno;
        VReportMessageParams inner(kCreateFolderFailed);
        inner.AddArgument(hidden.GetString());
        inner.AddArgument(GetSystemErrorText(error).GetString());
        return fail(full.GetString(), moved.GetString(), inner.GetTextNoNewline());
    }
    // On POSIX systems rename replaces a file of the same name that is already in the subfolder,
    // and it fails across file systems.
    if (rename(full.GetString(), moved.GetString()) != 0)
        return fail(full.GetString(), moved.GetString(), GetSystemErrorText(errno).GetString());
    // The side no longer has this file, but its entry lives on as previous, so the item keeps its
    // name and path. The snapshot is dropped in memory only; the database is not touched here.
    if (useTarget)
        RetireTarget();
    else
        RetireSource();
    m_snapshot.Reset();
    if (message) {
        message->Reset(kMovedConflicted);
        message->AddArgument(full.GetString());
        message->AddArgument(moved.GetString());
    }
    return true;
}

// Destroys the child and its whole subtree, so pointers into it become invalid. True means it was
// found both in the name index and in the child list.
bool ComparisonItem::RemoveChild(ComparisonItem* child)
{
    bool inMap = false;
    // Searched by pointer, not by name, since several children can be candidates for one name and
    // the key may be older than the child's present name. The index entry goes before the child it
    // points to.
    for (auto it = m_names.begin(); it != m_names.end(); ++it) {
        if (it->second == child) {
            m_names.erase(it);
            inMap = true;
            break;
        }
    }
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() == child) {
            m_children.erase(it);
            return inMap;
        }
    }
    return false;
}

void ComparisonItem::RemoveAllChildren()
{
    m_names.clear();
    m_children.clear();
}

// Answers with bits: 2 for equal times, 0x10 if a is later, 0x20 if b is later, 0x40 if b is
// larger, 0x80 if a is larger. Equal times with a larger a give 0x82. Zero means an entry is
// missing, so it must not be read as equal.
uint32_t ComparisonItem::CompareSides(int a, int b) const
{
    FileAttributes* first = GetSideAttributes(a);
    if (!first)
        return 0;
    if (first->IsDirectory())
        return 2;
    FileAttributes* second = GetSideAttributes(b);
    if (!second)
        return 0;
    uint32_t precision = m_comparison ? m_comparison->GetTimePrecision() : 1;
    TimeSpan t1 = SpanOf(first, precision), t2 = SpanOf(second, precision);
    // Two half-open spans overlap when each starts before the other ends. At a precision of 2 s, 6
    // s and 7 s both give 6 to 8 and are equal, while 7 s and 8 s give 6 to 8 and 8 to 10, which
    // only touch, so the second is later.
    bool overlap = t1.start < t2.start + t2.length && t2.start < t1.start + t1.length;
    uint32_t flags = overlap ? 2 : (t1.start > t2.start ? 0x10 : 0x20);
    // A size set on the item itself replaces the listed one when it is not zero, but only for the
    // source as a and the target as b.
    uint64_t s1 = a == kSideSource && sourceSize ? sourceSize : first->GetSize();
    uint64_t s2 = b == kSideTarget && targetSize ? targetSize : second->GetSize();
    if (s2 > s1)
        flags |= 0x40;
    else if (s1 > s2)
        flags |= 0x80;
    return flags;
}

bool ComparisonItem::HasChangedSinceSnapshot(int side) const
{
    // Zero means that the snapshot or the side has no entry, which counts as a change.
    uint32_t own = CompareSides(kSideSnapshot, side);
    if (own == 0 || (own & 0x3F) != 2)
        return true;
    // A folder is unchanged only if nothing below it changed; the search stops at the first
    // difference.
    for (const auto& child : m_children)
        if (child->HasChangedSinceSnapshot(side))
            return true;
    return false;
}

// Comparison

Comparison::Comparison() {}

Comparison::~Comparison()
{
    // An open batch has to be ended while the database is still open, so this precedes Close.
    EndBatch();
    m_root.reset();
    if (m_database)
        m_database->Close();
}

bool GetSnapshotFilePath(const char* synchronizeName, VString& path)
{
    VString name(synchronizeName ? synchronizeName : "");
    // The name becomes part of a file path, so "." and ".." are refused along with names the
    // validity check rejects.
    if (name.IsEmpty() || !IsValidSynchronizeName(name) || name == "." || name == "..")
        return false;
    IApp* app = GetApp();
    VString folder;
    bool portable = false;
    if (!app || !app->GetConfigurationFolder(folder, portable) || folder.IsEmpty())
        return false;
    path = folder + "/" + SessionDatabase::GetSynchronizeKeyPath(name.GetString()) + ".db";
    return true;
}

// Returns a new object that the caller owns, or null with errors filled if given. Only type 3 gets
// a database; for the others m_database stays empty, and storing, deleting and loading succeed
// without doing anything.
Comparison* Comparison::Create(uint32_t sourceSession, uint32_t targetSession, uint32_t type, bool masterOverwrites,
                               uint32_t taskIndex, uint32_t sourceIndex, uint32_t targetIndex,
                               const char* sourcePath, const char* targetPath, const char* synchronizeName,
                               VReportMessageParams* errors)
{
    std::unique_ptr<Comparison> made(new Comparison);
    made->m_sourceSession = sourceSession;
    made->m_targetSession = targetSession;
    made->m_type = type;
    made->m_masterOverwrites = masterOverwrites;
    made->m_taskIndex = taskIndex;
    made->m_sourceIndex = sourceIndex;
    made->m_targetIndex = targetIndex;
    made->m_sourcePath = sourcePath ? sourcePath : "";
    made->m_targetPath = targetPath ? targetPath : "";
    made->m_root = std::make_unique<ComparisonItem>(made.get(), nullptr);
    if (type != 3)
        return made.release();
    VString file;
    // Type 3 takes a single pair of paths, so all three indexes must be zero, and it needs a name
    // from which the database file can be derived.
    if (taskIndex != 0 || sourceIndex != 0 || targetIndex != 0 || !GetSnapshotFilePath(synchronizeName, file)) {
        Fail(errors, kEngineBadParameter);
        return nullptr;
    }
    // The folder may not exist yet on a fresh configuration.
    VString folder = file.Left(file.ReverseFind('/'));
    VFilePermissions owner(0700);
    CreateDirectoryTree(folder, &owner);
    made->m_database = std::make_unique<DatabaseFileSystem>();
    if (!made->m_database->Open(file.GetString(), errors))
        return nullptr;
    return made.release();
}

// Returns a pointer with an added reference that the caller must release, which the callers here
// do by putting it into a VUnknownPointer. Null means that the session or its system can't be
// found; that is not remembered, so a later call tries again.
IOperatingSystem* Comparison::GetAdapter(int side) const
{
    // Made once per side: every name lookup asks for them.
    VUnknownPointer<IOperatingSystem>& held = m_adapters[side == 0 ? 0 : 1];
    if (!held) {
        uint32_t id = side == 0 ? m_sourceSession : m_targetSession;
        if (id == 0) {
            held = VUnknownPointer<IOperatingSystem>(new LocalOS);
        } else {
            VUnknownPointer<Session> session(GetSessionCache()->Find(id));
            if (!session || !session->GetOperatingSystem())
                return nullptr;
            held = AddRefPointer<IOperatingSystem>(session->GetOperatingSystem());
        }
    }
    held->AddRef();
    return held.Get();
}

// Both sides join with "/", and a separator is added only where needed: "/a" and "b" give "/a/b",
// "/" and "b" give "/b", an empty folder gives "b". An empty name returns the folder unchanged.
VString Comparison::JoinPath(int, const char* folder, const char* name) const
{
    VString out(folder ? folder : "");
    if (!name || !*name)
        return out;
    if (!out.IsEmpty() && out[out.GetLength() - 1] != '/')
        out += '/';
    out += VString(name);
    return out;
}

bool Comparison::RootAttributes(int side, const char* path, VUnknownPointer<FileAttributes>& out,
                                VReportMessageParams* errors)
{
    uint32_t id = side == 0 ? m_sourceSession : m_targetSession;
    if (id == 0) {
        VUnknownPointer<LocalOS> os(new LocalOS);
        out = os->CreateEntryForPath(path);
        if (!out) {
            if (errors) {
                errors->Reset(kInvalidLocalPath);
                errors->AddArgument(path);
            }
            return false;
        }
        return true;
    }
    // Nothing is read from the server: the walk finds out what it is.
    VString folder, name;
    VString text(path ? path : "");
    size_t length = text.GetLength();
    // Trailing slashes are cut but a lone "/" stays: "/home/x/" becomes "/home/x", which then
    // splits into folder "/home" and name "x".
    while (length > 1 && text[length - 1] == '/')
        --length;
    text = text.Left(int(length));
    int slash = text.ReverseFind('/');
    if (slash < 0) {
        name = text;
    } else {
        folder = slash == 0 ? VString("/") : text.Left(slash);
        name = text.Mid(slash + 1);
    }
    // Reached for "/", whose part after the slash is empty: the root becomes an entry named "/"
    // without a parent.
    if (name.IsEmpty()) {
        name = text;
        folder.Empty();
    }
    out = VUnknownPointer<FileAttributes>(new FileAttributes);
    out->SetName(name.GetString());
    out->SetParentPath(folder.GetString(), -1);
    out->SetAttributeBits(FileAttributes::kFolder);
    out->SetMode(S_IFDIR);
    return true;
}

// The first successful pass sets up the root and loads the recorded tree; later calls go straight
// to the path check. A caller refused with kPathsDiffer can therefore call again with
// resetOnMismatch set, and only the check and the clearing are done.
bool Comparison::Prepare(bool resetOnMismatch, VReportMessageParams* errors)
{
    if (!m_loaded) {
        VString folder, last;
        VString path = m_sourcePath;
        int slash = path.ReverseFind('/');
        last = slash < 0 ? path : path.Mid(slash + 1);
        folder = slash < 0 ? VString() : (slash == 0 ? VString("/") : path.Left(slash));
        VUnknownPointer<FileAttributes> source, target;
        bool ok;
        if (!HasWildcard(last)) {
            ok = RootAttributes(0, m_sourcePath.GetString(), source, errors);
            m_masked = false;
        } else {
            ok = RootAttributes(0, folder.GetString(), source, errors);
            m_masked = true;
            m_mask = last;
        }
        if (!ok)
            return false;
        m_root->SetSourceAttributes(source);
        if (!RootAttributes(1, m_targetPath.GetString(), target, errors))
            return false;
        m_root->SetTargetAttributes(target);
        // Needs the root's attributes, since BuildEntryPath starts each database path with them.
        if (!LoadSnapshot(m_root.get(), errors))
            return false;
        m_loaded = true;
    }
    if (!m_database)
        return true;
    VString storedSource, storedTarget;
    VReportMessageParams read(0);
    if (m_database->GetPaths(storedSource, storedTarget, &read)) {
        if (storedSource == m_sourcePath && storedTarget == m_targetPath)
            return true;
        if (!resetOnMismatch) {
            Fail(errors, kPathsDiffer);
            return false;
        }
        // The records describe another pair of paths. They were already loaded above, so the
        // children and the root's snapshot must go as well, or old state would be compared with
        // the new paths.
        if (!m_database->Clear(errors))
            return false;
        m_root->RemoveAllChildren();
        // After clearing, and also when no paths were recorded yet (kConfigNotFound), control
        // reaches SetPaths, which ties the database to the present pair.
        m_root->m_snapshot.Reset();
    } else if (read.GetCode() != kConfigNotFound) {
        if (errors)
            errors->CopyFrom(&read);
        return false;
    }
    return m_database->SetPaths(m_sourcePath.GetString(), m_targetPath.GetString(), errors);
}

// Collects the find data from the root down to the item. One ancestor without attributes makes the
// whole path fail, and path may then hold just its lower part.
bool Comparison::BuildEntryPath(ComparisonItem* item, EntryPath& path, VReportMessageParams* errors)
{
    path.clear();
    for (ComparisonItem* at = item; at; at = at->GetParent()) {
        FileAttributes* any = at->GetAnyAttributes();
        VFindData data;
        if (!any || !any->GetFindData(data)) {
            Fail(errors, kNoItemAttributes);
            return false;
        }
        path.insert(path.begin(), data);
    }
    return true;
}

bool Comparison::LoadSnapshot(ComparisonItem* item, VReportMessageParams* errors)
{
    if (!m_database)
        return true;
    EntryPath path;
    if (!BuildEntryPath(item, path, errors))
        return false;
    VReportMessageParams local(0);
    int handle = m_database->OpenEnumeration(path, &local);
    if (handle == -1) {
        // Nothing recorded for this folder yet, as on a first run, is not an error.
        if (local.GetCode() == kNotFound)
            return true;
        if (errors)
            errors->CopyFrom(&local);
        return false;
    }
    VFindData entry;
    // The temporary pointer gives up its reference after the call; AddChild has taken its own by
    // then.
    while (m_database->ReadNext(handle, entry, &local))
        item->AddChild(VUnknownPointer<FileAttributes>(new FileAttributes(entry)), nullptr, nullptr);
    // Closed before going into subfolders, so one enumeration is open at a time however deep the
    // tree is. Passing null keeps the code in local, which is tested next.
    m_database->CloseEnumeration(handle, nullptr);
    // ReadNext returns false both at the end and on failure; only kNoMoreFiles means that the list
    // is complete.
    if (local.GetCode() != kNoMoreFiles) {
        if (errors)
            errors->CopyFrom(&local);
        return false;
    }
    for (size_t i = 0; i < item->GetChildCount(); ++i) {
        ComparisonItem* child = item->GetChild(i);
        bool folder = false;
        if (child->IsFolder(folder) && folder && !LoadSnapshot(child, errors))
            return false;
    }
    return true;
}

bool Comparison::StoreItem(ComparisonItem* item, VReportMessageParams* errors)
{
    if (!m_database)
        return true;
    EntryPath path;
    return BuildEntryPath(item, path, errors) && m_database->StorePath(path, errors);
}

bool Comparison::DeleteItem(ComparisonItem* item, VReportMessageParams* errors)
{
    if (!m_database)
        return true;
    EntryPath path;
    return BuildEntryPath(item, path, errors) && m_database->DeletePath(path, errors);
}

// Batches don't nest: a second call while one is open does nothing, and the first EndBatch ends
// it. If the database can't begin one, m_batch stays false and EndBatch has nothing to do.
void Comparison::BeginBatch()
{
    if (m_database && !m_batch)
        m_batch = m_database->BeginBatch(nullptr);
}

void Comparison::EndBatch()
{
    if (m_database && m_batch) {
        m_batch = false;
        m_database->EndBatch(nullptr);
    }
}

// ComparisonCache

bool ComparisonCache::AddComparison(uint32_t sourceSession, uint32_t targetSession, uint32_t type,
                                    bool masterOverwrites, uint32_t taskIndex, uint32_t sourceIndex,
                                    uint32_t targetIndex, const char* sourcePath, const char* targetPath,
                                    const char* synchronizeName, Comparison** out, VReportMessageParams* errors)
{
    // Cleared first, so the caller never sees a stale pointer after a failure. On success it
    // receives the same object the cache's list holds, so the caller must not delete it.
    if (out)
        *out = nullptr;
    Comparison* made = Comparison::Create(sourceSession, targetSession, type, masterOverwrites, taskIndex,
                                          sourceIndex, targetIndex, sourcePath, targetPath, synchronizeName, errors);
    if (!made)
        return false;
    m_comparisons.emplace_back(made);
    if (out)
        *out = made;
    return true;
}
