// "Browse for Folder" on a connected server.
#pragma once

#include "foundation/text/vunicode_string.h"
#include "widgets/dialogs/vdialog.h"
#include "widgets/remote/remote_file_operation.h"

class QDialogButtonBox;
class VRemoteFileDialogTreeView;

class VRemoteFileDialogBase : public VDialog {
    Q_OBJECT
public:
    using VDialog::VDialog;
    virtual void EnableOK(bool enable) = 0;
    // False when no folder with a path was chosen.
    bool GetSelectedPath(VUnicodeString& out) const;
    VRemoteFileDialogTreeView* Tree() const { return m_tree; }

protected:
    VRemoteFileDialogTreeView* m_tree = nullptr;
    VUnicodeString m_selectedPath;
    bool m_success = false;
};

class VRemoteFileDialog : public VRemoteFileDialogBase {
    Q_OBJECT
public:
    VRemoteFileDialog(IRemoteFileDialogOperation* operation, const wchar_t* initialPath, QWidget* parent = nullptr);
    void EnableOK(bool enable) override;
    void OnOK() override;

private:
    QDialogButtonBox* m_buttons;
};

// Runs the dialog; on OK with a folder `path` becomes its full path.
bool BrowseRemoteFolder(IRemoteFileDialogOperation* operation, VUnicodeString& path, QWidget* parent);
