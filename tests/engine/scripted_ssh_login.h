// The SSH2 transports the engine makes log in from a script: the host key
// is taken as offered and the prompts answer from `script`, which must
// outlive the app's use of it.
#pragma once

#include <memory>
#include <vector>

#include "engine_test_app.h"
#include "ssh/sshd_login.h"

namespace twtest {

inline void UseScriptedSshLogin(EngineTestApp& app, sshtest::AuthScript& script)
{
    // The transports keep the host-key prompts by plain pointer.
    auto prompts = std::make_shared<std::vector<VUnknownPointer<sshtest::ScriptedHostKeyPrompt>>>();
    app.transportSetup = [&script, prompts](SSH2::ITransport* transport, IConnectConfig*, int32_t,
                                            SSH2::IAuthenticatorUI** ui) {
        transport->RegisterService("ssh-userauth", SSH2::CreateAuthenticationService);
        VUnknownPointer<sshtest::ScriptedHostKeyPrompt> prompt(
            new sshtest::ScriptedHostKeyPrompt(sshtest::ScriptedHostKeyPrompt::kAccept));
        transport->SetHostKeyVerifier(static_cast<SSH2::IHostKeyVerifier*>(prompt.Get()));
        prompts->push_back(prompt);
        *ui = new sshtest::ScriptedAuthenticatorUI(script);
        return true;
    };
}

}  // namespace twtest
