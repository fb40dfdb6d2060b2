// What a main window offers when it is first shown and nothing was asked to
// connect: the connect dialog (or the docked session manager), the quick
// connect dialog, both or neither, by the options and the saved sessions.
//
//   window->SetStartupPrompts(commandLineNamedSomething);   // before show()
#pragma once

namespace Halyard {

class MainFrameWindow;

struct StartupFacts {
    bool sessionConnected = false;
    bool commandLineNamedSomething = false;
    bool showConnectDialog = true;         // "Show Connect Dialog"
    bool showQuickConnectDialog = false;   // "Show Quick Connect Dialog"
    bool docked = false;                   // "Use Dockable Session Manager"
    bool paneShown = false;
    // Fewer than two sessions and no folder at the top of the saved sessions.
    bool fewSessions = true;
};

struct StartupChoice {
    bool connectDialog = false;
    bool quickConnect = false;   // after the connect dialog when both
};

StartupChoice ChooseStartupPrompts(const StartupFacts& facts);

// The connect dialog, or the docked pane in docked mode; the chosen
// sessions open in tabs or new windows as the dialog says (always in tabs
// with `inTabs`). False when nothing was chosen.
bool ShowConnectDialog(MainFrameWindow* window, const char* title = "Connect", bool inTabs = false);
// The quick connect dialog; its session opens in a new window for TN3270
// or without "Open Sessions In Tab", else in a tab of this window.
void QuickConnect(MainFrameWindow* window);
// The prompts of the first show, from the window's state and the options.
void RunStartupPrompts(MainFrameWindow* window, bool commandLineNamedSomething);

}  // namespace Halyard
