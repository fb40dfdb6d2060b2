// The commands the window hands to the application (the About box, the
// settings export and import), the help pages, Page Setup and the Auto Save
// Options toggle.
#include "halyard/mainframe/main_frame_window.h"

#include <QAction>

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/mainframe/external_programs.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/session/term_session_qt.h"
#include "options/helpers/printer_selection.h"

namespace Halyard {

namespace {

const char kHelpTopics[] = "file:///usr/share/doc/hlyd/HalyardHelp/Halyard.htm";
const char kProductPage[] = "https://www.tarnwick.example/halyard/";
const char kPricingPage[] = "https://www.tarnwick.example/halyard/order/";
const char kUpdatePage[] = "https://www.tarnwick.example/halyard/updates/";
const char kSupportPage[] = "https://www.tarnwick.example/support/request/";
const char kForumPage[] = "https://forums.tarnwick.example/halyard/";

}  // namespace

// The result is dropped: with no function set for the command, the menu entry does nothing.
void MainFrameWindow::OnAppAbout() { RunApplicationCommand(AppCommand::kAbout, this); }
void MainFrameWindow::OnToolsExportSettings() { RunApplicationCommand(AppCommand::kExportSettings, this); }
void MainFrameWindow::OnToolsImportSettings() { RunApplicationCommand(AppCommand::kImportSettings, this); }

void MainFrameWindow::OnHelpFinder() { OpenUrlFromOptions(kHelpTopics); }
void MainFrameWindow::OnHelpWebPage() { OpenUrlFromOptions(kProductPage); }
void MainFrameWindow::OnHelpOrder() { OpenUrlFromOptions(kPricingPage); }
void MainFrameWindow::OnHelpUpdateQuery() { OpenUrlFromOptions(kUpdatePage); }
void MainFrameWindow::OnHelpContactSupport() { OpenUrlFromOptions(kSupportPage); }
void MainFrameWindow::OnHelpForumPage() { OpenUrlFromOptions(kForumPage); }

// One command edits one of two targets: the active session's printer name or the global printer
// configuration. The session branch is taken only when the session has a configuration and its
// m_useGlobalPrint is off.
void MainFrameWindow::OnFilePageSetup()
{
    GlobalConfig* global = GetGlobalConfig();
    TermSession* session = GetActiveSession();
    SessionConfig* config = session ? session->GetConfigPtr() : nullptr;
    // The settings in force: the global ones unless the session keeps its own.
    if (config && !config->GetTerminalConfig().m_useGlobalPrint.GetValue()) {
        // A temporary configuration carries the session's printer name into the dialog. When the
        // dialog reports true, the name alone is written back; whatever else it changed goes away
        // with `own`.
        PrinterConfig own;
        own.Load(nullptr);
        TerminalConfig& terminal = config->GetTerminalConfig();
        own.SetPrinterName(terminal.m_printerName.GetValue().GetString());
        if (RunPageSetupDialog(this, own))
            terminal.m_printerName.SetValue(own.GetPrinterName());
        return;
    }
    // Here the dialog works on the global printer configuration itself, and the save runs only
    // when it reports true.
    if (global && RunPageSetupDialog(this, global->GetPrinterConfig()))
        SaveGlobalConfig();
}

// The menu entry's check mark decides: the flag takes over its present state, whichever way it was
// switched. Without a global configuration nothing is stored.
void MainFrameWindow::OnOptionsAutoSaveOptions()
{
    if (GlobalConfig* global = GetGlobalConfig())
        global->SetFlag("Auto Save Options", m_menuBar->Action("actionOptionsAutoSaveOptions")->isChecked());
}

}  // namespace Halyard
