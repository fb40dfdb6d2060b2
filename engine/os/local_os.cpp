/*
 * Gives the engine its view of the machine's own disk: path text handling, entries filled from the
 * disk, folder listings and deletion. An entry is a parent path plus a name, and the methods that
 * take an entry to the disk first join the two through GetFullPath. Path joining and splitting
 * work on text alone and never touch the disk, while RefreshEntry and CreateEntryForPath read real
 * attributes. A listing runs through a LocalDirectoryState in a fixed order: OpenDirectory,
 * ReadDirectoryEntries, CloseDirectory, as ListDirectory does.
 */
#include "engine/os/local_os.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/folder_utils.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "filesystems/listing/file_system_parser.h"
#include "foundation/files/paths.h"
#include "foundation/files/vfile.h"
#include "foundation/reports/message_box.h"
#include "foundation/reports/report_router.h"
#include "foundation/time/time_zone.h"

namespace {

const uint32_t kOpenFolderFailed = 0xE13D008C;
const uint32_t kConfirmDeleteOne = 0x613D008D;
const uint32_t kConfirmDeleteMany = 0x613D008E;
const int32_t kTopicShown = 100;

// Falls back to the text as given when the path cannot be resolved, so a comparison still has
// something to work on. Null becomes an empty string.
VString Resolved(const char* path)
{
    VString real;
    VReportMessageParams errors;
    if (path && *path && GetFullPath(VString(path), real, errors) && !real.IsEmpty())
        return real;
    return VString(path ? path : "");
}

VString SystemErrorText(int error)
{
    VReportMessageParams message{uint32_t(error)};
    return VString(message.GetOneLineTextTrimmed());
}

// Removes one local entry: a link itself, a real folder with everything in
// it, anything else as a file. 0 or the error number.
int DeleteLocalPath(const VString& path)
{
    // lstat describes the link itself. With stat, a link to a folder would look like a folder and
    // take the RemoveDirectoryTree branch.
    struct stat own;
    if (lstat(path.GetString(), &own) != 0)
        return errno;
    bool ok = S_ISDIR(own.st_mode) ? RemoveDirectoryTree(path) : DeleteFile(path.GetString());
    // EIO stands in when errno is zero, because a returned 0 would tell the caller that the entry
    // is gone.
    return ok ? 0 : (errno ? errno : EIO);
}

}  // namespace

// Joins as a shell would: "/a" and "b" give "/a/b", "/" and "b" give "/b", and an absolute
// component replaces the base, so "/a" and "/b" give "/b". A null or empty component leaves the
// base alone. "." and ".." are not folded. The answer is true in every case.
bool AppendLocalPath(VString& base, const char* component)
{
    if (component == nullptr || *component == '\0')
        return true;
    if (!base.IsEmpty() && component[0] != '/') {
        // "/" and "a/" already end with the separator.
        if (base[base.GetLength() - 1] != '/')
            base += '/';
        base += VString(component);
    } else {
        base = component;
    }
    return true;
}

// The parser is built from m_zone, so m_zone has to be declared ahead of m_parser in the class:
// members are initialised in declaration order.
LocalOS::LocalOS() : m_zone(new VTimeZoneI()), m_parser(CreateFileSystemParser(kParserUnix, 1, L'/', m_zone)) {}

LocalOS::~LocalOS() {}

void LocalOS::MakeValidFileName(VString& name)
{
    name = VString(ReplaceCharsWithUnderscore(VUnicodeString(name), VUnicodeString(L"/")));
}

bool LocalOS::AppendPath(VString& base, const char* component, bool)
{
    return AppendLocalPath(base, component);
}

// An empty path means the base itself and an absolute one ignores the base. The only failure is a
// relative path without a base, which leaves the result empty.
bool LocalOS::ResolvePath(const char* path, const char* base, VString& out)
{
    path = path ? path : "";
    base = base ? base : "";
    if (*path == '\0') {
        out = base;
        return true;
    }
    if (*path == '/') {
        out = path;
        return true;
    }
    if (*base == '\0') {
        out.Empty();
        return false;
    }
    out = base;
    return AppendLocalPath(out, path);
}

// Null and empty count as absolute too, so true does not promise a leading slash.
bool LocalOS::IsAbsolutePath(const char* path)
{
    return path == nullptr || *path == '\0' || *path == '/';
}

// Parent "/a" with name "b" is answered directly. A parent such as "/", or a name holding a slash,
// goes the long way: join first, then split the result. A null entry empties both results and
// gives false.
bool LocalOS::SplitEntryPath(const FileAttributes* entry, VString& folder, VString& name)
{
    // A plain name in a folder not ending in '/': the joined path would split
    // back into just these two.
    const char* parent = entry ? entry->GetParentPath() : nullptr;
    const char* own = entry ? entry->GetName() : nullptr;
    if (parent && own && *parent && *own && parent[strlen(parent) - 1] != '/' && !strchr(own, '/')) {
        folder = parent;
        name = own;
        return true;
    }
    VString full;
    if (!GetFullPath(entry, full)) {
        folder.Empty();
        name.Empty();
        return false;
    }
    return SplitPath(full.GetString(), folder, name);
}

// "/a/b//" is split as "/a/b". The root has no name part, so it gives folder "/", an empty name
// and false; callers that need a name must handle that case themselves.
bool LocalOS::SplitPath(const char* path, VString& folder, VString& name)
{
    VString copy(path ? path : "");
    if (copy == "/") {
        folder = "/";
        name.Empty();
        return false;
    }
    // The length test keeps the last character, so "//" ends as "/" and not as an empty path.
    while (copy.GetLength() > 1 && copy[copy.GetLength() - 1] == '/')
        copy = copy.Left(copy.GetLength() - 1);
    SplitPathToFolderAndName(copy, folder, name);
    return SplitResult(copy, folder, name);
}

// Takes off one slash at most: "/a/" becomes "/a", "/a//" becomes "/a/", and "/" stays.
void LocalOS::StripTrailingSeparator(const char* path, VString& out)
{
    out = path ? path : "";
    if (out.GetLength() > 1 && out[out.GetLength() - 1] == '/')
        out = out.Left(out.GetLength() - 1);
}

// A name that starts with '/' replaces the parent, which is how an entry named "/" yields "/"
// whatever its parent says.
bool LocalOS::GetFullPath(const FileAttributes* entry, VString& out)
{
    out.Empty();
    if (entry == nullptr)
        return false;
    out = entry->GetParentPath();
    return AppendLocalPath(out, entry->GetName());
}

bool LocalOS::GetRootEntry(const char*, FileAttributes** out)
{
    *out = nullptr;
    VUnknownPointer<FileAttributes> root;
    int result = ParserGetRootEntry(m_parser, "/", root.Receive());
    // The order matters: RefreshEntry reads the entry, so it may run only once the parser has
    // succeeded.
    if (result < 0 || !RefreshEntry(root))
        return false;
    *out = root.Detach();
    return true;
}

void LocalOS::FormatPermissions(const FileAttributes* entry, VString& out)
{
    out.Empty();
    if (entry)
        FormatUnixPermissions(entry->GetMode(), &out);
}

bool LocalOS::ComparePaths(const char* a, const char* b, bool resolve, bool* isPrefix)
{
    if (!resolve)
        return CompareTexts(a, b, true, isPrefix);
    VString ra = Resolved(a), rb = Resolved(b);
    return CompareTexts(ra.GetString(), rb.GetString(), true, isPrefix);
}

// Null when the path is null or its data cannot be read. SplitPath's answer is not needed here:
// for "/" it is false, but the folder it leaves, "/", is still used as the parent.
FileAttributes* LocalOS::CreateEntryForPath(const char* path)
{
    VFindData data;
    if (path == nullptr || !GetFindDataForPath(path, data, false))
        return nullptr;
    FileAttributes* entry = new FileAttributes(data);
    VString folder, name;
    SplitPath(path, folder, name);
    entry->SetParentPath(folder.GetString(), -1);
    return entry;
}

FileAttributes* LocalOS::CreateParentEntry(const FileAttributes* entry)
{
    if (entry == nullptr || *entry->GetParentPath() == '\0')
        return nullptr;
    VString parent(entry->GetParentPath());
    if (parent.GetLength() > 1 && parent[parent.GetLength() - 1] == '/')
        parent = parent.Left(parent.GetLength() - 1);
    VString folder, name;
    // For a child directly under "/", the split finds no name. Empty folder plus name "/" makes
    // GetFullPath return "/" for the new entry.
    if (!SplitPath(parent.GetString(), folder, name)) {
        folder.Empty();
        name = parent;
    }
    // Starts as a copy of the child, so whatever is not set below still describes the child until
    // the entry is refreshed.
    FileAttributes* made = new FileAttributes(*entry);
    made->SetParentPath(folder.GetString(), -1);
    made->SetName(name.GetString());
    made->SetAttributeBits(FileAttributes::kFolder);
    return made;
}

// Swaps in a new object and leaves the old one unchanged, so other holders of the old entry keep
// its old values. On failure the pointer is untouched.
bool LocalOS::RefreshEntry(VUnknownPointer<FileAttributes>& entry)
{
    VString full;
    VFindData data;
    if (!GetFullPath(entry, full) || !GetFindDataForPath(full.GetString(), data, false))
        return false;
    FileAttributes* fresh = new FileAttributes(data);
    fresh->SetParentPath(entry->GetParentPath(), -1);
    // The root's status names no component.
    if (*fresh->GetName() == '\0' || full == "/")
        fresh->SetName(entry->GetName());
    // Comes last because the parent path and name above are read from the old entry, which this
    // assignment may release.
    entry = fresh;
    return true;
}

bool LocalOS::GetPathChain(const FileAttributes* entry, EntryList& out)
{
    out.clear();
    VString full;
    if (!GetFullPath(entry, full))
        return false;
    VArray<FileAttributes*> chain;
    bool ok = ParserSplitPath(m_parser, full.GetString(), chain);
    // Parts are taken over before the result is tested, so those made ahead of a failure have a
    // holder. After a false answer the list may therefore be partly filled or only partly
    // refreshed.
    for (FileAttributes* part : chain)
        out.push_back(VUnknownPointer<FileAttributes>(part));
    if (!ok)
        return false;
    for (VUnknownPointer<FileAttributes>& part : out)
        if (!RefreshEntry(part))
            return false;
    return true;
}

// Stops at the first sub-folder found. False also covers a folder that cannot be opened.
bool LocalOS::HasSubfolders(const FileAttributes* entry)
{
    VString full;
    if (!GetFullPath(entry, full))
        return false;
    VDirectoryReader reader;
    if (reader.Open(full.GetString()) != 0)
        return false;
    VString name;
    while (reader.Next(name))
        if (name != "." && name != ".." && reader.IsDirectory())
            return true;
    return false;
}

// Returns 0 or the error number, after telling the user: in a box when there is a parent window,
// otherwise through the report router. The path stays in the state because ReadDirectoryEntries
// gives it to each entry as its parent.
int LocalOS::OpenDirectory(const FileAttributes* entry, bool foldersOnly, void* parentWindow,
                           LocalDirectoryState& state)
{
    state.path.Empty();
    if (entry)
        GetFullPath(entry, state.path);
    state.foldersOnly = foldersOnly;
    state.reader.reset(new VDirectoryReader());
    int error = state.reader->Open(state.path.GetString());
    if (error == 0)
        return 0;
    // Without a reader, ReadDirectoryEntries adds nothing, so a state that failed to open can
    // still be passed on.
    state.reader.reset();
    VReportMessageParams message(kOpenFolderFailed);
    message.AddArgument(state.path.GetString());
    message.AddArgument(SystemErrorText(error).GetString());
    if (parentWindow)
        VMessageBoxNoParent(message.GetText(), kMessageBoxWarning, "");
    else
        ReportMessage(kTopicShown, message);
    return error;
}

// Appends to the list without clearing it, and reads on until the reader has no more names.
void LocalOS::ReadDirectoryEntries(LocalDirectoryState& state, EntryList& out)
{
    if (!state.reader)
        return;
    VString name;
    while (state.reader->Next(name)) {
        if (state.foldersOnly && !state.reader->IsDirectory())
            continue;
        const struct stat& status = state.reader->GetEntryStat();
        struct stat64 full;
        // Only the fields copied below carry data; the rest of the structure must read as zero and
        // not as stack leftovers.
        memset(&full, 0, sizeof full);
        full.st_mode = status.st_mode;
        full.st_size = status.st_size;
        full.st_atim = status.st_atim;
        full.st_mtim = status.st_mtim;
        full.st_uid = status.st_uid;
        full.st_gid = status.st_gid;
        FileAttributes* entry = new FileAttributes(VFindData(name.GetString(), full));
        if (state.reader->IsLink())
            entry->ChangeAttributeBits(0, FileAttributes::kLink);
        entry->SetParentPath(state.path.GetString(), -1);
        out.push_back(VUnknownPointer<FileAttributes>(entry));
    }
}

int LocalOS::CloseDirectory(LocalDirectoryState& state)
{
    state.path.Empty();
    state.reader.reset();
    return 0;
}

int LocalOS::ListDirectory(const FileAttributes* entry, EntryList& out, void* parentWindow, bool foldersOnly)
{
    LocalDirectoryState state;
    int error = OpenDirectory(entry, foldersOnly, parentWindow, state);
    if (error != 0)
        return error;
    ReadDirectoryEntries(state, out);
    CloseDirectory(state);
    return 0;
}

// Stops at the first failure and returns its error number: entries before it are already gone,
// later ones are not tried. A refused question gives kEngineFailure before anything is deleted.
// Finishing the list, even an empty one, gives kEngineNoMoreEntries. A console program gets
// neither the question nor the error box, only the returned value.
uint32_t LocalOS::DeleteEntries(const EntryList& entries, bool confirm)
{
    IApp* app = GetApp();
    bool console = app != nullptr && app->IsConsole();
    if (confirm && !console && !entries.empty()) {
        VReportMessageParams question(entries.size() == 1 ? kConfirmDeleteOne : kConfirmDeleteMany);
        if (entries.size() == 1)
            question.AddArgument(entries[0]->GetName());
        else
            question.AddFormattedArgument("%1!u!", uint32_t(entries.size()));
        const char* title = entries.size() == 1 ? "Delete Item" : "Delete Multiple Items";
        if (VMessageBoxNoParent(question.GetText(), kMessageBoxYesNo | kMessageBoxWarning, title) !=
            kMessageBoxAnswerYes)
            return kEngineFailure;
    }
    for (const VUnknownPointer<FileAttributes>& entry : entries) {
        VString full;
        if (!GetFullPath(entry, full))
            continue;
        int error = DeleteLocalPath(full);
        if (error != 0) {
            if (!console)
                VMessageBoxNoParent(SystemErrorText(error).GetString(), kMessageBoxOk, "");
            return uint32_t(error);
        }
    }
    return kEngineNoMoreEntries;
}

bool LocalOS::GetCurrentDirectory(VString& out)
{
    // The path must fit with its terminator, so 4095 bytes at most; a longer one makes getcwd fail
    // and the result is empty.
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
        out.Empty();
        return false;
    }
    out = buffer;
    return true;
}

// Changes the directory of the whole process, so relative paths in every thread are affected. Null
// is passed as an empty path, which chdir refuses with ENOENT.
int LocalOS::SetCurrentDirectory(const char* path)
{
    return chdir(path ? path : "") == 0 ? 0 : errno;
}
