// Sessions edited in the session options dialog, then connected to real
// servers: an SFTP session's initial folder on sshd, and an FTP session's
// server parameters on vsftpd.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <QComboBox>
#include <QLineEdit>

#include "../../engine/connection_sink_recorder.h"
#include "../../engine/sshd_site.h"
#include "engine/base/engine_status.h"
#include "engine/connection/connection.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/session/session.h"
#include "engine/session/session_cache.h"
#include "foundation/runtime/resolver.h"
#include "portage/dialogs/config_callbacks.h"
#include "support/vsftpd_peer.h"
#include "ui/config/session_options/session_options_support.h"

namespace {

using twtest::Widget;

class SessionOptionsPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        if (!GetProcessResolver())
            StartProcessResolver();
        scope_.reset(new twtest::EngineAppScope);
        site_.reset(new twtest::SshdSite(*scope_));
        RegisterFtpConnections();
        scope_->App().configurationFolder = bed_.folder.Path();
        InstallSessionOptionsDialog();
    }
    void TearDown() override
    {
        if (connection_)
            session_->CloseConnection(connection_);
        twtest::PumpUntil([] { return false; }, 200);
        session_.Reset();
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
        session_ = VUnknownPointer<Session>(GetSessionCache()->Find(id));
        uint32_t status = session_->OpenConnection(connection_, &recorder_, 0);
        if (status == kStatusPending)
            status = Completion("connect");
        EXPECT_EQ(status, 0u) << "connect";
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
                while (connection_->GetNextEntry(&entry) == 0) {
                    names.push_back(entry->GetName());
                    entry->Release();
                }
                done = connection_->GetNextEntry(nullptr) == kEngineNoMoreEntries;
                return done;
            },
            60000);
        EXPECT_TRUE(done);
        return names;
    }
    uint32_t Completion(const char* name)
    {
        size_t from = seen_;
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
    Connection* connection_ = nullptr;
    twtest::SinkRecorder recorder_;
    size_t seen_ = 0;
    std::vector<uint32_t> ftpIds_;
};

bool Lists(const std::vector<std::string>& names, const char* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(SessionOptionsPeers, SftpSessionOpensInTheEditedFolder)
{
    if (!site_->Start())
        TW_SKIP_WITHOUT_PEER(site_->why());
    twtest::TempDir remote("edited-initial");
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

    auto saved = bed_.Load("Work/sshd-SFTP");
    uint32_t id = site_->AddSession(saved.Get());
    ASSERT_NE(id, 0u);
    VUnknownPointer<Session> cached(GetSessionCache()->Find(id));
    EXPECT_STREQ(cached->GetInitialRemoteDirectory().GetString(), remote.path().c_str());
    // The switch left partly checked follows the global option.
    EXPECT_TRUE(twtest::Holds(bed_.Ini("Work/sshd-SFTP"), twtest::Dword("Verify Retrieve File Status", 2)));
    for (bool global : {false, true}) {
        scope_->Global().SetFlag("Verify Retrieve File Status", global);
        EXPECT_EQ(cached->VerifyRetrieveFileStatus(), global);
    }
    EXPECT_TRUE(Lists(ConnectAndList(id, cached->GetInitialRemoteDirectory().GetString()), "marker.txt"));
}

TEST_F(SessionOptionsPeers, FtpSessionWithEditedServerParametersLists)
{
    twtest::VsftpdPeer vsftpd;
    if (!vsftpd.Start())
        TW_SKIP_WITHOUT_PEER("vsftpd could not start: " + vsftpd.why());
    {
        VUnknownPointer<SessionConfig> made(new SessionConfig());
        made->SetSessionPath("Work/vsftpd");
        made->SetTransferProtocolName("FTP");
        IConnectConfig* connect = made->GetTransferConnectConfig();
        ASSERT_TRUE(connect);
        connect->SetHostName(vsftpd.host().c_str());
        connect->SetPort(uint16_t(vsftpd.port()));
        static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(vsftpd.user().c_str());
        bed_.Save(*made);
    }
    std::string home = vsftpd.home();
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
    EXPECT_TRUE(twtest::Holds(ini, twtest::Dword("Operating System", 1))) << ini;
    EXPECT_TRUE(twtest::Holds(ini, twtest::Text("Time Zone", "Europe/Paris")));
    EXPECT_TRUE(twtest::Holds(ini, twtest::Text("File Creation Mask", "022")));

    auto saved = bed_.Load("Work/vsftpd");
    uint32_t id = 0;
    VReportMessageParams errors;
    ASSERT_TRUE(GetSessionCache()->AddSession(saved.Get(), &id, &errors)) << errors.GetText();
    ftpIds_.push_back(id);
    VUnknownPointer<Session>(GetSessionCache()->Find(id))->SetPassword(vsftpd.password().c_str());
    EXPECT_TRUE(Lists(ConnectAndList(id, home), "listed.txt"));
}

}  // namespace
