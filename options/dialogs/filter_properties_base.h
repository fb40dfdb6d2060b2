// The logic of the filter properties window: its type, its criteria added
// and deleted one at a time, the name check and the save. The toolkit half
// implements the control hooks.
#pragma once

#include "config/model/filter_config.h"
#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class VProfileKey;

class FilterPropertiesDialogBase : public VDialog {
    Q_OBJECT
public:
    // Holds a reference on the filter until it goes. `root` is the store
    // the name is checked against.
    FilterPropertiesDialogBase(FilterConfig* filter, bool isNew, VProfileKey& root, QWidget* parent);
    ~FilterPropertiesDialogBase() override;

    // Once the toolkit half has built its controls.
    void InitControls();
    void UpdateAddButton();
    void UpdateDeleteButton();
    void OnAddCriterion();
    void OnDeleteCriterion();
    // False after the item-name check's message box.
    bool ValidateName(const char* storedName, const char* newName, bool isNew);
    // The only place the filter changes.
    void Save();

    FilterConfig* GetFilter() const { return filter_; }
    bool IsNew() const { return isNew_; }

protected:
    // The toolkit half's controls.
    virtual void AddTypeItem(int index, const VString& text) = 0;
    virtual void SetTypeIndex(int index) = 0;
    virtual int GetTypeIndex() = 0;
    virtual int InsertCriterion(int index, const VString& text) = 0;
    virtual int AddCriterion(const VString& text) = 0;
    // Nothing for -1.
    virtual void DeleteCriterion(int index) = 0;
    virtual void GetCriterion(int index, VString& text) = 0;
    // Exact comparison; -1 when none.
    virtual int FindCriterion(const VString& text) = 0;
    virtual void SelectCriterion(int index) = 0;
    virtual int GetSelectedCriterion() = 0;
    virtual int GetCriterionCount() = 0;
    virtual void GetAddText(VString& text) = 0;
    virtual void ClearAddText() = 0;
    // Focus with the whole text selected.
    virtual void FocusAddText() = 0;
    virtual void FocusCriteriaList() = 0;
    virtual void EnableAddButton(bool enable) = 0;
    virtual void EnableDeleteButton(bool enable) = 0;

    VString name_;
    bool matchCase_;
    bool applyToFolders_;

private:
    VString TrimmedAddText();

    VUnknownPointer<FilterConfig> filter_;
    bool isNew_;
    VProfileKey& root_;
};
