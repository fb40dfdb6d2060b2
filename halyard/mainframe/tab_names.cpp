/*
 * Builds the text of a tab in stages that callers combine. TabBaseName picks a starting name and,
 * when the title bar option is on, replaces it by the expanded pattern; FirstFreeTabName then
 * makes it differ from the names already taken. The "%I" placeholder survives expansion, and the
 * flag reported with it tells the caller that equal names may stay. ElideTitle and
 * LiteralMnemonics prepare the result for display.
 */
#include "halyard/mainframe/tab_names.h"

#include <QFontMetrics>

#include <algorithm>

#include "config/model/connect_config.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"

namespace Halyard {

// For session "db", host "h1" and port 22, "%s@%h:%p %i" gives "db@h1:22 %I". `usesIndex` is set
// to true but not reset, so the caller has to start it at false.
std::string ExpandTitlePattern(const std::string& pattern, const TitleFields& fields, bool* usesIndex)
{
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i == pattern.size())
            break;
        switch (pattern[i]) {
        case 's': case 'S': out += fields.session; break;
        case 'h': case 'H': out += fields.host; break;
        case 'p': case 'P': out += std::to_string(fields.port); break;
        case 'u': case 'U': out += fields.user; break;
        case 'x': case 'X': out += fields.extra; break;
        case 'i': case 'I':
            out += "%I";
            if (usesIndex)
                *usesIndex = true;
            break;
        case '%': out += '%'; break;
        default: break;
        }
    }
    return out;
}

// Without a connection configuration host and user stay empty and the port 0. `extra` is not
// filled here, so "%x" expands to nothing for these fields.
TitleFields TitleFieldsOf(SessionConfig* config)
{
    TitleFields fields;
    fields.session = config->GetSessionName().GetString();
    if (IConnectConfig* connect = config->GetTerminalConnectConfig()) {
        fields.host = connect->GetHostName().GetString();
        fields.port = connect->GetPort();
        fields.user = connect->GetUserName().GetString();
    }
    return fields;
}

std::string TabBaseName(SessionConfig* config, const std::string& base, bool sftpTab, bool* usesIndex)
{
    std::string name = base.empty() ? std::string(config->GetSessionName().GetString()) : base;
    IConnectConfig* connect = config->GetTerminalConnectConfig();
    // A session made on the command line carries the "Default" session's name or none.
    if ((name.empty() || name == "Default" || config->GetSessionPath() == "Default") && connect)
        name = connect->GetHostName().GetString();
    // The pattern replaces whatever was chosen above, the given base included; its "%s" is the
    // configured session name, not `base`.
    TerminalConfig& terminal = config->GetTerminalConfig();
    if (terminal.m_useTitleBar.GetValue())
        name = ExpandTitlePattern(terminal.m_titleBar.GetValue().GetString(), TitleFieldsOf(config), usesIndex);
    // Runs last so that a name made from the pattern gets the prefix too. "SFTP-" anywhere in the
    // name counts as present.
    if (sftpTab && name.find("SFTP-") == std::string::npos)
        name = "SFTP-" + name;
    return name;
}

std::string FirstFreeTabName(const std::string& name, const std::vector<std::string>& taken, bool allowEqual)
{
    if (allowEqual)
        return name;
    std::string result = name;
    // With "db" and "db (1)" taken, the result is "db (2)". The number is added to the original
    // name each time, not to the previous attempt.
    for (int count = 1; std::find(taken.begin(), taken.end(), result) != taken.end(); ++count)
        result = name + " (" + std::to_string(count) + ")";
    return result;
}

QString ElideTitle(const QString& title, int maxWidth, const QFontMetrics& metrics)
{
    QString text = title;
    int lineEnd = text.indexOf('\n');
    if (lineEnd >= 0) {
        if (lineEnd > 0 && text[lineEnd - 1] == '\r')
            --lineEnd;
        text.truncate(lineEnd);
    }
    if (text.isEmpty() || metrics.horizontalAdvance(text) <= maxWidth)
        return text;
    // Shortens by one character at a time. When not even the dots fit, the result is "..." and
    // wider than `maxWidth`.
    while (!text.isEmpty() && metrics.horizontalAdvance(text + "...") > maxWidth)
        text.chop(1);
    return text + "...";
}

// Qt reads a single "&" in such texts as the mark of a shortcut letter and shows "&&" as one "&".
QString LiteralMnemonics(const QString& text)
{
    QString out = text;
    out.replace("&", "&&");
    return out;
}

}  // namespace Halyard
