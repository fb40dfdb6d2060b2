// Files dropped on a remote session's view: the window's drop menu decides
// what becomes of them; a host records what the session sends.
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QtTest/QtTest>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/session_config.h"
#include "halyard/session/session_services.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/streams/stream_factories.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "halyard/transfers/session_transfer.h"
#include "halyard/transfers/xymodem_transfer.h"
#include "halyard/transfers/zmodem_session.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/random_bytes.h"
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

// A new window with one Raw tab to the host's port; its view once the
// session is connected, else null.
Halyard::TermView* OpenRawTab(QPointer<MainFrameWindow>& window, int port, const char* name)
{
    window = new MainFrameWindow(true, 0);
    window->resize(900, 600);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window)) << "the main window was not shown";
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Raw", name, port));
    VReportMessageParams report;
    if (!window->OpenSession(config.Get(), report)) {
        ADD_FAILURE() << report.GetText();
        return nullptr;
    }
    Halyard::TermView* view = window->GetTabs().front()->GetView();
    Halyard::TermSessionQt* session = view->GetSession();
    if (!PumpUntil([&] { return session->GetState() == Halyard::kStateConnected; }, 20000)) {
        ADD_FAILURE() << name << " did not connect";
        return nullptr;
    }
    return view;
}

using twtest::RandomBytes;

// Which side waits when a file has not arrived: our transfer (an Xmodem or
// Ymodem send by its state), whether a receiver still holds a file open in
// `folder`, and what the folder holds.
std::string WhoWaits(Halyard::TermSessionQt* session, const std::string& folder)
{
    std::string text;
    Halyard::IFileTransfer* transfer = session->GetFileTransfer();
    if (auto* xymodem = dynamic_cast<Halyard::SessionTransfer<Halyard::XYModemTransfer>*>(transfer))
        text = "our send waits in state " + std::to_string(xymodem->Get().GetState());
    else
        text = transfer ? "our transfer runs" : "our transfer ended";
    text += twtest::CountOpenFilesUnder(folder) > 0 ? "; a receiver holds a file open" : "; no receiver holds a file open";
    text += "; the folder holds:";
    if (DIR* list = opendir(folder.c_str())) {
        while (struct dirent* entry = readdir(list)) {
            struct stat st;
            std::string name = entry->d_name;
            if (name != "." && name != ".." && stat((folder + "/" + name).c_str(), &st) == 0)
                text += " " + name + " (" + std::to_string(st.st_size) + ")";
        }
        closedir(list);
    }
    return text;
}

// Drops the files on the view and picks the entry of the drop menu (none:
// Escape). Gives the menu's entries as "name=enabled;" in their order.
std::string DropAndChoose(Halyard::TermView* view, const std::vector<std::string>& files, const char* entry,
                          const char* shot = nullptr)
{
    std::string entries;
    QTimer::singleShot(200, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            entries += action->objectName().toStdString() + (action->isEnabled() ? "=1;" : "=0;");
            if (entry && action->objectName() == entry)
                menu->setActiveAction(action);
        }
        if (shot)
            menu->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/" + shot), "PNG");
        QTest::keyClick(menu, entry ? Qt::Key_Return : Qt::Key_Escape);
    });
    QList<QUrl> urls;
    for (const std::string& file : files)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(file)));
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    return entries;
}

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
        QPointer<MainFrameWindow> window;
        Halyard::TermView* view = OpenRawTab(window, host.port(), "drops");
        ASSERT_TRUE(view);
        Halyard::TermSessionQt* session = view->GetSession();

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
        twtest::UntilQueuedRan();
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
    // The tab's prompt: it takes commands, the drop's among them.
    ASSERT_TRUE(PumpUntil([&] { return twtest::CursorRowText(sftp->GetScreen()).rfind("sftp>", 0) == 0; }, 20000))
        << twtest::ScreenText(sftp->GetScreen());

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
    twtest::UntilQueuedRan();
    window->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/sftp_tab_drop.png"), "PNG");
    unlink(remote.c_str());
    delete window.data();
    twtest::UntilQueuedRan();
}

// The drop menu's sends are enabled as the dropped files fit them: one file
// for every send, several for the batch protocols only, a folder for none.
TEST(MainFrameFileDrops, TheSendEntriesFollowWhatWasDropped)
{
    twtest::TabTestApp();
    Halyard::InstallSessionServices();
    twtest::TempDir local("dropstates");
    const std::string a = local.Write("a.txt", "a"), b = local.Write("b.txt", "b");
    struct Case {
        const char* name;
        std::vector<std::string> files;
        const char* entries;
    };
    const Case cases[] = {
        {"one file", {a},
         "actionTransferSendAscii=1;actionTransferSendBinary=1;actionTransferSendKermit=1;actionTransferSendXmodem=1;"
         "actionTransferSendYmodem=1;actionTransferStartZmodemUpload=1;actionTransferPasteFilenames=1;"},
        {"two files", {a, b},
         "actionTransferSendAscii=0;actionTransferSendBinary=0;actionTransferSendKermit=1;actionTransferSendXmodem=0;"
         "actionTransferSendYmodem=1;actionTransferStartZmodemUpload=1;actionTransferPasteFilenames=1;"},
        {"a folder", {a, local.path()},
         "actionTransferSendAscii=0;actionTransferSendBinary=0;actionTransferSendKermit=0;actionTransferSendXmodem=0;"
         "actionTransferSendYmodem=0;actionTransferStartZmodemUpload=0;actionTransferPasteFilenames=1;"},
    };
    twtest::SocatPeer host(twtest::SocatPeer::Mode::Record);
    TW_START_PEER_OR_SKIP(host);
    QPointer<MainFrameWindow> window;
    Halyard::TermView* view = OpenRawTab(window, host.port(), "dropstates");
    ASSERT_TRUE(view);
    Halyard::TermSessionQt* session = view->GetSession();
    QAction* ymodem = window->GetMenuBar()->Action("actionTransferSendYmodem");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DropAndChoose(view, c.files, nullptr), c.entries);
        EXPECT_EQ(session->GetPendingDropPaths(), -1) << "a dismissed menu forgets the files";
        EXPECT_TRUE(ymodem->isEnabled()) << "the Transfer menu follows the session again";
    }
    delete window.data();
    twtest::UntilQueuedRan();
}

// Each send of the drop menu hands the dropped files to its transfer: the
// host's receiver, on a terminal of its own behind a Raw connection, writes
// them, and they arrive as they were.
TEST(MainFrameFileDrops, EachSendOfTheDropMenuDeliversTheDroppedFilesToTheHost)
{
    twtest::TabTestApp();
    Halyard::InstallSessionServices();
    Halyard::InstallZmodemEngine();
    const std::string text = "one\ntwo\n";
    const std::string bytes = RandomBytes(3000, 7), block = RandomBytes(4096, 8), second = RandomBytes(7000, 9);
    struct Sent {
        const char* name;
        const std::string* content;
    };
    struct Case {
        const char* name;
        const char* program;
        const char* entry;
        // Run in the host's "in" folder; most hosts stay on the line
        // afterwards. rz starts once the "rz" and CR that the Zmodem entry
        // types arrived. The peer's readiness check is a connection too, so
        // a second receiver runs beside ours, late under load: none may
        // empty or remove what the other wrote. cat appends; rx, which
        // removes its file as it fails, writes a name of its own and
        // renames it once it succeeded.
        const char* receiver;
        bool hostStays;
        std::vector<Sent> files;
        // What lands in "in": the first file under this name (its own name when empty).
        const char* landsAs;
        std::string firstArrives;
    };
    const Case cases[] = {
        {"ascii", "cat", "actionTransferSendAscii", "exec cat >> got", true, {{"t.txt", &text}}, "got", "one\rtwo\r"},
        {"binary", "cat", "actionTransferSendBinary", "exec cat >> got", true, {{"b.bin", &bytes}}, "got", bytes},
        {"xmodem", "rx", "actionTransferSendXmodem", "rx got.$$ && mv got.$$ got; exec cat >/dev/null", true,
         {{"x.bin", &block}}, "got", block},
        // rb's answer to the batch's end is often lost as it exits: the
        // transfer then ends on its wait, with the line silent.
        {"ymodem", "rb", "actionTransferSendYmodem", "rb; exec cat >/dev/null", true, {{"y1.bin", &bytes}, {"y2.bin", &second}}, "",
         bytes},
        {"kermit", "kermit", "actionTransferSendKermit", "kermit -y ../kermit.ini -i -r; exec cat >/dev/null", true,
         {{"k1.bin", &bytes}, {"k2.bin", &second}}, "", bytes},
        {"zmodem", "rz", "actionTransferStartZmodemUpload", "head -c 3 >/dev/null && rz; exec cat >/dev/null", true,
         {{"z1.bin", &bytes}, {"z2.bin", &second}}, "", bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!twtest::HaveProgram(c.program))
            TW_SKIP_WITHOUT_PEER(c.program << " is not installed");
        twtest::TempDir dir("dropsend");
        mkdir(dir.File("in").c_str(), 0700);
        std::ofstream(dir.File("kermit.ini")) << "set carrier-watch off\nset delay 0\nset file names literal\n"
                                                 "set file type binary\n";
        const std::string script =
            dir.Write("host.sh", "#!/bin/sh\ncd '" + dir.File("in") + "' || exit 1\n" + c.receiver + "\n", 0700);
        twtest::SocatPeer host(twtest::SocatPeer::Mode::Exec, 0, script);
        host.SetPty(true);
        TW_START_PEER_OR_SKIP(host);
        std::vector<std::string> files;
        for (const Sent& sent : c.files)
            files.push_back(dir.Write(sent.name, *sent.content));

        QPointer<MainFrameWindow> window;
        Halyard::TermView* view = OpenRawTab(window, host.port(), "dropsend");
        ASSERT_TRUE(view);
        Halyard::TermSessionQt* session = view->GetSession();
        // The receiver is running (its terminal raw) before our end speaks.
        PumpFor(1000);

        DropAndChoose(view, files, c.entry, c.files.size() > 1 ? "drop_menu_batch.png" : nullptr);
        EXPECT_FALSE(session->IsDropInProgress());
        const std::string first = dir.File(std::string("in/") + (*c.landsAs ? c.landsAs : c.files[0].name));
        // rx and rb wait ten seconds between their retries; a loaded machine needs several.
        EXPECT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(first) == c.firstArrives; }, 120000))
            << twtest::ReadFileContents(first).size() << " bytes of " << c.firstArrives.size() << "; "
            << WhoWaits(session, dir.File("in")) << "\n"
            << twtest::ScreenText(session->GetScreen());
        for (size_t i = 1; i < c.files.size(); ++i) {
            const std::string path = dir.File(std::string("in/") + c.files[i].name);
            EXPECT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(path) == *c.files[i].content; }, 60000))
                << c.files[i].name << ": " << twtest::ReadFileContents(path).size() << " bytes";
        }
        EXPECT_TRUE(PumpUntil([&] { return !session->GetFileTransfer() && !session->IsBusyPasting(); }, 60000))
            << twtest::ScreenText(session->GetScreen());
        EXPECT_EQ(session->GetPendingDropPaths(), -1) << "the send took the dropped files";
        if (c.files.size() > 1 && c.entry == std::string("actionTransferSendKermit"))
            window->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/drop_kermit_sent.png"), "PNG");
        EXPECT_EQ(session->IsConnected(), c.hostStays);
        delete window.data();
        twtest::UntilQueuedRan();
    }
}

}  // namespace
