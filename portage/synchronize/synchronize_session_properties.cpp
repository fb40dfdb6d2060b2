/*
 * Edits the settings of one synchronize session and hands them back through the caller's
 * configuration object. The base class holds the logic and reaches the controls through virtual
 * accessors; the derived dialog builds the Qt form and implements them. UpdateData moves values
 * between members and controls in either direction, so the path handlers pull before they change a
 * member and push afterwards. Confirming runs a chain of checks, and the configuration receives
 * the new values only when all have passed.
 */
#include "portage/synchronize/synchronize_session_properties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "config/model/filter_config.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_key_iterator.h"
#include "config/profile_store.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "portage/synchronize/synchronize_database_dialog.h"
#include "widgets/choosers/browse.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "options/dialogs/dialog_runners.h"
#include "options/session_manager/connect_library.h"

namespace {

// Key of the global setting, separate from the caption of the check box; with a changed text,
// values stored before would no longer be found.
const char kUsePrevious[] = "Use Previous QuickSync Settings";
// The fixed name of a quick session: ApplySettings assigns it, and a click on the save check
// clears it from the name field.
const char kQuickSyncName[] = "QuickSync";
// Serves as direction number and as row of the direction list alike. Removing the row leaves the
// other rows equal to their direction numbers only as long as no direction follows it.
const int kMasterBoth = 5;
const unsigned kWarning = 0x30;

GlobalConfig* Global()
{
    return GetApp() ? GetApp()->GetGlobalConfig() : nullptr;
}

// The static is created on the first call, so a runner can be installed even while other static
// objects are still being built.
FilterPropertiesRunner& FilterRunner()
{
    static FilterPropertiesRunner runner;
    return runner;
}

bool RunFilterPropertiesDialog(FilterConfig* filter, bool isNew, QWidget* parent)
{
    // An installed runner replaces the built-in dialog. The built-in one needs the profile store,
    // so without a root key the answer is false.
    if (FilterRunner())
        return FilterRunner()(filter, isNew, parent);
    VProfileStore store(nullptr);
    // The leading :: is needed because this function hides the global one of the same name.
    return store.GetRootKey() && ::RunFilterPropertiesDialog(filter, isNew, *store.GetRootKey(), parent);
}

SynchronizePathSource& PathSource()
{
    static SynchronizePathSource source;
    return source;
}

// Yields an empty set of paths when no source is installed or the source returns null, so
// OnInitDialog can dereference the result.
VUnknownPointer<SynchronizePrePopulateInfo> OfferedPaths()
{
    VUnknownPointer<SynchronizePrePopulateInfo> paths;
    if (PathSource())
        paths = PathSource()();
    if (!paths)
        paths = VUnknownPointer<SynchronizePrePopulateInfo>(new SynchronizePrePopulateInfo);
    return paths;
}

// Null when there is no store or the path is empty; the callers treat null as a session that was
// not found.
SessionConfig* LoadSavedSession(const VString& path)
{
    VProfileStore store(nullptr);
    if (!store.GetRootKey() || path.IsEmpty())
        return nullptr;
    SessionDatabase database(*store.GetRootKey());
    return database.LoadSession(path.GetString());
}

VString TextOf(const QString& text)
{
    VString out;
    VStringFromQString(out, text);
    return out;
}

int Append(QComboBox* combo, const VString& text)
{
    combo->addItem(ToQString(text));
    return combo->count() - 1;
}

}  // namespace

// An empty runner brings the built-in dialog back.
void SetFilterPropertiesRunner(FilterPropertiesRunner runner)
{
    FilterRunner() = std::move(runner);
}

// The source is asked while the dialog is constructed, and only when the caller offers no paths
// itself, so it has to be installed before that.
void SetSynchronizePathSource(SynchronizePathSource source)
{
    PathSource() = std::move(source);
}

// The logic.

SynchronizeSessionPropertiesDialogBase::SynchronizeSessionPropertiesDialogBase(
    SynchronizeConfig* config, uint8_t* quick, bool newSession, bool editing, const char* title,
    SynchronizePrePopulateInfo* offered, QWidget* parent)
    : VDialog(parent),
      m_quick(quick),
      m_newSession(newSession),
      m_editing(editing),
      m_config(AddRefPointer(config)),
      m_offered(offered ? AddRefPointer(offered) : OfferedPaths()),
      m_previous(new SynchronizePrePopulateInfo),
      m_title(title ? title : "")
{
    // Without a global configuration the dialog starts with the previous settings switched off.
    m_usePrevious = Global() && Global()->GetNumber(kUsePrevious) != 0;
}

SynchronizeSessionPropertiesDialogBase::~SynchronizeSessionPropertiesDialogBase()
{
    // An operation that is also held elsewhere could outlive the dialog; clearing its sink keeps
    // it from calling back into an object that is gone.
    if (m_cache.operation)
        m_cache.operation->SetSink(nullptr);
}

void SynchronizeSessionPropertiesDialogBase::OnInitDialog()
{
    SynchronizeProfile& profile = m_config->profile;
    ClearDirections();
    // Rows are added from 0 until no name is left, so a row's index is the direction number that
    // GetPaths and SetPaths use.
    for (int i = 0; GetSynchronizeDirectionName(i); ++i)
        AddDirection(GetSynchronizeDirectionName(i));
    FillFilterList(profile.filter);
    m_name = m_config->GetName();
    // Kept so that ApplySettings can tell a renamed session from one that keeps its name.
    m_openingName = m_name;
    profile.EnsureTask();
    if (!m_title.IsEmpty())
        SetTitle(m_title);
    // The save check is usable only for a session opened as a quick one, and the previous settings
    // can be toggled only when not editing.
    EnableOptionChecks(*m_quick != 0, !m_editing);
    int direction = 0;
    profile.GetPaths(m_localPath, m_sessionPath, m_remotePath, m_includeSubfolders, direction);
    m_autoTransfer = profile.autoTransfer;
    SetDirectionSelection(direction);
    // "Master both" is offered only to a session that already uses it.
    if (direction != kMasterBoth)
        RemoveDirection(kMasterBoth);
    // The configuration's own paths are set aside before the offered ones can replace them. If it
    // holds /data/a and /data/b is offered, a dialog that is not editing opens with /data/b while
    // the global setting is 0, and ticking the check brings /data/a back.
    KeepPaths(*m_previous);
    if (!m_editing && !(Global() && Global()->GetNumber(kUsePrevious)))
        ShowPaths(*m_offered);
    EnableName(*m_quick == 0);
    UpdateData(false);
}

void SynchronizeSessionPropertiesDialogBase::KeepPaths(SynchronizePrePopulateInfo& paths)
{
    // Just these three paths form a set; name, filter, direction and subfolders stay the same when
    // the sets are switched.
    paths.localPath = m_localPath;
    paths.sessionPath = m_sessionPath;
    paths.remotePath = m_remotePath;
}

void SynchronizeSessionPropertiesDialogBase::ShowPaths(const SynchronizePrePopulateInfo& paths)
{
    m_localPath = paths.localPath;
    m_sessionPath = paths.sessionPath;
    m_remotePath = paths.remotePath;
}

void SynchronizeSessionPropertiesDialogBase::FillFilterList(const VString& select)
{
    // Row 0 stands for no filter, the stored filters follow and "New..." closes the list; the
    // handlers know these two entries by position, not by text. With filters A and B there are
    // four rows and B is row 2. A name that is not found selects row 0.
    ClearFilters();
    AddFilter("<None>");
    int selected = 0;
    VProfileStore store(nullptr);
    VString folderName = GetFilterKeyPath("");
    if (store.GetRootKey() && store.GetRootKey()->SubKeyExists(folderName.GetString())) {
        VProfileKey folder(*store.GetRootKey(), folderName.GetString(), 0);
        VProfileKeyIterator it(folder, false);
        VString name;
        while (it.NextName(name)) {
            int at = AddFilter(name);
            if (name == select)
                selected = at;
        }
    }
    SetFilterSelection(selected);
    EnableEditFilter(selected != 0);
    AddFilter("New...");
}

void SynchronizeSessionPropertiesDialogBase::OnComboSelChangeFilter()
{
    // With four rows, 1 and 2 can be edited and 3 is "New...". When the dialog for a new filter is
    // cancelled, that row stays selected, and ApplySettings then stores no filter.
    int i = GetFilterSelection(), n = GetFilterCount();
    EnableEditFilter(i >= 1 && i < n - 1);
    if (i != n - 1)
        return;
    VUnknownPointer<FilterConfig> filter(new FilterConfig("New"));
    if (RunFilterPropertiesDialog(filter, true, this))
        FillFilterList(filter->GetName());
}

void SynchronizeSessionPropertiesDialogBase::OnBnClickedEditFilter()
{
    VProfileStore store(nullptr);
    if (!store.GetRootKey())
        return;
    // The list holds only names, so the filter is loaded again by the row's text. The list is
    // rebuilt afterwards because the name may change in the dialog.
    VUnknownPointer<FilterConfig> filter(
        LoadFilterConfig(*store.GetRootKey(), GetFilterText(GetFilterSelection()).GetString()));
    if (filter && RunFilterPropertiesDialog(filter, false, this))
        FillFilterList(filter->GetName());
}

// Writes straight to the caller's flag, at each click and not on OK. The check stays enabled,
// since EnableOptionChecks ran only on opening, so the choice can be reversed.
void SynchronizeSessionPropertiesDialogBase::OnBnClickedSaveSessionToDb()
{
    *m_quick = IsSaveToDatabaseChecked() ? 0 : 1;
    // Empties the field so that the user enters a name of their own; ApplySettings refuses an
    // empty one for a session that goes to the database.
    if (GetNameText() == kQuickSyncName)
        SetNameText("");
    EnableName(*m_quick == 0);
}

void SynchronizeSessionPropertiesDialogBase::OnBnClickedUsePreviousSettings()
{
    // Computed first because UpdateData(true) overwrites m_usePrevious with the check, which has
    // already changed. Going from offered to previous, now is true, the typed paths go into
    // m_offered and m_previous is shown; the next click does the reverse.
    bool now = !m_usePrevious;
    // What the user typed stays with the set being hidden.
    SynchronizePrePopulateInfo& hidden = now ? *m_offered : *m_previous;
    hidden.localPath = GetLocalPathText();
    hidden.sessionPath = GetSessionPathText();
    hidden.remotePath = GetRemotePathText();
    // Fetches the name and the other checks as well; without this the push at the end would set
    // them back to older values.
    UpdateData(true);
    m_usePrevious = now;
    ShowPaths(now ? *m_previous : *m_offered);
    UpdateData(false);
}

void SynchronizeSessionPropertiesDialogBase::OnBrowseLocalPath()
{
    // Pulls first, so that the chooser gets the typed path and input in the other fields survives
    // the push after it.
    UpdateData(true);
    // Both choosers leave the path as it was unless one was chosen.
    if (BrowseForFolder(this, "Select the local directory path:", m_localPath))
        UpdateData(false);
    FocusControl(kControlLocal);
}

void SynchronizeSessionPropertiesDialogBase::OnBrowseSessionPath()
{
    UpdateData(true);
    // Only a result of 1 counts as a choice; after any other the controls keep what the user
    // typed.
    if (RunSelectSessionDialog("Connect", m_sessionPath, this) == 1)
        UpdateData(false);
    FocusControl(kControlSession);
}

void SynchronizeSessionPropertiesDialogBase::OnBrowseRemotePath()
{
    UpdateData(true);
    // The remote folder is browsed through a saved session. With an unknown or empty session name
    // no chooser opens and only the focus moves.
    VUnknownPointer<SessionConfig> session(LoadSavedSession(m_sessionPath));
    if (session) {
        // m_cache belongs to the dialog and is passed on by ApplySettings too, so browsing and
        // validation share one state.
        PrepareRemoteFileDialogOperation(session, m_cache, m_sessionPath.GetString());
        if (m_cache.operation && BrowseRemoteFolder(session, m_cache, m_remotePath, this))
            UpdateData(false);
    }
    FocusControl(kControlRemote);
}

void SynchronizeSessionPropertiesDialogBase::OnOK()
{
    // The checks work on the members, so the form is read first. A failed check leaves the dialog
    // open with the focus on the field concerned.
    UpdateData(true);
    int control = kControlName;
    if (ApplySettings(control))
        VDialog::OnOK();
    else
        FocusControl(control);
}

// The local checks of name and saved session come before the validation that may need a
// connection. On failure, control tells OnOK where to put the focus, and m_config has not been
// changed yet.
bool SynchronizeSessionPropertiesDialogBase::ApplySettings(int& control)
{
    // A quick session skips both name checks, as its name is replaced further down.
    if (*m_quick == 0 && m_name.IsEmpty()) {
        VMessageBoxNoParent("Empty session name.\n\nPlease enter a session name.", kWarning, nullptr);
        control = kControlName;
        return false;
    }
    // The name becomes a store key and a file name.
    if (*m_quick == 0 && !IsValidSynchronizeName(m_name)) {
        VMessageBoxNoParent("Invalid session name.\n\nA session name cannot be \".\" or \"..\" and cannot contain "
                            "\"/\", \"\\\" or control characters.",
                            kWarning, nullptr);
        control = kControlName;
        return false;
    }
    VUnknownPointer<SessionConfig> session(LoadSavedSession(m_sessionPath));
    if (!session) {
        // Said, so that the dialog staying open is understood.
        VString text = m_sessionPath.IsEmpty()
                           ? VString("No session is chosen for the remote side.\n\nPlease choose a saved session.")
                           : VString("There is no saved session \"") + m_sessionPath +
                                 "\".\n\nPlease choose a saved session for the remote side.";
        VMessageBoxNoParent(text.GetString(), kWarning, nullptr);
        control = kControlSession;
        return false;
    }
    PrepareRemoteFileDialogOperation(session, m_cache, m_sessionPath.GetString());
    int field = kFieldRemotePath;
    VReportMessageParams message(0);
    // The validation gets a copy, so the profile later receives the remote path as it was typed.
    VString remote = m_remotePath;
    if (!ValidateSynchronizeSettings(session, m_cache, m_localPath, remote, field, message, this)) {
        // A cancelled connection, or one that could not be made and was
        // reported already, shows nothing more.
        if (message.GetCode() != 0 && message.GetCode() != kRemoteStatusCancelled)
            VReportMessageBox(this, message, kWarning, nullptr);
        // Fields are numbered without the name, controls with it: field 2 becomes control 3, the
        // remote path in FocusControl.
        control = field + 1;
        return false;
    }
    VProfileStore store(nullptr);
    // An existing session that keeps its name is left out, since its own entry already carries
    // that name. When another name is chosen, the field is updated to show it.
    if (store.GetRootKey() && (m_newSession || m_name != m_openingName)) {
        SessionDatabase database(*store.GetRootKey());
        VString unique = UniqueSynchronizeName(database, m_name);
        if (unique != m_name) {
            m_name = unique;
            SetNameText(m_name);
        }
    }
    // Comes after the search for a free name, so a quick session gets the fixed name whatever that
    // search returned.
    if (*m_quick)
        m_name = kQuickSyncName;
    m_config->SetName(m_name.GetString());
    SynchronizeProfile& profile = m_config->profile;
    int filter = GetFilterSelection();
    // Leaves out the first row and the last one, "New...". Of four rows, 1 and 2 give a filter
    // name, 0 and 3 an empty one, and so does -1 when nothing is selected.
    profile.filter = filter > 0 && filter < GetFilterCount() - 1 ? GetFilterText(filter) : VString("");
    profile.autoTransfer = m_autoTransfer;
    profile.SetPaths(m_localPath.GetString(), m_sessionPath.GetString(), m_remotePath.GetString(),
                     m_includeSubfolders, GetDirectionSelection());
    // Remembered only after all checks have passed; a cancelled dialog leaves the setting alone.
    if (Global())
        Global()->SetNumber(kUsePrevious, m_usePrevious ? 1 : 0);
    return true;
}

// The dialog.

SynchronizeSessionPropertiesDialog::SynchronizeSessionPropertiesDialog(SynchronizeConfig* config, uint8_t* quick,
                                                                       bool newSession, bool editing,
                                                                       const char* title, QWidget* parent,
                                                                       SynchronizePrePopulateInfo* offered)
    : SynchronizeSessionPropertiesDialogBase(config, quick, newSession, editing, title, offered, parent)
{
    // The form must exist before OnInitDialog fills it. Both calls sit in this constructor because
    // virtual calls from the base constructor would not reach the accessors defined here.
    BuildForm();
    OnInitDialog();
}

// Most widgets are created without a parent; adding them to a layout hands them to the group box
// or the dialog, which then deletes them.
void SynchronizeSessionPropertiesDialog::BuildForm()
{
    setObjectName("SynchronizeSessionPropertiesDialog");
    setWindowTitle("Synchronize Session Properties");
    auto grid = [](QWidget* owner) {
        auto* layout = new QGridLayout(owner);
        layout->setSpacing(6);
        layout->setContentsMargins(11, 11, 11, 11);
        return layout;
    };
    auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(name);
        return widget;
    };
    // The ampersand in the text sets the shortcut that focuses the buddy, so each edit or list is
    // created before its label.
    auto label = [&](const char* name, const char* text, QWidget* buddy) {
        auto* l = new QLabel(text);
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };
    auto browse = [&](const char* name) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setText("...");
        return b;
    };
    QGridLayout* top = grid(this);

    auto* options = new QGroupBox("Synchronize session options");
    QGridLayout* optionsGrid = grid(options);
    m_usePreviousCheck = new QCheckBox("&Use previous settings");
    m_saveCheck = new QCheckBox("Sa&ve session to synchronize database");
    m_nameEdit = new QLineEdit;
    m_nameLabel = label("plblName", "Na&me:", m_nameEdit);
    optionsGrid->addWidget(named(m_usePreviousCheck, "pchkUsePreviousSettings"), 0, 0, 1, 2);
    optionsGrid->addWidget(named(m_saveCheck, "pchkSaveSessionToDB"), 1, 0, 1, 2);
    optionsGrid->addWidget(m_nameLabel, 2, 0);
    optionsGrid->addWidget(named(m_nameEdit, "peditSyncSessionName"), 2, 1);
    top->addWidget(options, 0, 0);

    auto* local = new QGroupBox("Local");
    QGridLayout* localGrid = grid(local);
    m_localEdit = new QLineEdit;
    QToolButton* localBrowse = browse("pbtnLocalPathBrowse");
    localGrid->addWidget(label("plblLocalPath", "&Path:", m_localEdit), 0, 0);
    localGrid->addWidget(named(m_localEdit, "peditLocalPath"), 0, 1);
    localGrid->addWidget(localBrowse, 0, 2);
    top->addWidget(local, 1, 0);

    auto* remote = new QGroupBox("Remote");
    QGridLayout* remoteGrid = grid(remote);
    m_sessionEdit = new QLineEdit;
    m_remoteEdit = new QLineEdit;
    QToolButton* sessionBrowse = browse("pbtnSessionPathBrowse");
    QToolButton* remoteBrowse = browse("pbtnRemotePathBrowse");
    remoteGrid->addWidget(label("plblSession", "Sessio&n:", m_sessionEdit), 0, 0);
    remoteGrid->addWidget(named(m_sessionEdit, "peditSessionPath"), 0, 1);
    remoteGrid->addWidget(sessionBrowse, 0, 2);
    remoteGrid->addWidget(label("plblRemotePath", "P&ath:", m_remoteEdit), 1, 0);
    remoteGrid->addWidget(named(m_remoteEdit, "peditRemotePath"), 1, 1);
    remoteGrid->addWidget(remoteBrowse, 1, 2);
    top->addWidget(remote, 2, 0);

    auto* more = new QGroupBox("Options");
    QGridLayout* moreGrid = grid(more);
    m_direction = new QComboBox;
    m_filter = new QComboBox;
    QSizePolicy stretch(QSizePolicy::Expanding, QSizePolicy::Fixed);
    stretch.setHorizontalStretch(1);
    // Lets the filter list take the spare width while the edit button beside it keeps its own.
    m_filter->setSizePolicy(stretch);
    m_editFilter = new QPushButton("&Edit...");
    m_subfolders = new QCheckBox("Include &subdirectories");
    m_autoTransferCheck = new QCheckBox("Automatically &transfer files");
    moreGrid->addWidget(label("plblDirection", "&Direction:", m_direction), 0, 0);
    moreGrid->addWidget(named(m_direction, "pcomboDirection"), 0, 1, 1, 2);
    moreGrid->addWidget(label("plblFilter", "&Filter:", m_filter), 1, 0);
    moreGrid->addWidget(named(m_filter, "pcomboFilter"), 1, 1);
    moreGrid->addWidget(named(m_editFilter, "pbtnEditFilter"), 1, 2);
    moreGrid->addWidget(named(m_subfolders, "pchkIncludeSubdirectories"), 2, 0, 1, 3);
    moreGrid->addWidget(named(m_autoTransferCheck, "pchkAutomaticallyTransferFiles"), 3, 0, 1, 3);
    top->addWidget(more, 3, 0);
    top->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical);
    buttons->setObjectName("pbtnbox");
    top->addWidget(buttons, 0, 1, 4, 1, Qt::AlignTop);

    QWidget* order[] = {m_usePreviousCheck, m_saveCheck,    m_nameEdit,  m_localEdit,  localBrowse,
                        m_sessionEdit,      sessionBrowse,  m_remoteEdit, remoteBrowse, m_direction,
                        m_filter,           m_editFilter,   m_subfolders, m_autoTransferCheck};
    // Links neighbours pairwise, 13 links for 14 widgets. Qt wants both widgets of a pair in the
    // same window, so this runs after the layouts have taken them in.
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(localBrowse, &QToolButton::clicked, this, [this] { OnBrowseLocalPath(); });
    connect(sessionBrowse, &QToolButton::clicked, this, [this] { OnBrowseSessionPath(); });
    connect(remoteBrowse, &QToolButton::clicked, this, [this] { OnBrowseRemotePath(); });
    // clicked reports user actions only. With toggled, setChecked in UpdateData could call these
    // handlers while values are being pushed.
    connect(m_saveCheck, &QCheckBox::clicked, this, [this] { OnBnClickedSaveSessionToDb(); });
    connect(m_usePreviousCheck, &QCheckBox::clicked, this, [this] { OnBnClickedUsePreviousSettings(); });
    connect(m_editFilter, &QPushButton::clicked, this, [this] { OnBnClickedEditFilter(); });
    // activated likewise stays silent when FillFilterList clears the list and selects a row; a
    // signal for each index change would start the handler during refilling.
    connect(m_filter, QOverload<int>::of(&QComboBox::activated), this, [this] { OnComboSelChangeFilter(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SynchronizeSessionPropertiesDialog::EnableOptionChecks(bool save, bool previous)
{
    m_saveCheck->setEnabled(save);
    m_usePreviousCheck->setEnabled(previous);
}

// True copies controls to members, false members to controls. The two lists and the save check are
// not covered; the base class asks for them through their own accessors.
void SynchronizeSessionPropertiesDialog::UpdateData(bool save)
{
    if (save) {
        VStringFromQString(m_localPath, m_localEdit->text());
        VStringFromQString(m_remotePath, m_remoteEdit->text());
        VStringFromQString(m_sessionPath, m_sessionEdit->text());
        VStringFromQString(m_name, m_nameEdit->text());
        m_includeSubfolders = m_subfolders->isChecked();
        m_autoTransfer = m_autoTransferCheck->isChecked();
        m_usePrevious = m_usePreviousCheck->isChecked();
    } else {
        m_localEdit->setText(ToQString(m_localPath));
        m_remoteEdit->setText(ToQString(m_remotePath));
        m_sessionEdit->setText(ToQString(m_sessionPath));
        m_nameEdit->setText(ToQString(m_name));
        m_subfolders->setChecked(m_includeSubfolders);
        m_autoTransferCheck->setChecked(m_autoTransfer);
        m_usePreviousCheck->setChecked(m_usePrevious);
    }
}

// Reads the control itself, so the result can differ from m_name until the next UpdateData(true).
// The path getters below work the same way.
VString SynchronizeSessionPropertiesDialog::GetNameText() { return TextOf(m_nameEdit->text()); }

void SynchronizeSessionPropertiesDialog::SetNameText(const VString& text)
{
    m_nameEdit->setText(ToQString(text));
}

VString SynchronizeSessionPropertiesDialog::GetLocalPathText() { return TextOf(m_localEdit->text()); }

VString SynchronizeSessionPropertiesDialog::GetSessionPathText() { return TextOf(m_sessionEdit->text()); }

VString SynchronizeSessionPropertiesDialog::GetRemotePathText() { return TextOf(m_remoteEdit->text()); }

VString SynchronizeSessionPropertiesDialog::GetFilterText(int index) { return TextOf(m_filter->itemText(index)); }

// Counts the two fixed entries too, so "New..." is at the count minus one.
int SynchronizeSessionPropertiesDialog::GetFilterCount() { return m_filter->count(); }
int SynchronizeSessionPropertiesDialog::GetFilterSelection() { return m_filter->currentIndex(); }
void SynchronizeSessionPropertiesDialog::SetFilterSelection(int index) { m_filter->setCurrentIndex(index); }
void SynchronizeSessionPropertiesDialog::ClearFilters() { m_filter->clear(); }

int SynchronizeSessionPropertiesDialog::AddFilter(const VString& text) { return Append(m_filter, text); }

void SynchronizeSessionPropertiesDialog::EnableEditFilter(bool enable) { m_editFilter->setEnabled(enable); }
int SynchronizeSessionPropertiesDialog::GetDirectionSelection() { return m_direction->currentIndex(); }
void SynchronizeSessionPropertiesDialog::SetDirectionSelection(int index) { m_direction->setCurrentIndex(index); }
void SynchronizeSessionPropertiesDialog::ClearDirections() { m_direction->clear(); }

int SynchronizeSessionPropertiesDialog::AddDirection(const VString& text) { return Append(m_direction, text); }

void SynchronizeSessionPropertiesDialog::RemoveDirection(int index) { m_direction->removeItem(index); }
void SynchronizeSessionPropertiesDialog::SetTitle(const VString& text) { setWindowTitle(ToQString(text)); }

void SynchronizeSessionPropertiesDialog::EnableName(bool enable)
{
    m_nameLabel->setEnabled(enable);
    m_nameEdit->setEnabled(enable);
}

bool SynchronizeSessionPropertiesDialog::IsSaveToDatabaseChecked() { return m_saveCheck->isChecked(); }

void SynchronizeSessionPropertiesDialog::FocusControl(int control)
{
    // The order must match the control numbers ApplySettings reports. A number outside 0 to 3 is
    // ignored, and selecting the text lets typing replace it.
    QLineEdit* edits[] = {m_nameEdit, m_localEdit, m_sessionEdit, m_remoteEdit};
    if (control < 0 || control > 3)
        return;
    edits[control]->setFocus();
    edits[control]->selectAll();
}

int RunSynchronizeSessionProperties(SynchronizeConfig& config, uint8_t& quick, bool newSession, bool editing,
                                    const char* title, QWidget* parent)
{
    // The dialog keeps the address of quick and writes to it while it is open, so the flag must
    // live until DoModal returns and may have changed even after a cancel.
    SynchronizeSessionPropertiesDialog dialog(&config, &quick, newSession, editing, title, parent);
    return dialog.DoModal();
}
