// The options dialog: a tree of page names, the page shown under a header,
// OK and Cancel. A page that refuses to be left keeps the selection; the
// state map brings back the last page and the expanded branches.
#pragma once

#include "widgets/dialogs/vdialog.h"
#include "widgets/property_tree/page_state.h"
#include "widgets/property_tree/property_tree_dialog_interface.h"

class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class VPropertyTreePage;

// The page-switching rules over abstract tree operations. Items are named
// by their page's stack index.
class VPropertyTreeDialogBase {
public:
    virtual ~VPropertyTreeDialogBase() = default;

    // Decides on the current item once the selection has settled.
    void PostSelectionChanged();
    // Asks the page shown, then ends with 1 when it lets go.
    void Ok();
    void Cancel();
    // A branch opened or closed; a closed one never hides the selection.
    void ExpandedChanged(int index, bool expanded, bool currentIsBelow);

    int GetCurrentPageIndex() const { return currentPage_; }

protected:
    // False when there is no current item or it carries no index.
    virtual bool CurrentItemIndex(int& index) = 0;
    virtual bool IsItemHidden(int index) = 0;
    virtual VPropertyTreePageBase* PageAt(int index) = 0;
    virtual bool KillActive(int index) = 0;
    // Brings the page up: stack, OnSetActive, tab order, header.
    virtual void ShowPageAt(int index) = 0;
    virtual void MakeCurrent(int index) = 0;
    virtual void MakeFirstTopLevelCurrent() = 0;
    virtual void ExpandAncestors(int index) = 0;
    virtual void StopSelectionSignals() = 0;
    virtual void EndWith(int code) = 0;
    virtual void RejectDialog() = 0;

    void ShowPage(int index);

    int currentPage_ = -1;
    int initialPage_ = 0;
};

class VPropertyTreeDialog : public VDialog, public IPropertyTreeDialog, public VPropertyTreeDialogBase {
    Q_OBJECT
public:
    // `title` is UTF-8 (null: empty); `stateMap` may be null and must outlive
    // the dialog.
    VPropertyTreeDialog(const char* title, VPropertyPageStateMap* stateMap, QWidget* parent);
    ~VPropertyTreeDialog() override;

    void AddPage(VPropertyTreePage* page) override;
    void ReservedPageOperation(VPropertyTreePage*) override {}
    void UnhidePage(VPropertyTreePage* page) override;
    void HidePage(VPropertyTreePage* page) override;
    void ReservedOperation() override {}
    void SetInitialPage(int value) override { initialPage_ = value; }
    VPropertyPageStateMap* GetPageStateMap() override { return stateMap_; }

    // Adds the page to the stack and makes its item (not yet in the tree).
    QTreeWidgetItem* CreatePageItem(VPropertyTreePage* page);
    void SelectPage(VPropertyTreePage* page);
    void DisableOk();

    QTreeWidget* GetTree() const { return tree_; }
    QLabel* GetHeader() const { return header_; }

protected slots:
    void OnOk();
    void OnCancel();
    void OnSelectionChanged();
    void OnPostSelectionChanged();
    void OnItemCollapsed(QTreeWidgetItem* item);
    void OnItemExpanded(QTreeWidgetItem* item);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    bool CurrentItemIndex(int& index) override;
    bool IsItemHidden(int index) override;
    VPropertyTreePageBase* PageAt(int index) override;
    bool KillActive(int index) override;
    void ShowPageAt(int index) override;
    void MakeCurrent(int index) override;
    void MakeFirstTopLevelCurrent() override;
    void ExpandAncestors(int index) override;
    void StopSelectionSignals() override;
    void EndWith(int code) override { EndDialog(code); }
    void RejectDialog() override { reject(); }

private:
    VPropertyTreePage* StackPage(int index);
    void EnsureSelection();
    // The tree keeps its usual width unless an entry needs more.
    void FitTreeWidth();
    void ItemExpandedChanged(QTreeWidgetItem* item, bool expanded);

    QGridLayout* layout_;
    QLabel* category_;
    QLabel* header_;
    QTreeWidget* tree_;
    QStackedWidget* stack_;
    QDialogButtonBox* buttons_;
    VPropertyPageStateMap* stateMap_;
};
