#include "options/session_options/file_transfer_pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/model/config_passphrase.h"
#include "config/model/session_config.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/combo_helpers.h"
#include "widgets/helpers/string_bridges.h"
#include "options/helpers/folder_validation.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kTitleLocalFolder = 0x613800E3u;
const uint32_t kTitleDownloadFolder = 0x613800E4u;
const uint32_t kMessagePgpCommand = 0xE1380034u;

QCheckBox* TriState(const char* text, const char* name, uint32_t value, QWidget* parent)
{
    auto* box = new QCheckBox(QObject::tr(text), parent);
    box->setObjectName(name);
    box->setTristate(true);
    ShowThreeState(box, int(value));
    return box;
}

uint32_t TriStateOf(QCheckBox* box)
{
    return uint32_t(ThreeStateOf(box));
}

QGroupBox* Group(const char* title, QWidget* parent)
{
    auto* group = new QGroupBox(QObject::tr(title), parent);
    return group;
}

VString TextOf(QLineEdit* edit)
{
    VString text;
    VStringFromQString(text, edit->text());
    return text;
}

}  // namespace

SessionFileTransferPage::SessionFileTransferPage(GlobalConfig*, SessionConfig* session, bool)
{
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    acceptedLocal_ = session->m_initialLocalDirectory.GetValue();
    acceptedDownload_ = session->m_downloadDirectory.GetValue();
    setWindowTitle(tr("File Transfer:File Transfer"));
    setObjectName("SessionFileTransferPage");
    BuildForm();
    local_->setText(ToQString(acceptedLocal_));
    download_->setText(ToQString(acceptedDownload_));
    remote_->setText(ToQString(session->GetInitialRemoteDirectory()));
    connect(localBrowse_, &QToolButton::clicked, this, &SessionFileTransferPage::OnLocalDirectoryBrowse);
    connect(downloadBrowse_, &QToolButton::clicked, this, &SessionFileTransferPage::OnDownloadDirectoryBrowse);
}

SessionFileTransferPage::~SessionFileTransferPage() = default;

void SessionFileTransferPage::BuildForm()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);

    QGroupBox* locals = Group("&Local directories", this);
    auto* grid = new QGridLayout(locals);
    local_ = NamedWidget<QLineEdit>("peditLocalDirectory", locals);
    localBrowse_ = NamedWidget<QToolButton>("pbtnLocalFolder", locals);
    localBrowse_->setText("...");
    download_ = NamedWidget<QLineEdit>("peditDownloadDirectory", locals);
    downloadBrowse_ = NamedWidget<QToolButton>("pbtnDownloadDirectory", locals);
    downloadBrowse_->setText("...");
    grid->addWidget(BuddyLabel("Local &window:", "plblLocalDirectory", local_, locals), 0, 0);
    grid->addWidget(local_, 0, 1);
    grid->addWidget(localBrowse_, 0, 2);
    grid->addWidget(BuddyLabel("&Download directory:", "plblDownloadDirectory", download_, locals), 1, 0);
    grid->addWidget(download_, 1, 1);
    grid->addWidget(downloadBrowse_, 1, 2);
    page->addWidget(locals);

    QGroupBox* remotes = Group("&Remote directories", this);
    auto* row = new QHBoxLayout(remotes);
    remote_ = NamedWidget<QLineEdit>("peditDirectory", remotes);
    row->addWidget(BuddyLabel("&Initial directory:", "plblDirectory", remote_, remotes));
    row->addWidget(remote_);
    page->addWidget(remotes);

    SessionConfig& s = *session_;
    QGroupBox* tree = Group("Directory tree optio&ns", this);
    disableHierarchy_ = TriState("Disable directory tre&e detection", "pchkDisableHierarchy",
                                 s.m_disableTreeDetection.GetValue(), tree);
    (new QVBoxLayout(tree))->addWidget(disableHierarchy_);
    page->addWidget(tree);

    QGroupBox* transfer = Group("Transfer &options", this);
    verifyStatus_ = TriState("&Verify file status on retrieve", "pchkVerifyFileStatus",
                             s.m_verifyRetrieveStatus.GetValue(), transfer);
    (new QVBoxLayout(transfer))->addWidget(verifyStatus_);
    page->addWidget(transfer);

    QGroupBox* listing = Group("Directory listin&g options", this);
    auto* listingLayout = new QVBoxLayout(listing);
    resolveLinks_ = TriState("Resolve &symbolic links", "pchkResolveSymbolicLinks", s.m_resolveLinks.GetValue(),
                             listing);
    utf8_ = new QCheckBox(tr("Display filenames using &UTF-8 encoding"), listing);
    utf8_->setObjectName("pchkDisplayFilenamesUsingUTF8");
    utf8_->setChecked(s.m_filenamesUtf8.GetValue());
    listingLayout->addWidget(resolveLinks_);
    listingLayout->addWidget(utf8_);
    page->addWidget(listing);
    page->addStretch(1);

    setTabOrder(local_, localBrowse_);
    setTabOrder(localBrowse_, download_);
    setTabOrder(download_, downloadBrowse_);
    setTabOrder(downloadBrowse_, remote_);
    setTabOrder(remote_, disableHierarchy_);
    setTabOrder(disableHierarchy_, verifyStatus_);
    setTabOrder(verifyStatus_, resolveLinks_);
    setTabOrder(resolveLinks_, utf8_);
}

void SessionFileTransferPage::Browse(QLineEdit* edit, uint32_t titleCode)
{
    BrowseSessionFolderEdit(this, session_.Get(), edit, titleCode);
}

void SessionFileTransferPage::OnLocalDirectoryBrowse() { Browse(local_, kTitleLocalFolder); }
void SessionFileTransferPage::OnDownloadDirectoryBrowse() { Browse(download_, kTitleDownloadFolder); }

bool SessionFileTransferPage::CheckFolder(QLineEdit* edit, VString& accepted, VString& text)
{
    return ValidateChangedFolderEdit(this, session_.Get(), edit, accepted, text);
}

bool SessionFileTransferPage::UpdateData()
{
    VString local, download;
    if (!CheckFolder(local_, acceptedLocal_, local) || !CheckFolder(download_, acceptedDownload_, download))
        return false;
    SessionConfig& s = *session_;
    s.m_initialLocalDirectory.SetValue(local);
    s.m_downloadDirectory.SetValue(download);
    s.SetInitialRemoteDirectory(TextOf(remote_).GetString());
    s.m_disableTreeDetection.SetValue(TriStateOf(disableHierarchy_));
    s.m_verifyRetrieveStatus.SetValue(TriStateOf(verifyStatus_));
    s.m_resolveLinks.SetValue(TriStateOf(resolveLinks_));
    s.m_filenamesUtf8.SetValue(utf8_->isChecked());
    return true;
}

SessionFileTransferAdvancedPage::SessionFileTransferAdvancedPage(SessionConfig* session)
{
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    setWindowTitle(tr("Advanced:Advanced"));
    setObjectName("SessionFileTransferAdvancedPage");
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    QGroupBox* group = Group("&PGP options", this);
    auto* grid = new QGridLayout(group);
    usePgp_ = new QCheckBox(tr("Use PGP for &all transfers"), group);
    usePgp_->setObjectName("pchkUsePgpForAllTransfers");
    upload_ = NamedWidget<QLineEdit>("peditPgpUploadCommand", group);
    download_ = NamedWidget<QLineEdit>("peditPgpDownloadCommand", group);
    uploadLabel_ = BuddyLabel("Pre-&upload command:", "plblPgpUploadCommand", upload_, group);
    downloadLabel_ = BuddyLabel("Post-&download command:", "plblPgpDownloadCommand", download_, group);
    grid->addWidget(usePgp_, 0, 0, 1, 2);
    grid->addWidget(uploadLabel_, 1, 0);
    grid->addWidget(upload_, 1, 1);
    grid->addWidget(downloadLabel_, 2, 0);
    grid->addWidget(download_, 2, 1);
    page->addWidget(group);
    page->addStretch(1);
    setTabOrder(usePgp_, upload_);
    setTabOrder(upload_, download_);

    usePgp_->setChecked(session->m_pgpForAll.GetValue());
    shownUpload_ = DecryptWithConfigPassphrase(session->m_pgpUpload);
    shownDownload_ = DecryptWithConfigPassphrase(session->m_pgpDownload);
    upload_->setText(ToQString(shownUpload_));
    download_->setText(ToQString(shownDownload_));
    if (IsConfigPassphraseUnavailable())
        for (QWidget* w : std::initializer_list<QWidget*>{usePgp_, uploadLabel_, upload_, downloadLabel_, download_})
            w->setEnabled(false);
}

SessionFileTransferAdvancedPage::~SessionFileTransferAdvancedPage() = default;

bool SessionFileTransferAdvancedPage::UpdateData()
{
    bool ok = Commit();
    if (!ok)
        upload_->setFocus();
    return ok;
}

bool SessionFileTransferAdvancedPage::Commit()
{
    SessionConfig& s = *session_;
    s.m_pgpForAll.SetValue(usePgp_->isChecked());
    // Without the passphrase the stored commands cannot be read, so they
    // cannot be checked either; they stay as they were.
    if (IsConfigPassphraseUnavailable())
        return true;
    // An unchanged command keeps its stored form.
    for (auto side : {std::make_pair(upload_, &shownUpload_), std::make_pair(download_, &shownDownload_)}) {
        VString text = TextOf(side.first);
        if (text != *side.second && EncryptWithConfigPassphrase(side.first == upload_ ? s.m_pgpUpload : s.m_pgpDownload,
                                                                text.GetString()))
            *side.second = text;
    }
    if (!usePgp_->isChecked() || s.HasPgpCommand())
        return true;
    VReportMessageParams message(kMessagePgpCommand);
    VReportMessageBoxNoParent(message, kBoxOk | kBoxIconWarning, nullptr);
    return false;
}
