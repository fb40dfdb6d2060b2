// The host-key prompt: a new, changed or unmatched server key is shown to
// the user (dialog or terminal), who accepts it once, accepts and saves it,
// or refuses it. Automatic acceptance applies to unknown hosts only; a
// changed key is always asked about, or refused where nobody can be asked.
#pragma once

#include "connection/config/ssh2_config_interfaces.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {
class IDebugOutput;
}

class NewHostKeyUI : public VUnknown<SSH2::IHostKeyUI> {
public:
    NewHostKeyUI(IAuthenticationConfig* config, SSH2::IDebugOutput* debug);
    ~NewHostKeyUI() override;

    void AskHostKey(IReportMessageParams* message, bool canSave, SSH2::IHostkeyProcessor* processor) override;
    void ReportError(IReportMessageParams* message) override;

private:
    VUnknownPointer<IAuthenticationConfig> m_config;
    SSH2::IDebugOutput* m_debug;
};

// The prompt itself on the calling thread: 1 to accept (save set when the
// key is to be stored), 2 to refuse.
int PromptNewHostKey(IAuthenticationConfig* config, const char* keyText, bool canSave, bool* save);
