// The find commands: a walk over every item in display order, from the
// find cursor on, until an item matches the find settings.
#include <QString>

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "options/session_tree/find_session_dialog.h"
#include "options/session_tree/session_tree_base.h"
#include "options/session_tree/session_tree_store.h"

namespace {

const uint32_t kMessageNotFound = 0x61090001u;

}  // namespace

FindSettings& GetFindSettings()
{
    static FindSettings settings;
    return settings;
}

void SessionTreeBase::Find()
{
    m_findShown = false;
    FindCursorRestart();
    FindNext();
}

TreeItem SessionTreeBase::FindAdvance()
{
    if (TreeItem at = FindCursorCurrent())
        PopulateFolder(at);
    return FindCursorAdvance();
}

TreeItem SessionTreeBase::FindNextMatch()
{
    for (;;) {
        TreeItem item = FindAdvance();
        if (!item || MatchesFind(item))
            return item;
    }
}

void SessionTreeBase::FindNext()
{
    bool shown = false;
    FindSettings& settings = GetFindSettings();
    if (!m_findShown) {
        FindSessionDialog dialog(GetDialogParent(), settings);
        int result = dialog.DoModal();
        RestoreFocus();
        if (result != kResultOk)
            return;
        settings = dialog.GetSettings();
        m_findShown = true;
        shown = true;
    }
    TreeItem found;
    {
        WaitCursor wait;
        found = FindNextMatch();
    }
    if (!found) {
        if (shown) {
            ShowMessage(kMessageNotFound, kBoxOk, settings.text.GetString());
            return;
        }
        FindCursorRestart();
        found = FindNextMatch();
    }
    if (found) {
        SetCurrentItem(found);
    } else {
        ClearSelection();
        SetCurrentItem(nullptr);
    }
}

bool SessionTreeBase::MatchesFind(TreeItem item)
{
    const FindSettings& settings = GetFindSettings();
    auto contains = [&](const VString& text) {
        return ContainsText(text.GetString(), settings.text.GetString(), settings.matchCase);
    };
    bool nameHit = contains(GetItemText(item));
    bool folder = IsFolder(item);
    if ((!folder && settings.sessionName && nameHit) || (folder && settings.folderName && nameHit))
        return true;
    VUnknownPointer<SessionConfig> config(GetSessionConfig(item));
    if (!config)
        return false;
    if (settings.hostName) {
        if (config->HasTerminalProtocol() && config->GetTerminalConnectConfig() &&
            contains(config->GetTerminalConnectConfig()->GetHostName()))
            return true;
        if (config->HasTransferProtocol() && config->GetTransferConnectConfig() &&
            contains(config->GetTransferConnectConfig()->GetHostName()))
            return true;
    }
    if (!settings.description)
        return false;
    VStringArray lines = config->GetDescriptionLines();
    VString joined;
    for (unsigned i = 0; i < lines.GetCount(); ++i) {
        if (i)
            joined += "\n";
        joined += lines[i];
    }
    return contains(joined);
}
