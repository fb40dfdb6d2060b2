// The logic of the "Edit File Types" window: one file type's name, transfer
// type, opening program, remote open action, extensions and file names
// (typed in place over a placeholder) and icon. OK writes every field back
// into the definition without checking; the caller checks and applies it.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "widgets/dialogs/vdialog.h"

class VFileTypeDefinition;
class VFileTypeManager;
class VIconManager;

class EditFileTypesDialogBase : public VDialog {
    Q_OBJECT
public:
    // Nothing is owned; the definition changes only on OK.
    EditFileTypesDialogBase(VFileTypeDefinition* definition, VFileTypeManager* fileTypes, VIconManager* icons,
                            QWidget* parent);

    // Once the toolkit half has built its controls.
    void InitControls();

    void OnAddExt();
    void OnRemoveExt();
    void OnFilenameAdd();
    void OnFilenameRemove();
    void OnLoadDefaults();
    void OnBrowse();
    void OnChangeIcon();
    // True refuses the edit: only an addition's placeholder is typed over.
    bool RefuseLabelEdit(bool isNew) const { return !isNew; }
    // The placeholder's edit ended; null text: cancelled.
    void OnEndExtensionEdit(int row, const wchar_t* text);
    void OnEndFilenameEdit(int row, const wchar_t* text);
    // The user chose a remote open action.
    void OnRemoteOpenPicked() { remoteOpenPicked_ = true; }
    // Writes every field into the definition and ends with 1.
    void OnOK() override;

    // What an extension typed in place becomes: the text after its last
    // "." (nothing when the "." ends it), blanks trimmed. Empty: nothing.
    static VString ExtensionFromTyped(const VString& typed);

protected:
    virtual void ShowTexts() = 0;
    virtual void ReadTexts() = 0;
    virtual void EnableChangeIcon(bool on) = 0;
    virtual void EnableExtensionButtons(bool on) = 0;
    virtual void ShowIcon() = 0;
    virtual void ClearExtensions() = 0;
    virtual void EditExtension(int row) = 0;
    // The list is sorted after the insertion; the entry's row.
    virtual int InsertExtension(const VString& text, bool isNew) = 0;
    // The number left.
    virtual int DeleteExtension(int row) = 0;
    virtual void SelectExtension(int row) = 0;
    virtual int GetCurrentExtension() = 0;
    virtual int GetExtensionCount() = 0;
    virtual VString GetExtension(int row) = 0;
    virtual void ClearFilenames() = 0;
    virtual void EditFilename(int row) = 0;
    virtual int InsertFilename(const VUnicodeString& text, bool isNew) = 0;
    virtual int DeleteFilename(int row) = 0;
    virtual void SelectFilename(int row) = 0;
    virtual int GetCurrentFilename() = 0;
    virtual int GetFilenameCount() = 0;
    virtual VUnicodeString GetFilename(int row) = 0;
    virtual void EnableFilenameRemove(bool on) = 0;
    virtual void ClearTransferTypes() = 0;
    virtual int AddTransferType(const VString& text) = 0;
    virtual void SelectTransferType(int position) = 0;
    virtual int GetTransferType() = 0;
    virtual void ClearRemoteOpenActions() = 0;
    virtual int AddRemoteOpenAction(const VString& text) = 0;
    virtual void SelectRemoteOpenAction(int position) = 0;
    virtual int GetRemoteOpenAction() = 0;

    VFileTypeDefinition* definition_;
    VFileTypeManager* fileTypes_;
    VIconManager* icons_;
    VString iconFile_;
    int32_t iconNumber_ = 0;
    VString description_;
    VString openWith_;

private:
    // The "|" that separates the stored entries cannot stand in one; the
    // user is told. True when the text may be added.
    static bool CheckEntryText(const VUnicodeString& text);
    void SelectAfterRemoval(int row, int left, bool extensions);

    int ascii_ = -1;
    int binary_ = -1;
    int useGlobal_ = -1;
    int promptType_ = -1;
    int open_ = -1;
    int saveToDisk_ = -1;
    int promptAction_ = -1;
    // A stored action the list does not offer stays unless one is chosen.
    bool remoteOpenPicked_ = false;
};
