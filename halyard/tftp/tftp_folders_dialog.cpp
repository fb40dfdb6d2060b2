/*
 * Collects the upload and download folders in a modal dialog. The base class keeps the two texts
 * and the rules about them without any widget: when OK is allowed and which edit gets the focus.
 * The dialog class builds the widgets, asks those rules again whenever a text changes, and on OK
 * hands the final texts to the base, from where AskTftpFoldersInDialog copies them out. The
 * caller's strings change only after an OK.
 */
#include "halyard/tftp/tftp_folders_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

#include "foundation/reports/report_message.h"
#include "foundation/reports/report_router.h"
#include "widgets/choosers/browse.h"

namespace Halyard {

namespace {

const uint32_t kMsgTitle = 0x610002B0;
const uint32_t kMsgUpload = 0x610002B1;
const uint32_t kMsgDownload = 0x610002B2;
const uint32_t kMsgBrowse = 0x610002B3;
const uint32_t kMsgExplanation = 0x610002B7;
const int32_t kTopicShown = 101;

QString QText(uint32_t code)
{
    return QString::fromUtf8(VReportMessageParams(code).GetTextNoNewline());
}

}  // namespace

TftpSetDirectoriesDialogBase::TftpSetDirectoriesDialogBase(std::string upload, std::string download)
    : m_upload(std::move(upload)), m_download(std::move(download))
{
}

bool TftpSetDirectoriesDialogBase::CanAccept(const std::string& upload, const std::string& download)
{
    // Only emptiness counts: a text of blanks or a folder that does not exist passes.
    return !upload.empty() && !download.empty();
}

TftpSetDirectoriesDialogBase::Edit TftpSetDirectoriesDialogBase::FirstFocus() const
{
    // Equal emptiness means both filled or both empty, and then no edit is preferred. With an
    // empty upload and "/srv" as download the two differ, and the answer is kUpload.
    if (m_upload.empty() == m_download.empty())
        return kNone;
    return m_upload.empty() ? kUpload : kDownload;
}

void TftpSetDirectoriesDialogBase::Accept(std::string upload, std::string download)
{
    m_upload = std::move(upload);
    m_download = std::move(download);
}

TftpSetDirectoriesDialog::TftpSetDirectoriesDialog(const VString& upload, const VString& download, QWidget* parent)
    : VDialog(parent), TftpSetDirectoriesDialogBase(upload.GetString(), download.GetString())
{
    setObjectName("TftpSetDirectoriesDialog");
    setWindowTitle(QText(kMsgTitle));
    auto* grid = new QGridLayout(this);
    auto* explanation = new QLabel(QText(kMsgExplanation), this);
    explanation->setObjectName("label");
    explanation->setWordWrap(true);
    grid->addWidget(explanation, 0, 0, 1, 3);
    // Builds one grid row and returns its edit and browse button, which the tab order and the
    // connections below need. Both buttons show the same text, so the object names tell them
    // apart.
    auto row = [&](int at, uint32_t text, const char* label, const char* edit, const char* button,
                   const VString& value) {
        auto* field = new QLineEdit(QString::fromUtf8(value.GetString()), this);
        field->setObjectName(edit);
        field->setMinimumWidth(320);
        auto* caption = new QLabel(QText(text), this);
        caption->setObjectName(label);
        caption->setBuddy(field);
        auto* browse = new QPushButton(QText(kMsgBrowse), this);
        browse->setObjectName(button);
        grid->addWidget(caption, at, 0);
        grid->addWidget(field, at, 1);
        grid->addWidget(browse, at, 2);
        return std::make_pair(field, browse);
    };
    auto up = row(1, kMsgUpload, "plabelUpload", "peditUpload", "pbtnUploadTo", upload);
    auto down = row(2, kMsgDownload, "plabelDownload", "peditDownload", "pbtnDownloadFrom", download);
    // In this class m_upload and m_download are the line edits; they hide the base's private
    // strings of the same names, which are reached through Accept and the getters.
    m_upload = up.first;
    m_download = down.first;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName("pboxOkCancel");
    grid->addWidget(buttons, 3, 0, 1, 3);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);
    setTabOrder(m_upload, up.second);
    setTabOrder(up.second, m_download);
    setTabOrder(m_download, down.second);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setEnabled(false);
    // Called directly because the edits received their texts before textChanged is connected.
    // Without it, a dialog opened with both folders filled would keep OK disabled until an edit
    // changed.
    OnEditChanged();
    if (FirstFocus() != kNone)
        (FirstFocus() == kUpload ? m_upload : m_download)->setFocus();
    connect(up.second, &QPushButton::clicked, this, &TftpSetDirectoriesDialog::OnBrowseUpload);
    connect(down.second, &QPushButton::clicked, this, &TftpSetDirectoriesDialog::OnBrowseDownload);
    connect(m_upload, &QLineEdit::textChanged, this, &TftpSetDirectoriesDialog::OnEditChanged);
    connect(m_download, &QLineEdit::textChanged, this, &TftpSetDirectoriesDialog::OnEditChanged);
    connect(buttons, &QDialogButtonBox::accepted, this, &TftpSetDirectoriesDialog::OnOK);
    // 1 ends the dialog as OK and 2 as cancel; AskTftpFoldersInDialog takes any result but 1 as a
    // cancel.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { EndDialog(2); });
}

void TftpSetDirectoriesDialog::OnEditChanged()
{
    m_ok->setEnabled(CanAccept(m_upload->text().toStdString(), m_download->text().toStdString()));
}

void TftpSetDirectoriesDialog::OnOK()
{
    std::string upload = m_upload->text().toStdString();
    std::string download = m_download->text().toStdString();
    // Enter in an edit may come while OK is disabled.
    if (!CanAccept(upload, download))
        return;
    Accept(std::move(upload), std::move(download));
    EndDialog(1);
}

void TftpSetDirectoriesDialog::Browse(QLineEdit* edit)
{
    VReportMessageParams errors;
    // A false return that leaves code 0 in the report shows nothing; only a failure with a code
    // reaches the user.
    if (!BrowseForFolderToEdit(this, edit, nullptr, errors, nullptr, nullptr) && errors.GetCode() != 0)
        ReportMessage(kTopicShown, errors);
}

bool AskTftpFoldersInDialog(QWidget* parent, VString& upload, VString& download)
{
    TftpSetDirectoriesDialog dialog(upload, download, parent);
    if (dialog.DoModal() != 1)
        return false;
    upload = VString(dialog.GetUploadFolder().c_str());
    download = VString(dialog.GetDownloadFolder().c_str());
    return true;
}

}  // namespace Halyard
