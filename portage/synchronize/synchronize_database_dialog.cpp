/*
 * Lists the stored synchronize sessions in a dialog and lets the user add, edit, delete or pick
 * one. The base class holds the logic and reaches the list through virtual methods, which the form
 * implements with a tree widget. Each row carries one counted reference to its session as a raw
 * pointer, so code that removes a row must first take that reference over. The list is filled on
 * the first show, changes go to the store as they are made, and OnOK keeps a reference of its own
 * so that the choice outlives the rows.
 */
#include "portage/synchronize/synchronize_database_dialog.h"

#include <cstdio>
#include <string>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include "config/model/global_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "config/profile_view_states.h"
#include "engine/base/app_services.h"
#include "engine/synchronize/comparison_cache.h"
#include "foundation/base/small_utils.h"
#include "portage/synchronize/synchronize_session_properties.h"

namespace {

// Indexed by column, in the order UpdateSessionRow fills them; column 0 is the name, which the
// list sorts by.
const char* const kTitles[5] = {"Name", "Last Synchronized", "Local Path", "Remote Path", "Direction"};
const char kListStateName[] = "SyncDBDialog ListView State";
const unsigned kShortDate = 1;

// Held inside the function, so the default runner is in place at the first use, whatever order
// static objects are set up in. The reference returned lets the setter replace it.
SessionPropertiesRunner& Runner()
{
    static SessionPropertiesRunner runner = RunSynchronizeSessionProperties;
    return runner;
}

// Null while there is no application object, so callers test the result and go on without the
// stored settings.
GlobalConfig* Global()
{
    return GetApp() ? GetApp()->GetGlobalConfig() : nullptr;
}

}  // namespace

void SetSessionPropertiesRunner(SessionPropertiesRunner runner)
{
    Runner() = std::move(runner);
}

// An empty runner answers 2. Add and Edit go on only for 1, so without a runner they end as if the
// user had cancelled.
int RunSessionProperties(SynchronizeConfig& config, uint8_t& quick, bool newSession, bool editing, const char* title,
                         QWidget* parent)
{
    return Runner() ? Runner()(config, quick, newSession, editing, title, parent) : 2;
}

// The last column takes what the other four leave, so the five add up to exactly `width`. For 518,
// each is (518 - 18) / 5 = 100, the first four get 101 and the last gets 518 - 404 = 114.
void DefaultSynchronizeColumnWidths(int width, int widths[5])
{
    int each = (width - 18) / 5;
    for (int i = 0; i < 4; ++i)
        widths[i] = each + 1;
    widths[4] = width - 4 * (each + 1);
}

// A time that formats to nothing also ends as "Never run", so the cell is not left blank.
VString LastSynchronizedText(const FILETIME& time)
{
    VString text;
    if (time.dwLowDateTime || time.dwHighDateTime)
        FormatFileTimeText(time, kShortDate, text);
    return text.IsEmpty() ? VString("Never run") : text;
}

// Checks the stored names and not the rows, because FillSessionList leaves some stored sessions
// out of the list. With "Docs" and "Docs (1)" stored, "Docs" becomes "Docs (2)".
VString UniqueSynchronizeName(SessionDatabase& database, const VString& name)
{
    if (!database.SynchronizeProfileExists(name.GetString()))
        return name;
    for (int n = 1;; ++n) {
        std::string candidate = std::string(name.GetString()) + " (" + std::to_string(n) + ")";
        if (!database.SynchronizeProfileExists(candidate.c_str()))
            return candidate.c_str();
    }
}

// False when a path cannot be built or the file cannot be moved, for example because there is
// none. EditSession ignores the answer, so a session without a snapshot can still be renamed.
bool RenameSynchronizeSnapshot(const char* from, const char* to)
{
    VString oldPath, newPath;
    if (!GetSnapshotFilePath(from, oldPath) || !GetSnapshotFilePath(to, newPath))
        return false;
    return rename(oldPath.GetString(), newPath.GetString()) == 0;
}

bool DeleteSynchronizeSnapshot(const char* name)
{
    VString path;
    return GetSnapshotFilePath(name, path) && remove(path.GetString()) == 0;
}

// The logic.

SynchronizeDatabaseDialogBase::~SynchronizeDatabaseDialogBase() = default;

// Detach hands over a second reference while m_selected keeps its own. The session therefore stays
// valid after the dialog is gone, and each call gives one more reference to release.
SynchronizeConfig* SynchronizeDatabaseDialogBase::GetSelectedSession()
{
    return m_selected ? AddRefPointer(m_selected.Get()).Detach() : nullptr;
}

// The defaults are computed first and replaced only by a usable stored state, so a first run or a
// missing global config still gives every column a width.
void SynchronizeDatabaseDialogBase::SetupColumns()
{
    VProfileListViewState state;
    if (GlobalConfig* global = Global())
        state.SetText(global->GetText(kListStateName).GetString());
    int widths[5];
    DefaultSynchronizeColumnWidths(GetListWidth(), widths);
    // A stored state with fewer than five columns keeps the defaults.
    if (state.m_columnCount > 0 && state.m_columns.GetCount() >= 5)
        for (unsigned i = 0; i < 5; ++i)
            widths[i] = state.m_columns[i].width;
    for (int i = 0; i < 5; ++i)
        SetColumn(i, kTitles[i], widths[i]);
}

void SynchronizeDatabaseDialogBase::SaveListState()
{
    VProfileListViewState state;
    state.m_flag = true;
    state.m_second = 0;
    state.m_third = 0;
    state.m_fourth = 0;
    state.m_columnCount = 5;
    for (int i = 0; i < 5; ++i) {
        // SetupColumns reads back just the width; it also needs the count above zero and five
        // columns stored, which this loop provides.
        VProfileListViewState::ColumnInfo column;
        column.width = GetColumnWidth(i);
        column.visible = true;
        column.position = i;
        state.m_columns.Add(column);
    }
    if (GlobalConfig* global = Global())
        global->SetText(kListStateName, state.GetText().GetString());
}

// The pointer takes the row's reference over without adding one, and drops it at the end of each
// turn, after the row is gone. Working on row 0 each time avoids tracking indexes that shift.
void SynchronizeDatabaseDialogBase::ReleaseRows()
{
    while (GetSessionCount() > 0) {
        VUnknownPointer<SynchronizeConfig> held(GetSessionAt(0));
        RemoveSessionAt(0);
    }
}

void SynchronizeDatabaseDialogBase::FillSessionList()
{
    SetupColumns();
    VProfileStore store(nullptr);
    if (store.GetRootKey()) {
        SessionDatabase database(*store.GetRootKey());
        VStringArray names;
        database.GetSynchronizeProfileNames(names);
        int added = 0;
        for (unsigned i = 0; i < names.GetCount(); ++i) {
            VUnknownPointer<SynchronizeConfig> session(database.LoadSynchronizeProfile(names[i].GetString()));
            // A name that fails to load or a session without tasks gets no row; `added` counts
            // just the rows made.
            if (!session || session->profile.tasks.empty())
                continue;
            AddSessionRow(added++, session);
        }
    }
    // On an empty list this clears the current item, and UpdateButtons then disables the buttons
    // that need a session.
    SelectSession(0);
    UpdateButtons();
}

void SynchronizeDatabaseDialogBase::AddSessionRow(int row, SynchronizeConfig* session)
{
    // The row's reference is released when the row goes.
    session->AddRef();
    // The list sorts itself, so `row` is only a request. The other columns must be filled at the
    // index returned, which is where the session landed.
    int at = InsertSession(row, session->GetName(), session);
    UpdateSessionRow(at, session);
}

// Column 0 is not written here, so the row keeps its place in the sort. A renamed session needs a
// new row for that reason, as EditSession makes.
void SynchronizeDatabaseDialogBase::UpdateSessionRow(int row, SynchronizeConfig* session)
{
    SetSessionText(row, 1, LastSynchronizedText(session->profile.lastSyncTime));
    VString local, sessionPath, remote;
    bool recurse = false;
    int direction = 0;
    // Called ahead of GetPaths so that there is a task to read the paths from.
    session->profile.EnsureTask();
    session->profile.GetPaths(local, sessionPath, remote, recurse, direction);
    SetSessionText(row, 2, local);
    SetSessionText(row, 3, remote);
    const char* name = GetSynchronizeDirectionName(direction);
    SetSessionText(row, 4, name ? name : "");
}

void SynchronizeDatabaseDialogBase::UpdateButtons()
{
    EnableSessionButtons(GetSessionCount() > 0 && GetSelectedIndex() >= 0);
}

// The new session starts from the quick settings and exists only in memory until the properties
// dialog answers 1; on any other answer it is released and the store is untouched.
void SynchronizeDatabaseDialogBase::AddSession()
{
    VUnknownPointer<SynchronizeConfig> session(new SynchronizeConfig("QuickSync"));
    if (GlobalConfig* global = Global())
        session->profile.Assign(global->GetQuickSync());
    session->SetName("QuickSync");
    session->profile.EnsureTask();
    uint8_t quick = 0;
    if (RunSessionProperties(*session, quick, true, false, nullptr, this) != 1)
        return;
    VProfileStore store(nullptr);
    if (!store.GetRootKey())
        return;
    SessionDatabase database(*store.GetRootKey());
    // Settled after the dialog, where the name may have been changed, and before the save, which
    // would otherwise write under the name of a session already stored.
    session->SetName(UniqueSynchronizeName(database, session->GetName()).GetString());
    int count = GetSessionCount();
    database.SaveSynchronizeProfile(*session, 0);
    AddSessionRow(count, session);
    // The sort may have put the row anywhere, so it is looked up by its name.
    SelectSession(FindSession(session->GetName()));
    UpdateButtons();
}

void SynchronizeDatabaseDialogBase::EditSession()
{
    int row = GetSelectedIndex();
    if (row < 0)
        return;
    // This extra reference keeps the session alive through the rename branch, where the row's own
    // reference is released.
    VUnknownPointer<SynchronizeConfig> session(AddRefPointer(GetSessionAt(row)));
    if (!session)
        return;
    // Copied before the dialog runs, because the dialog edits the same object the row points at
    // and the old name would be lost.
    VString before = session->GetName();
    uint8_t quick = 0;
    if (RunSessionProperties(*session, quick, false, true, nullptr, this) != 1)
        return;
    VProfileStore store(nullptr);
    if (!store.GetRootKey())
        return;
    SessionDatabase database(*store.GetRootKey());
    // The store and the snapshot are keyed by name, so a rename drops the old record, moves the
    // snapshot and saves under the new name. The row is rebuilt because its name decides its place
    // in the sort.
    if (session->GetName() != before) {
        database.DeleteSynchronizeProfile(before.GetString());
        RenameSynchronizeSnapshot(before.GetString(), session->GetName().GetString());
        VUnknownPointer<SynchronizeConfig> removed(GetSessionAt(row));   // the row's reference
        RemoveSessionAt(row);
        AddSessionRow(GetSessionCount(), session);
        database.SaveSynchronizeProfile(*session, 0);
    } else if (session->IsModified()) {
        database.SaveSynchronizeProfile(*session, 0);
        UpdateSessionRow(row, session);
    }
    SelectSession(FindSession(session->GetName()));
}

void SynchronizeDatabaseDialogBase::DeleteSession()
{
    int row = GetSelectedIndex();
    if (row < 0)
        return;
    // Takes over the row's reference. It is released on return, after the name has served to
    // delete the record and the snapshot.
    VUnknownPointer<SynchronizeConfig> session(GetSessionAt(row));
    VProfileStore store(nullptr);
    if (store.GetRootKey() && session) {
        SessionDatabase database(*store.GetRootKey());
        database.DeleteSynchronizeProfile(session->GetName().GetString());
        DeleteSynchronizeSnapshot(session->GetName().GetString());
    }
    RemoveSessionAt(row);
    int left = GetSessionCount();
    if (left > 0) {
        // Selects the row that moved up into the gap, or the new last one. With four rows,
        // deleting row 1 selects row 1 again; deleting row 3 leaves three, 3 < 3 fails, and row 2
        // is selected.
        SelectSession(row < left ? row : row - 1);
    } else {
        // The buttons that need a session are about to be disabled, so the focus goes to one that
        // still works.
        FocusAddButton();
    }
    UpdateButtons();
}

// Reached from the Synchronize button and from a double click. Without a selected row it does
// nothing and the dialog stays open.
void SynchronizeDatabaseDialogBase::OnOK()
{
    int row = GetSelectedIndex();
    if (row < 0)
        return;
    // The form's destructor releases the rows' references, so the choice needs one of its own.
    m_selected = AddRefPointer(GetSessionAt(row));
    VDialog::OnOK();
}

// The form.

SynchronizeDatabaseDialog::SynchronizeDatabaseDialog(QWidget* parent) : SynchronizeDatabaseDialogBase(parent)
{
    setObjectName("SynchronizeDatabaseDialog");
    setWindowTitle(tr("Synchronize"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* group = new QGroupBox(tr("Sessions"), this);
    auto* inner = new QGridLayout(group);
    inner->setSpacing(6);
    inner->setContentsMargins(11, 11, 11, 11);
    m_list = new QTreeWidget(group);
    m_list->setObjectName("ptreeSyncSessions");
    m_list->setColumnCount(5);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setDropIndicatorShown(false);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting stays on while rows are added, so an index held across an insertion may be stale.
    // Header clicks are turned off below, which keeps the order on the name.
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(0, Qt::AscendingOrder);
    m_list->header()->setSectionsClickable(false);
    m_list->header()->setSortIndicatorShown(false);
    m_list->header()->setStretchLastSection(false);
    inner->addWidget(m_list, 0, 0, 1, 5);
    m_add = new QPushButton(tr("&Add..."), group);
    m_add->setObjectName("pbtnAddSession");
    m_edit = new QPushButton(tr("&Edit..."), group);
    m_edit->setObjectName("pbtnEditSession");
    m_delete = new QPushButton(tr("&Delete"), group);
    m_delete->setObjectName("pbtnDeleteSession");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_add);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    inner->addLayout(buttons, 1, 0, 1, 5);
    grid->addWidget(group, 0, 0);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close, this);
    box->setObjectName("pbtnbox");
    m_ok = box->button(QDialogButtonBox::Ok);
    m_ok->setText(tr("&Synchronize..."));
    grid->addWidget(box, 1, 0);
    // Half the width and a third of the height of the screen the parent is on, else of the primary
    // one: 960 by 360 on a 1920 by 1080 screen.
    if (QWidget* window = parent ? parent->window() : nullptr) {
        QRect screen = window->screen()->geometry();
        resize(screen.width() / 2, screen.height() / 3);
    } else if (QScreen* screen = QApplication::primaryScreen()) {
        resize(screen->geometry().width() / 2, screen->geometry().height() / 3);
    }
    connect(m_add, &QPushButton::clicked, this, [this] { AddSession(); });
    connect(m_edit, &QPushButton::clicked, this, [this] { EditSession(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { DeleteSession(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { OnOK(); });
    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Both calls use virtual methods implemented by this class and need m_list, so they belong here;
// in the base destructor those overrides would no longer be reachable.
SynchronizeDatabaseDialog::~SynchronizeDatabaseDialog()
{
    // A dialog that was never shown has not set its columns up, and saving would replace the
    // stored widths with meaningless ones.
    if (m_filled)
        SaveListState();
    ReleaseRows();
}

void SynchronizeDatabaseDialog::showEvent(QShowEvent* event)
{
    SynchronizeDatabaseDialogBase::showEvent(event);
    if (m_filled)
        return;
    // Filling waits for the first show because the default widths come from the header's width,
    // which the layout has not set in the constructor. The flag keeps a later show from adding the
    // rows twice.
    m_filled = true;
    FillSessionList();
}

// A negative or unknown row gives a null item, which clears the selection; FindSession's -1 can
// therefore be passed straight in.
void SynchronizeDatabaseDialog::SelectSession(int row)
{
    QTreeWidgetItem* item = row >= 0 ? m_list->topLevelItem(row) : nullptr;
    m_list->setCurrentItem(item);
    m_list->setFocus();
}

int SynchronizeDatabaseDialog::GetListWidth()
{
    return m_list->header()->width();
}

int SynchronizeDatabaseDialog::GetColumnWidth(int column)
{
    return m_list->columnWidth(column);
}

int SynchronizeDatabaseDialog::GetSessionCount()
{
    return m_list->topLevelItemCount();
}

// The pointer is borrowed from the row. A caller that keeps it past the row's life must add a
// reference or take over the row's.
SynchronizeConfig* SynchronizeDatabaseDialog::GetSessionAt(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? static_cast<SynchronizeConfig*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

int SynchronizeDatabaseDialog::GetSelectedIndex()
{
    QTreeWidgetItem* item = m_list->currentItem();
    return item ? m_list->indexOfTopLevelItem(item) : -1;
}

// Deletes the item but not the session's reference, since the item holds a plain pointer. Callers
// fetch that pointer first, or the reference could no longer be released.
void SynchronizeDatabaseDialog::RemoveSessionAt(int row)
{
    delete m_list->takeTopLevelItem(row);
}

int SynchronizeDatabaseDialog::FindSession(const VString& name)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        SynchronizeConfig* config = GetSessionAt(i);
        if (config && config->GetName() == name)
            return i;
    }
    return -1;
}

void SynchronizeDatabaseDialog::FocusAddButton()
{
    m_add->setFocus();
}

void SynchronizeDatabaseDialog::EnableSessionButtons(bool enable)
{
    m_edit->setEnabled(enable);
    m_delete->setEnabled(enable);
    m_ok->setEnabled(enable);
}

int SynchronizeDatabaseDialog::InsertSession(int row, const VString& name, SynchronizeConfig* config)
{
    // The name is set before the insertion so that the sort can place the item, and the index is
    // read back afterwards. Asked for row 3, a name that sorts first returns 0.
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromUtf8(name.GetString()));
    item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(config));
    m_list->insertTopLevelItem(row, item);
    return m_list->indexOfTopLevelItem(item);
}

void SynchronizeDatabaseDialog::SetSessionText(int row, int column, const VString& text)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        item->setText(column, QString::fromUtf8(text.GetString()));
}

void SynchronizeDatabaseDialog::SetColumn(int column, const char* title, int width)
{
    QTreeWidgetItem* header = m_list->headerItem();
    header->setText(column, tr(title));
    header->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setColumnWidth(column, width);
}
