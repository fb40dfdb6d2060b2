// The main window's global commands, as the application answers them.
#include "portage/app/app_commands.h"
#include "portage/app/gui_app.h"

// Every handler in this group passes straight through to m_commands and keeps no state of its own.
// The pointer is dereferenced without a test, so m_commands has to exist before the main window
// can send its first command and has to stay until the last one has returned.
void GuiApp::OnFileConnect() { m_commands->Sessions().Connect(true); }
void GuiApp::OnFileQuickConnect() { m_commands->Sessions().QuickConnect(); }
void GuiApp::OnFileOpenURL() { m_commands->Sessions().OpenUrl(); }
void GuiApp::OnOptionsGlobalOptions() { m_commands->Tools().GlobalOptions(); }
void GuiApp::OnToolsQuickSynchronize() { m_commands->Tools().QuickSynchronize(); }
void GuiApp::OnToolsSynchronize() { m_commands->Tools().Synchronize(); }
void GuiApp::OnToolsKeyGenerationWizard() { m_commands->Tools().KeyGenerationWizard(); }
void GuiApp::OnToolsConvertPrivateKey() { m_commands->Tools().ConvertPrivateKey(); }
void GuiApp::OnToolsManageAgentKeys() { m_commands->Tools().ManageAgentKeys(); }
void GuiApp::OnToolsChangeConfigPassphrase() { m_commands->Tools().ChangeConfigPassphrase(); }
void GuiApp::OnToolsExportSettings() { m_commands->Tools().ExportSettings(); }
void GuiApp::OnToolsImportSettings() { m_commands->Tools().ImportSettings(); }
void GuiApp::OnHelpWebPage() { m_commands->Tools().OpenProductPage(); }
void GuiApp::OnHelpContactSupport() { m_commands->Tools().OpenSupportPage(); }
void GuiApp::OnHelpForumsPage() { m_commands->Tools().OpenForumsPage(); }
void GuiApp::OnHelpAbout() { m_commands->Tools().ShowAbout(); }
void GuiApp::OnHelp() { m_commands->Tools().OpenHelp(); }
// Goes to the command object itself, not through its Sessions() or Tools() part as the handlers
// above do.
void GuiApp::OnLaunchHalyard() { m_commands->LaunchTerminalClient(); }
// Another copy saved the options: read anew here and applied.
void GuiApp::ApplyGlobalOptions() { m_commands->Tools().ReloadGlobalOptions(false); }

// `session` is a reference to the caller's pointer, so whatever the command logic assigns to it or
// to `description` lands directly in the caller's variables; the result is handed back unchanged.
bool GuiApp::LoadNamedSession(const VString& path, SessionConfig*& session, VString& description)
{
    return m_commands->LoadNamedSession(path, session, description);
}

bool GuiApp::LoadUrlSession(const VString& location, SessionConfig*& session, VString& description)
{
    return m_commands->LoadUrlSession(location, session, description);
}

bool GuiApp::OpenSession(SessionConfig* session, const VString& description)
{
    return m_commands->OpenSession(session, description);
}

// Nothing is returned, so a caller cannot learn from this call whether a session failed to open.
// An empty list is passed on like any other.
void GuiApp::OpenSavedSessions(const std::vector<SessionConfig*>& sessions)
{
    m_commands->OpenSavedSessions(sessions);
}
