// The "Edit File Types" window over its logic (file_type_editor_base.h).
#pragma once

#include "options/session_options/file_type_editor_base.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidgetItem;
class VTreeWidget;

// The Qt half of the window: it holds the controls and answers the base class's virtual calls, but
// keeps no file type data of its own. ConnectSlots ties the buttons to the base handlers.
class EditFileTypesDialog : public EditFileTypesDialogBase {
    Q_OBJECT
public:
    // The window is already filled when this returns. The definition must outlive it, since OnOK
    // writes through the pointer.
    EditFileTypesDialog(VFileTypeDefinition* definition, VFileTypeManager* fileTypes, VIconManager* icons,
                        QWidget* parent = nullptr);
    ~EditFileTypesDialog() override;

protected:
    void ShowTexts() override;
    void ReadTexts() override;
    void EnableChangeIcon(bool on) override;
    void EnableExtensionButtons(bool on) override;
    void ShowIcon() override;
    void ClearExtensions() override;
    void EditExtension(int row) override;
    // The returned row is the one after sorting, so EditExtension and SelectExtension can take it
    // directly.
    int InsertExtension(const VString& text, bool isNew) override;
    int DeleteExtension(int row) override;
    void SelectExtension(int row) override;
    int GetCurrentExtension() override;
    int GetExtensionCount() override;
    VString GetExtension(int row) override;
    void ClearFilenames() override;
    void EditFilename(int row) override;
    int InsertFilename(const VUnicodeString& text, bool isNew) override;
    int DeleteFilename(int row) override;
    void SelectFilename(int row) override;
    int GetCurrentFilename() override;
    int GetFilenameCount() override;
    VUnicodeString GetFilename(int row) override;
    void EnableFilenameRemove(bool on) override;
    void ClearTransferTypes() override;
    int AddTransferType(const VString& text) override;
    void SelectTransferType(int position) override;
    int GetTransferType() override;
    void ClearRemoteOpenActions() override;
    int AddRemoteOpenAction(const VString& text) override;
    void SelectRemoteOpenAction(int position) override;
    int GetRemoteOpenAction() override;

private slots:
    void OnBeginLabelEdit(QTreeWidgetItem* item, bool* cancel);
    // A null text is passed on unchanged, so that the base handlers can tell a cancelled edit from
    // an empty one.
    void OnEndLabelEdit(QTreeWidgetItem* item, const wchar_t* text);

private:
    void BuildForm();
    void ConnectSlots();

    // The control pointers are set by BuildForm and have no value until then, so it must run
    // before the overrides are called. The controls are child widgets, which Qt deletes with their
    // parent.
    QLabel* icon_;
    QPushButton* changeIcon_;
    QDialogButtonBox* buttons_;
    QLineEdit* typeName_;
    QComboBox* transferType_;
    QLineEdit* application_;
    QToolButton* browse_;
    QComboBox* remoteOpen_;
    VTreeWidget* extensions_;
    QPushButton* addExt_;
    QPushButton* removeExt_;
    QPushButton* loadDefaults_;
    VTreeWidget* filenames_;
    QPushButton* addFilename_;
    QPushButton* removeFilename_;
};
