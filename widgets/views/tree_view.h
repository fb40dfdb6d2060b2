// The tree and list widget of the graphical programs: an item API over the
// toolkit's tree, and notification virtuals that the owning view answers.
#pragma once

#include <QMimeData>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QTreeView>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/containers/varray.h"
#include "widgets/views/tree_item.h"

class VTreeModel;
class VSortingModel;
class VStyledItemDelegate;

class VTreeView : public QTreeView {
    Q_OBJECT
public:
    struct ItemInfoRequest {
        VTreeViewItem* item;
        int32_t column;
        int32_t role;   // the edit role arrives as the display role
        QVariant value; // filled by GetItemInfo
    };

    enum ExpandAction : uint32_t { kCollapse = 1, kExpand = 2 };
    enum ItemStateBits : uint32_t { kStateCurrent = 1, kStateSelected = 2 };
    enum SetItemMask : uint32_t { kMaskText = 1, kMaskIcon = 2, kMaskChildren = 0x40 };
    enum FindKind { kFindByData = 1, kFindByText = 2 };

    explicit VTreeView(QWidget* parent = nullptr);
    ~VTreeView() override;

    // The owner's side: every derived view answers these.
    virtual void GetItemInfo(ItemInfoRequest* request) = 0;
    virtual void OnDeleteItem(VTreeViewItem* item) = 0;
    virtual int OnSelectionChanging(VTreeViewItem* newItem, VTreeViewItem* lastCurrent) = 0;
    virtual int OnItemExpanding(VTreeViewItem* item, uint32_t action) = 0;
    virtual int CompareItems(VTreeViewItem* a, VTreeViewItem* b) = 0;
    virtual int OnBeginLabelEdit(VTreeViewItem* item) = 0;
    virtual void OnEndLabelEdit(VTreeViewItem* item, const char* newText) = 0;
    virtual void OnBeginDrag(int, int) = 0;
    virtual void OnBeginRightDrag(int, int) = 0;
    virtual int OnDragEnter(const QMimeData* data, uint32_t buttonsAndModifiers, const QPoint* point) = 0;
    virtual int OnDragMove(const QMimeData* data, uint32_t buttonsAndModifiers, const QPoint* point) = 0;
    virtual void OnDragLeave() = 0;
    virtual int OnDrop(const QMimeData* data, int effect, const QPoint* point) = 0;
    // Negative: the drop goes on to OnDrop.
    virtual int OnDropEx(const QMimeData* data, int effect, int effect2, const QPoint* point) = 0;

    // Item API; a null parent is the top level.
    bool InsertItems(VTreeViewItem* parent, uint8_t state, int32_t childCount, const VArray<void*>& data);
    // As InsertItems, each row's cells set by `fill` (through SetNewItem)
    // before the view shows the rows: a large batch then costs no change
    // report per cell.
    bool InsertFilledItems(VTreeViewItem* parent, uint8_t state, int32_t childCount, const VArray<void*>& data,
                           const std::function<void(size_t, VTreeViewItem*)>& fill);
    static void SetNewItem(VTreeViewItem* item, uint32_t mask, int column, const char* text, const QIcon& icon);
    VTreeViewItem* InsertItem(VTreeViewItem* parent, uint8_t state, int32_t childCount, void* data);
    bool DeleteItem(VTreeViewItem* item);
    bool DeleteChildItems(VTreeViewItem* item);
    bool DeleteAllItems();
    bool SetItem(VTreeViewItem* item, uint32_t mask, int column, const char* text, int32_t childCount,
                 const QIcon& icon);
    bool SetItemText(VTreeViewItem* item, int column, const char* text);
    int GetChildCount(VTreeViewItem* item);
    bool ItemHasChildren(VTreeViewItem* item);
    VTreeViewItem* GetChildItemAt(VTreeViewItem* parent, int index);
    VTreeViewItem* GetFirstChildItem(VTreeViewItem* parent);
    VTreeViewItem* GetNextSiblingItem(VTreeViewItem* item);
    VTreeViewItem* FindItem(int kind, const char* text, void* data);
    uint32_t GetItemState(VTreeViewItem* item, uint32_t mask);
    bool SetItemState(VTreeViewItem* item, uint32_t state, uint32_t mask);
    bool SelectItem(VTreeViewItem* item);
    bool Expand(VTreeViewItem* item, bool expand);
    bool EnsureVisible(VTreeViewItem* item);
    bool EditLabel(VTreeViewItem* item);
    bool GetItemRect(VTreeViewItem* item, QRect& out);
    VTreeViewItem* HitTest(int x, int y);
    VTreeViewItem* GetTopItem();
    VTreeViewItem* GetCurrentItem();
    VTreeViewItem* GetSelectedItem();
    int GetSelectedCount();
    QList<VTreeViewItem*> GetSelectedItems();
    // `runs`: where the top-level rows' runs already in order begin (see
    // VTreeModel::Sort).
    void SortItems(const std::vector<size_t>& runs = {});
    int InsertColumn(int index, const char* caption, uint32_t alignment, int width);
    bool DeleteColumn(int index);
    void AddMimeType(const char* type);
    void SetFullRowSelect();
    int GetCountPerPage();
    int GetItemRow(VTreeViewItem* item);
    // Runs the toolkit's drag with `data`, which the drag owns from then on.
    void StartDrag(Qt::DropActions actions, QMimeData* data);

    // For the model and the proxy.
    bool IsSelectionVetoed() const { return m_selectionVeto; }
    const QStringList& MimeTypes() const { return m_mimeTypes; }
    VTreeModel* SourceModel() const { return m_model; }
    VTreeViewItem* ItemAt(const QModelIndex& proxyIndex) const;
    QModelIndex ProxyIndexOf(const VTreeViewItem* item, int column = 0) const;

signals:
    void ReturnKeyPressed();
    void CurrentChanged(VTreeViewItem* pNewItem, VTreeViewItem* pOldItem);
    void SelectionChanged();
    void ItemExpanded(VTreeViewItem* pItem, uint32_t uFlags);

public slots:
    void OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void OnFinishCurrentChanged();
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void OnExpanded(const QModelIndex& index);
    void OnCollapsed(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    friend class VTreeModel;
    // Runs a mouse or key handler of the toolkit; a veto of the owner
    // during it puts the current item back.
    template <class Handler>
    void GuardedInput(Handler handler);
    void ForgetItem(VTreeViewItem* item);
    void SetCurrentFromApi(const QModelIndex& proxyIndex);
    void AnswerDrag(QDragMoveEvent* event, bool entering);

    VTreeModel* m_model;
    VSortingModel* m_proxy;
    VStyledItemDelegate* m_delegate;
    bool m_deleting = false;
    bool m_inCurrentChange = false;
    bool m_programmaticCurrent = false;
    bool m_undoingExpansion = false;
    VTreeViewItem* m_editItem = nullptr;
    mutable bool m_selectionVeto = false;
    QPersistentModelIndex m_lastCurrent;
    int m_dropEffect = 0;
    QStringList m_mimeTypes;
    bool m_rightDrag = false;
    VTreeViewItem* m_pendingNew = nullptr;
    VTreeViewItem* m_pendingOld = nullptr;
};

// Pre-order walk over the view's items, optionally only the selected ones.
class VTreeViewIterator {
public:
    VTreeViewIterator(VTreeView* view, bool selectedOnly);
    bool Next(VTreeViewItem*& item);

private:
    struct Level {
        int next;
        VTreeViewItem* parent;
    };
    VTreeView* m_view;
    bool m_selectedOnly;
    QVector<Level> m_stack;
};
