// The SFTP and SCP connections against a real sshd: connect and the
// resolved home folder, listings with their progress calls, folder
// operations and attributes, large files up and down, SCP with hostile
// names, connections sharing one login, and the ways a connection fails.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <pwd.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "config/ini_backend.h"
#include "config/model/config_passphrase.h"
#include "config/model/product_identity.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "connection/firewall/firewall_socket.h"
#include "engine/base/engine_status.h"
#include "engine/connection/connection_manager.h"
#include "engine/session/session.h"
#include "engine/session/session_cache.h"
#include "engine/sftp/sftp_connection.h"
#include "foundation/containers/buffer.h"
#include "net/chain/socket_chain.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/channels/publickey_channel.h"
#include "ssh/keys/host_key_db.h"
#include "ssh/keys/key_model.h"
#include "ssh/settings/ssh2_global_config.h"
#include "ssh/transport/service_map.h"
#include "support/at_scope_end.h"
#include "support/case_names.h"
#include "support/dante_peer.h"
#include "support/process.h"
#include "tests/support/temp_dir.h"
#include "../config/model/config_folder.h"
#include "../connection_sink_recorder.h"
#include "../sshd_site.h"
#include "../../foundation/locale_scope.h"

namespace {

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
    void OnOpenFileComplete(uint32_t c, uint32_t s) override
    {
        SinkRecorder::OnOpenFileComplete(c, s);
        if (onOpen)
            onOpen(s);
    }
    void OnLogText(uint32_t c, const LogTextItem* items, unsigned int count) override
    {
        size_t from = logLines.size();
        SinkRecorder::OnLogText(c, items, count);
        for (size_t i = from; onLog && i < logLines.size(); ++i)
            onLog(logLines[i]);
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
    std::function<void(uint32_t)> onOpen;              // run as an open answers
    std::function<void(const std::string&)> onLog;     // run as a line is logged
};

uint64_t Fnv(uint64_t hash, const char* data, size_t n)
{
    for (size_t i = 0; i < n; i++)
        hash = (hash ^ (unsigned char)data[i]) * 1099511628211ULL;
    return hash;
}
const uint64_t kFnvStart = 1469598103934665603ULL;

// A file of `size` pseudo-random bytes; its hash.
uint64_t MakeFile(const std::string& path, uint64_t size)
{
    std::mt19937_64 generator(size);
    std::ofstream out(path, std::ios::binary);
    std::vector<uint64_t> block(1 << 14);
    uint64_t hash = kFnvStart;
    for (uint64_t done = 0; done < size;) {
        for (uint64_t& w : block)
            w = generator();
        size_t n = size_t(std::min<uint64_t>(size - done, block.size() * 8));
        out.write((const char*)block.data(), std::streamsize(n));
        hash = Fnv(hash, (const char*)block.data(), n);
        done += n;
    }
    return hash;
}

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
        scope.App().configurationFolder = dir.File("cfg");
        chmod(dir.path().c_str(), 0777);
    }
    void TearDown() override
    {
        for (Connection*& c : connections)
            if (c && session)
                session->CloseConnection(c);
        twtest::PumpUntil([] { return false; }, 200);
        session.Reset();
    }

    void StartServer(const twtest::SshdOptions& options = twtest::SshdOptions())
    {
        if (!site.Start(options))
            TW_SKIP_WITHOUT_PEER(site.why());
    }
    // A file the login user owns.
    std::string WriteAsUser(const std::string& name, const std::string& contents)
    {
        std::string path = dir.Write(name, contents, 0644);
        site.Own(path);
        return path;
    }
    // The server, or the test ends.
#define START_OR_STOP(...)                       \
    do {                                         \
        StartServer(__VA_ARGS__);                \
        if (HasFatalFailure() || IsSkipped())    \
            return;                              \
    } while (0)
    void MakeSession(const char* protocol, bool multipleChannels = false)
    {
        VUnknownPointer<SessionConfig> config = site.NewSessionConfig(protocol);
        config->m_multipleSftpChannels = multipleChannels;
        config->m_resolveLinks = 1;
        uint32_t id = site.AddSession(config.Get());
        ASSERT_NE(id, 0u);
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
    // Reads the open file to its end, `reads` long first and then 1000 bytes
    // at a time, expects `contents`, and closes it.
    void ReadWholeAndClose(Connection* c, Recorder& r, const std::vector<uint32_t>& reads, const std::string& contents)
    {
        std::string read;
        uint32_t status = 0;
        for (size_t i = 0; status == 0; ++i) {
            VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(i < reads.size() ? reads[i] : 1000));
            size_t before = r.calls.size();
            ASSERT_EQ(c->ReadFile(buffer), kStatusPending);
            status = Wait(r, "read", before);
            if (status == 0)
                read += r.lastRead;
        }
        EXPECT_EQ(status, kEngineEndOfFile) << r.Log();
        EXPECT_EQ(read, contents);
        size_t before = r.calls.size();
        c->CloseFile();
        EXPECT_EQ(Wait(r, "close", before), 0u) << r.Log();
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
                        // The listing's end is its last call, which may have
                        // come in the same pass as this progress.
                        complete = true;
                        for (size_t i = r.calls.size(); i-- > seen;)
                            if (r.calls[i].name == "entries") {
                                end = r.calls[i].status;
                                break;
                            }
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

    // Writes the local file through the connection, several blocks in flight.
    uint32_t Upload(Connection* c, Recorder& r, const std::string& local, const std::string& remote, uint64_t size)
    {
        size_t from = r.calls.size();
        uint32_t status = c->OpenFile(remote.c_str(), kOpenWrite | kOpenCreateA | kOpenCreateB, 0, 0, local.c_str(),
                                      size);
        if (status == kStatusPending)
            status = Wait(r, "open", from);
        if (status != 0)
            return status;
        uint32_t block = c->GetWriteBlockSize() ? c->GetWriteBlockSize() : 32768;
        std::ifstream in(local, std::ios::binary);
        size_t sent = 0, done = 0;
        from = r.calls.size();
        bool ended = false;
        while (!ended) {
            while (sent - done < 8 && in) {
                VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(block));
                in.read((char*)buffer->GetData(), block);
                if (in.gcount() <= 0)
                    break;
                buffer->SetDataLength(uint32_t(in.gcount()));
                uint32_t taken = 0;
                if (c->WriteFile(buffer, &taken) != kStatusPending)
                    return 0xEEEEEEEE;
                sent++;
            }
            if (sent == done)
                break;
            size_t writes = 0;
            auto answered = [&] {
                writes = 0;
                for (size_t i = from; i < r.calls.size(); i++)
                    if (r.calls[i].name == "write") {
                        writes++;
                        if (r.calls[i].status != 0)
                            ended = true;
                    }
                return writes > done || ended;
            };
            if (!twtest::PumpUntil(answered, 60000))
                return 0xDDDDDDDD;
            done = writes;
        }
        from = r.calls.size();
        c->CloseFile();
        return ended ? 0xCCCCCCCC : Wait(r, "close", from);
    }
    // Reads the remote file through the connection; its hash and size.
    uint32_t Download(Connection* c, Recorder& r, const std::string& remote, uint64_t* hash, uint64_t* size)
    {
        *hash = kFnvStart;
        *size = 0;
        size_t from = r.calls.size();
        uint32_t status = c->OpenFile(remote.c_str(), kOpenRead, 0, 0, nullptr, 0);
        if (status == kStatusPending)
            status = Wait(r, "open", from);
        if (status != 0)
            return status;
        uint32_t block = c->GetReadBlockSize();
        for (;;) {
            VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(block));
            from = r.calls.size();
            if (c->ReadFile(buffer) != kStatusPending)
                return 0xEEEEEEEE;
            status = Wait(r, "read", from);
            if (status != 0)
                break;
            *hash = Fnv(*hash, r.lastRead.data(), r.lastRead.size());
            *size += r.lastRead.size();
        }
        from = r.calls.size();
        c->CloseFile();
        uint32_t closed = Wait(r, "close", from);
        return status == kEngineEndOfFile ? closed : status;
    }

    twtest::EngineAppScope scope;
    twtest::TempDir dir{"sftpconn"};
    twtest::SshdSite site{scope};
    VUnknownPointer<Session> session;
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
    ASSERT_EQ(Open(r), 0u) << r.Log() << site.peer().Log();
    Connection* c = connections[0];
    EXPECT_TRUE(c->IsConnected());
    EXPECT_FALSE(c->IsConnecting());
    std::string home = Home(site.peer().user());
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

    // A listing holds so many entries and no more: it ends there, failed,
    // with what it holds and one line saying so; the next one is whole.
    {
        const size_t saved = Connection::s_listingEntryBound;
        twtest::AtScopeEnd bound([&] { Connection::s_listingEntryBound = saved; });
        Connection::s_listingEntryBound = 30;
        std::vector<VUnknownPointer<FileAttributes>> cut;
        EXPECT_EQ(List(c, r, "/usr/bin", cut), kEngineFailureReported) << r.Log();
        EXPECT_EQ(cut.size(), 30u);
        EXPECT_NE(r.Log().find("The listing stops at 30 entries, the most one listing may hold; the rest of the "
                               "folder is left out."),
                  std::string::npos)
            << r.Log();
    }
    std::vector<VUnknownPointer<FileAttributes>> again;
    ASSERT_EQ(List(c, r, "/usr/bin", again), 0u) << r.Log();
    EXPECT_EQ(again.size(), entries.size());
}

INSTANTIATE_TEST_SUITE_P(Modes, SftpConnectionModes, ::testing::ValuesIn(kModes), twtest::NameOfCase());

TEST_P(SftpConnectionModes, FolderOperationsAndAttributes)
{
    START_OR_STOP();
    MakeSession(GetParam().protocol);
    if (HasFatalFailure())
        return;
    Recorder r;
    ASSERT_EQ(Open(r), 0u) << r.Log();
    Connection* c = connections[0];
    std::string base = dir.File(GetParam().name);
    std::string sub = base + "/sub", moved = base + "/moved", file = base + "/f.txt";

    EXPECT_EQ(Run(r, "create-directory", [&] { return c->CreateDirectory(base.c_str()); }), 0u) << r.Log();
    EXPECT_EQ(Run(r, "create-directory", [&] { return c->CreateDirectory(sub.c_str()); }), 0u);
    EXPECT_EQ(Run(r, "rename", [&] { return c->Rename(sub.c_str(), moved.c_str()); }), 0u) << r.Log();
    struct stat st;
    EXPECT_EQ(stat(moved.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // A change of folder: relative, to a file, to what is not there.
    EXPECT_EQ(Run(r, "change-directory", [&] { return c->ChangeDirectory(base.c_str(), 0); }), 0u) << r.Log();
    VString current;
    EXPECT_EQ(c->GetCurrentDirectory(current), 0u);
    EXPECT_EQ(std::string(current.GetString()), base);
    EXPECT_EQ(Run(r, "change-directory", [&] { return c->ChangeDirectory("moved", 0); }), 0u) << r.Log();
    c->GetCurrentDirectory(current);
    EXPECT_EQ(std::string(current.GetString()), moved);
    EXPECT_EQ(Run(r, "change-directory", [&] { return c->ChangeToParentDirectory(0); }), 0u) << r.Log();
    c->GetCurrentDirectory(current);
    EXPECT_EQ(std::string(current.GetString()), base);
    WriteAsUser(std::string(GetParam().name) + "/f.txt", "hello\n");
    EXPECT_EQ(Run(r, "change-directory", [&] { return c->ChangeDirectory("f.txt", 0); }), 2u) << r.Log();
    EXPECT_NE(r.Log().find("RealPath"), std::string::npos);
    c->GetCurrentDirectory(current);
    EXPECT_EQ(std::string(current.GetString()), base) << "a failed change keeps the folder";
    EXPECT_NE(Run(r, "change-directory", [&] { return c->ChangeDirectory("nowhere", 0); }), 0u);

    // Attributes: a stat of the file, its size, and a folder's "size".
    EXPECT_EQ(Run(r, "attributes", [&] { return c->GetAttributes("f.txt", nullptr, 0); }), 0u) << r.Log();
    ASSERT_TRUE(r.attributes);
    EXPECT_EQ(std::string(r.attributes->GetName()), "f.txt");
    EXPECT_EQ(r.attributes->GetSize(), 6u);
    EXPECT_TRUE(r.attributes->GetAttributeBits() & FileAttributes::kRegularFile);
    EXPECT_EQ(Run(r, "size", [&] { return c->GetFileSize("f.txt", nullptr, 0); }), 0u);
    EXPECT_EQ(r.size, 6u);
    EXPECT_EQ(Run(r, "size", [&] { return c->GetFileSize("moved", nullptr, 0); }), 2u);
    EXPECT_EQ(c->GetFileSize("f.txt", nullptr, kOpenText), 95u);
    EXPECT_EQ(Run(r, "attributes", [&] { return c->GetAttributes("missing", nullptr, 0); }), 2u);

    // Times and modes.
    const uint64_t stamp = uint64_t(1600000000) * 10000000ULL + 116444736000000000ULL;
    EXPECT_EQ(Run(r, "set-attributes", [&] { return c->SetAttributes("f.txt", &stamp, "640"); }), 0u) << r.Log();
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtime, 1600000000);
    EXPECT_EQ(Run(r, "permissions", [&] { return c->SetPermissions("f.txt", 0604); }), 0u);
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(c->SetAttributes("f.txt", nullptr, "not octal"), kEngineFailure);

    // The listing holds what was made.
    std::vector<VUnknownPointer<FileAttributes>> entries;
    ASSERT_EQ(List(c, r, base.c_str(), entries), 0u);
    std::set<std::string> names;
    for (auto& e : entries)
        names.insert(e->GetName());
    EXPECT_EQ(names, (std::set<std::string>{"moved", "f.txt"}));

    EXPECT_EQ(Run(r, "delete", [&] { return c->DeleteFile("f.txt"); }), 0u);
    EXPECT_NE(Run(r, "delete", [&] { return c->DeleteFile("f.txt"); }), 0u);
    EXPECT_EQ(Run(r, "remove-directory", [&] { return c->RemoveDirectory(moved.c_str()); }), 0u);
    EXPECT_NE(stat(moved.c_str(), &st), 0);
    EXPECT_EQ(Run(r, "change-directory", [&] { return c->ChangeDirectory("/", 1); }), 0u);
    EXPECT_EQ(Run(r, "remove-directory", [&] { return c->RemoveDirectory(base.c_str()); }), 0u);
    EXPECT_NE(stat(base.c_str(), &st), 0);
}

// The server's processes stop while a file is open: the read is never
// answered, and the time-out closes the connection and reports it as a
// server that did not answer (SCP: the idle time-out) rather than as an
// orderly end.
TEST_P(SftpConnectionModes, AStoppedServerIsLostAtTheIdleTimeOut)
{
    START_OR_STOP();
    MakeSession(GetParam().protocol);
    if (HasFatalFailure())
        return;
    Recorder r;
    ASSERT_EQ(Open(r), 0u) << r.Log();
    Connection* c = connections[0];
    std::string file = WriteAsUser("stalled.bin", std::string(1 << 20, 'x'));
    scope.Global().SetNumber("Connection Idle Timeout", 2);
    ASSERT_EQ(Run(r, "open", [&] { return c->OpenFile(file.c_str(), kOpenRead, 0, 0, nullptr, 0); }), 0u)
        << r.Log();
    std::vector<pid_t> serving = site.peer().SessionProcesses();
    ASSERT_FALSE(serving.empty());
    twtest::StoppedProcesses stopped(serving);
    VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(c->GetReadBlockSize()));
    size_t from = r.calls.size();
    c->ReadFile(buffer);
    EXPECT_EQ(Wait(r, "lost", from), std::string(GetParam().protocol) == "SCP" ? kEngineTimedOut : kEngineNoAnswer)
        << r.Log();
    EXPECT_FALSE(c->IsConnected());
}

struct BigFile {
    const char* name;
    const char* protocol;
    uint64_t size;
};
void PrintTo(const BigFile& b, std::ostream* os) { *os << b.name; }

class SftpConnectionBigFiles : public SftpConnectionTest, public ::testing::WithParamInterface<BigFile> {};

TEST_P(SftpConnectionBigFiles, UpAndDownIntactWithTimesAndModes)
{
    const BigFile& big = GetParam();
    START_OR_STOP();
    MakeSession(big.protocol);
    if (HasFatalFailure())
        return;
    Recorder r;
    ASSERT_EQ(Open(r), 0u) << r.Log();
    Connection* c = connections[0];
    twtest::TempDir local("sftpbig");
    std::string source = local.File("source.bin");
    uint64_t hash = MakeFile(source, big.size);
    std::string remote = dir.File(std::string("big-") + big.name);

    ASSERT_EQ(Upload(c, r, source, remote, big.size), 0u) << r.Log();
    unlink(source.c_str());
    struct stat st;
    ASSERT_EQ(stat(remote.c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), big.size);
    const uint64_t stamp = uint64_t(1500000000) * 10000000ULL + 116444736000000000ULL;
    EXPECT_EQ(Run(r, "set-attributes", [&] { return c->SetAttributes(remote.c_str(), &stamp, "0751"); }), 0u)
        << r.Log();
    ASSERT_EQ(stat(remote.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(st.st_mtime, 1500000000);

    uint64_t gotHash = 0, gotSize = 0;
    EXPECT_EQ(Download(c, r, remote, &gotHash, &gotSize), 0u) << r.Log();
    EXPECT_EQ(gotSize, big.size);
    EXPECT_EQ(gotHash, hash);
    unlink(remote.c_str());
}

const BigFile kBigFiles[] = {{"sftp_200mb", "SFTP", 200ull << 20}, {"scp_50mb", "SCP", 50ull << 20}};
INSTANTIATE_TEST_SUITE_P(Sizes, SftpConnectionBigFiles, ::testing::ValuesIn(kBigFiles), twtest::NameOfCase());

// A server that lists a name holding "/" offers a path out of the folder;
// whatever copies or deletes the listing's entries would follow it. Over
// SFTP the scripted server lists such names; over SCP, where the listing
// is the lines of `ls`, a script in front of the shell prints them.
struct PathNameCase {
    std::string name;
    const char* protocol;
    std::vector<const char*> paths;
};

void PrintTo(const PathNameCase& c, std::ostream* os)
{
    *os << c.name;
}

class SftpConnectionPathNames : public SftpConnectionTest, public ::testing::WithParamInterface<PathNameCase> {};

TEST_P(SftpConnectionPathNames, ANameThatIsAPathIsLeftOutOfTheListingAndNamed)
{
    const PathNameCase& c = GetParam();
    const char* source = getenv("TW_SOURCE_DIR");
    twtest::SshdOptions options;
    if (std::string(c.protocol) == "SFTP") {
        options.subsystems = {{"sftp", "/usr/bin/python3 " + std::string(source ? source : ".") +
                                           "/tests/filesystems/scripted_sftp_server.py --fault path-name"}};
    } else {
        std::string lines = "'total 1' '-rw-r--r-- 1 u g 2 Dec 18 22:45 inside.txt'";
        for (const char* path : c.paths)
            lines += std::string(" '-rw-r--r-- 1 u g 2 Dec 18 22:45 ") + path + "'";
        options.scripts = {{"ls-paths", "#!/bin/sh\ncase \"$SSH_ORIGINAL_COMMAND\" in *'ls -la'*)\n  printf '%s\\n' " +
                                            lines + "\n  exit 0;;\nesac\nexec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"\n"}};
        options.forceCommand = "{dir}/ls-paths";
    }
    START_OR_STOP(options);
    MakeSession(c.protocol);
    if (HasFatalFailure())
        return;
    Recorder r;
    ASSERT_EQ(Open(r), 0u) << r.Log() << site.peer().Log();
    std::string folder = dir.File("listed");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    dir.Write("listed/inside.txt", "in", 0644);
    std::vector<VUnknownPointer<FileAttributes>> entries;
    ASSERT_EQ(List(connections[0], r, folder.c_str(), entries), 0u) << r.Log();
    std::vector<std::string> names;
    for (auto& e : entries)
        names.push_back(e->GetName());
    EXPECT_EQ(names, std::vector<std::string>{"inside.txt"}) << r.Log();
    for (const char* path : c.paths)
        EXPECT_NE(r.Log().find(std::string("Skipping '") + path + "'"), std::string::npos) << path << r.Log();
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, SftpConnectionPathNames,
    ::testing::Values(PathNameCase{"sftp", "SFTP", {"../escape.txt", "a/../../escape.txt", "sub/../../escape.txt"}},
                      PathNameCase{"scp", "SCP", {"../evil", "a/../../evil", "sub/../../evil", "/d/evil"}}),
    twtest::NameOfCase());

// Names the shell would read as something else arrive as they are, in every
// SCP operation, and none of them runs a command.
TEST_F(SftpConnectionTest, ScpHostileNamesArriveUnchangedAndRunNothing)
{
    START_OR_STOP();
    MakeSession("SCP");
    if (HasFatalFailure())
        return;
    Recorder r;
    ASSERT_EQ(Open(r), 0u) << r.Log();
    Connection* c = connections[0];
    std::string base = dir.File("hostile");
    ASSERT_EQ(Run(r, "create-directory", [&] { return c->CreateDirectory(base.c_str()); }), 0u) << r.Log();
    ASSERT_EQ(Run(r, "change-directory", [&] { return c->ChangeDirectory(base.c_str(), 0); }), 0u) << r.Log();
    const std::vector<std::string> names = {
        "a b", "q\"uote", "d$ollar", "back`tick", "back\\slash", "-dash",
        "$(touch INJ1)", "`touch INJ2`", "x; touch INJ3", "x\"; touch INJ4; \"", "$HOME", "-rf",
    };
    twtest::TempDir local("hostile");
    std::string source = local.Write("source", "contents\n");
    std::set<std::string> expected;
    const uint64_t stamp = uint64_t(1400000000) * 10000000ULL + 116444736000000000ULL;
    for (const std::string& name : names) {
        std::string folder = "d " + name;
        EXPECT_EQ(Run(r, "create-directory", [&] { return c->CreateDirectory(folder.c_str()); }), 0u) << name;
        EXPECT_EQ(Upload(c, r, source, name, 9), 0u) << name << r.Log();
        std::string renamed = name + " 2";
        EXPECT_EQ(Run(r, "rename", [&] { return c->Rename(name.c_str(), renamed.c_str()); }), 0u) << name;
        EXPECT_EQ(Run(r, "permissions", [&] { return c->SetPermissions(renamed.c_str(), 0640); }), 0u) << name;
        EXPECT_EQ(Run(r, "set-attributes", [&] { return c->SetAttributes(renamed.c_str(), &stamp, nullptr); }), 0u)
            << name;
        struct stat st;
        ASSERT_EQ(stat((base + "/" + renamed).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
        EXPECT_EQ(st.st_mtime, 1400000000) << name;
        EXPECT_EQ(st.st_size, 9) << name;
        EXPECT_EQ(Run(r, "attributes", [&] { return c->GetAttributes(renamed.c_str(), nullptr, 0); }), 0u) << name;
        expected.insert(renamed);
        expected.insert(folder);
    }
    std::vector<VUnknownPointer<FileAttributes>> entries;
    ASSERT_EQ(List(c, r, base.c_str(), entries), 0u) << r.Log();
    std::set<std::string> listed;
    for (auto& e : entries)
        listed.insert(e->GetName());
    EXPECT_EQ(listed, expected);
    for (const std::string& name : names) {
        std::string renamed = name + " 2", folder = "d " + name;
        EXPECT_EQ(Run(r, "delete", [&] { return c->DeleteFile(renamed.c_str()); }), 0u) << name;
        EXPECT_EQ(Run(r, "remove-directory", [&] { return c->RemoveDirectory(folder.c_str()); }), 0u) << name;
    }
    // Nothing was run: no marker in the folder, the login folder or the root.
    for (const std::string& where : {base, Home(site.peer().user()), std::string("/")})
        for (const char* marker : {"INJ1", "INJ2", "INJ3", "INJ4"}) {
            struct stat st;
            EXPECT_NE(stat((where + "/" + marker).c_str(), &st), 0) << where << "/" << marker;
        }
    DIR* d = opendir(base.c_str());
    ASSERT_NE(d, nullptr);
    int left = 0;
    while (dirent* e = readdir(d))
        left += strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
    closedir(d);
    EXPECT_EQ(left, 0);
}

struct Sharing {
    const char* name;
    bool multipleChannels;
    size_t subsystems;
};
void PrintTo(const Sharing& s, std::ostream* os) { *os << s.name; }

class SftpConnectionSharing : public SftpConnectionTest, public ::testing::WithParamInterface<Sharing> {};

// Three connections of one session log in once; they share one SFTP
// channel unless the session asks for one each.
TEST_P(SftpConnectionSharing, ThreeConnectionsOneLogin)
{
    START_OR_STOP();
    MakeSession("SFTP", GetParam().multipleChannels);
    if (HasFatalFailure())
        return;
    Recorder r[3];
    for (Recorder& each : r)
        ASSERT_EQ(Open(each), 0u) << each.Log();
    for (Recorder& each : r) {
        std::vector<VUnknownPointer<FileAttributes>> entries;
        EXPECT_EQ(List(connections[&each - r], each, "/usr", entries), 0u);
        EXPECT_FALSE(entries.empty());
    }
    std::string log = site.peer().Log();
    EXPECT_EQ(Count(log, "Accepted password"), 1u) << log;
    EXPECT_EQ(Count(log, "subsystem request for sftp"), GetParam().subsystems) << log;
}

const Sharing kSharing[] = {{"one_channel", false, 1}, {"channel_each", true, 3}};
INSTANTIATE_TEST_SUITE_P(Channels, SftpConnectionSharing, ::testing::ValuesIn(kSharing), twtest::NameOfCase());

struct ReopenCase {
    const char* name;
    uint32_t flags;
    const char* expected;   // what the second file reads as
};
void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class SftpConnectionReopen : public SftpConnectionTest, public ::testing::WithParamInterface<ReopenCase> {};

// A file opened while the open of the one before has not come back: only
// the second is answered and read. The first stream's late answer used to
// be taken for the second's, and a text stream put in its place left it,
// its file and the connection holding each other (a leak at exit).
TEST_P(SftpConnectionReopen, AFileOpenedOverAPendingOpenIsTheOneAnswered)
{
    START_OR_STOP();
    MakeSession("SFTP");
    if (HasFatalFailure())
        return;
    Recorder r;
    ASSERT_EQ(Open(r), 0u) << r.Log();
    Connection* c = connections[0];
    session->SetOperatingSystemType(3);   // lines end in CR LF there
    std::string first = WriteAsUser("first.txt", "first\n");
    std::string second = WriteAsUser("second.txt", "one\r\ntwo\r\n");
    size_t from = r.calls.size();
    ASSERT_EQ(c->OpenFile(first.c_str(), kOpenRead, 0, 0, nullptr, 0), kStatusPending);
    ASSERT_EQ(c->OpenFile(second.c_str(), GetParam().flags, 0, 0, nullptr, 0), kStatusPending);
    ASSERT_EQ(Wait(r, "open", from), 0u) << r.Log();
    std::string read;
    uint32_t status;
    do {
        VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(4096));
        size_t before = r.calls.size();
        ASSERT_EQ(c->ReadFile(buffer), kStatusPending);
        status = Wait(r, "read", before);
        if (status == 0)
            read += r.lastRead;
    } while (status == 0);
    EXPECT_EQ(status, kEngineEndOfFile) << r.Log();
    EXPECT_EQ(read, GetParam().expected);
    size_t before = r.calls.size();
    c->CloseFile();
    EXPECT_EQ(Wait(r, "close", before), 0u) << r.Log();
    size_t opens = 0;
    for (size_t i = from; i < r.calls.size(); i++)
        opens += r.calls[i].name == "open";
    EXPECT_EQ(opens, 1u) << r.Log();
}

const ReopenCase kReopenCases[] = {
    {"plain", kOpenRead, "one\r\ntwo\r\n"},
    {"text", kOpenRead | kOpenText, "one\ntwo\n"},
};
INSTANTIATE_TEST_SUITE_P(Streams, SftpConnectionReopen, ::testing::ValuesIn(kReopenCases), twtest::NameOfCase());

struct OpenAheadCase {
    const char* name;
    std::vector<std::string> named;    // told to OpenAhead, in order
    std::vector<std::string> opened;   // then opened and read whole, in order
    bool planned;                      // read as told (the file, then a block), or 1000 bytes at a time
    long changed = 0;                  // bytes the files grew (or shrank) by since the reads were planned
};
void PrintTo(const OpenAheadCase& c, std::ostream* os) { *os << c.name; }

// One SFTP connection, open.
class SftpConnectionOpened : public SftpConnectionTest {
protected:
    void SetUp() override
    {
        SftpConnectionTest::SetUp();
        StartServer();
        if (HasFatalFailure() || IsSkipped())
            return;
        MakeSession("SFTP");
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Open(r), 0u) << r.Log();
    }

    Recorder r;
};

class SftpConnectionOpenAhead : public SftpConnectionOpened, public ::testing::WithParamInterface<OpenAheadCase> {};

// Files named ahead of their opens, with the reads that will follow: each
// open is answered for its own file (a missing one with its own reason),
// its bytes come whole and in order however it is read, also when it has
// grown or shrunk since the reads were planned, and a file opened without
// being named, or past others named, is read as any other.
TEST_P(SftpConnectionOpenAhead, EachFileOpenedAheadReadsAsItself)
{
    Connection* c = connections[0];
    const uint32_t block = c->GetReadBlockSize() ? c->GetReadBlockSize() : 32768;
    // Bytes that differ by position and by file: a block out of place or
    // from another file shows.
    auto bytes = [](const std::string& name, size_t n) {
        std::mt19937 generator{uint32_t(name[0])};
        std::string text(n, '\0');
        for (char& ch : text)
            ch = char(generator());
        return text;
    };
    const std::map<std::string, size_t> planned = {{"a", 5000}, {"b", 100}, {"c", 40003}};
    std::map<std::string, std::string> contents;
    for (const std::string name : {"a", "c"}) {
        contents[name] = bytes(name, size_t(long(planned.at(name)) + GetParam().changed));
        WriteAsUser(name, contents[name]);
    }
    auto plan = [&](const std::string& name) { return std::vector<uint32_t>{uint32_t(planned.at(name)), block}; };
    for (const std::string& name : GetParam().named) {
        std::vector<uint32_t> reads = plan(name);
        EXPECT_TRUE(c->OpenAhead(dir.File(name).c_str(), kOpenRead, -1, reads.data(), reads.size()));
    }
    for (const std::string& name : GetParam().opened) {
        SCOPED_TRACE(name);
        size_t from = r.calls.size();
        ASSERT_EQ(c->OpenFile(dir.File(name).c_str(), kOpenRead, 0, 0, nullptr, 0), kStatusPending);
        uint32_t opened = Wait(r, "open", from);
        if (name == "b") {
            EXPECT_EQ(opened, 2u) << r.Log();
            VString reason;
            c->GetLastErrorText(reason);
            EXPECT_NE(std::string(reason.GetString()).find("No such file"), std::string::npos) << reason.GetString();
            continue;
        }
        ASSERT_EQ(opened, 0u) << r.Log();
        std::vector<uint32_t> reads = GetParam().planned ? plan(name) : std::vector<uint32_t>();
        ReadWholeAndClose(c, r, reads, contents.at(name));
    }
}

const OpenAheadCase kOpenAheadCases[] = {
    {"as_planned", {"a", "b", "c"}, {"a", "b", "c"}, true},
    {"read_otherwise", {"a", "c"}, {"a", "c"}, false},
    {"some_left_out", {"a", "b", "c"}, {"c"}, true},
    {"opened_without_being_named", {"a"}, {"c", "a"}, true},
    // The end lies past the block planned to find it, or before the whole.
    {"grown_since_planned", {"a", "c"}, {"a", "c"}, true, 2 * 32768 + 100},
    {"shrunk_since_planned", {"a", "c"}, {"a", "c"}, true, -2000},
};
INSTANTIATE_TEST_SUITE_P(Files, SftpConnectionOpenAhead, ::testing::ValuesIn(kOpenAheadCases), twtest::NameOfCase());

// A file opened ahead with its reads planned, closed as soon as its open
// answers and before any read is taken, as a job closes a source whose
// destination cannot be made: the answers of those reads, come after the
// close, reach no one, and the next file opens and reads as itself. The
// server is stopped as the file's handle comes in, so that its reads are
// still out at the close whatever the machine's speed.
TEST_F(SftpConnectionOpened, ReadsPlannedForAFileClosedBeforeTakingThemReachNoOne)
{
    Connection* c = connections[0];
    std::string file = WriteAsUser("first", std::string(5000, 'f'));
    WriteAsUser("next", "the next file");
    std::vector<pid_t> serving = site.peer().SessionProcesses();
    ASSERT_FALSE(serving.empty());
    std::unique_ptr<twtest::StoppedProcesses> stopped;
    // Gone before what they hold, also when the test ends early.
    twtest::AtScopeEnd unhook([&] {
        r.onLog = nullptr;
        r.onOpen = nullptr;
    });
    r.onLog = [&](const std::string& line) {
        if (!stopped && line.find("RECV : Handle") != std::string::npos)
            stopped.reset(new twtest::StoppedProcesses(serving));
    };
    std::vector<uint32_t> reads{5000, 32768};
    size_t from = r.calls.size();
    ASSERT_TRUE(c->OpenAhead(file.c_str(), kOpenRead, -1, reads.data(), reads.size()));
    ASSERT_TRUE(twtest::PumpUntil([&] { return bool(stopped); }, 60000)) << r.Log();
    r.onLog = nullptr;
    r.onOpen = [&](uint32_t status) {
        if (status == 0)
            c->CloseFile();
    };
    ASSERT_EQ(c->OpenFile(file.c_str(), kOpenRead, 0, 0, nullptr, 0), kStatusPending);
    EXPECT_EQ(Wait(r, "open", from), 0u) << r.Log();
    r.onOpen = nullptr;
    EXPECT_EQ(Wait(r, "close", from), 0u) << r.Log();
    // The reads answer now, and the look at the next file behind them.
    stopped.reset();
    EXPECT_EQ(Run(r, "attributes", [&] { return c->GetAttributes(dir.File("next").c_str(), nullptr, 0); }), 0u);
    std::vector<std::string> names = r.Names();
    std::vector<std::string> after(names.begin() + long(from), names.end());
    EXPECT_EQ(std::count(after.begin(), after.end(), "read"), 0) << ::testing::PrintToString(after) << r.Log();
    from = r.calls.size();
    ASSERT_EQ(c->OpenFile(dir.File("next").c_str(), kOpenRead, 0, 0, nullptr, 0), kStatusPending);
    ASSERT_EQ(Wait(r, "open", from), 0u) << r.Log();
    ReadWholeAndClose(c, r, {}, "the next file");
}

// The room a connection says it has for files ahead is what OpenAhead then
// takes: no fewer, so that a job asks no more than needed, and no more, so
// that the handles on the server stay within the limit.
TEST_F(SftpConnectionOpened, TheRoomAheadIsWhatOpenAheadTakes)
{
    Connection* c = connections[0];
    int taken = 0;
    for (; c->HasRoomAhead() && taken < 100; ++taken) {
        WriteAsUser("f" + std::to_string(taken), "x");
        ASSERT_TRUE(c->OpenAhead(dir.File("f" + std::to_string(taken)).c_str(), kOpenRead, -1, nullptr, 0))
            << taken;
    }
    EXPECT_FALSE(c->OpenAhead(dir.File("f0-more").c_str(), kOpenRead, -1, nullptr, 0));
    EXPECT_GE(taken, 8);
    EXPECT_LE(taken, 15) << "with the open file, more than 16 handles";
    c->ForgetOpenedAhead(dir.File("f0").c_str());
    EXPECT_TRUE(c->HasRoomAhead());
    size_t from = r.calls.size();
    uint32_t dropped = c->DropOpenedAhead();
    if (dropped == kStatusPending)
        dropped = Wait(r, "delete", from);
    EXPECT_EQ(dropped, kStatusSuccess) << r.Log();
    EXPECT_TRUE(twtest::PumpUntil([&] { return twtest::CountOpenFilesUnder(dir.path()) == 0; }, 60000));
}

// Files one connection opened ahead, taken by another connection of the
// same session in an order of its own: where the two share a channel, the
// other's OpenFile reads each file through the handle already open (the
// files are gone from the disk by then, so a new open would fail), and
// nothing of it reaches the connection that opened them; with a channel
// each nothing is taken. Whatever is not taken is closed once let go.
struct LentAheadCase {
    const char* name;
    bool channelEach;
};
void PrintTo(const LentAheadCase& c, std::ostream* os) { *os << c.name; }

class SftpConnectionLentAhead : public SftpConnectionTest, public ::testing::WithParamInterface<LentAheadCase> {};

TEST_P(SftpConnectionLentAhead, AnotherConnectionTakesWhatItsChannelHolds)
{
    const bool shared = !GetParam().channelEach;
    START_OR_STOP();
    MakeSession("SFTP", GetParam().channelEach);
    if (HasFatalFailure())
        return;
    Recorder lender, taker;
    ASSERT_EQ(Open(lender), 0u) << lender.Log();
    ASSERT_EQ(Open(taker), 0u) << taker.Log();
    Connection* a = connections[0];
    Connection* b = connections[1];
    const uint32_t block = b->GetReadBlockSize() ? b->GetReadBlockSize() : 32768;
    const std::vector<std::string> names = {"a", "b", "c"};
    std::map<std::string, std::string> contents;
    for (size_t i = 0; i < names.size(); ++i) {
        contents[names[i]] = std::string(1000 + 700 * i, char('p' + i));
        WriteAsUser(names[i], contents[names[i]]);
    }
    auto plan = [&](const std::string& name) {
        return std::vector<uint32_t>{uint32_t(contents[name].size()), block};
    };
    for (const std::string& name : names) {
        std::vector<uint32_t> reads = plan(name);
        ASSERT_TRUE(a->OpenAhead(dir.File(name).c_str(), kOpenRead, -1, reads.data(), reads.size()));
    }
    ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::CountOpenFilesUnder(dir.path()) == 3; }, 60000));
    for (const std::string& name : names)
        ASSERT_EQ(unlink(dir.File(name).c_str()), 0);
    const size_t lenderCalls = lender.calls.size();
    const std::vector<std::string> taken = {"c", "a"};
    for (const std::string& name : taken) {
        SCOPED_TRACE(name);
        size_t from = taker.calls.size();
        ASSERT_EQ(b->OpenFile(dir.File(name).c_str(), kOpenRead, 0, 0, nullptr, 0), kStatusPending);
        uint32_t opened = Wait(taker, "open", from);
        if (!shared) {
            EXPECT_EQ(opened, 2u) << taker.Log();
            continue;
        }
        ASSERT_EQ(opened, 0u) << taker.Log();
        std::vector<uint32_t> reads = plan(name);
        ReadWholeAndClose(b, taker, reads, contents.at(name));
    }
    for (size_t i = lenderCalls; i < lender.calls.size(); ++i)
        EXPECT_TRUE(lender.calls[i].name != "open" && lender.calls[i].name != "read" &&
                    lender.calls[i].name != "close")
            << lender.calls[i].name;
    // "b" is still held by the connection that opened it (with the others,
    // where nothing was taken); let go by name, it alone is closed.
    const int held = shared ? 1 : 3;
    EXPECT_TRUE(twtest::PumpUntil([&] { return twtest::CountOpenFilesUnder(dir.path()) == held; }, 60000))
        << twtest::CountOpenFilesUnder(dir.path());
    a->ForgetOpenedAhead(dir.File("b").c_str());
    EXPECT_TRUE(twtest::PumpUntil([&] { return twtest::CountOpenFilesUnder(dir.path()) == held - 1; }, 60000))
        << twtest::CountOpenFilesUnder(dir.path());
    // The rest let go of together: answered once the server has closed them.
    size_t from = lender.calls.size();
    uint32_t dropped = a->DropOpenedAhead();
    if (dropped == kStatusPending)
        dropped = Wait(lender, "delete", from);
    EXPECT_EQ(dropped, kStatusSuccess) << lender.Log();
    EXPECT_EQ(twtest::CountOpenFilesUnder(dir.path()), 0);
}

const LentAheadCase kLentAheadCases[] = {
    {"one_channel", false},
    {"a_channel_each", true},
};
INSTANTIATE_TEST_SUITE_P(Sessions, SftpConnectionLentAhead, ::testing::ValuesIn(kLentAheadCases),
                         twtest::NameOfCase());

TEST_F(SftpConnectionTest, AKilledServerProcessReportsTheConnectionLost)
{
    START_OR_STOP();
    MakeSession("SFTP");
    if (HasFatalFailure())
        return;
    Recorder r;
    ASSERT_EQ(Open(r), 0u) << r.Log();
    Connection* c = connections[0];
    std::vector<pid_t> serving = site.peer().SessionProcesses();
    ASSERT_FALSE(serving.empty());
    size_t from = r.calls.size();
    for (pid_t pid : serving)
        kill(pid, SIGKILL);
    uint32_t lost = Wait(r, "lost", from, 30000);
    EXPECT_NE(lost, 0xFFFFFFFFu) << r.Log();
    EXPECT_NE(lost, 0u);
    EXPECT_FALSE(c->IsConnected());
    EXPECT_TRUE(c->IsConnecting()) << "a reconnect may be offered";
    EXPECT_EQ(c->ReadDirectory(0, "/"), 107u);
}

// A session whose firewall is another saved session ("Session:gw") reaches
// its sshd through a forward of that session's own connection.
TEST_F(SftpConnectionTest, ASessionThroughAGatewaySessionConnectsAndLists)
{
    START_OR_STOP();
    twtest::SshdOptions options;
    options.hostKeySet = "gateway_";
    twtest::SshdPeer gateway(options);
    TW_START_PEER_OR_SKIP(gateway);
    int product = GetStoredProductId();
    SetStoredProductId(kProductFileClient);
    ConfigPassphraseHolder::Instance().Reset();
    ASSERT_TRUE(SetConfigPassphrase(L"cfg"));
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    twtest::ConfigFolder folder;
    SessionDatabase database(folder.Root());
    {
        VUnknownPointer<SessionConfig> gw(new SessionConfig);
        gw->SetSessionPath("gw");
        gw->SetTransferProtocolName("SFTP");
        auto* sftp = dynamic_cast<SFTPConfig*>(gw->GetTransferConnectConfig());
        sftp->SetHostName(gateway.host().c_str());
        sftp->SetPort(uint16_t(gateway.port()));
        sftp->SetUserName(gateway.user().c_str(), true);
        sftp->SetAuthenticationMethods("password");
        sftp->SetPassword(gateway.password().c_str());
        ASSERT_TRUE(database.SaveSession(*gw));
    }
    SetSessionLookupDatabase(&database);
    SetSessionFirewallHook(CreateSessionFirewallSocket, nullptr);
    // The gateway's transport is the application's, not the test's.
    SSH2::RegisterGlobalService("ssh-userauth", SSH2::CreateAuthenticationService);

    MakeSession("SFTP");
    if (!HasFatalFailure()) {
        session->GetConfig()->GetTransferConnectConfig()->SetFirewallName("Session:gw");
        Recorder r;
        EXPECT_EQ(Open(r), 0u) << r.Log() << gateway.Log();
        std::vector<VUnknownPointer<FileAttributes>> entries;
        if (!connections.empty() && connections[0]) {
            EXPECT_EQ(List(connections[0], r, "/usr/bin", entries), 0u) << r.Log();
        }
        EXPECT_FALSE(entries.empty());
        EXPECT_EQ(Count(gateway.Log(), "Accepted password for"), 1u) << gateway.Log();
        EXPECT_GE(Count(gateway.Log(), "server_request_direct_tcpip"), 1u) << gateway.Log();
        EXPECT_EQ(GetSharedFirewallConnectionCount(), 1u);
        for (::Connection*& c : connections)
            session->CloseConnection(c);
        EXPECT_TRUE(twtest::PumpUntil([] { return GetSharedFirewallConnectionCount() == 0; }, 10000));
    }
    SSH2::UnregisterGlobalService("ssh-userauth");
    SetSessionFirewallHook(nullptr, nullptr);
    SetSessionLookupDatabase(nullptr);
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(false);
    ConfigPassphraseHolder::Instance().Reset();
    SetStoredProductId(product);
}

// A session whose firewall is a stored SOCKS5 entry, as the global options'
// Firewall page writes it, reaches its sshd through dante and lists.
TEST_F(SftpConnectionTest, ASessionThroughAStoredSocks5FirewallConnectsAndLists)
{
    START_OR_STOP();
    twtest::DantePeer dante;
    TW_START_PEER_OR_SKIP(dante);
    char port[16];
    snprintf(port, sizeof port, "%08x", unsigned(dante.port()));
    // The process's store, where the session looks its firewall up.
    twtest::ConfigFolder folder;
    folder.Put("Firewalls/dante.ini", std::string("S:\"Firewall Type\"=SOCKSv5\nS:\"Firewall Address\"=127.0.0.1\n"
                                                  "D:\"Firewall Port\"=") + port + "\n");
    VIniFileStoreFactory* saved = SetIniFileStoreFactory(&folder.Factory());

    // The session reads its firewall when it is made.
    VUnknownPointer<SessionConfig> config = site.NewSessionConfig("SFTP");
    config->GetTransferConnectConfig()->SetFirewallName("dante");
    uint32_t id = site.AddSession(config.Get());
    EXPECT_NE(id, 0u);
    session = VUnknownPointer<Session>(GetSessionCache()->Find(id));
    {
        Recorder r;
        EXPECT_EQ(Open(r), 0u) << r.Log() << dante.Log();
        std::vector<VUnknownPointer<FileAttributes>> entries;
        if (!connections.empty() && connections[0]) {
            EXPECT_EQ(List(connections[0], r, "/usr/bin", entries), 0u) << r.Log();
        }
        EXPECT_FALSE(entries.empty());
        // dante passed the connection on to sshd's port.
        EXPECT_GE(Count(dante.Log(), "127.0.0.1." + std::to_string(site.peer().port())), 1u) << dante.Log();
    }
    SetIniFileStoreFactory(saved);
}

struct RetryCase {
    const char* name;
    bool refusedLogin;   // else the port is closed
    int attempts;
    size_t retryLines;
};
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class SftpConnectionRetries : public SftpConnectionTest, public ::testing::WithParamInterface<RetryCase> {};

// A connect that fails is retried the configured number of times, each
// announced by the retry line; a refused login is never retried.
TEST_P(SftpConnectionRetries, ShowTheRetryLineOncePerRetry)
{
    const RetryCase& t = GetParam();
    START_OR_STOP();
    MakeSession("SFTP");
    if (HasFatalFailure())
        return;
    scope.Global().SetRetryAttempts(t.attempts);
    if (t.refusedLogin) {
        site.login().script.passwords = {L"not-the-password"};
    } else {
        auto* sftp = dynamic_cast<SFTPConfig*>(session->GetConfig()->GetTransferConnectConfig());
        sftp->SetPort(uint16_t(twtest::FreeLoopbackPort()));
    }
    Recorder r;
    uint32_t status = Open(r);
    EXPECT_NE(status, 0u);
    EXPECT_NE(status, 0xFFFFFFFFu) << "the connect must end";
    EXPECT_EQ(r.CountStatus("Waiting to retry connection..."), t.retryLines) << r.Log();
    EXPECT_FALSE(connections[0]->IsConnected());
}

const RetryCase kRetryCases[] = {
    {"closed_port_two_retries", false, 2, 2},
    {"closed_port_no_retries", false, 0, 0},
    {"refused_login_not_retried", true, 3, 0},
};
INSTANTIATE_TEST_SUITE_P(Failures, SftpConnectionRetries, ::testing::ValuesIn(kRetryCases), twtest::NameOfCase());

namespace {

// Puts the keys of `peer` into the database under `port`.
void SeedHostKeys(const std::string& database, const twtest::SshdPeer& peer, int port,
                  const std::vector<const char*>& types)
{
    VUnknownPointer<SSH2::HostKeyDatabase> db(new SSH2::HostKeyDatabase(database.c_str()));
    twtest::TempDir files("hostpub");
    for (const char* type : types) {
        std::string file = files.Write(std::string(type) + ".pub", peer.hostPublicKey(type));
        VReportMessageParams message;
        std::unique_ptr<SSH2::PublicKey> key(SSH2::LoadPublicKeyFile(file.c_str(), false, message));
        ASSERT_TRUE(key) << type << ": " << message.GetText();
        ASSERT_TRUE(db->AddKey(key.get(), "127.0.0.1", "127.0.0.1", uint16_t(port), false)) << type;
    }
}

}  // namespace

// With the server's key in the host-key database no question is asked; a
// server whose key changed is asked about, and refusing fails the connect.
TEST_F(SftpConnectionTest, KnownHostKeysPassAndAChangedOneIsRefused)
{
    START_OR_STOP();
    twtest::TempDir database("hostkeydb");
    // The site puts its own folder back when it goes.
    GetSSH2GlobalConfig()->m_hostKeyDatabase.SetValue(database.path().c_str());
    std::vector<VUnknownPointer<sshtest::ScriptedHostKeyPrompt>>& prompts = site.login().prompts;
    site.login().hostKeyAnswer = sshtest::ScriptedHostKeyPrompt::kReject;
    SeedHostKeys(database.path(), site.peer(), site.peer().port(), {"ed25519", "ecdsa", "rsa", "dsa"});
    if (!HasFatalFailure()) {
        MakeSession("SFTP");
        Recorder r;
        EXPECT_EQ(Open(r), 0u) << r.Log();
        for (auto& prompt : prompts)
            EXPECT_TRUE(prompt->codes.empty()) << "a known key is not asked about";
        session->CloseConnection(connections[0]);
        connections.clear();

        // Another server on whose port the database has the first one's keys.
        twtest::SshdOptions changedKeys;
        changedKeys.hostKeySet = "changed";
        twtest::SshdPeer changed(changedKeys);
        TW_START_PEER_OR_SKIP(changed);
        SeedHostKeys(database.path(), site.peer(), changed.port(), {"ed25519"});
        MakeSession("SFTP");
        if (!HasFatalFailure()) {
            session->GetConfig()->GetTransferConnectConfig()->SetPort(uint16_t(changed.port()));
            prompts.clear();
            Recorder second;
            EXPECT_NE(Open(second), 0u) << second.Log();
            EXPECT_FALSE(connections[0]->IsConnected());
            ASSERT_FALSE(prompts.empty());
            EXPECT_EQ(prompts.back()->codes, std::vector<uint32_t>{0xA11000F6}) << "asked as a changed key";
        }
    }
}

// A listing's owner and group names reach the entry in the locale's
// encoding, as a "%1!ls!" insert converts them; numeric ids as decimals.
TEST(SftpAttributesToEntry, OwnerAndGroupAsTheLocaleWritesThem)
{
    LocaleScope utf8("C.UTF-8");
    struct Case {
        const wchar_t* owner;
        const wchar_t* group;
    } cases[] = {{L"root", L"wheel"}, {L"j\u00fcrgen", L"\u00e9quipe"}, {L"", L"staff"}, {L"\u4e2d\u6587", L"a b"}};
    for (const Case& c : cases) {
        SSH2::SftpAttributes in(3);
        in.owner = VUnicodeString(c.owner);
        in.group = VUnicodeString(c.group);
        in.flags |= SSH2::kSftpAttrOwnerGroup;
        FileAttributes out;
        SFTPConnection::ConvertAttributes(in, out);
        VString owner, group;
        owner.FormatMessage("%1!ls!", c.owner);
        group.FormatMessage("%1!ls!", c.group);
        EXPECT_STREQ(out.GetOwner(), owner.GetString());
        EXPECT_STREQ(out.GetGroup(), group.GetString());
    }
    FileAttributes named;
    SSH2::SftpAttributes in(3);
    in.owner = VUnicodeString(L"j\u00fcrgen");
    in.flags |= SSH2::kSftpAttrOwnerGroup;
    SFTPConnection::ConvertAttributes(in, named);
    EXPECT_STREQ(named.GetOwner(), "j\xc3\xbcrgen");

    SSH2::SftpAttributes ids(3);
    ids.uid = 1001;
    ids.gid = 4294967295u;
    ids.flags |= SSH2::kSftpAttrUidGid;
    FileAttributes numbered;
    SFTPConnection::ConvertAttributes(ids, numbered);
    EXPECT_STREQ(numbered.GetOwner(), "1001");
    EXPECT_STREQ(numbered.GetGroup(), "4294967295");
}
