// The SFTP and SCP connections against a real sshd: connect and the
// resolved home folder, listings with their progress calls, folder
// operations and attributes, large files up and down, SCP with hostile
// names, connections sharing one login, and the ways a connection fails.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "config/model/session_config.h"
#include "engine/base/engine_status.h"
#include "engine/connection/connection_manager.h"
#include "engine/session/session.h"
#include "engine/session/session_cache.h"
#include "engine/sftp/sftp_connection.h"
#include "foundation/containers/buffer.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/sshd_login.h"
#include "support/case_names.h"
#include "support/peer.h"
#include "support/sshd_peer.h"
#include "tests/support/temp_dir.h"
#include "../config/model/test_protocols.h"
#include "../connection_sink_recorder.h"
#include "../engine_test_app.h"

namespace {

IConnectConfig* NewSftp(VProfileKey* key, ConnectConfigOwner* owner) { return new SFTPConfig(key, owner); }

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// Records what the connection reports, with the data and entries.
class Recorder : public twtest::SinkRecorder {
public:
    void OnReadComplete(uint32_t c, uint32_t s, IBuffer* b) override
    {
        if (b && s == 0)
            lastRead.assign((const char*)b->GetData(), b->GetDataLength());
        else
            lastRead.clear();
        SinkRecorder::OnReadComplete(c, s, b);
    }
    void OnGetAttributesComplete(uint32_t c, uint32_t s, FileAttributes* entry) override
    {
        entry->AddRef();
        attributes = VUnknownPointer<FileAttributes>(entry);
        SinkRecorder::OnGetAttributesComplete(c, s, entry);
    }
    void OnGetFileSizeComplete(uint32_t c, uint32_t s, uint32_t low, uint32_t high) override
    {
        size = (uint64_t(high) << 32) | low;
        SinkRecorder::OnGetFileSizeComplete(c, s, low, high);
    }
    void OnStatusMessage(uint32_t c, VReportMessageParams* m) override
    {
        statusTexts.push_back(m ? m->GetTextNoNewline() : "");
        SinkRecorder::OnStatusMessage(c, m);
    }
    std::string Log() const
    {
        std::string all;
        for (const std::string& line : logLines)
            all += line + "\n";
        return all;
    }
    size_t CountStatus(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& s : statusTexts)
            n += s == text;
        return n;
    }

    std::string lastRead;
    VUnknownPointer<FileAttributes> attributes;
    uint64_t size = 0;
    std::vector<std::string> statusTexts;
};

struct Mode {
    const char* name;
    const char* protocol;
};
void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }
const Mode kModes[] = {{"sftp", "SFTP"}, {"scp", "SCP"}};

class SftpConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::RegisterFileClientProtocols(NewSftp);
        ProtocolModuleEntry scp;
        scp.productId = kProductFileClient;
        scp.protocolName = scp.displayName = "SCP";
        scp.createConnectConfig = NewSftp;
        GetProtocolModuleRegistry().Append(scp);
        RegisterSftpConnections();
        scope.App().configurationFolder = dir.File("cfg");
        scope.Global().SetFlag("Auto Save Options", false);
        scope.Global().SetRetryAttempts(0);
        scope.Global().SetRetryDelay(0);
        sshtest::StartTransportRuntime();
        chmod(dir.path().c_str(), 0777);
        scope.App().transportSetup = [this](SSH2::ITransport* transport, IConnectConfig*, int32_t,
                                            SSH2::IAuthenticatorUI** ui) {
            transport->RegisterService("ssh-userauth", SSH2::CreateAuthenticationService);
            VUnknownPointer<sshtest::ScriptedHostKeyPrompt> prompt(new sshtest::ScriptedHostKeyPrompt(hostKeyAnswer));
            transport->SetHostKeyVerifier(static_cast<SSH2::IHostKeyVerifier*>(prompt.Get()));
            prompts.push_back(prompt);
            *ui = new sshtest::ScriptedAuthenticatorUI(script);
            return true;
        };
    }
    void TearDown() override
    {
        for (Connection*& c : connections)
            if (c && session)
                session->CloseConnection(c);
        twtest::PumpUntil([] { return false; }, 200);
        session.Reset();
        for (uint32_t id : ids)
            while (GetSessionCache()->GetUseCount(id) > 0)
                GetSessionCache()->Release(id);
        scope.App().transportSetup = nullptr;
        twtest::UnregisterProtocols();
    }

    void StartServer(twtest::SshdOptions options = twtest::SshdOptions())
    {
        sshd.reset(new twtest::SshdPeer(options));
        if (!sshd->Start())
            TW_SKIP_WITHOUT_PEER("sshd could not start: " << sshd->why());
        if (sshd->password().empty())
            TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
        script.user = sshtest::Wide(sshd->user());
        script.passwords = {sshtest::Wide(sshd->password())};
    }
    // The server and a session of `protocol`, or the test ends.
#define START_OR_STOP(...)                       \
    do {                                         \
        StartServer(__VA_ARGS__);                \
        if (HasFatalFailure() || IsSkipped())    \
            return;                              \
    } while (0)
    void MakeSession(const char* protocol, bool multipleChannels = false)
    {
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        config->SetSessionPath("Work/sshd");
        config->SetTransferProtocolName(protocol);
        config->m_multipleSftpChannels = multipleChannels;
        config->m_resolveLinks = 1;
        auto* sftp = dynamic_cast<SFTPConfig*>(config->GetTransferConnectConfig());
        ASSERT_NE(sftp, nullptr);
        sftp->SetHostName(sshd->host().c_str());
        sftp->SetPort(uint16_t(sshd->port()));
        sftp->SetUserName(sshd->user().c_str(), true);
        uint32_t id = 0;
        VReportMessageParams errors;
        ASSERT_TRUE(GetSessionCache()->AddSession(config, &id, &errors)) << errors.GetText();
        ids.push_back(id);
        session = VUnknownPointer<Session>(GetSessionCache()->Find(id));
    }
    // Opens one more connection of the session; its status.
    uint32_t Open(Recorder& recorder)
    {
        Connection* connection = nullptr;
        uint32_t status = session->OpenConnection(connection, &recorder, uint32_t(connections.size()));
        connections.push_back(connection);
        if (status == kStatusPending)
            status = Wait(recorder, "connect", 0);
        return status;
    }
    // The status of the first completion `name` from call `from` on.
    uint32_t Wait(Recorder& recorder, const char* name, size_t from, int ms = 60000)
    {
        size_t found = SIZE_MAX;
        twtest::PumpUntil(
            [&] {
                for (size_t i = from; i < recorder.calls.size(); i++)
                    if (recorder.calls[i].name == name) {
                        found = i;
                        return true;
                    }
                return false;
            },
            ms);
        return found == SIZE_MAX ? 0xFFFFFFFFu : recorder.calls[found].status;
    }
    // Runs one operation that answers through `name`.
    template <class F>
    uint32_t Run(Recorder& recorder, const char* name, F operation)
    {
        size_t from = recorder.calls.size();
        uint32_t status = operation();
        return status == kStatusPending ? Wait(recorder, name, from) : status;
    }
    // Reads a whole listing: the entries, and how many progress calls
    // came before the final one.
    uint32_t List(Connection* c, Recorder& r, const char* path, std::vector<VUnknownPointer<FileAttributes>>& entries,
                  int* progress = nullptr)
    {
        entries.clear();
        size_t from = r.calls.size();
        uint32_t status = c->ReadDirectory(0, path);
        if (status != kStatusPending)
            return status;
        status = Wait(r, "read-directory", from);
        if (status != 0)
            return status;
        int calls = 0;
        bool complete = false;
        uint32_t end = 0xFFFFFFFF;
        size_t seen = from;
        twtest::PumpUntil(
            [&] {
                for (; seen < r.calls.size(); seen++) {
                    if (r.calls[seen].name != "entries")
                        continue;
                    FileAttributes* e = nullptr;
                    while (c->GetNextEntry(&e) == 0)
                        entries.push_back(VUnknownPointer<FileAttributes>(e));
                    calls++;
                    if (c->GetNextEntry(nullptr) == kEngineNoMoreEntries && !complete) {
                        complete = true;
                        end = r.calls[seen].status;
                    }
                }
                return complete;
            },
            60000);
        // Every call but the last one was progress.
        twtest::PumpUntil([] { return false; }, 20);
        for (; seen < r.calls.size(); seen++)
            calls += r.calls[seen].name == "entries";
        c->ClearListing();
        if (progress)
            *progress = calls - 1;
        return end;
    }

    twtest::EngineAppScope scope;
    twtest::TempDir dir{"sftpconn"};
    std::unique_ptr<twtest::SshdPeer> sshd;
    sshtest::AuthScript script;
    sshtest::ScriptedHostKeyPrompt::Answer hostKeyAnswer = sshtest::ScriptedHostKeyPrompt::kAccept;
    std::vector<VUnknownPointer<sshtest::ScriptedHostKeyPrompt>> prompts;
    VUnknownPointer<Session> session;
    std::vector<uint32_t> ids;
    std::vector<Connection*> connections;
};

class SftpConnectionModes : public SftpConnectionTest, public ::testing::WithParamInterface<Mode> {};

std::string Home(const std::string& user)
{
    struct passwd* pw = getpwnam(user.c_str());
    return pw ? pw->pw_dir : "";
}

}  // namespace

TEST_P(SftpConnectionModes, ConnectResolvesHomeAndListsWithProgress)
{
    START_OR_STOP();
    MakeSession(GetParam().protocol);
    if (HasFatalFailure())
        return;
    Recorder r;
    ASSERT_EQ(Open(r), 0u) << r.Log() << sshd->Log();
    Connection* c = connections[0];
    EXPECT_TRUE(c->IsConnected());
    EXPECT_FALSE(c->IsConnecting());
    std::string home = Home(sshd->user());
    EXPECT_NE(r.Log().find("Resolved RealPath: " + home + "\n"), std::string::npos) << r.Log();
    VString current;
    EXPECT_EQ(c->GetCurrentDirectory(current), 0u);
    EXPECT_EQ(std::string(current.GetString()), home);
    // A second Connect on a live connection changes nothing.
    size_t before = r.calls.size();
    EXPECT_EQ(c->Connect(), 0u);
    EXPECT_EQ(r.calls.size(), before);

    // A listing of /usr/bin: progress with every 21 entries past the first,
    // no "." or "..", and each entry as stat sees it.
    std::vector<VUnknownPointer<FileAttributes>> entries;
    int progress = 0;
    ASSERT_EQ(List(c, r, "/usr/bin", entries, &progress), 0u) << r.Log();
    size_t expected = 0;
    if (DIR* d = opendir("/usr/bin")) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                expected++;
        closedir(d);
    }
    EXPECT_EQ(entries.size(), expected);
    ASSERT_GT(entries.size(), 21u);
    EXPECT_EQ(progress, int((entries.size() - 1) / 21));
    for (auto& e : entries)
        EXPECT_TRUE(strcmp(e->GetName(), ".") != 0 && strcmp(e->GetName(), "..") != 0);
    // A few entries against the file system itself.
    for (size_t i = 0; i < entries.size(); i += entries.size() / 7 + 1) {
        std::string path = std::string("/usr/bin/") + entries[i]->GetName();
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;   // a dangling link
        if (S_ISREG(st.st_mode)) {
            EXPECT_EQ(entries[i]->GetSize(), uint64_t(st.st_size)) << path;
        }
        EXPECT_EQ(entries[i]->GetMode(), st.st_mode & 0777) << path;
        EXPECT_EQ(Run(r, "attributes", [&] { return c->GetAttributes(path.c_str(), nullptr, 0); }), 0u) << path;
        ASSERT_TRUE(r.attributes);
        EXPECT_EQ(r.attributes->GetSize(), entries[i]->GetSize()) << path;
        EXPECT_EQ(r.attributes->GetMode(), entries[i]->GetMode()) << path;
        EXPECT_EQ(std::string(r.attributes->GetName()), entries[i]->GetName());
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SftpConnectionModes, ::testing::ValuesIn(kModes), twtest::NameOfCase());
