// What the tests that run the whole program against a real sshd share: no
// crash-report process, a folder of the login account holding one file, and
// a look for a row in the windows' lists.
#pragma once

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QString>
#include <QWidget>

#include <string>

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

// Saves an SFTP session `name` of the sshd's password account that opens
// in `folder`; it logs in after the password prompt.
inline void SaveSftpPasswordSession(const std::string& name, const SshdPeer& sshd, const std::string& folder)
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
    sftp->SetAuthenticationMethods("password");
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
