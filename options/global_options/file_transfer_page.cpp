/*
 * Copies the file-transfer options into members, shows them in the page's controls and writes them
 * back. The base class translates between stored values and list positions and reaches the
 * controls through virtual calls, which the page class implements with Qt widgets. Fill therefore
 * has to run from the page's constructor, after BuildForm. On saving, UpdateData first moves check
 * boxes and numbers into the members; Write then stores those and asks the three combo boxes
 * directly.
 */
#include "options/global_options/file_transfer_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include "config/model/global_config.h"
#include "options/global_options/page_form.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kTextAscii = 0x613800A7u;
const uint32_t kTextBinary = 0x613800A8u;
const uint32_t kTextPromptForType = 0x613800AAu;
// A text's position in this table, as in the upload table, is the value stored for it: the third
// entry is 2. Reordering would change the meaning of saved settings, and the counts below must
// match the table lengths.
const uint32_t kExistingFileTexts[] = {0x613800B0u, 0x613800B1u, 0x613800B2u, 0x613800B3u};
const uint32_t kUploadTexts[] = {0x613800B4u, 0x613800B5u, 0x613800B6u};
const int kExistingFileCount = 4;
const int kUploadCount = 3;

// A stored value outside the list shows no entry; it stays unless one is picked.
int ListIndex(int32_t stored, int count) { return stored >= 0 && stored < count ? stored : -1; }
// Partner of ListIndex. A stored 7 in a list of 4 gives index -1 and a blank box; if it is still
// blank on saving, Picked(-1, 7) returns 7. Picking the second entry gives 1 instead.
int32_t Picked(int index, int32_t stored) { return index >= 0 ? index : stored; }

}  // namespace

// The two action values are kept as read, even when they lie outside their lists, because Write
// falls back on them if no entry is selected.
GlobalFileTransferPageBase::GlobalFileTransferPageBase(GlobalConfig& config)
    : config_(config),
      promptToResume_(config.GetFlag("Prompt to Resume on Connect")),
      closeOnDisconnect_(config.GetFlag("Close on Disconnect")),
      retryAttempts_(config.GetRetryAttempts()),
      retryDelay_(config.GetRetryDelay()),
      restoreSessionDirectory_(config.GetFlag("Restore Session Directory")),
      uploadOnModify_(config.GetFlag("Remote Edit Upload On Modify V2")),
      transferType_(config.GetTransferType()),
      existingFileAction_(config.GetNumber("Overwrite Action")),
      uploadAction_(config.GetNumber("Remote Edit Upload Action")),
      typeForAllFiles_(config.GetFlag("Use Default Transfer Type For All Files"))
{
}

// Each list is cleared before it is filled, so running this again would not double the entries.
// The check boxes are not handled here; the page's constructor sets them.
void GlobalFileTransferPageBase::Fill()
{
    ClearTransferTypes();
    // The index of each entry is remembered, so Write can recognise the choice without assuming
    // positions.
    asciiItem_ = AddTransferType(OneLineMessage(kTextAscii).c_str());
    binaryItem_ = AddTransferType(OneLineMessage(kTextBinary).c_str());
    promptItem_ = AddTransferType(OneLineMessage(kTextPromptForType).c_str());
    // A type that is neither ASCII nor binary shows as the third entry, which Write stores as
    // kTransferAutomatic.
    SelectTransferType(transferType_ == kTransferAscii    ? asciiItem_
                       : transferType_ == kTransferBinary ? binaryItem_
                                                          : promptItem_);
    ClearExistingFileActions();
    for (uint32_t code : kExistingFileTexts)
        AddExistingFileAction(OneLineMessage(code).c_str());
    SelectExistingFileAction(ListIndex(existingFileAction_, kExistingFileCount));
    // The range must precede the value, because a QSpinBox clamps and its default range ends at
    // 99: a stored 500 would arrive as 99. Values beyond the new limits are clamped too, a delay
    // of 40000 to 32400, and UpdateData then stores the clamped number.
    SetRetryAttemptsRange(0, 32000);
    SetRetryAttempts(retryAttempts_);
    SetRetryDelayRange(0, 32400);
    SetRetryDelay(retryDelay_);
    ClearRemoteEditUploadActions();
    for (uint32_t code : kUploadTexts)
        AddRemoteEditUploadAction(OneLineMessage(code).c_str());
    SelectRemoteEditUploadAction(ListIndex(uploadAction_, kUploadCount));
}

void GlobalFileTransferPageBase::Write()
{
    // Compared with the indexes Fill remembered, so Fill must have run before.
    int type = GetSelectedTransferType();
    config_.SetTransferType(type == asciiItem_ ? kTransferAscii : type == binaryItem_ ? kTransferBinary
                                                                                      : kTransferAutomatic);
    config_.SetNumber("Overwrite Action", Picked(GetSelectedExistingFileAction(), existingFileAction_));
    // The flags and the retry numbers come from members, not from the controls; unless UpdateData
    // has refreshed them, the values read at construction would be stored again.
    config_.SetFlag("Prompt to Resume on Connect", promptToResume_);
    config_.SetFlag("Close on Disconnect", closeOnDisconnect_);
    config_.SetFlag("Restore Session Directory", restoreSessionDirectory_);
    config_.SetRetryAttempts(retryAttempts_);
    config_.SetRetryDelay(retryDelay_);
    config_.SetNumber("Remote Edit Upload Action", Picked(GetSelectedRemoteEditUploadAction(), uploadAction_));
    config_.SetFlag("Remote Edit Upload On Modify V2", uploadOnModify_);
    config_.SetFlag("Use Default Transfer Type For All Files", typeForAllFiles_);
}

// In this class transferType_, existingFileAction_ and uploadAction_ are combo boxes. They hide
// base members of the same names, which hold the stored values, so the same name means different
// things in the two classes.
GlobalFileTransferPage::GlobalFileTransferPage(GlobalConfig& config) : GlobalFileTransferPageBase(config)
{
    BuildForm();
    Fill();
    typeForAllFilesBox_->setChecked(typeForAllFiles_);
    promptToResumeBox_->setChecked(promptToResume_);
    closeOnDisconnectBox_->setChecked(closeOnDisconnect_);
    restoreSessionDirectoryBox_->setChecked(restoreSessionDirectory_);
    uploadOnModifyBox_->setChecked(uploadOnModify_);
    // Needed once by hand: Fill made its selection before the connect below, so the slot did not
    // run for it.
    typeForAllFilesBox_->setEnabled(TypeForAllFilesApplies());
    // QOverload names the int version, since the signal can also have a QString overload.
    connect(transferType_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &GlobalFileTransferPage::OnSelChangedTransferType);
}

void GlobalFileTransferPage::BuildForm()
{
    setObjectName("GlobalFileTransferPage");
    setWindowTitle(tr("File Transfer:File Transfer"));
    QVBoxLayout* page = PageLayout(this);

    QGroupBox* options = FormGroup("Transfer &options", "pgrpTransferOptions", this);
    auto* optionsLayout = FormGroupLayout<QGridLayout>(options);
    transferType_ = NamedWidget<QComboBox>("pcomboTransferType", options);
    typeForAllFilesBox_ = TextWidget<QCheckBox>("Use this type for &all files", "pchkboxUseTypeForAllFiles", options);
    existingFileAction_ = NamedWidget<QComboBox>("pcomboExistingFileAction", options);
    // The combo box is created before its label because BuddyLabel takes it as an argument.
    optionsLayout->addWidget(BuddyLabel("Default transfer &type:", "", transferType_, options), 0, 0);
    optionsLayout->addWidget(transferType_, 0, 1);
    optionsLayout->addWidget(typeForAllFilesBox_, 1, 1);
    optionsLayout->addWidget(BuddyLabel("Action for &existing files:", "", existingFileAction_, options), 2, 0);
    optionsLayout->addWidget(existingFileAction_, 2, 1);
    page->addWidget(options);

    QGroupBox* preferences = FormGroup("Pre&ferences", "pgrpPreferences", this);
    auto* preferencesLayout = FormGroupLayout<QVBoxLayout>(preferences);
    promptToResumeBox_ =
        TextWidget<QCheckBox>("Prompt to re&sume interrupted transfers", "pchkboxPromptToResume", preferences);
    closeOnDisconnectBox_ =
        TextWidget<QCheckBox>("Close &window on disconnect", "pchkboxCloseOnDisconnect", preferences);
    restoreSessionDirectoryBox_ =
        TextWidget<QCheckBox>("&Restore last session directory", "pchkboxRestoreSessionDirectory", preferences);
    for (QCheckBox* box : {promptToResumeBox_, closeOnDisconnectBox_, restoreSessionDirectoryBox_})
        preferencesLayout->addWidget(box);
    page->addWidget(preferences);

    QGroupBox* retries = FormGroup("&Connection retry options", "pgrpConnectionRetryOptions", this);
    auto* retriesLayout = FormGroupLayout<QGridLayout>(retries);
    retryAttemptsBox_ = NamedWidget<QSpinBox>("pspinboxRetryAttempts", retries);
    retryDelayBox_ = NamedWidget<QSpinBox>("pspinboxRetryDelay", retries);
    retriesLayout->addWidget(BuddyLabel("&Maximum number of attempts:", "", retryAttemptsBox_, retries), 0, 0);
    retriesLayout->addWidget(retryAttemptsBox_, 0, 1);
    retriesLayout->addWidget(BuddyLabel("&Delay between attempts (seconds):", "", retryDelayBox_, retries), 1, 0);
    retriesLayout->addWidget(retryDelayBox_, 1, 1);
    // The empty third column takes the spare width, which keeps the spin boxes beside their
    // labels.
    retriesLayout->setColumnStretch(2, 1);
    page->addWidget(retries);

    QGroupBox* remoteEdit = FormGroup("Remote edit optio&ns", "pgrpRemoteEditOptions", this);
    auto* remoteEditLayout = FormGroupLayout<QGridLayout>(remoteEdit);
    uploadAction_ = NamedWidget<QComboBox>("pcomboRemoteEditUploadAction", remoteEdit);
    uploadOnModifyBox_ = TextWidget<QCheckBox>("&Upload when the file is saved in the editor",
                                               "pchkboxRemoteEditUploadOnModify", remoteEdit);
    remoteEditLayout->addWidget(BuddyLabel("When the editor e&xits:", "", uploadAction_, remoteEdit), 0, 0);
    remoteEditLayout->addWidget(uploadAction_, 0, 1);
    // Carries its own text, so it has no separate label and spans both columns.
    remoteEditLayout->addWidget(uploadOnModifyBox_, 1, 0, 1, 2);
    page->addWidget(remoteEdit);
    page->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Runs down the page group by group. The count is computed from the array, so a new control
    // needs just an entry at its place.
    QWidget* order[] = {transferType_,          typeForAllFilesBox_, existingFileAction_,
                        promptToResumeBox_,     closeOnDisconnectBox_, restoreSessionDirectoryBox_,
                        retryAttemptsBox_,      retryDelayBox_,      uploadAction_,
                        uploadOnModifyBox_};
    ChainTabOrder(order, sizeof order / sizeof order[0]);
}

void GlobalFileTransferPage::ClearTransferTypes() { transferType_->clear(); }

int GlobalFileTransferPage::AddTransferType(const char* text)
{
    QString item = QString::fromUtf8(text);
    transferType_->addItem(item);
    // Looks the new entry up by its exact text. findText returns the first match, so two equal
    // texts would both yield the index of the earlier one.
    return transferType_->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void GlobalFileTransferPage::SelectTransferType(int index) { transferType_->setCurrentIndex(index); }
int GlobalFileTransferPage::GetSelectedTransferType() { return transferType_->currentIndex(); }
void GlobalFileTransferPage::ClearExistingFileActions() { existingFileAction_->clear(); }
void GlobalFileTransferPage::AddExistingFileAction(const char* text)
{
    existingFileAction_->addItem(QString::fromUtf8(text));
}
// An index of -1 clears the selection, and currentIndex then reports -1; ListIndex and Picked
// depend on this for values outside the list.
void GlobalFileTransferPage::SelectExistingFileAction(int index) { existingFileAction_->setCurrentIndex(index); }
int GlobalFileTransferPage::GetSelectedExistingFileAction() { return existingFileAction_->currentIndex(); }
void GlobalFileTransferPage::ClearRemoteEditUploadActions() { uploadAction_->clear(); }
void GlobalFileTransferPage::AddRemoteEditUploadAction(const char* text)
{
    uploadAction_->addItem(QString::fromUtf8(text));
}
void GlobalFileTransferPage::SelectRemoteEditUploadAction(int index) { uploadAction_->setCurrentIndex(index); }
int GlobalFileTransferPage::GetSelectedRemoteEditUploadAction() { return uploadAction_->currentIndex(); }

// The int16_t parameters hold at most 32767; the limits Fill passes, 32000 here and 32400 for the
// delay, both fit.
void GlobalFileTransferPage::SetRetryAttemptsRange(int16_t minimum, int16_t maximum)
{
    retryAttemptsBox_->setRange(minimum, maximum);
}
// A value outside the range is moved to the nearest limit without notice.
void GlobalFileTransferPage::SetRetryAttempts(int32_t value) { retryAttemptsBox_->setValue(value); }
void GlobalFileTransferPage::SetRetryDelayRange(int16_t minimum, int16_t maximum)
{
    retryDelayBox_->setRange(minimum, maximum);
}
void GlobalFileTransferPage::SetRetryDelay(int32_t value) { retryDelayBox_->setValue(value); }

// The new index is ignored and the condition is asked afresh. Disabling the box leaves its tick
// alone, and UpdateData stores that tick even while the box is disabled.
void GlobalFileTransferPage::OnSelChangedTransferType(int)
{
    typeForAllFilesBox_->setEnabled(TypeForAllFilesApplies());
}

// Returns true in every case: the spin boxes keep their numbers within range and a blank combo box
// has its fallback in Picked, so there is no input to refuse.
bool GlobalFileTransferPage::UpdateData()
{
    typeForAllFiles_ = typeForAllFilesBox_->isChecked();
    promptToResume_ = promptToResumeBox_->isChecked();
    closeOnDisconnect_ = closeOnDisconnectBox_->isChecked();
    restoreSessionDirectory_ = restoreSessionDirectoryBox_->isChecked();
    uploadOnModify_ = uploadOnModifyBox_->isChecked();
    retryAttempts_ = retryAttemptsBox_->value();
    retryDelay_ = retryDelayBox_->value();
    // Comes last, since it stores the members assigned above; the combo boxes are absent from that
    // list because Write reads them itself.
    Write();
    return true;
}
