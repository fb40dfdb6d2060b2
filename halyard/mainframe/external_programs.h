// Programs the main window starts for the user: the file client for the
// active session, and the opener of a link shown in a terminal. Both get
// argument lists; nothing goes through a shell, and no password is passed.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace Halyard {

class TermSession;

// What the file client's command line is built from.
struct FileClientTarget {
    bool session = false;       // false: no active session
    QString savedPath;          // the session's path in the session database, when it names a host there
    QString firewall;
    QString identityFile;       // the SSH2 key file (or key store) the session logs in with
    QString protocol;
    QString user;
    QString host;
    int port = 0;
};

// The configuration folder the file client is pointed at; the program sets it once.
void SetFileClientConfigFolder(const QString& folder);
QString GetFileClientConfigFolder();

// "/F" folder, then "/S" path for a saved session, or the firewall option,
// "/I" and the key file, and an "sftp://user@host[:port]" link (the port
// only for SSH2).
QStringList FileClientArguments(const QString& configFolder, const FileClientTarget& target);
FileClientTarget FileClientTargetOf(TermSession* session);
// Starts the file client detached; a failure is shown over the parent.
bool LaunchFileClientFor(QWidget* parent, TermSession* session);

// How a link is opened: "HTTP Use Registry Entry" hands it to the desktop
// (with "http://" put before a link without a scheme), else the program of
// "HTTP Browser Application" gets it as its one argument. A link that
// begins with "-" is refused. False (after a beep) when nothing started.
bool OpenUrlFromOptions(const QString& url);
// The program and arguments a browser start uses; false when the link is refused.
bool BrowserCommand(const QString& browserSetting, const QString& url, QString* program, QStringList* arguments);
// "http://" before a link that has no ":" after its first character.
QString WithDefaultScheme(const QString& url);

}  // namespace Halyard
