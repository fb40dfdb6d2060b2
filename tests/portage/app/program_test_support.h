// What the tests that run the whole program against a real sshd share: no
// crash-report process, a folder of the login account holding one file, a
// look for a row in the windows' lists and whether a view shows its
// current row, the program run with a test body in
// its event loop, and a popup menu's entries chosen with the mouse.
#pragma once

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "protocols/sftp/sftp_config.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "widgets/crash/crash_reporter.h"

namespace twtest {

inline const bool kNoCrashDialogProcess = [] {
    GetCrashReporterHooks().startDetached = [](const QString&, const QStringList&) { return true; };
    return true;
}();

// Whether some visible list of the window shows a row with that text.
inline bool ShowsRow(QWidget* window, const QString& text)
{
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        QAbstractItemModel* model = view->model();
        if (!view->isVisible() || model == nullptr)
            continue;
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->data(model->index(row, 0)).toString() == text)
                return true;
    }
    return false;
}

// A folder `name` in the login account's home with `file` in it, both the
// account's; its path, or empty (with a failure) when it cannot be made.
inline std::string MakeAccountFolder(const SshdPeer& sshd, const std::string& name, const TempDir& scratch,
                                     const std::string& file, const std::string& contents)
{
    struct passwd* account = getpwnam(sshd.user().c_str());
    EXPECT_NE(account, nullptr);
    if (account == nullptr)
        return std::string();
    const std::string remote = std::string(account->pw_dir) + "/" + name;
    EXPECT_EQ(mkdir(remote.c_str(), 0755), 0);
    EXPECT_EQ(RunProcess({"cp", scratch.Write(file, contents), remote + "/" + file}).exitCode, 0);
    chown(remote.c_str(), account->pw_uid, account->pw_gid);
    chown((remote + "/" + file).c_str(), account->pw_uid, account->pw_gid);
    return remote;
}

// Runs `body` from the program's event loop once `ready` holds (checked
// every 10 ms), then `finish`; what the event loop runs meanwhile goes on.
inline void RunWhenReady(const std::function<bool()>& ready, const std::function<void()>& body)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, ready, body] {
        if (!ready())
            return;
        poll->stop();
        poll->deleteLater();
        body();
    });
    poll->start(10);
}

// Chooses the entries of the popup menu that opens next, one level after
// the other, by their texts, with mouse clicks as a user does. Arm it before
// the menu opens: the menu's own loop runs the clicks. A disabled or missing
// entry closes the menus and is told in Failure().
class PopupChoice {
public:
    explicit PopupChoice(QStringList path) : m_path(std::move(path))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    // Every entry clicked (and what the last one ran has returned), or failed.
    bool Done() const { return *m_clicked >= m_path.size() || !m_failure.empty(); }
    const std::string& Failure() const { return m_failure; }
    // The entries of the first menu as it opened, "text" or "text (off)",
    // and how it looked.
    const std::vector<std::string>& FirstMenu() const { return m_firstMenu; }
    const QPixmap& FirstMenuShot() const { return m_firstShot; }

private:
    void Poll()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (m_level >= m_path.size() || !m_failure.empty() || menu == nullptr || menu == m_last || !menu->isVisible())
            return;
        if (m_level == 0)
            m_firstShot = menu->grab();
        QAction* found = nullptr;
        for (QAction* action : menu->actions()) {
            if (m_level == 0 && !action->isSeparator())
                m_firstMenu.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
            if (action->isVisible() && action->text() == m_path[m_level])
                found = action;
        }
        if (found == nullptr || !found->isEnabled()) {
            m_failure = (found ? "disabled: " : "no entry: ") + m_path[m_level].toStdString();
            while (QWidget* open = QApplication::activePopupWidget())
                open->close();
            m_timer.stop();
            return;
        }
        m_last = menu;
        ++m_level;
        if (m_level >= m_path.size())
            m_timer.stop();
        // Outside this slot: the entry's command may run a loop of its own.
        QPoint at = menu->actionGeometry(found).center();
        QPointer<QMenu> target(menu);
        std::shared_ptr<int> clicked = m_clicked;
        QTimer::singleShot(0, [clicked, target, at] {
            if (target)
                QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
            ++*clicked;
        });
    }

    QStringList m_path;
    int m_level = 0;
    std::shared_ptr<int> m_clicked = std::make_shared<int>(0);
    QMenu* m_last = nullptr;
    std::string m_failure;
    std::vector<std::string> m_firstMenu;
    QPixmap m_firstShot;
    QTimer m_timer;
};

// A right click at the point of the view's viewport: the press, then the
// context menu the window system sends for it.
inline void RightClick(QAbstractItemView* view, const QPoint& at)
{
    QWidget* port = view->viewport();
    QTest::mouseClick(port, Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, port->mapToGlobal(at));
    QApplication::sendEvent(port, &menu);
}

// Empty when the view's current row is `name`, that row within the pane's
// height and the start of its text within its width; else where it is.
inline std::string CurrentRowOutOfSight(QAbstractItemView* view, const std::string& name)
{
    QModelIndex current = view->currentIndex();
    QRect row = view->visualRect(current);
    QSize pane = view->viewport()->size();
    std::string shown = current.data().toString().toStdString();
    if (shown == name && row.top() >= 0 && row.center().y() < pane.height() && row.left() >= 0 &&
        row.left() + 20 < pane.width())
        return std::string();
    return shown + " at " + std::to_string(row.left()) + "," + std::to_string(row.top()) + " in a pane " +
           std::to_string(pane.width()) + "x" + std::to_string(pane.height());
}

// Saves an SFTP session `name` of the sshd's password account that opens
// in `folder`; it logs in after the password prompt.
inline void SaveSftpPasswordSession(const std::string& name, const SshdPeer& sshd, const std::string& folder,
                                    const char* methods = "password")
{
    VUnknownPointer<SessionConfig> session(new SessionConfig);
    session->SetSessionName(name.c_str());
    session->SetSessionPath(name.c_str());
    session->SetTransferProtocolName("SFTP");
    auto* sftp = dynamic_cast<SFTPConfig*>(session->GetTransferConnectConfig());
    ASSERT_NE(sftp, nullptr);
    sftp->SetHostName("127.0.0.1");
    sftp->SetPort(uint16_t(sshd.port()));
    sftp->SetUserName(sshd.user().c_str(), true);
    sftp->SetAuthenticationMethods(methods);
    session->SetInitialRemoteDirectory(folder.c_str());
    VProfileStore store(nullptr);
    ASSERT_NE(store.GetRootKey(), nullptr);
    ASSERT_TRUE(SessionDatabase(*store.GetRootKey()).SaveSession(*session));
}

// One more file of the login account in its folder `remote`.
inline void AddAccountFile(const SshdPeer& sshd, const std::string& remote, const TempDir& scratch,
                           const std::string& file, const std::string& contents)
{
    struct passwd* account = getpwnam(sshd.user().c_str());
    ASSERT_NE(account, nullptr);
    const std::string path = remote + "/" + file;
    ASSERT_EQ(RunProcess({"cp", scratch.Write(file, contents, 0644), path}).exitCode, 0);
    chown(path.c_str(), account->pw_uid, account->pw_gid);
}

}  // namespace twtest
