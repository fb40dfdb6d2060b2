// What pages and page sets see of an options dialog.
#pragma once

#include "widgets/property_tree/page_state.h"

class VPropertyTreePage;

class IPropertyTreeDialog {
public:
    virtual void AddPage(VPropertyTreePage* page) = 0;
    virtual void ReservedPageOperation(VPropertyTreePage* page) = 0;
    virtual void UnhidePage(VPropertyTreePage* page) = 0;
    virtual void HidePage(VPropertyTreePage* page) = 0;
    virtual void ReservedOperation() = 0;
    virtual void SetInitialPage(int value) = 0;
    // Null when the dialog remembers nothing.
    virtual VPropertyPageStateMap* GetPageStateMap() = 0;

protected:
    ~IPropertyTreeDialog() = default;
};
