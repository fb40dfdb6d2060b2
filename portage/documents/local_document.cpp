// The local window's document: listing, the watch, the row texts and the
// file commands on the local disk.
#include "portage/documents/local_document.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/path_macros.h"
#include "foundation/reports/report_message.h"
#include "portage/core/gui_app_base.h"
#include "portage/dialogs/bookmarks_dialog.h"
#include "portage/dialogs/folder_dialogs.h"
#include "portage/dialogs/open_with_dialog.h"
#include "portage/core/app_utilities.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"
#include "config/config_save_lock.h"

namespace {

const uint32_t kMsgCloseRefused = 0x6105000E;   // "A file operation is in progress.  The window cannot be closed.\n"
const uint32_t kEngineFailed = 0xE0000001;
const unsigned kWarning = kBoxOk | kBoxIconWarning;
const int32_t kOperationRename = 1;
const int32_t kOperationDelete = 2;
const int32_t kOperationList = 7;

// Where the pane starts without a folder of its own: the user's home when
// it can be entered, else the root.
VString HomeOrRoot()
{
    VString home, canonical;
    // The canonical path serves only as a test; the caller gets the home path as GetHomeFolder
    // spelled it.
    if (GetHomeFolder(home) && LocalDocument::ResolveFolder(home.GetString(), canonical) == 0)
        return home;
    return VString("/");
}

GlobalConfig* Options()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

bool OptionFlag(const char* name)
{
    GlobalConfig* options = Options();
    return options && options->GetFlag(name);
}

VString OptionText(const char* name)
{
    GlobalConfig* options = Options();
    return options ? options->GetText(name) : VString();
}

// Strips blanks from the front only. Text of nothing but blanks becomes empty, so Start treats
// such an option as unset.
VString TrimLeading(const VString& text)
{
    const char* p = text.GetString();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    return VString(p);
}

VString ErrorText(int error)
{
    VReportMessageParams message{uint32_t(error)};
    return VString(message.GetOneLineTextTrimmed());
}

// The standard folder watch of the toolkit.
class QtFolderWatcher : public LocalFolderWatcher {
public:
    // Replaces the earlier watch, so one folder is watched at a time. When the path cannot be
    // added the watcher is dropped again and false is returned, leaving the object as after
    // Unwatch.
    bool Watch(const char* path, std::function<void()> changed) override
    {
        Unwatch();
        m_watcher.reset(new QFileSystemWatcher);
        if (!m_watcher->addPath(QString::fromUtf8(path))) {
            m_watcher.reset();
            return false;
        }
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, [changed](const QString&) {
            changed();
        });
        return true;
    }
    void Unwatch() override { m_watcher.reset(); }

private:
    std::unique_ptr<QFileSystemWatcher> m_watcher;
};

}  // namespace

LocalDocument::LocalDocument(QObject* parent, DocumentTemplate* owner)
    : FileSystemDocument(parent, owner), m_os(new LocalOS), m_watcher(new QtFolderWatcher)
{
    m_showHidden = !OptionFlag("Hide Hidden Files");
    m_rootPath = "/";
}

LocalDocument::~LocalDocument()
{
    // The watch callback holds a plain this pointer, so the watch ends before the members go.
    Unwatch();
}

// Milliseconds since the epoch, or whatever m_clock returns when one is set. Times compared in
// OnFolderChanged must come from the same clock.
int64_t LocalDocument::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void LocalDocument::SetWatcher(std::unique_ptr<LocalFolderWatcher> watcher)
{
    Unwatch();
    m_watcher = std::move(watcher);
}

// Returns 0 or an errno value, and writes canonical only on success. realpath removes links and
// dot parts, then the result must be a directory that the process may enter. X_OK tests entering,
// not reading, so a folder that passes can still fail to list.
int LocalDocument::ResolveFolder(const char* path, VString& canonical)
{
    if (path == nullptr || *path == '\0')
        return ENOENT;
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr)
        return errno;
    struct stat status;
    if (stat(resolved, &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    if (access(resolved, X_OK) != 0)
        return errno;
    canonical = resolved;
    return 0;
}

// Puts the document in its first state: title, root item, starting folder, then the first listing.
// m_rootItem has to be set before BrowseToPath, which falls back to it when a path yields no
// entry.
void LocalDocument::Start(TemplateFrame* frame)
{
    struct utsname names;
    VString node = uname(&names) == 0 ? VString(names.nodename) : VString();
    m_title.FormatMessage("Local (%1!s!)", node.GetString());

    FileAttributes* root = nullptr;
    if (!m_os->GetRootEntry("/", &root))
        root = m_os->CreateEntryForPath("/");
    m_rootItem = root;
    m_operation = 0;
    SetStatusText("Retrieving initial directory ...");

    // The configured folder comes first, with its macros expanded; the last directory counts only
    // if that is empty. One that is set but cannot be entered leads straight to home or root,
    // without trying the last directory.
    VString initial = TrimLeading(ExpandPathMacros(OptionText("Initial Local Folder"), "", "", nullptr, 0));
    if (initial.IsEmpty())
        initial = TrimLeading(OptionText("Last Local Directory"));
    VString canonical;
    if (!initial.IsEmpty() && ResolveFolder(initial.GetString(), canonical) != 0)
        initial.Empty();
    if (initial.IsEmpty())
        initial = HomeOrRoot();
    m_initialPath = initial;

    ViewUpdateData data;
    data.view = frame;
    data.item = m_rootItem.Get();
    UpdateAllViews(kHintRootItemAdded, &data);
    m_lastListingTime = Now();
    BrowseToPath(frame, m_initialPath.GetString());
}

// Empty for null or when no path can be formed, which callers test for. An item without path and
// without name is taken as the root, so it gives "/".
VString LocalDocument::PathOf(const FileAttributes* item) const
{
    VString path;
    if (item && !m_os->GetFullPath(item, path))
        path.Empty();
    if (item && path.IsEmpty() && *item->GetName() == '\0')
        path = "/";
    return path;
}

FileAttributes* LocalDocument::GetCurrentFolderItem() const
{
    FileAttributes* folder = m_currentFolder.Get();
    if (folder)
        folder->AddRef();
    return folder;
}

VString LocalDocument::GetCurrentFolderPath() const
{
    return m_currentFolder ? PathOf(m_currentFolder.Get()) : VString();
}

// Walks down to the folder so that the views get the levels above it: chain elements before the
// last are refreshed and listed with option 4, then the last becomes current and is listed with
// option 0. For a chain of /, /usr and /usr/lib the first two are the refreshed ones. A level that
// cannot be listed ends the walk before the target becomes current.
bool LocalDocument::BrowseToPath(TemplateFrame* frame, const char* path)
{
    VUnknownPointer<FileAttributes> item(m_os->CreateEntryForPath(path));
    if (!item)
        item = m_rootItem;
    ItemList chain;
    // A missing or empty chain becomes the root alone, so chain.back() below has an element.
    if (!GetAncestors(item.Get(), chain) || chain.empty())
        chain.assign(1, m_rootItem);
    for (size_t i = 0; i + 1 < chain.size(); i++) {
        OnFolderShown(frame, chain[i].Get(), false);
        bool listed = ListFolder(frame, chain[i].Get(), nullptr, 4);
        EndListing(frame);
        if (!listed)
            return false;
    }
    OnFolderShown(frame, chain.back().Get(), true);
    bool listed = ListFolder(frame, chain.back().Get(), nullptr, 0);
    EndListing(frame);
    return listed;
}

// Lists the folder, or the nearest ancestor that can still be entered. If /a/b/c and /a/b are
// gone, the loop stops at /a, makes it current and lists it. A folder that resolves is listed
// without OnFolderShown, so the current folder and the watch stay as they are.
bool LocalDocument::BrowseFolder(TemplateFrame* frame, FileAttributes* folder, FileAttributes* selectItem, int mode)
{
    // Stamped before the listing starts, so a change made while it runs counts as newer in
    // OnFolderChanged.
    m_lastListingTime = Now();
    VUnknownPointer<FileAttributes> found(folder);
    if (folder)
        folder->AddRef();
    VString canonical;
    bool moved = false;
    while (found && ResolveFolder(PathOf(found.Get()).GetString(), canonical) != 0) {
        VUnknownPointer<FileAttributes> parent(GetParentFolder(found.Get()));
        // Without a parent the root takes over, and the loop ends there even when the root itself
        // does not resolve.
        found = parent.Get() ? parent : m_rootItem;
        moved = true;
        if (found.Get() == m_rootItem.Get())
            break;
    }
    if (!found)
        found = m_rootItem;
    if (moved)
        OnFolderShown(frame, found.Get(), true);
    // The item to select belonged to the folder that is gone, so it is dropped after a move.
    bool listed = ListFolder(frame, found.Get(), moved ? nullptr : selectItem, mode);
    EndListing(frame);
    return listed;
}

// Sends one listing to the views as a run of kHintListingStep hints that share one data record:
// begin, updates off, add, updates on, end. Value 1 in options picks kListingBegin over
// kListingBeginKnown, and value 4 is handed to ListDirectory. m_operation stays set on return,
// also after a failure, so the caller must follow with EndListing.
bool LocalDocument::ListFolder(TemplateFrame* frame, FileAttributes* folder, FileAttributes* selectItem, int options)
{
    SetBusy(true);
    m_operation = kOperationList;
    ViewUpdateData data;
    data.view = frame;
    data.item = folder;
    data.action = (options & 1) ? kListingBegin : kListingBeginKnown;
    UpdateAllViews(kHintListingStep, &data);
    data.action = kListingUpdatesOff;
    UpdateAllViews(kHintListingStep, &data);

    EntryList entries;
    if (m_os->ListDirectory(folder, entries, nullptr, (options & 4) != 0) != 0) {
        VString path = PathOf(folder);
        // The folder that could not be listed leaves the back history, duplicates included; erase
        // returns the next position, since the old iterator is no longer valid.
        for (auto it = m_backHistory.begin(); it != m_backHistory.end();)
            it = *it == path ? m_backHistory.erase(it) : it + 1;
        emit AddressRemoved(frame, QString::fromUtf8(path.GetString()));
        return false;
    }
    uint32_t hidden = 0;
    for (const VUnknownPointer<FileAttributes>& entry : entries) {
        // The two dot entries are no files of the folder: neither shown nor counted.
        if (entry->IsDotEntry())
            continue;
        if (IsItemVisible(entry.Get()))
            data.items.push_back(entry.Get());
        else
            hidden++;
    }
    uint32_t kept = uint32_t(data.items.size());
    data.action = kListingAddItems;
    UpdateAllViews(kHintListingStep, &data);
    data.items.clear();
    entries.clear();
    data.action = kListingUpdatesOn;
    UpdateAllViews(kHintListingStep, &data);
    data.selectItem = selectItem;
    data.action = kListingEnd;
    UpdateAllViews(kHintListingStep, &data);

    SetEntryCountText(uint32_t(kept), uint32_t(hidden), false);
    return true;
}

// Ends the operation and runs a refresh that arrived meanwhile. The flag is cleared first: the
// refresh ends in EndListing too and would otherwise start itself again.
void LocalDocument::EndListing(TemplateFrame* frame)
{
    m_operation = 0;
    SetBusy(false);
    if (m_refreshPending) {
        m_refreshPending = false;
        RefreshFrame(frame);
    }
}

// Lists the current folder again. During an operation it only sets a flag, so several requests
// shrink to one refresh when EndListing runs.
void LocalDocument::RefreshFrame(TemplateFrame* frame)
{
    if (m_operation != 0) {
        m_refreshPending = true;
        return;
    }
    BrowseFolder(frame, m_currentFolder ? m_currentFolder.Get() : m_rootItem.Get(), nullptr, 0);
}

// Tells the views about a folder; with current set it also becomes m_currentFolder, enters the
// history and gets the watch. The old watch is stopped even if the new folder has no path or is no
// container, so notices for the folder left behind cease.
void LocalDocument::OnFolderShown(TemplateFrame* frame, FileAttributes* folder, bool current)
{
    ViewUpdateData data;
    data.view = frame;
    data.item = folder;
    UpdateAllViews(current ? kHintFolderSelected : kHintFolderRefreshed, &data);
    if (!current)
        return;
    // The reference is added before the assignment, which may release the same object when the
    // folder was already current.
    if (folder)
        folder->AddRef();
    m_currentFolder = folder;
    VString path = PathOf(folder);
    if (!path.IsEmpty()) {
        AddToHistory(path.GetString());
        emit AddressAdded(frame, QString::fromUtf8(path.GetString()));
    }
    Unwatch();
    if (m_watcher && folder && folder->IsContainer() && !path.IsEmpty())
        m_watching = m_watcher->Watch(path.GetString(), [this] { OnFolderChanged(Now()); });
}

void LocalDocument::Unwatch()
{
    if (m_watcher)
        m_watcher->Unwatch();
    m_watching = false;
}

// Refreshes after a change, but no sooner than kWatchQuietMs after the last listing began. Too
// early, it waits and calls itself with the unchanged time, so a listing started after the change
// makes the notice obsolete and no further one follows.
void LocalDocument::OnFolderChanged(int64_t timeMs)
{
    int64_t elapsed = Now() - m_lastListingTime;
    if (elapsed < kWatchQuietMs) {
        // Whole seconds, so that the re-listing never comes early.
        int64_t seconds = (kWatchQuietMs - elapsed + 999) / 1000;
        // With 1200 ms still to wait, (1200 + 999) / 1000 gives 2, a wait of 2000 ms.
        auto again = [this, timeMs] { OnFolderChanged(timeMs); };
        if (m_scheduler)
            m_scheduler(int(seconds * 1000), again);
        else
            QTimer::singleShot(int(seconds * 1000), this, again);
        return;
    }
    // A change in the same instant as the listing's start may be missing from it.
    if (m_lastListingTime <= timeMs)
        RefreshFrame(GetFrame());
}

bool LocalDocument::NavigateToPath(TemplateFrame* frame, const char* path)
{
    // An empty path is refused here because ChangeDirectory would take it as a request to ask the
    // user.
    if (path == nullptr || *path == '\0')
        return false;
    return ChangeDirectory(frame, m_currentFolder ? m_currentFolder.Get() : m_rootItem.Get(), path) == 0;
}

// Uses the order of Start, option, last directory, home, but does not test that a configured
// folder exists. isPath, when given, is set to false in each case.
VString LocalDocument::GetHomePath(bool* isPath) const
{
    if (isPath)
        *isPath = false;
    VString initial = OptionText("Initial Local Folder");
    if (!initial.IsEmpty())
        return ExpandPathMacros(initial, "", "", nullptr, 0);
    VString last = OptionText("Last Local Directory");
    return last.IsEmpty() ? HomeOrRoot() : last;
}

bool LocalDocument::IsItemVisible(const FileAttributes* item) const
{
    if (!m_showHidden && item && item->IsHidden())
        return false;
    return FileSystemDocument::IsItemVisible(item);
}

void LocalDocument::SetShowHiddenFiles(bool on)
{
    m_showHidden = on;
    RefreshFrame(GetFrame());
}

void LocalDocument::SetFilter(TemplateFrame* frame, const char* pattern)
{
    VString text(pattern ? pattern : "");
    if (text == m_filter)
        return;
    SetFilterText(text.GetString());
    RefreshFrame(frame);
}

void LocalDocument::GetItemDisplayData(const FileAttributes* item, ItemDisplay& out)
{
    if (item == nullptr)
        return;
    FillItemDisplay(nullptr, item, nullptr, out);
    if (!(out.flags & ItemDisplay::kTexts))
        return;
    const char* name = item->GetName();
    // The root's own name is empty, so it is shown as a slash. With the explorer option off a link
    // loses its last extension: a link called report.tar.gz appears as report.tar.
    if (*name == '\0' && item == m_rootItem.Get())
        out.name = "/";
    else if (!OptionFlag("Display Explorer Filenames") && item->IsLink() && strrchr(name, '.') != nullptr)
        out.name = VString(name).Left(int(strrchr(name, '.') - name));
    else
        out.name = name;
    m_os->FormatPermissions(item, out.attributes);
}

// Listings make new entry objects, so two pointers may stand for one file; the paths decide.
bool LocalDocument::IsSameItem(const FileAttributes* a, const FileAttributes* b) const
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return PathOf(a) == PathOf(b);
}

// Returns a reference for the caller to release, or null for the root, which is what ends the
// climb in BrowseFolder and stops GoUp.
FileAttributes* LocalDocument::GetParentFolder(const FileAttributes* folder)
{
    if (folder == nullptr || PathOf(folder) == "/")
        return nullptr;
    return m_os->CreateParentEntry(folder);
}

bool LocalDocument::GetAncestors(const FileAttributes* folder, ItemList& out)
{
    EntryList chain;
    bool ok = m_os->GetPathChain(folder, chain);
    out.assign(chain.begin(), chain.end());
    return ok;
}

bool LocalDocument::GetChildFolders(const FileAttributes* folder, ItemList& out)
{
    out.clear();
    // A null folder asks for the level above the root: the root itself is the only answer.
    if (folder == nullptr) {
        out.push_back(m_rootItem);
        return true;
    }
    EntryList entries;
    if (m_os->ListDirectory(folder, entries, nullptr, true) != 0)
        return false;
    for (const VUnknownPointer<FileAttributes>& entry : entries)
        if (!entry->IsDotEntry() && IsItemVisible(entry.Get()))
            out.push_back(entry);
    return true;
}

bool LocalDocument::HasChildren(const FileAttributes* folder)
{
    return folder && m_os->HasSubfolders(folder);
}

bool LocalDocument::IsTreeItem(const FileAttributes* item) const
{
    return item && item->IsDirectory();
}

// Makes the folder current and lists it, unless an operation runs. One that can no longer be
// entered goes to BrowseFolder, which climbs to an ancestor. OnFolderShown comes before
// ListFolder, so the folder is already in the history when a failed listing takes it out.
bool LocalDocument::ShowFolder(TemplateFrame* frame, FileAttributes* folder)
{
    if (folder == nullptr || IsBusy())
        return false;
    VString canonical;
    if (ResolveFolder(PathOf(folder).GetString(), canonical) != 0)
        return BrowseFolder(frame, folder, nullptr, 1);
    m_lastListingTime = Now();
    OnFolderShown(frame, folder, true);
    bool listed = ListFolder(frame, folder, nullptr, 1);
    EndListing(frame);
    return listed;
}

bool LocalDocument::RefreshFolder(TemplateFrame* frame, FileAttributes* folder)
{
    if (folder == nullptr || IsBusy())
        return false;
    bool listed = ListFolder(frame, folder, nullptr, 4);
    EndListing(frame);
    return listed;
}

bool LocalDocument::GoUp(TemplateFrame* frame, FileAttributes* folder)
{
    VUnknownPointer<FileAttributes> parent(GetParentFolder(folder));
    return parent && ShowFolder(frame, parent.Get());
}

VString LocalDocument::ItemFolderPath(const FileAttributes* item) const
{
    VString folder(item ? item->GetParentPath() : "");
    if (folder.IsEmpty())
        folder = m_currentFolder ? PathOf(m_currentFolder.Get()) : VString("/");
    return folder;
}

// Success is reported as kEngineNoMoreEntries, the same value Delete tests for; other outcomes
// give kEngineFailed without a message.
uint32_t LocalDocument::Rename(TemplateFrame* frame, FileAttributes* item, const char* newName)
{
    if (IsBusy() || item == nullptr || newName == nullptr || *newName == '\0')
        return kEngineFailed;
    SetBusy(true);
    m_operation = kOperationRename;
    // A relative target is taken from the item's folder, never from the
    // process's working folder.
    VString target = ItemFolderPath(item);
    AppendLocalPath(target, newName);
    bool renamed = rename(PathOf(item).GetString(), target.GetString()) == 0;
    // Back to idle before the refresh, which would otherwise only be marked as pending.
    m_operation = 0;
    SetBusy(false);
    if (!renamed)
        return kEngineFailed;
    RefreshFrame(frame);
    return kEngineNoMoreEntries;
}

// Creates an empty file in the current folder and selects it in a new listing. Returns 0, an errno
// value, kEngineFailed without a usable folder or name, or kEngineOperationStarted when the name
// exists and the user is asked again.
uint32_t LocalDocument::CreateFile(TemplateFrame* frame, const char* name)
{
    if (!m_currentFolder || name == nullptr)
        return kEngineFailed;
    VString path = PathOf(m_currentFolder.Get());
    if (path.IsEmpty())
        return kEngineFailed;
    AppendLocalPath(path, name);
    // Never truncates a file that appeared meanwhile.
    int fd = open(path.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved at once, since showing the message may change errno.
        int error = errno;
        ShowMessage(ErrorText(error).GetString(), kBoxOk);
        // A taken name does not end the command: the list view is asked to open the new-file row
        // again with it.
        if (error == EEXIST) {
            emit NewFileRequested(QString::fromUtf8(name));
            return kEngineOperationStarted;
        }
        return uint32_t(error);
    }
    close(fd);
    VUnknownPointer<FileAttributes> made(m_os->CreateEntryForPath(path.GetString()));
    // An own reference, because BrowseFolder may replace m_currentFolder while it works.
    VUnknownPointer<FileAttributes> folder = m_currentFolder;
    BrowseFolder(frame, folder.Get(), made.Get(), 1);
    return 0;
}

uint32_t LocalDocument::Delete(TemplateFrame* frame, const ItemList& items)
{
    if (items.empty())
        return kEngineFailed;
    SetBusy(true);
    m_operation = kOperationDelete;
    EntryList entries(items.begin(), items.end());
    uint32_t result = m_os->DeleteEntries(entries, true);
    m_operation = 0;
    SetBusy(false);
    if (result == kEngineNoMoreEntries)
        RefreshFrame(frame);
    return result;
}

uint32_t LocalDocument::MakeDirectory(TemplateFrame* frame, FileAttributes* parent)
{
    if (parent == nullptr)
        return kEngineFailed;
    VString path = PathOf(parent);
    VString name;
    if (!AskNewFolderName(path.GetString(), name))
        return 0;
    AppendLocalPath(path, name.GetString());
    if (mkdir(path.GetString(), 0777) != 0) {
        int error = errno;
        ShowMessage(ErrorText(error).GetString(), kWarning);
        return uint32_t(error);
    }
    BrowseFolder(frame, parent, nullptr, 1);
    return 0;
}

// Goes to a path, or asks for one when none is given; base is the folder, or the root without one.
// A cancelled dialog returns 0 like a success, while a folder that does not resolve returns its
// errno value after a message. The walk uses the canonical path: from /srv, a/../b becomes /srv/b
// when a and b are plain folders.
uint32_t LocalDocument::ChangeDirectory(TemplateFrame* frame, FileAttributes* folder, const char* path)
{
    VString base = folder ? PathOf(folder) : VString("/");
    VString target;
    if (path == nullptr || *path == '\0') {
        VString typed;
        if (!AskChangeDirectory(base.GetString(), typed))
            return 0;
        target = base;
        AppendLocalPath(target, typed.GetString());
    } else {
        // A relative path is taken from the folder, never the working folder.
        target = base;
        AppendLocalPath(target, path);
    }
    VString canonical;
    int error = ResolveFolder(target.GetString(), canonical);
    if (error != 0) {
        for (auto it = m_backHistory.begin(); it != m_backHistory.end();)
            it = *it == target ? m_backHistory.erase(it) : it + 1;
        emit AddressRemoved(frame, QString::fromUtf8(target.GetString()));
        ShowMessage(ErrorText(error).GetString(), kWarning);
        return uint32_t(error);
    }
    BrowseToPath(frame, canonical.GetString());
    // The refresh runs through BrowseFolder, which stamps the listing time that OnFolderChanged
    // compares with; BrowseToPath does not.
    RefreshFrame(frame);
    return 0;
}

VStringArray LocalDocument::GetBookmarkMenuItems() const
{
    GlobalConfig* options = Options();
    return options ? FirstBookmarks(options->GetList("Portage Bookmarks")) : VStringArray();
}

bool LocalDocument::CanAddBookmark(const FileAttributes* item) const
{
    return item && (item->IsDirectory() || item->IsLinkToDirectory() || item->IsRoot());
}

void LocalDocument::AddBookmark(TemplateFrame*, FileAttributes* item)
{
    GlobalConfig* options = Options();
    if (options == nullptr || !CanAddBookmark(item))
        return;
    VStringArray list = options->GetList("Portage Bookmarks");
    if (AddBookmarkPath(list, PathOf(item))) {
        options->SetList("Portage Bookmarks", list);
        SaveOptions();
    }
}

bool LocalDocument::CanAddCurrentBookmark() const
{
    return m_currentFolder && !IsBusy();
}

void LocalDocument::AddCurrentBookmark(TemplateFrame* frame)
{
    if (CanAddCurrentBookmark())
        AddBookmark(frame, m_currentFolder.Get());
}

bool LocalDocument::CanManageBookmarks() const
{
    GlobalConfig* options = Options();
    return options && options->GetList("Portage Bookmarks").GetCount() > 0;
}

void LocalDocument::ManageBookmarks(TemplateFrame* frame)
{
    GlobalConfig* options = Options();
    if (options == nullptr)
        return;
    // The dialog works on a copy, so a cancel leaves the options untouched.
    VStringArray list = options->GetList("Portage Bookmarks");
    VString chosen;
    if (!AskBookmarks(list, chosen))
        return;
    options->SetList("Portage Bookmarks", list);
    SaveOptions();
    if (!chosen.IsEmpty())
        NavigateToPath(frame ? frame : GetFrame(), chosen.GetString());
}

bool LocalDocument::AskBookmarks(VStringArray& bookmarks, VString& chosen)
{
    return RunBookmarksDialog(bookmarks, chosen);
}

// With an app the save goes through it, so that the change is also announced; without one the
// configuration is written directly under its lock.
void LocalDocument::SaveOptions()
{
    if (m_app)
        m_app->SaveAndAnnounceGlobalOptions();
    else
        SaveGlobalConfigUnderLock();
}

// m_opener, when set, replaces the desktop call and receives the whole command. On the desktop
// path error is filled only after a failure.
bool LocalDocument::RunOpener(const VString& path, const char* folder, VString& error)
{
    std::vector<VString> argv{VString("xdg-open"), path};
    if (m_opener)
        return m_opener(argv, folder, error);
    bool isFile = false;
    VReportMessageParams message(0u);
    if (OpenWithDesktop(1, path.GetString(), folder, isFile, message))
        return true;
    error = message.GetText();
    return false;
}

// Only the first item counts, and modes 0 and 1 are treated alike. A folder is entered, other
// items go to the opener, and a plain file the opener refuses leads to the Open With dialog
// instead of an error.
void LocalDocument::OpenItemsAs(TemplateFrame* frame, int mode, const ItemList& items)
{
    if (items.empty() || (mode != 0 && mode != 1))
        return;
    FileAttributes* item = items[0].Get();
    if (IsTreeItem(item)) {
        if (!ShowFolder(frame, item))
            ShowFolder(frame, m_currentFolder ? m_currentFolder.Get() : m_rootItem.Get());
        return;
    }
    if (item->IsLink() && !item->IsLinkToFile())
        return;
    VString error;
    VString path = PathOf(item);
    if (RunOpener(path, ItemFolderPath(item).GetString(), error))
        return;
    if ((item->GetAttributeBits() & FileAttributes::kRegularFile) && !item->IsLink()) {
        OpenWith(frame, ItemList{items[0]});
        return;
    }
    ShowMessage(error.GetString(), kWarning);
}

void LocalDocument::OpenWith(TemplateFrame*, const ItemList& items)
{
    if (items.size() != 1)
        return;
    VString folder, name;
    m_os->SplitEntryPath(items[0].Get(), folder, name);
    VString program;
    if (!AskOpenWith(name.GetString(), program))
        return;
    VString path = PathOf(items[0].Get());
    // errno may be 0 after a failed launch; ENOENT then supplies a text.
    if (!LaunchProgram(program, false, path, folder.GetString(), nullptr))
        ShowMessage(ErrorText(errno ? errno : ENOENT).GetString(), kWarning);
}

void LocalDocument::Execute(TemplateFrame*, const ItemList& items)
{
    if (items.empty())
        return;
    VString error;
    VString path = PathOf(items[0].Get());
    if (!RunOpener(path, ItemFolderPath(items[0].Get()).GetString(), error))
        ShowMessage(error.GetString(), kWarning);
}

void LocalDocument::Upload(TemplateFrame*, const ItemList& items)
{
    FileSystemDocumentBase* session = m_app ? m_app->GetActiveRemoteDocument() : nullptr;
    if (session && !items.empty())
        session->UploadLocalItems(ToFileObjects(items));
}

bool LocalDocument::CanCopyPath(const FileAttributes* item) const
{
    return item && !PathOf(item).IsEmpty();
}

void LocalDocument::CopyPath(TemplateFrame*, FileAttributes* item)
{
    if (CanCopyPath(item))
        PutOnClipboard(PathOf(item));
}

bool LocalDocument::CanSetInitialPath(const FileAttributes* item) const
{
    return item && item->IsContainer() && !PathOf(item).IsEmpty();
}

void LocalDocument::SetInitialPath(TemplateFrame*, FileAttributes* item)
{
    GlobalConfig* options = Options();
    if (options == nullptr || !CanSetInitialPath(item))
        return;
    options->SetText("Initial Local Folder", PathOf(item).GetString());
    SaveOptions();
}

void LocalDocument::CopyName(TemplateFrame*, FileAttributes* item)
{
    if (CanCopyName(item))
        PutOnClipboard(VString(item->GetName()));
}

void LocalDocument::OnTransferFinished(const FileObjectList&, const TransferCompletion&, TemplateFrame* frame,
                                       uint32_t, bool refresh)
{
    if (refresh)
        RefreshFrame(frame ? frame : GetFrame());
}

void LocalDocument::RefreshAfterTransfer(const FileObjectList& sourceItems, const TransferCompletion& completion,
                                         TemplateFrame* frame, uint32_t status, bool refresh)
{
    OnTransferFinished(sourceItems, completion, frame, status, refresh);
}

void LocalDocument::RemoveMovedItems(const FileObjectList&, bool refresh)
{
    if (refresh)
        RefreshFrame(GetFrame());
}

bool LocalDocument::CanOpen(const ItemList& items, bool) const
{
    return !IsBusy() && !items.empty();
}

bool LocalDocument::CanOpenWith(const ItemList& items, bool parentEntry) const
{
    return !IsBusy() && !parentEntry && items.size() == 1 && !items[0]->IsDirectory();
}

bool LocalDocument::CanUpload(const ItemList& items, bool parentEntry) const
{
    FileSystemDocumentBase* session = m_app ? m_app->GetActiveRemoteDocument() : nullptr;
    return !IsBusy() && !parentEntry && !items.empty() && session && session->CanUploadLocalItems();
}

// Compares paths, not pointers, so another object for / counts as well.
bool LocalDocument::HoldsRoot(const ItemList& items) const
{
    for (const VUnknownPointer<FileAttributes>& item : items)
        if (PathOf(item.Get()) == "/")
            return true;
    return false;
}

// The file system's root (the tree's top node) is neither deleted nor renamed.
bool LocalDocument::CanDelete(const ItemList& items, bool parentEntry) const
{
    return !IsBusy() && !parentEntry && !items.empty() && !HoldsRoot(items);
}

bool LocalDocument::CanRename(const ItemList& items, bool parentEntry) const
{
    return !IsBusy() && !parentEntry && items.size() == 1 && !HoldsRoot(items);
}

bool LocalDocument::CanExecute(const ItemList& items) const
{
    return !items.empty();
}

// Refuses with a message during an operation. Otherwise it has side effects: the current folder is
// put in the options, where Start looks for it, and the watch ends.
bool LocalDocument::CanCloseFrame()
{
    if (m_operation != 0) {
        ShowMessage(VReportMessageParams(kMsgCloseRefused).GetText(), kWarning);
        return false;
    }
    if (GlobalConfig* options = Options())
        options->SetText("Last Local Directory", GetCurrentFolderPath().GetString());
    Unwatch();
    return true;
}

VProfileListViewState* LocalDocument::GetListViewState()
{
    GlobalConfig* options = Options();
    VProfileListViewState* state = options ? options->GetListViewState("Local ListView State") : nullptr;
    return state ? state : FileSystemDocument::GetListViewState();
}

void LocalDocument::OnCloseDocument()
{
    m_closing = true;
    // The watch ends first, so that no new notice arrives while the base class stores the columns
    // and closes.
    Unwatch();
    FileSystemDocument::OnCloseDocument();
}

int LocalDocument::ShowMessage(const char* text, unsigned type)
{
    return VMessageBoxQt(nullptr, QString::fromUtf8(text), type, QString());
}

bool LocalDocument::AskNewFolderName(const char* parentPath, VString& name)
{
    CreateDirectoryDialog dialog(parentPath);
    if (dialog.DoModal() != kResultOk)
        return false;
    name = VString(dialog.GetNewDirectory());
    return !name.IsEmpty();
}

bool LocalDocument::AskChangeDirectory(const char* currentPath, VString& path)
{
    ChangeDirectoryDialog dialog(currentPath);
    if (dialog.DoModal() != kResultOk)
        return false;
    path = VString(dialog.GetNewDirectory());
    return !path.IsEmpty();
}

bool LocalDocument::AskOpenWith(const char* name, VString& program)
{
    // A named local, so that its text outlives the dialog that was given the pointer.
    VUnicodeString wide{VString(name)};
    OpenWithDialog dialog(&program, wide.GetString());
    return dialog.DoModal() == kResultOk && !program.IsEmpty();
}
