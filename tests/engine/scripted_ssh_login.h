// The SSH2 transports a test app makes log in from a script: the host key
// is answered as `hostKeyAnswer` says and the prompts answer from `script`.
// The login must outlive the app's use of it.
#pragma once

#include <functional>
#include <vector>

#include "ssh/sshd_login.h"

class IConnectConfig;

namespace twtest {

struct ScriptedSshLogin {
    sshtest::AuthScript script;
    sshtest::ScriptedHostKeyPrompt::Answer hostKeyAnswer = sshtest::ScriptedHostKeyPrompt::kAccept;
    // Every host-key prompt made so far, with the questions it was asked;
    // the transports keep them by plain pointer.
    std::vector<VUnknownPointer<sshtest::ScriptedHostKeyPrompt>> prompts;
};

// For the app's transport set-up hook.
inline std::function<bool(SSH2::ITransport*, IConnectConfig*, int32_t, SSH2::IAuthenticatorUI**)>
ScriptedSshLoginSetup(ScriptedSshLogin& login)
{
    return [&login](SSH2::ITransport* transport, IConnectConfig*, int32_t, SSH2::IAuthenticatorUI** ui) {
        transport->RegisterService("ssh-userauth", SSH2::CreateAuthenticationService);
        VUnknownPointer<sshtest::ScriptedHostKeyPrompt> prompt(new sshtest::ScriptedHostKeyPrompt(login.hostKeyAnswer));
        transport->SetHostKeyVerifier(static_cast<SSH2::IHostKeyVerifier*>(prompt.Get()));
        login.prompts.push_back(prompt);
        *ui = new sshtest::ScriptedAuthenticatorUI(login.script);
        return true;
    };
}

}  // namespace twtest
