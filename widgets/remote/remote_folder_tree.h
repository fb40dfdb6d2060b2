// The remote folder tree: the logic that loads folders on demand through the
// operation, and the tree view it drives.
#pragma once

#include <QRect>

#include <list>

#include "foundation/reports/report_message.h"
#include "widgets/remote/remote_file_operation.h"
#include "widgets/views/tree_view.h"

// Splits the remote folder tree in two: a base class that decides what to list, select and expand,
// and a view class that carries this out on a VTreeView. The base calls down through its pure
// virtual tree operations; the view hands user events up to FolderSelected, ItemExpanding,
// HandleContextMenu, CreateDirectory and EndLabelEdit. Both share the item pointers, whose user
// data is a RemoteFolderItem owned by the tree, and a null item stands for the top level.
class VRemoteFileDialogBase;

// The user data of every item; a null entry marks the new-folder placeholder.
struct RemoteFolderItem {
    VUnknownPointer<IUnknown> entry;
    // Set once a listing of this folder has succeeded; items seeded from the initial path start
    // with it false.
    bool loaded = false;
};

// Touches no widget: the toolkit half implements the tree operations.
class VRemoteFileDialogTreeViewBase : public IRemoteFileDialogOperationSink {
public:
    VRemoteFileDialogTreeViewBase(IRemoteFileDialogOperation* operation, const wchar_t* initialPath);
    virtual ~VRemoteFileDialogTreeViewBase();

    // Sets the sink and asks for the initial path.
    void Start();

    bool OnFolderEntry(IUnknown* entry) override;
    void OnListComplete(uint32_t status) override;
    void OnInitialPath(uint32_t status, const wchar_t* path) override;
    void OnCreateFolderComplete(uint32_t status) override;

    // The tree, as the toolkit half shows it; items are VTreeViewItem*.
    virtual VTreeViewItem* InsertTreeItem(VTreeViewItem* parent, RemoteFolderItem* data, bool mayHaveChildren) = 0;
    // Selecting leads back through OnSelChanged to FolderSelected, so it also lists a folder that
    // isn't loaded yet.
    virtual void SelectTreeItem(VTreeViewItem* item) = 0;
    // Must accept null for the top level, as OnListComplete passes it after the first listing.
    virtual VTreeViewItem* FirstChild(VTreeViewItem* item) = 0;
    virtual VTreeViewItem* NextSibling(VTreeViewItem* item) = 0;
    virtual VTreeViewItem* SelectedItem() = 0;
    virtual RemoteFolderItem* ItemData(VTreeViewItem* item) = 0;
    virtual bool HasChildItems(VTreeViewItem* item) = 0;
    virtual void DeleteChildren(VTreeViewItem* item) = 0;
    virtual void SortChildren(VTreeViewItem* item) = 0;
    virtual void ExpandItem(VTreeViewItem* item) = 0;
    virtual void SetItemChildCount(VTreeViewItem* item, int count) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual VRemoteFileDialogBase* GetDialog() = 0;
    virtual void ShowMessage(VReportMessageParams* message) = 0;
    virtual void ShowContextMenu(int x, int y, bool enabled) = 0;
    virtual VTreeViewItem* HitTestScreen(int x, int y) = 0;
    virtual QRect ItemScreenRect(VTreeViewItem* item) = 0;
    virtual void EditTreeLabel(VTreeViewItem* item) = 0;

    bool IsBusy() const { return m_busy; }
    IRemoteFileDialogOperation* Operation() const { return m_operation.Get(); }

protected:
    bool ListChildren(VTreeViewItem* item, bool force = false);
    void FolderSelected(VTreeViewItem* current, VTreeViewItem* previous);
    int ItemExpanding(VTreeViewItem* item, uint32_t action);
    void HandleContextMenu(int x, int y, bool fromKeyboard);
    void CreateDirectory();
    void EndLabelEdit(VTreeViewItem* item, const char* text);
    // True just while CreateDirectory opens the editor.
    bool m_creating = false;

private:
    void SetBusy(bool busy);
    void ClearPendingChildren();
    void ShowStatus(uint32_t code, uint32_t status);
    void ExpandQuietly(VTreeViewItem* item);

    VUnknownPointer<IRemoteFileDialogOperation> m_operation;
    // The folder whose entries are arriving; null for the top level and between listings.
    VTreeViewItem* m_listingItem = nullptr;
    // Folders taken from the current listing; other entries aren't counted.
    int m_folderCount = 0;
    bool m_clearPending = false;
    VUnicodeString m_initialPath;
    // Components of the initial path still to be found, top first; OnListComplete uses them up.
    std::list<VUnknownPointer<IUnknown>> m_pendingPath;
    bool m_expanding = false;
    bool m_busy = false;
    // Where the selection returns if the listing fails; null when there is no such item or it may
    // have been deleted.
    VTreeViewItem* m_previousItem = nullptr;
    // The folder the context menu was opened on; a new folder is created in it and it is reloaded
    // afterwards.
    VTreeViewItem* m_menuItem = nullptr;
    // Name of a folder being created, looked up in the next listing.
    VUnicodeString m_nameToSelect;
};

class VRemoteFileDialogTreeView : public VTreeView, public VRemoteFileDialogTreeViewBase {
    Q_OBJECT
public:
    VRemoteFileDialogTreeView(VRemoteFileDialogBase* dialog, IRemoteFileDialogOperation* operation,
                              const wchar_t* initialPath, QWidget* parent);
    ~VRemoteFileDialogTreeView() override;

    VTreeViewItem* InsertTreeItem(VTreeViewItem* parent, RemoteFolderItem* data, bool mayHaveChildren) override;
    void SelectTreeItem(VTreeViewItem* item) override { SelectItem(item); }
    VTreeViewItem* FirstChild(VTreeViewItem* item) override { return GetFirstChildItem(item); }
    VTreeViewItem* NextSibling(VTreeViewItem* item) override { return GetNextSiblingItem(item); }
    VTreeViewItem* SelectedItem() override { return GetCurrentItem(); }
    RemoteFolderItem* ItemData(VTreeViewItem* item) override;
    bool HasChildItems(VTreeViewItem* item) override { return ItemHasChildren(item); }
    void DeleteChildren(VTreeViewItem* item) override { DeleteChildItems(item); }
    // The item is ignored, as the sort isn't limited to one folder.
    void SortChildren(VTreeViewItem*) override { SortItems(); }
    void ExpandItem(VTreeViewItem* item) override { Expand(item, true); }
    void SetItemChildCount(VTreeViewItem* item, int count) override;
    void SetBusyCursor(bool busy) override;
    VRemoteFileDialogBase* GetDialog() override { return m_dialog; }
    void ShowMessage(VReportMessageParams* message) override;
    void ShowContextMenu(int x, int y, bool enabled) override;
    VTreeViewItem* HitTestScreen(int x, int y) override;
    QRect ItemScreenRect(VTreeViewItem* item) override;
    void EditTreeLabel(VTreeViewItem* item) override { EditLabel(item); }

    void GetItemInfo(ItemInfoRequest* request) override;
    void OnDeleteItem(VTreeViewItem* item) override;
    // Nonzero while a request runs, which keeps the selection where it is until the answer comes.
    int OnSelectionChanging(VTreeViewItem*, VTreeViewItem*) override { return IsBusy(); }
    int OnItemExpanding(VTreeViewItem* item, uint32_t action) override { return ItemExpanding(item, action); }
    int CompareItems(VTreeViewItem* a, VTreeViewItem* b) override;
    // Editing is refused except for the new-folder placeholder, so existing folders can't be
    // renamed here.
    int OnBeginLabelEdit(VTreeViewItem*) override { return m_creating ? 0 : 1; }
    void OnEndLabelEdit(VTreeViewItem* item, const char* text) override { EndLabelEdit(item, text); }
    // Dragging starts nothing here, and drops are answered with 0.
    void OnBeginDrag(int, int) override {}
    void OnBeginRightDrag(int, int) override {}
    int OnDragEnter(const QMimeData*, uint32_t, const QPoint*) override { return 0; }
    int OnDragMove(const QMimeData*, uint32_t, const QPoint*) override { return 0; }
    void OnDragLeave() override {}
    int OnDrop(const QMimeData*, int, const QPoint*) override { return 0; }
    int OnDropEx(const QMimeData*, int, int, const QPoint*) override { return 0; }

public slots:
    void OnSelChanged(VTreeViewItem* pCurrent, VTreeViewItem* pPrevious);
    // Nothing is left to do after the expansion, as OnItemExpanding has already asked for the
    // listing.
    void OnItemExpanded(VTreeViewItem*, uint32_t) {}
    void OnContextCreateDirectory();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Told through EnableOK when a request starts or ends; also handed to the message box.
    VRemoteFileDialogBase* m_dialog;
};
