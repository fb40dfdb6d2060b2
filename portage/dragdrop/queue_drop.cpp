/*
 * Takes drags over the transfer queue and turns each drop into a transfer that a file system
 * document carries out. DragEnter checks the formats and DragMove counts the session windows; both
 * answers need an accepted format and at least one window. Drop then sends the program's own items
 * to the local window or to Download, and file URLs to Upload. Upload uses the count DragMove last
 * took to choose between dropping straight into the single window and asking through
 * TransferQueueTargetDialog, which returns a window id rather than a row number.
 */
#include "portage/dragdrop/queue_drop.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTreeWidget>

#include "foundation/reports/report_message.h"
#include "portage/core/gui_app_base.h"
#include "portage/dragdrop/drop_data.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"

namespace {

const uint32_t kMsgNoConnections = 0xA1050028;   // "The transfer cannot be completed because no connections ..."

// The length is passed along, so the conversion does not search for a terminating zero. The bytes
// are read as UTF-8.
QString Text(const VString& text)
{
    return QString::fromUtf8(text.GetString(), text.GetLength());
}

}  // namespace

// Keeps a reference to `rows` and the bare pointer `chosen`, so both must outlive the dialog.
// ChooseDestination meets this by running the dialog modally while its caller holds them.
TransferQueueTargetDialog::TransferQueueTargetDialog(const std::vector<QueueDestination>& rows, uint32_t* chosen,
                                                     QWidget* parent)
    : VDialog(parent), m_rows(rows), m_chosen(chosen)
{
    setObjectName("TransferQueueTargetDialog");
    setWindowTitle(tr("Select Destination"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* group = new QGroupBox(tr("Select destination location"), this);
    group->setObjectName("groupBox");
    auto* inner = new QGridLayout(group);
    inner->setObjectName("gridLayout_2");
    inner->setSpacing(6);
    inner->setContentsMargins(11, 11, 11, 11);
    m_list = new QTreeWidget(group);
    m_list->setObjectName("plistDestinations");
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({tr("Session"), tr("Hostname"), tr("Folder")});
    m_list->setRootIsDecorated(false);
    inner->addWidget(m_list, 0, 0);
    grid->addWidget(group, 0, 0);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName("pbtnbox");
    grid->addWidget(m_buttons, 1, 0);
    setTabOrder(m_list, m_buttons);
    // Items go in by the order of m_rows and sorting is not turned on, so an item's top-level
    // index is also its index in m_rows. OnOK depends on this.
    for (const QueueDestination& row : m_rows)
        m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{Text(row.session), Text(row.host), Text(row.folder)}));
    for (int column = 0; column < 3; column++)
        m_list->resizeColumnToContents(column);
    resize(560, 300);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TransferQueueTargetDialog::OnItemSelectionChanged);
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Sets the first state of the OK button: with nothing selected it starts disabled. It has to
    // come after both m_list and m_buttons exist.
    OnItemSelectionChanged();
}

void TransferQueueTargetDialog::OnItemSelectionChanged()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_list->selectedItems().size() == 1);
}

// Writes the window id before the base class closes the dialog. With no selection, or a row
// outside m_rows, it returns and the dialog stays open; Cancel never comes through here, so the
// caller's value stays as it was.
void TransferQueueTargetDialog::OnOK()
{
    QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    int row = m_list->indexOfTopLevelItem(selected.front());
    if (row < 0 || size_t(row) >= m_rows.size())
        return;
    if (m_chosen)
        *m_chosen = m_rows[size_t(row)].windowId;
    VDialog::OnOK();
}

// Gathered anew on each call and not kept in a member, as windows open and close between drags.
// GetNextDoc moves `position` on, so an entry that is null or no file system document is skipped
// without stalling the loop.
std::vector<FileSystemDocumentBase*> QueueDropHandler::SessionWindows() const
{
    std::vector<FileSystemDocumentBase*> out;
    DocumentTemplate* sessions = m_app ? m_app->GetRemoteTemplate() : nullptr;
    DocumentTemplate::Position position = sessions ? sessions->GetFirstDocPosition() : nullptr;
    while (position) {
        TemplateDocument* listed = sessions->GetNextDoc(position);
        if (FileSystemDocumentBase* document = listed ? listed->AsFileSystemDocument() : nullptr)
            out.push_back(document);
    }
    return out;
}

// Records whether the formats fit before it calls DragMove, since DragMove reads m_accepted for
// its answer.
int QueueDropHandler::DragEnter(const QMimeData* data)
{
    m_accepted = HasDropFormat(data);
    return m_accepted ? DragMove() : 0;
}

int QueueDropHandler::DragMove()
{
    m_windowCount = SessionWindows().size();
    return m_accepted && m_windowCount > 0 ? 1 : 0;
}

bool QueueDropHandler::Drop(const QMimeData* data)
{
    bool taken = false;
    // The program's own format is tested before URLs, so a drag that carries both counts as the
    // program's own items and is not uploaded.
    if (data && data->hasFormat(kFilePropertyListFormat)) {
        // The program's own items go down to the local window, else to the
        // download folder.
        FileSystemDocumentBase* local = m_app ? m_app->GetLocalDocument() : nullptr;
        taken = local ? local->DropItems(local->GetFrame(), data) : Download(data);
    } else if (data && data->hasUrls()) {
        taken = Upload(data);
    }
    // Clears m_accepted, so a later DragMove refuses until another DragEnter has looked at the new
    // data.
    DragLeave();
    return taken;
}

bool QueueDropHandler::Download(const QMimeData* data)
{
    // Nothing is taken unless the user is in a session window.
    if (m_app == nullptr || m_app->GetActiveSessionWindow() == nullptr)
        return false;
    ParsedDropData parsed;
    DragItemList items;
    if (!ParseDropData(data, parsed) || parsed.kind != ParsedDropData::kRemoteEntries || !parsed.ReadItems(items) ||
        items.empty())
        return false;
    // The entries are fetched by the window they came from: another
    // session's window would ask its own server for the same paths.
    std::string failure;
    FileSystemDocumentBase* source = FindDropSource(m_app, parsed, failure);
    // A failure text is shown where there is one; an empty text means a silent refusal.
    if (source == nullptr) {
        if (!failure.empty())
            ShowFailure(failure.c_str());
        return false;
    }
    FileObjectList objects;
    for (const VUnknownPointer<FileAttributes>& item : items)
        objects.push_back(AddRefPointer<FileSystemObject>(item.Get()));
    return source->DownloadItems(source->GetFrame(), objects);
}

bool QueueDropHandler::Upload(const QMimeData* data)
{
    std::vector<FileSystemDocumentBase*> windows = SessionWindows();
    if (windows.empty())
        return false;
    // One window needs no question: the drop goes to it even if it has no current folder yet, and
    // what becomes of it is up to its DropItems.
    if (m_windowCount == 1)
        return windows.front()->DropItems(windows.front()->GetFrame(), data);
    std::vector<QueueDestination> rows;
    for (FileSystemDocumentBase* window : windows) {
        VString folder = window->GetCurrentFolderPath();
        // Windows without a current folder get no row, so row numbers and positions in `windows`
        // can differ. With three windows and the middle one lacking a folder, row 1 is the third
        // window. That is why the choice comes back as a document id and is looked up below.
        if (!folder.IsEmpty())
            rows.push_back({window->GetDocumentId(), window->GetSessionName(), window->GetHostName(), folder});
    }
    if (rows.empty()) {
        ShowNoConnections();
        return false;
    }
    uint32_t chosen = 0;
    if (!ChooseDestination(rows, chosen))
        return false;
    for (FileSystemDocumentBase* window : windows)
        if (window->GetDocumentId() == chosen)
            return window->DropItems(window->GetFrame(), data);
    return false;
}

bool QueueDropHandler::ChooseDestination(const std::vector<QueueDestination>& rows, uint32_t& windowId)
{
    TransferQueueTargetDialog dialog(rows, &windowId);
    return dialog.DoModal() == kResultOk;
}

void QueueDropHandler::ShowFailure(const char* text)
{
    VMessageBoxQt(nullptr, QString::fromUtf8(text), kBoxOk | kBoxIconWarning, QString());
}

void QueueDropHandler::ShowNoConnections()
{
    VReportMessageParams text(kMsgNoConnections);
    VMessageBoxQt(nullptr, QString::fromUtf8(text.GetTextNoNewline()), kBoxOk | kBoxIconWarning, QString());
}
