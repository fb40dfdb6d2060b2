// Sessions edited in the session options dialog, then connected to real
// servers: an SFTP session's initial folder and SSH2 pages on sshd, and an
// FTP session's server parameters on vsftpd; and sessions quick connect
// made from the "Default" session, connected to the same servers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>

#include "../../engine/connection_sink_recorder.h"
#include "../../engine/sshd_site.h"
#include "engine/base/engine_status.h"
#include "engine/connection/connection.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/session/session.h"
#include "engine/session/session_cache.h"
#include "connection/prompts/authenticator_ui.h"
#include "foundation/runtime/resolver.h"
#include "net/tls_context.h"
#include "protocols/protocol_test_support.h"
#include "portage/dialogs/config_callbacks.h"
#include "protocols/widgets/ssh2_page_creators.h"
#include "options/session_manager/connect_library.h"
#include "options/session_manager/quick_connect_dialog.h"
#include "support/vsftpd_peer.h"
#include "options/screenshot_support.h"
#include "options/ssh2_panels/check_list_choices.h"
#include "options/ssh2_panels/ssh2_page_install.h"
#include "options/session_options/session_options_support.h"
#include "options/session_tree_support.h"
#include "options/session_tree/session_tree_widget.h"

namespace {

using twtest::Widget;

// Takes session configurations through a dialog or the session tree, puts the result in the
// engine's session cache, connects, and looks for a marker file in a folder listing, which shows
// that the settings work against a live server. The base fixture holds the cached session, its
// connection and the recorder that collects asynchronous results. ConnectAndList fills these,
// Completion waits on the recorder, and TearDown takes them down in order. The derived fixtures
// add the SSH2 pages and quick connect on top. A server that cannot start skips the test instead
// of failing it.
class SessionOptionsPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        // The resolver belongs to the process and outlives a test, so it is started only when no
        // earlier test has done so.
        if (!GetProcessResolver())
            StartProcessResolver();
        scope_.reset(new twtest::EngineAppScope);
        // The site is built on the scope, so the scope has to come first here and go last in
        // TearDown.
        site_.reset(new twtest::SshdSite(*scope_));
        RegisterFtpConnections();
        // Points the application at the bed's folder, so that the engine side and the dialogs work
        // on the same configuration files.
        scope_->App().configurationFolder = bed_.folder.Path();
        InstallSessionOptionsDialog();
    }
    void TearDown() override
    {
        if (connection_)
            session_->CloseConnection(connection_);
        // The condition is never true, so this simply runs the event loop for 200 ms and gives the
        // close just requested time to be handled before the session is dropped.
        twtest::PumpUntil([] { return false; }, 200);
        session_.Reset();
        // Every use is released, not just one, so that no FTP session stays in the process-wide
        // cache for the next test. Only ids that AddFtpSession recorded are handled here.
        for (uint32_t id : ftpIds_)
            while (GetSessionCache()->GetUseCount(id) > 0)
                GetSessionCache()->Release(id);
        SetSessionOptionsRunner(nullptr);
        site_.reset();
        scope_.reset();
    }

    // The callback as the session tree runs it; true when OK ended it.
    bool Edit(SessionConfig* session, std::function<void(SessionOptionsDialog&)> act)
    {
        // Queued because the callback below blocks in the dialog. Here OK is always pressed after
        // `act`, so `act` should only change values and not end the dialog itself.
        twtest::Later([act] {
            auto* dialog = twtest::FindShown<SessionOptionsDialog>();
            ASSERT_TRUE(dialog);
            twtest::Settle();
            act(*dialog);
            twtest::PressOk(*dialog);
        });
        return EditSessionOptionsCallback(session, 0, 0, 0, nullptr, nullptr) == 1;
    }
    // Connects the cached session and lists the folder; the names seen.
    std::vector<std::string> ConnectAndList(uint32_t id, const std::string& folder)
    {
        std::vector<std::string> names;
        // Kept in the fixture rather than in a local, because the connection is closed through
        // this session in TearDown, after the function has returned.
        session_ = VUnknownPointer<Session>(GetSessionCache()->Find(id));
        uint32_t status = session_->OpenConnection(connection_, &recorder_, 0);
        // Opening either finishes at once with its status or reports that it is pending; then the
        // real result arrives later at the recorder, and Completion replaces the status with it.
        // Reading the folder works the same way.
        if (status == kStatusPending)
            status = Completion("connect");
        EXPECT_EQ(status, 0u) << "connect";
        // The empty list makes the caller's Lists check fail too, and no folder is read on a
        // connection that never opened.
        if (status != 0)
            return names;
        status = connection_->ReadDirectory(0, folder.c_str());
        if (status == kStatusPending)
            status = Completion("read-directory");
        EXPECT_EQ(status, 0u) << "list " << folder;
        bool done = false;
        twtest::PumpUntil(
            [&] {
                FileAttributes* entry = nullptr;
                // Takes all entries that have arrived so far. Each one handed out is released here
                // after its name is copied.
                while (connection_->GetNextEntry(&entry) == 0) {
                    names.push_back(entry->GetName());
                    entry->Release();
                }
                // Called with null to ask for the state alone. An answer other than "no more
                // entries" means the listing is still under way, so the loop is run again, for up
                // to 60 seconds.
                done = connection_->GetNextEntry(nullptr) == kEngineNoMoreEntries;
                return done;
            },
            60000);
        EXPECT_TRUE(done);
        return names;
    }
    // An FTP session of the protocol for the server's account.
    static VUnknownPointer<SessionConfig> FtpSession(twtest::VsftpdPeer& vsftpd, const char* protocol)
    {
        VUnknownPointer<SessionConfig> made(new SessionConfig());
        made->SetTransferProtocolName(protocol);
        IConnectConfig* connect = made->GetTransferConnectConfig();
        EXPECT_TRUE(connect) << protocol;
        // Without a connect part the configuration goes back with no host set, after the failure
        // above has been recorded.
        if (connect) {
            connect->SetHostName(vsftpd.host().c_str());
            connect->SetPort(uint16_t(vsftpd.port()));
            // The user name sits in the remote host part, hence the cast. The password is left out
            // here and given to the cached session in AddFtpSession.
            static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(vsftpd.user().c_str());
        }
        return made;
    }
    // The session in the cache with the account's password; 0 on failure.
    uint32_t AddFtpSession(SessionConfig* session, twtest::VsftpdPeer& vsftpd)
    {
        uint32_t id = 0;
        VReportMessageParams errors;
        EXPECT_TRUE(GetSessionCache()->AddSession(session, &id, &errors)) << errors.GetText();
        if (id == 0)
            return 0;
        // Recorded as soon as the id is known, so TearDown releases the session even when the test
        // stops early.
        ftpIds_.push_back(id);
        // The password goes to the cached session and not into the configuration, so the files
        // these tests save do not depend on it.
        VUnknownPointer<Session>(GetSessionCache()->Find(id))->SetPassword(vsftpd.password().c_str());
        return id;
    }
    // Waits for the next recorded call of that name and gives its status. The search starts at
    // seen_, so an earlier call with the same name is not taken twice: with calls "other" and
    // "connect" and seen_ at 0, the match at index 1 moves seen_ to 2, and the wait for
    // "read-directory" starts there. Calls passed over on the way are not looked at again.
    uint32_t Completion(const char* name)
    {
        size_t from = seen_;
        // This value is what a timeout returns. It is not zero, so the callers' check for success
        // fails.
        uint32_t status = 0xFFFFFFFFu;
        twtest::PumpUntil(
            [&] {
                for (size_t i = from; i < recorder_.calls.size(); i++)
                    if (recorder_.calls[i].name == name) {
                        status = recorder_.calls[i].status;
                        seen_ = i + 1;
                        return true;
                    }
                return false;
            },
            60000);
        return status;
    }

    twtest::SessionOptionsBed bed_;
    std::unique_ptr<twtest::EngineAppScope> scope_;
    std::unique_ptr<twtest::SshdSite> site_;
    VUnknownPointer<Session> session_;
    // A plain pointer filled in by OpenConnection. It is closed through session_, and null means
    // there is nothing to close.
    Connection* connection_ = nullptr;
    twtest::SinkRecorder recorder_;
    // Index of the first recorded call that Completion has not passed yet.
    size_t seen_ = 0;
    std::vector<uint32_t> ftpIds_;
};

// The whole name must match, including case. The empty list of a failed connection gives false.
bool Lists(const std::vector<std::string>& names, const char* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(SessionOptionsPeers, SftpSessionOpensInTheEditedFolder)
{
    if (!site_->Start())
        TW_SKIP_WITHOUT_PEER(site_->why());
    twtest::TempDir remote("edited-initial");
    // Opens the folder to other accounts, so that the listing does not depend on the mode the
    // temporary folder was created with.
    chmod(remote.path().c_str(), 0755);
    remote.Write("marker.txt", "in the edited folder\n", 0644);
    {
        auto made = site_->NewSessionConfig("SFTP");
        bed_.Save(*made);
    }
    auto session = bed_.Load("Work/sshd-SFTP");
    ASSERT_TRUE(Edit(session.Get(), [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"File Transfer"});
        Widget<QLineEdit>(d, "peditDirectory")->setText(QString::fromStdString(remote.path()));
    }));
    bed_.Save(*session);
    session = VUnknownPointer<SessionConfig>();
    EXPECT_TRUE(twtest::Holds(bed_.Ini("Work/sshd-SFTP"), twtest::Text("Initial Directory", remote.path().c_str())));

    // Loaded once more, so the session that connects is made from the file and not from the object
    // the dialog edited.
    auto saved = bed_.Load("Work/sshd-SFTP");
    uint32_t id = site_->AddSession(saved.Get());
    ASSERT_NE(id, 0u);
    VUnknownPointer<Session> cached(GetSessionCache()->Find(id));
    EXPECT_STREQ(cached->GetInitialRemoteDirectory().GetString(), remote.path().c_str());
    // The switch left partly checked follows the global option.
    EXPECT_TRUE(twtest::Holds(bed_.Ini("Work/sshd-SFTP"), twtest::Dword("Verify Retrieve File Status", 2)));
    // Both values are tried, because a session that ignored the global option would still agree
    // with one of them by chance.
    for (bool global : {false, true}) {
        scope_->Global().SetFlag("Verify Retrieve File Status", global);
        EXPECT_EQ(cached->VerifyRetrieveFileStatus(), global);
    }
    // The folder comes from the cached session itself, so the marker is found only when the edited
    // value has travelled all the way.
    EXPECT_TRUE(Lists(ConnectAndList(id, cached->GetInitialRemoteDirectory().GetString()), "marker.txt"));
}

// Connect in the session tree hands the saved session to the tree's host,
// which connects it and lists its folder, as the main window does.
TEST_F(SessionOptionsPeers, ASavedSessionConnectedFromTheTreeListsItsFolder)
{
    if (!site_->Start())
        TW_SKIP_WITHOUT_PEER(site_->why());
    twtest::TempDir remote("tree-connect");
    chmod(remote.path().c_str(), 0755);
    remote.Write("tree.txt", "connected from the tree\n", 0644);
    {
        auto made = site_->NewSessionConfig("SFTP");
        // Set directly, as this test is about the tree and not about the options dialog.
        made->SetInitialRemoteDirectory(remote.path().c_str());
        bed_.Save(*made);
    }
    twtest::TreeHost host;
    // Declared after the host and therefore destroyed before it; a Qt parent that went first would
    // delete a child that lives on the stack.
    SessionTreeWidget tree(false, false, false, false, nullptr, &host, &host);
    host.resize(320, 420);
    tree.resize(320, 420);
    host.show();
    QTreeWidgetItem* saved = nullptr;
    QTreeWidgetItem* root = tree.topLevelItem(0);
    // The search stops at the first folder that yields the session, and a tree without a top-level
    // item leaves `saved` null for the check below.
    for (int i = 0; root && i < root->childCount() && !saved; ++i) {
        QTreeWidgetItem* folder = root->child(i);
        if (folder->text(0) != "Work")
            continue;
        folder->setExpanded(true);
        for (int j = 0; j < folder->childCount(); ++j)
            if (folder->child(j)->text(0) == "sshd-SFTP")
                saved = folder->child(j);
    }
    ASSERT_TRUE(saved) << "the saved session is not in the tree";
    tree.setCurrentItem(saved);
    // Return on the current item stands for Connect; the host records that it was ended once, with
    // 1.
    QTest::keyClick(&tree, Qt::Key_Return);
    ASSERT_EQ(host.ended, std::vector<int>{1});

    std::vector<SessionConfig*> chosen;
    tree.CollectConnectList(chosen);
    ASSERT_EQ(chosen.size(), 1u);
    uint32_t id = site_->AddSession(chosen[0]);
    // The list holds a reference to each configuration, given up only after AddSession has used
    // it.
    for (SessionConfig* config : chosen)
        config->Release();
    tree.ClearConnectList();
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(Lists(ConnectAndList(id, remote.path()), "tree.txt"));
}

TEST_F(SessionOptionsPeers, FtpSessionWithEditedServerParametersLists)
{
    twtest::VsftpdPeer vsftpd;
    if (!vsftpd.Start())
        TW_SKIP_WITHOUT_PEER("vsftpd could not start: " + vsftpd.why());
    {
        auto made = FtpSession(vsftpd, "FTP");
        made->SetSessionPath("Work/vsftpd");
        bed_.Save(*made);
    }
    std::string home = vsftpd.home();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the server is asked to list it.
    std::ofstream(home + "/listed.txt") << "listed\n";
    auto session = bed_.Load("Work/vsftpd");
    ASSERT_TRUE(Edit(session.Get(), [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"File Transfer", "FTP/SFTP"});
        twtest::Choose(Widget<QComboBox>(d, "pcomboOperatingSystem"), "UNIX");
        twtest::Choose(Widget<QComboBox>(d, "pcomboTimeZone"), "Europe/Paris");
        Widget<QLineEdit>(d, "peditUmask")->setText("022");
    }));
    bed_.Save(*session);
    session = VUnknownPointer<SessionConfig>();
    std::string ini = bed_.Ini("Work/vsftpd");
    // "UNIX" is stored as the number 1, while the time zone and the mask are kept as the text that
    // was chosen or typed.
    EXPECT_TRUE(twtest::Holds(ini, twtest::Dword("Operating System", 1))) << ini;
    EXPECT_TRUE(twtest::Holds(ini, twtest::Text("Time Zone", "Europe/Paris")));
    EXPECT_TRUE(twtest::Holds(ini, twtest::Text("File Creation Mask", "022")));

    auto saved = bed_.Load("Work/vsftpd");
    uint32_t id = AddFtpSession(saved.Get(), vsftpd);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(Lists(ConnectAndList(id, home), "listed.txt"));
}

// ---- the SSH2 pages, as sshd sees the session

class SshPagesThroughTheDialog : public SessionOptionsPeers {
protected:
    void SetUp() override
    {
        SessionOptionsPeers::SetUp();
        // Portage's own modules, whose SFTP page set holds the SSH2 pages,
        // and the pages its start-up installs.
        GetProtocolModuleRegistry().Clear();
        twtest::LoadPortageProtocols();
        InstallSSH2OptionPages();
    }
    void TearDown() override
    {
        // Accepting host keys and the page creators are process-wide settings, so both are put
        // back before the base fixture takes the rest down.
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(false);
        SetSSH2PageCreators(SSH2PageCreators());
        SessionOptionsPeers::TearDown();
    }
    // Logs in as Portage does, from the session's own methods and keys
    // rather than the site's script; the loopback host key is taken.
    void LogInAsPortage()
    {
        scope_->App().transportSetup = AttachSessionAuthenticatorUI;
        // Without this an unknown host key would raise a question that nobody in the test answers.
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    }
    // The saved SFTP session "Work/sshd-SFTP", `set` applied to it first.
    void StoreSession(const std::function<void(SFTPConfig&)>& set)
    {
        auto made = site_->NewSessionConfig("SFTP");
        set(*static_cast<SFTPConfig*>(made->GetTransferConnectConfig()));
        bed_.Save(*made);
    }
    // Edits the saved session in the dialog and saves it as the tree does;
    // then connects it and lists a folder on the server.
    void EditAndConnect(const std::function<void(SessionOptionsDialog&)>& act)
    {
        auto session = bed_.Load("Work/sshd-SFTP");
        // A failed ASSERT leaves only this helper, not the test. ini_ is then still empty, so the
        // caller's checks of the stored lines fail as well.
        ASSERT_TRUE(Edit(session.Get(), act));
        bed_.Save(*session);
        session = VUnknownPointer<SessionConfig>();
        ini_ = bed_.Ini("Work/sshd-SFTP");
        twtest::TempDir remote("ssh-pages");
        chmod(remote.path().c_str(), 0755);
        remote.Write("pages.txt", "negotiated\n", 0644);
        auto saved = bed_.Load("Work/sshd-SFTP");
        uint32_t id = site_->AddSession(saved.Get());
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(Lists(ConnectAndList(id, remote.path()), "pages.txt"));
    }
    static void ShowPage(SessionOptionsDialog& d, const std::vector<QString>& path)
    {
        twtest::Select(d, path);
        // A missing page is reported together with the tree as it stands, which shows at once what
        // the dialog offered instead.
        if (!twtest::TreeItem(d, path))
            ADD_FAILURE() << twtest::TreeText(d);
    }
    // The stored text right after the edit, for the tests to search once EditAndConnect has
    // returned.
    std::string ini_;
};

// Disabled in a normal run because it takes screenshots; the Xvfb test further down starts it by
// name. Each list is cut to a single choice, so the server has nothing else to agree on and its
// log must name exactly that algorithm.
TEST_F(SshPagesThroughTheDialog, DISABLED_TheChosenAlgorithmsAreNegotiated)
{
    if (!site_->Start())
        TW_SKIP_WITHOUT_PEER(site_->why());
    LogInAsPortage();
    StoreSession([&](SFTPConfig& sftp) {
        sftp.SetIdentityFilename(site_->peer().clientKeyPath().c_str());
        // Makes the session use its own identity file, set on the line before, rather than the
        // global key.
        sftp.SetUsesGlobalPublicKey(false);
    });
    EditAndConnect([](SessionOptionsDialog& d) {
        ShowPage(d, {"Connection", "SSH2"});
        ssh2test::OnlyChecked(Widget<QListWidget>(d, "plistAuthenticationTypes"), "PublicKey");
        ssh2test::OnlyChecked(Widget<QListWidget>(d, "plistKex"), "ecdh-sha2-nistp256");
        twtest::ShowAndSaveScreenshot(&d, "session_options_sshd_connection");
        ShowPage(d, {"Connection", "SSH2", "Advanced"});
        ssh2test::OnlyChecked(Widget<QListWidget>(d, "pListCipher"), "AES-128-CTR");
        ssh2test::OnlyChecked(Widget<QListWidget>(d, "pListMAC"), "SHA2-256");
        twtest::Choose(Widget<QComboBox>(d, "pcomboCompression"), "zlib@openssh.com");
        twtest::ShowAndSaveScreenshot(&d, "session_options_sshd_advanced");
    });
    // The search text starts inside the quoted name, so it matches whatever type prefix the stored
    // line carries.
    for (const char* line : {"Cipher List\"=aes128-ctr", "MAC List\"=hmac-sha2-256",
                             "Compression List\"=zlib@openssh.com", "Key Exchange Algorithms\"=ecdh-sha2-nistp256",
                             "SSH2 Authentications V2\"=publickey"})
        EXPECT_NE(ini_.find(line), std::string::npos) << line << "\n" << ini_;
    twtest::SshdPeer& sshd = site_->peer();
    EXPECT_TRUE(sshd.LogContains("kex: algorithm: ecdh-sha2-nistp256"));
    // The server's log is the independent witness: the ini shows what was saved, this shows what
    // the two sides really agreed on.
    EXPECT_TRUE(sshd.LogContains("kex: client->server cipher: aes128-ctr MAC: hmac-sha2-256 compression: zlib@openssh.com"));
    EXPECT_TRUE(sshd.LogContains("Accepted publickey for " + sshd.user())) << sshd.Log();
}

TEST_F(SshPagesThroughTheDialog, DISABLED_BackToTheDefaultsLogsInByPassword)
{
    if (!site_->Start())
        TW_SKIP_WITHOUT_PEER(site_->why());
    LogInAsPortage();
    // Starts from narrowed settings that log in by key, so the later password login can only come
    // from the edit in the dialog.
    StoreSession([&](SFTPConfig& sftp) {
        sftp.SetPassword(site_->peer().password().c_str());
        sftp.SetAuthenticationMethods("publickey");
        sftp.SetCipherList("aes128-ctr");
        sftp.SetMacList("hmac-sha2-256");
    });
    EditAndConnect([](SessionOptionsDialog& d) {
        ShowPage(d, {"Connection", "SSH2"});
        ssh2test::OnlyChecked(Widget<QListWidget>(d, "plistAuthenticationTypes"), "Password");
        ssh2test::AllChecked(Widget<QListWidget>(d, "plistKex"), true);
        ShowPage(d, {"Connection", "SSH2", "Advanced"});
        // Key exchange has all its entries checked while ciphers and MACs have none, and the
        // session still has to connect with both kinds of list.
        ssh2test::AllChecked(Widget<QListWidget>(d, "pListCipher"), false);
        ssh2test::AllChecked(Widget<QListWidget>(d, "pListMAC"), false);
        twtest::Choose(Widget<QComboBox>(d, "pcomboCompression"), "None");
        twtest::ShowAndSaveScreenshot(&d, "session_options_sshd_defaults");
    });
    EXPECT_NE(ini_.find("SSH2 Authentications V2\"=password"), std::string::npos) << ini_;
    twtest::SshdPeer& sshd = site_->peer();
    EXPECT_TRUE(sshd.LogContains("Accepted password for " + sshd.user())) << sshd.Log();
    EXPECT_TRUE(sshd.LogContains("compression: none"));
}

// Starts the two disabled tests above under Xvfb and expects these screenshots. The names must
// match those passed to ShowAndSaveScreenshot, and the filter must match the fixture's name.
TEST(SshPagesThroughTheDialogScreens, EditedSessionsReachSshdUnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb(
        "SshPagesThroughTheDialog.DISABLED_*",
        {"session_options_sshd_connection", "session_options_sshd_advanced", "session_options_sshd_defaults"});
}

// ---- quick connect

class QuickConnectPeers : public SessionOptionsPeers {
protected:
    void TearDown() override
    {
        // The template and the configuration were read from this test's folder, so they are
        // dropped before the base fixture goes.
        ReleaseQuickConnectTemplate();
        ReleaseGlobalConfig();
        SessionOptionsPeers::TearDown();
    }
    // Quick connect over a "Default" made from `made`, confirmed as it
    // opens; the session it hands over.
    VUnknownPointer<SessionConfig> QuickConnect(SessionConfig& made, const char* shown)
    {
        made.SetSessionPath("Default");
        bed_.Save(made);
        // Both are released after the save, so the dialog has to read the "Default" just written
        // and not one remembered from an earlier case.
        ReleaseQuickConnectTemplate();
        ReleaseGlobalConfig();
        twtest::ModalWatch watch([shown](QDialog* dialog) {
            // A different dialog is reported and rejected, so that the modal call can still
            // return.
            if (!qobject_cast<QuickConnectDialog*>(dialog)) {
                ADD_FAILURE() << dialog->metaObject()->className();
                dialog->reject();
                return;
            }
            EXPECT_EQ(dialog->findChild<QComboBox*>("pcomboProtocol")->currentText(), shown);
            dialog->findChild<QDialogButtonBox*>("pbtnBox")->button(QDialogButtonBox::Ok)->click();
        });
        // Starts as null, so a run that hands nothing over gives an empty pointer, which the
        // callers check before using it.
        SessionConfig* out = nullptr;
        EXPECT_EQ(RunQuickConnectDialog(out, "", kProductFileClient, nullptr, false), 1);
        return VUnknownPointer<SessionConfig>(out);
    }
    void ConnectsToSshd(const char* protocol)
    {
        if (!site_->Start())
            TW_SKIP_WITHOUT_PEER(site_->why());
        twtest::TempDir remote("quick-connected");
        chmod(remote.path().c_str(), 0755);
        remote.Write("quick.txt", "reached\n", 0644);
        // The configuration made here lives until the end of the statement, long enough for
        // QuickConnect, which takes it by reference and renames it to "Default".
        auto session = QuickConnect(*site_->NewSessionConfig(protocol), protocol);
        ASSERT_TRUE(session);
        uint32_t id = site_->AddSession(session.Get());
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(Lists(ConnectAndList(id, remote.path()), "quick.txt"));
    }
};

TEST_F(QuickConnectPeers, SftpSessionConnectsToSshd) { ConnectsToSshd("SFTP"); }
TEST_F(QuickConnectPeers, ScpSessionConnectsToSshd) { ConnectsToSshd("SCP"); }

TEST_F(QuickConnectPeers, FtpAndExplicitTlsSessionsConnectToVsftpd)
{
    struct Case {
        const char* name;
        twtest::FtpsMode mode;
        const char* protocol;
        const char* shown;
    };
    const Case cases[] = {
        {"plain", twtest::FtpsMode::kNone, "FTP", "FTP"},
        // Registered here under its stored name.
        {"explicit_tls", twtest::FtpsMode::kExplicit, "FTP/SSL (explicit)", "FTP/SSL (explicit)"},
    };
    // Only the explicit TLS module is added here; the plain FTP case does without this call.
    twtest::RegisterModules({"FTP/SSL (explicit)"}, kProductFileClient);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a server of its own, in its own mode, which is gone before the next case
        // starts.
        twtest::VsftpdPeer vsftpd(c.mode);
        if (!vsftpd.Start())
            TW_SKIP_WITHOUT_PEER("vsftpd could not start: " + vsftpd.why());
        twtest::TempDir roots("quick-roots");
        // With TLS the client has to trust the server's certificate, so a folder of roots is made
        // from this server and set before connecting.
        if (c.mode != twtest::FtpsMode::kNone) {
            std::string why;
            ASSERT_TRUE(vsftpd.MakeTrustedRoots(roots.path() + "/trusted", why)) << why;
            SetTrustedRootsPath((roots.path() + "/trusted").c_str());
        }
        std::string home = vsftpd.home();
        std::ofstream(home + "/quick.txt") << "reached\n";
        auto session = QuickConnect(*FtpSession(vsftpd, c.protocol), c.shown);
        ASSERT_TRUE(session);
        uint32_t id = AddFtpSession(session.Get(), vsftpd);
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(Lists(ConnectAndList(id, home), "quick.txt"));
        // The path is process-wide and points into `roots`, which is removed at the end of this
        // pass, so it is cleared first.
        SetTrustedRootsPath(nullptr);
        // Closed here because the next pass overwrites session_ and connection_. Setting the
        // pointer to null keeps TearDown from closing the same connection again.
        if (connection_) {
            session_->CloseConnection(connection_);
            connection_ = nullptr;
        }
        // Lets the close be handled for 100 ms while this case's server is still there.
        twtest::PumpUntil([] { return false; }, 100);
    }
}

}  // namespace
