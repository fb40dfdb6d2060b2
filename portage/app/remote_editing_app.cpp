// The application's share of remote editing: the tables live as long as
// the program, the idle pass watches the editors, and at exit the cache is
// emptied without losing an edit that never reached the server.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "config/model/global_config.h"
#include "foundation/files/path_macros.h"
#include "portage/app/gui_app.h"
#include "portage/documents/remote_editing.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"

namespace {

const char kDefaultCacheFolder[] = "Cache";

}  // namespace

// "Cache Directory" with its macros expanded; without one, a folder of
// the configuration folder that only this user may enter, made when first
// needed, so that remote editing works with the default settings.
std::string GuiApp::RemoteEditCacheFolder()
{
    GlobalConfig* global = GetGlobalConfig();
    VString folder = global ? global->GetText("Cache Directory") : VString();
    if (!folder.IsEmpty())
        return ExpandPathMacros(folder, nullptr, nullptr, nullptr, 0).GetString();
    VString configuration;
    bool portable = false;
    if (!GetConfigurationFolder(configuration, portable) || configuration.IsEmpty())
        return std::string();
    std::string made = std::string(configuration.GetString()) + "/" + kDefaultCacheFolder;
    if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    return made;
}

RemoteEditing* GuiApp::GetRemoteEditing()
{
    // The option is read at each use: a folder set in the options takes
    // effect at the next open.
    std::string folder = RemoteEditCacheFolder();
    if (!m_remoteEditing)
        m_remoteEditing = std::make_unique<RemoteEditing>(folder);
    else
        m_remoteEditing->Cache().SetFolder(folder);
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
