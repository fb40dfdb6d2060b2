// New session, new folder, rename, delete and the options of the selected
// sessions; and the one dispatcher through which the tree changes the store.
#include <cerrno>

#include "config/config_save_lock.h"
#include "config/model/product_identity.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "options/dialogs/dialog_runners.h"
#include "options/dialogs/optional_message_box.h"
#include "options/helpers/name_checks.h"
#include "options/session_tree/session_tree_base.h"
#include "options/session_tree/session_tree_host.h"
#include "options/session_tree/session_tree_store.h"

namespace {

const uint32_t kMessageEditSeveral = 0x61090002u;
const uint32_t kMessageInUse = 0xE1090003u;
const uint32_t kMessageCreateFolderFailed = 0xE1090004u;
const uint32_t kMessageRenameFolderFailed = 0xE1090005u;
const uint32_t kMessageCannotLoad = 0xE1090011u;
const uint32_t kMessageOkButton = 0x61090012u;
const uint32_t kMessageNewFolder = 0x61090013u;
const uint32_t kMessageNewSession = 0x61090014u;
const uint32_t kMessageConfirmDelete = 0x61090015u;
const uint32_t kMessageDeleteFailed = 0xE1090016u;
const int kWizardFinished = 12325;

QString MessageText(uint32_t code) { return QString::fromStdString(GetMessageText(code)); }

VString SystemErrorText(int error)
{
    VReportMessageParams params((uint32_t(error)));
    return params.GetTextNoNewline();
}

// "Session Options Tree Selected" is "Connection+" for one options dialog.
class OptionsPageOverride {
public:
    OptionsPageOverride() : m_kept(GetGlobalConfig()->GetText("Session Options Tree Selected"))
    {
        GetGlobalConfig()->SetText("Session Options Tree Selected", "Connection+");
    }
    ~OptionsPageOverride() { GetGlobalConfig()->SetText("Session Options Tree Selected", m_kept.GetString()); }
    OptionsPageOverride(const OptionsPageOverride&) = delete;
    OptionsPageOverride& operator=(const OptionsPageOverride&) = delete;

private:
    VString m_kept;
};

}  // namespace

void SessionTreeBase::ShowMessage(uint32_t code, unsigned type, const char* insert, bool noParent)
{
    VReportMessageParams message(code);
    if (insert)
        message.AddArgument(insert);
    if (noParent)
        VReportMessageBoxNoParent(message, type, nullptr);
    else
        VReportMessageBox(GetDialogParent(), message, type, nullptr);
    RestoreFocus();
}

bool SessionTreeBase::ApplyStoreChange(SessionDatabase& db, StoreChange kind, const char* path, const char* text,
                                       SessionConfig* config, const char* reference, bool after, VString* outPath,
                                       bool broadcast)
{
    bool ok = true;
    CountRead();
    {
        // The other client may be saving the same configuration.
        ConfigSaveLock hold;
        switch (kind) {
        case kStoreAddFolder:
            ok = db.AddFolder(path, text, reference, after, m_sortOrder);
            break;
        case kStoreAddSession:
            db.AddSession(path, text, *config, reference, after, m_sortOrder);
            break;
        case kStoreDelete:
            ok = db.DeleteEntry(path);
            break;
        case kStoreCopy: {
            VString made = db.CopyEntry(path, text, true, reference, after, m_sortOrder);
            if (outPath)
                *outPath = made;
            break;
        }
        case kStoreRename:
            // The store keeps the old name's place in the folder's list.
            ok = db.RenameEntry(path, text);
            break;
        case kStoreMoveInList:
            db.MoveInList(path, reference, after);
            if (outPath)
                *outPath = path;
            break;
        }
    }
    if (ok && broadcast)
        BroadcastSessionChange(false, false);
    return ok;
}

TreeItem SessionTreeBase::AddEditedItem(TreeItem folder, bool isFolder, const char* name, bool hasChildren,
                                        const InsertPosition& at)
{
    return isFolder ? AddFolderItemAndLoad(folder, name, hasChildren, at) : AddSessionItem(folder, name, at);
}

void SessionTreeBase::NewSession()
{
    TreeItem folder = CurrentFolder();
    VString folderPath = GetItemPath(folder);
    VUnknownPointer<SessionConfig> config;
    VString name;
    {
        TreeStore store;
        config = store.db.LoadSession("Default");
        name = store.db.GetUniqueName(folderPath.GetString(), GetMessageText(kMessageNewSession).c_str());
    }
    if (!config)
        return;
    config->SetSessionPath(JoinSessionPath(folderPath.GetString(), name.GetString()).GetString());
    config->SetSessionName(name.GetString());
    bool accepted = false;
    {
        OptionsPageOverride page;
        bool useOptions = true;
        const SessionTreeDialogs& dialogs = GetSessionTreeDialogs();
        if (GetGlobalConfig()->GetFlag("New Session Uses Wizard") && dialogs.newSessionWizard) {
            bool keep = true;
            int result = dialogs.newSessionWizard(config, GetStoredProductId(), keep, GetDialogParent());
            if (result != kWizardFinished)
                return;
            GetGlobalConfig()->SetFlag("New Session Uses Wizard", keep);
            accepted = keep;
            useOptions = !keep;
        }
        if (useOptions) {
            SessionOptionsCallback options = GetSessionOptionsCallback();
            accepted = options && options(config, 0, false, true, GetDialogParent()) == kResultOk;
            RestoreFocus();
        }
    }
    if (!accepted)
        return;
    // The options dialog renames it through its name, not its path.
    name = config->GetSessionName();
    if (!HasChildren(folder)) {
        ShowChildIndicator(folder);
        OnFolderPopulated(folder);
    }
    ExpandItem(folder);
    InsertPosition at = m_sortOrder == kSortManual ? PositionAtEnd() : FindSessionInsertPosition(folder, name.GetString());
    TreeStore store;
    ApplyStoreChange(store.db, kStoreAddSession, folderPath.GetString(), name.GetString(), config,
                     at.reference.GetString(), true, nullptr, true);
    SessionTreeItemData* data = GetItemData(folder);
    if (data && data->populated) {
        if (TreeItem item = AddSessionItem(folder, name.GetString(), at))
            SetCurrentItem(item);
    } else {
        SetCurrentItem(folder);
    }
    OnTreeChanged();
}

void SessionTreeBase::NewFolder()
{
    TreeItem folder = CurrentFolder();
    InsertPosition at = PositionAfterLastFolder(folder);
    VString name;
    {
        TreeStore store;
        name = store.db.GetUniqueName(GetItemPath(folder).GetString(), GetMessageText(kMessageNewFolder).c_str());
    }
    ExpandItem(folder);
    TreeItem item = InsertItem(folder, at.where, at.after, name.GetString(), NewSessionTreeItemData(kItemFolder));
    GetItemData(item)->populated = true;
    SetCurrentItem(item);
    m_newFolderPending = true;
    m_newFolderItem = item;
    EditItem(item);
}

void SessionTreeBase::Rename()
{
    std::vector<TreeItem> items;
    GetSelectedItems(items);
    if (items.size() != 1)
        return;
    ClearSelection();
    SetItemSelected(items[0], true);
    if (!IsRootItem(items[0]))
        EditItem(items[0]);
}

bool SessionTreeBase::OnBeginEdit(TreeItem item)
{
    if (IsRootItem(item))
        return true;
    m_editing = true;
    return false;
}

void SessionTreeBase::EndNewFolder(TreeItem item, TreeItem folder, const VString& name)
{
    InsertPosition at = m_sortOrder == kSortManual ? PositionAfterLastFolder(folder)
                                                   : FindFolderInsertPosition(folder, name.GetString());
    if (at.after == item)
        at = PositionBeforeItem(item);
    TreeStore store;
    errno = 0;
    if (ApplyStoreChange(store.db, kStoreAddFolder, GetItemPath(folder).GetString(), name.GetString(), nullptr,
                         at.reference.GetString(), true, nullptr, true)) {
        TreeItem made = AddFolderItemAndLoad(folder, name.GetString(), false, at);
        DeleteItem(item);
        SetCurrentItem(made);
        OnTreeChanged();
        m_newFolderPending = false;
        return;
    }
    int error = errno;
    if (error == EEXIST) {
        ShowMessage(kMessageInUse, kBoxOk | kBoxIconWarning, name.GetString());
        EditItem(item);
        return;
    }
    DeleteItem(item);
    m_newFolderPending = false;
    ShowMessage(kMessageCreateFolderFailed, kBoxOk | kBoxIconWarning, SystemErrorText(error).GetString());
}

void SessionTreeBase::OnEndEdit(TreeItem item, const char* text)
{
    m_editing = false;
    if (m_deletingInEdit)
        return;
    VString newName = text ? text : "";
    newName.TrimLeft();
    newName.TrimRight();
    if (!text || !item) {
        if (!m_newFolderPending || !item)
            return;
        newName = GetItemText(item);
    }
    VString oldPath = GetItemPath(item);
    VString oldName = GetItemText(item);
    if (newName == oldName && !m_newFolderPending)
        return;
    TreeItem folder = GetParentItem(item);
    if (!folder)
        folder = item;
    bool accepted;
    {
        TreeStore store;
        accepted = m_newFolderPending ? ValidateSessionName(store.Root(), GetItemPath(folder).GetString(), "",
                                                            newName.GetString(), true, GetDialogParent())
                                      : ValidateSessionName(store.Root(), oldPath.GetString(), oldName.GetString(),
                                                            newName.GetString(), false, GetDialogParent());
    }
    if (!accepted) {
        RestoreFocus();
        SetItemText(item, oldName.GetString());
        EditItem(item);
        return;
    }
    if (m_newFolderPending) {
        EndNewFolder(item, folder, newName);
        return;
    }
    bool isFolder = IsFolder(item);
    TreeItem made;
    if (isFolder) {
        WaitCursor wait;
        InsertPosition at = m_sortOrder == kSortManual ? PositionBeforeItem(item)
                                                       : FindFolderInsertPosition(folder, newName.GetString());
        TreeStore store;
        if (m_filterText.IsEmpty())
            SaveFolderStates(GetRootItem(), store.db);
        errno = 0;
        if (!ApplyStoreChange(store.db, kStoreRename, oldPath.GetString(), newName.GetString(), nullptr,
                              at.reference.GetString(), m_afterReference, nullptr, true)) {
            int error = errno;
            if (error == EEXIST)
                ShowMessage(kMessageInUse, kBoxOk | kBoxIconWarning, newName.GetString());
            else
                ShowMessage(kMessageRenameFolderFailed, kBoxOk | kBoxIconWarning, SystemErrorText(error).GetString());
            SetItemText(item, oldName.GetString());
            EditItem(item);
            return;
        }
        if (at.after == item)
            at = PositionBeforeItem(item);
        made = AddFolderItemAndLoad(folder, newName.GetString(), HasChildren(item), at);
    } else {
        InsertPosition at = m_sortOrder == kSortManual ? PositionBeforeSession(item)
                                                       : FindSessionInsertPosition(folder, newName.GetString());
        TreeStore store;
        ApplyStoreChange(store.db, kStoreRename, oldPath.GetString(), newName.GetString(), nullptr,
                         at.reference.GetString(), m_afterReference, nullptr, true);
        if (at.after == item)
            at = PositionBeforeItem(item);
        made = AddSessionItem(folder, newName.GetString(), at);
    }
    if (m_findShown && FindCursorCurrent() == item)
        FindCursorRestart();
    DeleteItem(item);
    if (made) {
        SetItemText(made, newName.GetString());
        SetCurrentItem(made);
    }
    OnTreeChanged();
    if (isFolder) {
        TreeStore store;
        RestoreFolderStates(GetRootItem(), store.db);
    }
}

void SessionTreeBase::DeleteSelection()
{
    std::vector<TreeItem> items;
    GetTopSelectedItems(items);
    m_deleting = true;
    // The question takes the focus, which ends the editor of an unnamed
    // new folder; that folder is only written when the answer is no.
    bool pendingFolder = m_editing && m_newFolderPending;
    TreeItem pendingItem = pendingFolder ? m_newFolderItem : nullptr;
    m_deletingInEdit = pendingFolder;
    VReportMessageParams question(kMessageConfirmDelete);
    int answer = VReportMessageBoxNoParent(question, kBoxYesNo | kBoxIconWarning, nullptr);
    m_deletingInEdit = false;
    RestoreFocus();
    if (answer != kResultYes) {
        m_deleting = false;
        if (pendingFolder && !m_editing && pendingItem && ContainsItem(pendingItem))
            OnEndEdit(pendingItem, nullptr);
        return;
    }
    for (TreeItem item : items) {
        if (IsRootItem(item) || !ContainsItem(item))
            continue;
        TreeItem above = GetItemAbove(item);
        if (FindCursorCurrent() == item)
            FindCursorSeek(above);
        VString path = GetItemPath(item);
        TreeStore store;
        if ((m_editing || pendingFolder) && !store.db.SessionExists(path.GetString())) {
            m_deletingInEdit = true;
            DeleteItem(item);
            m_deletingInEdit = false;
            m_newFolderPending = false;
            continue;
        }
        WaitCursor wait;
        if (!ApplyStoreChange(store.db, kStoreDelete, path.GetString(), nullptr, nullptr, nullptr, false, nullptr,
                              true)) {
            ShowMessage(kMessageDeleteFailed, kBoxOk, nullptr, true);
            break;
        }
        if (above)
            SetCurrentItem(above);
        DeleteItem(item);
    }
    m_deleting = false;
    if (m_refreshPending) {
        m_refreshPending = false;
        RefreshConnectView();
    }
}

void SessionTreeBase::EditSessions()
{
    std::vector<TreeItem> items;
    GetSelectedSessionItems(items);
    if (items.empty())
        return;
    VUnknownPointer<SessionConfig> first(GetSessionConfig(items[0]));
    if (!first) {
        ShowMessage(kMessageCannotLoad, kBoxOk, nullptr);
        return;
    }
    VString oldName = GetItemText(items[0]);
    VString oldPath = GetItemPath(items[0]);
    bool several = items.size() >= 2;
    int result;
    {
        OptionsPageOverride page;
        if (several && !GetGlobalConfig()->GetFlag("Suppress Edit Multiple Sessions Dialog")) {
            VReportMessageParams text(kMessageEditSeveral);
            text.AddFormattedArgument("%1!u!", uint32_t(items.size()));
            auto* suppress =
                static_cast<VProfile<bool>*>(GetGlobalConfig()->FindOption("Suppress Edit Multiple Sessions Dialog"));
            int answer = RunOptionalMessageBox(GetDialogParent(), QString::fromUtf8(text.GetTextNoNewline()),
                                               QString(), suppress, MessageText(kMessageOkButton), true,
                                               kOptionalIconInformation, kOptionalDefaultFirst);
            if (answer != kResultOk) {
                RestoreFocus();
                return;
            }
        }
        SessionOptionsCallback options = GetSessionOptionsCallback();
        result = options ? options(first, several ? 4 : 0, several, false, GetDialogParent()) : kResultCancel;
        RestoreFocus();
    }
    if (result != kResultOk)
        return;
    // The options dialog renames through the name; the path stays the old one.
    VString newName = first->GetSessionName();
    // The dialog leaves its changes uncommitted, so that they can be
    // told apart and carried into the other sessions.
    if (first->IsChanged() || first->IsModified()) {
        {
            ConfigSaveLock hold;
            TreeStore store;
            for (size_t i = 1; i < items.size(); ++i) {
                VUnknownPointer<SessionConfig> other(store.db.LoadSession(GetItemPath(items[i]).GetString()));
                if (!other)
                    continue;
                other->ApplyModifiedFrom(*first);
                store.db.SaveSession(*other);
            }
            VString keptPath = first->GetSessionPath();
            first->SetSessionPath(oldPath.GetString());
            store.db.SaveSession(*first);
            first->SetSessionPath(keptPath.GetString());
        }
        UpdateConnectState();
    }
    if (newName.IsEmpty() || newName == oldName)
        return;
    TreeItem item = items[0];
    TreeItem folder = FolderOf(GetParentItem(item));
    InsertPosition at = m_sortOrder == kSortManual ? PositionBeforeSession(item)
                                                   : FindSessionInsertPosition(folder, newName.GetString());
    {
        TreeStore store;
        ApplyStoreChange(store.db, kStoreRename, oldPath.GetString(), newName.GetString(), nullptr,
                         at.reference.GetString(), m_afterReference, nullptr, true);
    }
    if (SessionTreeItemData* data = GetItemData(item))
        data->config.Reset();
    if (m_sortOrder == kSortManual) {
        SetItemText(item, newName.GetString());
        SetCurrentItem(item);
        return;
    }
    if (at.after == item)
        at = PositionBeforeItem(item);
    TreeItem made = AddSessionItem(folder, newName.GetString(), at);
    DeleteItem(item);
    if (made)
        SetCurrentItem(made);
}
