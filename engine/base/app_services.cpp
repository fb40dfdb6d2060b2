/*
 * Keeps the process's application object and supplies the answers IApp gives where a program
 * overrides nothing. Prompts and transfer questions come back cancelled and optional services come
 * back absent, while the start folder, global options and operation ids are real values. SetApp
 * installs the object and GetApp lends it without adding a reference.
 */
#include "engine/base/app_services.h"

#include <unistd.h>

#include <climits>

#include "config/model/global_config.h"
#include "engine/base/engine_status.h"

namespace {
// Owns one reference by hand; SetApp is the only place that changes it.
IApp* g_app = nullptr;

VString StartFolder()
{
    static const VString folder = [] {
        char buffer[PATH_MAX];
        // A failed getcwd, for example in a deleted folder, gives "/", so there is always a base
        // folder.
        return VString(getcwd(buffer, sizeof buffer) ? buffer : "/");
    }();
    return folder;
}

// Taken when the engine first links in, before anything changes folder.
const VString g_startFolder = StartFolder();
}  // namespace

FileOperationQueue* IApp::GetFileOperationQueue()
{
    return nullptr;
}

GlobalConfig* IApp::GetGlobalConfig()
{
    // The leading :: selects the free function; without it this method would call itself without
    // end.
    return ::GetGlobalConfig();
}

bool IApp::GetConfigurationFolder(VString& path, bool& portable)
{
    path.Empty();
    portable = false;
    return false;
}

VString IApp::GetInitialDirectory()
{
    return g_startFolder;
}

bool IApp::GetFileSystemWatcher(VFileSystemWatcher** out)
{
    if (out)
        *out = nullptr;
    return false;
}

bool IApp::GetCommandLineValue(AppCommandLineValue, VString& out)
{
    out.Empty();
    return false;
}

bool IApp::IsQuiet()
{
    return false;
}

bool IApp::AcceptHostKeys()
{
    return false;
}

int IApp::ShowUsernamePrompt(VString&, bool, bool, bool&)
{
    // The arguments stay as the caller set them, so the result must be checked before they are
    // used.
    return kPromptCancelled;
}

int IApp::ShowPasswordPrompt(VString&, bool, bool, bool, bool&)
{
    return kPromptCancelled;
}

int IApp::ShowAccountPrompt(VString&, bool, bool, bool&)
{
    return kPromptCancelled;
}

int IApp::ShowProxyUsernamePrompt(VString&, bool&)
{
    return kPromptCancelled;
}

int IApp::ShowProxyPasswordPrompt(VString&, bool, const char*, bool&)
{
    return kPromptCancelled;
}

int IApp::ShowCustomPrompt(const char*, const char*, bool, bool, VString&, bool&, bool&)
{
    return kPromptCancelled;
}

bool IApp::DismissCustomPrompt()
{
    return false;
}

bool IApp::CanPrompt()
{
    return true;
}

IApp* GetApp()
{
    return g_app;
}

void SetApp(IApp* app)
{
    // Takes over the reference g_app held and releases it on return, after the new object is in
    // place. Installing the same object again therefore cannot destroy it.
    VUnknownPointer<IApp> old(g_app);
    g_app = AddRefPointer(app).Detach();
}

bool IApp::SetUpTransportAuthentication(SSH2::ITransport*, IConnectConfig*, int32_t, SSH2::IAuthenticatorUI** ui)
{
    if (ui)
        *ui = nullptr;
    return false;
}

VString IApp::GetProgramName()
{
    return VString();
}

bool IApp::GetVersionString(VString& out)
{
    out.Empty();
    return false;
}

uint32_t IApp::GetNextOperationId()
{
    // Shared by all objects that keep this default. When the counter wraps, 0xFFFFFFFF is followed
    // by 1.
    static uint32_t counter = 0;
    return NextOperationId(counter);
}

bool IApp::PromptForHostname(SessionConfig*)
{
    return true;
}

VFileTypeManager* IApp::GetFileTypeManager()
{
    return nullptr;
}

bool IApp::IsDragInProgress()
{
    return false;
}

int IApp::AskExistingFile(ExistingFileQuestion&, int32_t&, bool&)
{
    return kPromptCancelled;
}

int IApp::ChooseTransferType(int32_t&, bool&, const char*)
{
    return kPromptCancelled;
}
