/*
 * Runs the modal folder browser: BrowseRemoteFolder builds the dialog on the stack, the tree fills
 * itself from the operation's answers while the dialog is up, and OnOK turns the current tree item
 * into a full path. That path and m_success are kept in the dialog until GetSelectedPath copies
 * them out.
 */
#include "widgets/remote/remote_folder_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "widgets/remote/remote_folder_tree.h"

bool VRemoteFileDialogBase::GetSelectedPath(VUnicodeString& out) const
{
    out = m_selectedPath;
    return m_success;
}

VRemoteFileDialog::VRemoteFileDialog(IRemoteFileDialogOperation* operation, const wchar_t* initialPath,
                                     QWidget* parent)
    : VRemoteFileDialogBase(parent), m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel))
{
    setObjectName("VRemoteFileDialog");
    setWindowTitle(tr("Browse for Folder"));
    auto* layout = new QGridLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    auto* label = new QLabel(tr("Select a folder to be used as the remote directory:"));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label, 0, 0);
    m_tree = new VRemoteFileDialogTreeView(this, operation, initialPath, this);
    layout->addWidget(m_tree, 1, 0);
    m_buttons->setObjectName("pbtnbox");
    layout->addWidget(m_buttons, 2, 0);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &VRemoteFileDialog::OnOK);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Last, since Start marks the tree busy and so calls back into EnableOK, which needs m_buttons
    // and its OK button.
    m_tree->Start();
}

void VRemoteFileDialog::EnableOK(bool enable)
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(enable);
}

void VRemoteFileDialog::OnOK()
{
    RemoteFolderItem* data = m_tree->ItemData(m_tree->GetCurrentItem());
    // m_success stays false when nothing is selected, the item is the new-folder placeholder or
    // the entry yields no path; VDialog::OnOK runs all the same.
    if (data && data->entry && m_tree->Operation()->GetFullPath(data->entry.Get(), m_selectedPath))
        m_success = true;
    VDialog::OnOK();
}

bool BrowseRemoteFolder(IRemoteFileDialogOperation* operation, VUnicodeString& path, QWidget* parent)
{
    int result;
    bool success = false;
    VUnicodeString chosen;
    {
        VRemoteFileDialog dialog(operation, path.GetString(), parent);
        result = dialog.DoModal();
        success = dialog.GetSelectedPath(chosen);
    }
    operation->SetSink(nullptr);
    // A cancelled dialog leaves path as the caller passed it.
    if (result != kResultOk)
        return false;
    path = chosen;
    return success;
}
