// The factories of the FTP and FTP over TLS editors that the modules install.
#pragma once

class IPropertyTreeDialog;
class IProtocolPages;
class NewSessionWizardPage;
class QWidget;
class SessionConfig;
class VPluginDialog;
class VPropertyTreePage;

VPluginDialog* CreateFtpLoginPlugin(QWidget* parent, SessionConfig* session);
VPluginDialog* CreateFtpSslLoginPlugin(QWidget* parent, SessionConfig* session);
IProtocolPages* CreateFtpProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                       VPropertyTreePage* parentPage);
IProtocolPages* CreateFtpSslProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                          VPropertyTreePage* parentPage);
NewSessionWizardPage* CreateFtpWizardPage(SessionConfig* session);
void DestroyFtpWizardPage(NewSessionWizardPage* page);
