#include "halyard/mainframe/external_programs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "config/model/connect_config.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "connection/config/ssh2_config_interfaces.h"
#include "halyard/session/term_session.h"
#include "options/sibling_launch.h"
#include "widgets/helpers/string_bridges.h"

namespace Halyard {

namespace {

QString& ConfigFolder()
{
    static QString folder;
    return folder;
}


}  // namespace

void SetFileClientConfigFolder(const QString& folder) { ConfigFolder() = folder; }
QString GetFileClientConfigFolder() { return ConfigFolder(); }

QStringList FileClientArguments(const QString& configFolder, const FileClientTarget& target)
{
    QStringList arguments{"/F", configFolder};
    if (!target.session)
        return arguments;
    if (!target.savedPath.isEmpty())
        return arguments << "/S" << target.savedPath;
    if (!target.firewall.isEmpty())
        arguments << "/Firewall=" + target.firewall;
    if (!target.identityFile.isEmpty())
        arguments << "/I" << target.identityFile;
    QString url = "sftp://" + target.user + "@" + target.host;
    if (target.protocol == "SSH2")
        url += ":" + QString::number(target.port);
    return arguments << url;
}

FileClientTarget FileClientTargetOf(TermSession* session)
{
    FileClientTarget target;
    if (!session)
        return target;
    target.session = true;
    SessionConfig* config = session->GetConfigPtr();
    if (!config)
        return target;
    target.protocol = Utf8ToQString(config->GetTerminalProtocolName());
    VUnknownPointer<IConnectConfig> connect;
    if (session->GetProtocolConfig(connect.Receive()) && connect.Get()) {
        target.host = Utf8ToQString(connect->GetHostName());
        target.user = Utf8ToQString(connect->GetUserName());
        VString firewall = connect->GetFirewallName();
        // "None" is the name of going without one.
        if (firewall.CompareNoCase("None") != 0)
            target.firewall = Utf8ToQString(firewall);
        target.port = connect->GetPort();
        // The key the session logs in with; its passphrase is asked again,
        // never handed over on a command line.
        auto* login = QueryHeldInterface<IAuthenticationConfig>(connect.Get(), IID_IAuthenticationConfig);
        if (login && target.protocol == "SSH2")
            target.identityFile = Utf8ToQString(login->GetIdentityFile());
    }
    // A session the database holds with its host opens by its path there;
    // one made for this connection only (quick connect, the command line) by its link.
    if (config->IsSaved() && !target.host.isEmpty())
        target.savedPath = Utf8ToQString(config->GetSessionPath());
    return target;
}

bool LaunchFileClientFor(QWidget* parent, TermSession* session)
{
    return LaunchFileClient(parent, FileClientArguments(GetFileClientConfigFolder(), FileClientTargetOf(session)));
}

QString WithDefaultScheme(const QString& url)
{
    if (url.indexOf(':', 1) < 0)
        return "http://" + url;
    return url;
}

bool BrowserCommand(const QString& browserSetting, const QString& url, QString* program, QStringList* arguments)
{
    // The link would pass for an option of the browser.
    if (url.trimmed().startsWith('-') || url.trimmed().isEmpty())
        return false;
    QString setting = browserSetting.trimmed();
    QString name;
    if (setting.startsWith('"')) {
        int end = setting.indexOf('"', 1);
        name = setting.mid(1, end < 0 ? -1 : end - 1);
    } else {
        name = setting.section(' ', 0, 0);
    }
    name = name.trimmed();
    if (name.isEmpty())
        return false;
    *program = name;
    *arguments = QStringList{url.trimmed()};
    return true;
}

bool OpenUrlFromOptions(const QString& url)
{
    GlobalConfig* global = GetGlobalConfig();
    bool desktop = !global || !global->FindOption("HTTP Use Registry Entry") || global->GetFlag("HTTP Use Registry Entry");
    bool opened = false;
    if (url.trimmed().startsWith('-')) {
        opened = false;
    } else if (desktop) {
        opened = QDesktopServices::openUrl(QUrl(WithDefaultScheme(url.trimmed()), QUrl::StrictMode));
    } else {
        QString program;
        QStringList arguments;
        if (BrowserCommand(Utf8ToQString(global->GetText("HTTP Browser Application")), url, &program, &arguments))
            opened = QProcess::startDetached(program, arguments);
    }
    if (!opened)
        QApplication::beep();
    return opened;
}

}  // namespace Halyard
