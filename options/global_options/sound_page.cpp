#include "options/global_options/sound_page.h"

#include <QDir>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/model/global_config.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/directory.h"
#include "foundation/files/path_macros.h"
#include "foundation/reports/report_message.h"
#include "foundation/reports/report_router.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "options/global_options/page_form.h"
#include "options/helpers/sound_player.h"
#include "options/session_options/page_widgets.h"

namespace {

const int kReportWarningTopic = 101;
const uint32_t kMessageInvalidSound = 0x6138007Eu;
const uint32_t kMessageSoundFilter = 0x6138007Fu;
const uint32_t kMessageAllFiles = 0x61380078u;
const uint32_t kMessageBrowseTitle = 0x61380080u;

struct EventForm {
    const char* key;
    const char* eventName;
    const char* label;
    const char* edit;
    const char* browse;
    const char* play;
};
const EventForm kEvents[] = {
    {"Connect Sound File", "Connect", "&Connect:", "peditConnectSound", "pbtnConnectSoundBrowse",
     "pbtnConnectSoundTest"},
    {"Disconnect Sound File", "Disconnect", "Unexpected &disconnect:", "peditDisconnectSound",
     "pbtnDisconnectSoundBrowse", "pbtnDisconnectSoundTest"},
    {"Transfer Complete Sound File", "Transfer Complete", "&Transfer complete:", "peditTransferSound",
     "pbtnTransferSoundBrowse", "pbtnTransferSoundTest"},
    {"Error Sound File", "Error", "&Error:", "peditErrorSound", "pbtnErrorSoundBrowse", "pbtnErrorSoundTest"},
};

}  // namespace

bool ValidateSoundFile(const VString& path)
{
    if (path.IsEmpty())
        return true;
    VReportMessageParams errors;
    VString expanded = ExpandPathMacros(path, errors, nullptr, nullptr, nullptr, 0);
    if (errors.GetCode() != 0) {
        ReportMessage(kReportWarningTopic, errors);
        return false;
    }
    if (VPathStatus(expanded.GetString()).IsRegularFile())
        return true;
    VReportMessageParams message(kMessageInvalidSound);
    VReportMessageBoxNoParent(message, 0, nullptr);
    return false;
}

VString BrowseForSoundFile(const VString& path, const char* eventName)
{
    VReportMessageParams errors;
    VString expanded = ExpandPathMacros(path, errors, nullptr, nullptr, nullptr, 0);
    if (errors.GetCode() != 0) {
        VReportMessageBoxNoParent(errors, 0, nullptr);
        return path;
    }
    VReportMessageParams title(kMessageBrowseTitle);
    title.AddArgument(eventName);
    FileFilterList filters;
    filters.Add(VReportMessageParams(kMessageSoundFilter), "*.wav;*.au");
    filters.Add(VReportMessageParams(kMessageAllFiles), "*.*");
    VString filterText = filters.ToFilterText();
    VString titleText(title.GetOneLineTextTrimmed());
    VFileDialog dialog(true, nullptr, titleText.GetString(), nullptr, nullptr, expanded.GetString(), 0,
                       filterText.GetString(), nullptr);
    if (expanded.IsEmpty()) {
        VString folder;
        if (!GetUserDataFolder(folder))
            AssignVStringFromQString(folder, QDir::homePath());
        dialog.SetInitialDirectory(folder.GetString());
    }
    if (dialog.DoModal() != 1)
        return path;
    VString chosen = dialog.GetPathName();
    return ExpandedPathEquals(path, chosen, nullptr, nullptr, nullptr) ? path : chosen;
}

const int GlobalSoundPageBase::kEditIds[kEventCount] = {4224, 4227, 4230, 4233};
const int GlobalSoundPageBase::kPlayIds[kEventCount] = {4222, 4225, 4228, 4231};

GlobalSoundPageBase::GlobalSoundPageBase(GlobalConfig* config) : config_(config)
{
    for (int i = 0; i < kEventCount; ++i)
        paths_[i] = config->GetText(kEvents[i].key);
}

void GlobalSoundPageBase::OnChange(Event event)
{
    paths_[event] = GetControlText(kEditIds[event]);
    EnableControl(kPlayIds[event], !paths_[event].IsEmpty());
}

void GlobalSoundPageBase::OnPlay(Event event) { PlaySoundFile(paths_[event].GetString()); }

VString GlobalSoundPageBase::OnBrowse(Event event)
{
    return BrowseForSoundFile(paths_[event], kEvents[event].eventName);
}

bool GlobalSoundPageBase::CheckAndStore(QLineEdit* const* edits)
{
    for (int i = 0; i < kEventCount; ++i) {
        paths_[i] = GetControlText(kEditIds[i]);
        if (!ValidateSoundFile(paths_[i])) {
            edits[i]->setFocus();
            edits[i]->selectAll();
            return false;
        }
    }
    for (int i = 0; i < kEventCount; ++i)
        config_->SetText(kEvents[i].key, paths_[i].GetString());
    return true;
}

GlobalSoundPage::GlobalSoundPage(GlobalConfig* config) : GlobalSoundPageBase(config)
{
    BuildForm();
    for (int i = 0; i < kEventCount; ++i) {
        play_[i]->setEnabled(!paths_[i].IsEmpty());
        edits_[i]->setText(QString::fromUtf8(paths_[i].GetString()));
    }
    void (GlobalSoundPage::*plays[])() = {&GlobalSoundPage::OnConnectSoundTest,
                                         &GlobalSoundPage::OnDisconnectSoundTest,
                                         &GlobalSoundPage::OnTransferSoundTest, &GlobalSoundPage::OnErrorSoundTest};
    void (GlobalSoundPage::*browses[])() = {
        &GlobalSoundPage::OnConnectSoundBrowse, &GlobalSoundPage::OnDisconnectSoundBrowse,
        &GlobalSoundPage::OnTransferSoundBrowse, &GlobalSoundPage::OnErrorSoundBrowse};
    void (GlobalSoundPage::*changes[])() = {
        &GlobalSoundPage::OnChangeConnectSound, &GlobalSoundPage::OnChangeDisconnectSound,
        &GlobalSoundPage::OnChangeTransferSound, &GlobalSoundPage::OnChangeErrorSound};
    for (int i = 0; i < kEventCount; ++i) {
        connect(play_[i], &QToolButton::clicked, this, plays[i]);
        connect(browse_[i], &QToolButton::clicked, this, browses[i]);
        connect(edits_[i], &QLineEdit::textChanged, this, changes[i]);
    }
}

void GlobalSoundPage::BuildForm()
{
    setObjectName("GlobalSoundPage");
    setWindowTitle(tr("Sound:Sound"));
    QVBoxLayout* page = PageLayout(this);
    auto* grid = new QGridLayout();
    grid->setSpacing(6);
    QIcon playIcon(":/ClientConfigUiQt/Resources/BtnPlay.png");
    // Without the resource an icon-only button would be blank.
    if (playIcon.availableSizes().isEmpty())
        playIcon = style()->standardIcon(QStyle::SP_MediaPlay);
    std::vector<QWidget*> order;
    for (int i = 0; i < kEventCount; ++i) {
        const EventForm& form = kEvents[i];
        edits_[i] = NamedWidget<QLineEdit>(form.edit, this);
        browse_[i] = NamedWidget<QToolButton>(form.browse, this);
        browse_[i]->setText("...");
        play_[i] = NamedWidget<QToolButton>(form.play, this);
        play_[i]->setText("...");
        play_[i]->setIcon(playIcon);
        play_[i]->setToolButtonStyle(Qt::ToolButtonIconOnly);
        grid->addWidget(BuddyLabel(form.label, "", edits_[i], this), 2 * i, 0, 1, 3);
        grid->addWidget(edits_[i], 2 * i + 1, 0);
        grid->addWidget(browse_[i], 2 * i + 1, 1);
        grid->addWidget(play_[i], 2 * i + 1, 2);
        order.insert(order.end(), {edits_[i], browse_[i], play_[i]});
    }
    page->addLayout(grid);
    page->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    ChainTabOrder(order.data(), order.size());
}

void GlobalSoundPage::EnableControl(int id, bool enable)
{
    for (int i = 0; i < kEventCount; ++i)
        if (kPlayIds[i] == id)
            play_[i]->setEnabled(enable);
        else if (kEditIds[i] == id)
            edits_[i]->setEnabled(enable);
}

VString GlobalSoundPage::GetControlText(int id)
{
    for (int i = 0; i < kEventCount; ++i)
        if (kEditIds[i] == id)
            return LineEditText(edits_[i]);
    return VString();
}

void GlobalSoundPage::Browse(Event event) { edits_[event]->setText(QString::fromUtf8(OnBrowse(event).GetString())); }
