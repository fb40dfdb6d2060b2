// The factories of the SFTP and SCP editors that the modules install.
#pragma once

class IPropertyTreeDialog;
class IProtocolPages;
class NewSessionWizardPage;
class QWidget;
class SessionConfig;
class VPluginDialog;
class VPropertyTreePage;

VPluginDialog* CreateSftpLoginPlugin(QWidget* parent, SessionConfig* session);
VPluginDialog* CreateScpLoginPlugin(QWidget* parent, SessionConfig* session);
IProtocolPages* CreateSftpProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                        VPropertyTreePage* parentPage);
// The global-pages factory form: the dialog's IPropertyTreeDialog in,
// the IProtocolPages out.
void* CreateSftpGlobalPages(void* dialog);
NewSessionWizardPage* CreateSftpWizardPage(SessionConfig* session);
void DestroySftpWizardPage(NewSessionWizardPage* page);
