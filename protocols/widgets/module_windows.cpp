#include "protocols/widgets/module_windows.h"

#include "config/model/connection_hooks.h"
#include "config/model/protocol_registry.h"
#include "connection/dialogs/login_dialog_forms.h"
#include "foundation/reports/report_message.h"
#include "protocols/modules/command_line_report.h"
#include "protocols/modules/module_table.h"
#include "protocols/widgets/ftp_editors.h"
#include "protocols/widgets/hostname_prompt.h"
#include "protocols/widgets/local_editors.h"
#include "protocols/widgets/raw_editors.h"
#include "protocols/widgets/serial_editors.h"
#include "protocols/widgets/sftp_editors.h"
#include "protocols/widgets/ssh2_page_creators.h"
#include "protocols/widgets/ssh2_session_pages.h"
#include "protocols/widgets/ssh2_wizard_page.h"
#include "protocols/widgets/telnet_editors.h"
#include "widgets/dialogs/message_box.h"

namespace {

using ConfigPluginFn = VPluginDialog* (*)(QWidget* parent, SessionConfig* session);
using ProtocolPagesFn = IProtocolPages* (*)(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                             VPropertyTreePage* parentPage);

struct ProtocolWindows {
    const char* protocolName;
    ConfigPluginFn configPlugin;
    ConfigPluginFn shellCommandPlugin;
    ProtocolPagesFn protocolPages;
    NewSessionWizardPage* (*createWizardPage)(SessionConfig* session);
    void (*destroyWizardPage)(NewSessionWizardPage* page);
    CreateGlobalPagesFn globalPages;   // one set of global SSH2 pages for the SSH and SFTP entries
};

const ProtocolWindows kWindows[] = {
    {"SSH2", CreateSsh2QuickConnectPanel, CreateSshShellCommandPlugin, CreateSshProtocolPages, CreateSsh2WizardPage,
     DestroySsh2WizardPage, CreateSftpGlobalPages},
    {"SSH1", CreateSsh2QuickConnectPanel, CreateSshShellCommandPlugin, CreateSshProtocolPages, CreateSsh2WizardPage,
     DestroySsh2WizardPage, CreateSftpGlobalPages},
    {"SFTP", CreateSftpLoginPlugin, nullptr, CreateSftpProtocolPages, CreateSftpWizardPage, DestroySftpWizardPage,
     CreateSftpGlobalPages},
    {"SCP", CreateScpLoginPlugin, nullptr, CreateSftpProtocolPages, CreateSftpWizardPage, DestroySftpWizardPage,
     CreateSftpGlobalPages},
    {"FTP", CreateFtpLoginPlugin, nullptr, CreateFtpProtocolPages, CreateFtpWizardPage, DestroyFtpWizardPage, nullptr},
    {"FTP/SSL (implicit)", CreateFtpSslLoginPlugin, nullptr, CreateFtpSslProtocolPages, CreateFtpWizardPage,
     DestroyFtpWizardPage, nullptr},
    {"FTP/SSL (explicit)", CreateFtpSslLoginPlugin, nullptr, CreateFtpSslProtocolPages, CreateFtpWizardPage,
     DestroyFtpWizardPage, nullptr},
    {"Serial", CreateSerialConfigPlugin, nullptr, CreateSerialProtocolPages, CreateSerialWizardPage,
     DestroySerialWizardPage, nullptr},
    {"Local Shell", CreateLocalConfigPlugin, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Telnet", CreateTelnetConfigDialog, nullptr, CreateTelnetProtocolPages, CreateTelnetWizardPage,
     DestroyTelnetWizardPage, nullptr},
    {"Raw", CreateRawConfigDialog, nullptr, CreateRawProtocolPages, CreateRawWizardPage, DestroyRawWizardPage, nullptr},
};

// A box without parent or caption each, while the parse goes on.
void ShowCommandLineProblem(uint32_t code, const char* insert)
{
    VReportMessageParams report(code);
    report.AddArgument(insert ? insert : "");
    VReportMessageBoxNoParent(report, 0, nullptr);
}

}  // namespace

void FillProtocolWindows(ProtocolModuleEntry& entry)
{
    for (const ProtocolWindows& windows : kWindows) {
        if (entry.protocolName != windows.protocolName)
            continue;
        entry.createConfigPlugin = windows.configPlugin;
        entry.createShellCommandPlugin = windows.shellCommandPlugin;
        entry.createProtocolPages = windows.protocolPages;
        entry.createWizardPage = windows.createWizardPage;
        entry.destroyWizardPage = windows.destroyWizardPage;
        entry.createGlobalPages = windows.globalPages;
        return;
    }
}

void InstallProtocolWindows()
{
    SetCommandLineReportBox(ShowCommandLineProblem);
    SetModuleWindowsFiller(FillProtocolWindows);
    // The session manager's prompt stays when it was installed first.
    if (!GetConnectionHooks().hostnamePrompt)
        SetHostnamePromptCallback(RunHostnamePrompt);
    InstallLoginDialogForms();
}
