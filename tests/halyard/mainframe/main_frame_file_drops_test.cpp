// Files dropped on a remote session's view: the window's drop menu decides
// what becomes of them; a host records what the session sends.
#include "halyard/mainframe/main_frame_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QtTest/QtTest>

#include <fstream>
#include <string>

#include <pwd.h>
#include <unistd.h>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/session_config.h"
#include "halyard/session/session_services.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/streams/stream_factories.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "support/peer.h"
#include "support/socat_peer.h"
#include "support/sshd_peer.h"
#include "protocols/ssh2/ssh2_config.h"
#include "tests/connection/connection_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/halyard/app/app_bed.h"
#include "tests/halyard/session/tab_bed.h"

namespace {

using Halyard::MainFrameWindow;
using twtest::PumpFor;
using twtest::PumpUntil;

TEST(MainFrameFileDrops, TheDropMenuTypesTheDroppedPathsOrForgetsThemWhenDismissed)
{
    twtest::TabTestApp();
    Halyard::InstallSessionServices();
    struct Case {
        const char* name;
        int key;                 // what the user presses in the drop menu
        const char* typed;       // what reaches the host
    };
    const Case cases[] = {
        {"paste path", Qt::Key_Return, "/tmp/up\\ load /tmp/b\\;c "},
        {"dismissed", Qt::Key_Escape, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::SocatPeer host(twtest::SocatPeer::Mode::Record);
        TW_START_PEER_OR_SKIP(host);
        QPointer<MainFrameWindow> window = new MainFrameWindow(true, 0);
        window->resize(900, 600);
        window->show();
        PumpFor(20);
        VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Raw", "drops", host.port()));
        VReportMessageParams report;
        ASSERT_TRUE(window->OpenSession(config.Get(), report)) << report.GetText();
        Halyard::TermView* view = window->GetTabs().front()->GetView();
        Halyard::TermSessionQt* session = view->GetSession();
        ASSERT_TRUE(PumpUntil([&] { return session->GetState() == Halyard::kStateConnected; }, 20000));

        std::string waiting;
        bool dropping = false;
        QTimer::singleShot(200, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (const std::string& file : session->DroppedFiles())
                waiting += file + "|";
            dropping = session->IsDropInProgress();
            if (c.key == Qt::Key_Return)
                menu->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/drop_menu.png"), "PNG");
            for (QAction* action : menu->actions())
                if (action->objectName() == "actionTransferPasteFilenames")
                    menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key(c.key));
        });
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/tmp/up load"), QUrl::fromLocalFile("/tmp/b;c")});
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        ASSERT_TRUE(enter.isAccepted()) << "a connected session takes files";
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);

        EXPECT_EQ(waiting, "/tmp/up load|/tmp/b;c|") << "the menu was shown with the files waiting";
        EXPECT_TRUE(dropping);
        EXPECT_FALSE(session->IsDropInProgress());
        EXPECT_TRUE(session->DroppedFiles().empty());
        if (*c.typed)
            EXPECT_TRUE(PumpUntil([&] { return host.received() == c.typed; }, 5000)) << host.received();
        else
            PumpFor(300);
        EXPECT_EQ(host.received(), c.typed);
        EXPECT_TRUE(session->IsConnected());
        delete window.data();
        PumpFor(50);
    }
}

// Files dropped on an SFTP tab are not kept for a menu: the tab types its
// upload command, and the file reaches the server's home folder.
TEST(MainFrameFileDrops, FilesDroppedOnAnSftpTabAreUploadedByItsPutCommand)
{
    GetGlobalConfig(kProductTerminalClient);
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    struct passwd* account = getpwnam(sshd.user().c_str());
    ASSERT_NE(account, nullptr);
    const std::string remote = std::string(account->pw_dir) + "/dropped file.txt";
    unlink(remote.c_str());
    twtest::TempDir local("sftpdrops");
    const std::string path = local.File("dropped file.txt");
    std::ofstream(path) << "dropped on the tab\n";

    conntest::SavedSession saved;
    Halyard::InstallStreamFactories();
    twtest::RegisterTerminalSshModules();
    saved.Load(sshd.port(), sshd.user(), "password",
               [](VProfileKey& key) { key.SetString("Protocol Name", VString("SSH2")); });
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    SessionConfig* config = saved.Session();
    auto* ssh = QueryHeldInterface<SSH2Config>(config->GetTerminalConnectConfig(), IID_SSH2Config);
    ASSERT_NE(ssh, nullptr);
    ssh->SetPassword(sshd.password().c_str());
    QPointer<MainFrameWindow> window = new MainFrameWindow(true, 0);
    window->show();
    VReportMessageParams report;
    ASSERT_TRUE(window->OpenSession(config, report)) << report.GetText();
    Halyard::TermSession* session = window->GetActiveSession();
    ASSERT_TRUE(PumpUntil([&] { return session->GetState() == Halyard::kStateConnected; }, 30000)) << sshd.Log();
    ASSERT_TRUE(window->CloneSession(session, true, report)) << report.GetText() << sshd.Log();
    Halyard::TermView* view = window->GetTabs().back()->GetView();
    Halyard::TermSessionQt* sftp = view->GetSession();
    ASSERT_TRUE(sftp->IsSftpTab());
    ASSERT_TRUE(PumpUntil([&] { return sftp->GetState() == Halyard::kStateConnected && view->acceptDrops(); },
                          20000));
    PumpFor(300);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    EXPECT_TRUE(sftp->DroppedFiles().empty()) << "no menu, no list";
    auto uploaded = [&] {
        std::ifstream file(remote);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    EXPECT_TRUE(PumpUntil([&] { return uploaded() == "dropped on the tab\n"; }, 20000))
        << uploaded() << "\n" << twtest::ScreenText(sftp->GetScreen());
    PumpFor(200);
    window->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/sftp_tab_drop.png"), "PNG");
    unlink(remote.c_str());
    delete window.data();
    PumpFor(50);
}

}  // namespace
