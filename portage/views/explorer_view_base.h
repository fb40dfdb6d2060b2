// The logic both explorer views share: the items the next context command
// acts on, the busy state that disables every command, and one operation
// per context-menu command, each forwarded to the document with the frame.
#pragma once

#include <cstdint>
#include <vector>

#include "portage/documents/explorer_document.h"
#include "portage/documents/view_update.h"

// The context-menu commands of the list and the tree.
enum ExplorerCommand : int {
    kCmdOpen,
    kCmdOpenWith,
    kCmdDownload,
    kCmdUpload,
    kCmdCut,
    kCmdCopy,
    kCmdPaste,
    kCmdDelete,
    kCmdRename,
    kCmdCopyUrl,
    kCmdCopyPath,
    kCmdCopyFilename,
    kCmdAddBookmark,
    kCmdSetInitialPath,
    kCmdProperties,
    kCmdFolderInBrowser,
    kCmdSeparator,
    // The main window's own entries of the folder-background menu.
    kCmdGoToMenu,
    kCmdOpenBookmarkMenu,
    kCmdManageBookmarks,
    kCmdRefresh,
    kCmdNewMenu,
};

struct ContextMenuEntry {
    ExplorerCommand command;
    const char* label;
    bool enabled;
    // The main window's menu or action shown in its place, by object name;
    // null for the view's own command.
    const char* shared = nullptr;
};

class ExplorerViewBase {
public:
    ExplorerViewBase(ExplorerDocument* document, TemplateFrame* frame);
    virtual ~ExplorerViewBase();
    ExplorerViewBase(const ExplorerViewBase&) = delete;
    ExplorerViewBase& operator=(const ExplorerViewBase&) = delete;

    // The items Edit > Cut and Copy act on; false when nothing suitable.
    virtual bool GetEditItems(ItemList& out) = 0;
    // The folder Edit > Paste drops into.
    virtual bool GetPasteTarget(ItemList& out) = 0;
    ExplorerDocument* GetDocument() const { return m_document; }
    TemplateFrame* GetFrame() const { return m_frame; }

    bool IsBusy() const { return m_busy; }
    const ItemList& GetItemList() const { return m_items; }
    bool HasParentEntry() const { return m_parentEntry; }
    void SetItemList(ItemList items, bool parentEntry);

    // Enabled by the document's answer for the item list; never while busy.
    virtual bool IsCommandEnabled(ExplorerCommand command) const;
    // Forwards the command; false when it was not enabled.
    virtual bool RunCommand(ExplorerCommand command);
    // The menu of an entry, in its order; the list's file adds Open With,
    // the tree adds the New submenu.
    static std::vector<ContextMenuEntry> EntryMenu(bool withOpenWith, bool withNewMenu);
    // Edit > Cut and Copy, enabled when not busy.
    bool CanEditCutCopy() const { return !m_busy; }
    // Edit > Cut and Copy put the edit items on the clipboard, Edit > Paste
    // drops the clipboard onto the paste target; nothing while busy.
    void EditCutCopy(bool cut);
    void EditPaste();
    bool CanEditPaste();

protected:
    // Hint 2; true when the state changed.
    bool OnBusyChanged(bool busy);
    // In-place renaming of the context row or node.
    virtual void StartRename() = 0;
    virtual void SetBusyCursor(bool on) = 0;
    // Hints that name another frame are not for this view.
    bool IsForThisFrame(const ViewUpdateData* data) const { return data && data->view == m_frame; }

    ExplorerDocument* m_document;
    TemplateFrame* m_frame;
    bool m_busy = false;
    ItemList m_items;
    bool m_parentEntry = false;
};
