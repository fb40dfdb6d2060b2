/*
 * Builds a file chooser with an extra page below it that edits a working copy of the caller's path
 * list. Chosen files pass from the chooser through OnAdd to the page's AddPath, where the copy
 * decides whether a path is taken and the list widget mirrors the result. A widget row and the
 * path at the same index must therefore always match, because removal goes by row number. Only
 * OnOk writes the copy and the ASCII choice back to the caller, so Cancel leaves both as they
 * were. Start Upload sets its flag and then takes the same way out as OK.
 */
#include "halyard/transfers/transfer_file_list_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "foundation/reports/report_message.h"
#include "halyard/transfers/transfer_host.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"

namespace Halyard {

namespace {

const uint32_t kMsgUnableToOpen = 0xE1000052;
const uint32_t kMsgTitle = 0x610002A6;
const uint32_t kMsgAdd = 0x61000284;

QString Utf8(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// Finds the chooser's name field by the object name Qt's own widget dialog gives it. The result is
// null when there is no such child, so callers test it.
QLineEdit* FileNameEdit(QWidget* dialog) { return dialog->findChild<QLineEdit*>("fileNameEdit"); }

}  // namespace

// The page edits `list` in place and does not own it; the dialog passes its own working copy.
// `startUpload` may be null.
TransferFileListPage::TransferFileListPage(UploadListBase* list, bool showAscii, bool ascii, bool showStartUpload,
                                           bool* startUpload, TransferFileListDialog* dialog)
    : QWidget(dialog), m_list(list), m_startUpload(startUpload), m_dialog(dialog)
{
    setObjectName("TransferFileListPage");
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(tr("&Files to send"), this);
    group->setObjectName("pgroupFilesToSend");
    auto* grid = new QGridLayout(group);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    m_files = new QListWidget(group);
    m_files->setObjectName("plistFilesToSend");
    m_files->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->addWidget(m_files, 0, 0, 1, 3);
    m_ascii = new QCheckBox(tr("&Upload files as ASCII"), group);
    m_ascii->setObjectName("pchkUploadAscii");
    // Only its box and text take clicks, not the room the row leaves it.
    grid->addWidget(m_ascii, 1, 0, Qt::AlignLeft);
    m_start = new QPushButton(tr("&Start Upload"), group);
    m_start->setObjectName("pbtnStartUpload");
    m_start->setMaximumSize(109, 26);
    m_start->setEnabled(false);
    grid->addWidget(m_start, 1, 1);
    m_remove = new QPushButton(tr("&Remove"), group);
    m_remove->setObjectName("pbtnRemove");
    m_remove->setMaximumSize(109, 26);
    m_remove->setEnabled(false);
    grid->addWidget(m_remove, 1, 2);
    layout->addWidget(group);
    setTabOrder(m_files, m_ascii);
    setTabOrder(m_ascii, m_start);
    setTabOrder(m_start, m_remove);

    for (const std::string& path : m_list->Paths())
        m_files->addItem(Utf8(path));
    // A hidden box is left unchecked, so AsciiChecked gives false when the choice was not offered,
    // even if `ascii` came in as true.
    m_ascii->setChecked(showAscii && ascii);
    m_ascii->setVisible(showAscii);
    m_start->setVisible(showStartUpload);
    UpdateButtons();
    m_remove->setEnabled(false);
    connect(m_remove, &QPushButton::clicked, this, &TransferFileListPage::OnRemove);
    connect(m_start, &QPushButton::clicked, this, &TransferFileListPage::OnStartUpload);
    connect(m_files, &QListWidget::itemSelectionChanged, this, &TransferFileListPage::OnSelchangeFilelist);
    connect(m_files, &QListWidget::itemDoubleClicked, this, &TransferFileListPage::OnRemove);
}

// Offers one path to the list and adds a row only when the list took it, which keeps rows and
// indices in step. An unreadable file is reported with the system's error text; a path already
// listed or a folder is passed over silently.
void TransferFileListPage::AddPath(const std::string& path)
{
    std::string error;
    switch (m_list->AddPath(path, &error)) {
    case UploadListBase::Added::Added:
        m_files->addItem(Utf8(path));
        UpdateButtons();
        break;
    case UploadListBase::Added::Unreadable: {
        VReportMessageParams report(kMsgUnableToOpen);
        report.AddArgument(path.c_str());
        report.AddTextArgument(error.c_str());
        VReportMessageBox(this, report, kBoxOk | kBoxIconError, nullptr);
        break;
    }
    default:
        break;
    }
    // Making row 0 current also selects it, and the selection signal is what enables Remove.
    // Without this, Remove would stay grey after the first file until the user clicked a row.
    if (!m_files->currentItem() && m_files->count() > 0)
        m_files->setCurrentRow(0);
}

bool TransferFileListPage::AsciiChecked() const { return m_ascii->isChecked(); }

// The flag goes up before OnOk, which closes the dialog. Nothing here ever sets it back to false,
// so the caller has to start it at false.
void TransferFileListPage::OnStartUpload()
{
    if (m_startUpload)
        *m_startUpload = true;
    m_dialog->OnOk();
}

void TransferFileListPage::OnSelchangeFilelist() { m_remove->setEnabled(!m_files->selectedItems().isEmpty()); }

// Runs for the Remove button and for a double-click on a row.
void TransferFileListPage::OnRemove()
{
    for (QListWidgetItem* item : m_files->selectedItems()) {
        // The row number has to be read while the item is still in the widget: deleting the item
        // takes its row away, and the path at that index must go with it.
        m_list->Remove(static_cast<size_t>(m_files->row(item)));
        delete item;
    }
    UpdateButtons();
}

// Start follows whether any path is listed. Remove is only switched off here, for an empty list;
// switching it on is left to OnSelchangeFilelist, since it also needs a selected row.
void TransferFileListPage::UpdateButtons()
{
    bool any = m_list->CanStart();
    m_start->setEnabled(any);
    if (!any)
        m_remove->setEnabled(false);
}

// Copying `*list` into m_list tests every path again, so entries that have become unreadable, or
// that are folders or duplicates, are not shown and are gone from the caller's list after OK. The
// page is built after m_list because it fills its rows from it.
TransferFileListDialog::TransferFileListDialog(const std::string& title, const std::string& folder,
                                               std::deque<std::string>* list, bool showStartUpload,
                                               bool* startUpload, bool showAscii, bool* ascii, QWidget* parent)
    : VFileDialog(true, "*.*", title.c_str(), nullptr, nullptr, nullptr, 0, nullptr, parent),
      m_target(list),
      m_list(*list),
      m_ascii(ascii)
{
    setFileMode(QFileDialog::ExistingFiles);
    setLabelText(QFileDialog::Accept, Utf8(TransferMessage(kMsgAdd)));
    m_page = new TransferFileListPage(&m_list, showAscii, ascii && *ascii, showStartUpload, startUpload, this);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, m_page);
    ok->setObjectName("pbuttonsOkCancel");
    // Enter is meant for Add, so OK must not take over as the default button when it gets the
    // focus.
    ok->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    m_page->layout()->addWidget(ok);
    // The chooser's layout is a grid: the page becomes a new last row across all its columns.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(m_page, grid->rowCount(), 0, 1, grid->columnCount());
    if (!folder.empty())
        setDirectory(Utf8(folder));
    // Our own OK and Cancel close the dialog; the chooser's Cancel would be
    // a second one. Its Open button goes too: the chooser disables it for a
    // path outside the folder shown, which Add takes all the same.
    if (auto* chooserButtons = findChild<QDialogButtonBox*>("buttonBox")) {
        auto* add = chooserButtons->addButton(Utf8(TransferMessage(kMsgAdd)), QDialogButtonBox::ActionRole);
        add->setObjectName("pbtnAdd");
        add->setDefault(true);
        connect(add, &QPushButton::clicked, this, &TransferFileListDialog::OnAdd);
    }
    HideChooserButtons();
    SizeChooserViews();
    connect(ok, &QDialogButtonBox::accepted, this, &TransferFileListDialog::OnOk);
    connect(ok, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Called once at construction and again after each show. The default role is taken off both
// buttons as well, so that it stays with Add.
void TransferFileListDialog::HideChooserButtons()
{
    auto* chooserButtons = findChild<QDialogButtonBox*>("buttonBox");
    if (!chooserButtons)
        return;
    for (QDialogButtonBox::StandardButton which : {QDialogButtonBox::Cancel, QDialogButtonBox::Open})
        if (QPushButton* button = chooserButtons->button(which)) {
            button->setDefault(false);
            button->setAutoDefault(false);
            button->hide();
        }
}

void TransferFileListDialog::showEvent(QShowEvent* event)
{
    // The chooser shows its own buttons again as it is shown.
    VFileDialog::showEvent(event);
    HideChooserButtons();
}

// The list below takes room from the chooser; at its first size the chooser
// would show a few rows and cut the names short.
void TransferFileListDialog::SizeChooserViews()
{
    // A lower-case letter's width: some fonts give an average far below
    // what file names take.
    QFontMetrics metrics(font());
    // With an average width of 5 and an "n" of 8, chars is 8: the file views get at least 512
    // pixels, the sidebar 128 and the name column 304. A font height of 16 makes rows 22, so eight
    // rows need 176 pixels.
    const int chars = std::max(metrics.averageCharWidth(), metrics.horizontalAdvance(QLatin1Char('n')));
    const int rows = metrics.height() + 6;
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
        if (view->objectName() == "listView" || view->objectName() == "treeView")
            view->setMinimumSize(chars * 64, rows * 8);
        else if (view->objectName() == "sidebar")
            view->setMinimumWidth(chars * 16);
    }
    if (auto* tree = findChild<QTreeView*>("treeView"))
        tree->header()->resizeSection(0, chars * 38);
}

// Reached from the Add button, from the chooser's own accept and from OnOk. It never closes the
// dialog, so files can be gathered from several folders.
void TransferFileListDialog::OnAdd()
{
    QStringList chosen = selectedFiles();
    if (chosen.isEmpty())
        return;
    // A folder as the first choice is opened instead of added. Only the first entry is looked at
    // here; a folder further on is turned down by the list itself.
    QFileInfo first(chosen.first());
    if (first.isDir()) {
        setDirectory(first.absoluteFilePath());
        return;
    }
    for (const QString& path : chosen) {
        // A pattern such as the initial "*.*" filters the view; it names no file.
        if (!path.contains('*') && !path.contains('?'))
            m_page->AddPath(path.toStdString());
    }
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
        if (view->objectName() == "listView" || view->objectName() == "treeView")
            view->clearSelection();
    }
    // OnOk takes text left in this field for a file still to be added. If the name stayed, a file
    // added and then removed would come back on OK.
    if (QLineEdit* name = FileNameEdit(this)) {
        name->clear();
        // Its list named what was typed, which is listed now.
        if (QCompleter* completer = name->completer())
            completer->popup()->hide();
    }
}

void TransferFileListDialog::OnOk()
{
    // A file named and not added yet is meant too.
    QLineEdit* name = FileNameEdit(this);
    QStringList chosen = selectedFiles();
    // The folder test matters because OnAdd would merely change to that folder, adding nothing,
    // while the dialog closes.
    if (name && !name->text().trimmed().isEmpty() && !chosen.isEmpty() && !QFileInfo(chosen.first()).isDir())
        OnAdd();
    if (m_ascii)
        *m_ascii = m_page->AsciiChecked();
    m_list.StoreInto(m_target);
    // The base version is named on purpose: this class's accept() only calls OnAdd and would leave
    // the dialog open.
    QDialog::accept();
}

// A false result does not mean the list is unchanged: OK with no files left stores an empty list
// and still returns false.
bool ShowTransferFileListDialog(QWidget* parent, const std::string& protocol, const std::string& folder,
                                std::deque<std::string>* list, bool showStartUpload, bool* startUpload,
                                bool showAscii, bool* ascii)
{
    // Without a widget application (a console run) no one can answer.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    TransferFileListDialog dialog(TransferMessage(kMsgTitle, {protocol}), folder, list, showStartUpload,
                                  startUpload, showAscii, ascii, parent);
    // The dialog has to run first, since the list is filled by OnOk during exec().
    return dialog.exec() == QDialog::Accepted && !list->empty();
}

}  // namespace Halyard
