/*
 * Shows the stored configuration and personal-data folders in a form, checks them in UpdateData
 * and writes them back. The constructor builds the widgets, fills them from the stored settings
 * and takes a process-wide snapshot of the personal-data flags. UpdateData then goes step by step,
 * first the personal-data switch, then the configuration folder, then the personal folder, and
 * stops at the first step that fails. ExpandFolder serves checks and comparisons; what gets stored
 * is the unexpanded text of the fields.
 */
#include "options/global_options/configuration_paths_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <strings.h>

#include "foundation/base/platform_utils.h"
#include "foundation/files/path_macros.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_message.h"
#include "widgets/choosers/folder_checks.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "options/global_options/page_form.h"
#include "options/setup/config_folders.h"

namespace {

const uint32_t kMessageConfigFolderChange = 0x61380022u;
const uint32_t kMessagePersonalFolderChange = 0x61380023u;
const uint32_t kMessageSameFolders = 0x61380024u;
const uint32_t kMessageCannotMerge = 0x61380124u;
const unsigned kWarningOk = 0x30;

void Warn(uint32_t code)
{
    VReportMessageParams message(code);
    message.AddArgument(GetApplicationName());
    VReportMessageBoxNoParent(message, kWarningOk, nullptr);
}

// An empty field stands for the default folder of the start-up rule.
VString ExpandFolder(const VString& text, VReportMessageParams& errors)
{
    // The default is the "Config" folder below the user folder. If the user folder cannot be found
    // the result is empty, and callers have to be ready for that.
    if (text.IsEmpty()) {
        VString user;
        return GetUserConfigFolder(user) ? CombinePath(user, VString("Config")) : VString();
    }
    return ExpandPathMacros(text, errors, nullptr, nullptr, nullptr, 0);
}

// The folder checked as the start-up will use it; a failure is shown and
// the field focused.
bool CheckFolder(QLineEdit* edit, VString& folder)
{
    // Expansion errors are not shown: the folder that comes out is validated below, and that check
    // supplies the message the user sees.
    VReportMessageParams ignored;
    folder = ExpandFolder(LineEditText(edit), ignored);
    // Nothing typed and no default found is accepted, with `folder` left empty. Text that expands
    // to nothing does not pass here but goes on to the validation.
    if (folder.IsEmpty() && edit->text().isEmpty())
        return true;
    VReportMessageParams errors;
    if (ValidateWritableFolder(folder, errors))
        return true;
    VReportMessageBoxNoParent(errors, kWarningOk, nullptr);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}

// Repeated slashes go too, so "/data//" becomes "/data". The length test keeps the root "/" whole
// and stops an empty string before its last character is read.
VString WithoutTrailingSlash(VString path)
{
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == '/')
        path = path.Left(path.GetLength() - 1);
    return path;
}

// Compares text, not the file system: case and trailing slashes are ignored, so "/Data/cfg/"
// equals "/data/cfg", and links are not resolved.
bool SameFolder(const VString& a, const VString& b)
{
    return strcasecmp(WithoutTrailingSlash(a).GetString(), WithoutTrailingSlash(b).GetString()) == 0;
}

}  // namespace

// One instance for the whole process, created at the first call with `read` false. The first page
// built fills it and later pages leave it alone, so it keeps the early values even after the
// settings have been rewritten.
RememberedPersonalData& RememberedPersonalDataFlags()
{
    static RememberedPersonalData flags;
    return flags;
}

GlobalConfigurationPathsPage::GlobalConfigurationPathsPage(bool folderFixed) : folderFixed_(folderFixed)
{
    setWindowTitle("Configuration Paths:Configuraton Paths");
    // Has to come first: the widget pointers have no value until the form has created them.
    BuildForm();
    const char* application = GetApplicationName();
    configFolder_->setText(ToQString(ReadConfigPath(application)));
    // With a fixed folder the box is cleared and locked whatever is stored, and the personal field
    // stays empty.
    if (folderFixed_) {
        storeSeparately_->setChecked(false);
        storeSeparately_->setEnabled(false);
    } else {
        personalFolder_->setText(ToQString(ReadPersonalDataPathValue(application)));
        storeSeparately_->setChecked(ReadStorePersonalDataSeparately(application));
    }
    // setChecked does not emit clicked, so OnStorePersonalData does not run for values set in code
    // and the enabled state is set by hand.
    EnablePersonalFolder();
    connect(browseConfig_, &QToolButton::clicked, this, &GlobalConfigurationPathsPage::OnBrowseConfigFolder);
    connect(browsePersonal_, &QToolButton::clicked, this, &GlobalConfigurationPathsPage::OnBrowsePersonalDataFolder);
    connect(storeSeparately_, &QCheckBox::clicked, this, &GlobalConfigurationPathsPage::OnStorePersonalData);
    RememberedPersonalData& remembered = RememberedPersonalDataFlags();
    if (!remembered.read) {
        remembered.read = true;
        // Read from the settings, not from the box, because the box is cleared when the folder is
        // fixed.
        remembered.separately = ReadStorePersonalDataSeparately(application);
        remembered.migration = ReadDoPersonalDataMigration(application);
        remembered.merge = ReadDoPersonalDataMerge(application);
    }
}

void GlobalConfigurationPathsPage::BuildForm()
{
    QVBoxLayout* page = PageLayout(this);
    page->setObjectName("verticalLayout");
    QGroupBox* config = FormGroup("Configuration &folder", "pgrpConfigFolder", this);
    auto* configGrid = FormGroupLayout<QGridLayout>(config, "gridLayout");
    auto* configLabel = new QLabel("Configuration data is stored in the location below.", config);
    configLabel->setObjectName("plabelConfigFolder");
    configGrid->addWidget(configLabel, 0, 0, 1, 2);
    configFolder_ = new QLineEdit(config);
    configFolder_->setObjectName("peditConfigFolder");
    configGrid->addWidget(configFolder_, 1, 0);
    browseConfig_ = new QToolButton(config);
    browseConfig_->setObjectName("pbtnBrowseConfigFolder");
    browseConfig_->setText("...");
    configGrid->addWidget(browseConfig_, 1, 1);
    page->addWidget(config);

    QGroupBox* personal = FormGroup("Personal data folder", "pgrpPersonalDataFolder", this);
    auto* personalGrid = FormGroupLayout<QGridLayout>(personal, "gridLayout_2");
    auto* personalLabel = new QLabel("Personal data such as usernames, passwords, and automated logon information "
                                     "can be stored separately from all other configuration data.",
                                     personal);
    personalLabel->setObjectName("plabelPersonalDataFolder");
    personalLabel->setTextFormat(Qt::PlainText);
    personalLabel->setWordWrap(true);
    personalGrid->addWidget(personalLabel, 0, 0, 1, 3);
    storeSeparately_ = new QCheckBox("Store personal data separately", personal);
    storeSeparately_->setObjectName("pchkStorePersonalData");
    personalGrid->addWidget(storeSeparately_, 1, 0, 1, 3);
    // An empty label at least 12 pixels wide in column 0 indents the folder field below the check
    // box, which spans all three columns.
    auto* indent = new QLabel(personal);
    indent->setObjectName("label");
    indent->setMinimumWidth(12);
    personalGrid->addWidget(indent, 2, 0);
    personalFolder_ = new QLineEdit(personal);
    personalFolder_->setObjectName("peditPersonalDataFolder");
    personalGrid->addWidget(personalFolder_, 2, 1);
    browsePersonal_ = new QToolButton(personal);
    browsePersonal_->setObjectName("pbtnBrowsePersonalDataFolder");
    browsePersonal_->setText("...");
    personalGrid->addWidget(browsePersonal_, 2, 2);
    page->addWidget(personal);
    // Takes up the spare height, so the two groups stay at the top.
    page->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void GlobalConfigurationPathsPage::EnablePersonalFolder()
{
    const bool on = storeSeparately_->isChecked() && !folderFixed_;
    personalFolder_->setEnabled(on);
    browsePersonal_->setEnabled(on);
}

void GlobalConfigurationPathsPage::Browse(QLineEdit* edit)
{
    // The current text goes in and the choice comes back in the same variable; the field changes
    // only when the chooser reports success.
    VString path = LineEditText(edit);
    if (BrowseForConfigurationFolder(this, path))
        edit->setText(ToQString(path));
}

// Clearing the box drops unsaved typing and shows the stored path again. Ticking it fills in a
// folder only if the field is empty and the remembered setting was off.
void GlobalConfigurationPathsPage::OnStorePersonalData()
{
    EnablePersonalFolder();
    const VString stored = ReadPersonalDataPathValue(GetApplicationName());
    if (!storeSeparately_->isChecked()) {
        personalFolder_->setText(ToQString(stored));
        return;
    }
    if (RememberedPersonalDataFlags().separately || !personalFolder_->text().isEmpty())
        return;
    // Plain concatenation: after a trailing "/" the proposal is inside the
    // folder, without one it is a sibling.
    personalFolder_->setText(stored.IsEmpty() ? configFolder_->text() + ".personal" : ToQString(stored));
}

// Measures the box against the snapshot, because the settings may already have been changed by an
// earlier visit. Say the snapshot is off and the user ticks the box, which requests a migration.
// If the box is cleared on a later visit, `on` equals the snapshot again and the remembered flags
// are put back.
bool GlobalConfigurationPathsPage::UpdatePersonalSetting(bool& messageShown)
{
    const bool on = storeSeparately_->isChecked();
    const RememberedPersonalData& remembered = RememberedPersonalDataFlags();
    if (on == remembered.separately) {
        // Takes back what an earlier run in this process asked for.
        SetStorePersonalDataSeparately(on, true);
        SetDoPersonalDataMigration(remembered.migration, true);
        SetDoPersonalDataMerge(remembered.merge, true);
        return true;
    }
    if (!on) {
        VReportMessageParams errors;
        VString folder = ExpandFolder(LineEditText(configFolder_), errors);
        VReportMessageParams validation;
        // The data is to return to the configuration folder, so that folder must expand without
        // error and be writable before a merge is requested. On failure nothing has been written
        // yet, and the box goes back to its remembered state.
        if (errors.GetCode() != 0 || folder.IsEmpty() || !ValidateWritableFolder(folder, validation)) {
            storeSeparately_->setChecked(true);
            EnablePersonalFolder();
            Warn(kMessageCannotMerge);
            storeSeparately_->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    SetStorePersonalDataSeparately(on, true);
    // Exactly one of the two requests is set: migration when the box was turned on, merge when it
    // was turned off.
    SetDoPersonalDataMigration(on, true);
    SetDoPersonalDataMerge(!on, true);
    Warn(kMessagePersonalFolderChange);
    messageShown = true;
    return true;
}

bool GlobalConfigurationPathsPage::UpdateData()
{
    bool personalMessageShown = false;
    // A fixed folder leaves the personal-data settings as stored: the
    // cleared box shown then is no choice of the user's.
    if (!folderFixed_ && !UpdatePersonalSetting(personalMessageShown))
        return false;

    VString configFolder;
    if (!CheckFolder(configFolder_, configFolder))
        return false;
    const char* application = GetApplicationName();
    // Both sides by the same rule, so that an empty stored path and an
    // empty field are the same default folder.
    VReportMessageParams ignored;
    // Has to run before SetConfigPath, which replaces the stored value read here.
    if (!SameFolder(ExpandFolder(ReadConfigPath(application), ignored), configFolder))
        Warn(kMessageConfigFolderChange);
    // The field's own text is stored, not `configFolder`, so macros stay macros and an empty field
    // goes on meaning the default.
    SetConfigPath(LineEditText(configFolder_).GetString(), true);

    // A fixed folder leaves here too, since its box is cleared; the stored personal path is not
    // touched.
    if (!storeSeparately_->isChecked())
        return true;
    VString personalFolder;
    if (!CheckFolder(personalFolder_, personalFolder))
        return false;
    // Two empty fields are refused here as well, since both expand to the same default.
    if (SameFolder(configFolder, personalFolder)) {
        Warn(kMessageSameFolders);
        return false;
    }
    // Switch and path can change in one visit; the flag keeps the same message from appearing
    // twice. The comparison must precede SetPersonalDataPath, which overwrites the stored path.
    if (!personalMessageShown &&
        !ExpandedPathEquals(ReadPersonalDataPathValue(application), personalFolder, nullptr, nullptr, nullptr))
        Warn(kMessagePersonalFolderChange);
    SetPersonalDataPath(LineEditText(personalFolder_).GetString(), true);
    return true;
}
