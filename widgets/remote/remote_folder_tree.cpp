/*
 * Loads remote folders into the tree one level at a time, driven by asynchronous answers. Start
 * asks for the initial path, OnInitialPath splits it and lists the top, and from then on selecting
 * or expanding a folder leads to ListChildren, whose entries arrive in OnFolderEntry and end in
 * OnListComplete. m_busy admits one request at a time: it is set before a call that starts work
 * and cleared in the answer before any follow-up listing, which would otherwise be refused. The
 * view class at the end maps these steps to widget calls and feeds user events back.
 */
#include "widgets/remote/remote_folder_tree.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

#include "widgets/dialogs/message_box.h"
#include "widgets/remote/remote_folder_dialog.h"

namespace {

const uint32_t kInitialPathFailed = 0xE1330070;
const uint32_t kListingFailed = 0xE1330071;

}  // namespace

VRemoteFileDialogTreeViewBase::VRemoteFileDialogTreeViewBase(IRemoteFileDialogOperation* operation,
                                                             const wchar_t* initialPath)
    : m_initialPath(initialPath ? initialPath : L"")
{
    operation->AddRef();
    m_operation = operation;
}

VRemoteFileDialogTreeViewBase::~VRemoteFileDialogTreeViewBase() = default;

void VRemoteFileDialogTreeViewBase::Start()
{
    m_operation->SetSink(this);
    SetBusy(true);
    m_operation->ResolveInitialPath(m_initialPath.GetString());
}

void VRemoteFileDialogTreeViewBase::SetBusy(bool busy)
{
    m_busy = busy;
    SetBusyCursor(busy);
    GetDialog()->EnableOK(!busy);
}

void VRemoteFileDialogTreeViewBase::ShowStatus(uint32_t code, uint32_t status)
{
    VReportMessageParams message = MakeReportMessage(code);
    message.AddArgument(GetMessageText(status).c_str());
    ShowMessage(&message);
}

void VRemoteFileDialogTreeViewBase::OnInitialPath(uint32_t status, const wchar_t* path)
{
    SetBusy(false);
    if (status == 0) {
        // An initial path is joined with the answer, a null answer counting as an empty path; with
        // no initial path the answer is taken as it is.
        if (!m_initialPath.IsEmpty() || !path) {
            VUnicodeString joined;
            if (m_operation->JoinPath(m_initialPath.GetString(), path ? path : L"", joined))
                m_initialPath = joined;
        } else {
            m_initialPath = path;
        }
    } else if (status == kRemoteStatusNoSuchFile) {
        m_initialPath = path ? path : L"";
    } else {
        if (status != kRemoteStatusCancelled)
            ShowStatus(kInitialPathFailed, status);
        GetDialog()->EndDialog(kResultCancel);
        return;
    }
    m_pendingPath.clear();
    if (!m_initialPath.IsEmpty()) {
        VArray<VUnknownPointer<IUnknown>> parts;
        if (m_operation->SplitPath(m_initialPath.GetString(), parts))
            for (const VUnknownPointer<IUnknown>& part : parts)
                m_pendingPath.push_back(part);
    }
    ListChildren(nullptr);
}

// False means a request is running and nothing was started; true also covers a folder that is
// already loaded. A null item lists the top level, which has no loaded flag and is fetched at each
// call. With force a loaded folder is read again, as after creating a subfolder.
bool VRemoteFileDialogTreeViewBase::ListChildren(VTreeViewItem* item, bool force)
{
    if (m_busy)
        return false;
    RemoteFolderItem* data = ItemData(item);
    if (data && data->loaded && !force)
        return true;
    SetBusy(true);
    m_listingItem = item;
    m_folderCount = 0;
    m_clearPending = true;
    m_operation->ListFolder(data ? data->entry.Get() : nullptr);
    return true;
}

// Old children stay in place until the first entry arrives or the listing succeeds, so a listing
// that fails without any entry leaves them as they were.
void VRemoteFileDialogTreeViewBase::ClearPendingChildren()
{
    if (!m_clearPending)
        return;
    m_clearPending = false;
    if (HasChildItems(m_listingItem)) {
        // The folder to go back to may be one of the children about to be deleted.
        m_previousItem = nullptr;
        DeleteChildren(m_listingItem);
    }
}

bool VRemoteFileDialogTreeViewBase::OnFolderEntry(IUnknown* entry)
{
    ClearPendingChildren();
    if (!entry || !m_operation->IsFolder(entry))
        return false;
    ++m_folderCount;
    auto* data = new RemoteFolderItem;
    // The item outlives this call, so it needs a reference of its own.
    entry->AddRef();
    data->entry = entry;
    InsertTreeItem(m_listingItem, data, m_operation->MayHaveChildren(entry));
    return true;
}

// m_expanding lets ItemExpanding pass the expansion without starting a listing. The old value is
// put back so that nested calls don't end the state early.
void VRemoteFileDialogTreeViewBase::ExpandQuietly(VTreeViewItem* item)
{
    bool was = m_expanding;
    m_expanding = true;
    ExpandItem(item);
    m_expanding = was;
}

void VRemoteFileDialogTreeViewBase::OnListComplete(uint32_t status)
{
    VTreeViewItem* item = m_listingItem;
    VTreeViewItem* previous = m_previousItem;
    // The members are emptied before the message box and the selection calls below, which can lead
    // to a new listing that sets them again.
    m_listingItem = m_previousItem = nullptr;
    SetBusy(false);
    if (status != 0) {
        m_clearPending = false;
        if (status != kRemoteStatusCancelled)
            ShowStatus(kListingFailed, status);
        if (previous)
            SelectTreeItem(previous);
        return;
    }
    // An empty folder delivered no entry, so its old children are still waiting to be removed
    // here.
    m_listingItem = item;
    ClearPendingChildren();
    m_listingItem = nullptr;
    if (item)
        SetItemChildCount(item, m_folderCount);
    SortChildren(item);
    if (item)
        ExpandQuietly(item);
    if (RemoteFolderItem* data = ItemData(item))
        data->loaded = true;
    // After a folder was created, its parent is listed again and the new folder selected by name.
    // The name is dropped even without a match so that it can't affect a later listing.
    if (m_pendingPath.empty() && !m_nameToSelect.IsEmpty()) {
        for (VTreeViewItem* child = FirstChild(item); child; child = NextSibling(child)) {
            RemoteFolderItem* data = ItemData(child);
            if (data && data->entry && m_operation->HasName(data->entry.Get(), m_nameToSelect.GetString())) {
                SelectTreeItem(child);
                break;
            }
        }
        m_nameToSelect = L"";
    }
    VTreeViewItem* current = item;
    // Walks the initial path down without listing the folders between. For components A, B, C: A
    // is found among the listed top folders and gets B as its one child, B is then found there and
    // gets C, and selecting C starts the listing of C. A and B keep loaded false, so selecting
    // them later fetches their real children and drops the single one.
    while (!m_pendingPath.empty()) {
        VUnknownPointer<IUnknown> component = m_pendingPath.front();
        m_pendingPath.pop_front();
        VTreeViewItem* found = nullptr;
        for (VTreeViewItem* child = FirstChild(current); child && !found; child = NextSibling(child)) {
            RemoteFolderItem* data = ItemData(child);
            if (data && data->entry && m_operation->IsSameEntry(component.Get(), data->entry.Get()))
                found = child;
        }
        if (!found) {
            m_pendingPath.clear();
            return;
        }
        if (m_pendingPath.empty()) {
            SelectTreeItem(found);
            return;
        }
        auto* next = new RemoteFolderItem;
        next->entry = m_pendingPath.front();
        InsertTreeItem(found, next, true);
        SortChildren(found);
        ExpandQuietly(found);
        current = found;
    }
}

void VRemoteFileDialogTreeViewBase::FolderSelected(VTreeViewItem* current, VTreeViewItem* previous)
{
    // Kept for OnListComplete, which returns to this item when the listing fails.
    m_previousItem = previous;
    if (!ListChildren(current)) {
        SelectTreeItem(previous);
        m_previousItem = nullptr;
    }
}

int VRemoteFileDialogTreeViewBase::ItemExpanding(VTreeViewItem* item, uint32_t action)
{
    if (action == VTreeView::kCollapse || m_expanding)
        return 0;
    if (m_busy)
        return 1;
    ListChildren(item);
    return 0;
}

void VRemoteFileDialogTreeViewBase::HandleContextMenu(int x, int y, bool fromKeyboard)
{
    if (fromKeyboard) {
        QRect rect = ItemScreenRect(SelectedItem());
        x = rect.left();
        y = rect.center().y();
    }
    m_menuItem = HitTestScreen(x, y);
    if (m_menuItem)
        ShowContextMenu(x, y, !m_busy);
}

void VRemoteFileDialogTreeViewBase::CreateDirectory()
{
    if (!m_menuItem || m_busy)
        return;
    // The placeholder has a null entry. The expansion that follows must be quiet: a listing would
    // delete the placeholder before a name is typed.
    VTreeViewItem* placeholder = InsertTreeItem(m_menuItem, new RemoteFolderItem, false);
    ExpandQuietly(m_menuItem);
    m_creating = true;
    EditTreeLabel(placeholder);
    m_creating = false;
}

// m_menuItem stays set until OnCreateFolderComplete, which reloads that folder. With no name, or
// no path for the parent, the reload is asked for at once and thereby removes the placeholder.
void VRemoteFileDialogTreeViewBase::EndLabelEdit(VTreeViewItem*, const char* text)
{
    RemoteFolderItem* parent = ItemData(m_menuItem);
    VUnicodeString parentPath;
    if (text && *text && parent && parent->entry && m_operation->GetFullPath(parent->entry.Get(), parentPath)) {
        m_nameToSelect = VUnicodeString(QString::fromUtf8(text).toStdWString().c_str());
        SetBusy(true);
        m_operation->CreateFolder(parentPath.GetString(), m_nameToSelect.GetString(), 1);
        return;
    }
    VTreeViewItem* reload = m_menuItem;
    m_menuItem = nullptr;
    ListChildren(reload, true);
}

void VRemoteFileDialogTreeViewBase::OnCreateFolderComplete(uint32_t status)
{
    SetBusy(false);
    VTreeViewItem* reload = m_menuItem;
    m_menuItem = nullptr;
    if (status != 0 && status != kRemoteStatusCancelled) {
        // Here the status is itself the message code, unlike in ShowStatus, where it supplies the
        // argument text.
        VReportMessageParams message = MakeReportMessage(status);
        ShowMessage(&message);
    }
    ListChildren(reload, true);
}

VRemoteFileDialogTreeView::VRemoteFileDialogTreeView(VRemoteFileDialogBase* dialog,
                                                     IRemoteFileDialogOperation* operation,
                                                     const wchar_t* initialPath, QWidget* parent)
    : VTreeView(parent), VRemoteFileDialogTreeViewBase(operation, initialPath), m_dialog(dialog)
{
    setObjectName("ptree");
    InsertColumn(0, "", Qt::AlignLeft, -1);
    setHeaderHidden(true);
    setItemsExpandable(true);
    // Marks the current index as set, so that focus does not pick the first
    // folder (and list it) by itself.
    setCurrentIndex(QModelIndex());
    connect(this, &VTreeView::CurrentChanged, this, &VRemoteFileDialogTreeView::OnSelChanged);
    connect(this, &VTreeView::ItemExpanded, this, &VRemoteFileDialogTreeView::OnItemExpanded);
}

VRemoteFileDialogTreeView::~VRemoteFileDialogTreeView()
{
    // Done here rather than left to the base class: OnDeleteItem is virtual, and this class's
    // override frees the user data. In a base destructor it would no longer be reached.
    DeleteAllItems();
    // Answers that come after this point must not reach the destroyed tree.
    Operation()->SetSink(nullptr);
}

VTreeViewItem* VRemoteFileDialogTreeView::InsertTreeItem(VTreeViewItem* parent, RemoteFolderItem* data,
                                                         bool mayHaveChildren)
{
    // A child count of 1 with no child rows makes the model's hasChildren answer true, so the
    // folder can be expanded before it was listed.
    return InsertItem(parent, 0, mayHaveChildren ? 1 : 0, data);
}

RemoteFolderItem* VRemoteFileDialogTreeView::ItemData(VTreeViewItem* item)
{
    return item ? static_cast<RemoteFolderItem*>(item->GetData()) : nullptr;
}

void VRemoteFileDialogTreeView::SetItemChildCount(VTreeViewItem* item, int count)
{
    SetItem(item, kMaskChildren, 0, nullptr, count, QIcon());
}

void VRemoteFileDialogTreeView::SetBusyCursor(bool busy)
{
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void VRemoteFileDialogTreeView::ShowMessage(VReportMessageParams* message)
{
    VReportMessageBox(m_dialog, *message, 0x10, nullptr);
}

void VRemoteFileDialogTreeView::ShowContextMenu(int x, int y, bool enabled)
{
    QMenu menu(this);
    menu.setObjectName("remoteFolderMenu");
    QAction* create = menu.addAction(tr("&New Folder..."));
    create->setEnabled(enabled);
    // The editor opens once the menu has given the focus back, which would
    // otherwise end the edit at once.
    if (menu.exec(QPoint(x, y)) == create)
        OnContextCreateDirectory();
}

VTreeViewItem* VRemoteFileDialogTreeView::HitTestScreen(int x, int y)
{
    QPoint local = viewport()->mapFromGlobal(QPoint(x, y));
    return HitTest(local.x(), local.y());
}

QRect VRemoteFileDialogTreeView::ItemScreenRect(VTreeViewItem* item)
{
    QRect rect;
    if (!item || !GetItemRect(item, rect))
        return QRect();
    return QRect(viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

void VRemoteFileDialogTreeView::GetItemInfo(ItemInfoRequest* request)
{
    RemoteFolderItem* data = ItemData(request->item);
    if (!data)
        return;
    RemoteEntryDisplayInfo info;
    if (request->role == Qt::DisplayRole || request->role == Qt::ToolTipRole) {
        info.mask = RemoteEntryDisplayInfo::kText;
        // The placeholder's null entry is passed on too and yields the new-folder caption, which
        // is also what the model answers for the edit role.
        Operation()->GetDisplayInfo(data->entry.Get(), &info);
        request->value = QString::fromWCharArray(info.text.GetString());
    } else if (request->role == Qt::DecorationRole && request->column == 0) {
        info.mask = RemoteEntryDisplayInfo::kIcon;
        Operation()->GetDisplayInfo(data->entry.Get(), &info);
        request->value = info.icon;
    }
}

void VRemoteFileDialogTreeView::OnDeleteItem(VTreeViewItem* item)
{
    delete ItemData(item);
}

int VRemoteFileDialogTreeView::CompareItems(VTreeViewItem* a, VTreeViewItem* b)
{
    RemoteFolderItem* left = ItemData(a);
    RemoteFolderItem* right = ItemData(b);
    return Operation()->CompareEntries(left ? left->entry.Get() : nullptr, right ? right->entry.Get() : nullptr);
}

void VRemoteFileDialogTreeView::OnSelChanged(VTreeViewItem* pCurrent, VTreeViewItem* pPrevious)
{
    if (pCurrent)
        FolderSelected(pCurrent, pPrevious);
}

void VRemoteFileDialogTreeView::OnContextCreateDirectory()
{
    CreateDirectory();
}

void VRemoteFileDialogTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    HandleContextMenu(event->globalPos().x(), event->globalPos().y(), event->reason() == QContextMenuEvent::Keyboard);
}
