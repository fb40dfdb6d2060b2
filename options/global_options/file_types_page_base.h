// The logic of the file client's "File Types" page: the application's set
// of file types listed by name with the selected type's details, added,
// edited and deleted through the file type editor, searched by file name
// and reset. Every change goes into the running set at once and raises
// the caller's flag; the caller writes the set when the dialog ends with OK.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "widgets/property_tree/property_tree_page.h"

class VFileTypeDefinition;
class VFileTypeManager;
class VIconManager;

class GlobalFileTypesPageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    // Nothing is owned; `changed` may be null.
    GlobalFileTypesPageBase(VFileTypeManager* fileTypes, VIconManager* icons, bool* changed);

    void InitFileTypesPage();
    void FillTypeList();
    // -1: no type.
    void ShowTypeDetails(int row);
    void OnItemChanged(int currentRow) { ShowTypeDetails(currentRow); }
    void OnAdd();
    void OnEdit();
    void OnDblClk() { OnEdit(); }
    void OnRemove();
    void OnResetAll();
    void OnSearch();

    VFileTypeManager* GetFileTypes() const { return fileTypes_; }
    VIconManager* GetIcons() const { return icons_; }
    // Each definition's transfer type as the details show it.
    static const char* TransferTypeText(int transferType);

protected:
    virtual void PrepareList() = 0;
    virtual void SetListHeading(const VString& text) = 0;
    virtual void FocusList() = 0;
    virtual void SortList() = 0;
    virtual void SelectItem(int row) = 0;
    virtual int GetItemCount() = 0;
    virtual int GetCurrentItem() = 0;
    virtual int GetItemTypeIndex(int row) = 0;
    virtual int InsertTypeItem(const VString& name, int typeIndex) = 0;
    virtual void UpdateTypeItem(int row, int iconIndex, const VString& name) = 0;
    virtual void ClearList() = 0;
    virtual void EnableResetAll(bool on) = 0;
    virtual void EnableEditRemove(bool on) = 0;
    virtual VUnicodeString GetSearchText() = 0;
    // -1 gives the first row, then each next one, -1 after the last.
    virtual int GetNextItem(int row) = 0;
    virtual void SetListRedraw(bool on) = 0;
    virtual void ShowIcons(const VFileTypeDefinition* definition) = 0;
    virtual void ShowDetailTexts() = 0;
    // The file type editor on the definition; 1 for OK.
    virtual int RunEditor(VFileTypeDefinition& definition);

    VString program_;
    VString extensions_;
    VUnicodeString fileNames_;
    VString transferType_;

private:
    void RaiseChanged();
    // The copy's changes applied to the stored definition, each step on
    // its own; a failed step is reported and the next one runs.
    void ApplyEdit(int index, const VFileTypeDefinition& copy);

    VFileTypeManager* fileTypes_;
    VIconManager* icons_;
    bool* changed_;
};
