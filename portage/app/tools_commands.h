// The Tools, Options and Help commands of the file client: each runs a
// dialog or tool, then brings this program and the other running copies
// up to date. The key tools and the configuration dialogs come with the
// configuration dialogs; until a program installs their runners, each
// answers Cancel and changes nothing.
#pragma once

#include "foundation/text/vstring.h"

class IImportExportSink;
class KeyGenerationWizardSink;
class ISynchronizeWindowHost;
class QWidget;
class VFileTypeManager;

namespace SSH2 {
class IKeyGenerationWizardSink;
}

// The dialogs behind the commands; a null entry is the stand-in. The key
// tools are the hooks of SSH2::KeyToolHooks, as in the terminal client.
struct ToolDialogRunners {
    // 1 (OK) once the settings were exported or imported.
    int (*importExportSettings)(bool import, IImportExportSink* sink, const VString& configFolder,
                                bool storeSeparately, QWidget* parent) = nullptr;
};
void SetToolDialogRunners(const ToolDialogRunners& runners);
// The key tools of the configuration dialogs (wizard, conversion to OpenSSH
// format, agent keys), the program's from start-up on.
void InstallKeyToolRunners();
// The settings import and export dialog of the configuration dialogs.
void InstallSettingsTransferRunner();

// What the commands ask of the application and its main window.
class IToolsHost {
public:
    virtual ~IToolsHost() = default;
    virtual QWidget* GetMainWindowWidget() = 0;
    virtual ISynchronizeWindowHost* GetSynchronizeHost() = 0;
    virtual IImportExportSink* GetImportExportSink() = 0;
    virtual VFileTypeManager* GetFileTypes() = 0;
    virtual VString GetConfigurationFolder() = 0;
    // The folder came from /F, not the default.
    virtual bool IsConfigurationFolderGiven() = 0;
    // Remembers the options that take effect at once, before a change.
    virtual void CaptureGlobalOptions() = 0;
    // After the change: what differs from the captured options applied.
    virtual void ApplyGlobalOptions(bool fileTypesChanged) = 0;
    // To the other running copies of both programs.
    virtual void AnnounceGlobalOptions(bool fileTypesChanged) = 0;
    virtual void SaveAndAnnounceGlobalOptions() = 0;
    virtual void AnnounceSessionChange() = 0;
    virtual void RefreshSessionTree() = 0;
};

class ToolsCommands {
public:
    explicit ToolsCommands(IToolsHost& host) : m_host(host) {}

    void QuickSynchronize();
    void Synchronize();
    void GlobalOptions();
    // Another program saved the options: read anew (an open options dialog
    // is ended and reopened on them) and applied.
    void ReloadGlobalOptions(bool fileTypesChanged);
    // True after OK.
    bool ExportSettings();
    bool ImportSettings();
    void KeyGenerationWizard();
    void ConvertPrivateKey();
    void ManageAgentKeys();
    void ChangeConfigPassphrase();
    void ShowAbout();
    void OpenProductPage();
    void OpenForumsPage();
    void OpenSupportPage();
    // The installed help in the desktop's browser; a box says why when it
    // is not there or cannot be opened.
    void OpenHelp();
    // Whether each key tool is there (always, in this program).
    bool CanRunKeyGenerationWizard() const { return true; }
    bool CanConvertPrivateKey() const { return true; }
    bool CanManageAgentKeys() const { return true; }

    // Where new keys are saved: "Identity" in the user's data folder, else
    // in the configuration folder.
    VString DefaultKeyFolder();

private:
    bool RunImportExport(bool import);
    // One reference for the caller.
    KeyGenerationWizardSink* NewKeyGenerationWizardSink();

    IToolsHost& m_host;
};
