/*
 * Turns the document's hints into rows, and user actions on those rows back into document calls. A
 * listing arrives through OnUpdate as a begin step, batches of items and an end step; each batch
 * is sorted by CompareRows and its start recorded, so the end step can merge the batches. The
 * document's column table supplies widths, positions and sorting, and gets user changes written
 * back. Label edits and context menus first copy the selection into the item list that the
 * document's commands work on. While a label is being edited, hints are dropped, so rows do not
 * change under the editor.
 */
#include "portage/views/explorer_list_view_base.h"

#include <algorithm>

#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "portage/documents/view_update.h"

uint64_t ExplorerListViewBase::s_comparisons = 0;

namespace {

const uint32_t kNormalFileBits = 128;

// False as well when there is no application object or no configuration yet.
bool ExplorerFilenames()
{
    IApp* app = GetApp();
    GlobalConfig* options = app ? app->GetGlobalConfig() : nullptr;
    return options && options->GetFlag("Display Explorer Filenames");
}


// All but Paste and Properties are the main window's own.
const ContextMenuEntry kBackgroundMenu[] = {
    {kCmdGoToMenu, "&Go To", true, "menuGoTo"},
    {kCmdSeparator, "", false},
    {kCmdOpenBookmarkMenu, "Open &Bookmark", true, "menuOpenBookmark"},
    {kCmdAddBookmark, "Add Boo&kmark", true, "actionFileAddBookmark"},
    {kCmdManageBookmarks, "Manage &Bookmarks...", true, "actionFileManageBookmarks"},
    {kCmdSeparator, "", false},
    {kCmdPaste, "&Paste", false},
    {kCmdSeparator, "", false},
    {kCmdRefresh, "Re&fresh", true, "actionViewRefresh"},
    {kCmdSeparator, "", false},
    {kCmdNewMenu, "Ne&w", true, "menuNew"},
    {kCmdSeparator, "", false},
    {kCmdProperties, "P&roperties", false},
};

}  // namespace

ExplorerListViewBase::ExplorerListViewBase(ExplorerDocument* document, TemplateFrame* frame)
    : ExplorerViewBase(document, frame)
{
}

ExplorerListViewBase::~ExplorerListViewBase() = default;

// A null row, or one without data, gives an empty text. The parent and new rows have text in
// column 0 only, though the parent row does hold an item.
VString ExplorerListViewBase::GetRowText(Row row, int column)
{
    ExtraLVInfo* data = row ? GetItemData(row) : nullptr;
    if (data == nullptr)
        return VString();
    if (column == 0) {
        if (data->kind == ExtraLVInfo::kParent)
            return VString("..");
        if (data->kind == ExtraLVInfo::kNew)
            return m_pendingName;
    }
    if (!data->item || data->kind != ExtraLVInfo::kEntry)
        return VString();
    ItemDisplay display;
    display.flags = ItemDisplay::kTexts;
    m_document->GetItemDisplayData(data->item.Get(), display);
    switch (column) {
    // An entry without a display name falls back to the item's own name, so its row is not left
    // blank.
    case 0: return display.name.IsEmpty() ? VString(data->item->GetName()) : display.name;
    case 1: return display.size;
    case 2: return display.type;
    case 3: return display.modified;
    case 4: return display.attributes;
    default: return VString();
    }
}

// Packs column and direction into one number: the low bits hold the column, the top bit means
// descending. Column 3 with direction 2 gives 0x80000003. A column outside 1 to 4, including the
// initial -1, sorts as column 0.
int32_t ExplorerListViewBase::GetSortKey() const
{
    int32_t key = (m_sortColumn >= 1 && m_sortColumn <= 4) ? m_sortColumn : 0;
    if (m_sortDirection == 2)
        key = int32_t(uint32_t(key) | 0x80000000u);
    return key;
}

void ExtraLVInfo::CacheType() const
{
    // A row keeps its entry, but a new entry must not keep the old texts.
    if (typeOf == item.Get())
        return;
    // The entry's address is the cache key. A row without an item matches the initial null key and
    // keeps its empty texts.
    typeOf = item.Get();
    typeName = item ? item->GetTypeName() : VString();
    extension = item ? item->GetExtension() : VString();
}

int ExplorerListViewBase::CompareRows(const ExtraLVInfo* a, const ExtraLVInfo* b) const
{
    ++s_comparisons;
    // A row being named has no entry yet; it stays at the end.
    bool aEmpty = a == nullptr || (!a->item && a->kind != ExtraLVInfo::kParent);
    bool bEmpty = b == nullptr || (!b->item && b->kind != ExtraLVInfo::kParent);
    // Decided before the sort key is read, so rows without an entry stay last in descending order
    // too.
    if (aEmpty || bEmpty)
        return aEmpty == bEmpty ? 0 : (aEmpty ? 1 : -1);
    if (a->IsParentEntry() && b->IsParentEntry())
        return 0;
    ListEntry left{a->item.Get(), a->IsParentEntry()};
    ListEntry right{b->item.Get(), b->IsParentEntry()};
    int32_t key = GetSortKey();
    // The mask drops the direction bit, so both directions of the type sort use the cached texts.
    // The pointers handed over belong to the rows' own strings and stay valid for the comparison.
    if ((uint32_t(key) & 0x7FFFFFFFu) == 2 && a->item && b->item) {
        a->CacheType();
        b->CacheType();
        left.typeName = a->typeName.GetString();
        left.extension = a->extension.GetString();
        right.typeName = b->typeName.GetString();
        right.extension = b->extension.GetString();
    }
    return CompareListEntries(left, right, key);
}

// One share of the client width, counting one share more than there are columns because Name takes
// two. With 5 columns and 600 pixels a share is 100: Name gets 200, the other four 100 each. The
// extra share also keeps the divisor above zero for an empty table.
int ExplorerListViewBase::DefaultWidth() const
{
    return GetClientWidth() / (m_document->GetColumnTable().GetColumnCount() + 1);
}

void ExplorerListViewBase::SetUpColumns()
{
    ListColumnLayout& table = m_document->GetColumnTable();
    int count = table.GetColumnCount();
    std::vector<int> positions;
    m_defaultColumns.clear();
    m_defaultWidth = DefaultWidth();
    for (int i = 0; i < count; i++) {
        const ListColumn& column = table.Column(i);
        // A negative width in the table means that no width was chosen; such columns are
        // remembered for RefitDefaultColumns.
        if (column.width < 0)
            m_defaultColumns.push_back(i);
        SetColumn(i, column.title, column.alignment == 1 ? 1 : 0, column.width < 0 ? DefaultWidthOf(i) : column.width);
    }
    for (int i = 0; i < count; i++) {
        // A column without a position is given one in the table first, so the order passed on
        // below holds no negative positions.
        if (table.Column(i).position < 0)
            table.SetColumnPlace(i, count, table.Column(i).width);
        positions.push_back(table.Column(i).position);
    }
    SetColumnOrder(positions);
    m_sortColumn = table.GetSortColumn();
    m_sortDirection = table.GetSortDirection();
    m_runsKept = false;
}

void ExplorerListViewBase::ShowColumn(int index, bool show)
{
    ListColumnLayout& table = m_document->GetColumnTable();
    if (index < 0 || index >= ListColumnLayout::kColumnSlots)
        return;
    const ListColumn& column = table.Column(index);
    // Taken out first in both cases: a hidden column must not be refitted, and a shown one must
    // not be listed twice.
    m_defaultColumns.erase(std::remove(m_defaultColumns.begin(), m_defaultColumns.end(), index),
                           m_defaultColumns.end());
    if (!show) {
        DeleteColumn(index);
        // Position -1 marks the column as hidden, while its width is passed back unchanged for the
        // next time it is shown.
        table.SetColumnPlace(index, -1, column.width);
        if (table.GetColumnCount() > index)
            table.SetColumnCount(index);
        Repaint();
        return;
    }
    // The count must grow before DefaultWidthOf is called, since it divides by it. Showing index 4
    // in a table of 4 makes the count 5 and a share one sixth of the client width.
    if (table.GetColumnCount() <= index)
        table.SetColumnCount(index + 1);
    // An empty list can mean that the user has sized a column, which ends refitting; the new
    // column then gets the default width once but does not follow later resizes.
    if (column.width < 0 && !m_defaultColumns.empty())
        m_defaultColumns.push_back(index);
    SetColumn(index, column.title, column.alignment == 1 ? 1 : 0, column.width < 0 ? DefaultWidthOf(index) : column.width);
    table.SetColumnPlace(index, index, column.width);
    for (int i = 0; i < GetRowCount(); i++)
        RefreshRow(GetRowAt(i));
}

void ExplorerListViewBase::RefitDefaultColumns()
{
    if (m_defaultColumns.empty())
        return;
    int width = DefaultWidth();
    // A width of zero or less comes from a window not laid out yet; the old widths stay until a
    // usable one arrives.
    if (width <= 0 || width == m_defaultWidth)
        return;
    m_defaultWidth = width;
    for (int index : m_defaultColumns)
        SetColumnWidth(index, DefaultWidthOf(index));
}

void ExplorerListViewBase::OnColumnClick(int column)
{
    // A second click on the same column flips the direction. A new column starts ascending, except
    // column 3, the modification time, which starts descending.
    if (column == m_sortColumn)
        m_sortDirection = m_sortDirection == 2 ? 1 : 2;
    else {
        m_sortColumn = column;
        m_sortDirection = column == 3 ? 2 : 1;
    }
    m_document->GetColumnTable().SetSort(m_sortColumn, m_sortDirection);
    // The recorded batches were ordered by the previous key, so merging them would give a wrong
    // order.
    m_runsKept = false;
    SortItems();
}

// The ".." row adds its item, the parent folder, to the list as well as setting the flag. Callers
// that must not act on the parent folder have to test the flag, as GetEditItems does.
void ExplorerListViewBase::GetSelectedItems(ItemList& out, bool& parentEntry) const
{
    out.clear();
    parentEntry = false;
    for (Row row : GetSelectedRows()) {
        ExtraLVInfo* data = GetItemData(row);
        if (data == nullptr)
            continue;
        if (data->IsParentEntry())
            parentEntry = true;
        if (data->item)
            out.push_back(data->item);
    }
}

// Acts on the first selected row only, and does nothing while the view is busy. A row being named
// has no item and is ignored.
void ExplorerListViewBase::OnActivate()
{
    if (m_busy)
        return;
    std::vector<Row> selected = GetSelectedRows();
    if (selected.empty())
        return;
    ExtraLVInfo* data = GetItemData(selected.front());
    if (data == nullptr)
        return;
    if (data->IsParentEntry()) {
        GoToParent();
        return;
    }
    if (data->item)
        m_document->OpenItems(m_frame, ItemList{data->item});
}

void ExplorerListViewBase::GoToParent()
{
    if (m_shownFolder) {
        // The local pointer keeps the folder alive through the call even if a folder-selected hint
        // replaces m_shownFolder meanwhile.
        VUnknownPointer<FileAttributes> folder = m_shownFolder;
        m_document->GoUp(m_frame, folder.Get());
    }
}

void ExplorerListViewBase::OpenBookmark(int index)
{
    VStringArray bookmarks = m_document->GetBookmarkMenuItems();
    if (index < 0 || unsigned(index) >= bookmarks.GetCount() || !m_shownFolder)
        return;
    VUnknownPointer<FileAttributes> folder = m_shownFolder;
    m_document->ChangeDirectory(m_frame, folder.Get(), bookmarks[unsigned(index)].GetString());
}

// Deselects ".." rather than skipping it, so a parent entry selected earlier does not end up in
// the next command.
void ExplorerListViewBase::SelectAll()
{
    for (int i = 0; i < GetRowCount(); i++) {
        Row row = GetRowAt(i);
        ExtraLVInfo* data = GetItemData(row);
        SetRowSelected(row, !(data && data->IsParentEntry()));
    }
}

void ExplorerListViewBase::InvertSelection()
{
    // The selection is copied before the loop, because SetRowSelected changes it along the way.
    // The ".." row ends up deselected whatever its state was.
    std::vector<Row> selected = GetSelectedRows();
    for (int i = 0; i < GetRowCount(); i++) {
        Row row = GetRowAt(i);
        ExtraLVInfo* data = GetItemData(row);
        bool was = std::find(selected.begin(), selected.end(), row) != selected.end();
        SetRowSelected(row, !was && !(data && data->IsParentEntry()));
    }
}

void ExplorerListViewBase::RenameCurrent()
{
    if (Row row = GetCurrentRow())
        EditLabel(row);
}

void ExplorerListViewBase::StartRename()
{
    if (m_contextRow)
        EditLabel(m_contextRow);
}

// Looks at real entries only: neither ".." nor a row still being named can match.
ExplorerListViewBase::Row ExplorerListViewBase::FindRowByName(const char* name) const
{
    VString wanted(name ? name : "");
    for (int i = 0; i < GetRowCount(); i++) {
        Row row = GetRowAt(i);
        ExtraLVInfo* data = GetItemData(row);
        if (data && data->kind == ExtraLVInfo::kEntry && data->item && wanted == data->item->GetName())
            return row;
    }
    return nullptr;
}

ExplorerListViewBase::Row ExplorerListViewBase::FindRowOfItem(const FileAttributes* item) const
{
    for (int i = 0; i < GetRowCount(); i++) {
        Row row = GetRowAt(i);
        ExtraLVInfo* data = GetItemData(row);
        if (data && data->kind == ExtraLVInfo::kEntry && data->item && m_document->IsSameItem(data->item.Get(), item))
            return row;
    }
    return nullptr;
}

void ExplorerListViewBase::StartNewFile(const char* name)
{
    m_pendingAttributes = kNormalFileBits;
    if (name && *name) {
        m_pendingName = name;
    } else {
        m_pendingName = "New Document.txt";
        // With "New Document.txt" and "New Document (1).txt" both listed, the loop stops at "New
        // Document (2).txt".
        for (uint32_t n = 1; FindRowByName(m_pendingName.GetString()); n++)
            m_pendingName.FormatMessage("New Document (%1!u!).txt", n);
    }
    // The pending name must be set by now, since GetRowText reads it for this row. Having no item,
    // the row compares after all others.
    auto* data = new ExtraLVInfo;
    data->kind = ExtraLVInfo::kNew;
    Row row = InsertItem(data);
    if (row)
        EditLabel(row);
}

// For an existing entry the selection becomes the item list, because CanRename judges that list; a
// refusal empties it again. A new row skips the check, as there is no file to rename yet.
bool ExplorerListViewBase::OnBeginLabelEdit(Row row)
{
    ExtraLVInfo* data = row ? GetItemData(row) : nullptr;
    if (data == nullptr || data->IsParentEntry())
        return false;
    if (data->kind == ExtraLVInfo::kEntry) {
        ItemList list;
        bool parent = false;
        GetSelectedItems(list, parent);
        SetItemList(list, parent);
        if (!m_document->CanRename(m_items, m_parentEntry)) {
            SetItemList(ItemList(), false);
            return false;
        }
    }
    m_editing = true;
    return true;
}

void ExplorerListViewBase::OnEndLabelEdit(Row row, const char* text)
{
    // Cleared before any document call below, so that hints arriving from those calls reach
    // OnUpdate again.
    m_editing = false;
    ExtraLVInfo* data = row ? GetItemData(row) : nullptr;
    if (data == nullptr)
        return;
    // Read before DeleteItem, which takes the row's data with it. The temporary row goes away even
    // if the edit was cancelled or the focus was lost.
    bool isNew = data->kind == ExtraLVInfo::kNew;
    if (isNew)
        DeleteItem(row);
    if (!HasFocus() || !m_document->IsBrowsable())
        return;
    bool given = text != nullptr && *text != '\0';
    if (isNew) {
        if (given)
            m_document->CreateFile(m_frame, text);
        return;
    }
    ItemList list;
    bool parent = false;
    GetSelectedItems(list, parent);
    if (list.empty())
        return;
    // An unchanged name is dropped only while the filename option is off; with it on, any
    // non-empty text goes to Rename.
    if (!given || (!ExplorerFilenames() && VString(text) == list[0]->GetName())) {
        // Nothing to send; a refresh held back meanwhile is made now.
        m_document->OnIdle();
        return;
    }
    m_document->Rename(m_frame, list[0].Get(), text);
}

std::vector<ContextMenuEntry> ExplorerListViewBase::MenuLayout(int kind)
{
    if (kind == 2)
        return std::vector<ContextMenuEntry>(std::begin(kBackgroundMenu), std::end(kBackgroundMenu));
    return EntryMenu(kind == 1, false);
}

std::vector<ContextMenuEntry> ExplorerListViewBase::ContextMenuEntries(int kind) const
{
    std::vector<ContextMenuEntry> out = MenuLayout(kind);
    for (ContextMenuEntry& entry : out) {
        // In the background menu only Paste and Properties depend on the item list; the other
        // commands just need the view not to be busy. In the two entry menus every command is
        // checked.
        bool ownCommand = kind != 2 || entry.command == kCmdPaste || entry.command == kCmdProperties;
        if (entry.command == kCmdSeparator)
            continue;
        if (ownCommand)
            entry.enabled = IsCommandEnabled(entry.command);
        else
            entry.enabled = !m_busy;
    }
    return out;
}

// Returns 1 for a single selected item that is not a tree item, 0 for any other selection with
// items, and 2 for the background. A row whose selection yields no items, such as one being named,
// falls through to the background menu with the shown folder as its item.
int ExplorerListViewBase::PrepareContextMenu(Row row)
{
    m_contextRow = row;
    if (row) {
        ItemList list;
        bool parent = false;
        GetSelectedItems(list, parent);
        if (!list.empty()) {
            SetItemList(list, parent);
            if (list.size() == 1 && !m_document->IsTreeItem(list[0].Get()) && !parent)
                return 1;
            return 0;
        }
    }
    ItemList shown;
    if (m_shownFolder)
        shown.push_back(m_shownFolder);
    SetItemList(shown, false);
    return 2;
}

bool ExplorerListViewBase::GetEditItems(ItemList& out)
{
    bool parent = false;
    GetSelectedItems(out, parent);
    return !out.empty() && !parent;
}

// The first selected row's item is the target, which for ".." is the parent folder; without a
// selection it is the shown folder. False means the selected row has no item. True may still leave
// the list empty if no folder is shown.
bool ExplorerListViewBase::GetPasteTarget(ItemList& out)
{
    std::vector<Row> selected = GetSelectedRows();
    if (!selected.empty()) {
        ExtraLVInfo* data = GetItemData(selected.front());
        if (data == nullptr || !data->item)
            return false;
        out.push_back(data->item);
        return true;
    }
    if (m_shownFolder)
        out.push_back(m_shownFolder);
    return true;
}

// The scroll position and current index are read before the rows go, as they cannot be recovered
// from an empty list.
void ExplorerListViewBase::ResetContent()
{
    m_savedTop = GetTopRow();
    m_savedCurrent = GetCurrentIndex();
    DeleteAllItems();
}

void ExplorerListViewBase::RestoreTopAndCurrent()
{
    int count = GetRowCount();
    if (count > 0) {
        // Sorting comes first, because the saved values are indexes into the sorted list.
        SortRows();
        // Showing the last row of the old page scrolls the old top row back into place. With top
        // 40 and 20 visible rows that is row 59, or row 49 if only 50 rows are left.
        EnsureVisibleIndex(std::min(m_savedTop + GetVisibleRowCount() - 1, count - 1));
        if (m_savedCurrent < 0 || m_savedCurrent >= count)
            m_savedCurrent = 0;
        SetCurrentIndex(m_savedCurrent);
    }
    Repaint();
}

// Recorded runs serve for one merge only; any later sort is a full one until a new listing begins.
void ExplorerListViewBase::SortRows()
{
    if (m_runsKept)
        SortRuns(m_runs);
    else
        SortItems();
    m_runsKept = false;
    m_runs.clear();
}

void ExplorerListViewBase::RefreshAllRows()
{
    SetBusyCursor(true);
    SetRedraw(false);
    for (int i = 0; i < GetRowCount(); i++)
        RefreshRow(GetRowAt(i));
    SetRedraw(true);
    m_savedTop = GetTopRow();
    m_savedCurrent = GetCurrentIndex();
    // Refreshed rows may compare differently now, so the list is sorted in full rather than
    // merged.
    m_runsKept = false;
    RestoreTopAndCurrent();
    // Goes back to the view's real state, since a listing may still be running.
    SetBusyCursor(m_busy);
}

void ExplorerListViewBase::OnUpdate(int hint, ViewUpdateData* data)
{
    if (m_editing)
        return;
    // These hints remove or change rows, which shifts the recorded run starts or breaks the order
    // inside a run.
    if (hint == kHintRootItemAdded || hint == kHintFolderSelected || hint == kHintItemRemoved ||
        hint == kHintItemsChanged)
        m_runsKept = false;
    switch (hint) {
    case kHintRootItemAdded:
    case kHintFolderSelected:
        if (data == nullptr || (hint == kHintFolderSelected && !IsForThisFrame(data)))
            return;
        // The reference is added before the raw pointer is stored, so the view holds the folder in
        // its own right.
        if (data->item)
            data->item->AddRef();
        m_shownFolder = data->item;
        if (!DeleteAllItems())
            return;
        m_savedTop = m_savedCurrent = 0;
        Repaint();
        return;
    case kHintBusyChanged:
        if (data)
            OnBusyChanged(data->action != 0);
        return;
    case kHintItemRemoved:
        if (IsForThisFrame(data))
            if (Row row = FindRowOfItem(data->item))
                DeleteItem(row);
        return;
    case kHintItemsChanged:
        if (IsForThisFrame(data))
            for (FileAttributes* item : data->items)
                if (Row row = FindRowOfItem(item))
                    RefreshRow(row);
        return;
    case kHintRedrawAll: RefreshAllRows(); return;
    case kHintListingStep: break;
    default: return;
    }
    // Steps of a listing for another frame or folder, such as one the user has already left, must
    // not add rows here.
    if (!IsForThisFrame(data) || !m_shownFolder || !m_document->IsSameItem(data->item, m_shownFolder.Get()))
        return;
    switch (data->action) {
    case kListingBegin:
    case kListingBeginKnown: {
        ResetContent();
        VUnknownPointer<FileAttributes> parent(m_document->GetParentFolder(m_shownFolder.Get()));
        if (parent) {
            auto* row = new ExtraLVInfo;
            row->item = parent;
            row->kind = ExtraLVInfo::kParent;
            std::vector<ExtraLVInfo*> rows{row};
            // A refused insert leaves the row with the caller, so it is freed here.
            if (!InsertItems(rows))
                delete row;
        }
        // The first run starts at 0 and holds the ".." row, if there is one. With it, batches of
        // 300 and 200 items give the starts 0, 1 and 301.
        m_runs.assign(1, 0);
        m_runsKept = true;
        return;
    }
    case kListingUpdatesOff: SetRedraw(false); return;
    case kListingAddItems: {
        std::vector<ExtraLVInfo*> rows;
        rows.reserve(data->items.size());
        for (FileAttributes* item : data->items) {
            auto* row = new ExtraLVInfo;
            item->AddRef();
            row->item = item;
            rows.push_back(row);
        }
        if (m_runsKept) {
            // Equal rows keep their order of arrival. If the runs were dropped during the listing,
            // batches go in unsorted and the end step sorts everything.
            std::stable_sort(rows.begin(), rows.end(),
                             [this](const ExtraLVInfo* a, const ExtraLVInfo* b) { return CompareRows(a, b) < 0; });
            // The count must be taken before the insert: it is the index at which this batch will
            // begin.
            m_runs.push_back(size_t(GetRowCount()));
        }
        if (!InsertItems(rows))
            for (ExtraLVInfo* row : rows)
                delete row;
        return;
    }
    case kListingUpdatesOn: SetRedraw(true); return;
    case kListingEnd:
        // Without an item to select, the old scroll position and current row come back. Otherwise
        // the named entry is shown and selected instead, and if it is not listed the rows are just
        // sorted and redrawn.
        if (data->selectItem == nullptr) {
            RestoreTopAndCurrent();
            return;
        }
        SortRows();
        if (Row row = FindRowByName(data->selectItem->GetName())) {
            EnsureVisible(row);
            SelectItem(row);
        }
        Repaint();
        return;
    default: return;
    }
}
