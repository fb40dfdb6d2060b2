// The page-tree state each kind of options dialog keeps for the run of the
// program: per page title, whether its branch was expanded and whether it
// was the page shown.
#pragma once

#include <memory>

#include "foundation/containers/vmap.h"
#include "foundation/text/vstring.h"

struct VPropertyPageState {
    bool expanded = true;
    bool selected = false;
};

// Keyed by the whole page title; owns its records.
typedef VMap<VString, std::unique_ptr<VPropertyPageState>> VPropertyPageStateMap;

class IPropertyTreeDialog;

// The toolkit-free half of a page: its tree flags and their record in the
// dialog's state map.
class VPropertyTreePageBase {
public:
    virtual IPropertyTreeDialog* GetPropertyTreeDialog() = 0;
    // "Tree text:Header text".
    virtual VString GetTitle() = 0;

    // Takes the stored flags, or records the page's own when the title is new.
    void LoadState();
    // Only into an existing record.
    void SaveState();
    void SetExpanded(bool expanded);
    void SetSelected(bool selected);
    bool IsExpanded() const { return expanded_; }
    bool IsSelected() const { return selected_; }

protected:
    ~VPropertyTreePageBase() = default;

private:
    VPropertyPageStateMap* StateMap();

    bool expanded_ = true;
    bool selected_ = false;
};

// Tree text is the part before the first ':', the header the part up to a
// second ':' or the end.
void SplitPageTitle(const VString& title, VString& treeText, VString& headerText);
