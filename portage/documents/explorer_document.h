// What the explorer views ask of the document they show: row texts, the
// column table, the folder relations the tree needs, the enable queries and
// the commands. Views never act on files themselves; every command goes
// here with the frame that owns any dialog it opens.
#pragma once

#include <cstdint>
#include <cstring>

#include <QtCore/qnamespace.h>
#include <vector>

#include "engine/queue/transfer_request.h"
#include "engine/records/file_attributes.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "portage/documents/list_column_layout.h"
#include "portage/core/item_display.h"

class QMimeData;
class QPoint;
class TemplateFrame;

typedef std::vector<VUnknownPointer<FileAttributes>> ItemList;

// The items as the transfers take them, each referenced.
inline FileObjectList ToFileObjects(const ItemList& items)
{
    FileObjectList out;
    out.reserve(items.size());
    for (const VUnknownPointer<FileAttributes>& item : items)
        out.push_back(AddRefPointer<FileSystemObject>(item.Get()));
    return out;
}

// The bookmark menu's share of a bookmark list: the first ten.
inline VStringArray FirstBookmarks(const VStringArray& all)
{
    VStringArray out;
    for (unsigned int i = 0; i < all.GetCount() && i < 10; i++)
        out.Add(all[i]);
    return out;
}

// Appends the path unless the list holds it already (compared exactly);
// false when it was there.
inline bool AddBookmarkPath(VStringArray& bookmarks, const VString& path)
{
    if (path.IsEmpty())
        return false;
    for (unsigned int i = 0; i < bookmarks.GetCount(); i++)
        if (strcmp(bookmarks[i].GetString(), path.GetString()) == 0)
            return false;
    bookmarks.Add(path);
    return true;
}

class ExplorerDocument {
public:
    // Rows.
    virtual void GetItemDisplayData(const FileAttributes* item, ItemDisplay& out) = 0;
    // The list's columns and its sort, kept with the window.
    virtual ListColumnLayout& GetColumnTable() = 0;
    virtual bool IsSameItem(const FileAttributes* a, const FileAttributes* b) const = 0;
    // The parent as a new reference, null at the top.
    virtual FileAttributes* GetParentFolder(const FileAttributes* folder) = 0;
    // The folders from the top down to the folder itself.
    virtual bool GetAncestors(const FileAttributes* folder, ItemList& out) = 0;
    // The visible sub-folders; the top-level entries for a null folder.
    virtual bool GetChildFolders(const FileAttributes* folder, ItemList& out) = 0;
    virtual bool HasChildren(const FileAttributes* folder) = 0;
    // A folder (or a link to one): a node of the tree.
    virtual bool IsTreeItem(const FileAttributes* item) const = 0;
    virtual bool IsBrowsable() const = 0;
    // Whether the folders form a tree the tree pane can show.
    virtual bool SupportsFolderTree() const { return true; }
    virtual bool IsDocumentBusy() const = 0;

    // Browsing.
    virtual bool ShowFolder(TemplateFrame* frame, FileAttributes* folder) = 0;
    virtual bool RefreshFolder(TemplateFrame* frame, FileAttributes* folder) = 0;
    virtual bool GoUp(TemplateFrame* frame, FileAttributes* folder) = 0;
    virtual void OpenItems(TemplateFrame* frame, const ItemList& items) = 0;
    // The window toolbar's address, relative to the frame's current folder,
    // and its name filter (a list again only when the pattern changed).
    virtual bool NavigateToPath(TemplateFrame* frame, const char* path) = 0;
    virtual void SetFilter(TemplateFrame* frame, const char* pattern) = 0;
    // View > All Files: hidden entries shown or not.
    virtual bool CanToggleHiddenFiles() const { return true; }
    virtual bool GetShowHiddenFiles() const = 0;
    virtual void SetShowHiddenFiles(bool on) = 0;
    // Whether two names differing in case are two names.
    virtual bool AreNamesCaseSensitive() const = 0;
    virtual void RefreshFrame(TemplateFrame* frame) = 0;
    // A typed folder, relative to the item's (null: asked for in a
    // dialog); 0 or an error number.
    virtual uint32_t ChangeDirectory(TemplateFrame* frame, FileAttributes* item, const char* path) = 0;
    // A folder path shown from the top down.
    virtual bool BrowseToPath(TemplateFrame* frame, const char* path) = 0;
    // Where Home goes; `isPath` says to browse to it rather than change to it.
    virtual VString GetHomePath(bool* isPath) const = 0;
    // The first ten bookmarks, for the window's bookmark menu.
    virtual VStringArray GetBookmarkMenuItems() const { return VStringArray(); }
    virtual void EditItems(TemplateFrame* frame, const ItemList& items) { OpenItems(frame, items); }
    // A held-back refresh is carried out now.
    virtual void OnIdle() {}

    // File commands: 0xE0000012 done, 0xE0000001 refused, else an error.
    virtual uint32_t Rename(TemplateFrame* frame, FileAttributes* item, const char* newName) = 0;
    virtual uint32_t CreateFile(TemplateFrame* frame, const char* name) = 0;
    // A folder named in a dialog, made in `parent`.
    virtual uint32_t MakeDirectory(TemplateFrame* frame, FileAttributes* parent) = 0;
    virtual uint32_t Delete(TemplateFrame* frame, const ItemList& items) = 0;
    virtual void OpenWith(TemplateFrame*, const ItemList&) {}
    virtual void Download(TemplateFrame*, const ItemList&) {}
    virtual void Upload(TemplateFrame*, const ItemList&) {}
    virtual void Execute(TemplateFrame*, const ItemList&) {}
    virtual void CopyUrl(TemplateFrame*, FileAttributes*) {}
    virtual void CopyPath(TemplateFrame*, FileAttributes*) {}
    virtual void CopyName(TemplateFrame*, FileAttributes*) {}
    virtual void AddBookmark(TemplateFrame*, FileAttributes*) {}
    // File > Add Bookmark takes the shown folder; Manage Bookmarks edits
    // the list in its dialog and opens the path it chose.
    virtual bool CanAddCurrentBookmark() const { return false; }
    virtual void AddCurrentBookmark(TemplateFrame*) {}
    virtual bool CanManageBookmarks() const { return false; }
    virtual void ManageBookmarks(TemplateFrame*) {}
    virtual void SetInitialPath(TemplateFrame*, FileAttributes*) {}
    virtual void ShowProperties(TemplateFrame*, const ItemList&) {}
    // Edit > Cut and Copy put the items on the clipboard; Paste drops them
    // onto the target folder (null: the shown one).
    virtual bool CopyToClipboard(const ItemList&, bool) { return false; }
    virtual bool Paste(TemplateFrame*, FileAttributes*) { return false; }
    virtual bool CanPaste() const { return false; }
    // Drags from the view and drops onto it: the data a drag carries; the
    // effect over `target` (null: the shown folder), 1 copy, 2 move, 0 none;
    // a drop's effect code 0 copy, 1 move; the right button's menu first.
    virtual bool FillDragData(const ItemList&, QMimeData*) { return false; }
    virtual int GetDropAction(const QMimeData*, Qt::KeyboardModifiers, FileAttributes*, bool& highlight)
    {
        highlight = false;
        return 0;
    }
    virtual bool Drop(TemplateFrame*, const QMimeData*, FileAttributes*, int) { return false; }
    virtual int DropWithMenu(TemplateFrame*, const QMimeData*, FileAttributes*, const QPoint&) { return 0; }

    // Enable queries; `parentEntry` is set when the list's ".." is among the items.
    virtual bool CanOpen(const ItemList& items, bool parentEntry) const = 0;
    virtual bool CanOpenWith(const ItemList&, bool) const { return false; }
    virtual bool CanDownload(const ItemList&, bool) const { return false; }
    virtual bool CanUpload(const ItemList&, bool) const { return false; }
    virtual bool CanDelete(const ItemList& items, bool parentEntry) const = 0;
    virtual bool CanRename(const ItemList& items, bool parentEntry) const = 0;
    virtual bool CanCopyUrl(const FileAttributes*) const { return false; }
    virtual bool CanCopyPath(const FileAttributes*) const { return false; }
    virtual bool CanCopyName(const FileAttributes*) const { return false; }
    virtual bool CanAddBookmark(const FileAttributes*) const { return false; }
    virtual bool CanSetInitialPath(const FileAttributes*) const { return false; }
    virtual bool CanShowProperties(const ItemList&, bool) const { return false; }
    virtual bool CanExecute(const ItemList&) const { return false; }

protected:
    ~ExplorerDocument() = default;
};
