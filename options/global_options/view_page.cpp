#include "options/global_options/view_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include "config/model/global_config.h"
#include "options/global_options/page_form.h"
#include "options/session_options/page_widgets.h"

namespace {

const int16_t kMinimumLogLines = 50;
const int16_t kMaximumLogLines = 32500;
// By stored index; the same in both lists.
const char* const kNumberStyles[] = {"Plain", "Punctuated", "Abbreviated", "KB"};

}  // namespace

GlobalViewPageBase::GlobalViewPageBase(GlobalConfig& config)
    : hideDotFiles_(config.GetFlag("Hide Dot Files")),
      hideHiddenFiles_(config.GetFlag("Hide Hidden Files")),
      explorerFilenames_(config.GetFlag("Display Explorer Filenames")),
      logBufferSize_(config.GetNumber("Log Buffer Size")),
      attributesColumn_(config.GetFlag("Display Attributes Column")),
      localTimeForRemoteFiles_(config.GetFlag("Display Local Time for Remote Files")),
      folderTree_(config.GetFlag("Display Folder Tree")),
      logView_(config.GetFlag("Display Log")),
      sessionWindowAttributes_(config.GetFlag("Save Session Window Attributes")),
      localWindowBottomRight_(config.GetFlag("Local Window on Bottom or Right")),
      config_(config),
      listViewNumberStyle_(config.GetNumber("List View Number Style")),
      transferNumberStyle_(config.GetNumber("Transfer View Number Style"))
{
}

void GlobalViewPageBase::InitControls()
{
    SetLogBufferSizeRange(kMinimumLogLines, kMaximumLogLines);
    SetLogBufferSize(logBufferSize_);
    ClearListViewNumberStyles();
    for (const char* style : kNumberStyles)
        AddListViewNumberStyle(QString::fromLatin1(style));
    ClearTransferNumberStyles();
    for (const char* style : kNumberStyles)
        AddTransferNumberStyle(QString::fromLatin1(style));
    SelectListViewNumberStyle(listViewNumberStyle_);
    SelectTransferNumberStyle(transferNumberStyle_);
}

void GlobalViewPageBase::Write()
{
    config_.SetFlag("Hide Dot Files", hideDotFiles_);
    config_.SetFlag("Hide Hidden Files", hideHiddenFiles_);
    config_.SetFlag("Display Explorer Filenames", explorerFilenames_);
    config_.SetFlag("Display Attributes Column", attributesColumn_);
    config_.SetFlag("Display Local Time for Remote Files", localTimeForRemoteFiles_);
    config_.SetFlag("Display Folder Tree", folderTree_);
    config_.SetFlag("Display Log", logView_);
    config_.SetFlag("Save Session Window Attributes", sessionWindowAttributes_);
    config_.SetFlag("Local Window on Bottom or Right", localWindowBottomRight_);
    config_.SetNumber("Log Buffer Size", logBufferSize_);
    config_.SetNumber("List View Number Style", GetSelectedListViewNumberStyle());
    config_.SetNumber("Transfer View Number Style", GetSelectedTransferNumberStyle());
}

GlobalViewPage::GlobalViewPage(GlobalConfig& config) : GlobalViewPageBase(config)
{
    BuildForm();
    attributesColumnBox_->setChecked(attributesColumn_);
    folderTreeBox_->setChecked(folderTree_);
    explorerFilenamesBox_->setChecked(explorerFilenames_);
    hideHiddenFilesBox_->setChecked(hideHiddenFiles_);
    localWindowBottomRightBox_->setChecked(localWindowBottomRight_);
    hideDotFilesBox_->setChecked(hideDotFiles_);
    localTimeBox_->setChecked(localTimeForRemoteFiles_);
    logViewBox_->setChecked(logView_);
    sessionPositionBox_->setChecked(sessionWindowAttributes_);
    InitControls();
}

void GlobalViewPage::BuildForm()
{
    setObjectName("GlobalViewPage");
    setWindowTitle(tr("View:View"));
    QVBoxLayout* page = PageLayout(this);

    QGroupBox* general = FormGroup("&General", "pgrpGeneral", this);
    auto* generalGrid = FormGroupLayout<QGridLayout>(general);
    attributesColumnBox_ =
        TextWidget<QCheckBox>("Show file &attributes in details view", "pchkShowFileAttributes", general);
    folderTreeBox_ = TextWidget<QCheckBox>("Display the folder tre&e", "pchkDisplayFolderTree", general);
    listViewStyleCombo_ = NamedWidget<QComboBox>("pcomboListViewNumberStyle", general);
    generalGrid->addWidget(attributesColumnBox_, 0, 0, 1, 3);
    generalGrid->addWidget(folderTreeBox_, 1, 0, 1, 3);
    generalGrid->addWidget(BuddyLabel("&Number style:", "", listViewStyleCombo_, general), 2, 0);
    generalGrid->addWidget(listViewStyleCombo_, 2, 1);
    generalGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 2);
    page->addWidget(general);

    QGroupBox* local = FormGroup("&Local window", "pgrpLocalWindow", this);
    auto* localLayout = FormGroupLayout<QVBoxLayout>(local);
    explorerFilenamesBox_ = TextWidget<QCheckBox>("Display &filenames using Explorer attributes",
                                                  "pchkDisplayExplorerFilenames", local);
    hideHiddenFilesBox_ =
        TextWidget<QCheckBox>("Do not show &hidden or system files", "pchkHideHiddenFiles", local);
    localWindowBottomRightBox_ = TextWidget<QCheckBox>(
        "&Position on bottom/right when tabbed horizontally/vertically", "pchkLocalWindowBottomRight", local);
    for (QCheckBox* box : {explorerFilenamesBox_, hideHiddenFilesBox_, localWindowBottomRightBox_})
        localLayout->addWidget(box);
    page->addWidget(local);

    QGroupBox* remote = FormGroup("&Remote window", "pgrpRemoteWindow", this);
    auto* remoteGrid = FormGroupLayout<QGridLayout>(remote);
    hideDotFilesBox_ = TextWidget<QCheckBox>("Do not show &dot files", "pchkHideDotFiles", remote);
    localTimeBox_ = TextWidget<QCheckBox>("Display file times in local time &zone",
                                          "pchkDisplayLocalTimeForRemoteFiles", remote);
    logViewBox_ = TextWidget<QCheckBox>("Display the log &view", "pchkDisplayLogView", remote);
    sessionPositionBox_ = TextWidget<QCheckBox>("Save session &window position", "pchkUseSessionPosition", remote);
    lineCountBox_ = NamedWidget<QSpinBox>("pspinLineCount", remote);
    int row = 0;
    for (QCheckBox* box : {hideDotFilesBox_, localTimeBox_, logViewBox_, sessionPositionBox_})
        remoteGrid->addWidget(box, row++, 0, 1, 3);
    remoteGrid->addWidget(BuddyLabel("Log window &buffer size:", "", lineCountBox_, remote), row, 0);
    remoteGrid->addWidget(lineCountBox_, row, 1);
    remoteGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 2);
    page->addWidget(remote);

    QGroupBox* transfer = FormGroup("&Transfer window", "pgrpTransferWindow", this);
    auto* transferLayout = FormGroupLayout<QHBoxLayout>(transfer);
    transferStyleCombo_ = NamedWidget<QComboBox>("pcomboTransferNumberStyle", transfer);
    transferLayout->addWidget(BuddyLabel("Number &style:", "", transferStyleCombo_, transfer));
    transferLayout->addWidget(transferStyleCombo_);
    transferLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    page->addWidget(transfer);
    page->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QWidget* order[] = {attributesColumnBox_, folderTreeBox_,   listViewStyleCombo_, explorerFilenamesBox_,
                        hideHiddenFilesBox_,  localWindowBottomRightBox_, hideDotFilesBox_, localTimeBox_,
                        logViewBox_,          sessionPositionBox_, lineCountBox_,     transferStyleCombo_};
    ChainTabOrder(order, sizeof order / sizeof order[0]);
}

void GlobalViewPage::SetLogBufferSizeRange(int16_t minimum, int16_t maximum)
{
    lineCountBox_->setRange(minimum, maximum);
}

void GlobalViewPage::SetLogBufferSize(int32_t value) { lineCountBox_->setValue(value); }
void GlobalViewPage::ClearListViewNumberStyles() { listViewStyleCombo_->clear(); }

int GlobalViewPage::AddListViewNumberStyle(const QString& text)
{
    listViewStyleCombo_->addItem(text);
    return listViewStyleCombo_->count() - 1;
}

void GlobalViewPage::ClearTransferNumberStyles() { transferStyleCombo_->clear(); }

int GlobalViewPage::AddTransferNumberStyle(const QString& text)
{
    transferStyleCombo_->addItem(text);
    return transferStyleCombo_->count() - 1;
}

int GlobalViewPage::GetSelectedListViewNumberStyle() { return listViewStyleCombo_->currentIndex(); }
void GlobalViewPage::SelectListViewNumberStyle(int index) { listViewStyleCombo_->setCurrentIndex(index); }
int GlobalViewPage::GetSelectedTransferNumberStyle() { return transferStyleCombo_->currentIndex(); }
void GlobalViewPage::SelectTransferNumberStyle(int index) { transferStyleCombo_->setCurrentIndex(index); }

bool GlobalViewPage::UpdateData()
{
    attributesColumn_ = attributesColumnBox_->isChecked();
    folderTree_ = folderTreeBox_->isChecked();
    explorerFilenames_ = explorerFilenamesBox_->isChecked();
    hideHiddenFiles_ = hideHiddenFilesBox_->isChecked();
    localWindowBottomRight_ = localWindowBottomRightBox_->isChecked();
    hideDotFiles_ = hideDotFilesBox_->isChecked();
    localTimeForRemoteFiles_ = localTimeBox_->isChecked();
    logView_ = logViewBox_->isChecked();
    sessionWindowAttributes_ = sessionPositionBox_->isChecked();
    logBufferSize_ = lineCountBox_->value();
    Write();
    return true;
}
