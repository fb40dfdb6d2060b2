/*
 * Builds the General page's controls in code, fills them from the configuration and writes them
 * back when the dialog asks. The constructor runs BuildForm and then Load, and UpdateData later
 * carries the values the other way. The check boxes travel in both directions through the one
 * table that Flags returns, while the sort order, the recent-session count and the language each
 * have handling of their own. The configuration is held by reference, so it must outlive the page.
 */
#include "options/global_options/general_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "config/model/global_config.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/dialogs/message_box.h"
#include "options/global_options/page_form.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kMessageLanguageChange = 0x61380037u;
const unsigned kWarningOk = 0x30;
// The position of an entry is the number stored as the sort order, so moving or inserting an entry
// changes what saved settings mean: a stored 1 stands for Logically.
const char* const kSortOrders[] = {"Alphabetically", "Logically", "Manually"};
// Has to equal the length of kSortOrders, because Load uses it as the upper bound for a stored
// index.
const int kSortOrderCount = 3;

struct Language {
    const char* text;
    const char* code;
};
// The first entry is what Load selects when no code matches, and WriteLocale reads an empty locale
// as en_US, so en_US has to stay first. QT_TRANSLATE_NOOP only marks the text for extraction; Load
// does the translating.
const Language kLanguages[] = {
    {QT_TRANSLATE_NOOP("GlobalGeneralPage", "English (United States)"), "en_US"},
    {QT_TRANSLATE_NOOP("GlobalGeneralPage", "French (Canada)"), "fr_CA"},
};

}  // namespace

GlobalGeneralPage::GlobalGeneralPage(GlobalConfig& config, bool trayEnabled, bool menuBarLocked,
                                     bool toolbarLocked)
    : config_(config)
{
    // The control pointers have no value until this has run, and Load dereferences them, so the
    // order is fixed.
    BuildForm();
    Load(trayEnabled, menuBarLocked, toolbarLocked);
}

void GlobalGeneralPage::BuildForm()
{
    setObjectName("GlobalGeneralPage");
    setWindowTitle(tr("General:General"));
    QVBoxLayout* page = PageLayout(this);

    QGroupBox* dialogs = FormGroup("Dialogs", "pgrpDialogs", this);
    auto* dialogsLayout = FormGroupLayout<QVBoxLayout>(dialogs, "playoutDialogs");
    connectionClosed_ = TextWidget<QCheckBox>("Show c&onnection closed dialog", "pchkConnectionCloseDialog", dialogs);
    confirmDisconnect_ =
        TextWidget<QCheckBox>("Show co&nfirm disconnect dialog", "pchkConfirmDisconnectDialog", dialogs);
    showConnect_ = TextWidget<QCheckBox>("Sho&w connect dialog on startup", "pchkShowConnectDialog", dialogs);
    saveFolderState_ = TextWidget<QCheckBox>("Save e&xpanded folder state in connect dialog",
                                             "pchkSaveConnectDialogState", dialogs);
    wizard_ = TextWidget<QCheckBox>("New session uses wi&zard", "pchkNewSessionUsesWizard", dialogs);
    sessionManager_ = TextWidget<QCheckBox>("Use &dockable Session Manager", "pchkUseSessionManager", dialogs);
    for (QCheckBox* box : {connectionClosed_, confirmDisconnect_, showConnect_, saveFolderState_, wizard_,
                           sessionManager_})
        dialogsLayout->addWidget(box);
    page->addWidget(dialogs);

    QGroupBox* view = FormGroup("View", "pgrpView", this);
    auto* viewLayout = FormGroupLayout<QGridLayout>(view, "playoutView");
    toolbar_ = TextWidget<QCheckBox>("Show &toolbar", "pchkShowToolbar", view);
    menuBar_ = TextWidget<QCheckBox>("Show &menu bar", "pchkShowMenuBar", view);
    statusBar_ = TextWidget<QCheckBox>("Show &status bar", "pchkShowStatusBar", view);
    connectBar_ = TextWidget<QCheckBox>("Show &connect bar", "pchkShowConnectBar", view);
    viewLayout->addWidget(toolbar_, 0, 0);
    viewLayout->addWidget(menuBar_, 0, 1);
    viewLayout->addWidget(statusBar_, 1, 0);
    viewLayout->addWidget(connectBar_, 1, 1);
    page->addWidget(view);

    macOptions_ = FormGroup("Mac options", "pgrpMacOptions", this);
    auto* macLayout = FormGroupLayout<QVBoxLayout>(macOptions_, "verticalLayout");
    keychain_ = TextWidget<QCheckBox>("Use Keychain", "pchkUseKeychain", macOptions_);
    macLayout->addWidget(keychain_);
    page->addWidget(macOptions_);

    QGroupBox* sessions = FormGroup("Sessions", "pgrpSessions", this);
    auto* sessionsLayout = FormGroupLayout<QGridLayout>(sessions, "gridLayout");
    sortOrder_ = NamedWidget<QComboBox>("pcomboTreeSort", sessions);
    auto* sortLabel = BuddyLabel("Connect Dialog sort order:", "plblTreeSort", sortOrder_, sessions);
    tray_ = TextWidget<QCheckBox>("Minimize to &Capstan in the system tray", "pchkMinimizeToCapstan", sessions);
    recentCount_ = NamedWidget<QSpinBox>("psbRecentSessionList", sessions);
    // Set before Load fills the box, because QSpinBox clamps to its range: a stored 12 shows as 9,
    // and UpdateData then writes 9.
    recentCount_->setRange(0, 9);
    auto* recentLabel =
        BuddyLabel("Rec&ently used session list: ", "plabelRecentlyUsedSession", recentCount_, sessions);
    sessionsLayout->addWidget(sortLabel, 0, 0);
    sessionsLayout->addWidget(sortOrder_, 0, 1, 1, 2);
    sessionsLayout->addWidget(tray_, 1, 0, 1, 2);
    sessionsLayout->addWidget(recentLabel, 2, 0);
    sessionsLayout->addWidget(recentCount_, 2, 2);
    sessionsLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 3);
    page->addWidget(sessions);

    locale_ = FormGroup("Locale", "pgrpLocale", this);
    auto* localeLayout = FormGroupLayout<QGridLayout>(locale_, "gridLayout_2");
    languages_ = NamedWidget<QComboBox>("pcomboLanguages", locale_);
    localeLayout->addWidget(BuddyLabel("&Language:", "label", languages_, locale_), 0, 0);
    localeLayout->addWidget(languages_, 0, 1);
    page->addWidget(locale_);
    page->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Walks down the columns of the View grid, so the status bar comes before the menu bar
    // although the menu bar sits in the first row. A control added to the form needs a place here
    // too.
    QWidget* order[] = {connectionClosed_, confirmDisconnect_, showConnect_, saveFolderState_, wizard_,
                        sessionManager_,   toolbar_,           statusBar_,   menuBar_,        connectBar_,
                        keychain_,         sortOrder_,         tray_,        recentCount_};
    ChainTabOrder(order, sizeof order / sizeof order[0]);
}

// The options are named as the configuration reads them; the client's own
// names behind them are its business.
std::vector<std::pair<QCheckBox*, const char*>> GlobalGeneralPage::Flags() const
{
    // Load and UpdateData both walk this table, so a box listed here is read and written under the
    // same key with no further code. It copies the pointers at the time of the call and is
    // therefore usable only after BuildForm.
    return {
        {connectionClosed_, "Show Connection Closed Dialog"},
        {confirmDisconnect_, "Show Confirm Disconnect Dialog"},
        {showConnect_, "Show Connect Dialog"},
        {saveFolderState_, "Save Connect Dialog Folder State"},
        {wizard_, "New Session Uses Wizard"},
        {sessionManager_, "Use Dockable Session Manager"},
        {toolbar_, "Show Toolbar"},
        {menuBar_, "Show Menu Bar"},
        {statusBar_, "Show Status Bar"},
        {connectBar_, "Show Connect Bar"},
        {keychain_, "Use Keychain"},
        {tray_, "Minimize To Tray"},
    };
}

void GlobalGeneralPage::Load(bool trayEnabled, bool menuBarLocked, bool toolbarLocked)
{
    for (const auto& flag : Flags())
        flag.first->setChecked(config_.GetFlag(flag.second));
    recentCount_->setValue(config_.GetNumber("MRU Count"));
    for (const char* text : kSortOrders)
        sortOrder_->addItem(QString::fromLatin1(text));
    // A stored order outside the list shows no entry and is kept unless one is picked.
    int order = config_.GetNumber("Connect Dialog Sort Order");
    // An index of -1 clears the selection that QComboBox makes by itself when the first item is
    // added, so this has to follow the addItem loop. A stored 2 selects Manually; a stored 5
    // selects nothing, and UpdateData then leaves the 5 alone.
    sortOrder_->setCurrentIndex(order >= 0 && order < kSortOrderCount ? order : -1);

    // Disabling only keeps the user from changing a box. It still shows the stored value, and
    // UpdateData writes that value back.
    tray_->setEnabled(trayEnabled);
    menuBar_->setEnabled(!menuBarLocked);
    toolbar_->setEnabled(!toolbarLocked);

    for (const Language& language : kLanguages)
        languages_->addItem(tr(language.text), QString::fromLatin1(language.code));
    QString stored = config_.GetText("Locale").GetString();
    // Stays 0, the first language, when the stored locale is empty or not in the list.
    int selected = 0;
    // The code is kept as item data, apart from the translated text, so the match does not depend
    // on the display language. Case is ignored: a stored FR_ca selects index 1.
    for (int i = 0; i < languages_->count(); ++i)
        if (languages_->itemData(i).toString().compare(stored, Qt::CaseInsensitive) == 0)
            selected = i;
    languages_->setCurrentIndex(selected);

    // Loaded and written like the others, out of the user's reach.
    tray_->hide();
    locale_->hide();
    macOptions_->hide();
}

bool GlobalGeneralPage::UpdateData()
{
    for (const auto& flag : Flags())
        config_.SetFlag(flag.second, flag.first->isChecked());
    // The index is -1 while no order is selected, and writing it would replace the stored number
    // that Load could not show.
    if (sortOrder_->currentIndex() >= 0)
        config_.SetNumber("Connect Dialog Sort Order", sortOrder_->currentIndex());
    config_.SetNumber("MRU Count", recentCount_->value());
    // Comes last because it may put up a message box; the other settings are already in the
    // configuration by then.
    WriteLocale();
    return true;
}

// Writes the locale and tells the user only when the choice differs from what is stored, so
// accepting the page unchanged brings up no message.
void GlobalGeneralPage::WriteLocale()
{
    QString stored = config_.GetText("Locale").GetString();
    QString chosen = languages_->currentData().toString();
    // An empty locale counts as en_US. With nothing stored and the first language selected the
    // method returns here, and the setting stays empty instead of being filled with the default.
    if ((stored.isEmpty() ? QStringLiteral("en_US") : stored).compare(chosen, Qt::CaseInsensitive) == 0)
        return;
    // The temporary byte array lives until the end of this statement, so the pointer is good for
    // this call only.
    config_.SetText("Locale", chosen.toUtf8().constData());
    VReportMessageParams message(kMessageLanguageChange);
    message.AddArgument(GetApplicationName());
    VReportMessageBoxNoParent(message, kWarningOk, nullptr);
}
