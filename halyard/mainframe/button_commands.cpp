/*
 * Holds the button bar logic that needs no widgets: naming bars, converting between a stored
 * button record and the fields a dialog edits, and running a button. Load and Store are
 * counterparts, so a change in how one treats a text field has to be mirrored in the other. The
 * tables behind ButtonKindCodes decide which kind a function code belongs to, and editing and
 * running both rely on them. RunButtonCommand picks the target sessions and passes them one at a
 * time to ExecuteButtonFunction, except for launches, which need no session.
 */
#include "halyard/mainframe/button_commands.h"

#include <QProcess>

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "config/model/session_database.h"
#include "foundation/base/platform_utils.h"
#include "config/profile_store.h"
#include "foundation/reports/message_box.h"
#include "foundation/reports/report_message.h"
#include "foundation/reports/report_router.h"
#include "halyard/mainframe/session_lifecycle.h"
#include "halyard/scripting/script_host.h"
#include "halyard/session/term_session.h"
#include "widgets/dialogs/message_box.h"
#include "options/helpers/command_line.h"
#include "widgets/helpers/string_bridges.h"

namespace Halyard {

namespace {

const uint32_t kMessageNameTaken = 0x6100007E;
const uint32_t kMessageNameInvalid = 0x6100007F;
const uint32_t kMessageUseCurrent = 0x6137006E;
const uint32_t kMessageRzToAll = 0x6100028B;
const uint32_t kMessageLaunchFailed = 0xE100028E;

// strcasecmp works byte by byte, so in UTF-8 text only the ASCII letters match across case.
bool SameIgnoringCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }


}  // namespace

// Reads the store anew on each call. Without a root key the result is empty, so a name check
// against it finds nothing taken.
std::vector<std::string> StoredButtonBars()
{
    std::vector<std::string> stored;
    VProfileStore store(nullptr);
    if (store.GetRootKey()) {
        VStringArray names = SessionDatabase(*store.GetRootKey()).ListButtonBars();
        for (unsigned i = 0; i < names.GetCount(); ++i)
            stored.push_back(names[i].GetString());
    }
    return stored;
}

// "Default" is put first even when the input lacks it, and its exact spelling is dropped from the
// rest so that it appears once. For example {"web", "Default", "Lab"} becomes {"Default", "Lab",
// "web"}.
std::vector<std::string> OrderButtonBars(const std::vector<std::string>& names)
{
    std::vector<std::string> others;
    for (const std::string& name : names)
        if (name != "Default")
            others.push_back(name);
    // A stable sort keeps names that differ only in case in their incoming order.
    std::stable_sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    others.insert(others.begin(), "Default");
    return others;
}

uint32_t CheckButtonBarName(const std::string& entered, const std::string& starting,
                            const std::vector<std::string>& stored)
{
    bool taken = std::any_of(stored.begin(), stored.end(),
                             [&](const std::string& name) { return SameIgnoringCase(name, entered); });
    // A bar may keep its own name or change only its case: starting from "Lab", the entry "lab"
    // matches the stored "Lab" but passes here. Another bar's name is refused.
    if (taken && !SameIgnoringCase(entered, starting))
        return kMessageNameTaken;
    // Compared as the message's current text, so the reserved name follows whatever that message
    // says.
    std::string useCurrent = MakeReportMessage(kMessageUseCurrent).GetTextNoNewline();
    // An empty name would make a bar nobody can pick or delete.
    if (entered.empty() || SameIgnoringCase(entered, "New...") || SameIgnoringCase(entered, useCurrent))
        return kMessageNameInvalid;
    return 0;
}

std::vector<int32_t> ButtonKindCodes(int kind)
{
    struct Range {
        int32_t first, last;
    };
    // Indexed by ButtonEdit::Kind, so the rows must stay in the order of the enum. Row 0, the
    // send-string kind, is an empty range because its first is above its last. The ranges do not
    // overlap, which gives a code at most one kind.
    static const Range kRanges[] = {{0, -1}, {17, 152}, {5, 16}, {153, 157}, {165, 207}, {208, 253}, {158, 164}};
    std::vector<int32_t> codes;
    // Keeps the index inside the table: the script and launch kinds, 7 and 8, have no row.
    if (kind < ButtonEdit::kMenuFunction || kind > ButtonEdit::kSshFunction)
        return codes;
    for (int32_t code = kRanges[kind].first; code <= kRanges[kind].last; ++code) {
        // The theme commands and the zoom commands do nothing here.
        bool unsupported = (code >= 69 && code <= 81) || (code >= 150 && code <= 152);
        // Only the menu kind loses codes: 17 to 152 is 136 codes, less 13 theme and 3 zoom codes,
        // which leaves 120.
        if (kind != ButtonEdit::kMenuFunction || !unsupported)
            codes.push_back(code);
    }
    return codes;
}

// Searches the offered lists rather than the bare ranges, so a left-out menu code such as 70 gives
// -1 although it lies between 17 and 152.
int ButtonKindOfCode(int32_t code)
{
    for (int kind = ButtonEdit::kMenuFunction; kind <= ButtonEdit::kSshFunction; ++kind) {
        std::vector<int32_t> codes = ButtonKindCodes(kind);
        if (std::find(codes.begin(), codes.end(), code) != codes.end())
            return kind;
    }
    return -1;
}

// Fields that the button's function does not use keep the defaults of ButtonEdit. A function that
// matches no case and no kind therefore shows as an empty send string with its label and colour.
ButtonEdit ButtonBarDialogBase::Load(const ProfileUserButtonMap::Item& button)
{
    ButtonEdit edit;
    edit.label = Utf8ToQString(button.text2);
    edit.colour = button.colour;
    switch (button.function) {
    case kKeyFunctionSend:
        edit.kind = ButtonEdit::kSendString;
        // Taken from text1 because Store removes the line breaks from text0. The editor works with
        // LF alone, so CRLF is converted here and put back by Store.
        edit.sendText = Utf8ToQString(button.text1).replace("\r\n", "\n");
        edit.tooltipDisabled = button.tooltipDisabled != 0;
        break;
    case kKeyFunctionRun:
        edit.kind = ButtonEdit::kRunScript;
        edit.fileName = Utf8ToQString(button.text0);
        edit.arguments = Utf8ToQString(button.text4);
        break;
    case kKeyFunctionLaunch: {
        edit.kind = ButtonEdit::kLaunch;
        VString program, arguments;
        // If the command cannot be split, the kind is still launch but the program and arguments
        // stay empty.
        if (SplitCommandLine(button.text0, program, arguments)) {
            edit.fileName = Utf8ToQString(program);
            // Shown trimmed: storing adds the one blank before them again.
            edit.arguments = Utf8ToQString(arguments).trimmed();
        }
        break;
    }
    default:
        // An unsupported menu code shows as a menu function (the list's first).
        if (button.function >= 17 && button.function <= 152) {
            edit.kind = ButtonEdit::kMenuFunction;
            // Code 70, for example, is in the menu range but not offered, so the dialog gets 17.
            // The stored record changes only if the edit is then stored.
            edit.menuCode = ButtonKindOfCode(button.function) == ButtonEdit::kMenuFunction ? button.function : 17;
        } else if (ButtonKindOfCode(button.function) > 0) {
            // Menu codes were handled above, so this is one of kinds 2 to 6.
            edit.kind = ButtonKindOfCode(button.function);
            edit.menuCode = button.function;
        }
        break;
    }
    return edit;
}

// Builds a fresh record, so a text field the kind does not set keeps the record's own default and
// nothing remains from the button's earlier kind. For the send, script and launch kinds, no
// content and no label together store kKeyFunctionNone; a label alone keeps the kind.
ProfileUserButtonMap::Item ButtonBarDialogBase::Store(const ButtonEdit& edit)
{
    ProfileUserButtonMap::Item item;
    item.colour = edit.colour;
    item.text2 = QStringToUtf8(edit.label);
    item.tooltipDisabled = edit.tooltipDisabled ? 1 : 0;
    bool labelEmpty = edit.label.isEmpty();
    switch (edit.kind) {
    case ButtonEdit::kSendString: {
        QString text = edit.sendText;
        text.replace("\n", "\r\n");
        item.text1 = QStringToUtf8(text);
        // text1 keeps the lines for editing, while text0 is what running the button sends. The
        // lines "ab" and "cd" give text1 with a CRLF between them and text0 "abcd"; a typed escape
        // such as \r is ordinary text here and stays in both.
        item.text0 = QStringToUtf8(QString(text).remove("\r\n"));
        item.function = text.isEmpty() && labelEmpty ? kKeyFunctionNone : kKeyFunctionSend;
        break;
    }
    case ButtonEdit::kMenuFunction:
    case ButtonEdit::kScrollBarFunction:
    case ButtonEdit::kTelnetFunction:
    case ButtonEdit::kTn3270Function:
    case ButtonEdit::kVtFunction:
    case ButtonEdit::kSshFunction: {
        std::vector<int32_t> codes = ButtonKindCodes(edit.kind);
        bool offered = std::find(codes.begin(), codes.end(), edit.menuCode) != codes.end();
        // A code left over from another kind falls back to this kind's first one, for example 5
        // for the scroll bar. front() needs a non-empty list, which each of the six kinds in this
        // case has.
        item.function = offered ? edit.menuCode : codes.front();
        break;
    }
    case ButtonEdit::kRunScript:
        item.text0 = item.text1 = QStringToUtf8(edit.fileName);
        item.text4 = QStringToUtf8(edit.arguments);
        item.function = edit.fileName.isEmpty() && labelEmpty ? kKeyFunctionNone : kKeyFunctionRun;
        break;
    case ButtonEdit::kLaunch: {
        QString command = edit.fileName;
        // The quotes keep a path with blanks in one piece when SplitCommandLine reads it back. The
        // program /opt/my tool with the argument -v is stored as "/opt/my tool" -v. A name that
        // already starts with a quote is left as it is.
        if (!command.isEmpty() && !command.startsWith('"'))
            command = '"' + command + '"';
        QString arguments = edit.arguments.trimmed();
        if (!arguments.isEmpty())
            command += ' ' + arguments;
        item.text0 = item.text1 = QStringToUtf8(command);
        item.function = command.isEmpty() && labelEmpty ? kKeyFunctionNone : kKeyFunctionLaunch;
        break;
    }
    default:
        break;
    }
    return item;
}

// Agrees with Store: what is refused here is what Store would turn into kKeyFunctionNone. The
// function kinds always pass, since Store finds a valid code for them.
bool ButtonBarDialogBase::CanAccept(const ButtonEdit& edit)
{
    if (!edit.label.isEmpty())
        return true;
    switch (edit.kind) {
    case ButtonEdit::kSendString: return !edit.sendText.isEmpty();
    case ButtonEdit::kRunScript:
    case ButtonEdit::kLaunch: return !edit.fileName.isEmpty();
    default: return true;
    }
}

int ButtonBarDialogBase::ReturnKeyAction(uint32_t modifiers, bool okEnabled)
{
    if (modifiers == 1)
        return 0;
    // Alt together with other modifiers gives the editor's own line break, for example Ctrl+Alt,
    // which is 5. Ctrl+Shift+Alt, 7, is the exception and goes on to store, as do plain Return and
    // Shift+Return.
    if ((modifiers & 4) && modifiers != 7)
        return 1;
    // Return must not store what OK would refuse.
    return okEnabled ? 2 : -1;
}

bool SplitLaunchCommand(const VString& command, QString& program, QStringList& arguments)
{
    VString head, tail;
    // On failure, program and arguments are left untouched, so callers must test the result first.
    if (!SplitCommandLine(command, head, tail) || head.IsEmpty())
        return false;
    program = Utf8ToQString(head);
    // splitCommand honours double quotes: -f "a b" becomes the two words -f and a b.
    arguments = QProcess::splitCommand(Utf8ToQString(tail).trimmed());
    return true;
}

namespace {

const int32_t kMenuScriptCancel = 120;

const char* const kActiveOnlyNames[] = {
    "MENU_NEW_WINDOW", "MENU_CONNECT", "MENU_CONNECT_LOCAL_SHELL", "MENU_QUICK_CONNECT", "MENU_DISCONNECT_ALL",
    "MENU_RECONNECT_ALL", "MENU_PRINT_AUTO", "MENU_PRINT_SCREEN", "MENU_PRINT_SELECTION", "MENU_PRINT_EJECT_PAGE",
    "MENU_PRINT_CANCEL", "MENU_TRACE_OPTIONS", "MENU_RECENT_1", "MENU_RECENT_2", "MENU_RECENT_3", "MENU_RECENT_4",
    "MENU_CLOSE_WINDOW", "MENU_EXIT", "MENU_COPY", "MENU_SELECT_ALL", "MENU_FIND",
    "MENU_GOTO_COMMAND_SESSION_WINDOW", "MENU_GOTO_SESSION_MANAGER", "MENU_GOTO_CONNECT_BAR",
    "MENU_TOGGLE_MENU_BAR", "MENU_TOGGLE_TOOLBAR", "MENU_TOGGLE_SESSION_TABS", "MENU_TOGGLE_STATUS_BAR",
    "MENU_TOGGLE_BUTTON_BAR", "MENU_TOGGLE_COMMAND_WINDOW", "MENU_TOGGLE_CONNECT_BAR",
    "MENU_TOGGLE_SESSION_MANAGER", "MENU_TOGGLE_ALPHA_TRANSPARENCY", "MENU_TOGGLE_HORZ_SCROLLBAR",
    "MENU_TOGGLE_VERT_SCROLLBAR", "MENU_TOGGLE_ALWAYS_ON_TOP", "MENU_TOGGLE_FULL_SCREEN",
    "MENU_TOGGLE_SEND_COMMANDS_TO_ALL_SESSIONS", "MENU_TOGGLE_SEND_CHARACTERS_IMMEDIATELY", "MENU_THEMES_NATIVE",
    "MENU_THEMES_CARBON", "MENU_THEMES_VS2013_BLUE", "MENU_THEMES_VS2013_DARK", "MENU_THEMES_OFFICE2013",
    "MENU_THEMES_OFFICE2010_BLUE", "MENU_THEMES_OFFICE2010_BLACK", "MENU_THEMES_OFFICE2010_SILVER",
    "MENU_THEMES_SHADED", "MENU_THEMES_BLUE", "MENU_THEMES_BLACK", "MENU_THEMES_AQUA", "MENU_THEMES_SILVER",
    "MENU_TAB_NEW", "MENU_TAB_PORTAGE", "MENU_TAB_NEXT", "MENU_TAB_PREV", "MENU_TAB_CLOSE_ALL",
    "MENU_TAB_CLOSE_ALL_NOT_CONNECTED", "MENU_TAB_1", "MENU_TAB_2", "MENU_TAB_3", "MENU_TAB_4", "MENU_TAB_5",
    "MENU_TAB_6", "MENU_TAB_7", "MENU_TAB_8", "MENU_TAB_9", "MENU_TAB_10", "MENU_SAVE_SETTINGS_NOW",
    "MENU_SEND_ASCII", "MENU_RECEIVE_ASCII", "MENU_SEND_BINARY", "MENU_SEND_KERMIT", "MENU_RECEIVE_KERMIT",
    "MENU_SEND_XMODEM", "MENU_RECEIVE_XMODEM", "MENU_SEND_YMODEM", "MENU_RECEIVE_YMODEM", "MENU_ZMODEM_ADD_FILE",
    "MENU_SEND_ZMODEM", "MENU_TFTP_SERVER", "MENU_SCRIPT_RUN", "MENU_SCRIPT_START_RECORDING",
    "MENU_SCRIPT_STOP_RECORDING", "MENU_SCRIPT_CANCEL_RECORDING", "MENU_TOOLS_KEYMAP_EDITOR",
    "MENU_TOOLS_CREATE_PUBLIC_KEY", "MENU_TOOLS_CONVERT_PRIVATEKEY_TO_OPENSSH_FORMAT",
    "MENU_TOOLS_EXPORT_PUBLICKEY_FROM_CERTIFICATE", "MENU_TOOLS_PUBLIC_KEY_ASSISTANT",
    "MENU_TOOLS_MANAGE_AGENT_KEYS", "MENU_TOOLS_CHANGE_CONFIG_PASSPHRASE", "MENU_TOOLS_EXPORT_SETTINGS",
    "MENU_TOOLS_IMPORT_SETTINGS", "MENU_WINDOW_NEXT", "MENU_WINDOW_PREV", "MENU_WINDOW_1", "MENU_WINDOW_2",
    "MENU_WINDOW_3", "MENU_WINDOW_4", "MENU_WINDOW_5", "MENU_WINDOW_6", "MENU_WINDOW_7", "MENU_WINDOW_8",
    "MENU_WINDOW_9", "MENU_WINDOW_0", "MENU_WINDOW_CASCADE", "MENU_WINDOW_TILE_HORZ", "MENU_WINDOW_TILE_VERT",
    "MENU_WINDOW_TABS", "MENU_WINDOW_SINGLE_TAB_GROUP", "MENU_ZOOM_IN", "MENU_ZOOM_OUT", "MENU_ZOOM_RESET",
    "LAUNCH"};

// One button function on one session (null: the window alone).
void ExecuteButtonFunction(const ProfileUserButtonMap::Item& button, TermSession* session, bool forAll,
                           const MenuFunctionRunner& menu)
{
    switch (button.function) {
    case kKeyFunctionNone:
    case kKeyFunctionDisabled:
        return;
    case kKeyFunctionSend:
        if (session)
            session->SendEscapedString(button.text0, false);
        return;
    case kKeyFunctionRun:
        if (session) {
            // The arguments are set before RunScript so that they are in place when the script
            // starts. They are set again for each session when the button goes to all.
            SetProgramScriptArguments(SplitArgumentText(ExpandEnvironmentVariables(button.text4).GetString()));
            session->RunScript(ExpandEnvironmentVariables(button.text0).GetString());
        }
        return;
    default:
        break;
    }
    // The window's runner is asked first, and true from it ends the matter. It gets a session only
    // when the button goes to all; null means the window decides the target.
    if (menu && menu(button.function, forAll ? session : nullptr))
        return;
    // Scroll functions and terminal keys.
    if (session && ButtonKindOfCode(button.function) > ButtonEdit::kMenuFunction)
        session->ExecuteFunction(button.function);
}

}  // namespace

bool IsActiveOnlyFunction(int32_t code)
{
    // Built once, on the first call, by looking up the names in the keymap's function table, so
    // the list does not depend on code numbers. A name that the table lacks adds nothing.
    static const std::vector<int32_t> codes = [] {
        std::vector<int32_t> found;
        for (int32_t candidate = 0; candidate < kKeymapFunctionRows - 1; ++candidate) {
            VString name = KeymapFunctionName(candidate);
            for (const char* activeOnly : kActiveOnlyNames)
                if (name == activeOnly)
                    found.push_back(candidate);
        }
        return found;
    }();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool RunButtonCommand(const ProfileUserButtonMap::Item& button, const std::vector<TermSession*>& sessions,
                      TermSession* active, bool broadcast, const MenuFunctionRunner& menu,
                      const ScriptTabOpener& openScriptTab)
{
    // Handled before the targets are chosen, so a launch starts one process even with broadcast
    // on, and works without a session.
    if (button.function == kKeyFunctionLaunch) {
        QString program;
        QStringList arguments;
        // "%NAME%" takes the variable's value; the words still go as a list.
        VString command = ExpandEnvironmentVariables(button.text0);
        if (SplitLaunchCommand(command, program, arguments) && QProcess::startDetached(program, arguments))
            return true;
        VReportMessageParams report(kMessageLaunchFailed);
        // Reports the command as stored, before environment variables were replaced.
        report.AddArgument(button.text0.GetString());
        ReportMessage(kTopicShownToUser, report);
        return false;
    }
    // An active-only function is not refused under broadcast; it runs once, for the active
    // session, as if broadcast were off.
    bool forAll = broadcast && button.function != kMenuScriptCancel && !IsActiveOnlyFunction(button.function);
    // Compares the four stored characters r, z, backslash and r, since the escape is resolved only
    // on sending. The match is exact, so longer text containing it still goes to all.
    if (forAll && button.text0 == "rz\\r") {
        VMessageBoxQt(nullptr, QString::fromUtf8(MakeReportMessage(kMessageRzToAll).GetTextNoNewline()),
                      kMessageBoxWarning, QString(), kMessageRzToAll);
        return false;
    }
    std::vector<TermSession*> targets;
    if (forAll)
        targets = sessions;
    else
        targets.push_back(active);
    // If no tab could be opened the target is null, the loop below passes over it and the result
    // is false.
    if (button.function == kKeyFunctionRun && !active && targets.size() == 1 && openScriptTab)
        targets.front() = openScriptTab();
    bool ran = false;
    // Without broadcast and without an active session the one target is null, which still lets a
    // menu command through. With broadcast and no sessions the loop does not run, and the result
    // is false.
    for (TermSession* session : targets) {
        // A menu command runs without a session; the rest need one.
        if (!session && ButtonKindOfCode(button.function) != ButtonEdit::kMenuFunction)
            continue;
        ExecuteButtonFunction(button, session, forAll, menu);
        ran = true;
    }
    return ran;
}

}  // namespace Halyard
