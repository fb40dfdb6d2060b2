#include "widgets/property_tree/page_state.h"

#include "widgets/property_tree/property_tree_dialog_interface.h"

VPropertyPageStateMap* VPropertyTreePageBase::StateMap()
{
    IPropertyTreeDialog* dialog = GetPropertyTreeDialog();
    return dialog ? dialog->GetPageStateMap() : nullptr;
}

void VPropertyTreePageBase::LoadState()
{
    VPropertyPageStateMap* map = StateMap();
    if (!map)
        return;
    VString title = GetTitle();
    if (auto* entry = map->Find(title)) {
        expanded_ = entry->value->expanded;
        selected_ = entry->value->selected;
        return;
    }
    auto state = std::make_unique<VPropertyPageState>();
    state->expanded = expanded_;
    state->selected = selected_;
    map->FindOrAdd(title)->value = std::move(state);
}

void VPropertyTreePageBase::SaveState()
{
    VPropertyPageStateMap* map = StateMap();
    if (!map)
        return;
    if (auto* entry = map->Find(GetTitle())) {
        entry->value->expanded = expanded_;
        entry->value->selected = selected_;
    }
}

void VPropertyTreePageBase::SetExpanded(bool expanded)
{
    expanded_ = expanded;
    SaveState();
}

void VPropertyTreePageBase::SetSelected(bool selected)
{
    selected_ = selected;
    SaveState();
}

void SplitPageTitle(const VString& title, VString& treeText, VString& headerText)
{
    int first = title.Find(':');
    if (first < 0) {
        treeText = title;
        headerText.Empty();
        return;
    }
    treeText = title.Left(first);
    int second = title.Find(':', first + 1);
    headerText = second < 0 ? title.Mid(first + 1) : title.Mid(first + 1, second - first - 1);
}
