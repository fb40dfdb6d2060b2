#include "options/key_tools/key_tool_hooks.h"

#include "config/model/global_config.h"
#include "connection/session/public_key_assistant.h"
#include "options/key_tools/agent_keys_dialog.h"
#include "options/key_tools/convert_private_key.h"
#include "options/key_tools/key_gen_wizard.h"
#include "options/key_tools/remote_public_keys_dialog.h"

namespace SSH2 {

namespace {
KeyToolHooks g_hooks;
}

void SetKeyToolHooks(const KeyToolHooks& hooks) { g_hooks = hooks; }

const KeyToolHooks& GetKeyToolHooks() { return g_hooks; }

void InstallDefaultKeyToolHooks()
{
    KeyToolHooks hooks;
    hooks.createPublicKey = &RunGlobalKeyGenerationWizard;
    hooks.convertPrivateKey = &ConvertPrivateKeyToOpenSSH;
    hooks.manageAgentKeys = &ManageAgentKeysWithGlobalLayout;
    SetKeyToolHooks(hooks);
    SetPublicKeyAssistantRunner(&RunRemotePublicKeysForService);
}

void ManageAgentKeysWithGlobalLayout(QWidget* parent)
{
    GlobalConfig* global = ::GetGlobalConfig();
    VProfileListViewState* state = global ? global->GetListViewState("Capstan Agent Keys ListView State") : nullptr;
    RunManageAgentKeysDialog(state, parent);
    if (state)
        SaveGlobalConfig();
}

bool RunCreatePublicKeyTool(QWidget* parent)
{
    if (!g_hooks.createPublicKey)
        return false;
    g_hooks.createPublicKey(nullptr, parent);
    return true;
}

bool RunConvertPrivateKeyTool(QWidget* parent)
{
    if (!g_hooks.convertPrivateKey)
        return false;
    g_hooks.convertPrivateKey(parent);
    return true;
}

bool RunManageAgentKeysTool(QWidget* parent)
{
    if (!g_hooks.manageAgentKeys)
        return false;
    g_hooks.manageAgentKeys(parent);
    return true;
}

}  // namespace SSH2
