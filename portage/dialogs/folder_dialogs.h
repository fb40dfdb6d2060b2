// The folder commands' dialogs: the folder to change to, the name of a new
// folder, and the confirmation of a delete that lists the items. Each shows
// the folder it applies to, shortened to the label and again on resize.
#pragma once

#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "widgets/dialogs/vdialog.h"

class FileAttributes;
class QLabel;
class QLineEdit;
class QListWidget;
class Session;

// The current-folder label kept shortened to its width.
class CurrentFolderDialog : public VDialog {
    Q_OBJECT
public:
    CurrentFolderDialog(const char* currentFolder, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void ShowCurrentFolder();

    VString m_currentFolder;
    QLabel* m_folderLabel = nullptr;
};

// Change Directory and Create Directory: one edit under the folder.
class FolderNameDialog : public CurrentFolderDialog {
    Q_OBJECT
public:
    // The text as typed, blanks and all.
    VUnicodeString GetNewDirectory() const;

protected:
    FolderNameDialog(const char* objectName, const char* title, const char* editCaption, const char* currentFolder,
                     QWidget* parent);

    QLineEdit* m_edit = nullptr;
};

class ChangeDirectoryDialog : public FolderNameDialog {
    Q_OBJECT
public:
    explicit ChangeDirectoryDialog(const char* currentFolder, QWidget* parent = nullptr);
};

class CreateDirectoryDialog : public FolderNameDialog {
    Q_OBJECT
public:
    explicit CreateDirectoryDialog(const char* currentFolder, QWidget* parent = nullptr);
};

class RemoveDialog : public CurrentFolderDialog {
    Q_OBJECT
public:
    RemoveDialog(Session* session, const char* currentFolder, const VArray<FileAttributes*>& selection,
                 QWidget* parent = nullptr);
    ~RemoveDialog() override;

private:
    VUnknownPointer<Session> m_session;
    const VArray<FileAttributes*>& m_selection;
    QListWidget* m_list = nullptr;
};

// The items' names as rows, in selection order, the first one current.
void FillListWithSelection(QListWidget* list, const VArray<FileAttributes*>& selection);
