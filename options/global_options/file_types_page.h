// The "File Types" page over its logic (file_types_page_base.h).
#pragma once

#include <QTreeWidgetItem>

#include "options/global_options/file_types_page_base.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTreeWidget;
class GlobalFileTypesPage;

// A row: the type's name, its index in the set as user data, and its icon
// fetched (and so loaded) only when the row is drawn.
class FileTypeTreeWidgetItem : public QTreeWidgetItem {
public:
    FileTypeTreeWidgetItem(GlobalFileTypesPageBase* page, const QString& name, int typeIndex);
    QVariant data(int column, int role) const override;

private:
    GlobalFileTypesPageBase* page_;
};

class GlobalFileTypesPage : public GlobalFileTypesPageBase {
    Q_OBJECT
public:
    GlobalFileTypesPage(VFileTypeManager* fileTypes, VIconManager* icons, bool* changed);
    ~GlobalFileTypesPage() override;

    // Every change is made already.
    bool UpdateData() override { return true; }

protected:
    void PrepareList() override {}
    void SetListHeading(const VString& text) override;
    void FocusList() override;
    void SortList() override;
    void SelectItem(int row) override;
    int GetItemCount() override;
    int GetCurrentItem() override;
    int GetItemTypeIndex(int row) override;
    int InsertTypeItem(const VString& name, int typeIndex) override;
    void UpdateTypeItem(int row, int iconIndex, const VString& name) override;
    void ClearList() override;
    void EnableResetAll(bool on) override;
    void EnableEditRemove(bool on) override;
    VUnicodeString GetSearchText() override;
    int GetNextItem(int row) override;
    void SetListRedraw(bool on) override;
    void ShowIcons(const VFileTypeDefinition* definition) override;
    void ShowDetailTexts() override;

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    QTextEdit* DetailField(const char* name, QWidget* parent);

    QTreeWidget* list_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* edit_;
    QLineEdit* search_;
    QPushButton* searchButton_;
    QPushButton* resetAll_;
    QLabel* typeIcon_;
    QLabel* applicationIcon_;
    QLabel* heading_;
    QTextEdit* details_[4];
    // The detail field that a click is focusing; its text is selected once
    // the click is over.
    QTextEdit* clicked_ = nullptr;
};
