/*
 * Shows the accepted host keys as rows and lets the user view, import, export and delete them, as
 * well as set the database folder and the revocation check. The work on the keys themselves goes
 * through calls such as LoadHostKeys, ImportKey and DeleteKeys, while the code here looks after
 * the tree, the selection and the button states. Each row owns its entry, so entry pointers are
 * good only as long as their rows exist. Key actions take effect at once, whereas the folder and
 * the revocation setting reach the configuration only in UpdateData.
 */
#include "options/key_tools/host_keys_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/files/path_macros.h"
#include "ssh/settings/ssh2_global_config.h"
#include "widgets/choosers/browse.h"
#include "widgets/choosers/folder_checks.h"
#include "widgets/dialogs/message_box.h"
#include "options/global_options/page_form.h"
#include "options/key_tools/key_tool_messages.h"
#include "options/session_options/page_widgets.h"

namespace SSH2 {

namespace {

// A row and the entry it stands for; the entry goes with the row.
class HostKeyItem : public QTreeWidgetItem {
public:
    explicit HostKeyItem(const HostKeyListEntry& entry) : entry(entry) {}
    HostKeyListEntry entry;
};

// The cast relies on every row being a HostKeyItem, which holds because AddListItem is where rows
// are made. The result points into the row and dies with it.
HostKeyListEntry* EntryOf(QTreeWidgetItem* item)
{
    return item ? &static_cast<HostKeyItem*>(item)->entry : nullptr;
}

}  // namespace

HostKeysPage::HostKeysPage(IGlobalHostKeyConfig* config) : HostKeysPageBase(config)
{
    BuildForm();
    ptreeHostKeys->setHeaderLabels({MessageLine(kMsgColumnHost), MessageLine(kMsgColumnPort)});
    LoadHostKeys();
    peditHostKeyDbLocation->setText(QString::fromUtf8(m_folder.GetString()));
    // A null configuration is allowed: the box is then unchecked, and UpdateData skips the
    // writing.
    pcheckCertificateRevokeList->setChecked(config && config->IsCheckCertificateRevocation());
    // The selection signal is not connected yet, so the buttons get their first state by hand.
    OnItemChanged();
    connect(ptreeHostKeys, &QTreeWidget::itemSelectionChanged, this, &HostKeysPage::OnItemChanged);
    // OnViewKey has two overloads, and the cast picks the one that takes the activated row; the
    // button below uses the one without arguments.
    connect(ptreeHostKeys, &QTreeWidget::itemActivated, this,
            static_cast<void (HostKeysPage::*)(QTreeWidgetItem*, int)>(&HostKeysPage::OnViewKey));
    connect(pbtnViewKey, &QPushButton::clicked, this, static_cast<void (HostKeysPage::*)()>(&HostKeysPage::OnViewKey));
    connect(pbtnImportKey, &QPushButton::clicked, this, &HostKeysPage::OnImportKey);
    connect(pbtnExportKey, &QPushButton::clicked, this, &HostKeysPage::OnExportKey);
    connect(pbtnDelete, &QPushButton::clicked, this, &HostKeysPage::OnDeleteKey);
    connect(pbtnBrowse, &QToolButton::clicked, this, &HostKeysPage::OnBrowseHostKeyFolder);
    connect(peditHostKeyDbLocation, &QLineEdit::editingFinished, this, &HostKeysPage::OnHostKeyLocationEditFinished);
    auto* del = new QShortcut(QKeySequence::Delete, this);
    // The key works wherever the focus is in the window, not just in the tree. OnDeleteKey must
    // therefore cope with an empty selection itself.
    del->setContext(Qt::WindowShortcut);
    connect(del, &QShortcut::activated, this, &HostKeysPage::OnDeleteKey);
    // Comes after the connections, so that selecting the first row also updates the buttons. With
    // an empty list nothing happens.
    SelectRow(0);
}

HostKeysPage::~HostKeysPage() = default;

void HostKeysPage::BuildForm()
{
    setObjectName("HostKeysPage");
    setWindowTitle(tr("SSH Host Keys:SSH Host Keys"));
    QVBoxLayout* page = PageLayout(this);

    ptreeHostKeys = NamedWidget<QTreeWidget>("ptreeHostKeys", this);
    ptreeHostKeys->setColumnCount(2);
    ptreeHostKeys->setRootIsDecorated(false);
    ptreeHostKeys->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ptreeHostKeys->setAllColumnsShowFocus(true);
    page->addWidget(BuddyLabel("&Accepted host keys:", "plabelAcceptedHostKeys", ptreeHostKeys, this));
    auto* listRow = new QHBoxLayout();
    listRow->addWidget(ptreeHostKeys, 1);
    auto* buttons = new QVBoxLayout();
    pbtnViewKey = TextWidget<QPushButton>("&View Key...", "pbtnViewKey", this);
    pbtnImportKey = TextWidget<QPushButton>("&Import Key...", "pbtnImportKey", this);
    pbtnExportKey = TextWidget<QPushButton>("&Export Key...", "pbtnExportKey", this);
    pbtnDelete = TextWidget<QPushButton>("&Delete", "pbtnDelete", this);
    for (QPushButton* button : {pbtnViewKey, pbtnImportKey, pbtnExportKey, pbtnDelete})
        buttons->addWidget(button);
    buttons->addStretch(1);
    listRow->addLayout(buttons);
    page->addLayout(listRow, 1);

    QGroupBox* location = FormGroup("&Host key database location", "pgroupHostKeyDbLocation", this);
    auto* locationRow = FormGroupLayout<QHBoxLayout>(location);
    peditHostKeyDbLocation = NamedWidget<QLineEdit>("peditHostKeyDbLocation", location);
    pbtnBrowse = NamedWidget<QToolButton>("pbtnBrowse", location);
    pbtnBrowse->setText("...");
    locationRow->addWidget(peditHostKeyDbLocation, 1);
    locationRow->addWidget(pbtnBrowse);
    page->addWidget(location);

    QGroupBox* certificates = FormGroup("Digital certificates", "pgroupDigitalCertificates", this);
    auto* certificateRow = FormGroupLayout<QVBoxLayout>(certificates);
    pcheckCertificateRevokeList =
        TextWidget<QCheckBox>("Check certificate &revocation lists", "pcheckCertificateRevokeList", certificates);
    certificateRow->addWidget(pcheckCertificateRevokeList);
    page->addWidget(certificates);

    QWidget* order[] = {ptreeHostKeys, pbtnViewKey, pbtnImportKey, pbtnExportKey, pbtnDelete,
                        peditHostKeyDbLocation, pbtnBrowse, pcheckCertificateRevokeList};
    ChainTabOrder(order, sizeof order / sizeof order[0]);
}

// Returns the index of the new row, so a key added to a list of three rows gives 3. The tree takes
// ownership of the item.
int HostKeysPage::AddListItem(const HostKeyListEntry& entry)
{
    auto* item = new HostKeyItem(entry);
    QString host, port;
    MakeListEntry(entry, host, port);
    item->setText(0, host);
    item->setText(1, port);
    ptreeHostKeys->addTopLevelItem(item);
    return ptreeHostKeys->indexOfTopLevelItem(item);
}

void HostKeysPage::ClearList()
{
    // The walk holds pointers to rows, so it must be emptied before the tree deletes them.
    m_walk.clear();
    ptreeHostKeys->clear();
    OnItemChanged();
}

// Walks over the selected rows. A cursor of -1 takes a new snapshot of the selection; any other
// value continues with it. With two rows selected the calls return 1, 1 and then -1, and the last
// one leaves `entry` and `displayText` as they were. There is one shared snapshot, so two walks
// cannot be interleaved.
int HostKeysPage::NextSelectedEntry(int cursor, HostKeyListEntry** entry, QString& displayText)
{
    if (cursor == -1)
        m_walk = ptreeHostKeys->selectedItems();
    if (m_walk.isEmpty())
        return -1;
    QTreeWidgetItem* item = m_walk.takeFirst();
    *entry = EntryOf(item);
    displayText = item->text(0);
    return 1;
}

// An index out of range, -1 included, finds no item and is ignored, so callers need not check for
// an empty list.
void HostKeysPage::SelectRow(int row)
{
    QTreeWidgetItem* item = ptreeHostKeys->topLevelItem(row);
    if (!item)
        return;
    ptreeHostKeys->setFocus();
    ptreeHostKeys->setCurrentItem(item);
    ptreeHostKeys->scrollToItem(item);
}

void HostKeysPage::OnItemChanged()
{
    const int selected = ptreeHostKeys->selectedItems().size();
    // Viewing needs exactly one key, while export and delete accept several.
    pbtnViewKey->setEnabled(selected == 1);
    pbtnExportKey->setEnabled(selected >= 1);
    pbtnDelete->setEnabled(selected >= 1);
}

// The widths are set when the page is shown, from the width the tree has by then. Integer division
// rounds down: 401 pixels give 300 and 100.
bool HostKeysPage::OnSetActive()
{
    const int width = ptreeHostKeys->width();
    ptreeHostKeys->setColumnWidth(0, width * 3 / 4);
    ptreeHostKeys->setColumnWidth(1, width / 4);
    return true;
}

// Shows the row that was activated, whatever else is selected at the time.
void HostKeysPage::OnViewKey(QTreeWidgetItem* item, int)
{
    if (item)
        ViewKey(*EntryOf(item));
}

void HostKeysPage::OnViewKey()
{
    QList<QTreeWidgetItem*> selected = ptreeHostKeys->selectedItems();
    if (!selected.isEmpty())
        ViewKey(*EntryOf(selected.first()));
}

void HostKeysPage::OnImportKey()
{
    int row = -1;
    if (!ImportKey(row))
        return;
    // Leaves the imported key as the only selected row, so that a following export or delete does
    // not include the rows selected before.
    ptreeHostKeys->clearSelection();
    SelectRow(row);
    OnItemChanged();
}

void HostKeysPage::OnExportKey()
{
    VString target;
    if (!BrowseForFolder(this, OneLineMessage(kMsgSelectHostKeyFolder).c_str(), target))
        return;
    ExportKeys(target);
}

void HostKeysPage::OnDeleteKey()
{
    // The Delete shortcut gets here even when the button is disabled, so the selection is checked
    // again.
    if (ptreeHostKeys->selectedItems().isEmpty())
        return;
    VReportMessageParams question(kMsgDeleteHostKeys);
    if (VMessageBoxQt(this, QString::fromUtf8(question.GetTextNoNewline()), kBoxYesNo | kBoxIconQuestion, QString(),
                      kMsgDeleteHostKeys) != kResultYes)
        return;
    // Remembered before any row goes, because the index is needed afterwards to place the
    // selection.
    const int current = ptreeHostKeys->indexOfTopLevelItem(ptreeHostKeys->currentItem());
    std::vector<const HostKeyListEntry*> entries;
    HostKeyListEntry* entry = nullptr;
    QString text;
    for (int cursor = NextSelectedEntry(-1, &entry, text); cursor != -1;
         cursor = NextSelectedEntry(cursor, &entry, text))
        entries.push_back(entry);
    m_walk.clear();
    int removed = 0;
    const bool deleted = DeleteKeys(entries, removed);
    // The entries are the rows': find each row by its entry.
    for (int n = 0; n < removed; ++n) {
        for (int row = 0; row < ptreeHostKeys->topLevelItemCount(); ++row) {
            if (EntryOf(ptreeHostKeys->topLevelItem(row)) == entries[size_t(n)]) {
                // Deleting the row also destroys its entry. The pointer left in `entries` is not
                // used again, since each pass compares only its own entry.
                delete ptreeHostKeys->takeTopLevelItem(row);
                break;
            }
        }
    }
    if (!deleted) {
        VMessageBoxQt(this, QString::fromUtf8(m_lastError.GetTextNoNewline()), kBoxIconWarning, QString(),
                      m_lastError.GetCode());
        return;
    }
    const int rows = ptreeHostKeys->topLevelItemCount();
    if (rows > 0) {
        ptreeHostKeys->clearSelection();
        // Keeps the selection where it was. After row 2 of five is deleted, row 2 is selected
        // again and now shows the next key. After the last row, 4, is deleted, only four rows
        // remain and row 3 is taken.
        SelectRow(current >= 0 && current < rows ? current : rows - 1);
    }
    OnItemChanged();
}

void HostKeysPage::ReloadFromEdit()
{
    // The folder has to be set before LoadHostKeys, so that the list is read for the new location.
    m_folder = LineEditText(peditHostKeyDbLocation);
    LoadHostKeys();
    SelectRow(0);
}

void HostKeysPage::OnBrowseHostKeyFolder()
{
    VReportMessageParams errors;
    const bool chosen = BrowseForFolderToEdit(this, peditHostKeyDbLocation,
                                              OneLineMessage(kMsgSelectHostKeyFolder).c_str(), errors, nullptr, nullptr);
    // Errors are shown whether or not a folder was chosen.
    if (errors.GetCode() != 0)
        VReportMessageBox(this, errors, kBoxOk, nullptr);
    // A path set by the program does not send editingFinished, so the list has to be reloaded
    // here.
    if (chosen)
        ReloadFromEdit();
}

void HostKeysPage::OnHostKeyLocationEditFinished()
{
    // editingFinished also comes when the edit merely loses the focus. Comparing the expanded
    // paths avoids a reload, and the loss of the selection, when the folder is still the same.
    if (!ExpandedPathEquals(m_folder, LineEditText(peditHostKeyDbLocation), nullptr, nullptr, nullptr))
        ReloadFromEdit();
}

bool HostKeysPage::UpdateData()
{
    const VString text = LineEditText(peditHostKeyDbLocation);
    VReportMessageParams errors;
    VString validated = ExpandPathMacros(text, errors, nullptr, nullptr, nullptr, 0);
    // Both a failed macro expansion and an unsuitable folder keep the page from being saved; the
    // user sees the reason and is put back into the edit.
    if (errors.GetCode() != 0 || !ValidateWritableFolder(validated, errors)) {
        VReportMessageBox(this, errors, kBoxIconWarning, nullptr);
        peditHostKeyDbLocation->setFocus();
        return false;
    }
    // If the validated folder is the one the typed text expands to, the text is stored with its
    // macros intact. Only a folder that differs after validation replaces it.
    if (!ExpandedPathEquals(text, validated, nullptr, nullptr, nullptr))
        m_folder = validated;
    else
        m_folder = text;
    if (m_config) {
        m_config->SetHostKeyDatabaseLocation(m_folder.GetString());
        m_config->SetCheckCertificateRevocation(pcheckCertificateRevokeList->isChecked());
    }
    return true;
}

// The dialog argument is not used, and the page has no parent yet, so the caller has to take care
// of its ownership.
HostKeysPage* CreateHostKeysPage(IPropertyTreeDialog*, IGlobalHostKeyConfig* config)
{
    return new HostKeysPage(config);
}

}  // namespace SSH2
