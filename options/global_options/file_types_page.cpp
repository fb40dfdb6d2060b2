/*
 * Builds the Qt form and carries out the base class's list, icon and detail hooks on it. Button
 * and list signals go to the base's handlers, which change the set of file types and call back
 * through the overrides here to update the widgets. Each row keeps its type's index in the set as
 * user data, because sorting makes row numbers and set indexes differ. The four detail fields are
 * read-only text edits whose text an event filter selects when they gain focus.
 */
#include "options/global_options/file_types_page.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/model/file_types.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/widgets/icon_manager.h"
#include "options/global_options/page_form.h"
#include "options/session_options/page_widgets.h"

namespace {

QFrame* Line(const char* name, QWidget* parent)
{
    auto* line = NamedWidget<QFrame>(name, parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

FileTypeTreeWidgetItem::FileTypeTreeWidgetItem(GlobalFileTypesPageBase* page, const QString& name, int typeIndex)
    : QTreeWidgetItem(QStringList{name}), page_(page)
{
    // The index in the set, not the row number; GetItemTypeIndex and the icon lookup both read it
    // back from here.
    setData(0, Qt::UserRole, typeIndex);
}

QVariant FileTypeTreeWidgetItem::data(int column, int role) const
{
    // Only the icon of column 0 is computed; text, user data and the other roles come from the
    // item's stored values.
    if (role != Qt::DecorationRole || column != 0)
        return QTreeWidgetItem::data(column, role);
    VIconManager* icons = page_->GetIcons();
    QIcon icon;
    // Without an icon service, or when it has no icon to give, an empty value leaves the row with
    // its text alone.
    if (!icons || !icons->GetIcon(icons->GetFileTypeIconIndex(QTreeWidgetItem::data(0, Qt::UserRole).toInt()), icon))
        return QVariant();
    return icon;
}

GlobalFileTypesPage::GlobalFileTypesPage(VFileTypeManager* fileTypes, VIconManager* icons, bool* changed)
    : GlobalFileTypesPageBase(fileTypes, icons, changed)
{
    // The form comes first, since the connections and filters below need its widgets.
    // InitFileTypesPage comes last: it calls the overrides, which the base constructor could not
    // do, and its first selection should already reach OnItemChanged.
    BuildForm();
    // No current item becomes row -1, which blanks the details and disables Edit and Delete.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        OnItemChanged(current ? list_->indexOfTopLevelItem(current) : -1);
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnDblClk(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove_, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(resetAll_, &QPushButton::clicked, this, [this] { OnResetAll(); });
    connect(searchButton_, &QPushButton::clicked, this, [this] { OnSearch(); });
    // Both objects are watched because focus events go to the text edit itself while mouse events
    // go to its viewport.
    for (QTextEdit* field : details_) {
        field->installEventFilter(this);
        field->viewport()->installEventFilter(this);
    }
    InitFileTypesPage();
}

GlobalFileTypesPage::~GlobalFileTypesPage()
{
    // The fields are child widgets that are still alive here and are destroyed later by QWidget.
    // Taking the filter off now keeps their last events away from a half-destroyed page.
    for (QTextEdit* field : details_) {
        field->viewport()->removeEventFilter(this);
        field->removeEventFilter(this);
    }
}

// Takes its colour and height from heading_, so the heading must be created before the first
// detail field.
QTextEdit* GlobalFileTypesPage::DetailField(const char* name, QWidget* parent)
{
    auto* field = NamedWidget<QTextEdit>(name, parent);
    field->setReadOnly(true);
    field->setFrameShape(QFrame::NoFrame);
    field->setLineWidth(0);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setLineWrapMode(QTextEdit::NoWrap);
    // Tab moves on to the next widget instead of being taken by the text edit.
    field->setTabChangesFocus(true);
    // Looks like a label, and its text can still be selected and copied.
    QPalette palette = field->palette();
    palette.setBrush(QPalette::Base, QBrush(heading_->palette().color(QPalette::Window), Qt::SolidPattern));
    field->setPalette(palette);
    // One and a half times the heading's height, cut to whole pixels: a heading of 17 gives 25.
    field->setMaximumHeight(int(heading_->sizeHint().height() * 1.5));
    return field;
}

void GlobalFileTypesPage::BuildForm()
{
    setObjectName("GlobalFileTypesPage");
    setWindowTitle("File Types:File Types");
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);

    list_ = NamedWidget<QTreeWidget>("plistFileTypes", this);
    list_->setColumnCount(1);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    // Created this early because DetailField measures it further down.
    heading_ = BuddyLabel("Registered &file types:", "label", list_, this);
    grid->addWidget(heading_, 0, 0, 1, 2);
    // The list spans rows 1 to 8, beside the buttons, search box and separators that fill column 1
    // of the same rows.
    grid->addWidget(list_, 1, 0, 8, 1);

    add_ = TextWidget<QPushButton>("&New...", "pbtnAdd", this);
    remove_ = TextWidget<QPushButton>("&Delete", "pbtnRemove", this);
    edit_ = TextWidget<QPushButton>("&Edit...", "pbtnEdit", this);
    search_ = NamedWidget<QLineEdit>("peditSearch", this);
    search_->setMaximumWidth(80);
    searchButton_ = TextWidget<QPushButton>("&Search", "pbtnSearch", this);
    resetAll_ = TextWidget<QPushButton>("&Reset All", "pbtnResetAll", this);
    grid->addWidget(add_, 1, 1);
    grid->addWidget(remove_, 2, 1);
    grid->addWidget(edit_, 3, 1);
    grid->addWidget(Line("line", this), 4, 1);
    grid->addWidget(search_, 5, 1);
    grid->addWidget(searchButton_, 6, 1);
    grid->addWidget(Line("line_2", this), 7, 1);
    grid->addWidget(resetAll_, 8, 1, Qt::AlignTop);

    auto* group = FormGroup("Det&ails", "groupBox", this);
    auto* groupGrid = FormGroupLayout<QGridLayout>(group, "gridLayout_2");
    auto* icons = new QVBoxLayout();
    // The placeholder text goes away at the first ShowIcons, as setting a pixmap replaces a
    // label's text.
    typeIcon_ = TextWidget<QLabel>("TextLabel", "plblDefaultIcon", group);
    applicationIcon_ = TextWidget<QLabel>("TextLabel", "plblApplicationIcon", group);
    typeIcon_->setFixedSize(32, 32);
    applicationIcon_->setFixedSize(32, 32);
    icons->addWidget(typeIcon_);
    icons->addStretch();
    icons->addWidget(applicationIcon_);
    groupGrid->addLayout(icons, 0, 0, 4, 1);
    const char* const labels[] = {"Extens&ions:", "Filena&mes:", "&Transfer type:", "&Open with:"};
    const char* const labelNames[] = {"label_4", "label_2", "label_6", "label_9"};
    const char* const fields[] = {"plblExtensionList", "plblFilenamesList", "plblTransferType", "plblApplication"};
    // The position in these arrays fixes the meaning of details_: 0 extensions, 1 file names, 2
    // transfer type, 3 program. ShowDetailTexts relies on the same order.
    for (int i = 0; i < 4; ++i) {
        details_[i] = DetailField(fields[i], group);
        groupGrid->addWidget(BuddyLabel(labels[i], labelNames[i], details_[i], group), i, 1);
        groupGrid->addWidget(details_[i], i, 2);
    }
    groupGrid->setColumnStretch(2, 1);
    grid->addWidget(group, 9, 0, 1, 2);
    // Row 10 is empty and takes the spare height, so the rows above stay together at the top.
    grid->setRowStretch(10, 1);

    QWidget* chain[] = {list_,      add_,        remove_,     edit_,       search_,    searchButton_,
                        resetAll_, details_[0], details_[1], details_[2], details_[3]};
    ChainTabOrder(chain, sizeof chain / sizeof chain[0]);
}

void GlobalFileTypesPage::SetListHeading(const VString& text) { list_->setHeaderLabels({ToQString(text)}); }
void GlobalFileTypesPage::FocusList() { list_->setFocus(); }

void GlobalFileTypesPage::SortList()
{
    // Sorting moves rows but keeps the current item, so row numbers taken earlier are stale
    // afterwards while the selection still means the same type.
    list_->sortItems(0, Qt::AscendingOrder);
    if (QTreeWidgetItem* current = list_->currentItem())
        list_->scrollToItem(current, QAbstractItemView::PositionAtCenter);
}

void GlobalFileTypesPage::SelectItem(int row)
{
    // A negative row, or one past the end such as row 0 of an empty list, gives no item and so
    // clears the selection.
    QTreeWidgetItem* item = row >= 0 ? list_->topLevelItem(row) : nullptr;
    list_->setCurrentItem(item);
    if (item)
        list_->scrollToItem(item);
}

int GlobalFileTypesPage::GetItemCount() { return list_->topLevelItemCount(); }

int GlobalFileTypesPage::GetCurrentItem()
{
    QTreeWidgetItem* item = list_->currentItem();
    return item ? list_->indexOfTopLevelItem(item) : -1;
}

int GlobalFileTypesPage::GetItemTypeIndex(int row)
{
    QTreeWidgetItem* item = list_->topLevelItem(row);
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

int GlobalFileTypesPage::InsertTypeItem(const VString& name, int typeIndex)
{
    auto* item = new FileTypeTreeWidgetItem(this, ToQString(name), typeIndex);
    list_->addTopLevelItem(item);
    // The item is appended, so this row number holds only until the next SortList.
    return list_->indexOfTopLevelItem(item);
}

void GlobalFileTypesPage::UpdateTypeItem(int row, int iconIndex, const VString& name)
{
    QTreeWidgetItem* item = list_->topLevelItem(row);
    if (!item)
        return;
    item->setText(0, ToQString(name));
    // The row draws the icon service's icon, which the reload has replaced.
    (void)iconIndex;
    // Repainting makes the row ask for its icon again through data().
    list_->viewport()->update();
    // The current item has not changed, so no signal would refresh the details; it is done
    // directly.
    ShowTypeDetails(row);
}

void GlobalFileTypesPage::ClearList() { list_->clear(); }
void GlobalFileTypesPage::EnableResetAll(bool on) { resetAll_->setEnabled(on); }

void GlobalFileTypesPage::EnableEditRemove(bool on)
{
    edit_->setEnabled(on);
    remove_->setEnabled(on);
}

VUnicodeString GlobalFileTypesPage::GetSearchText()
{
    VUnicodeString text;
    VUnicodeStringFromQString(text, search_->text());
    return text;
}

int GlobalFileTypesPage::GetNextItem(int row)
{
    // With three rows, -1 gives 0, 0 gives 1 and 2 gives -1. An empty list gives -1 at once, so a
    // walk over it ends before its first step.
    const int next = row < 0 ? 0 : row + 1;
    return next < list_->topLevelItemCount() ? next : -1;
}

void GlobalFileTypesPage::SetListRedraw(bool on) { list_->setUpdatesEnabled(on); }

void GlobalFileTypesPage::ShowIcons(const VFileTypeDefinition* definition)
{
    // These stay empty without a definition, and setting them then clears both labels.
    QPixmap type, application;
    if (definition) {
        QIcon icon;
        if (GetIcons()->GetIcon(definition->m_loadedIconIndex, icon))
            type = icon.pixmap(32, 32);
        // ShowTypeDetails must have set program_ for this type before it calls here.
        if (!program_.IsEmpty()) {
            QIcon program = QFileIconProvider().icon(QFileInfo(ToQString(program_)));
            // A program not found on this machine still shows as a file.
            if (program.isNull())
                program = style()->standardIcon(QStyle::SP_FileIcon);
            application = program.pixmap(32, 32);
        }
    }
    typeIcon_->setPixmap(type);
    applicationIcon_->setPixmap(application);
}

void GlobalFileTypesPage::ShowDetailTexts()
{
    details_[0]->setPlainText(ToQString(extensions_));
    details_[1]->setPlainText(ToQStringW(fileNames_));
    details_[2]->setPlainText(ToQString(transferType_));
    details_[3]->setPlainText(ToQString(program_));
}

void GlobalFileTypesPage::keyPressEvent(QKeyEvent* event)
{
    // A line edit passes Return and the keypad's Enter on to its parent, so they arrive here.
    // Accepting the event stops it from going on to the dialog, where it could press the default
    // button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && search_->hasFocus()) {
        OnSearch();
        event->accept();
        return;
    }
    GlobalFileTypesPageBase::keyPressEvent(event);
}

bool GlobalFileTypesPage::eventFilter(QObject* watched, QEvent* event)
{
    // Focus by Tab selects the text at once. Focus by mouse only notes the field, since the press
    // that follows places the cursor and would drop a selection made now; the release then
    // selects. Later clicks in a field that already has focus are not noted, so part of the text
    // can still be marked by dragging.
    for (QTextEdit* field : details_) {
        if (watched == field && event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                field->selectAll();
            else if (reason == Qt::MouseFocusReason)
                clicked_ = field;
        } else if (watched == field->viewport() && event->type() == QEvent::MouseButtonRelease &&
                   clicked_ == field) {
            // Once the click's own handling has placed the cursor.
            clicked_ = nullptr;
            // The field is the timer's context, so nothing runs if it is destroyed first.
            QTimer::singleShot(0, field, &QTextEdit::selectAll);
        }
    }
    // Events are only observed here; the widgets still get them unless the base filter decides
    // otherwise.
    return GlobalFileTypesPageBase::eventFilter(watched, event);
}
