// The rules of the user's button bars apart from their widgets: the bar
// list's order, the checks of a new bar's name, how an edited button is
// stored and read back, and running a button on the active session or,
// with Shift, on every session.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "config/keys/button_map.h"
#include "foundation/text/vstring.h"

namespace Halyard {

class TermSession;

// The names of the stored bars, as the session database lists them.
std::vector<std::string> StoredButtonBars();
// "Default" first, then the other names ascending without regard to case.
std::vector<std::string> OrderButtonBars(const std::vector<std::string>& names);

// 0 when the name can be a new bar's; else the refusal's message code: a
// name taken (without regard to case, unless it is the starting one) or a
// reserved or empty name.
uint32_t CheckButtonBarName(const std::string& entered, const std::string& starting,
                            const std::vector<std::string>& stored);

// The function codes each key kind offers, in code order: menu 17-152
// without the theme and zoom commands this program lacks, scroll bar 5-16,
// Telnet 153-157, TN3270 165-207, VT 208-253, SSH 158-164; none for the
// send, script and launch kinds.
std::vector<int32_t> ButtonKindCodes(int kind);
// The kind that offers the code; -1 for none.
int ButtonKindOfCode(int32_t code);

// What the map-button dialog edits for one button.
struct ButtonEdit {
    enum Kind {
        kSendString = 0,
        kMenuFunction = 1,
        kScrollBarFunction = 2,
        kTelnetFunction = 3,
        kTn3270Function = 4,
        kVtFunction = 5,
        kSshFunction = 6,
        kRunScript = 7,
        kLaunch = 8,
        kKindCount = 9
    };
    int kind = kSendString;
    int colour = 1;
    // The function of kinds 1 to 6.
    int32_t menuCode = 17;
    QString label;
    QString sendText;         // lines separated by LF
    QString fileName;         // script or program, without quotes
    QString arguments;
    bool tooltipDisabled = false;
};

class ButtonBarDialogBase {
public:
    // The stored record as the dialog shows it.
    static ButtonEdit Load(const ProfileUserButtonMap::Item& button);
    // The record the dialog writes.
    static ProfileUserButtonMap::Item Store(const ButtonEdit& edit);
    // OK is enabled by a label, or by what the kind needs.
    static bool CanAccept(const ButtonEdit& edit);
    // What Return does in the send-string editor, by the modifier mask
    // (Ctrl 1, Shift 2, Alt 4, Meta 16): 0 insert a line feed, 1 the
    // editor's own line break, 2 store the button (only while OK is enabled;
    // else nothing).
    static int ReturnKeyAction(uint32_t modifiers, bool okEnabled);
};

// A button's program and its arguments as separate words: no shell runs them.
bool SplitLaunchCommand(const VString& command, QString& program, QStringList& arguments);

// Runs the button: SEND sends its escapes, RUN runs the script, LAUNCH
// starts the program detached, a scroll, Telnet, TN3270, VT or SSH function
// goes to the session's key functions, a menu function to `menu`. With
// `broadcast` every session gets it, except the active-only functions and
// MENU_SCRIPT_CANCEL; a SEND of "rz\r" is refused for all. False when
// nothing ran.
// A menu function for the window: the session is the target while every
// tab gets the button, else null. False when the code is no menu command.
using MenuFunctionRunner = std::function<bool(int32_t code, TermSession* target)>;
// A new tab for a script to run in, when the window has none; null when
// none could be opened.
using ScriptTabOpener = std::function<TermSession*()>;
// The functions a button never sends to every tab (menu commands about the
// window or the program, LAUNCH).
bool IsActiveOnlyFunction(int32_t code);
// A RUN button's arguments (with "%NAME%" replaced) become the scripts'
// arguments; without an active session the script runs in the tab
// `openScriptTab` opens.
bool RunButtonCommand(const ProfileUserButtonMap::Item& button, const std::vector<TermSession*>& sessions,
                      TermSession* active, bool broadcast, const MenuFunctionRunner& menu = nullptr,
                      const ScriptTabOpener& openScriptTab = nullptr);

}  // namespace Halyard
