#include "halyard/tftp/tftp_folders_dialog.h"

#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/files/path_macros.h"
#include "foundation/reports/report_message.h"
#include "widgets/choosers/browse.h"

namespace Halyard {

namespace {

const uint32_t kMsgTitle = 0x610002B0;
const uint32_t kMsgUpload = 0x610002B1;
const uint32_t kMsgDownload = 0x610002B2;
const uint32_t kMsgBrowse = 0x610002B3;
const uint32_t kMsgMissing = 0xE10002B4;
const uint32_t kMsgEmpty = 0xE10002B5;

std::string Text(uint32_t code, const std::string& argument = std::string())
{
    VReportMessageParams params(code);
    if (!argument.empty())
        params.AddArgument(argument.c_str());
    return params.GetTextNoNewline();
}

QString QText(uint32_t code) { return QString::fromStdString(Text(code)); }

bool IsFolder(const std::string& text)
{
    VString path = ExpandPathMacros(VString(text.c_str()), nullptr, nullptr, nullptr, 0);
    struct stat info;
    return stat(path.GetString(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

TftpFoldersBase::TftpFoldersBase(std::string upload, std::string download)
    : m_upload(std::move(upload)), m_download(std::move(download))
{
}

TftpFoldersBase::Problem TftpFoldersBase::Check(std::string* text) const
{
    if (m_upload.empty() || m_download.empty()) {
        *text = Text(kMsgEmpty);
        return Problem::Empty;
    }
    for (const std::string* folder : {&m_upload, &m_download}) {
        if (!IsFolder(*folder)) {
            *text = Text(kMsgMissing, *folder);
            return Problem::Missing;
        }
    }
    text->clear();
    return Problem::None;
}

TftpFoldersDialog::TftpFoldersDialog(const VString& upload, const VString& download, QWidget* parent)
    : VDialog(parent), m_base(upload.GetString(), download.GetString())
{
    setWindowTitle(QText(kMsgTitle));
    auto* grid = new QGridLayout;
    auto row = [&](int at, uint32_t label, const char* name, const VString& value) {
        auto* edit = new QLineEdit(QString::fromUtf8(value.GetString()), this);
        edit->setObjectName(QString(name) + "Edit");
        edit->setMinimumWidth(320);
        auto* caption = new QLabel(QText(label), this);
        caption->setBuddy(edit);
        auto* browse = new QPushButton(QText(kMsgBrowse), this);
        browse->setObjectName(QString(name) + "Browse");
        connect(browse, &QPushButton::clicked, this, [this, edit] { Browse(edit); });
        grid->addWidget(caption, at, 0);
        grid->addWidget(edit, at, 1);
        grid->addWidget(browse, at, 2);
        return edit;
    };
    m_upload = row(0, kMsgUpload, "upload", upload);
    m_download = row(1, kMsgDownload, "download", download);
    m_problem = new QLabel(this);
    m_problem->setObjectName("problemLabel");
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet("color: #b00000");
    m_problem->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("pbuttonsOkCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { EndDialog(2); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
}

void TftpFoldersDialog::OnOK()
{
    m_base.SetUpload(m_upload->text().trimmed().toStdString());
    m_base.SetDownload(m_download->text().trimmed().toStdString());
    std::string problem;
    if (m_base.Check(&problem) == TftpFoldersBase::Problem::None) {
        EndDialog(1);
        return;
    }
    m_problem->setText(QString::fromStdString(problem));
    m_problem->show();
}

void TftpFoldersDialog::Browse(QLineEdit* edit)
{
    VReportMessageParams errors;
    BrowseForFolderToEdit(this, edit, nullptr, errors, nullptr, nullptr);
}

bool AskTftpFoldersInDialog(QWidget* parent, VString& upload, VString& download)
{
    TftpFoldersDialog dialog(upload, download, parent);
    if (dialog.DoModal() != 1)
        return false;
    upload = VString(dialog.Folders().Upload().c_str());
    download = VString(dialog.Folders().Download().c_str());
    return true;
}

}  // namespace Halyard
