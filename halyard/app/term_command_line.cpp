/*
 * Turns command-line words into settings, session names and log names, and builds the switches and
 * packets that carry them to another process. The parsing functions share one item list and
 * consume it: TakeScriptArguments removes its pairs from anywhere in the list, while Parse works
 * strictly from the front and leaves the first word it doesn't know, with all that follows, to the
 * caller. Problems go out as messages, through Show or the caller's report. BuildRelaunchArguments
 * writes switches that Parse reads back, so the spellings in the two must stay in step.
 */
#include "halyard/app/term_command_line.h"

#include <QPoint>

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "config/model/global_config.h"
#include "foundation/containers/packet.h"
#include "halyard/scripting/script_host.h"

namespace Halyard {

namespace {

// Compares the whole word without regard to case. The name carries its slash, so "/s" matches "/S"
// but "-s" does not.
bool Is(const std::string& item, const char* name)
{
    return strcasecmp(item.c_str(), name) == 0;
}

// On an empty list, `value` keeps its former content, so callers must test the result before using
// it.
bool TakeFront(CommandLineItems& items, std::string& value)
{
    if (items.empty())
        return false;
    value = items.front();
    items.erase(items.begin());
    return true;
}

// The position of the first `name` (any case, "/" or "-" in front).
int FindOption(const CommandLineItems& items, const char* name)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (item.size() >= 2 && (item[0] == '/' || item[0] == '-') && strcasecmp(item.c_str() + 1, name) == 0)
            return int(i);
    }
    return -1;
}

// A decimal number with at most one leading "-".
bool ReadPosition(const std::string& text, int32_t& offset, bool& fromEdge)
{
    size_t start = 0;
    fromEdge = !text.empty() && text[0] == '-';
    if (fromEdge)
        start = 1;
    // Nine digits at most keep the number within int32_t: 999999999 fits, while ten digits might
    // not. A lone "-" is refused here too.
    if (start >= text.size() || text.size() - start > 9)
        return false;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    // The sign lives only in `fromEdge` and the offset is never negative: "-15" gives 15 with the
    // flag set, and "-0" stays distinct from "0".
    offset = int32_t(strtol(text.c_str() + start, nullptr, 10));
    return true;
}

}  // namespace

// Only the first /MENU_TOOLBAR pair is taken, but every /ARG pair is, appended to `arguments` in
// order. On false, the pairs found earlier have already left `items`.
bool TakeScriptArguments(CommandLineItems& items, std::string& menuToolbar, std::vector<std::string>& arguments,
                         VReportMessageParams& report)
{
    int at = FindOption(items, "MENU_TOOLBAR");
    if (at >= 0) {
        if (size_t(at) + 1 >= items.size()) {
            report.Reset(kMessageArgumentMissing);
            report.AddArgument("/MENU_TOOLBAR");
            return false;
        }
        menuToolbar = items[size_t(at) + 1];
        items.erase(items.begin() + at, items.begin() + at + 2);
    }
    // Each search restarts at the front because the erase shifts the positions. "/ARG a /S x /ARG
    // b" yields a and b and leaves "/S x".
    while ((at = FindOption(items, "ARG")) >= 0) {
        size_t value = size_t(at) + 1;
        // Another /ARG in the value's place counts as a missing value. Any other word is accepted
        // as the value, even one that looks like a switch.
        if (value >= items.size() || Is(items[value], "/ARG") || Is(items[value], "-ARG")) {
            report.Reset(kMessageArgumentMissing);
            report.AddArgument("/ARG");
            return false;
        }
        arguments.push_back(items[value]);
        items.erase(items.begin() + at, items.begin() + at + 2);
    }
    return true;
}

// The layout is a 32-bit count, then each string behind its own 32-bit length;
// ReadForwardedArguments depends on exactly this order.
void WriteForwardedArguments(IPacket& packet, const std::vector<std::string>& arguments)
{
    packet.WriteUInt32(uint32_t(arguments.size()));
    for (const std::string& argument : arguments)
        packet.WriteString(argument.c_str(), LengthUInt32);
}

// After a false result `arguments` may hold the strings read before the failure, so it is usable
// only on true.
bool ReadForwardedArguments(IPacket& packet, std::vector<std::string>& arguments)
{
    arguments.clear();
    uint32_t count = 0;
    // Each argument takes at least its length field.
    if (!packet.ReadUInt32(&count) || count > packet.GetReadableLength() / 4)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string argument;
        if (!packet.ReadStdString(argument, LengthUInt32))
            return false;
        arguments.push_back(std::move(argument));
    }
    return true;
}

TermCommandLine::TermCommandLine() = default;

// Without a sink the message is dropped; the parse itself goes on or stops just the same.
void TermCommandLine::Show(uint32_t code, const std::vector<std::string>& arguments)
{
    VReportMessageParams message(code);
    for (const std::string& argument : arguments)
        message.AddArgument(argument.c_str());
    if (m_sink)
        m_sink(message);
}

// False ends the whole parse. Both words are removed and checked before either offset is stored,
// so a bad y leaves the configured x untouched.
bool TermCommandLine::ParsePosition(CommandLineItems& items, GlobalConfig* global, bool internal)
{
    const char* option = "/POS";
    if (items.size() < 2) {
        items.clear();
        Show(kMessagePositionCount);
        return false;
    }
    std::string x = items[0], y = items[1];
    items.erase(items.begin(), items.begin() + 2);
    int32_t xOffset = 0, yOffset = 0;
    bool xEdge = false, yEdge = false;
    if (!ReadPosition(x, xOffset, xEdge)) {
        Show(kMessagePositionParse, {"x", x, y});
        return false;
    }
    if (!ReadPosition(y, yOffset, yEdge)) {
        Show(kMessagePositionParse, {"y", x, y});
        return false;
    }
    // The two numbers are already consumed, so parsing can carry on with the next switch after the
    // message.
    if (!global) {
        Show(kMessageOptionNeedsGlobals, {internal ? "/POS_INTERNAL" : option});
        return true;
    }
    global->SetEdgeOffset("X Position", xOffset, xEdge);
    global->SetEdgeOffset("Y Position", yOffset, yEdge);
    if (internal)
        m_internalPosition = true;
    else
        m_positionGiven = true;
    return true;
}

// Reads an optional filter with its value, then the file name: "/EXPORT /INCLUDE a b" sets the
// include filter to a and the file to b.
bool TermCommandLine::ParseSettingsFile(CommandLineItems& items, const char* option, int direction)
{
    m_direction = direction;
    std::string value;
    if (!items.empty() && (Is(items.front(), "/INCLUDE") || Is(items.front(), "/EXCLUDE"))) {
        bool include = Is(items.front(), "/INCLUDE");
        items.erase(items.begin());
        if (!TakeFront(items, value)) {
            Show(kMessageOptionNeedsArgument, {include ? "/INCLUDE" : "/EXCLUDE"});
            return false;
        }
        (include ? m_include : m_exclude) = value;
    }
    if (!TakeFront(items, value)) {
        Show(kMessageOptionNeedsArgument, {option});
        return false;
    }
    m_settingsFile = value;
    return true;
}

void TermCommandLine::Parse(CommandLineItems& items, GlobalConfig* global, bool& firewall, std::string& firewallName,
                            std::vector<std::string>& sessionNames, std::vector<std::string>& logNames,
                            const std::string& startFolder)
{
    std::string item, value;
    while (TakeFront(items, item)) {
        // Words after this switch stay in `items` unparsed.
        if (Is(item, "/SHOW_CONNECT_DIALOG_ONLY")) {
            m_connectDialogOnly = true;
            return;
        }
        if (Is(item, "/SHOW_QUICK_CONNECT_DIALOG_ONLY")) {
            m_quickConnectDialogOnly = true;
            return;
        }
        if (Is(item, "/S") || Is(item, "/SESSION_FOLDER") || Is(item, "/LOG")) {
            if (!TakeFront(items, value))
                return;
            if (Is(item, "/LOG"))
                logNames.push_back(value);
            else if (!value.empty())
                sessionNames.push_back(value);
        } else if (Is(item, "/SCRIPT")) {
            if (!TakeFront(items, value))
                return;
            // Only a leading "." or ".." path component counts as relative: with start folder
            // "/home/u", "./a.py" becomes "/home/u/./a.py", while "sub/a.py" and ".a.py" pass
            // unchanged.
            bool relative = value == "." || value == ".." || value.rfind("./", 0) == 0 || value.rfind("../", 0) == 0 ||
                            value.rfind(".\\", 0) == 0 || value.rfind("..\\", 0) == 0;
            m_scriptPath = relative && !startFolder.empty() ? startFolder + "/" + value : value;
        } else if (Is(item, "/MAX_COLS")) {
            if (!TakeFront(items, value)) {
                Show(kMessageOptionNeedsArgument, {"/MAX_COLS"});
                return;
            }
            // Read wide and clamped: a 16-bit reading would wrap large values.
            errno = 0;
            char* end = nullptr;
            long long columns = strtoll(value.c_str(), &end, 10);
            // strtoll sets errno on overflow but never clears it, hence the reset before the call.
            // The test on `end` rejects trailing text such as "80x", which then gets the lowest
            // value.
            bool number = !value.empty() && end && *end == '\0' && errno == 0;
            if (number && columns > kMaxColumnsHighest) {
                m_maxColumns = kMaxColumnsHighest;
                Show(kMessageMaxColumnsHigh, {std::to_string(kMaxColumnsHighest)});
            } else if (!number || columns < kMaxColumnsLowest) {
                m_maxColumns = kMaxColumnsLowest;
                Show(kMessageMaxColumnsLow);
            } else {
                m_maxColumns = int(columns);
            }
        } else if (Is(item, "/NOMENU")) {
            m_menuOff = true;
        } else if (Is(item, "/NOTOOLBAR")) {
            m_toolbarOff = true;
        } else if (Is(item, "/NOSAVE")) {
            // The flag changes the configuration in this process; m_noSave lets
            // BuildRelaunchArguments pass the switch on.
            if (global) {
                m_noSave = true;
                global->SetFlag("Auto Save Options", false);
            } else {
                Show(kMessageOptionNeedsGlobals, {"/NOSAVE"});
            }
        } else if (Is(item, "/NOSELECT")) {
            m_noSelect = true;
        } else if (Is(item, "/POS") || Is(item, "/POS_INTERNAL")) {
            if (!ParsePosition(items, global, Is(item, "/POS_INTERNAL")))
                return;
        } else if (strncasecmp(item.c_str(), "/FIREWALL=", 10) == 0) {
            firewall = true;
            // "/FIREWALL=" is ten characters long, so the rest is the name, empty when nothing
            // follows. The plain switches below leave the name as it was.
            firewallName = item.substr(10);
        } else if (Is(item, "/FIREWALL") || Is(item, "/PROXY") || Is(item, "/SOCKS")) {
            firewall = true;
        } else if (Is(item, "/TITLEBAR") || Is(item, "/N")) {
            if (!TakeFront(items, value)) {
                Show(kMessageOptionNeedsArgument, {Is(item, "/N") ? "/N" : "/TITLEBAR"});
                return;
            }
            (Is(item, "/N") ? m_tabText : m_titleBar) = value;
        } else if (Is(item, "/COLOR_SCHEME")) {
            // The value is taken before the checks, so a scheme that is refused is not read as the
            // next switch. An unknown scheme is ignored without a message.
            if (!TakeFront(items, value))
                return;
            if (!global)
                Show(kMessageOptionNeedsGlobals, {"/COLOR_SCHEME"});
            else if (m_schemeExists && m_schemeExists(value))
                m_colorScheme = value;
        } else if (Is(item, "/IMPORT") || Is(item, "/EXPORT")) {
            bool import = Is(item, "/IMPORT");
            if (!ParseSettingsFile(items, import ? "/IMPORT" : "/EXPORT", import ? 0 : 1))
                return;
        } else {
            // The word goes back to the front so that the caller sees it together with its
            // successors.
            items.insert(items.begin(), item);
            return;
        }
    }
}

// `extra` must come last: Parse stops at the first word it doesn't know, and switches behind such
// a word would go unread.
QStringList TermCommandLine::BuildRelaunchArguments(GlobalConfig* global, const QStringList& extra,
                                                    const QPoint* from) const
{
    int32_t x = 0, y = 0;
    int maxColumns = kMaxColumnsLowest;
    if (global) {
        global->GetEdgeOffset("X Position", x);
        global->GetEdgeOffset("Y Position", y);
        maxColumns = global->GetNumber("Max Columns");
    }
    // The window that asked: the new one lands beside it, not over it.
    if (from) {
        x = from->x();
        y = from->y();
    }
    // A window at 100, 50 gives "/POS_INTERNAL 122 72". The internal form makes the new process
    // set m_internalPosition and not m_positionGiven, so the position doesn't pass for one the
    // user typed.
    QStringList arguments{"/POS_INTERNAL", QString::number(x + 22), QString::number(y + 22)};
    if (maxColumns != kMaxColumnsLowest)
        arguments << "/MAX_COLS" << QString::number(maxColumns);
    if (m_menuOff)
        arguments << "/NOMENU";
    if (m_toolbarOff)
        arguments << "/NOTOOLBAR";
    if (m_noSave)
        arguments << "/NOSAVE";
    if (m_noSelect)
        arguments << "/NOSELECT";
    return arguments + extra;
}

// Hands the text out once: the swap leaves the member empty, so a second call returns an empty
// string until /N is parsed again.
std::string TermCommandLine::TakeTabText()
{
    std::string text;
    text.swap(m_tabText);
    return text;
}

// An index out of range, negative included, gives an empty string, the same result as an argument
// that is itself empty.
std::string TermCommandLine::GetScriptArgument(int index) const
{
    return index >= 0 && index < int(m_scriptArguments.size()) ? m_scriptArguments[size_t(index)] : std::string();
}

// Replaces the whole list; earlier arguments are not kept.
void TermCommandLine::SetScriptArgumentsFromText(const std::string& text)
{
    m_scriptArguments = SplitArgumentText(text);
}

}  // namespace Halyard
