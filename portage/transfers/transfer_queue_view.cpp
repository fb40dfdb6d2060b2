/*
 * Gives the queue logic in TransferQueueViewBase a real widget: the base decides what happens, and
 * the overrides here carry it out on the tree view and its header. Cell text, new rows, column
 * widths and the questions put to the user come in from the base, while menu clicks and the Delete
 * key go back out as its commands. A row stores its item as an untyped pointer and owns one
 * reference to it, taken at insertion and released on deletion. The base's column table links a
 * column's fixed id to its current index in the view, and both menus work from ids.
 */
#include "portage/transfers/transfer_queue_view.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QScreen>

#include <QKeyEvent>
#include <QStyle>

#include <algorithm>

#include "portage/transfers/delete_queue_items_dialog.h"
#include "portage/transfers/transfer_queue_item.h"
#include "widgets/dialogs/message_box.h"

namespace {

// Room a cell keeps around its text.
const int kCellMargin = 6;

}  // namespace

TransferQueueHeader::TransferQueueHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(true);
    // Saved widths are read back from the header, so the last section has to keep its own width
    // and not swell to fill the window.
    setStretchLastSection(false);
}

void TransferQueueHeader::contextMenuEvent(QContextMenuEvent* event)
{
    emit ColumnMenuRequested(event->globalPos());
}

TransferQueueView::TransferQueueView(QWidget* parent, GuiAppBase* app)
    : VTreeView(parent), TransferQueueViewBase(app), m_columnMenu(this), m_drops(app)
{
    setObjectName("TransferQueueView");
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setRootIsDecorated(false);
    auto* header = new TransferQueueHeader(this);
    // The new header has to be in place before Initialize inserts columns, because column widths
    // and order live in the header.
    setHeader(header);
    connect(header, &TransferQueueHeader::ColumnMenuRequested, this, &TransferQueueView::ShowColumnMenu);
    m_columnMenu.setObjectName("ColumnMenu");
    connect(&m_columnMenu, &QMenu::triggered, this, &TransferQueueView::ToggleColumn);
}

// The rows must go while this class still exists: once its destructor is over, a deleted row would
// no longer reach the OnDeleteItem override, and the item references would never be given back.
TransferQueueView::~TransferQueueView()
{
    DeleteAllItems();
}

QSize TransferQueueView::sizeHint() const
{
    // A stored height that no screen could show, or none at all, gives the
    // default or the screen's height.
    int height = GetPreferredHeight();
    if (height <= 0)
        height = kDefaultHeight;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        height = std::min(height, screen->availableGeometry().height());
    return QSize(width() - 1, height);
}

// Called by Initialize after the columns are in. The menu starts at kDestination because Filename
// can't be hidden and has no menu text. Each action carries its column id as data, which
// ToggleColumn reads back.
void TransferQueueView::InitView()
{
    SetFullRowSelect();
    m_columnMenu.clear();
    for (int id = kDestination; id < kColumnCount; ++id) {
        QAction* action = m_columnMenu.addAction(QString::fromUtf8(GetColumn(id).menuText));
        action->setCheckable(true);
        action->setData(id);
    }
    OnColumnsChanged();
}

// Brings the check marks into line with the column table and takes the present Status width as the
// base for automatic growth; -1 stands for a hidden column. setChecked does not emit triggered, so
// this can't loop back into ToggleColumn.
void TransferQueueView::OnColumnsChanged()
{
    for (QAction* action : m_columnMenu.actions())
        action->setChecked(GetColumn(action->data().toInt()).shown);
    const Column& status = GetColumn(kStatus);
    m_statusFitWidth = status.shown ? columnWidth(status.viewColumn) : -1;
}

int TransferQueueView::InsertColumn(int position, int alignment, int width, const char* title)
{
    uint32_t align = alignment == 1 ? uint32_t(Qt::AlignRight | Qt::AlignVCenter)
                                    : uint32_t(Qt::AlignLeft | Qt::AlignVCenter);
    return VTreeView::InsertColumn(position, title, align, width);
}

// Gives the larger of the widest sample and the title. Columns without samples are measured by
// title alone. A 90 pixel sample needs 90 + 2 * 6 = 102; a 60 pixel title with a header margin of
// 4 needs 60 + 8 + 6 = 74, so the column gets 102.
int TransferQueueView::GetFittingWidth(int id)
{
    // The widest text a row usually shows in the column.
    static const char* const kStatusTexts[] = {"Transfer operation failed", "Transfer operation stopped.",
                                               "Transfer canceled", "Transferring file ..."};
    QStringList samples;
    if (id == kStatus)
        for (const char* text : kStatusTexts)
            samples << QString::fromUtf8(text);
    else if (id == kSpeed)
        samples << "99999.99 KB/s";
    else if (id == kSize)
        samples << "999.9 KB bytes";
    int widest = 0;
    for (const QString& sample : samples)
        widest = std::max(widest, fontMetrics().horizontalAdvance(sample) + 2 * kCellMargin);
    int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
    int title = header()->fontMetrics().horizontalAdvance(QString::fromUtf8(GetColumn(id).title)) + 2 * margin +
                kCellMargin;
    return std::max(widest, title);
}

void TransferQueueView::SetItemText(Row row, int viewColumn, const char* text)
{
    VTreeView::SetItemText(row, viewColumn, text);
    const Column& status = GetColumn(kStatus);
    if (status.shown && viewColumn == status.viewColumn && text != nullptr)
        FitStatusColumn(viewColumn, QString::fromUtf8(text));
}

void TransferQueueView::FitStatusColumn(int viewColumn, const QString& text)
{
    // A failure's reason makes the text as long as the path it names: the
    // column grows to show it whole, until the user sizes it himself.
    int width = columnWidth(viewColumn);
    // If this view last set 100 and the column now measures 80, someone dragged it, and it is left
    // alone.
    if (width != m_statusFitWidth)
        return;
    int needed = fontMetrics().horizontalAdvance(text) + 2 * kCellMargin;
    if (needed <= width)
        return;
    setColumnWidth(viewColumn, needed);
    // Read back instead of storing needed: the header may limit a section's size, and a differing
    // number would look like the user's choice next time.
    m_statusFitWidth = columnWidth(viewColumn);
}

TransferQueueItem* TransferQueueView::GetItemData(Row row)
{
    // InsertItems stored the pointer as a TransferQueueItem, so it must come back as exactly that
    // type; a cast through void to another class does not adjust the address.
    return row ? static_cast<TransferQueueItem*>(row->GetData()) : nullptr;
}

TransferQueueViewBase::Row TransferQueueView::FindItem(TransferQueueItem* item)
{
    return VTreeView::FindItem(kFindByData, nullptr, item);
}

std::vector<TransferQueueViewBase::Row> TransferQueueView::InsertItems(const std::vector<TransferQueueItem*>& items)
{
    VArray<void*> data(unsigned(items.size()));
    for (TransferQueueItem* item : items) {
        // The row holds a reference, given back in OnDeleteItem.
        item->AddRef();
        data.Add(item);
    }
    VTreeView::InsertItems(nullptr, 0, 0, data);
    std::vector<Row> rows;
    rows.reserve(items.size());
    // Rows are looked up after the bulk insertion, one for each item in the same order, since the
    // caller pairs the two lists by index.
    for (TransferQueueItem* item : items)
        rows.push_back(FindItem(item));
    return rows;
}

// The smart pointer adopts the reference added in InsertItems and releases it at the end of the
// scope. If that was the last one, the item dies with its row.
void TransferQueueView::OnDeleteItem(VTreeViewItem* row)
{
    // The row's reference goes with the row.
    VUnknownPointer<TransferQueueItem> item(GetItemData(row));
}

int TransferQueueView::GetColumnWidth(int viewColumn)
{
    if (viewColumn < 0 || viewColumn >= header()->count())
        return -1;
    return columnWidth(viewColumn);
}

// Lists view columns from left to right as the user arranged them. With three columns and the
// third dragged to the front, the result is 2, 0, 1.
std::vector<int> TransferQueueView::GetColumnLayout()
{
    std::vector<int> order;
    for (int visual = 0; visual < header()->count(); ++visual)
        order.push_back(header()->logicalIndex(visual));
    return order;
}

bool TransferQueueView::ConfirmRemoveAll()
{
    return VMessageBox(nullptr, "Are you sure you want to remove all items from the transfer queue?",
                       kBoxYesNo | kBoxIconQuestion, nullptr) == kResultYes;
}

bool TransferQueueView::ConfirmRemoveItems(const std::vector<TransferQueueItem*>& items)
{
    DeleteQueueItemsDlg dialog(items);
    return dialog.DoModal() == kResultOk;
}

void TransferQueueView::ShowRefusedRequest()
{
    VMessageBoxNoParent("The transfer names no source or no destination item; nothing was queued.",
                        kBoxIconWarning, nullptr);
}

void TransferQueueView::OnDelete()
{
    RemoveSelected();
}

void TransferQueueView::ToggleColumn(QAction* action)
{
    // The qualified name is needed: the slot taking a QAction hides the base method that takes an
    // id.
    if (action)
        TransferQueueViewBase::ToggleColumn(action->data().toInt());
}

void TransferQueueView::ShowColumnMenu(const QPoint& globalPosition)
{
    OnColumnsChanged();
    m_columnMenu.popup(globalPosition);
}

// Built anew for each opening, so the enabled states are those of that moment. It deletes itself
// when closed; a menu that is never shown stays a child of the view and goes with it.
QMenu* TransferQueueView::BuildRowMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("RowMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    CommandStates states = GetCommandStates();
    auto add = [&](const char* text, bool enabled, void (TransferQueueView::*slot)()) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    // Each entry has its own mnemonic letter (S, T, R, E, M, O, C, A); a new entry needs one that
    // is still free.
    add("&Select All", states.selectAll, &TransferQueueView::OnSelectAll);
    menu->addSeparator();
    add("&Transfer All", states.transferAll, &TransferQueueView::OnTransferAll);
    add("T&ransfer Selected", states.transferSelected, &TransferQueueView::OnTransferSelected);
    menu->addSeparator();
    add("R&emove All", states.removeAll, &TransferQueueView::OnRemoveAll);
    add("Re&move Selected", states.removeSelected, &TransferQueueView::OnRemoveSelected);
    add("Rem&ove Finished", states.removeFinished, &TransferQueueView::OnRemoveFinished);
    menu->addSeparator();
    add("&Cancel Selected", states.cancelSelected, &TransferQueueView::OnCancelSelected);
    add("C&ancel All", states.cancelAll, &TransferQueueView::OnCancelAll);
    return menu;
}

void TransferQueueView::contextMenuEvent(QContextMenuEvent* event)
{
    BuildRowMenu()->popup(event->globalPos());
}

// Delete with a modifier goes on to the tree view, and so does Delete on the number pad, which Qt
// reports with the keypad modifier.
void TransferQueueView::keyPressEvent(QKeyEvent* event)
{
    // The Delete key of the list itself, busy or not.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        event->accept();
        OnDelete();
        return;
    }
    VTreeView::keyPressEvent(event);
}
