/*
 * Edits a filter through working copies and control hooks. The constructor loads the name and
 * flags, InitControls fills the controls, the add and delete handlers touch only the rows, and
 * Save writes everything back into the filter. The derived class must refresh name_ and the two
 * flags from its controls before it saves.
 */
#include "options/dialogs/filter_properties_base.h"

#include "foundation/text/string_array.h"
#include "options/helpers/name_checks.h"

namespace {

VString Trimmed(const char* text)
{
    VString trimmed(text ? text : "");
    trimmed.TrimLeft();
    trimmed.TrimRight();
    return trimmed;
}

}  // namespace

FilterPropertiesDialogBase::FilterPropertiesDialogBase(FilterConfig* filter, bool isNew, VProfileKey& root,
                                                       QWidget* parent)
    : VDialog(parent), filter_(AddRefPointer(filter)), isNew_(isNew), root_(root)
{
    name_ = filter_->GetName();
    matchCase_ = filter_->GetMatchCase();
    applyToFolders_ = filter_->GetApplyToFolders();
}

FilterPropertiesDialogBase::~FilterPropertiesDialogBase() {}

// Kept out of the constructor because the hooks are still pure virtual while this base is being
// built.
void FilterPropertiesDialogBase::InitControls()
{
    AddTypeItem(0, "Include");
    AddTypeItem(1, "Exclude");
    SetTypeIndex(filter_->GetType() == kFilterExclude ? 1 : 0);
    VStringArray criteria = filter_->GetCriteria();
    for (unsigned i = 0; i < criteria.GetCount(); ++i)
        InsertCriterion(int(i), criteria[i]);
    SelectCriterion(0);
    UpdateAddButton();
    UpdateDeleteButton();
}

VString FilterPropertiesDialogBase::TrimmedAddText()
{
    VString text;
    GetAddText(text);
    return Trimmed(text.GetString());
}

void FilterPropertiesDialogBase::UpdateAddButton()
{
    EnableAddButton(!TrimmedAddText().IsEmpty());
}

void FilterPropertiesDialogBase::UpdateDeleteButton()
{
    EnableDeleteButton(GetSelectedCriterion() != -1);
}

void FilterPropertiesDialogBase::OnAddCriterion()
{
    VString text = TrimmedAddText();
    // Blanks are no pattern, also through Return or a direct call.
    if (text.IsEmpty())
        return;
    // A duplicate adds no row: the existing one is selected and the typed text stays. For a new
    // criterion, AddCriterion must return the row's final position, since that row is selected
    // next.
    int row = FindCriterion(text);
    if (row == -1) {
        row = AddCriterion(text);
        ClearAddText();
    }
    SelectCriterion(row);
    FocusAddText();
    UpdateDeleteButton();
}

void FilterPropertiesDialogBase::OnDeleteCriterion()
{
    int row = GetSelectedCriterion();
    if (row == -1)
        return;
    DeleteCriterion(row);
    int count = GetCriterionCount();
    if (count > 0) {
        // The row that moved up is selected, or the new last one. With three rows, deleting row 2
        // leaves a count of 2 and selects row 1, while deleting row 0 selects row 0 again.
        SelectCriterion(row == count ? row - 1 : row);
        FocusCriteriaList();
    } else {
        FocusAddText();
    }
    UpdateDeleteButton();
}

bool FilterPropertiesDialogBase::ValidateName(const char* storedName, const char* newName, bool isNew)
{
    VString trimmed = Trimmed(newName);
    // The name becomes a store path: checked before anything is written.
    bool exists = FilterExists(root_, newName ? newName : "");
    return ValidateEntityName(storedName ? storedName : "", trimmed.GetString(), isNew, "filter", exists);
}

void FilterPropertiesDialogBase::Save()
{
    filter_->SetName(name_.GetString());
    // The combo index itself is stored as the type, so the item order set in InitControls is tied
    // to the type values.
    filter_->SetType(GetTypeIndex());
    VStringArray criteria;
    int count = GetCriterionCount();
    // Rows are read in display order, which in a sorted list can differ from the order they were
    // loaded in.
    for (int i = 0; i < count; ++i) {
        VString text;
        GetCriterion(i, text);
        criteria.Add(text);
    }
    filter_->SetCriteria(criteria);
    filter_->SetMatchCase(matchCase_);
    filter_->SetApplyToFolders(applyToFolders_);
}
