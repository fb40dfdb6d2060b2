// Tab names and titles of the terminal main window: the title-bar pattern,
// unique names among a window's tabs and titles shortened to a width.
#pragma once

#include <QString>

#include <string>
#include <vector>

class QFontMetrics;
class SessionConfig;

namespace Halyard {

struct TitleFields {
    std::string session;
    std::string host;
    int port = 0;
    std::string user;
    std::string extra;
};

// "%s" session, "%h" host, "%p" port, "%u" user, "%x" extra (either case),
// "%%" a percent sign; "%i" stays "%I" and sets `usesIndex`. Any other
// "%" pair, and a "%" at the end, are dropped.
std::string ExpandTitlePattern(const std::string& pattern, const TitleFields& fields, bool* usesIndex);

// The fields of a session's configuration.
TitleFields TitleFieldsOf(SessionConfig* config);

// The name a tab starts from: the given base, else the session name; the
// session "Default" by its host; the title-bar pattern when it is on; an
// SFTP tab prefixed "SFTP-" once.
std::string TabBaseName(SessionConfig* config, const std::string& base, bool sftpTab, bool* usesIndex);

// `name`, or the first "name (N)" no other tab shows; with `allowEqual`
// (the pattern holds "%I") equal names stay.
std::string FirstFreeTabName(const std::string& name, const std::vector<std::string>& taken, bool allowEqual);

// The first line of the title (a CR before its LF goes too), shortened
// from the end with "..." until it fits the width.
QString ElideTitle(const QString& title, int maxWidth, const QFontMetrics& metrics);

// A tab or window-list text that shows every "&" as written.
QString LiteralMnemonics(const QString& text);

}  // namespace Halyard
