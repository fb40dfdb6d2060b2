/*
 * Carries out the tool commands: synchronizing, global options, settings import and export, key
 * tools, the about box, web pages and help. ToolsCommands keeps its ties to the main window in
 * m_host, which supplies parents, folders and sinks and spreads changed options. The import and
 * export dialog is reached through g_runners, which must be filled before those commands can do
 * anything; the key tools go through hooks installed in the same way. Commands that change options
 * follow a set order of capturing, applying, saving and announcing.
 */
#include "portage/app/tools_commands.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "config/model/global_config.h"
#include "options/passphrase/passphrase_runners.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/paths.h"
#include "foundation/text/istring.h"
#include "portage/app/key_generation_wizard_sink.h"
#include "portage/core/base_app.h"
#include "portage/core/options_runs.h"
#include "portage/dialogs/about_dialog.h"
#include "portage/synchronize/synchronize_commands.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"
#include "options/dialogs/dialog_runners.h"
#include "options/setup/config_folders.h"
#include "config/config_save_lock.h"
#include "options/key_tools/key_tool_hooks.h"

namespace {

const char kProductPage[] = "https://www.tarnwick.example/portage/";
const char kForumsPage[] = "https://forums.tarnwick.example/portage/";
const char kSupportPage[] = "https://www.tarnwick.example/support/request/";
const char kHelpFile[] = "/usr/share/doc/prtg/PortageHelp/Portage.htm";
// The version and release the log lines name too.
const VVersionInfo kAboutVersion = {0, 1, 0, 1};

// Shared by all ToolsCommands objects. Until a settings runner is installed, import and export
// return false without showing a dialog.
ToolDialogRunners g_runners;

void OpenPage(const char* address)
{
    // A page that cannot be opened shows nothing.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(address)));
}

}  // namespace

void SetToolDialogRunners(const ToolDialogRunners& runners)
{
    // Replaces the whole set, so a runner installed earlier is lost unless the new set contains
    // it.
    g_runners = runners;
}

void InstallKeyToolRunners()
{
    SSH2::InstallDefaultKeyToolHooks();
}

void InstallSettingsTransferRunner()
{
    // Turns the dialog's yes or no into the result codes that RunImportExport compares with
    // kResultOk.
    g_runners.importExportSettings = [](bool import, IImportExportSink* sink, const VString& configFolder,
                                        bool storeSeparately, QWidget* parent) {
        return RunImportExportSettingsDialog(import, sink, configFolder, storeSeparately, parent) ? kResultOk
                                                                                                 : kResultCancel;
    };
}

// The synchronize window is a window of its own, not a part of the main
// window: it is given no parent.
void ToolsCommands::QuickSynchronize()
{
    RunQuickSynchronize(m_host.GetSynchronizeHost(), nullptr);
}

void ToolsCommands::Synchronize()
{
    RunSynchronizeFromDatabase(m_host.GetSynchronizeHost(), nullptr);
}

void ToolsCommands::GlobalOptions()
{
    // Captured before the dialog, which edits the same global configuration object. A cancel
    // returns before anything is applied, saved or announced.
    m_host.CaptureGlobalOptions();
    if (RunGlobalOptions(*::GetGlobalConfig(), m_host.GetFileTypes(), m_host.IsConfigurationFolderGiven(), true) !=
        kOptionsOk)
        return;
    // Applied to this program first, then saved, and announced last, so that other copies told of
    // the change find it already stored.
    m_host.ApplyGlobalOptions(false);
    SaveGlobalConfigUnderLock();
    m_host.AnnounceGlobalOptions(false);
    m_host.RefreshSessionTree();
}

void ToolsCommands::ReloadGlobalOptions(bool fileTypesChanged)
{
    m_host.CaptureGlobalOptions();
    // The notification goes out before the host applies the options. ImportSettings calls this
    // with true because an import may have replaced the file types as well.
    NotifyGlobalSettingsChanged();
    m_host.ApplyGlobalOptions(fileTypesChanged);
}

bool ToolsCommands::RunImportExport(bool import)
{
    bool separately = ReadStorePersonalDataSeparately(GetApplicationName());
    if (g_runners.importExportSettings == nullptr)
        return false;
    // Any result other than OK counts as not done, so ImportSettings then saves and announces
    // nothing.
    return g_runners.importExportSettings(import, m_host.GetImportExportSink(), m_host.GetConfigurationFolder(),
                                          separately, nullptr) == kResultOk;
}

bool ToolsCommands::ExportSettings()
{
    return RunImportExport(false);
}

bool ToolsCommands::ImportSettings()
{
    if (!RunImportExport(true))
        return false;
    // Options are saved and announced first, then the sessions; the session tree is refreshed
    // last, once this copy has reloaded its own options.
    m_host.SaveAndAnnounceGlobalOptions();
    m_host.AnnounceSessionChange();
    // The announcements reach only the other copies: this one reads what the
    // import replaced as they do.
    ReloadGlobalOptions(true);
    m_host.RefreshSessionTree();
    return true;
}

void ToolsCommands::KeyGenerationWizard()
{
    // A sink of its own for each run, without a parent window.
    VUnknownPointer<KeyGenerationWizardSink> sink(NewKeyGenerationWizardSink());
    // The hook may be unset, in which case the command does nothing and the sink is released on
    // return.
    if (const auto wizard = SSH2::GetKeyToolHooks().createPublicKey)
        wizard(sink.Get(), nullptr);
}

KeyGenerationWizardSink* ToolsCommands::NewKeyGenerationWizardSink()
{
    // The function captures the host and not this object, so a sink may outlive the ToolsCommands
    // that made it but not the host. The folder is asked for when the sink needs it, so a later
    // change is seen.
    IToolsHost* host = &m_host;
    return new KeyGenerationWizardSink([host] { return host->GetConfigurationFolder(); });
}

void ToolsCommands::ConvertPrivateKey()
{
    SSH2::RunConvertPrivateKeyTool(m_host.GetMainWindowWidget());
}

void ToolsCommands::ManageAgentKeys()
{
    SSH2::RunManageAgentKeysTool(m_host.GetMainWindowWidget());
}

void ToolsCommands::ChangeConfigPassphrase()
{
    // The change itself happens at the next start, before any secret is read.
    AskChangePassphraseAtNextStart();
    SaveGlobalConfig(true);
}

void ToolsCommands::ShowAbout()
{
    AboutDialog dialog(kAboutVersion, kBuildLabel, m_host.GetMainWindowWidget());
    dialog.DoModal();
}

void ToolsCommands::OpenProductPage() { OpenPage(kProductPage); }
void ToolsCommands::OpenForumsPage() { OpenPage(kForumsPage); }
void ToolsCommands::OpenSupportPage() { OpenPage(kSupportPage); }

void ToolsCommands::OpenHelp()
{
    const QString file = QString::fromLatin1(kHelpFile);
    QString failure;
    // A missing file is told apart from a browser that does not start, and no browser is tried for
    // it. `failure` stays empty when the page was opened, and no box is shown.
    if (!QFileInfo(file).isFile())
        failure = QString("The help file %1 is not installed.").arg(file);
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        failure = QString("The help file %1 could not be opened in a browser.").arg(file);
    if (!failure.isEmpty())
        VMessageBoxQt(m_host.GetMainWindowWidget(), failure, kBoxOk | kBoxIconWarning, QString());
}

VString ToolsCommands::DefaultKeyFolder()
{
    // Asks a short-lived sink of the kind the wizard uses, so both get the default location by the
    // same rule. The holder releases the sink after the path has been copied out.
    VUnknownPointer<KeyGenerationWizardSink> sink(NewKeyGenerationWizardSink());
    VStringI path;
    sink->GetDefaultKeyFilePath(&path);
    return path;
}
