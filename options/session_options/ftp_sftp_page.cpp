/*
 * Fills a settings page from a session, lets the user edit it and writes the result back. The
 * constructor takes a reference to the session, builds the widgets and loads them, and loading
 * ends by switching the mask field on or off for the transfer protocol. Saving runs from
 * UpdateData into Commit, which checks the mask before it changes any setting. The time zone list
 * and zoneNames_ share one index, which turns a chosen line back into a stored name.
 */
#include "options/session_options/ftp_sftp_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/folder_utils.h"
#include "config/model/session_config.h"
#include "config/model/sibling_programs.h"
#include "foundation/reports/report_message.h"
#include "foundation/time/time_zone.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kTextAutomatic = 0x613800F1u;
const uint32_t kTextPreserveCase = 0x613800F2u;
const uint32_t kTextUppercase = 0x613800F3u;
const uint32_t kTextLowercase = 0x613800F4u;
const uint32_t kLargestMask = 0777;

// The stored values are the list positions.
const char* const kOperatingSystems[] = {
    nullptr,   // "Automatic detect"
    "UNIX",    "VMS",    "Windows NT", "MSDOS",  "MacOS",         "pSOS", "MVS",
    "NetWare", "VOS",    "VM",         "OS/400", "SOS",           "Cisco/Juniper",
    "NetScreen/Juniper ScreenOS",
};
// Fifteen entries, counting the null one at 0, so valid stored values run from 0 to 14. A new name
// goes at the end, since an insertion would shift the meaning of values already saved.
const unsigned kOperatingSystemCount = sizeof kOperatingSystems / sizeof kOperatingSystems[0];

QString MessageText(uint32_t code)
{
    return QString::fromStdString(GetMessageText(code));
}

}  // namespace

SessionFtpSftpPage::SessionFtpSftpPage(SessionConfig* session, bool connectionLocked, const char* zoneFolder)
    : connectionLocked_(connectionLocked), zones_(new VTimeZoneDatabase(IsFileClientAvailable(), zoneFolder))
{
    // The smart pointer takes over a reference without adding one, so the page adds its own first.
    // The session must not be null.
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    setWindowTitle(tr("FTP/SFTP:FTP/SFTP"));
    setObjectName("SessionFtpSftpPage");
    BuildForm();
    mask_->setText(ToQString(session->m_fileCreationMask.GetValue()));
    InitControls();
}

// Defined here because the header only forward-declares VTimeZoneDatabase, and unique_ptr needs
// the full type to delete it.
SessionFtpSftpPage::~SessionFtpSftpPage() = default;

void SessionFtpSftpPage::BuildForm()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto* server = new QGroupBox(tr("Server &parameters"), this);
    auto* serverGrid = new QGridLayout(server);
    system_ = NamedWidget<QComboBox>("pcomboOperatingSystem", server);
    zone_ = NamedWidget<QComboBox>("pcomboTimeZone", server);
    systemLabel_ = BuddyLabel("Operating &system:", "plblOperatingSystem", system_, server);
    zoneLabel_ = BuddyLabel("Time &zone:", "plblTimeZone", zone_, server);
    serverGrid->addWidget(systemLabel_, 0, 0);
    serverGrid->addWidget(system_, 0, 1);
    serverGrid->addWidget(zoneLabel_, 1, 0);
    serverGrid->addWidget(zone_, 1, 1);
    serverGrid->setColumnStretch(1, 1);
    page->addWidget(server);

    auto* upload = new QGroupBox(tr("&Upload options"), this);
    auto* uploadGrid = new QGridLayout(upload);
    conversion_ = NamedWidget<QComboBox>("pcomboFilenameConversion", upload);
    mask_ = NamedWidget<QLineEdit>("peditUmask", upload);
    mask_->setMaximumWidth(55);
    maskLabel_ = BuddyLabel("File creation &mask:", "plblUmask", mask_, upload);
    uploadGrid->addWidget(BuddyLabel("Filename &conversion:", "plblFilenameConversion", conversion_, upload), 0, 0);
    uploadGrid->addWidget(conversion_, 0, 1, 1, 2);
    uploadGrid->addWidget(maskLabel_, 1, 0);
    uploadGrid->addWidget(mask_, 1, 1);
    uploadGrid->setColumnStretch(2, 1);
    page->addWidget(upload);
    page->addStretch(1);
    setTabOrder(system_, zone_);
    setTabOrder(zone_, conversion_);
    setTabOrder(conversion_, mask_);
}

void SessionFtpSftpPage::InitControls()
{
    system_->clear();
    for (const char* name : kOperatingSystems)
        system_->addItem(name ? QString(name) : MessageText(kTextAutomatic));
    // The value is unsigned and needs only an upper check: 2 selects VMS, while 15 or more falls
    // back to automatic detection.
    unsigned stored = session_->m_operatingSystem.GetValue();
    system_->setCurrentIndex(stored < kOperatingSystemCount ? int(stored) : 0);

    zone_->clear();
    zone_->addItem(MessageText(kTextAutomatic));
    automaticZone_ = 0;
    // Slot 0 belongs to the automatic item, and an empty name is also what Commit stores for it.
    zoneNames_.assign(1, VString());
    const VString& wanted = session_->m_timeZone.GetValue();
    int chosen = automaticZone_;
    VString name, display;
    zones_->Reset();
    while (zones_->Next(name, display)) {
        // Once saved, an empty name could not be told from the automatic choice.
        if (name.IsEmpty())
            continue;
        zone_->addItem(ToQString(name));
        // The position is read after the insertion: the first zone makes the count 2 and gets
        // index 1.
        size_t index = size_t(zone_->count() - 1);
        if (zoneNames_.size() <= index)
            zoneNames_.resize(index + 1);
        zoneNames_[index] = name;
        if (!wanted.IsEmpty() && name.CompareNoCase(wanted) == 0)
            chosen = int(index);
    }
    zone_->setCurrentIndex(chosen);

    conversion_->clear();
    for (uint32_t code : {kTextPreserveCase, kTextUppercase, kTextLowercase})
        conversion_->addItem(MessageText(code));
    // A value no item stands for shows, and is saved, as the first.
    unsigned caseValue = session_->m_fileSystemCase.GetValue();
    conversion_->setCurrentIndex(caseValue <= 2 ? int(caseValue) : 0);

    UpdateProtocolControls();
    // Runs after the protocol check, so that nothing enables a locked field again. The filename
    // conversion is not in this set and stays editable.
    if (connectionLocked_)
        for (QWidget* w : std::initializer_list<QWidget*>{systemLabel_, system_, zoneLabel_, zone_, maskLabel_, mask_})
            w->setEnabled(false);
}

void SessionFtpSftpPage::UpdateProtocolControls()
{
    VString protocol = session_->GetTransferProtocolName();
    // Names are compared without regard to case. For any other protocol the mask is greyed out but
    // keeps its text.
    bool ftp = protocol.CompareNoCase("FTP") == 0 || protocol.CompareNoCase("FTP/SSL (implicit)") == 0 ||
               protocol.CompareNoCase("FTP/SSL (explicit)") == 0;
    bool enable = ftp && !connectionLocked_;
    maskLabel_->setEnabled(enable);
    mask_->setEnabled(enable);
}

bool SessionFtpSftpPage::UpdateData()
{
    return Commit();
}

bool SessionFtpSftpPage::Commit()
{
    VString mask;
    VStringFromQString(mask, mask_->text());
    // An empty mask is valid and is saved as empty. Otherwise the number is parsed only as a
    // check: "777" is 511 and fits, "1000" is 512 and exceeds the limit. The text itself is
    // stored, so "022" keeps its leading zero.
    if (!mask.IsEmpty()) {
        uint32_t value = 0;
        VReportMessageParams error;
        if (!ParseOctalNumber(mask, kLargestMask, value, error)) {
            VReportMessageBoxNoParent(error, kBoxOk | kBoxIconWarning, nullptr);
            return false;
        }
    }
    SessionConfig& s = *session_;
    s.m_operatingSystem.SetValue(unsigned(system_->currentIndex()));
    int zone = zone_->currentIndex();
    // The zone is saved by name, as its position depends on the zones found. The test for a
    // negative index comes before the cast, which would turn it into a huge number.
    s.m_timeZone.SetValue(zone == automaticZone_ || zone < 0 || size_t(zone) >= zoneNames_.size()
                              ? VString()
                              : zoneNames_[size_t(zone)]);
    s.m_fileSystemCase.SetValue(unsigned(conversion_->currentIndex()));
    s.m_fileCreationMask.SetValue(mask);
    return true;
}
