// Cut, copy and paste of one entry, and moving and copying entries by drag
// and drop. The record names its item by the item's id in this process,
// never by an address, and a reader checks the path as well.
#include <QMimeData>

#include <cstring>

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "options/session_tree/session_tree_base.h"
#include "options/session_tree/session_tree_store.h"
#include "options/session_tree/tree_mime.h"

namespace {

const uint32_t kMessageParentIntoChild = 0x6109001Bu;
const uint32_t kMessageAddFailed = 0x6109001Du;
const uint32_t kMessageClipboardFailed = 0xE1090017u;
const uint32_t kMessageGone = 0xE1090018u;
const uint32_t kMessageIntoItself = 0xE109001Au;
const uint32_t kMessageExists = 0xE109001Cu;

// The bit values are those of Qt::KeyboardModifier, so Qt's modifier flags can be passed here as a
// plain unsigned.
const unsigned kModifierShift = 0x02000000u;
const unsigned kModifierControl = 0x04000000u;
const unsigned kModifierAlt = 0x08000000u;
const unsigned kModifierMeta = 0x10000000u;
const unsigned kModifierKeypad = 0x20000000u;

const int kZoneTop = 0;
const int kZoneMiddle = 1;
const int kZoneBottom = 2;

// Tests for a strict descendant: the character after the prefix must be a slash. With ancestor
// "A", "A/B" passes, while "AB" and "A" itself do not. The comparison is case-sensitive.
bool IsDescendantPath(const VString& path, const VString& ancestor)
{
    // The empty path is the root folder, so every other path lies below it.
    if (ancestor.IsEmpty())
        return !path.IsEmpty();
    return path.GetLength() > ancestor.GetLength() && strncmp(path.GetString(), ancestor.GetString(),
                                                              ancestor.GetLength()) == 0 &&
           path[ancestor.GetLength()] == '/';
}

// "A/B/web" gives "web"; a path without a slash is returned whole.
VString LastComponent(const VString& path)
{
    int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

}  // namespace

// Travels as raw bytes through the clipboard and drag data, so it holds fixed arrays and no
// pointers. Both strings must end in a zero inside their array. The move field is 1 for a cut or a
// drag and 0 for a copy.
struct SessionTreeBase::ClipRecord {
    uint32_t item;
    char path[4096];
    char folder[4096];
    uint8_t move;
    uint8_t padding[3];
};
// 4 + 4096 + 4096 + 1 + 3 = 8200. Writer and reader both pass sizeof the record, so a changed
// field would change what they exchange.
static_assert(sizeof(SessionTreeBase::ClipRecord) == 8200, "the record keeps its 8200-byte layout");

namespace {

// False when a field does not fit.
bool FillRecord(SessionTreeBase::ClipRecord& record, uint32_t id, const VString& path, const VString& folder,
                bool move)
{
    // Zeroing everything also supplies the terminators, which the memcpy calls below leave out,
    // and gives the padding and the unused tails a defined value.
    memset(&record, 0, sizeof record);
    // The comparison is >= to keep one byte for the terminator: 4095 bytes fit, 4096 do not.
    if (size_t(path.GetLength()) >= sizeof record.path || size_t(folder.GetLength()) >= sizeof record.folder)
        return false;
    record.item = id;
    memcpy(record.path, path.GetString(), path.GetLength());
    memcpy(record.folder, folder.GetString(), folder.GetLength());
    record.move = move ? 1 : 0;
    return true;
}

}  // namespace

// The bytes can come from another program, so the last byte of each string is forced to zero
// before anything reads it as a C string.
bool SessionTreeBase::ReadRecord(const QMimeData* mime, const char* format, ClipRecord& record)
{
    if (!ReadMimeData(&record, sizeof record, mime, format))
        return false;
    record.path[sizeof record.path - 1] = 0;
    record.folder[sizeof record.folder - 1] = 0;
    return true;
}

// Finds the item in this tree only. Id 0 means no item. The path must match too, because the same
// id may belong to another item in another process, and an item may have been renamed or moved
// since the record was made. Callers must expect null.
TreeItem SessionTreeBase::RecordItem(const ClipRecord& record)
{
    TreeItem item = record.item ? FindItemById(nullptr, record.item) : nullptr;
    if (item && GetItemPath(item) != record.path)
        return nullptr;
    return item;
}

// No modifier, or Alt alone, moves; Control alone copies; any other combination refuses the drop.
// Control with Shift is 0x06000000, which equals neither accepted value, so it gives kDropNone.
// Bits outside the five named ones are ignored.
int SessionTreeBase::DropActionFromModifiers(unsigned modifiers)
{
    unsigned held = modifiers & (kModifierShift | kModifierControl | kModifierAlt | kModifierMeta | kModifierKeypad);
    if (held == 0 || held == kModifierAlt)
        return kDropMove;
    if (held == kModifierControl)
        return kDropCopy;
    return kDropNone;
}

void SessionTreeBase::CutOrCopy(bool cut, const char* format)
{
    std::vector<TreeItem> items;
    GetSelectedItems(items);
    // Works on exactly one entry, and the root folder can be neither cut nor copied.
    if (items.size() != 1 || IsRootItem(items[0]))
        return;
    TreeItem item = items[0];
    // A new cut or copy ends the previous cut. The old item may have left the tree since, so the
    // pointer is checked with ContainsItem before it is used.
    if (m_cutItem && ContainsItem(m_cutItem))
        SetItemCut(m_cutItem, false);
    m_cutItem = nullptr;
    VString path = GetItemPath(item);
    VString folder, name;
    SplitSessionPath(path.GetString(), folder, name);
    ClipRecord record;
    SessionTreeItemData* data = GetItemData(item);
    if (!data || !FillRecord(record, data->id, path, folder, cut) ||
        !CopyToClipboard(&record, sizeof record, format)) {
        ShowMessage(kMessageClipboardFailed, kBoxOk | kBoxIconWarning, nullptr);
        return;
    }
    // The item is marked only once the record is on the clipboard, so a failed cut leaves no item
    // shown as cut.
    if (cut) {
        m_cutItem = item;
        SetItemCut(item, true);
    }
    m_pasteAvailable = true;
    EnablePaste(true);
}

// Checks the record against both tree and store, works out the insertion position, then leaves the
// change to PasteRecord. A copy can be pasted again; a cut serves one paste.
void SessionTreeBase::Paste(const char* format)
{
    ClipRecord record;
    if (!m_pasteAvailable || !ReadFromClipboard(&record, sizeof record, format))
        return;
    // This path does not go through ReadRecord, so the strings are terminated here.
    record.path[sizeof record.path - 1] = 0;
    record.folder[sizeof record.folder - 1] = 0;
    TreeItem source = RecordItem(record);
    bool exists;
    {
        // The tree may lag behind the store, so the entry is looked up there as well. The block
        // ends this store object before PasteRecord's helpers open their own.
        TreeStore store;
        exists = store.db.SessionExists(record.path);
    }
    if (!source || !exists) {
        ShowMessage(kMessageGone, kBoxOk, LastComponent(record.path).GetString());
    } else {
        std::vector<TreeItem> items;
        GetSelectedItems(items);
        if (items.empty())
            return;
        TreeItem target = items[0];
        // Pasting a cut entry onto itself just cancels the cut.
        if (record.move && source == target) {
            m_pasteAvailable = false;
            EnablePaste(false);
            SetItemCut(source, false);
            m_cutItem = nullptr;
            return;
        }
        bool sourceIsFolder = IsFolder(source);
        // m_insertPosition must be set before PasteRecord, whose helpers read it. In manual order
        // the target decides the place: a session pasted on a session goes right after it. In the
        // other orders the name decides.
        if (m_sortOrder == kSortManual) {
            if (sourceIsFolder)
                m_insertPosition = PositionAfterLastFolder(FolderOf(target));
            else if (IsFolder(target))
                m_insertPosition = PositionAtEnd();
            else {
                m_insertPosition.where = kInsertAfter;
                m_insertPosition.after = target;
                m_insertPosition.reference = GetItemText(target);
            }
        } else {
            VString name = GetItemText(source);
            m_insertPosition = sourceIsFolder ? FindFolderInsertPosition(FolderOf(target), name.GetString())
                                              : FindSessionInsertPosition(FolderOf(target), name.GetString());
        }
        bool pasted = PasteRecord(record, target, record.move != 0);
        // After a failed move the source stays, so it must stop looking cut.
        if (record.move && !pasted && ContainsItem(source))
            SetItemCut(source, false);
        m_cutItem = nullptr;
        if (pasted) {
            SetItemSelected(target, false);
            SelectPastedItem(target);
        }
    }
    if (record.move) {
        m_pasteAvailable = false;
        EnablePaste(false);
    }
}

// Three cases: a move within one folder only reorders, a move to another folder copies and then
// deletes the source, and a copy just copies. The new entry goes into FolderOf(target), at the
// m_insertPosition set by the caller.
bool SessionTreeBase::PasteRecord(const ClipRecord& record, TreeItem target, bool move)
{
    TreeItem item = RecordItem(record);
    if (!item || (move && item == target))
        return false;
    TreeItem folder = FolderOf(target);
    bool ok;
    // Source and destination folder are the same. Outside manual order the place follows from the
    // sort, so there is nothing to move.
    if (move && FolderOf(GetParentItem(item)) == folder && GetParentItem(item)) {
        if (m_sortOrder != kSortManual)
            return false;
        ok = ReorderInFolder(item);
    } else if (move) {
        // The copy is not broadcast because the delete below is, which gives one announcement for
        // the whole move. If the copy fails, the source is left alone.
        ok = CopyOrMoveItem(folder, item, false);
        if (ok) {
            TreeStore store;
            ApplyStoreChange(store.db, kStoreDelete, record.path, nullptr, nullptr, nullptr, false, nullptr, true);
            // Cleared before DeleteItem so that m_cutItem does not point to a deleted item.
            if (m_cutItem == item)
                m_cutItem = nullptr;
            DeleteItem(item);
        }
    } else {
        ok = CopyOrMoveItem(folder, item, true);
    }
    OnTreeChanged();
    return ok;
}

// Makes the copy in the store and then in the tree; for a move, PasteRecord removes the source
// afterwards. On success m_pastedPath holds the new path for SelectPastedItem.
bool SessionTreeBase::CopyOrMoveItem(TreeItem folder, TreeItem item, bool broadcast)
{
    WaitCursor wait;
    VString itemPath = GetItemPath(item);
    VString folderPath = GetItemPath(folder);
    bool itemIsFolder = IsFolder(item);
    if (itemIsFolder && itemPath == folderPath) {
        ShowMessage(kMessageIntoItself, kBoxOk | kBoxIconWarning, nullptr);
        return false;
    }
    // Copying "A" into "A/B" would make the folder part of its own content.
    if (itemIsFolder && IsDescendantPath(folderPath, itemPath)) {
        ShowMessage(kMessageParentIntoChild, kBoxOk | kBoxIconWarning, nullptr);
        return false;
    }
    VString name = GetItemText(item);
    TreeStore store;
    bool exists = store.db.SessionExists(JoinSessionPath(folderPath.GetString(), name.GetString()).GetString());
    bool ownFolder = FolderOf(GetParentItem(item)) == folder;
    // Only a folder going to a different folder is refused for a taken name. Copies within the
    // same folder and sessions go on, and the store change reports the resulting path in made.
    if (exists && !ownFolder && itemIsFolder) {
        ShowMessage(kMessageExists, kBoxOk | kBoxIconWarning, name.GetString());
        return false;
    }
    VString made;
    ApplyStoreChange(store.db, kStoreCopy, itemPath.GetString(), folderPath.GetString(), nullptr,
                     m_insertPosition.reference.GetString(), m_afterReference, &made, broadcast);
    // An empty path is the sign that the store made no copy.
    if (made.IsEmpty())
        return false;
    m_pastedPath = made;
    SessionTreeItemData* data = GetItemData(folder);
    VString madeName = LastComponent(made);
    InsertPosition at = m_insertPosition;
    // The neighbour may be gone, or may be the source itself, which a move is about to delete. The
    // tree item then goes to the end.
    if (at.after && (at.after == item || !ContainsItem(at.after)))
        at = PositionAtEnd();
    if (itemIsFolder) {
        // The name comes from made, not from the source, since the two may differ.
        AddFolderItemAndLoad(folder, madeName.GetString(), true, at);
    } else if (data && data->populated) {
        if (!AddSessionItem(folder, madeName.GetString(), at)) {
            ShowMessage(kMessageAddFailed, kBoxOk | kBoxIconWarning, nullptr);
            return false;
        }
    }
    return true;
}

// Moves the name in the store's manual list, then rebuilds the tree item at its new place, because
// the item is deleted and inserted again rather than shifted.
bool SessionTreeBase::ReorderInFolder(TreeItem item)
{
    VString path = GetItemPath(item);
    TreeItem folder = FolderOf(GetParentItem(item));
    {
        TreeStore store;
        ApplyStoreChange(store.db, kStoreMoveInList, path.GetString(), nullptr, nullptr,
                         m_insertPosition.reference.GetString(), m_afterReference, nullptr, true);
    }
    InsertPosition at = m_insertPosition;
    // The item would follow itself, so the tree already shows the right order.
    if (at.after == item)
        return true;
    if (at.after && !ContainsItem(at.after))
        at = PositionAtEnd();
    // Everything needed to rebuild the item is read before DeleteItem, after which the pointer
    // must not be used.
    bool itemIsFolder = IsFolder(item);
    bool hadChildren = HasChildren(item);
    VString name = GetItemText(item);
    bool expanded = IsItemExpanded(item);
    if (m_cutItem == item)
        m_cutItem = nullptr;
    DeleteItem(item);
    TreeItem made = itemIsFolder ? AddFolderItemAndLoad(folder, name.GetString(), hadChildren, at)
                                 : AddSessionItem(folder, name.GetString(), at);
    if (made && expanded)
        ExpandItem(made);
    m_pastedPath = JoinSessionPath(GetItemPath(folder).GetString(), name.GetString());
    return made != nullptr;
}

void SessionTreeBase::SelectPastedItem(TreeItem target)
{
    (void)target;
    TreeItem made = SelectPath(m_pastedPath.GetString(), false);
    m_pastedPath = "";
    if (made)
        SetCurrentItem(made);
}

// ---- drag and drop

bool SessionTreeBase::BuildDragData(TreeItem item, QMimeData** mime, const char* format)
{
    if (!item || IsRootItem(item))
        return false;
    SessionTreeItemData* data = GetItemData(item);
    VString path = GetItemPath(item);
    VString folder, name;
    SplitSessionPath(path.GetString(), folder, name);
    ClipRecord record;
    // The record says move, but OnDrop ignores that field and takes copy or move from its actions
    // argument.
    if (!data || !FillRecord(record, data->id, path, folder, true))
        return false;
    // Kept so that drag moves can test the target without decoding the record each time.
    m_dragSource = item;
    m_dragSourcePath = path;
    m_dragSourceKind = data->kind;
    m_dragSourceIsFolder = data->kind == kItemFolder;
    return MakeMimeData(&record, sizeof record, mime, format);
}

bool SessionTreeBase::OnDragEnter(const QMimeData* mime, const char* format)
{
    ClipRecord record;
    m_dragAccepted = ReadRecord(mime, format, record);
    if (m_dragAccepted && !m_dragSource) {
        // A drag from another tree of the process, or from outside.
        m_dragSource = RecordItem(record);
        // When the record's item is not in this tree, the source stays null and counts as a
        // session while hovering; OnDrop then refuses it.
        m_dragSourcePath = record.path;
        m_dragSourceIsFolder = m_dragSource && IsFolder(m_dragSource);
        m_dragSourceKind = m_dragSourceIsFolder ? kItemFolder : kItemSession;
    }
    m_dropTarget = nullptr;
    m_dropZone = -1;
    m_dropAction = kDropNone;
    return m_dragAccepted;
}

// The outer zones reach 2 pixels into the item. With top 100 and bottom 120, y up to 102 is top,
// 118 and up is bottom, and 103 to 117 is middle. On a very low item the top test wins.
int SessionTreeBase::GetDropZone(TreeItem item, TreePoint point)
{
    int top = 0, bottom = 0;
    GetItemRect(item, top, bottom);
    if (point.y <= top + 2)
        return kZoneTop;
    if (point.y >= bottom - 2)
        return kZoneBottom;
    return kZoneMiddle;
}

// The place within an item does not matter here, so highlight and action are worked out once per
// target and reused while the pointer stays on it.
int SessionTreeBase::DragMoveSorted(TreeItem item, unsigned modifiers)
{
    if (!item)
        return kDropNone;
    if (item == m_dropTarget) {
        // The timer starts on the second move over the same item and is stopped on reaching
        // another one; -1 means that none is running.
        if (m_expandTimer < 0)
            m_expandTimer = StartExpandTimer(750);
        return m_dropAction;
    }
    if (m_expandTimer >= 0) {
        StopExpandTimer(m_expandTimer);
        m_expandTimer = -1;
    }
    if (m_dropTarget)
        SetDropHighlight(m_dropTarget, false);
    SetDropHighlight(item, true);
    m_dropTarget = item;
    VString targetPath = GetItemPath(item);
    // A folder cannot go into itself or anything below it: dragging "A" over "A" or "A/B" gives
    // kDropNone.
    if (m_dragSourceIsFolder &&
        (targetPath == m_dragSourcePath || IsDescendantPath(targetPath, m_dragSourcePath) ||
         (!IsFolder(item) && GetItemPath(FolderOf(GetParentItem(item))) == m_dragSourcePath)))
        m_dropAction = kDropNone;
    else
        m_dropAction = DropActionFromModifiers(modifiers);
    return m_dropAction;
}

// Like DragMoveSorted, but the zone counts too: a line marks a drop beside an item, a highlight a
// drop into it or a refused one. The marks must agree with the positions OnDrop chooses.
int SessionTreeBase::DragMoveManual(TreeItem item, unsigned modifiers, TreePoint point)
{
    if (!item)
        return kDropNone;
    int zone = GetDropZone(item, point);
    bool targetIsFolder = IsFolder(item);
    if (item == m_dropTarget) {
        if (m_expandTimer < 0)
            m_expandTimer = StartExpandTimer(1000);
        // A folder dragged over a session gets the same mark in every zone, so a zone change alone
        // needs no new work.
        if (zone == m_dropZone || (m_dragSourceIsFolder && !targetIsFolder))
            return m_dropAction;
    } else if (m_expandTimer >= 0) {
        StopExpandTimer(m_expandTimer);
        m_expandTimer = -1;
    }
    if (m_dropTarget)
        SetDropHighlight(m_dropTarget, false);
    ShowDropIndicator(nullptr, false);
    m_dropTarget = item;
    m_dropZone = zone;
    VString targetPath = GetItemPath(item);
    bool none = false;
    if (m_dragSourceIsFolder && !targetIsFolder) {
        VString folderPath = GetItemPath(FolderOf(GetParentItem(item)));
        if (folderPath == m_dragSourcePath || IsDescendantPath(folderPath, m_dragSourcePath)) {
            SetDropHighlight(item, true);
            none = true;
        } else {
            // The folder would land behind the last folder, so the line is drawn above the first
            // session, not at the pointer.
            ShowDropIndicator(GetFirstSessionChild(FolderOf(GetParentItem(item))), false);
        }
    } else if (m_dragSourceIsFolder) {
        if (IsDescendantPath(targetPath, m_dragSourcePath)) {
            SetDropHighlight(item, true);
            none = true;
        } else if (zone == kZoneTop) {
            ShowDropIndicator(item, false);
        } else if (zone == kZoneBottom) {
            ShowDropIndicator(item, true);
        } else {
            SetDropHighlight(item, true);
            // Only the middle zone means "into", so only there is the dragged folder itself
            // refused as target.
            none = targetPath == m_dragSourcePath;
        }
    } else if (targetIsFolder) {
        SetDropHighlight(item, true);
    } else {
        // Top and middle both mean before the session; only the bottom zone means after.
        ShowDropIndicator(item, zone == kZoneBottom);
    }
    m_dropAction = none ? kDropNone : DropActionFromModifiers(modifiers);
    return m_dropAction;
}

int SessionTreeBase::OnDragMove(const QMimeData*, unsigned modifiers, TreePoint point)
{
    if (!m_dragAccepted)
        return kDropNone;
    m_dragPoint = point;
    TreeItem item = GetItemAt(point);
    return m_sortOrder == kSortManual ? DragMoveManual(item, modifiers, point) : DragMoveSorted(item, modifiers);
}

void SessionTreeBase::ClearDragState()
{
    ShowDropIndicator(nullptr, false);
    if (m_dragAccepted) {
        // The target may have left the tree during the drag.
        if (m_dropTarget && ContainsItem(m_dropTarget))
            SetDropHighlight(m_dropTarget, false);
        m_dropTarget = nullptr;
        m_dragAccepted = false;
    }
}

void SessionTreeBase::OnDragLeave()
{
    ClearDragState();
    m_dragSource = nullptr;
}

bool SessionTreeBase::OnDrop(const QMimeData* mime, const char* format, int actions, TreePoint point)
{
    if (m_expandTimer >= 0) {
        StopExpandTimer(m_expandTimer);
        m_expandTimer = -1;
    }
    ClipRecord record;
    if (!ReadRecord(mime, format, record))
        return false;
    // Taken from the last drag move, so the drop follows the mark on screen. It is -1 if no
    // manual-order move has set it, and is then worked out from the drop point.
    int zone = m_dropZone;
    ClearDragState();
    m_dragSource = nullptr;
    TreeItem target = GetItemAt(point);
    if (!target)
        return false;
    TreeItem source = RecordItem(record);
    if (!source)
        return false;
    bool sourceIsFolder = IsFolder(source);
    VString name = GetItemText(source);
    if (m_sortOrder != kSortManual) {
        TreeItem folder = FolderOf(target);
        m_insertPosition = sourceIsFolder ? FindFolderInsertPosition(folder, name.GetString())
                                          : FindSessionInsertPosition(folder, name.GetString());
    } else {
        if (zone < 0)
            zone = GetDropZone(target, point);
        // Tells the store change on which side of the reference the name goes: after it for the
        // bottom zone, before it for the others.
        m_afterReference = zone == kZoneBottom;
        bool targetIsFolder = IsFolder(target);
        if (sourceIsFolder && !targetIsFolder) {
            m_insertPosition = PositionAfterLastFolder(FolderOf(GetParentItem(target)));
        } else if (sourceIsFolder) {
            // Nothing can stand beside the root, so the folder goes first inside it, with no
            // reference name.
            if (IsRootItem(target)) {
                m_insertPosition = InsertPosition();
                m_insertPosition.where = kInsertFirst;
            } else if (zone == kZoneMiddle) {
                m_insertPosition = PositionAfterLastFolder(target);
            } else if (zone == kZoneBottom) {
                m_insertPosition.where = kInsertAfter;
                m_insertPosition.after = target;
                m_insertPosition.reference = GetItemText(target);
                // PasteRecord inserts into FolderOf(target), so a drop beside a folder must pass
                // the parent. Dropping on the bottom edge of "A/B" gives reference "B" and target
                // "A".
                target = GetParentItem(target);
            } else {
                m_insertPosition = PositionBeforeItem(target);
                target = GetParentItem(target);
            }
        } else if (targetIsFolder) {
            m_insertPosition = PositionAtEnd();
        } else if (zone == kZoneBottom) {
            m_insertPosition.where = kInsertAfter;
            m_insertPosition.after = target;
            m_insertPosition.reference = GetItemText(target);
        } else {
            m_insertPosition = PositionBeforeSession(target);
        }
    }
    bool done = false;
    if (mime->hasFormat(format)) {
        // Copy wins when both bits are set: actions 3 copies.
        if (actions & kDropCopy)
            done = PasteRecord(record, target, false);
        else if (actions & kDropMove)
            done = PasteRecord(record, target, true);
    }
    if (done)
        SelectPastedItem(target);
    // Paste does not set this flag and relies on it being true.
    m_afterReference = true;
    return done;
}
