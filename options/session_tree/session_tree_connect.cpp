// Connecting the selected sessions here or in the other program, and the
// desktop shortcut to the selected sessions and folders.
#include <QCoreApplication>

#include "config/config_save_lock.h"
#include "config/model/connect_config.h"
#include "config/model/sibling_programs.h"
#include "widgets/dialogs/message_box.h"
#include "options/session_tree/desktop_shortcut.h"
#include "options/session_tree/session_tree_base.h"
#include "options/session_tree/session_tree_host.h"
#include "options/session_tree/session_tree_store.h"
#include "options/session_tree/shortcut_name_dialog.h"
#include "options/sibling_launch.h"

namespace {

const uint32_t kMessageShortcutFailed = 0xE1090019u;
const int kMultiConnectLimit = 20;

// The other program's argument list: the prefix, /S and the path, each
// one argument, so that no shell splits them.
QStringList SiblingArguments(const VString& path)
{
    QStringList args = GetSiblingLaunchPrefix();
    args << "/S" << QString::fromUtf8(path.GetString());
    return args;
}

}  // namespace

bool SessionTreeBase::CheckConnectable(TreeItem item, bool& terminal, bool& transfer)
{
    terminal = transfer = false;
    if (IsFolder(item))
        return false;
    VUnknownPointer<SessionConfig> config(GetSessionConfig(item));
    if (!config)
        return false;
    if (!m_selectionMode) {
        bool own = IsTerminalProduct() ? config->HasTerminalProtocol() : config->HasTransferProtocol();
        IConnectConfig* connect = IsTerminalProduct() ? config->GetTerminalConnectConfig()
                                                      : config->GetTransferConnectConfig();
        int reason = 0;
        if (own && connect && !connect->Validate(reason) && reason == kConnectConfigHostMissing) {
            const SessionTreeDialogs& dialogs = GetSessionTreeDialogs();
            VString host;
            if (!dialogs.promptHostName ||
                !dialogs.promptHostName(GetItemText(item).GetString(), host, GetDialogParent()))
                return false;
            connect->SetHostName(host.GetString());
            ConfigSaveLock hold;
            TreeStore store;
            store.db.SaveSession(*config);
        }
    }
    terminal = IsTerminalClientAvailable() && config->IsTerminalUsable();
    transfer = IsFileClientAvailable() && config->IsTransferUsable();
    return terminal || transfer;
}

void SessionTreeBase::ConnectItems(const std::vector<TreeItem>& items)
{
    for (TreeItem item : items) {
        SessionTreeItemData* data = GetItemData(item);
        VUnknownPointer<SessionConfig> config(GetSessionConfig(item));
        if (!config || !data)
            continue;
        if (m_selectionMode || CanThisProgramOpen(config))
            m_connectList.push_back(config);
        // The next use loads it again.
        data->config.Reset();
    }
    OnConnectDone(1);
}

void SessionTreeBase::RememberSelectedPaths()
{
    std::vector<TreeItem> items;
    GetTopSelectedItems(items);
    m_selectedPaths.RemoveAll();
    for (TreeItem item : items)
        m_selectedPaths.Add(GetItemPath(item));
}

void SessionTreeBase::Connect()
{
    std::vector<TreeItem> items;
    GetSelectedSessionItems(items);
    if (items.empty())
        return;
    size_t selected = items.size();
    if (selected > size_t(kMultiConnectLimit) && !GetGlobalConfig()->GetFlag("Suppress Multiple Sessions Warning")) {
        const SessionTreeDialogs& dialogs = GetSessionTreeDialogs();
        if (dialogs.multiConnectWarning &&
            !dialogs.multiConnectWarning(int(selected), kMultiConnectLimit, GetDialogParent())) {
            RestoreFocus();
            return;
        }
    }
    bool terminal = false, transfer = false;
    std::vector<TreeItem> remaining;
    for (TreeItem item : items)
        if (CheckConnectable(item, terminal, transfer))
            remaining.push_back(item);
    bool here = (IsTerminalProduct() && terminal) || (!IsTerminalProduct() && transfer);
    if (selected > 1 || here || m_selectionMode) {
        RememberSelectedPaths();
        ConnectItems(remaining);
        return;
    }
    if (remaining.empty())
        return;
    VString path = GetItemPath(remaining[0]);
    if (terminal && LaunchTerminalClient(GetDialogParent(), SiblingArguments(path)))
        OnConnectDone(2);
    else if (!terminal && transfer && LaunchFileClient(GetDialogParent(), SiblingArguments(path)))
        OnConnectDone(2);
}

void SessionTreeBase::ConnectInTab() { ConnectWithTabMode(true); }

void SessionTreeBase::ConnectWithTabMode(bool inTab)
{
    bool kept = m_openInTab;
    m_openInTab = inTab;
    Connect();
    m_openInTab = kept;
}

void SessionTreeBase::OnDoubleClick(TreeItem item)
{
    if (item && !IsFolder(item))
        Connect();
}

bool SessionTreeBase::QuickConnect()
{
    if (m_selectionMode)
        return false;
    VString folder = GetCurrentFolderPath();
    const SessionTreeDialogs& dialogs = GetSessionTreeDialogs();
    SessionConfig* made = nullptr;
    int result = dialogs.quickConnect ? dialogs.quickConnect(&made, folder.GetString(), GetStoredProductId(),
                                                             GetDialogParent(), IsQuickConnectInTab())
                                      : kResultCancel;
    RestoreFocus();
    if (result != kResultOk || !made)
        return false;
    m_connectList.emplace_back(made);
    return true;
}

bool SessionTreeBase::SingleConnectable(TreeItem& item, bool& terminal, bool& transfer)
{
    std::vector<TreeItem> items;
    GetSelectedSessionItems(items);
    if (items.size() != 1 || !CheckConnectable(items[0], terminal, transfer))
        return false;
    item = items[0];
    return true;
}

void SessionTreeBase::ConnectInTerminal()
{
    TreeItem item;
    bool terminal, transfer;
    if (!SingleConnectable(item, terminal, transfer))
        return;
    if (IsTerminalProduct()) {
        ConnectItems({item});
        return;
    }
    LaunchTerminalClient(GetDialogParent(), SiblingArguments(GetItemPath(item)));
    OnConnectDone(2);
}

void SessionTreeBase::ConnectInTransfer()
{
    TreeItem item;
    bool terminal, transfer;
    if (!SingleConnectable(item, terminal, transfer))
        return;
    if (!IsTerminalProduct()) {
        ConnectItems({item});
        return;
    }
    LaunchFileClient(GetDialogParent(), SiblingArguments(GetItemPath(item)));
    OnConnectDone(2);
}

void SessionTreeBase::ConnectInBoth()
{
    TreeItem item;
    bool terminal, transfer;
    if (!SingleConnectable(item, terminal, transfer))
        return;
    QStringList args = SiblingArguments(GetItemPath(item));
    if (IsTerminalProduct())
        LaunchFileClient(GetDialogParent(), args);
    else
        LaunchTerminalClient(GetDialogParent(), args);
    ConnectItems({item});
}

void SessionTreeBase::CreateShortcut()
{
    std::vector<TreeItem> items;
    GetSelectedItems(items);
    if (items.empty())
        return;
    VStringArray sessions, folders;
    for (TreeItem item : items)
        (IsFolder(item) ? folders : sessions).Add(GetItemPath(item));
    VStringArray arguments = BuildShortcutArguments(sessions, folders);
    bool several = sessions.GetCount() >= 2 || folders.GetCount() >= 2 ||
                   (sessions.GetCount() > 0 && folders.GetCount() > 0);
    VString shown = folders.GetCount() ? folders[0] : sessions[0];
    ShortcutNameDialog dialog(shown.GetString(), several, GetDialogParent());
    int result = dialog.DoModal();
    RestoreFocus();
    if (result != kResultOk)
        return;
    QByteArray program = QCoreApplication::applicationFilePath().toUtf8();
    if (!CreateDesktopShortcut(program.constData(), arguments, dialog.GetShortcutName().GetString(),
                               GetDialogParent()))
        ShowMessage(kMessageShortcutFailed, kBoxOk | kBoxIconWarning, nullptr);
}
