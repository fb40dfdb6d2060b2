// Sessions: opening connections across a protocol change and with a
// missing firewall, the restart file beside a saved session, the system
// type and line end, credentials kept encrypted, and scripted prompts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "../config/model/config_folder.h"
#include "../config/model/test_protocols.h"
#include "../config/report_capture.h"
#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "connection_sink_recorder.h"
#include "engine/base/engine_status.h"
#include "engine/session/session_cache.h"
#include "engine/session/session_secret.h"
#include "engine_test_app.h"
#include "fake_connection.h"
#include "support/temp_dir.h"

namespace {

using twtest::FakeConnection;

// Runs sessions through the process's session cache against registered test protocols and fake
// connections, so nothing here touches a network. Add puts a configuration into the cache, notes
// the id it was given and returns the session. The configuration stays shared between test and
// session, and several tests change it after Add to see what a live session makes of the change.
// TearDown gives back the cache's uses by the noted ids and only then unregisters the protocols.
// The last test needs no session and checks the holder of secrets alone.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::RegisterFileClientProtocols();
        // The configuration folder lies inside the temporary one, so the files a session saves can
        // be looked up under "cfg" and go with the test.
        scope_.App().configurationFolder = dir_.File("cfg");
        scope_.Global().SetFlag("Auto Save Options", false);
    }
    void TearDown() override
    {
        // Releases until the count reads 0, because a test may leave more than one use of an id
        // behind. One use left over would keep that session in the cache for the next test.
        for (uint32_t id : ids_)
            while (GetSessionCache()->GetUseCount(id) > 0)
                GetSessionCache()->Release(id);
        twtest::UnregisterProtocols();
    }

    // A session in the process's cache; the test holds a reference.
    VUnknownPointer<Session> Add(SessionConfig* config)
    {
        uint32_t id = 0;
        VReportMessageParams errors;
        EXPECT_TRUE(GetSessionCache()->AddSession(config, &id, &errors)) << errors.GetText();
        ids_.push_back(id);
        return VUnknownPointer<Session>(GetSessionCache()->Find(id));
    }
    // The path matters beyond naming the session: the restart file's place is derived from it.
    // Tests that look for that file pass the path explicitly.
    VUnknownPointer<SessionConfig> Config(const char* protocol, const char* path = "Work/host")
    {
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        config->SetSessionPath(path);
        config->SetTransferProtocolName(protocol);
        return config;
    }

    // Members are destroyed in reverse order, so the application scope, declared first, outlasts
    // the fakes and the folder.
    twtest::EngineAppScope scope_;
    twtest::FakeConnections factories_;
    twtest::TempDir dir_{"session"};
    std::vector<uint32_t> ids_;
};

// The refusal has to leave everything as it was: no connection handed out, the same manager, and
// one report. Once the count is 0 the same call succeeds and brings a new manager.
TEST_F(SessionTest, AProtocolChangeWaitsUntilNoConnectionRemains)
{
    VUnknownPointer<SessionConfig> config = Config("SFTP");
    VUnknownPointer<Session> session = Add(config);
    twtest::SinkRecorder sink;
    Connection* connection = nullptr;
    ASSERT_EQ(session->OpenConnection(connection, &sink, 3), kStatusPending);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(static_cast<FakeConnection*>(connection)->AttachedSession(), session.Get());
    // Handed to the pool, not closed. A pooled connection still counts as one of the session's,
    // which is what makes the open below fail.
    GetSessionCache()->ReturnConnection(session->GetId(), connection);
    NetworkConnectionManager* sshManager = session->GetConnectionManager();

    // Changes the configuration the live session already uses; the session notices at its next
    // OpenConnection.
    config->SetTransferProtocolName("FTP");
    twtest::ReportCapture reports;
    Connection* second = nullptr;
    EXPECT_EQ(session->OpenConnection(second, &sink, 4), kEngineNotConnected);
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(reports.Count(0xE13D0033), 1);
    EXPECT_EQ(reports.entries[0].topic, 100);
    // The order is the protocol now wanted, then the one still in use.
    EXPECT_EQ(reports.entries[0].arguments, (std::vector<std::string>{"FTP", "SFTP"}));
    EXPECT_EQ(session->GetConnectionManager(), sshManager) << "the old manager stays";

    // It must come out of the pool to be closed, and the close is what brings the count to 0.
    Connection* pooled = GetSessionCache()->TakePooledConnection(session->GetId());
    session->CloseConnection(pooled);
    EXPECT_EQ(session->GetConnectionCount(), 0);
    ASSERT_EQ(session->OpenConnection(second, &sink, 4), kStatusPending);
    EXPECT_TRUE(session->IsFtp());
    EXPECT_NE(session->GetConnectionManager(), sshManager);
    session->CloseConnection(second);
}

TEST_F(SessionTest, AMissingFirewallStopsTheConnectionBeforeOneIsMade)
{
    VUnknownPointer<SessionConfig> config = Config("SFTP");
    // Add still succeeds with a name that matches no stored entry; it is the open that fails.
    config->GetTransferConnectConfig()->SetFirewallName("Nowhere");
    VUnknownPointer<Session> session = Add(config);
    twtest::ReportCapture reports;
    twtest::SinkRecorder sink;
    Connection* connection = nullptr;
    EXPECT_EQ(session->OpenConnection(connection, &sink, 1), kEngineNotConnected);
    EXPECT_EQ(connection, nullptr);
    // No connection was even constructed, so the firewall is looked up first. The sink, checked
    // below, hears nothing either: the caller learns of the failure from the return value and the
    // report.
    EXPECT_EQ(FakeConnection::Made(), 0);
    ASSERT_EQ(reports.Count(0xE13D0035), 1);
    EXPECT_EQ(reports.entries[0].arguments, std::vector<std::string>{"Nowhere"});
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(SessionTest, TheFirewallIsLoggedByNameAndAddressWithoutItsCredentials)
{
    twtest::ConfigFolder folder;
    // The port is written as eight hexadecimal digits: 00000438 is 4*256 + 3*16 + 8 = 1080, the
    // number the log line must show.
    folder.Put("Firewalls/proxy.ini", "S:\"Firewall Type\"=SOCKSv5_USERPASS\nS:\"Firewall Address\"=proxy.example\n"
                                      "D:\"Firewall Port\"=00000438\nS:\"Firewall User\"=amy\n");
    VIniFileStoreFactory* previous = SetIniFileStoreFactory(&folder.Factory());
    ConfigPassphraseHolder::Instance().Reset();
    // The passphrase stays set from the storing of the password until the session has read it
    // back.
    ASSERT_TRUE(SetConfigPassphrase(L"pass"));
    {
        // This block's entry and store are gone before the session is made, so the password the
        // session returns was read from the saved entry and not from this object.
        VProfileStore store(nullptr);
        VUnknownPointer<FirewallConfig> entry(LoadFirewall(*store.GetRootKey(), "proxy"));
        ASSERT_TRUE(entry);
        ASSERT_TRUE(entry->SetStoredPassword("proxy-secret"));
        ASSERT_TRUE(SaveFirewall(*store.GetRootKey(), *entry, true));
    }
    VUnknownPointer<SessionConfig> config = Config("SFTP");
    config->GetTransferConnectConfig()->SetFirewallName("proxy");
    VUnknownPointer<Session> session = Add(config);
    EXPECT_TRUE(session->HasFirewall());
    EXPECT_STREQ(session->GetFirewallUserName().GetString(), "amy");
    EXPECT_STREQ(session->GetFirewallPassword().GetString(), "proxy-secret");

    twtest::SinkRecorder sink;
    Connection* connection = nullptr;
    ASSERT_EQ(session->OpenConnection(connection, &sink, 2), kStatusPending);
    // One line, compared in full below, leaves no place where "amy" or "proxy-secret" could
    // appear.
    ASSERT_EQ(sink.logLines.size(), 1u);
    EXPECT_EQ(sink.logLines[0], "Initializing Firewall[proxy]: proxy.example:1080\n");
    session->CloseConnection(connection);

    // Factory and passphrase belong to the whole process, and the factory belongs to a folder that
    // ends with this test, so both are put back here.
    SetIniFileStoreFactory(previous);
    ConfigPassphraseHolder::Instance().Reset();
}

TEST_F(SessionTest, TheRestartFileLiesBesideTheSavedSessionAndGoesWhenRead)
{
    VUnknownPointer<SessionConfig> config = Config("SFTP", "Work/host");
    // Built from the configuration folder, "Sessions", the session path "Work/host" and a fixed
    // suffix.
    std::string file = dir_.File("cfg/Sessions/Work/host__restartparams__.txt");
    {
        VUnknownPointer<Session> session = Add(config);
        // True means that nothing went wrong, not that a file exists, hence the separate look at
        // the disk.
        EXPECT_TRUE(session->SaveRestartParameters()) << "an empty record writes no file";
        EXPECT_NE(access(file.c_str(), F_OK), 0);

        TransferRestartParameters::Values values;
        values.totalBytes = 4096;
        values.bytesDone = 100;
        session->GetRestartParameters().Set(values, nullptr, 0, SerialBuffer(), SerialBuffer(), SerialBuffer());
        ASSERT_TRUE(session->SaveRestartParameters());
        ASSERT_EQ(access(file.c_str(), F_OK), 0);
        // Saving also notes the file's size and path in the configuration, which the later session
        // shares.
        EXPECT_EQ(uint32_t(config->m_restartDataSize), twtest::ReadFileContents(file).size());
        EXPECT_STREQ(VString(config->m_restartDataPath).GetString(), file.c_str());
    }
    // A later session of the same configuration takes the record back.
    VUnknownPointer<Session> later = Add(config);
    TransferRestartParameters& record = later->GetRestartParameters();
    ASSERT_FALSE(record.IsEmpty());
    EXPECT_EQ(record.GetValues().totalBytes, 4096u);
    EXPECT_NE(access(file.c_str(), F_OK), 0) << "deleted when read";

    // A quick-connect session refuses even a record that holds something. It answers false, unlike
    // the empty record above, which answers true without writing.
    VUnknownPointer<SessionConfig> quick = Config("SFTP", "Work/quick");
    quick->SetQuickConnect(true);
    VUnknownPointer<Session> temporary = Add(quick);
    TransferRestartParameters::Values values;
    values.totalBytes = 1;
    temporary->GetRestartParameters().Set(values, nullptr, 0, SerialBuffer(), SerialBuffer(), SerialBuffer());
    EXPECT_FALSE(temporary->SaveRestartParameters());
    EXPECT_NE(access(dir_.File("cfg/Sessions/Work/quick__restartparams__.txt").c_str(), F_OK), 0);
}

TEST_F(SessionTest, SystemTypeAndLineEnd)
{
    VUnknownPointer<SessionConfig> config = Config("SFTP");
    config->m_operatingSystem = 17;
    VUnknownPointer<Session> odd = Add(config);
    // The type set on the session, 0, is the one its remote system reports, not the 17 in the
    // configuration.
    odd->SetOperatingSystemType(0);
    EXPECT_EQ(odd->GetRemoteOperatingSystem()->GetType(), 0);

    // With 3 stored the two getters disagree: the type reads as 1, while the line end follows the
    // 3 and is CR LF. Deriving the line end from GetOperatingSystemType would lose that.
    config->m_operatingSystem = 3;
    VUnknownPointer<Session> sftp = Add(config);
    EXPECT_EQ(sftp->GetOperatingSystemType(), 1) << "SFTP sessions answer 1";
    EXPECT_STREQ(sftp->GetRemoteLineEnd().GetString(), "\r\n") << "the stored type decides";
    EXPECT_FALSE(sftp->CanResume(1));
    EXPECT_TRUE(sftp->CanResume(2));
    EXPECT_EQ(GetTraceLevel(nullptr), 9);
    uint32_t code = 0;
    EXPECT_TRUE(sftp->CanWatchDirectories(&code));
    // The setting is read at each call, so a session already made changes its answer, and the code
    // then carries the reason.
    config->m_disableWatches = true;
    EXPECT_FALSE(sftp->CanWatchDirectories(&code));
    EXPECT_EQ(code, 0x613D00B0u);
}

TEST_F(SessionTest, APromptCancelledTwiceStaysAFirstTimePrompt)
{
    VUnknownPointer<Session> session = Add(Config("FTP"));
    twtest::EngineTestApp& app = scope_.App();
    // Four answers are queued for three prompts, so one is left over; the count of questions asked
    // shows that no call prompted twice.
    app.answers = {{false, "", false}, {false, "", false}, {true, "s3cret", false}, {true, "s3cret", false}};
    EXPECT_EQ(session->PromptForPassword(), kEngineCancelled);
    EXPECT_EQ(session->PromptForPassword(), kEngineCancelled);
    EXPECT_FALSE(session->IsPasswordKnown());
    EXPECT_EQ(session->PromptForPassword(), kStatusSuccess);
    ASSERT_EQ(app.asked.size(), 3u);
    EXPECT_FALSE(app.asked[0].retry);
    EXPECT_FALSE(app.asked[1].retry) << "asked is only set on success";
    EXPECT_TRUE(session->IsPasswordKnown());
    EXPECT_STREQ(session->GetPassword().GetString(), "s3cret");
    // Cancelled prompts must lower the busy count just as answered ones do.
    EXPECT_EQ(session->GetPromptBusyCount(), 0);

    // Assigning drops the unused fourth answer, which would otherwise be taken as the user name.
    app.answers = {{true, "alice", false}};
    EXPECT_EQ(session->PromptForUserName(), kStatusSuccess);
    EXPECT_STREQ(session->GetUserName().GetString(), "alice");
    EXPECT_EQ(session->PromptForUserName(), kStatusSuccess) << "known: not asked again";
    // The list of questions keeps growing over the test: three for the password and one for the
    // name, with nothing added by the second call.
    EXPECT_EQ(app.asked.size(), 4u);
}

TEST_F(SessionTest, TheConsolesCommandLinePasswordBecomesTheSessionsPassword)
{
    // A second application scope within the fixture's. It is declared before the session, so it
    // outlives the test's reference, and its password is in place before Add makes the session.
    twtest::EngineAppScope console(true);
    console.App().commandLinePassword = "from-the-line";
    VUnknownPointer<Session> session = Add(Config("SFTP"));
    EXPECT_TRUE(session->IsPasswordKnown());
    EXPECT_STREQ(session->GetPassword().GetString(), "from-the-line");
}

TEST(SessionSecretTest, HeldEncryptedWithOrWithoutAConfigurationPassphrase)
{
    for (bool passphrase : {false, true}) {
        // The passphrase is process-wide, so each pass starts by clearing it; the first pass must
        // run without one whatever ran before.
        ConfigPassphraseHolder::Instance().Reset();
        if (passphrase) {
            ASSERT_TRUE(SetConfigPassphrase(L"config pass"));
        }
        SessionSecret secret;
        secret.Set("hunter2");
        EXPECT_FALSE(secret.IsEmpty()) << passphrase;
        std::string held = secret.GetHeldText().GetString();
        // rfind from position 0 can match only at the very start, so this tests the prefix. It is
        // the same with and without a passphrase.
        EXPECT_EQ(held.rfind("02:", 0), 0u) << passphrase;
        EXPECT_EQ(held.find("hunter2"), std::string::npos) << passphrase;
        EXPECT_STREQ(secret.Get().GetString(), "hunter2") << passphrase;
        EXPECT_TRUE(secret.Get().IsSecure()) << passphrase;
        // An empty secret is held as empty, not as the encrypted form of no characters, so IsEmpty
        // needs no decryption to be right.
        secret.Set("");
        EXPECT_TRUE(secret.IsEmpty()) << passphrase;
    }
    ConfigPassphraseHolder::Instance().Reset();
}

}  // namespace
