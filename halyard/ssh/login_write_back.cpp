/*
 * Carries the login's user name and password from the running session into its stored copy, and
 * writes that copy only when one of them differs. The login callback only posts this work to the
 * deferred dispatcher, with a counted reference that keeps the stream alive until it runs.
 */
#include "halyard/ssh/login_write_back.h"

#include "config/model/global_config.h"
#include "foundation/runtime/deferred_call.h"
#include "foundation/runtime/dispatcher.h"
#include "halyard/ssh/ssh_stream.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "protocols/modules/ssh_library_setup.h"
#include "protocols/ssh2/ssh2_config.h"

namespace Halyard {

namespace {

SSH2Config* SshPart(SessionConfig* config)
{
    return config ? QueryHeldInterface<SSH2Config>(config->GetTerminalConnectConfig(), IID_SSH2Config) : nullptr;
}

bool Same(const VString& a, const VString& b)
{
    // Null and empty count as equal, so a name never set against a stored "" is no change and
    // causes no write.
    return VString(a.GetString() ? a.GetString() : "") == VString(b.GetString() ? b.GetString() : "");
}

}  // namespace

bool WriteBackLogin(SessionConfig* live)
{
    SSH2Config* liveSsh = SshPart(live);
    if (!liveSsh || GetGlobalConfig()->GetFlag("Auto Save Options"))
        return false;
    VString path = live->GetSessionPath();
    // A session without a path has no stored copy to update.
    if (path.IsEmpty())
        return false;
    // The program's configuration folder, as the settings read it.
    VProfileStore store(nullptr);
    VProfileKey* root = GetApplicationHookTable().configRoot ? GetApplicationHookTable().configRoot : store.GetRootKey();
    if (!root)
        return false;
    SessionDatabase database(*root);
    // The stored copy is loaded and changed, not `live` saved, so other settings altered only in
    // the running session stay out of the file.
    VUnknownPointer<SessionConfig> saved(database.LoadSession(path.GetString()));
    SSH2Config* savedSsh = SshPart(saved.Get());
    if (!savedSsh)
        return false;
    bool changed = false;
    if (liveSsh->IsUserNamePersistent()) {
        VString name = liveSsh->GetUserName(false);
        if (!Same(name, savedSsh->GetUserName(false))) {
            savedSsh->SetUserName(name.GetString(), true);
            changed = true;
        }
    }
    // Kept in the settings' encrypted form, and only where policy lets it.
    if (liveSsh->IsPasswordSavingAllowed() && liveSsh->IsPasswordSaved()) {
        VString password = liveSsh->GetPassword();
        password.MakeSecure();
        VString before = savedSsh->GetPassword();
        before.MakeSecure();
        // An empty password is skipped, so it cannot erase a stored one.
        if (!password.IsEmpty() && !Same(password, before)) {
            savedSsh->SetPassword(password.GetString());
            changed = true;
        }
    }
    return changed && database.SaveSession(*saved);
}

void SSHStream::OnLoginSucceeded()
{
    VUnknownPointer<SSHStream> self = AddRefPointer(this);
    DeferredCall::Post(GetDeferredProcedureDispatcher(), [self] {
        // The stream may have begun closing, or lost its owner, between the post and this call.
        if (!self->m_closing && self->Owner())
            WriteBackLogin(self->Owner()->GetSessionConfig());
    });
}

}  // namespace Halyard
