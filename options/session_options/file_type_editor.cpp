/*
 * Builds the Qt controls of the file type window and serves them to the base class, which decides
 * what they show and what is stored. The constructor lays out the form, lets InitControls fill it
 * through the overrides here, and then connects the signals. User actions go from a widget signal
 * to a base handler, which calls back into the overrides to change the controls. Both entry lists
 * share the helper functions, and an item's Qt::UserRole flag marks a placeholder whose text is
 * still to be typed.
 */
#include "options/session_options/file_type_editor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/helpers/string_bridges.h"
#include "widgets/views/tree_widget.h"
#include "widgets/widgets/icon_manager.h"
#include "options/session_options/page_widgets.h"

namespace {

// One column, no header or decoration; an entry is typed over only when
// the dialog opens its editor or the selected entry is clicked.
VTreeWidget* EntryList(const char* name, QWidget* parent)
{
    auto* list = NamedWidget<VTreeWidget>(name, parent);
    list->setColumnCount(1);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    // The triggers let a click on the selected entry or the edit key ask for an edit;
    // OnBeginLabelEdit then refuses it unless the entry is flagged as new. The edit that EditEntry
    // opens does not depend on them.
    list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    return list;
}

// Returns the entry's row after sorting, which need not be the last: "log" put into a list of
// "doc" and "txt" gets row 1. Rows counted before the insertion may have moved.
int InsertEntry(VTreeWidget* list, const QString& text, bool isNew)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // The flag travels with the item when the list is sorted; OnBeginLabelEdit and OnEndLabelEdit
    // read it back to tell a placeholder from a settled entry.
    item->setData(0, Qt::UserRole, isNew);
    list->addTopLevelItem(item);
    list->sortItems(0, Qt::AscendingOrder);
    return list->indexOfTopLevelItem(item);
}

void EditEntry(VTreeWidget* list, int row)
{
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item)
        return;
    list->scrollToItem(item);
    list->editItem(item, 0);
}

int DeleteEntry(VTreeWidget* list, int row)
{
    // takeTopLevelItem hands over ownership, so the item must be deleted here; for a row out of
    // range it gives null, and deleting null does nothing.
    delete list->takeTopLevelItem(row);
    return list->topLevelItemCount();
}

void SelectEntry(VTreeWidget* list, int row)
{
    // A negative row means no selection: it becomes a null item, so that CurrentEntry then reports
    // -1.
    QTreeWidgetItem* item = row >= 0 ? list->topLevelItem(row) : nullptr;
    list->setCurrentItem(item);
    if (item)
        item->setSelected(true);
}

int CurrentEntry(VTreeWidget* list)
{
    QTreeWidgetItem* item = list->currentItem();
    return item ? list->indexOfTopLevelItem(item) : -1;
}

QString EntryText(VTreeWidget* list, int row)
{
    QTreeWidgetItem* item = list->topLevelItem(row);
    return item ? item->text(0) : QString();
}

QPushButton* Button(const char* text, const char* name, QWidget* parent)
{
    return TextWidget<QPushButton>(text, name, parent);
}

// The position is looked up by exact text, so two entries with the same text would both report the
// first one's position. The base class keeps these positions and compares them on OK.
int AddComboEntry(QComboBox* combo, const VString& text)
{
    combo->addItem(ToQString(text));
    return combo->findText(ToQString(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

}  // namespace

EditFileTypesDialog::EditFileTypesDialog(VFileTypeDefinition* definition, VFileTypeManager* fileTypes,
                                         VIconManager* icons, QWidget* parent)
    : EditFileTypesDialogBase(definition, fileTypes, icons, parent)
{
    // BuildForm must come first, because InitControls writes through the control pointers it sets.
    // InitControls is called here and not in the base constructor, where its virtual calls could
    // not reach these overrides yet. Signals are connected last, so filling the form runs none of
    // the handlers.
    BuildForm();
    InitControls();
    ConnectSlots();
    typeName_->setFocus();
    typeName_->selectAll();
    // No way to pick an icon file's icons exists yet.
    changeIcon_->hide();
    adjustSize();
}

EditFileTypesDialog::~EditFileTypesDialog() = default;

void EditFileTypesDialog::BuildForm()
{
    setObjectName("EditFileTypesDialog");
    setWindowTitle(tr("Edit File Types"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");

    auto* iconGroup = NamedWidget<QGroupBox>("pgroupDefaultIcon", this);
    iconGroup->setTitle(tr("Default &icon"));
    auto* iconRow = new QHBoxLayout(iconGroup);
    icon_ = TextWidget<QLabel>("TextLabel", "plblDefaultIcon", iconGroup);
    icon_->setFixedSize(32, 32);
    changeIcon_ = Button("&Change Icon...", "pbtnChangeIcon", iconGroup);
    iconRow->addWidget(icon_);
    iconRow->addWidget(changeIcon_);
    iconRow->addStretch();
    grid->addWidget(iconGroup, 0, 0, 1, 3);

    buttons_ = NamedWidget<QDialogButtonBox>("pbtnbox", this);
    buttons_->setOrientation(Qt::Vertical);
    buttons_->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    grid->addWidget(buttons_, 0, 3, 5, 1, Qt::AlignTop);

    typeName_ = NamedWidget<QLineEdit>("peditTypeName", this);
    grid->addWidget(BuddyLabel("&Description:", "label_2", typeName_, this), 1, 0);
    grid->addWidget(typeName_, 1, 1, 1, 2);
    transferType_ = NamedWidget<QComboBox>("pcomboTransferType", this);
    grid->addWidget(BuddyLabel("&Transfer type:", "label_3", transferType_, this), 2, 0);
    grid->addWidget(transferType_, 2, 1, 1, 2);
    application_ = NamedWidget<QLineEdit>("peditApplication", this);
    browse_ = TextWidget<QToolButton>("...", "pbtnBrowse", this);
    grid->addWidget(BuddyLabel("&Open with:", "label_5", application_, this), 3, 0);
    grid->addWidget(application_, 3, 1);
    grid->addWidget(browse_, 3, 2);
    remoteOpen_ = NamedWidget<QComboBox>("pcomboRemoteOpen", this);
    grid->addWidget(BuddyLabel("Re&mote open:", "label_4", remoteOpen_, this), 4, 0);
    grid->addWidget(remoteOpen_, 4, 1, 1, 2);

    auto* extGroup = NamedWidget<QGroupBox>("groupBox_2", this);
    extGroup->setTitle(tr("Associated &extensions"));
    auto* extGrid = new QGridLayout(extGroup);
    extensions_ = EntryList("plistExtensions", extGroup);
    addExt_ = Button("&Add...", "pbtnAddExt", extGroup);
    removeExt_ = Button("&Remove", "pbtnRemoveExt", extGroup);
    loadDefaults_ = Button("&Load Defaults", "pbtnLoadDefaults", extGroup);
    extGrid->addWidget(extensions_, 0, 0, 4, 1);
    extGrid->addWidget(addExt_, 0, 1);
    extGrid->addWidget(removeExt_, 1, 1);
    extGrid->addWidget(loadDefaults_, 2, 1);
    // The empty row 3 takes the spare height, which keeps the buttons together at the top, beside
    // the list that spans rows 0 to 3.
    extGrid->setRowStretch(3, 1);
    grid->addWidget(extGroup, 5, 0, 1, 4);

    auto* nameGroup = NamedWidget<QGroupBox>("groupBox", this);
    nameGroup->setTitle(tr("Associated &filenames"));
    auto* nameGrid = new QGridLayout(nameGroup);
    filenames_ = EntryList("plistFilenames", nameGroup);
    addFilename_ = Button("Add...", "pbtnFilenameAdd", nameGroup);
    removeFilename_ = Button("Remove", "pbtnFilenameRemove", nameGroup);
    nameGrid->addWidget(filenames_, 0, 0, 3, 1);
    nameGrid->addWidget(addFilename_, 0, 1);
    nameGrid->addWidget(removeFilename_, 1, 1);
    nameGrid->setRowStretch(2, 1);
    grid->addWidget(nameGroup, 6, 0, 1, 4);

    extensions_->setMinimumHeight(90);
    filenames_->setMinimumHeight(70);
    typeName_->setMinimumWidth(240);
    application_->setMinimumWidth(300);

    // The tab order follows this array; 13 widgets give 12 setTabOrder pairs. A new control
    // belongs at its place here and must be created before this point.
    QWidget* chain[] = {typeName_, transferType_, application_, browse_, remoteOpen_, extensions_, addExt_,
                        removeExt_, loadDefaults_, filenames_, addFilename_, removeFilename_, changeIcon_};
    for (size_t i = 1; i < sizeof chain / sizeof chain[0]; ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void EditFileTypesDialog::ConnectSlots()
{
    connect(addExt_, &QPushButton::clicked, this, [this] { OnAddExt(); });
    connect(removeExt_, &QPushButton::clicked, this, [this] { OnRemoveExt(); });
    connect(addFilename_, &QPushButton::clicked, this, [this] { OnFilenameAdd(); });
    connect(removeFilename_, &QPushButton::clicked, this, [this] { OnFilenameRemove(); });
    connect(browse_, &QToolButton::clicked, this, [this] { OnBrowse(); });
    connect(changeIcon_, &QPushButton::clicked, this, [this] { OnChangeIcon(); });
    connect(loadDefaults_, &QPushButton::clicked, this, [this] { OnLoadDefaults(); });
    // OK goes to OnOK rather than to accept, because the fields must be written into the
    // definition first; rejecting goes straight to the dialog and leaves the definition as it was.
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // activated is sent for a choice by the user, even of the entry already shown, and not for
    // setCurrentIndex. With currentIndexChanged, a selection made by code would count as a choice,
    // while picking the entry already shown would not.
    connect(remoteOpen_, QOverload<int>::of(&QComboBox::activated), this, [this] { OnRemoteOpenPicked(); });
    for (VTreeWidget* list : {extensions_, filenames_}) {
        connect(list, &VTreeWidget::OnBeginLabelEdit, this, &EditFileTypesDialog::OnBeginLabelEdit);
        connect(list, &VTreeWidget::OnEndLabelEdit, this, &EditFileTypesDialog::OnEndLabelEdit);
    }
}

// A missing item counts as not new, so its edit is refused too. The answer goes back through
// cancel, so the slot must run before the signal returns, as a direct connection does.
void EditFileTypesDialog::OnBeginLabelEdit(QTreeWidgetItem* item, bool* cancel)
{
    *cancel = RefuseLabelEdit(item && item->data(0, Qt::UserRole).toBool());
}

// One slot serves both lists, and sender() tells which of them sent the signal. The new flag is
// checked again because the base handlers delete the row at once, which would lose a settled entry
// if an edit of it were reported as ended.
void EditFileTypesDialog::OnEndLabelEdit(QTreeWidgetItem* item, const wchar_t* text)
{
    auto* list = qobject_cast<VTreeWidget*>(sender());
    if (!list || !item || !item->data(0, Qt::UserRole).toBool())
        return;
    int row = list->indexOfTopLevelItem(item);
    if (list == extensions_)
        OnEndExtensionEdit(row, text);
    else
        OnEndFilenameEdit(row, text);
}

void EditFileTypesDialog::ShowTexts()
{
    typeName_->setText(ToQString(description_));
    application_->setText(ToQString(openWith_));
}

void EditFileTypesDialog::ReadTexts()
{
    VStringFromQString(description_, typeName_->text());
    VStringFromQString(openWith_, application_->text());
}

void EditFileTypesDialog::EnableChangeIcon(bool on) { changeIcon_->setEnabled(on); }

// Both buttons act on the current extension, so they are switched together; Add needs no selection
// and stays usable.
void EditFileTypesDialog::EnableExtensionButtons(bool on)
{
    removeExt_->setEnabled(on);
    loadDefaults_->setEnabled(on);
}

void EditFileTypesDialog::ShowIcon()
{
    QIcon icon;
    // On failure the icon is reset, so a null pixmap clears the label and the previous icon does
    // not stay on show.
    if (!VIconManager::GetIconForIconFile(iconFile_.GetString(), iconNumber_, icon))
        icon = QIcon();
    icon_->setPixmap(icon.pixmap(32, 32));
}

void EditFileTypesDialog::ClearExtensions() { extensions_->clear(); }
void EditFileTypesDialog::EditExtension(int row) { EditEntry(extensions_, row); }
int EditFileTypesDialog::InsertExtension(const VString& text, bool isNew)
{
    return InsertEntry(extensions_, ToQString(text), isNew);
}
int EditFileTypesDialog::DeleteExtension(int row) { return DeleteEntry(extensions_, row); }
void EditFileTypesDialog::SelectExtension(int row) { SelectEntry(extensions_, row); }
int EditFileTypesDialog::GetCurrentExtension() { return CurrentEntry(extensions_); }
int EditFileTypesDialog::GetExtensionCount() { return extensions_->topLevelItemCount(); }
VString EditFileTypesDialog::GetExtension(int row)
{
    VString text;
    VStringFromQString(text, EntryText(extensions_, row));
    return text;
}

void EditFileTypesDialog::ClearFilenames() { filenames_->clear(); }
void EditFileTypesDialog::EditFilename(int row) { EditEntry(filenames_, row); }
int EditFileTypesDialog::InsertFilename(const VUnicodeString& text, bool isNew)
{
    return InsertEntry(filenames_, ToQStringW(text), isNew);
}
int EditFileTypesDialog::DeleteFilename(int row) { return DeleteEntry(filenames_, row); }
void EditFileTypesDialog::SelectFilename(int row) { SelectEntry(filenames_, row); }
int EditFileTypesDialog::GetCurrentFilename() { return CurrentEntry(filenames_); }
int EditFileTypesDialog::GetFilenameCount() { return filenames_->topLevelItemCount(); }
VUnicodeString EditFileTypesDialog::GetFilename(int row)
{
    VUnicodeString text;
    VUnicodeStringFromQString(text, EntryText(filenames_, row));
    return text;
}
void EditFileTypesDialog::EnableFilenameRemove(bool on) { removeFilename_->setEnabled(on); }

// Clearing makes the positions kept by the base class void; InitControls adds the entries again
// and stores the new ones.
void EditFileTypesDialog::ClearTransferTypes() { transferType_->clear(); }
int EditFileTypesDialog::AddTransferType(const VString& text) { return AddComboEntry(transferType_, text); }
void EditFileTypesDialog::SelectTransferType(int position) { transferType_->setCurrentIndex(position); }
int EditFileTypesDialog::GetTransferType() { return transferType_->currentIndex(); }
void EditFileTypesDialog::ClearRemoteOpenActions() { remoteOpen_->clear(); }
int EditFileTypesDialog::AddRemoteOpenAction(const VString& text) { return AddComboEntry(remoteOpen_, text); }
void EditFileTypesDialog::SelectRemoteOpenAction(int position) { remoteOpen_->setCurrentIndex(position); }
int EditFileTypesDialog::GetRemoteOpenAction() { return remoteOpen_->currentIndex(); }
