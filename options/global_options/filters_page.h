// The file client's "Filters" page: the named synchronize filters kept
// under "Filters", listed with their type and criteria, and added, edited
// and deleted through the filter properties dialog. Every change is stored
// at once; cancelling the options dialog undoes none of it.
#pragma once

#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class FilterConfig;
class QPushButton;
class QShortcut;
class QTreeWidget;
class VProfileKey;

class GlobalFilterPageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    GlobalFilterPageBase();

    // The headings, then the stored filters in the store's order.
    void InitFilterPage();
    void UpdateButtons() { EnableEditDelete(GetCurrentFilter() >= 0); }
    void OnItemChanged() { UpdateButtons(); }
    void OnAddFilter();
    void OnEditFilter();
    void OnDblclkFilterList() { OnEditFilter(); }
    void OnDeleteFilter();

    // The column widths in percent of the list's width; the last column
    // fills the rest.
    static const int kColumnPercent[3];

protected:
    virtual void InsertColumn(int column, const VString& heading, int percent) = 0;
    virtual int GetFilterCount() = 0;
    // The row keeps a reference.
    virtual void AddFilterItem(FilterConfig* filter) = 0;
    // The row's reference goes with it.
    virtual void DeleteFilterItem(int row) = 0;
    virtual void SelectFilter(int row) = 0;
    virtual void UpdateFilterItem(int row, FilterConfig* filter) = 0;
    // A reference for the caller; false when the row holds none.
    virtual bool GetFilterAt(int row, FilterConfig** filter) = 0;
    virtual int GetCurrentFilter() = 0;
    virtual void FocusList() = 0;
    virtual void FocusAdd() = 0;
    virtual void EnableEditDelete(bool on) = 0;
    virtual QWidget* GetWindow() = 0;
    // The filter properties dialog; true when it stored the filter.
    virtual bool RunProperties(FilterConfig* filter, bool isNew, VProfileKey& root);
};

class GlobalFilterPage : public GlobalFilterPageBase {
    Q_OBJECT
public:
    GlobalFilterPage();
    ~GlobalFilterPage() override;

    bool OnSetActive() override;
    bool UpdateData() override { return true; }

protected:
    void InsertColumn(int column, const VString& heading, int percent) override;
    int GetFilterCount() override;
    void AddFilterItem(FilterConfig* filter) override;
    void DeleteFilterItem(int row) override;
    void SelectFilter(int row) override;
    void UpdateFilterItem(int row, FilterConfig* filter) override;
    bool GetFilterAt(int row, FilterConfig** filter) override;
    int GetCurrentFilter() override;
    void FocusList() override;
    void FocusAdd() override;
    void EnableEditDelete(bool on) override;
    QWidget* GetWindow() override { return this; }

private:
    QTreeWidget* list_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QShortcut* deleteKey_;
};
