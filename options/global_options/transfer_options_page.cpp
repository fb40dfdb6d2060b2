#include "options/global_options/transfer_options_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <string>

#include "config/model/global_config.h"
#include "foundation/reports/report_message.h"
#include "foundation/reports/report_router.h"
#include "widgets/choosers/browse.h"
#include "options/global_options/page_form.h"
#include "options/helpers/folder_validation.h"
#include "options/session_options/page_widgets.h"

namespace {

const int kReportWarningTopic = 101;
const uint32_t kBrowseTitles[] = {0x61380081u, 0x61380082u, 0x61380084u};
const char* const kFolderOptions[] = {"Initial Local Folder", "Default Download Directory", "Cache Directory"};

}  // namespace

GlobalOptionsPageBase::GlobalOptionsPageBase(GlobalConfig& config)
    : config_(config),
      anonymousPassword_(config.GetText("Anonymous Password")),
      disableHierarchy_(config.GetFlag("Disable Directory Tree Detection")),
      verifyStatus_(config.GetFlag("Verify Retrieve File Status")),
      resolveLinks_(config.GetFlag("Resolve Symbolic Links")),
      bandwidthLimit_(uint32_t(config.GetNumber("Bandwidth Limit"))),
      parallelTransfers_(config.GetNumber("Maximum Parallel Transfers"))
{
    for (int i = 0; i < kFolderCount; ++i)
        folders_[i] = accepted_[i] = config.GetText(kFolderOptions[i]);
}

void GlobalOptionsPageBase::InitParallelTransfers()
{
    SetParallelTransfersRange(1, INT_MAX);
    SetParallelTransfers(parallelTransfers_);
}

void GlobalOptionsPageBase::BrowseFolder(Folder folder)
{
    VReportMessageParams errors;
    std::string title = OneLineMessage(kBrowseTitles[folder]);
    BrowseForFolderToEdit(this, GetFolderEdit(folder), title.c_str(), errors, nullptr, nullptr);
    if (errors.GetCode() != 0)
        ReportMessage(kReportWarningTopic, errors);
}

bool GlobalOptionsPageBase::CheckFolders()
{
    for (int i = 0; i < kFolderCount; ++i) {
        if (folders_[i] == accepted_[i])
            continue;
        QLineEdit* edit = GetFolderEdit(Folder(i));
        if (!ValidateFolderEdit(this, nullptr, edit))
            return false;
        folders_[i] = accepted_[i] = LineEditText(edit);
    }
    return true;
}

void GlobalOptionsPageBase::Write()
{
    for (int i = 0; i < kFolderCount; ++i)
        config_.SetText(kFolderOptions[i], folders_[i].GetString());
    config_.SetText("Anonymous Password", anonymousPassword_.GetString());
    config_.SetFlag("Disable Directory Tree Detection", disableHierarchy_);
    config_.SetFlag("Verify Retrieve File Status", verifyStatus_);
    config_.SetFlag("Resolve Symbolic Links", resolveLinks_);
    config_.SetNumber("Bandwidth Limit", int32_t(bandwidthLimit_));
    config_.SetNumber("Maximum Parallel Transfers", parallelTransfers_);
}

GlobalOptionsPage::GlobalOptionsPage(GlobalConfig& config) : GlobalOptionsPageBase(config)
{
    BuildForm();
    for (int i = 0; i < kFolderCount; ++i)
        folderEdits_[i]->setText(QString::fromUtf8(folders_[i].GetString()));
    anonymousEdit_->setText(QString::fromUtf8(anonymousPassword_.GetString()));
    disableHierarchyBox_->setChecked(disableHierarchy_);
    verifyStatusBox_->setChecked(verifyStatus_);
    resolveLinksBox_->setChecked(resolveLinks_);
    bandwidthLimitEdit_->setText(QString::number(bandwidthLimit_));
    InitParallelTransfers();
    bandwidthLimitEdit_->setValidator(new QIntValidator(0, INT_MAX, bandwidthLimitEdit_));
    connect(browse_[kLocalFolder], &QToolButton::clicked, this, &GlobalOptionsPage::OnLocalFolderBrowse);
    connect(browse_[kDownloadDirectory], &QToolButton::clicked, this, &GlobalOptionsPage::OnDownloadDirectoryBrowse);
    connect(browse_[kCacheDirectory], &QToolButton::clicked, this, &GlobalOptionsPage::OnCacheDirectoryBrowse);
}

void GlobalOptionsPage::BuildForm()
{
    setObjectName("GlobalOptionsPage");
    setWindowTitle(tr("Options:Options"));
    QVBoxLayout* page = PageLayout(this);

    QGroupBox* locals = FormGroup("&Local directories", "pgrpLocalDirectories", this);
    auto* grid = FormGroupLayout<QGridLayout>(locals);
    const char* const labels[] = {"Local &window:", "&Download directory:", "&Cache directory:"};
    const char* const edits[] = {"peditInitialFolder", "peditDownloadDirectory", "peditCacheDirectory"};
    const char* const buttons[] = {"pbtnLocalFolder", "pbtnDownloadDirectory", "pbtnCacheDirectory"};
    for (int i = 0; i < kFolderCount; ++i) {
        folderEdits_[i] = NamedWidget<QLineEdit>(edits[i], locals);
        browse_[i] = NamedWidget<QToolButton>(buttons[i], locals);
        browse_[i]->setText("...");
        grid->addWidget(BuddyLabel(labels[i], "", folderEdits_[i], locals), i, 0);
        grid->addWidget(folderEdits_[i], i, 1);
        grid->addWidget(browse_[i], i, 2);
    }
    page->addWidget(locals);

    QGroupBox* anonymous = FormGroup("&Anonymous login", "pgrpAnonymousLogin", this);
    auto* anonymousLayout = FormGroupLayout<QGridLayout>(anonymous);
    // Public by nature: shown as typed.
    anonymousEdit_ = NamedWidget<QLineEdit>("peditAnonymousPassword", anonymous);
    anonymousLayout->addWidget(BuddyLabel("&Password:", "", anonymousEdit_, anonymous), 0, 0);
    anonymousLayout->addWidget(anonymousEdit_, 0, 1);
    page->addWidget(anonymous);

    QGroupBox* tree = FormGroup("Directory tree optio&ns", "pgrpDirectoryTreeOptions", this);
    disableHierarchyBox_ = TextWidget<QCheckBox>("Disable directory tre&e detection", "pchkDisableHierarchy", tree);
    FormGroupLayout<QVBoxLayout>(tree)->addWidget(disableHierarchyBox_);
    page->addWidget(tree);

    QGroupBox* transfers = FormGroup("Transfer &options", "pgrpTransferOptions", this);
    auto* transfersLayout = FormGroupLayout<QGridLayout>(transfers);
    verifyStatusBox_ = TextWidget<QCheckBox>("&Verify file status on retrieve", "pchkVerifyFileStatus", transfers);
    parallelTransfersBox_ = NamedWidget<QSpinBox>("pspinMaximumParallelTransfers", transfers);
    bandwidthLimitEdit_ = NamedWidget<QLineEdit>("peditBandwidthLimit", transfers);
    transfersLayout->addWidget(verifyStatusBox_, 0, 0, 1, 3);
    transfersLayout->addWidget(
        BuddyLabel("&Maximum number of parallel transfers:", "", parallelTransfersBox_, transfers), 1, 0);
    transfersLayout->addWidget(parallelTransfersBox_, 1, 1);
    auto* bandwidth = new QHBoxLayout();
    bandwidth->addWidget(BuddyLabel("&Bandwidth limit:", "", bandwidthLimitEdit_, transfers));
    bandwidth->addWidget(bandwidthLimitEdit_);
    bandwidth->addWidget(new QLabel(tr("KB/second (0 is unlimited)"), transfers));
    bandwidth->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    transfersLayout->addLayout(bandwidth, 2, 0, 1, 3);
    page->addWidget(transfers);

    QGroupBox* listing = FormGroup("Directory listin&g options", "pgrpDirectoryListingOptions", this);
    resolveLinksBox_ = TextWidget<QCheckBox>("Resolve &symbolic links", "pchkResolveSymbolicLinks", listing);
    FormGroupLayout<QVBoxLayout>(listing)->addWidget(resolveLinksBox_);
    page->addWidget(listing);
    page->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QWidget* order[] = {folderEdits_[0],      browse_[0],           folderEdits_[1],  browse_[1],
                        folderEdits_[2],      browse_[2],           anonymousEdit_, disableHierarchyBox_,
                        verifyStatusBox_,     parallelTransfersBox_, bandwidthLimitEdit_, resolveLinksBox_};
    ChainTabOrder(order, sizeof order / sizeof order[0]);
}

void GlobalOptionsPage::SetParallelTransfersRange(int32_t minimum, int32_t maximum)
{
    parallelTransfersBox_->setRange(minimum, maximum);
}

void GlobalOptionsPage::SetParallelTransfers(int32_t value) { parallelTransfersBox_->setValue(value); }

bool GlobalOptionsPage::UpdateData()
{
    for (int i = 0; i < kFolderCount; ++i)
        folders_[i] = LineEditText(folderEdits_[i]);
    anonymousPassword_ = LineEditText(anonymousEdit_);
    disableHierarchy_ = disableHierarchyBox_->isChecked();
    verifyStatus_ = verifyStatusBox_->isChecked();
    resolveLinks_ = resolveLinksBox_->isChecked();
    bool number = false;
    bandwidthLimit_ = bandwidthLimitEdit_->text().toUInt(&number);
    if (!number)
        bandwidthLimit_ = 0;
    parallelTransfers_ = parallelTransfersBox_->value();
    if (!CheckFolders())
        return false;
    Write();
    return true;
}
