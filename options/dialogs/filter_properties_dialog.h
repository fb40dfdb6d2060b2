// The "Filter Properties" window over its logic: the name, the type, the
// sorted criteria and the two options of one named filter.
#pragma once

#include "options/dialogs/filter_properties_base.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class FilterPropertiesDialog : public FilterPropertiesDialogBase {
    Q_OBJECT
public:
    FilterPropertiesDialog(FilterConfig* filter, bool isNew, VProfileKey& root, QWidget* parent);

public slots:
    void OnOK() override;
    void OnAddFilter() { OnAddCriterion(); }
    void OnDeleteFilter() { OnDeleteCriterion(); }
    void OnAddFilterCriteriaChange() { UpdateAddButton(); }

protected:
    // Return in the criteria edit adds: Add is the default button while the
    // edit has the focus.
    bool eventFilter(QObject* object, QEvent* event) override;

    void AddTypeItem(int index, const VString& text) override;
    void SetTypeIndex(int index) override;
    int GetTypeIndex() override;
    int InsertCriterion(int index, const VString& text) override;
    int AddCriterion(const VString& text) override;
    void DeleteCriterion(int index) override;
    void GetCriterion(int index, VString& text) override;
    int FindCriterion(const VString& text) override;
    void SelectCriterion(int index) override;
    int GetSelectedCriterion() override;
    int GetCriterionCount() override;
    void GetAddText(VString& text) override;
    void ClearAddText() override;
    void FocusAddText() override;
    void FocusCriteriaList() override;
    void EnableAddButton(bool enable) override;
    void EnableDeleteButton(bool enable) override;

private:
    QLineEdit* m_name;
    QComboBox* m_type;
    QLineEdit* m_newCriterion;
    QPushButton* m_add;
    QTreeWidget* m_criteria;
    QPushButton* m_delete;
    QCheckBox* m_matchCase;
    QCheckBox* m_applyToFolders;
    QDialogButtonBox* m_buttons;
};
