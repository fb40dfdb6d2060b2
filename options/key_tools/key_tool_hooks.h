// The key tools a program's windows reach: set at start-up by the program
// (or by this library's defaults), read by the menus that offer them. A
// window enables a tool's command only while its hook is set.
#pragma once

class QWidget;

namespace SSH2 {

class IKeyGenerationWizardSink;

struct KeyToolHooks {
    // A null sink makes the wizard use its own.
    int (*createPublicKey)(IKeyGenerationWizardSink* sink, QWidget* parent) = nullptr;
    void (*convertPrivateKey)(QWidget* parent) = nullptr;
    void (*manageAgentKeys)(QWidget* parent) = nullptr;
};

void SetKeyToolHooks(const KeyToolHooks& hooks);
// All null until a program installs them.
const KeyToolHooks& GetKeyToolHooks();
// The key-generation wizard, the conversion to OpenSSH format and the
// agent keys dialog; also the public-key assistant of the connection layer.
void InstallDefaultKeyToolHooks();
// The agent keys dialog with the layout the global configuration keeps
// ("Capstan Agent Keys ListView State"), saved afterwards.
void ManageAgentKeysWithGlobalLayout(QWidget* parent);

// The installed tool with `parent` (the wizard with its own sink); false,
// and nothing shown, when none is installed.
bool RunCreatePublicKeyTool(QWidget* parent);
bool RunConvertPrivateKeyTool(QWidget* parent);
bool RunManageAgentKeysTool(QWidget* parent);

}  // namespace SSH2
