/*
 * Edits the advanced transfer options by passing them through the base class's fields, which are
 * loaded from the configuration at construction. UpdateData copies the widgets into those fields,
 * Validate checks them and names the control at fault, and Write stores them only if none is.
 * Validate shows its own warning, while the derived page turns the returned number into a widget
 * to focus. The log file chooser also works on the field, so its slot copies the edit into it
 * first and back afterwards.
 */
#include "options/global_options/transfer_advanced_page.h"

#include <unistd.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

#include "config/folder_utils.h"
#include "config/model/global_config.h"
#include "foundation/files/find_data.h"
#include "foundation/files/path_macros.h"
#include "foundation/reports/report_message.h"
#include "foundation/reports/report_router.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/dialogs/message_box.h"
#include "options/global_options/page_form.h"
#include "options/session_options/page_widgets.h"

namespace {

const int kReportWarningTopic = 101;
const unsigned kWarningOk = 0x30;
// Octal 7777 is 4095: the nine read, write and execute bits plus setuid, setgid and sticky. It is
// the limit handed to ParseOctalNumber.
const uint32_t kMaxPermissions = 07777;
const uint32_t kTitleLogFile = 0x613800A1u;
const uint32_t kMessageInvalidLogPath = 0x613800A2u;
const uint32_t kMessageLogFolderNotWritable = 0x613800A3u;
const uint32_t kMessageIllegalLogName = 0x613800A4u;
const uint32_t kTextAllFiles = 0x61380078u;
const char kIllegalNameCharacters[] = "\\/:*?\"<>|";
// As the message lists them: the vertical bar is refused all the same.
const char kIllegalNameList[] = "\n\n\t\\ / : *? \" < >";

void ShowWarning(VReportMessageParams& message) { VReportMessageBoxNoParent(message, kWarningOk, nullptr); }

// An empty text is valid, so a permission can be left unset. The parsed number is dropped, since
// the text itself is what gets stored. On failure the warning is shown here, and the caller only
// has to name the control.
bool PermissionsValid(const VString& text)
{
    if (text.IsEmpty())
        return true;
    uint32_t value = 0;
    VReportMessageParams errors;
    if (ParseOctalNumber(text, kMaxPermissions, value, errors))
        return true;
    ShowWarning(errors);
    return false;
}

// 0 when the file can be written there.
uint32_t LogFileProblem(const VString& text)
{
    // Expansion errors are not reported from here; the checks below judge whatever path comes out.
    // The expanded form stays local, so the field keeps its macros.
    VReportMessageParams ignored;
    VString expanded = ExpandPathMacros(text, ignored, nullptr, nullptr, nullptr, 0);
    VString folder, file;
    // A path that names a folder but no file is refused too, since the log needs a file name.
    if (!ResolvePathToFolderAndFile(expanded, folder, file) || file.IsEmpty())
        return kMessageInvalidLogPath;
    VString existing, rest;
    // A folder this user cannot write is no better than none.
    if (!FindExistingFolder(folder.GetString(), existing, rest) || access(existing.GetString(), W_OK) != 0)
        return kMessageLogFolderNotWritable;
    // A name such as "a|b.log" in a writable folder gets this far and is refused for its bar.
    if (strpbrk(file.GetString(), kIllegalNameCharacters) != nullptr)
        return kMessageIllegalLogName;
    return 0;
}

}  // namespace

GlobalAdvancedOptionsPageBase::GlobalAdvancedOptionsPageBase(GlobalConfig& config)
    : recycleBin_(config.GetFlag("Move Files To Recycle Bin")),
      logFile_(config.GetText("Log File")),
      logEnabled_(config.GetFlag("Enable Log File")),
      keepAlive_(config.GetFlag("Keep Alive")),
      neverUseCache_(config.GetFlag("Never Use Cached File for Remote Editing")),
      suspendQueue_(config.GetFlag("Suspend Queued Transfers")),
      filePermissions_(config.GetText("File Permissions")),
      directoryPermissions_(config.GetText("Directory Permissions")),
      config_(config)
{
}

// Stops at the first problem, so the user sees one warning at a time, and returns the control it
// belongs to. The log path is checked only while logging is on: with it off, an unusable path
// passes and is stored as typed.
int GlobalAdvancedOptionsPageBase::Validate()
{
    if (!PermissionsValid(filePermissions_))
        return kFilePermissionsControl;
    if (!PermissionsValid(directoryPermissions_))
        return kDirectoryPermissionsControl;
    if (logEnabled_) {
        if (uint32_t problem = LogFileProblem(logFile_)) {
            // The list's line breaks and tab are the text's own, which an
            // argument would not keep.
            QString text = QString::fromStdString(GetMessageText(problem));
            // A text without %1 passes through unchanged, so the same code serves all three log
            // problems.
            text.replace(QLatin1String("%1"), QLatin1String(kIllegalNameList));
            VMessageBoxQt(nullptr, text, kWarningOk, QString(), problem);
            return kLogFileControl;
        }
    }
    return kNoControl;
}

// Does no checking of its own: call it only after Validate has returned kNoControl. The log path
// is written unexpanded, so macros in it are worked out anew at each use.
void GlobalAdvancedOptionsPageBase::Write()
{
    config_.SetFlag("Move Files To Recycle Bin", recycleBin_);
    config_.SetFlag("Keep Alive", keepAlive_);
    config_.SetFlag("Never Use Cached File for Remote Editing", neverUseCache_);
    config_.SetFlag("Enable Log File", logEnabled_);
    config_.SetText("Log File", logFile_.GetString());
    config_.SetText("File Permissions", filePermissions_.GetString());
    config_.SetText("Directory Permissions", directoryPermissions_.GetString());
    config_.SetFlag("Suspend Queued Transfers", suspendQueue_);
}

// Returns true only when logFile_ has been replaced. The dialog needs a real path, so macros are
// expanded first; if that fails, the error is reported and no dialog opens.
bool GlobalAdvancedOptionsPageBase::BrowseLogFile()
{
    VReportMessageParams errors;
    VString expanded = ExpandPathMacros(logFile_, errors, nullptr, nullptr, nullptr, 0);
    if (errors.GetCode() != 0) {
        ReportMessage(kReportWarningTopic, errors);
        return false;
    }
    VReportMessageParams description(kTextAllFiles);
    description.AddArgument("*.*");
    // Trailing line breaks of the message text would end up inside the filter's label, so they are
    // removed. With the text "All Files (%1)" the result is "All Files (*.*)|*.*||": label,
    // pattern and end of list.
    std::string filter = description.GetText();
    while (!filter.empty() && (filter.back() == '\n' || filter.back() == '\r'))
        filter.pop_back();
    filter += "|*.*||";
    std::string title = OneLineMessage(kTitleLogFile);
    VFileDialog dialog(false, nullptr, title.c_str(), nullptr, nullptr, expanded.GetString(), 0, filter.c_str(),
                       nullptr);
    dialog.SetInitialDirectory(config_.GetText("Download Directory").GetString());
    if (dialog.DoModal() != 1)
        return false;
    // The chosen path takes the place of the typed one, macros included. After a cancel the field
    // still holds the unexpanded text.
    logFile_ = dialog.GetPathName();
    return true;
}

// The widgets must exist before they are filled. The signals are connected after the boxes are
// set, so loading does not run OnEnableLogFile; that is why the log controls are enabled or
// disabled by a direct call.
GlobalAdvancedOptionsPage::GlobalAdvancedOptionsPage(GlobalConfig& config) : GlobalAdvancedOptionsPageBase(config)
{
    BuildForm();
    EnableLogFileControls(logEnabled_);
    recycleBinBox_->setChecked(recycleBin_);
    keepAliveBox_->setChecked(keepAlive_);
    neverUseCacheBox_->setChecked(neverUseCache_);
    enableLogBox_->setChecked(logEnabled_);
    suspendQueueBox_->setChecked(suspendQueue_);
    logFileEdit_->setText(QString::fromUtf8(logFile_.GetString()));
    filePermissionsEdit_->setText(QString::fromUtf8(filePermissions_.GetString()));
    directoryPermissionsEdit_->setText(QString::fromUtf8(directoryPermissions_.GetString()));
    // Follows the box's state, however it was set.
    connect(enableLogBox_, &QCheckBox::toggled, this, &GlobalAdvancedOptionsPage::OnEnableLogFile);
    connect(logFileBrowse_, &QToolButton::clicked, this, &GlobalAdvancedOptionsPage::OnLogFileBrowse);
}

void GlobalAdvancedOptionsPage::BuildForm()
{
    setObjectName("GlobalAdvancedOptionsPage");
    // The third part keeps its tree state apart from the other "Advanced" pages.
    setWindowTitle(tr("Advanced:Advanced:Options"));
    QVBoxLayout* page = PageLayout(this);

    QGroupBox* options = FormGroup("&Options", "pgrpOptions", this);
    auto* optionsLayout = FormGroupLayout<QVBoxLayout>(options);
    recycleBinBox_ = TextWidget<QCheckBox>("&Move deleted local files to the Recycle Bin",
                                           "pchkMoveFilesToRecycleBin", options);
    keepAliveBox_ = TextWidget<QCheckBox>("&Keep connections alive", "pchkKeepAlive", options);
    neverUseCacheBox_ =
        TextWidget<QCheckBox>("&Never use cached file for remote editing", "pchkNeverUseCache", options);
    for (QCheckBox* box : {recycleBinBox_, keepAliveBox_, neverUseCacheBox_})
        optionsLayout->addWidget(box);
    page->addWidget(options);

    QGroupBox* log = FormGroup("Lo&g", "pgrpLog", this);
    auto* logLayout = FormGroupLayout<QGridLayout>(log);
    enableLogBox_ = TextWidget<QCheckBox>("&Enable log output to file", "pchkEnableLogFile", log);
    logFileEdit_ = NamedWidget<QLineEdit>("peditLogFile", log);
    logFileBrowse_ = NamedWidget<QToolButton>("pbtnLogFileBrowse", log);
    logFileBrowse_->setText("...");
    logLayout->addWidget(enableLogBox_, 0, 0, 1, 3);
    logLayout->addWidget(BuddyLabel("Log &filename:", "plabelLogFile", logFileEdit_, log), 1, 0);
    logLayout->addWidget(logFileEdit_, 1, 1);
    logLayout->addWidget(logFileBrowse_, 1, 2);
    page->addWidget(log);

    QGroupBox* permissions = FormGroup("Permi&ssions", "pgrpPermissions", this);
    auto* permissionsLayout = FormGroupLayout<QGridLayout>(permissions);
    filePermissionsEdit_ = NamedWidget<QLineEdit>("peditFilePermissions", permissions);
    directoryPermissionsEdit_ = NamedWidget<QLineEdit>("peditDirectoryPermissions", permissions);
    permissionsLayout->addWidget(BuddyLabel("File &permissions:", "", filePermissionsEdit_, permissions), 0, 0);
    permissionsLayout->addWidget(filePermissionsEdit_, 0, 1);
    permissionsLayout->addWidget(
        BuddyLabel("&Directory permissions:", "", directoryPermissionsEdit_, permissions), 1, 0);
    permissionsLayout->addWidget(directoryPermissionsEdit_, 1, 1);
    page->addWidget(permissions);

    QGroupBox* queue = FormGroup("Transfer &queue", "pgrpTransferQueue", this);
    suspendQueueBox_ = TextWidget<QCheckBox>("Suspend &transfer of queued items", "pchkSuspendQueueTransfer", queue);
    FormGroupLayout<QVBoxLayout>(queue)->addWidget(suspendQueueBox_);
    page->addWidget(queue);
    page->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // The order follows the groups from top to bottom. A widget added to the form needs an entry
    // here to take its place in the chain.
    QWidget* order[] = {recycleBinBox_, keepAliveBox_,        neverUseCacheBox_,        enableLogBox_, logFileEdit_,
                        logFileBrowse_, filePermissionsEdit_, directoryPermissionsEdit_, suspendQueueBox_};
    ChainTabOrder(order, sizeof order / sizeof order[0]);
}

// Disabling keeps the text, so a log path survives switching the log off and is still stored by
// UpdateData.
void GlobalAdvancedOptionsPage::EnableLogFileControls(bool enable)
{
    logFileEdit_->setEnabled(enable);
    logFileBrowse_->setEnabled(enable);
}

void GlobalAdvancedOptionsPage::OnEnableLogFile(bool checked)
{
    logEnabled_ = checked;
    EnableLogFileControls(checked);
}

// The edit may have changed since logFile_ was last set, so its text is taken first and the
// chooser starts from what the user sees. If nothing is picked, the edit is left alone.
void GlobalAdvancedOptionsPage::OnLogFileBrowse()
{
    logFile_ = LineEditText(logFileEdit_);
    if (BrowseLogFile())
        logFileEdit_->setText(QString::fromUtf8(logFile_.GetString()));
}

// Validate and Write see only the fields, so every widget is copied before either runs. After a
// failed check the fields hold the refused values, but the configuration is unchanged, and the
// next call copies the widgets afresh.
bool GlobalAdvancedOptionsPage::UpdateData()
{
    recycleBin_ = recycleBinBox_->isChecked();
    keepAlive_ = keepAliveBox_->isChecked();
    neverUseCache_ = neverUseCacheBox_->isChecked();
    logEnabled_ = enableLogBox_->isChecked();
    suspendQueue_ = suspendQueueBox_->isChecked();
    logFile_ = LineEditText(logFileEdit_);
    filePermissions_ = LineEditText(filePermissionsEdit_);
    directoryPermissions_ = LineEditText(directoryPermissionsEdit_);
    QLineEdit* failed = nullptr;
    switch (Validate()) {
    case kFilePermissionsControl: failed = filePermissionsEdit_; break;
    case kDirectoryPermissionsControl: failed = directoryPermissionsEdit_; break;
    case kLogFileControl: failed = logFileEdit_; break;
    default: break;
    }
    if (failed) {
        // The warning has been shown by now. Selecting the whole text lets the user type straight
        // over the refused value.
        failed->setFocus(Qt::OtherFocusReason);
        failed->selectAll();
        return false;
    }
    Write();
    return true;
}
