// A session window's document as its list and tree see it: row texts from
// the session, the tree's folders from the folder cache, and the browsing
// commands of the views.
#include <cstring>

#include "engine/base/engine_status.h"
#include "config/model/session_config.h"
#include "portage/dialogs/bookmarks_dialog.h"
#include "portage/documents/remote_document.h"

namespace {

// Takes a reference for each borrowed pointer, so the list stays valid after a cache node drops
// its attributes. Order and duplicates are kept.
ItemList ToItems(const std::vector<FileAttributes*>& items)
{
    ItemList out;
    out.reserve(items.size());
    for (FileAttributes* item : items)
        out.push_back(AddRefPointer(item));
    return out;
}

}  // namespace

void RemoteDocument::GetItemDisplayData(const FileAttributes* item, ItemDisplay& out)
{
    // A null item leaves the caller's display data as it was.
    if (item)
        FillItemDisplay(m_session.Get(), item, nullptr, out);
}

// Gives the chain from the root down to the folder itself, the folder last. It fails when a level
// of the path is not in the cache, and the list is then empty.
bool RemoteDocument::GetAncestors(const FileAttributes* folder, ItemList& out)
{
    out.clear();
    if (folder == nullptr || !m_cache)
        return false;
    if (!SupportsFolderTree()) {
        // Flat: the one root is the whole chain.
        CacheNode* root = m_cache->GetRootCount() ? m_cache->GetRoot(0) : nullptr;
        if (root == nullptr)
            return false;
        out.push_back(AddRefPointer(root->PeekAttributes()));
        return true;
    }
    // GetCachedChildren adds levels as it finds them and can still fail further down. Collecting
    // them here keeps half a chain from reaching the caller.
    std::vector<FileAttributes*> chain;
    if (!GetCachedChildren(folder, chain, nullptr))
        return false;
    out = ToItems(chain);
    return !out.empty();
}

// A null folder asks for the roots. False means the folder's node could not be found; true with an
// empty list means the node is known but has no visible folder in the cache.
bool RemoteDocument::GetChildFolders(const FileAttributes* folder, ItemList& out)
{
    out.clear();
    if (!m_cache)
        return false;
    std::vector<FileAttributes*> found;
    if (folder == nullptr) {
        for (int i = 0; i < m_cache->GetRootCount(); i++)
            found.push_back(m_cache->GetRoot(i)->PeekAttributes());
    } else {
        // Without a folder tree there is no level below the root, so a given folder is answered
        // with false.
        CacheNode* node = SupportsFolderTree() ? NodeOf(folder) : nullptr;
        if (node == nullptr)
            return false;
        for (int i = 0; i < node->GetCount(); i++)
            found.push_back(node->GetChild(i)->PeekAttributes());
    }
    for (FileAttributes* item : found)
        if (IsTreeItem(item) && IsItemVisible(item))
            out.push_back(AddRefPointer(item));
    return true;
}

bool RemoteDocument::IsTreeItem(const FileAttributes* item) const
{
    if (item == nullptr)
        return false;
    // Roots and top containers count whatever their link or directory bits say, so this test comes
    // before the other two.
    if (item->IsRoot() || item->IsTopContainer())
        return true;
    // A link counts once it is known to lead to a folder.
    return item->IsLink() ? item->IsLinkToDirectory() : item->IsDirectory();
}

bool RemoteDocument::RefreshFolder(TemplateFrame* frame, FileAttributes* folder)
{
    if (folder == nullptr || m_operation != kStepIdle || !SupportsFolderTree())
        return false;
    // No option bits are passed: a node marked as listed is shown from the cache, and one that is
    // not goes to the server.
    return ListFolder(frame, folder, nullptr, 0);
}

void RemoteDocument::OpenItems(TemplateFrame* frame, const ItemList& items)
{
    if (items.size() != 1 || !items[0])
        return;
    FileAttributes* item = items[0].Get();
    if (IsTreeItem(item) || item->IsLink()) {
        // A link of unknown kind is tried as a folder; the server says no.
        ShowFolder(frame, item);
        return;
    }
    EditRemoteFile(frame, item, 2);
}

// The empty path is refused here because ChangeDirectory would open its dialog for it. True means
// a change was started, not that the folder was reached; a failure is told later.
bool RemoteDocument::NavigateToPath(TemplateFrame* frame, const char* path)
{
    if (path == nullptr || *path == '\0' || m_operation != kStepIdle)
        return false;
    // GetCurrentFolderItem hands over a counted reference, which this pointer releases at the end.
    VUnknownPointer<FileAttributes> folder(GetCurrentFolderItem());
    return ChangeDirectory(frame, folder.Get(), path) == kEngineOperationStarted;
}

void RemoteDocument::SetFilter(TemplateFrame* frame, const char* pattern)
{
    // A null pattern equals an empty one, and an unchanged pattern returns before the views have
    // to rebuild their rows.
    VString text(pattern ? pattern : "");
    if (text == m_filter)
        return;
    SetFilterText(text.GetString());
    // The cache holds every entry: the new pattern needs no server.
    Refresh(frame, 2);
}

void RemoteDocument::OnIdle()
{
    // Picks up a refresh that was asked for while a step was running or no frame was given.
    // Refresh clears the flag once it has a folder to show.
    if (m_refreshPending && m_operation == kStepIdle)
        Refresh(m_operationFrame ? m_operationFrame : GetFrame(), 2);
}

VStringArray RemoteDocument::GetBookmarkMenuItems() const
{
    SessionConfig* config = m_session ? m_session->GetConfig() : nullptr;
    return config ? FirstBookmarks(config->m_bookmarks.GetValue()) : VStringArray();
}

void RemoteDocument::Download(TemplateFrame* frame, const ItemList& items)
{
    Download(frame, ToFileObjects(items));
}

bool RemoteDocument::CanOpen(const ItemList& items, bool parentEntry) const
{
    return items.size() == 1 && !parentEntry && IsBrowsable();
}

bool RemoteDocument::CanDownload(const ItemList& items, bool parentEntry) const
{
    return !parentEntry && CanDownload(ToFileObjects(items));
}

bool RemoteDocument::CanAddBookmark(const FileAttributes* item) const
{
    // A bookmark is stored as a full path, so it needs the folder tree and a name. A link counts
    // only when it is known to lead to a folder.
    return SupportsFolderTree() && item && *item->GetName() != '\0' &&
           (item->IsDirectory() || item->IsLinkToDirectory() || item->IsRoot());
}

void RemoteDocument::AddBookmark(TemplateFrame*, FileAttributes* item)
{
    SessionConfig* config = m_session ? m_session->GetConfig() : nullptr;
    if (config == nullptr || !CanAddBookmark(item))
        return;
    VStringArray list = config->m_bookmarks.GetValue();
    // The list is a copy of the setting's value, and it is written back only when AddBookmarkPath
    // returns true.
    if (AddBookmarkPath(list, FullPath(item)))
        config->m_bookmarks.SetValue(list);
}

bool RemoteDocument::CanAddCurrentBookmark() const
{
    return SupportsFolderTree() && m_shownFolder && IsBrowsable();
}

void RemoteDocument::AddCurrentBookmark(TemplateFrame*)
{
    SessionConfig* config = m_session ? m_session->GetConfig() : nullptr;
    if (config == nullptr || !CanAddCurrentBookmark())
        return;
    VStringArray list = config->m_bookmarks.GetValue();
    if (AddBookmarkPath(list, FullPath(m_shownFolder.Get())))
        config->m_bookmarks.SetValue(list);
}

bool RemoteDocument::CanManageBookmarks() const
{
    SessionConfig* config = m_session ? m_session->GetConfig() : nullptr;
    return config && config->m_bookmarks.GetValue().GetCount() > 0;
}

void RemoteDocument::ManageBookmarks(TemplateFrame* frame)
{
    SessionConfig* config = m_session ? m_session->GetConfig() : nullptr;
    if (config == nullptr)
        return;
    // The dialog edits a copy, so cancelling it leaves the stored bookmarks as they were.
    VStringArray list = config->m_bookmarks.GetValue();
    VString chosen;
    if (!AskBookmarks(list, chosen))
        return;
    // Stored before navigating, so the edits stay even when NavigateToPath refuses because a step
    // is running.
    config->m_bookmarks.SetValue(list);
    if (!chosen.IsEmpty())
        NavigateToPath(frame ? frame : GetFrame(), chosen.GetString());
}

bool RemoteDocument::AskBookmarks(VStringArray& bookmarks, VString& chosen)
{
    return RunBookmarksDialog(bookmarks, chosen);
}
