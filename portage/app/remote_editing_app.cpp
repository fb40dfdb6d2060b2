// The application's share of remote editing: the tables live as long as
// the program, the idle pass watches the editors, and at exit the cache is
// emptied without losing an edit that never reached the server.
#include "config/model/global_config.h"
#include "foundation/files/path_macros.h"
#include "portage/app/gui_app.h"
#include "portage/documents/remote_editing.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"

RemoteEditing* GuiApp::GetRemoteEditing()
{
    if (!m_remoteEditing) {
        GlobalConfig* global = GetGlobalConfig();
        VString folder = global ? global->GetText("Cache Directory") : VString();
        if (!folder.IsEmpty())
            folder = ExpandPathMacros(folder, nullptr, nullptr, nullptr, 0);
        m_remoteEditing = std::make_unique<RemoteEditing>(folder.GetString());
    }
    return m_remoteEditing.get();
}

void GuiApp::PollRemoteEditing()
{
    if (!m_remoteEditing)
        return;
    GlobalConfig* global = GetGlobalConfig();
    m_remoteEditing->Poll(global && global->GetFlag("Remote Edit Upload On Modify V2"));
}

void GuiApp::FinishRemoteEditing()
{
    if (!m_remoteEditing)
        return;
    std::string text = RemoteEditing::KeptCopiesText(m_remoteEditing->Finish());
    m_remoteEditing.reset();
    if (!text.empty())
        VMessageBoxQt(nullptr, QString::fromLocal8Bit(text.c_str()), kBoxOk | kBoxIconWarning, QString(), 0);
}
