/*
 * Builds the Qt widgets of the filter window and implements the control hooks through which the
 * base class drives them. The constructor creates the widgets, lets InitControls fill them and
 * only then connects the signals. On OK the widget values go into the base's working copies, are
 * validated and then saved into the filter; on Cancel they are dropped. The criteria tree keeps
 * itself sorted, so a row index holds only until the next insertion or deletion.
 */
#include "options/dialogs/filter_properties_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "widgets/helpers/string_bridges.h"

FilterPropertiesDialog::FilterPropertiesDialog(FilterConfig* filter, bool isNew, VProfileKey& root,
                                               QWidget* parent)
    : FilterPropertiesDialogBase(filter, isNew, root, parent)
{
    setObjectName("FilterPropertiesDialog");
    setWindowTitle(tr("Filter Properties"));
    auto* outer = new QHBoxLayout(this);
    auto* form = new QGridLayout;
    outer->addLayout(form, 1);
    auto* nameLabel = new QLabel(tr("&Name:"), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName("peditFilterNameEdit");
    nameLabel->setBuddy(m_name);
    auto* typeLabel = new QLabel(tr("&Type:"), this);
    m_type = new QComboBox(this);
    m_type->setObjectName("pcomboFilterType");
    typeLabel->setBuddy(m_type);
    form->addWidget(nameLabel, 0, 0);
    form->addWidget(m_name, 0, 1);
    form->addWidget(typeLabel, 1, 0);
    form->addWidget(m_type, 1, 1);

    auto* group = new QGroupBox(tr("&Criteria"), this);
    group->setObjectName("groupBox");
    auto* groupGrid = new QGridLayout(group);
    m_newCriterion = new QLineEdit(group);
    m_newCriterion->setObjectName("peditAddFilterCriteria");
    m_add = new QPushButton(tr("&Add"), group);
    m_add->setObjectName("pbtnAdd");
    // Qt makes a dialog's push buttons auto-default, so one would become the default button just
    // by taking focus. With this off, on Delete as well, the event filter decides when Add is the
    // default.
    m_add->setAutoDefault(false);
    m_criteria = new QTreeWidget(group);
    m_criteria->setObjectName("ptreeFilterCriteria");
    m_criteria->setColumnCount(1);
    m_criteria->setHeaderHidden(true);
    m_criteria->setRootIsDecorated(false);
    m_delete = new QPushButton(tr("&Delete"), group);
    m_delete->setObjectName("pbtnDelete");
    m_delete->setAutoDefault(false);
    groupGrid->addWidget(m_newCriterion, 0, 0);
    groupGrid->addWidget(m_add, 0, 1);
    // The tree spans grid rows 1 and 2 while Delete takes only row 1. The stretch on row 2 sends
    // extra height below the button, which stays at the top beside the tree.
    groupGrid->addWidget(m_criteria, 1, 0, 2, 1);
    groupGrid->addWidget(m_delete, 1, 1);
    groupGrid->setRowStretch(2, 1);
    form->addWidget(group, 2, 0, 1, 2);
    m_matchCase = new QCheckBox(tr("&Match Case"), this);
    m_matchCase->setObjectName("pchkFilterMatchCase");
    m_applyToFolders = new QCheckBox(tr("Apply to &folders"), this);
    m_applyToFolders->setObjectName("pchkFilterApplyToFolders");
    form->addWidget(m_matchCase, 3, 0, 1, 2);
    form->addWidget(m_applyToFolders, 4, 0, 1, 2);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    m_buttons->setObjectName("pbtnbox");
    outer->addWidget(m_buttons, 0, Qt::AlignTop);

    m_name->setText(Utf8ToQString(name_));
    m_matchCase->setChecked(matchCase_);
    m_applyToFolders->setChecked(applyToFolders_);
    // Sorting is on before InitControls inserts the stored criteria, so the row 0 it selects is
    // the first in sorted order, not necessarily the first one stored.
    m_criteria->setSortingEnabled(true);
    m_criteria->sortByColumn(0, Qt::AscendingOrder);
    // The hooks use the type box, the tree, the new-criterion field and both buttons, so all of
    // them must exist by now. No signal is connected yet; InitControls sets the state of the Add
    // and Delete buttons itself.
    InitControls();

    // OK goes through OnOK so that a bad name can keep the window open, while Cancel rejects
    // directly and leaves the filter untouched.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &FilterPropertiesDialog::OnOK);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &FilterPropertiesDialog::OnAddFilter);
    connect(m_delete, &QPushButton::clicked, this, &FilterPropertiesDialog::OnDeleteFilter);
    connect(m_newCriterion, &QLineEdit::textChanged, this, &FilterPropertiesDialog::OnAddFilterCriteriaChange);
    // A focused line edit claims the Delete key for its own text, so the shortcut reaches the
    // button only when focus is elsewhere, and only while the button is enabled.
    m_delete->setShortcut(QKeySequence(Qt::Key_Delete));
    m_newCriterion->installEventFilter(this);
    // The larger value wins in each dimension: a size hint of 380 by 350 opens the window at 420
    // by 350.
    resize(sizeHint().expandedTo(QSize(420, 320)));
}

// Moves the default button with the focus, so that Return in the new-criterion field adds the
// criterion instead of closing the window. The event is passed on, not consumed, because the field
// still has to handle its own focus change.
bool FilterPropertiesDialog::eventFilter(QObject* object, QEvent* event)
{
    if (object == m_newCriterion) {
        QPushButton* ok = m_buttons->button(QDialogButtonBox::Ok);
        if (event->type() == QEvent::FocusIn) {
            ok->setDefault(false);
            m_add->setDefault(true);
        } else if (event->type() == QEvent::FocusOut) {
            m_add->setDefault(false);
            ok->setDefault(true);
        }
    }
    return FilterPropertiesDialogBase::eventFilter(object, event);
}

void FilterPropertiesDialog::OnOK()
{
    name_ = QStringToUtf8(m_name->text());
    matchCase_ = m_matchCase->isChecked();
    applyToFolders_ = m_applyToFolders->isChecked();
    // Up to here only the working copies have changed, so GetFilter still gives the stored name to
    // compare with. After a failed check the filter is unmodified and the name is selected for
    // retyping.
    if (!ValidateName(GetFilter()->GetName().GetString(), name_.GetString(), IsNew())) {
        m_name->setFocus();
        m_name->selectAll();
        return;
    }
    Save();
    VDialog::OnOK();
}

void FilterPropertiesDialog::AddTypeItem(int index, const VString& text)
{
    // The base class passes plain English text, and the translation is looked up here at run time.
    m_type->insertItem(index, tr(text.GetString()));
}

void FilterPropertiesDialog::SetTypeIndex(int index) { m_type->setCurrentIndex(index); }
int FilterPropertiesDialog::GetTypeIndex() { return m_type->currentIndex(); }

int FilterPropertiesDialog::InsertCriterion(int index, const VString& text)
{
    auto* row = new QTreeWidgetItem(QStringList(Utf8ToQString(text)));
    m_criteria->insertTopLevelItem(index, row);
    // The tree owns the row and may sort it away from the requested index, so the position is
    // asked for afterwards. Adding b to a list of a and c requests index 2 and returns 1.
    return m_criteria->indexOfTopLevelItem(row);
}

int FilterPropertiesDialog::AddCriterion(const VString& text)
{
    return InsertCriterion(m_criteria->topLevelItemCount(), text);
}

void FilterPropertiesDialog::DeleteCriterion(int index)
{
    // Taking the row out hands its ownership to the caller, hence the delete. For an index without
    // a row the tree returns null and the delete does nothing.
    delete m_criteria->takeTopLevelItem(index);
}

void FilterPropertiesDialog::GetCriterion(int index, VString& text)
{
    QTreeWidgetItem* row = m_criteria->topLevelItem(index);
    text = row ? QStringToUtf8(row->text(0)) : VString();
}

int FilterPropertiesDialog::FindCriterion(const VString& text)
{
    const QString wanted = Utf8ToQString(text);
    // The comparison is case-sensitive whatever the Match Case box says, so *.txt and *.TXT can
    // both be in the list.
    for (int i = 0; i < m_criteria->topLevelItemCount(); ++i)
        if (m_criteria->topLevelItem(i)->text(0) == wanted)
            return i;
    return -1;
}

void FilterPropertiesDialog::SelectCriterion(int index)
{
    // An index without a row leaves the selection alone, which lets InitControls select row 0 of
    // an empty list.
    if (QTreeWidgetItem* row = m_criteria->topLevelItem(index))
        m_criteria->setCurrentItem(row);
}

int FilterPropertiesDialog::GetSelectedCriterion()
{
    QTreeWidgetItem* row = m_criteria->currentItem();
    // The current item counts as the selection, and -1 for none is what disables the Delete button
    // and stops OnDeleteCriterion.
    return row ? m_criteria->indexOfTopLevelItem(row) : -1;
}

int FilterPropertiesDialog::GetCriterionCount() { return m_criteria->topLevelItemCount(); }
void FilterPropertiesDialog::GetAddText(VString& text) { text = QStringToUtf8(m_newCriterion->text()); }
void FilterPropertiesDialog::ClearAddText() { m_newCriterion->clear(); }

void FilterPropertiesDialog::FocusAddText()
{
    m_newCriterion->setFocus();
    // With the text selected, the next typing replaces it, for instance after a duplicate that was
    // left in the field.
    m_newCriterion->selectAll();
}

void FilterPropertiesDialog::FocusCriteriaList() { m_criteria->setFocus(); }
void FilterPropertiesDialog::EnableAddButton(bool enable) { m_add->setEnabled(enable); }
void FilterPropertiesDialog::EnableDeleteButton(bool enable) { m_delete->setEnabled(enable); }
