/*
 * Edits the choice of sessions opened at start-up and the template session "Default". The base
 * class holds the mode, the access to the config and the dialogs, and adds list entries through
 * the virtual AddListItem; the page class supplies the widgets and keeps mode_ in step with the
 * radio buttons. Stored paths travel from the config through LoadStoredList into list items, and
 * back through UpdateData and SaveSessionList. TreeStore objects are kept in short scopes, so none
 * is alive while a dialog is open.
 */
#include "options/global_options/default_session_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "config/config_save_lock.h"
#include "config/model/config_library_setup.h"
#include "config/model/global_config.h"
#include "config/model/session_database.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/tokenize.h"
#include "widgets/dialogs/message_box.h"
#include "options/global_options/page_form.h"
#include "options/session_options/apply_default_changes_dialog.h"
#include "options/session_options/page_widgets.h"
#include "options/session_options/session_options_dialog.h"
#include "options/session_tree/session_tree_store.h"

// Serves as label and as key: AddListItem shows it and UpdateData recognises the root entry by it.
// The extern declaration in the header gives it external linkage, which a const at namespace scope
// would otherwise lack.
const char kAllSessionsText[] = "Sessions: All";

namespace {

const uint32_t kTextSelectSessions = 0x6138009Au;
const uint32_t kMessageEmptyList = 0xE1380005u;
const uint32_t kMessageReadOnlySessions = 0xA1380001u;
const uint32_t kModeDefaultSession = 3;
const int kEmptyListHeight = 75;
const int kListRows = 5;

// Accepts both spellings of the root, an empty path and a single backslash.
bool IsWholeTree(const VString& path) { return path.IsEmpty() || path == "\\"; }

bool IsFolderPath(SessionDatabase& db, const VString& path)
{
    return IsWholeTree(path) || db.IsFolder(path.GetString());
}

}  // namespace

GlobalAutoSessionPageBase::GlobalAutoSessionPageBase(GlobalConfig& config, int32_t blinkInterval)
    : config_(config), mode_(kAutoSessionNone), blinkInterval_(blinkInterval)
{
    // If both flags are set the list wins; with neither, mode_ stays kAutoSessionNone.
    if (config.GetFlag("Use Auto Session"))
        mode_ = kAutoSessionList;
    else if (config.GetFlag("Use Remembered Sessions"))
        mode_ = kAutoSessionRemembered;
}

// Calls the pure virtual AddListItem, so it must run from a derived constructor, once the list and
// icons exist, and not from the base constructor. Paths not found in the tree are skipped without
// a message. As UpdateData writes back just what the list shows, they also drop out of the setting
// at the next save.
void GlobalAutoSessionPageBase::LoadStoredList()
{
    VStringArray paths;
    SplitString(config_.GetText("Auto Session Name").GetString(), paths, ':');
    TreeStore store;
    for (const VString& path : paths)
        if (IsWholeTree(path) || store.db.SessionExists(path.GetString()))
            AddListItem(path, IsFolderPath(store.db, path));
}

void GlobalAutoSessionPageBase::AddSessions()
{
    SessionChooser chooser = GetSessionChooser();
    if (!chooser)
        return;
    VStringArray chosen;
    // Any result other than 1 leaves the list as it was.
    if (chooser(OneLineMessage(kTextSelectSessions).c_str(), chosen, this) != 1)
        return;
    TreeStore store;
    for (const VString& path : chosen)
        AddListItem(path, IsFolderPath(store.db, path));
}

void GlobalAutoSessionPageBase::EditDefaultSession()
{
    VUnknownPointer<SessionConfig> session;
    {
        // The store is needed for loading alone; the braces end it before the dialog opens, while
        // the smart pointer keeps the session.
        TreeStore store;
        session = VUnknownPointer<SessionConfig>(store.db.LoadSession("Default"));
    }
    if (!session)
        return;
    bool keywordListsChanged = false;
    // Its changes are told apart from this copy.
    session->Commit();
    int result = RunSessionOptionsDialog(&config_, session.Get(), kModeDefaultSession, false, true,
                                         config_.GetNumber("Max Columns"), false, blinkInterval_, false,
                                         &keywordListsChanged, nullptr);
    // Unless the dialog returns 1, the edited session is dropped here without a save.
    if (result != 1)
        return;
    // Changed in the dialog: a value differs from the copy taken before it
    // (IsModified also counts the defaults a fresh session started with).
    bool toAll = session->IsChanged() && RunApplyDefaultSessionChangesDialog(this);
    SessionApplyCount count;
    {
        // One lock spans the changes to the other sessions and the save of the template. `store`
        // is declared after it and is therefore destroyed first, with the lock still held; both
        // are gone before the message box opens.
        ConfigSaveLock hold;
        TreeStore store;
        if (toAll)
            count = store.db.ApplyToAllSessions(*session);
        store.db.SaveSession(*session);
    }
    // With 12 sessions found and 9 updated, the message gets 12 and 3, the second being those left
    // unchanged. Each number is formatted by a call of its own, hence "%1" in both.
    if (count.updated < count.found) {
        VReportMessageParams message(kMessageReadOnlySessions);
        message.AddFormattedArgument("%1!u!", uint32_t(count.found));
        message.AddFormattedArgument("%1!u!", uint32_t(count.found - count.updated));
        VReportMessageBox(this, message, kBoxOk | kBoxIconWarning, nullptr);
    }
}

bool GlobalAutoSessionPageBase::SaveSessionList(QWidget* parent, const VStringArray& paths)
{
    // Tested before the first write, so a refusal leaves all three options untouched. An empty
    // list is accepted in the other two modes.
    if (mode_ == kAutoSessionList && paths.GetCount() == 0) {
        VReportMessageParams message(kMessageEmptyList);
        VReportMessageBox(parent, message, kBoxOk | kBoxIconWarning, nullptr);
        return false;
    }
    // Written in every mode, so the list survives a switch to another mode and back. The ":" must
    // match the separator LoadStoredList splits at.
    config_.SetText("Auto Session Name", JoinTokens(paths, ":", "", "", 0).GetString());
    // At most one of the flags is true, and neither for kAutoSessionNone; the constructor derives
    // the mode from the same pair.
    config_.SetFlag("Use Auto Session", mode_ == kAutoSessionList);
    config_.SetFlag("Use Remembered Sessions", mode_ == kAutoSessionRemembered);
    return true;
}

GlobalAutoSessionPage::GlobalAutoSessionPage(GlobalConfig& config, int32_t blinkInterval)
    : GlobalAutoSessionPageBase(config, blinkInterval)
{
    // The order matters: AddListItem needs the list widget and both icons, and SizeList needs a
    // loaded row to measure.
    BuildForm();
    folderIcon_ = QIcon(":/ConnectDialog/Resources/Folder.png");
    sessionIcon_ = QIcon(":/ConnectDialog/Resources/Session.png");
    LoadStoredList();
    SizeList();
    // Indexed by mode_, so the order must follow the constants: 0 none, 1 remembered, 2 list.
    QRadioButton* checked[] = {none_, remembered_, list_};
    checked[mode_]->setChecked(true);
    UpdateControls();
    connect(none_, &QRadioButton::clicked, this, &GlobalAutoSessionPage::OnNoStartSessions);
    connect(remembered_, &QRadioButton::clicked, this, &GlobalAutoSessionPage::OnUsePreviousSessions);
    connect(list_, &QRadioButton::clicked, this, &GlobalAutoSessionPage::OnUseAutoSessions);
    connect(add_, &QPushButton::clicked, this, &GlobalAutoSessionPage::OnAddSession);
    connect(delete_, &QPushButton::clicked, this, &GlobalAutoSessionPage::OnDeleteSession);
    connect(editDefault_, &QPushButton::clicked, this, &GlobalAutoSessionPage::OnEditDefault);
}

void GlobalAutoSessionPage::BuildForm()
{
    setObjectName("GlobalAutoSessionPage");
    setWindowTitle(tr("Default Session:Default Session Setup"));
    QVBoxLayout* page = PageLayout(this);

    QGroupBox* setup = FormGroup("Aut&o session setup", "pgroupAutoSessionSetup", this);
    auto* setupLayout = FormGroupLayout<QVBoxLayout>(setup, "verticalLayout");
    // Qt makes radio buttons with the same parent exclusive, so the three need no button group.
    none_ = TextWidget<QRadioButton>("Do &not connect automatically on startup", "pradioNoStartSessions", setup);
    remembered_ = TextWidget<QRadioButton>("&Remember and connect to sessions from last use",
                                           "pradioUseRememberedSessions", setup);
    list_ = TextWidget<QRadioButton>("&Use auto session", "pradioUseAutoSessions", setup);
    sessions_ = NamedWidget<QListWidget>("plistAutoSessionList", setup);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName("playoutAutoSessionButtons");
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    add_ = TextWidget<QPushButton>("&Add...", "pbtnAdd", setup);
    delete_ = TextWidget<QPushButton>("&Delete", "pbtnDelete", setup);
    buttons->addWidget(add_);
    buttons->addWidget(delete_);
    // The element type is spelled out because the pointers are of different classes and no common
    // type would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{none_, remembered_, list_, sessions_})
        setupLayout->addWidget(w);
    setupLayout->addLayout(buttons);
    page->addWidget(setup);

    QGroupBox* defaults = FormGroup("&Edit default settings", "pgroupDefaultSettings", this);
    auto* grid = FormGroupLayout<QGridLayout>(defaults, "gridLayout");
    auto* text = TextWidget<QLabel>("The default session settings are used when creating a new session and when "
                                    "using Quick Connect.  Click on the button below to change the default "
                                    "settings.",
                                    "plabelDefaultSettings", defaults);
    text->setWordWrap(true);
    editDefault_ = TextWidget<QPushButton>("Edit Default &Settings...", "pbtnEditDefaultSettings", defaults);
    grid->addWidget(text, 0, 0, 1, 3);
    // Matching expanding spacers on both sides keep the button centred below the text.
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    grid->addWidget(editDefault_, 1, 1);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    page->addWidget(defaults);
    page->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QWidget* order[] = {none_, remembered_, list_, sessions_, add_, delete_, editDefault_};
    ChainTabOrder(order, sizeof order / sizeof order[0]);
}

void GlobalAutoSessionPage::SizeList()
{
    int height = kEmptyListHeight;
    if (sessions_->count() > 0) {
        // An item's rectangle can have no height before the list is laid out; the size hint then
        // stands in.
        int row = sessions_->visualItemRect(sessions_->item(0)).height();
        if (row <= 0)
            row = sessions_->sizeHintForRow(0);
        // Makes room for five rows however many there are, with spacing above and below each. A
        // row height of 18 with spacing 1 gives 5 * (18 + 2) + 4 = 104.
        height = kListRows * (row + 2 * sessions_->spacing()) + 4;
    }
    sessions_->setMinimumHeight(height);
    sessions_->setMaximumHeight(height);
}

void GlobalAutoSessionPage::UpdateControls()
{
    bool list = mode_ == kAutoSessionList;
    sessions_->setEnabled(list);
    add_->setEnabled(list);
    delete_->setEnabled(list);
    // Delete works on the current item, so entering list mode selects the first one if none is
    // current.
    if (list && sessions_->count() > 0 && !sessions_->currentItem())
        sessions_->setCurrentRow(0);
}

void GlobalAutoSessionPage::AddListItem(const VString& path, bool isFolder)
{
    QString text = IsWholeTree(path) ? QString(kAllSessionsText) : QString::fromUtf8(path.GetString());
    // An item constructed with the list as its parent appends itself and belongs to the list, so
    // the pointer need not be kept.
    new QListWidgetItem(isFolder ? folderIcon_ : sessionIcon_, text, sessions_);
}

// Like the two slots after it, this changes mode_ and the enabled state; the config is not written
// until UpdateData. The entries stay in the list while it is disabled.
void GlobalAutoSessionPage::OnNoStartSessions()
{
    mode_ = kAutoSessionNone;
    UpdateControls();
}

void GlobalAutoSessionPage::OnUsePreviousSessions()
{
    mode_ = kAutoSessionRemembered;
    UpdateControls();
}

void GlobalAutoSessionPage::OnUseAutoSessions()
{
    mode_ = kAutoSessionList;
    UpdateControls();
}

void GlobalAutoSessionPage::OnDeleteSession()
{
    // takeItem hands ownership to the caller, hence the delete. Without a current item nothing
    // happens.
    if (QListWidgetItem* item = sessions_->currentItem())
        delete sessions_->takeItem(sessions_->row(item));
}

bool GlobalAutoSessionPage::UpdateData()
{
    VStringArray paths;
    for (int i = 0; i < sessions_->count(); ++i) {
        QString text = sessions_->item(i)->text();
        // Reverses AddListItem: the root's label becomes "\", even if the stored path was empty,
        // and other text goes back to UTF-8.
        paths.Add(text == kAllSessionsText ? VString("\\") : VString(text.toUtf8().constData()));
    }
    if (SaveSessionList(this, paths))
        return true;
    // The refusal comes from an empty list in list mode, so the focus goes to the list.
    sessions_->setFocus(Qt::OtherFocusReason);
    return false;
}
