#include "portage/dialogs/manual_transfer_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "config/folder_utils.h"
#include "foundation/files/find_data.h"
#include "portage/dialogs/dialog_parts.h"
#include "widgets/choosers/browse.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"

namespace {

const char kInvalidLocalPath[] = "Invalid local path specified.";
const char kInvalidFileName[] = "Invalid filename.";


}  // namespace

ManualTransferBase::ManualTransferBase(VString& remotePath, VString& localPath, int32_t& transferType,
                                       int32_t mask)
    : m_mask(mask), m_remotePath(remotePath), m_localPath(localPath), m_transferType(transferType)
{
}

void ManualTransferBase::InitTransferTypes()
{
    if (m_mask & kOfferDefault)
        m_defaultIndex = AddTransferType("Use default transfer types");
    if (m_mask & kOfferAscii)
        m_asciiIndex = AddTransferType("ASCII");
    if (m_mask & kOfferBinary)
        m_binaryIndex = AddTransferType("Binary");
    int index = m_transferType == 1 ? m_asciiIndex : m_transferType == 2 ? m_binaryIndex : m_defaultIndex;
    SelectTransferType(index == -1 ? 0 : index);
}

void ManualTransferBase::SaveTransferType(int index)
{
    if (index != -1 && index == m_asciiIndex)
        m_transferType = 1;
    else if (index != -1 && index == m_binaryIndex)
        m_transferType = 2;
    else
        m_transferType = -1;
}

bool ManualTransferBase::CheckLocalFolder(VString& file)
{
    VString folder;
    if (ResolvePathToFolderAndFile(m_localPath, folder, file))
        return true;
    Warn(kInvalidLocalPath);
    return false;
}

bool DownloadDialogBase::ValidatePaths()
{
    VString file;
    return CheckLocalFolder(file);
}

bool DownloadDialogBase::BrowseLocalPath()
{
    VString folder, file;
    if (!ResolvePathToFolderAndFile(m_localPath, folder, file))
        folder.Empty();
    if (!ChooseFolder(folder))
        return false;
    m_localPath = folder;
    return true;
}

bool UploadDialogBase::ValidatePaths()
{
    VString file;
    if (!CheckLocalFolder(file))
        return false;
    VFindData found;
    if (!file.IsEmpty() && !GetFindDataForPath(m_localPath.GetString(), found, false)) {
        Warn(kInvalidFileName);
        return false;
    }
    return true;
}

bool UploadDialogBase::BrowseLocalPath()
{
    VString path = m_localPath;
    if (!ChooseFile(path))
        return false;
    m_localPath = path;
    return true;
}

template <class Half>
ManualTransferDialog<Half>::ManualTransferDialog(bool download, VString& remotePath, VString& localPath,
                                                 int32_t& transferType, int32_t mask, QWidget* parent)
    : VDialog(parent), Half(remotePath, localPath, transferType, mask), m_download(download)
{
    setObjectName(download ? "DownloadDialog" : "UploadDialog");
    setWindowTitle(download ? "Manual Download" : "Manual Upload");
    QGridLayout* grid = FormGrid(this);
    m_from = new QLineEdit(this);
    m_from->setObjectName("peditFrom");
    m_to = new QLineEdit(this);
    m_to->setObjectName("peditTo");
    auto* browse = new QToolButton(this);
    browse->setObjectName("pbtnBrowse");
    browse->setText("...");
    m_types = new QComboBox(this);
    m_types->setObjectName("pcomboTransferType");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    buttons->setObjectName("pbtnbox");
    const char* labels[] = {"&From:", "&To:", "Transfer ty&pe:"};
    QWidget* fields[] = {m_from, m_to, m_types};
    for (int row = 0; row < 3; ++row) {
        auto* label = new QLabel(labels[row], this);
        label->setObjectName(row == 0 ? "label" : row == 1 ? "label_2" : "label_3");
        label->setBuddy(fields[row]);
        grid->addWidget(label, row, 0);
        grid->addWidget(fields[row], row, 1, 1, row == 2 ? 2 : 1);
    }
    grid->addWidget(browse, download ? 1 : 0, 2);
    grid->addWidget(buttons, 0, 3, 3, 1);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(460);
    if (download) {
        setTabOrder(m_from, m_to);
        setTabOrder(m_to, browse);
    } else {
        setTabOrder(m_from, browse);
        setTabOrder(browse, m_to);
    }
    setTabOrder(m_download ? static_cast<QWidget*>(browse) : m_to, m_types);
    setTabOrder(m_types, buttons);

    m_types->clear();
    this->InitTransferTypes();
    (download ? m_from : m_to)->setText(Utf8ToQString(remotePath));
    LocalEdit()->setText(Utf8ToQString(localPath));
    connect(browse, &QToolButton::clicked, this, [this] { OnBrowse(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

template <class Half>
void ManualTransferDialog<Half>::OnOK()
{
    this->SaveTransferType(m_types->currentIndex());
    QLineEdit* remote = m_download ? m_from : m_to;
    this->m_remotePath = VString(remote->text().toUtf8().constData());
    this->m_localPath = VString(LocalEdit()->text().toUtf8().constData());
    if (this->ValidatePaths())
        VDialog::OnOK();
}

template <class Half>
void ManualTransferDialog<Half>::OnBrowse()
{
    if (this->BrowseLocalPath())
        LocalEdit()->setText(Utf8ToQString(this->m_localPath));
}

template <class Half>
int ManualTransferDialog<Half>::AddTransferType(const char* text)
{
    m_types->addItem(QString::fromUtf8(text));
    return m_types->count() - 1;
}

template <class Half>
void ManualTransferDialog<Half>::SelectTransferType(int index)
{
    m_types->setCurrentIndex(index);
}

template <class Half>
int ManualTransferDialog<Half>::GetTransferTypeCount()
{
    return m_types->count();
}

template <class Half>
void ManualTransferDialog<Half>::Warn(const char* text)
{
    VMessageBoxNoParent(text, kBoxIconWarning, nullptr);
}

template class ManualTransferDialog<DownloadDialogBase>;
template class ManualTransferDialog<UploadDialogBase>;

DownloadDialog::DownloadDialog(VString& remotePath, VString& localPath, int32_t& transferType, int32_t mask,
                               QWidget* parent)
    : ManualTransferDialog<DownloadDialogBase>(true, remotePath, localPath, transferType, mask, parent)
{
}

bool DownloadDialog::ChooseFolder(VString& folder)
{
    return ::BrowseForFolder(nullptr, "Select a folder to be used as the download directory:", folder);
}

UploadDialog::UploadDialog(VString& remotePath, VString& localPath, int32_t& transferType, int32_t mask,
                           QWidget* parent)
    : ManualTransferDialog<UploadDialogBase>(false, remotePath, localPath, transferType, mask, parent)
{
}

bool UploadDialog::ChooseFile(VString& path)
{
    VFileDialog dialog(true, nullptr, "Upload File", nullptr, nullptr, path.GetString(), 0,
                       "All Files (*.*)|*.*||", nullptr);
    if (dialog.DoModal() != kResultOk)
        return false;
    path = dialog.GetPathName();
    return true;
}
