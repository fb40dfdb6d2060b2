/*
 * Holds what the explorer views share: the layout of the entry menu, the busy state, and the test
 * and dispatch of commands. A view first stores the entries to act on with SetItemList;
 * IsCommandEnabled then judges that list, and RunCommand repeats the test before it calls the
 * document. The Edit commands bypass the list and ask the view through GetEditItems and
 * GetPasteTarget. While m_busy is set, all of these commands are refused.
 */
#include "portage/views/explorer_view_base.h"

namespace {

// The order here is the order in the menu, and "&" marks the access key. EntryMenu hands out
// copies, so a caller can set the state of its entries without touching this table.
const ContextMenuEntry kEntryMenu[] = {
    {kCmdOpen, "&Open", false},
    {kCmdOpenWith, "Op&en With...", false},
    {kCmdDownload, "Down&load", false},
    {kCmdUpload, "Uplo&ad", false},
    {kCmdSeparator, "", false},
    {kCmdCut, "C&ut", false},
    {kCmdCopy, "&Copy", false},
    {kCmdPaste, "&Paste", false},
    {kCmdSeparator, "", false},
    {kCmdDelete, "&Delete", false},
    {kCmdRename, "Rena&me", false},
    {kCmdSeparator, "", false},
    {kCmdCopyUrl, "Copy &URL", false},
    {kCmdCopyPath, "Copy Pat&h", false},
    {kCmdCopyFilename, "Copy &Filename", false},
    {kCmdAddBookmark, "Add Boo&kmark", false},
    {kCmdSetInitialPath, "&Set Initial Directory", false},
    {kCmdSeparator, "", false},
    {kCmdProperties, "P&roperties", false},
};

}  // namespace

std::vector<ContextMenuEntry> ExplorerViewBase::EntryMenu(bool withOpenWith, bool withNewMenu)
{
    std::vector<ContextMenuEntry> out;
    for (const ContextMenuEntry& entry : kEntryMenu) {
        if (entry.command == kCmdOpenWith && !withOpenWith)
            continue;
        // New goes in just before Properties with a separator after it, so it forms a group of its
        // own. For the tree, EntryMenu(false, true) drops one of the 19 entries and adds two,
        // which makes 20.
        if (entry.command == kCmdProperties && withNewMenu) {
            out.push_back({kCmdNewMenu, "Ne&w", true, "menuNew"});
            out.push_back({kCmdSeparator, "", false});
        }
        out.push_back(entry);
    }
    return out;
}

ExplorerViewBase::ExplorerViewBase(ExplorerDocument* document, TemplateFrame* frame)
    : m_document(document), m_frame(frame)
{
    m_items.reserve(6);
}

ExplorerViewBase::~ExplorerViewBase() = default;

void ExplorerViewBase::SetItemList(ItemList items, bool parentEntry)
{
    // List and flag describe the same selection and are replaced together; a flag left from an
    // older list would make the command tests judge the new one wrongly.
    m_items = std::move(items);
    m_parentEntry = parentEntry;
}

bool ExplorerViewBase::OnBusyChanged(bool busy)
{
    // Only a real change goes on, so two busy notices in a row set the cursor once and one idle
    // notice restores it.
    if (busy == m_busy)
        return false;
    if (busy) {
        // The flag goes up before the cursor changes and comes down after it is restored, so
        // commands stay blocked during both calls.
        m_busy = true;
        SetBusyCursor(true);
    } else {
        SetBusyCursor(false);
        m_busy = false;
    }
    return true;
}

bool ExplorerViewBase::IsCommandEnabled(ExplorerCommand command) const
{
    if (m_busy || m_document == nullptr)
        return false;
    const ItemList& list = m_items;
    bool some = !list.empty();
    bool one = list.size() == 1;
    // Null for an empty list; the cases below use it only after testing for exactly one item.
    const FileAttributes* first = some ? list[0].Get() : nullptr;
    ExplorerDocument* d = m_document;
    switch (command) {
    case kCmdOpen: return some && d->CanOpen(list, m_parentEntry);
    case kCmdOpenWith: return some && d->CanOpenWith(list, m_parentEntry);
    case kCmdDownload: return some && d->CanDownload(list, m_parentEntry);
    case kCmdUpload: return some && d->CanUpload(list, m_parentEntry);
    case kCmdCut:
    case kCmdCopy: return some && !m_parentEntry;
    // Paste needs no item, so an empty list does not disable it. Rename likewise leaves the
    // judgement of the list to the document.
    case kCmdPaste: return d->CanPaste();
    case kCmdDelete: return some && d->CanDelete(list, m_parentEntry);
    case kCmdRename: return d->CanRename(list, m_parentEntry);
    case kCmdCopyUrl: return one && d->CanCopyUrl(first);
    case kCmdCopyPath: return one && d->CanCopyPath(first);
    // One item is tested itself and none falls back to the shown folder, while two or more make
    // both halves false and disable the command.
    case kCmdCopyFilename: return one && d->CanCopyName(first);
    // Without a selection (the folder's own menu) the shown folder.
    case kCmdAddBookmark: return one ? d->CanAddBookmark(first) : !some && d->CanAddCurrentBookmark();
    case kCmdManageBookmarks: return d->CanManageBookmarks();
    case kCmdSetInitialPath: return one && d->CanSetInitialPath(first);
    case kCmdProperties: return some && d->CanShowProperties(list, m_parentEntry);
    case kCmdFolderInBrowser: return d->CanExecute(list);
    default: return false;
    }
}

bool ExplorerViewBase::RunCommand(ExplorerCommand command)
{
    // Tested again here, because the state may have changed since the menu was built.
    if (!IsCommandEnabled(command))
        return false;
    // A command may change the list (a re-listing); it acts on this copy.
    ItemList list = m_items;
    FileAttributes* first = list.empty() ? nullptr : list[0].Get();
    ExplorerDocument* d = m_document;
    switch (command) {
    case kCmdOpen: d->EditItems(m_frame, list); break;
    case kCmdOpenWith: d->OpenWith(m_frame, list); break;
    case kCmdDownload: d->Download(m_frame, list); break;
    case kCmdUpload: d->Upload(m_frame, list); break;
    case kCmdCut: d->CopyToClipboard(list, true); break;
    case kCmdCopy: d->CopyToClipboard(list, false); break;
    // Paste ignores the copied list and asks the view for its target.
    case kCmdPaste: EditPaste(); break;
    case kCmdDelete: d->Delete(m_frame, list); break;
    case kCmdRename: StartRename(); break;
    case kCmdCopyUrl: d->CopyUrl(m_frame, first); break;
    case kCmdCopyPath: d->CopyPath(m_frame, first); break;
    case kCmdCopyFilename: d->CopyName(m_frame, first); break;
    case kCmdAddBookmark:
        // The enabled test lets through one item or none, so a null first means the shown folder.
        if (first)
            d->AddBookmark(m_frame, first);
        else
            d->AddCurrentBookmark(m_frame);
        break;
    case kCmdManageBookmarks: d->ManageBookmarks(m_frame); break;
    case kCmdSetInitialPath: d->SetInitialPath(m_frame, first); break;
    case kCmdProperties: d->ShowProperties(m_frame, list); break;
    case kCmdFolderInBrowser: d->Execute(m_frame, list); break;
    default: return false;
    }
    // True says that the command was passed on, not that it succeeded.
    return true;
}

void ExplorerViewBase::EditCutCopy(bool cut)
{
    ItemList items;
    if (m_busy || m_document == nullptr || !GetEditItems(items))
        return;
    m_document->CopyToClipboard(items, cut);
}

bool ExplorerViewBase::CanEditPaste()
{
    ItemList target;
    // The target is fetched only to learn whether there is one, and is then dropped.
    return !m_busy && m_document && m_document->CanPaste() && GetPasteTarget(target);
}

void ExplorerViewBase::EditPaste()
{
    ItemList target;
    if (!CanEditPaste() || !GetPasteTarget(target))
        return;
    // The local list keeps the target alive during the call. A view that accepts the paste but
    // leaves the list empty passes null.
    m_document->Paste(m_frame, target.empty() ? nullptr : target.front().Get());
}
