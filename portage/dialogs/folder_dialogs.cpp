#include "portage/dialogs/folder_dialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>

#include "engine/records/file_attributes.h"
#include "engine/session/session.h"
#include "portage/dialogs/dialog_parts.h"
#include "widgets/helpers/text_elide.h"

namespace {

QDialogButtonBox* VerticalButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, dialog);
    buttons->setObjectName("pbtnbox");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

CurrentFolderDialog::CurrentFolderDialog(const char* currentFolder, QWidget* parent)
    : VDialog(parent), m_currentFolder(currentFolder ? currentFolder : "")
{
    m_folderLabel = PlainLabel("plblCurrentDirectory", this);
    // The label follows the dialog's width rather than the path's.
    m_folderLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_folderLabel->setMinimumWidth(200);
}

void CurrentFolderDialog::ShowCurrentFolder()
{
    m_folderLabel->setText(QString::fromUtf8(ElideTextForWidget(m_folderLabel, m_currentFolder).GetString()));
}

void CurrentFolderDialog::resizeEvent(QResizeEvent* event)
{
    VDialog::resizeEvent(event);
    ShowCurrentFolder();
}

FolderNameDialog::FolderNameDialog(const char* objectName, const char* title, const char* editCaption,
                                   const char* currentFolder, QWidget* parent)
    : CurrentFolderDialog(currentFolder, parent)
{
    setObjectName(objectName);
    setWindowTitle(tr(title));
    QGridLayout* grid = FormGrid(this);
    grid->addWidget(new QLabel(tr("Current directory:"), this), 0, 0);
    grid->addWidget(m_folderLabel, 0, 1);
    auto* caption = new QLabel(tr(editCaption), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("peditNewDirectory");
    m_edit->setMinimumWidth(260);
    caption->setBuddy(m_edit);
    grid->addWidget(caption, 1, 0);
    grid->addWidget(m_edit, 1, 1);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
    QDialogButtonBox* buttons = VerticalButtons(this);
    grid->addWidget(buttons, 0, 2, 2, 1);
    grid->setColumnStretch(1, 1);
    setTabOrder(m_edit, buttons);
    m_edit->setFocus();
    ShowCurrentFolder();
}

VUnicodeString FolderNameDialog::GetNewDirectory() const
{
    return VUnicodeString(m_edit->text().toStdWString().c_str());
}

ChangeDirectoryDialog::ChangeDirectoryDialog(const char* currentFolder, QWidget* parent)
    : FolderNameDialog("ChangeDirectoryDialog", "Change Directory", "&Directory name:", currentFolder, parent)
{
}

CreateDirectoryDialog::CreateDirectoryDialog(const char* currentFolder, QWidget* parent)
    : FolderNameDialog("CreateDirectoryDialog", "Create Directory", "New &directory:", currentFolder, parent)
{
}

RemoveDialog::RemoveDialog(Session* session, const char* currentFolder, const VArray<FileAttributes*>& selection,
                           QWidget* parent)
    : CurrentFolderDialog(currentFolder, parent), m_session(AddRefPointer(session)), m_selection(selection)
{
    setObjectName("RemoveDialog");
    setWindowTitle(tr("Delete"));
    QGridLayout* grid = FormGrid(this);
    grid->addWidget(new QLabel(tr("Current directory:"), this), 0, 0);
    grid->addWidget(m_folderLabel, 0, 1, 1, 2);
    auto* caption = new QLabel(tr("&Delete:"), this);
    caption->setTextFormat(Qt::PlainText);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_list = new QListWidget(this);
    m_list->setObjectName("pFileList");
    caption->setBuddy(m_list);
    grid->addWidget(caption, 1, 0);
    grid->addWidget(m_list, 1, 1, 1, 2);
    QDialogButtonBox* buttons = VerticalButtons(this);
    grid->addWidget(buttons, 0, 3, 2, 1);
    grid->setColumnStretch(1, 1);
    FillListWithSelection(m_list, m_selection);
    ShowCurrentFolder();
    // A question: it opens on its answer, as the message boxes do; the list
    // is only there to be read.
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    ok->setFocus();
}

// Here, where the session's type is complete.
RemoveDialog::~RemoveDialog() = default;

void FillListWithSelection(QListWidget* list, const VArray<FileAttributes*>& selection)
{
    for (const FileAttributes* item : selection)
        // A name is data: never read as markup.
        list->addItem(QString::fromLocal8Bit(item->GetName()));
    if (list->count() > 0)
        list->setCurrentRow(0);
}
