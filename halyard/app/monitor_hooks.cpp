#include "halyard/app/monitor_hooks.h"

#include "halyard/monitor/monitor_hook.h"
#include "halyard/monitor/monitor_host_key.h"
#include "options/key_tools/key_gen_wizard.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/kex/kex_negotiation.h"

namespace Halyard {

namespace {

const uint32_t kMsgHostKeyWizardIntro = 0xA1060009;

// The wizard builds a host key: no comment page, a host key's file name.
class HostKeyWizardSink : public SSH2::KeyGenWizardSink {
public:
    bool IsHostKey() override { return true; }
};

}  // namespace

bool RunMonitorHostKeyWizard(QWidget* parent, VString* path)
{
    VUnknownPointer<SSH2::IKeyGenerationWizardSink> sink(new HostKeyWizardSink);
    // The server signs with no DSA or RSA key (monitor_host_key.h).
    VString types = SSH2::StrongAlgorithmsOnly(1, SSH2::BuildAlgorithmNameList(&SSH::GetHostKeyProtocolName, false));
    VStringI publicPath, privatePath;
    VReportMessageParams intro(kMsgHostKeyWizardIntro);
    if (SSH2::RunKeyGenWizard(sink.Get(), types.GetString(), &publicPath, &privatePath, false, &intro, parent) !=
        SSH2::kKeyGenWizardFinished)
        return false;
    *path = VString(privatePath.GetString());
    return !path->IsEmpty();
}

void InstallMonitorHooks()
{
    SetMonitorHostKeyWizard(&RunMonitorHostKeyWizard);
    SetStartMonitorServerHook(&StartMonitorServerWithHostKey);
}

void RemoveMonitorHooks()
{
    SetStartMonitorServerHook(nullptr);
    SetMonitorHostKeyWizard(nullptr);
}

}  // namespace Halyard
