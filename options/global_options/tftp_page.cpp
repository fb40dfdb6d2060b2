/*
 * Lets the user edit the TFTP server options of the global configuration. The base class loads
 * them into fields when it is built and takes a second copy that stays as it was; the derived page
 * owns the widgets and hands two kinds of edit to the base through virtual getters. UpdateData
 * checks the port, then Store writes the values to fields and configuration together. When the
 * dialog finishes, the configuration is compared with the second copy to decide on the restart
 * warning, so storing has to come before that signal.
 */
#include "options/global_options/tftp_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>

#include "config/model/global_config.h"
#include "foundation/reports/report_message.h"
#include "foundation/reports/report_router.h"
#include "widgets/choosers/browse.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/validators.h"
#include "widgets/property_tree/property_tree_dialog.h"
#include "options/global_options/page_form.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kTextUploadTitle = 0x6138004Au;    // "Select a folder to be used as the TFTP upload directory:"
const uint32_t kTextDownloadTitle = 0x6138004Bu;  // "Select a folder to be used as the TFTP download directory:"
const uint32_t kTextLogTitle = 0x6138004Cu;       // "Select Tftp Log File:"
const uint32_t kMessageRestart = 0x6138004Du;     // "The change to the TFTP Server will take effect ..."
const uint32_t kTextProgramStarts = 0x6138007Cu;  // "Halyard starts"
const uint32_t kTextSessionConnects = 0x6138007Du;
const uint32_t kTextLogFileName = 0x613800F9u;    // "tftp.log"
const uint32_t kTextLogFiles = 0x613800FAu;       // "Tftp Log Files (%1)"
const uint32_t kTextAllFiles = 0x61380078u;       // "All Files (%1)"
const unsigned kWarningOk = 0x30;
const unsigned kLogBrowseFlags = 20;
const int kReportWarningTopic = 101;

// The constructor, Store and Changed share these keys; if one of them used another key, the
// closing check would compare an option other than the one written.
const char* const kStartOption = "TFTP Server Start Option";
const char* const kUploadFolder = "TFTP Server Upload Directory";
const char* const kDownloadFolder = "TFTP Server Download Directory";
const char* const kRestrict = "Restrict Connections To TFTP Server";
const char* const kPort = "Tftp Server Port";
const char* const kLogFile = "Tftp Log File";

VString Message(uint32_t code) { return VString(OneLineMessage(code).c_str()); }

QString Text(const VString& text) { return QString::fromUtf8(text.GetString() ? text.GetString() : ""); }

}  // namespace

// initial_ is filled from other members, so it has to stay declared after them: members are
// initialised in the order of the class, not of this list. startTexts_ follows the stored values 0
// and 1, which lets the combo box index serve as the option itself. The port is cut to 16 bits, so
// a stored 65605 shows as 69.
GlobalTFTPPageBase::GlobalTFTPPageBase(GlobalConfig& config, bool warnOnChange)
    : config_(config),
      startChecked_(config.GetNumber(kStartOption) != kStartNever),
      startOption_(config.GetNumber(kStartOption)),
      restrict_(config.GetFlag(kRestrict)),
      upload_(config.GetText(kUploadFolder)),
      download_(config.GetText(kDownloadFolder)),
      uploadTitle_(Message(kTextUploadTitle)),
      downloadTitle_(Message(kTextDownloadTitle)),
      logTitle_(Message(kTextLogTitle)),
      startTexts_{Message(kTextProgramStarts), Message(kTextSessionConnects)},
      warnOnChange_(warnOnChange),
      port_(uint16_t(config.GetNumber(kPort))),
      logFile_(config.GetText(kLogFile)),
      initial_{startOption_, restrict_, upload_, download_, port_, logFile_}
{
}

// field selects both the title and the edit. The edit comes from a virtual getter, so the derived
// page must have built its widgets first. upload_ and download_ keep their values until Store
// runs.
void GlobalTFTPPageBase::BrowseFolder(Field field)
{
    VReportMessageParams errors;
    const VString& title = field == kUpload ? uploadTitle_ : downloadTitle_;
    BrowseForFolderToEdit(this, GetFolderEdit(field), title.GetString(), errors, nullptr, nullptr);
    if (errors.GetCode() != 0)
        ReportMessage(kReportWarningTopic, errors);
}

void GlobalTFTPPageBase::BrowseLogFile()
{
    FileFilterList filters;
    filters.Add(VReportMessageParams(kTextLogFiles), "*.log");
    filters.Add(VReportMessageParams(kTextAllFiles), "*.*");
    VString name = Message(kTextLogFileName);
    BrowseForFileToEdit(GetLogFileEdit(), false, name.GetString(), logTitle_.GetString(), nullptr, "log",
                        kLogBrowseFlags, filters.ToFilterText().GetString(), this);
}

int32_t GlobalTFTPPageBase::StartOptionOf(bool startChecked, int item) const
{
    if (!startChecked)
        return kStartNever;
    // For items 0 and 1 the index is the option. With a stored 5, which has no item, the index is
    // -1 and 5 is returned, so confirming the page does not overwrite a value the form cannot
    // show.
    return item == 0 || item == 1 ? item : startOption_;
}

// Fields and configuration are set together, so a later StartOptionOf falls back on the value
// stored last. initial_ is left alone, because Changed needs the opening values even after several
// stores.
void GlobalTFTPPageBase::Store(int32_t startOption, const VString& upload, const VString& download, bool restrict,
                               uint16_t port, const VString& logFile)
{
    startChecked_ = startOption != kStartNever;
    startOption_ = startOption;
    upload_ = upload;
    download_ = download;
    restrict_ = restrict;
    port_ = port;
    logFile_ = logFile;
    config_.SetNumber(kStartOption, startOption_);
    config_.SetText(kUploadFolder, upload_.GetString());
    config_.SetText(kDownloadFolder, download_.GetString());
    config_.SetFlag(kRestrict, restrict_);
    config_.SetNumber(kPort, port_);
    config_.SetText(kLogFile, logFile_.GetString());
}

// Compares the configuration, not the fields, with the opening values: a port stored as 70 and
// then as 69 again counts as unchanged if it began as 69. The port is narrowed as in the
// constructor; without that, a stored 65605 would differ from the 69 in initial_ though nobody had
// touched it.
bool GlobalTFTPPageBase::Changed() const
{
    return config_.GetNumber(kStartOption) != initial_.startOption || config_.GetFlag(kRestrict) != initial_.restrict ||
           !(config_.GetText(kUploadFolder) == initial_.upload) ||
           !(config_.GetText(kDownloadFolder) == initial_.download) ||
           uint16_t(config_.GetNumber(kPort)) != initial_.port || !(config_.GetText(kLogFile) == initial_.logFile);
}

// A cancelled dialog stays silent even if the page had already stored something, and so does a
// page built with warnOnChange false.
void GlobalTFTPPageBase::WarnIfChanged(int result)
{
    if (result != QDialog::Accepted || !warnOnChange_ || !Changed())
        return;
    VReportMessageParams message(kMessageRestart);
    VReportMessageBoxNoParent(message, kWarningOk, nullptr);
}

GlobalTFTPPage::GlobalTFTPPage(GlobalConfig& config, bool warnOnChange) : GlobalTFTPPageBase(config, warnOnChange)
{
    BuildForm();
    for (const VString& text : startTexts_)
        startDirective_->addItem(Text(text));
    // QCheckBox::clicked is not emitted by setChecked, so the combo box is enabled or disabled by
    // hand here. When unchecked it still has its first item selected, as Qt does on adding to an
    // empty box; checking the box later and confirming therefore stores 0 unless another item is
    // picked.
    if (!startChecked_) {
        startsWhen_->setChecked(false);
        startDirective_->setEnabled(false);
    } else {
        startsWhen_->setChecked(true);
        // Index -1 clears the selection for a stored value other than 0 and 1, which StartOptionOf
        // then keeps.
        startDirective_->setCurrentIndex(startOption_ == 0 || startOption_ == 1 ? startOption_ : -1);
    }
    uploadEdit_->setText(Text(upload_));
    downloadEdit_->setText(Text(download_));
    useSessionIp_->setChecked(restrict_);
    portEdit_->setText(QString::number(port_));
    logEdit_->setText(Text(logFile_));
    connect(startsWhen_, &QCheckBox::clicked, this, &GlobalTFTPPage::OnStartTFTPServerWhen);
    connect(uploadBrowse_, &QToolButton::clicked, this, &GlobalTFTPPage::OnBrowseUpload);
    connect(downloadBrowse_, &QToolButton::clicked, this, &GlobalTFTPPage::OnBrowseDownload);
    connect(logBrowse_, &QToolButton::clicked, this, &GlobalTFTPPage::OnBrowseLogfile);
}

// This can run more than once, so watchingDialog_ limits the connection to one; a second would
// call OnDialogFinished twice and could repeat the warning. Without a dialog the flag stays false,
// and the next activation tries again.
bool GlobalTFTPPage::OnSetActive()
{
    // The warning is decided when the dialog closes; only a page that was
    // shown can have changed anything.
    if (!watchingDialog_) {
        if (VPropertyTreeDialog* dialog = GetDialog()) {
            connect(dialog, &QDialog::finished, this, &GlobalTFTPPage::OnDialogFinished);
            watchingDialog_ = true;
        }
    }
    return GlobalTFTPPageBase::OnSetActive();
}

void GlobalTFTPPage::OnStartTFTPServerWhen()
{
    startDirective_->setEnabled(startsWhen_->isChecked());
}

// The port is the one value checked here. It goes first, so a refused port returns false with
// fields and configuration untouched, not half stored.
bool GlobalTFTPPage::UpdateData()
{
    uint16_t port = 0;
    if (!ValidatePortEdit(portEdit_, port))
        return false;
    Store(StartOptionOf(startsWhen_->isChecked(), startDirective_->currentIndex()), LineEditText(uploadEdit_),
          LineEditText(downloadEdit_), useSessionIp_->isChecked(), port, LineEditText(logEdit_));
    return true;
}

void GlobalTFTPPage::BuildForm()
{
    setObjectName("GlobalTFTPPage");
    setWindowTitle(tr("TFTP Server:TFTP Server"));
    auto* page = new QGridLayout(this);
    page->setObjectName("gridLayout_3");
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(6);

    QGroupBox* service = FormGroup("Service", "groupBox", this);
    auto* serviceLayout = FormGroupLayout<QVBoxLayout>(service, "verticalLayout");
    startsWhen_ = TextWidget<QCheckBox>("&Start TFTP server when:", "pchkStartsWhen", service);
    startDirective_ = NamedWidget<QComboBox>("comboStartDirective", service);
    serviceLayout->addWidget(startsWhen_);
    serviceLayout->addWidget(startDirective_);
    page->addWidget(service, 0, 0);

    QGroupBox* folders = FormGroup("Local directories", "groupBox_2", this);
    auto* folderGrid = FormGroupLayout<QGridLayout>(folders, "gridLayout");
    uploadEdit_ = NamedWidget<QLineEdit>("peditUploadTo", folders);
    uploadBrowse_ = TextWidget<QToolButton>("...", "pbtnUploadTo", folders);
    downloadEdit_ = NamedWidget<QLineEdit>("peditDownloadFrom", folders);
    downloadBrowse_ = TextWidget<QToolButton>("...", "pbtnDownloadFrom", folders);
    folderGrid->addWidget(BuddyLabel("&Upload to:", "label", uploadEdit_, folders), 0, 0);
    folderGrid->addWidget(uploadEdit_, 0, 1);
    folderGrid->addWidget(uploadBrowse_, 0, 2);
    folderGrid->addWidget(BuddyLabel("&Download from:", "label_2", downloadEdit_, folders), 1, 0);
    folderGrid->addWidget(downloadEdit_, 1, 1);
    folderGrid->addWidget(downloadBrowse_, 1, 2);
    page->addWidget(folders, 1, 0);

    QGroupBox* security = FormGroup("Security", "groupBox_3", this);
    auto* securityLayout = FormGroupLayout<QVBoxLayout>(security, "verticalLayout_2");
    useSessionIp_ = TextWidget<QCheckBox>("&Only allow connections from IP addresses of open terminal sessions",
                                          "pchkUseSessionIP", security);
    securityLayout->addWidget(useSessionIp_);
    page->addWidget(security, 2, 0);

    QGroupBox* server = FormGroup("Tftp server", "pgrpTftpServer", this);
    auto* serverGrid = FormGroupLayout<QGridLayout>(server, "gridLayout_2");
    portEdit_ = NamedWidget<QLineEdit>("peditTftpServerPort", server);
    portEdit_->setMaximumWidth(80);
    logEdit_ = NamedWidget<QLineEdit>("peditTftpLogFile", server);
    logBrowse_ = TextWidget<QToolButton>("...", "pbtnBrowseTftpLogFile", server);
    serverGrid->addWidget(BuddyLabel("Listen &Port:", "plblTftpPort", portEdit_, server), 0, 0);
    serverGrid->addWidget(portEdit_, 0, 1);
    // Takes the spare width of the row, because the port field stops at 80 pixels. The log field
    // below spans columns 1 and 2 and so covers this space, which puts its button in column 3.
    serverGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    serverGrid->addWidget(BuddyLabel("&Log File:", "plblTftpLogFile", logEdit_, server), 1, 0);
    serverGrid->addWidget(logEdit_, 1, 1, 1, 2);
    serverGrid->addWidget(logBrowse_, 1, 3);
    page->addWidget(server, 3, 0);
    page->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);

    // Tab order runs from top to bottom. The count below comes from the array itself, so a new
    // widget needs just its entry here.
    QWidget* order[] = {startsWhen_,     startDirective_, uploadEdit_, uploadBrowse_, downloadEdit_,
                        downloadBrowse_, useSessionIp_,  portEdit_,   logEdit_,      logBrowse_};
    ChainTabOrder(order, sizeof order / sizeof order[0]);
}
