/*
 * Edits the transfer folders, the packet size and the Zmodem switch of a session. The constructor
 * has BuildForm create the widgets, fills them from the terminal settings and connects the two
 * browse buttons. The folder texts are also kept as acceptedUpload_ and acceptedDownload_, against
 * which UpdateData judges the edits. UpdateData validates both folders before it stores anything,
 * so a refused folder leaves the session's settings unchanged by it.
 */
#include "options/session_options/modem_transfer_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "widgets/helpers/string_bridges.h"
#include "options/helpers/folder_validation.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kTitleDownloadFolder = 0x61380082u;
const uint32_t kTitleUploadFolder = 0x61380083u;

}  // namespace

SessionXModemZModemPage::SessionXModemZModemPage(SessionConfig* session)
{
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    setWindowTitle(tr("X/Y/Zmodem:Xmodem/Ymodem/Zmodem"));
    setObjectName("SessionXModemZModemPage");
    // Comes before the filling below, because the widget pointers have no value until the form is
    // built.
    BuildForm();

    TerminalConfig& t = session->GetTerminalConfig();
    // The stored folders count as accepted from the start, so a page that is opened and left
    // untouched does not have its folders checked again.
    acceptedUpload_ = t.m_uploadDirectory.GetValue();
    acceptedDownload_ = t.m_downloadDirectory.GetValue();
    upload_->setText(ToQString(acceptedUpload_));
    download_->setText(ToQString(acceptedDownload_));
    // Any other stored size checks neither button.
    int32_t size = t.m_xmodemPacketSize.GetValue();
    // The setting is a code, not a number of bytes: 0 selects the 128-byte button and 1 the
    // 1024-byte button.
    packet128_->setChecked(size == 0);
    packet1024_->setChecked(size == 1);
    disableZmodem_->setChecked(t.m_disableZmodem.GetValue());

    connect(downloadBrowse_, &QToolButton::clicked, this, &SessionXModemZModemPage::OnDownloadDirectoryBrowse);
    connect(uploadBrowse_, &QToolButton::clicked, this, &SessionXModemZModemPage::OnUploadDirectoryBrowse);
}

SessionXModemZModemPage::~SessionXModemZModemPage() = default;

void SessionXModemZModemPage::BuildForm()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* folders = NamedWidget<QGroupBox>("pgrpDirectories", this);
    folders->setTitle(tr("&Directories"));
    auto* grid = new QGridLayout(folders);
    upload_ = NamedWidget<QLineEdit>("peditUploadDirectory", folders);
    uploadBrowse_ = NamedWidget<QToolButton>("pbtnBrowseUpload", folders);
    uploadBrowse_->setText("...");
    download_ = NamedWidget<QLineEdit>("peditDownloadDirectory", folders);
    downloadBrowse_ = NamedWidget<QToolButton>("pbtnBrowseDownload", folders);
    downloadBrowse_->setText("...");
    // Each edit is created before its label, because BuddyLabel needs the pointer. The buddy is
    // what lets the label's shortcut, Alt+U here, move the focus into the edit.
    grid->addWidget(BuddyLabel("&Upload:", "plblUploadDirectory", upload_, folders), 0, 0);
    grid->addWidget(upload_, 0, 1);
    grid->addWidget(uploadBrowse_, 0, 2);
    grid->addWidget(BuddyLabel("D&ownload:", "plblDownloadDirectory", download_, folders), 1, 0);
    grid->addWidget(download_, 1, 1);
    grid->addWidget(downloadBrowse_, 1, 2);

    auto* packets = NamedWidget<QGroupBox>("pgrpPacketSize", this);
    packets->setTitle(tr("&X/Ymodem send packet size"));
    auto* packetColumn = new QVBoxLayout(packets);
    packet128_ = TextWidget<QRadioButton>("12&8 bytes", "pradio128Bytes", packets);
    packet1024_ = TextWidget<QRadioButton>("102&4 bytes (Xmodem-1k/Ymodem-1k)", "pradio1024Bytes", packets);
    packetColumn->addWidget(packet128_);
    packetColumn->addWidget(packet1024_);

    auto* zmodem = NamedWidget<QGroupBox>("pgrpZmodem", this);
    zmodem->setTitle(tr("ZModem"));
    auto* zmodemColumn = new QVBoxLayout(zmodem);
    disableZmodem_ = TextWidget<QCheckBox>("Disable &Zmodem", "pchkDisableZmodem", zmodem);
    zmodemColumn->addWidget(disableZmodem_);

    column->addWidget(folders);
    column->addWidget(packets);
    column->addWidget(zmodem);
    column->addStretch();

    // Tab follows this list. The loop links neighbours, so seven entries make six pairs, from
    // upload_ and uploadBrowse_ to packet1024_ and disableZmodem_. A new control needs its place
    // here as well as in the layout.
    QWidget* order[] = {upload_, uploadBrowse_, download_, downloadBrowse_, packet128_, packet1024_, disableZmodem_};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        setTabOrder(order[i - 1], order[i]);
}

void SessionXModemZModemPage::OnUploadDirectoryBrowse()
{
    // acceptedUpload_ is not touched here, so a folder picked by browsing is still compared with
    // the accepted text in UpdateData, just like a typed one.
    BrowseSessionFolderEdit(this, session_.Get(), upload_, kTitleUploadFolder);
}

void SessionXModemZModemPage::OnDownloadDirectoryBrowse()
{
    BrowseSessionFolderEdit(this, session_.Get(), download_, kTitleDownloadFolder);
}

bool SessionXModemZModemPage::UpdateData()
{
    VString upload, download;
    // The upload folder is checked first, and if it is refused the download folder is not looked
    // at. The accepted texts come back in the two local strings, which are stored only when both
    // checks have passed.
    if (!ValidateChangedFolderEdit(this, session_.Get(), upload_, acceptedUpload_, upload) ||
        !ValidateChangedFolderEdit(this, session_.Get(), download_, acceptedDownload_, download))
        return false;
    TerminalConfig& t = session_->GetTerminalConfig();
    t.m_downloadDirectory.SetValue(download);
    t.m_uploadDirectory.SetValue(upload);
    // With neither button checked this writes 0, so a stored size of 5, which checks neither,
    // becomes 0 unless the user picks 1024 bytes.
    t.m_xmodemPacketSize.SetValue(packet1024_->isChecked() ? 1 : 0);
    t.m_disableZmodem.SetValue(disableZmodem_->isChecked());
    return true;
}
