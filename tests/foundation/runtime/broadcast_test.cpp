#include "foundation/runtime/broadcast.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/qt_selector.h"
#include "foundation/qt_test_loop.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/peer.h"

namespace {

struct Received {
    uint32_t id;
    bool flag;
    std::string payload;  // the bytes after the header
};

class RecordingSink : public VBroadcastSink {
public:
    RecordingSink(const std::string& messages, const char* own = "Portage", const char* sibling = "Halyard")
        : VBroadcastSink(GetQtSelector(), VString(messages.c_str()), VString(own), VString(sibling))
    {
    }
    void OnBroadcast(uint32_t id, bool flag, IPacket* packet) override
    {
        std::string payload(packet->GetReadableLength(), '\0');
        if (!payload.empty())
            packet->ReadDataInto(&payload[0], (uint32_t)payload.size(), LengthGiven);
        got.push_back(Received{id, flag, payload});
    }
    std::vector<Received> got;
};

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A plain datagram socket bound in a folder: a receiver we read raw, or,
// closed at once, the socket file a crashed process leaves behind.
struct RawSocket {
    RawSocket(const std::string& path, mode_t mode, bool keepOpen = true) : path(path)
    {
        fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        EXPECT_EQ(0, bind(fd, (sockaddr*)&a, sizeof a)) << path;
        chmod(path.c_str(), mode);
        if (!keepOpen) {
            close(fd);
            fd = -1;
        }
    }
    ~RawSocket()
    {
        if (fd >= 0)
            close(fd);
    }
    std::vector<uint8_t> Receive()
    {
        std::vector<uint8_t> buf(4096);
        ssize_t n = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
        buf.resize(n > 0 ? n : 0);
        return buf;
    }
    bool Send(const std::vector<uint8_t>& data, const std::string& to)
    {
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        strncpy(a.sun_path, to.c_str(), sizeof a.sun_path - 1);
        return sendto(fd, data.data(), data.size(), 0, (sockaddr*)&a, sizeof a) == (ssize_t)data.size();
    }
    std::string path;
    int fd;
};

void PutBE(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--)
        out.push_back((uint8_t)(value >> (8 * i)));
}

std::vector<uint8_t> Datagram(uint32_t length, uint32_t version, uint32_t id, uint64_t pid, uint64_t instance,
                              uint8_t flag, const std::string& payload = "")
{
    std::vector<uint8_t> d;
    PutBE(d, length, 4);
    PutBE(d, version, 4);
    PutBE(d, id, 4);
    PutBE(d, pid, 8);
    PutBE(d, instance, 8);
    d.push_back(flag);
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

class BroadcastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::UntilQueuedRan();
        messages_ = dir_.File("Messages");
        portage_ = messages_ + "/Portage";
    }
    twtest::TempDir dir_{"broadcast"};
    std::string messages_, portage_;
};

TEST_F(BroadcastTest, DatagramLayoutByteForByte)
{
    VUnknownPointer<VPacket> payload(new VPacket(16));
    payload->WriteUInt32(3);
    payload->WriteData("\"a\" ", 4, LengthGiven);
    uint8_t skip;
    payload->ReadUInt8(&skip);  // the payload is taken from its start, not its cursor
    VUnknownPointer<VPacket> d(BuildBroadcastDatagram(2048, 0x0102030405060708ull, 0x1112131415161718ull, true, payload));
    std::vector<uint8_t> bytes(d->GetTotalLength());
    d->ReadDataInto(bytes.data(), (uint32_t)bytes.size(), LengthGiven);
    std::vector<uint8_t> expected = Datagram(37, 2, 2048, 0x0102030405060708ull, 0x1112131415161718ull, 1,
                                             std::string("\0\0\0\3\"a\" ", 8));
    EXPECT_EQ(expected, bytes);
}

TEST_F(BroadcastTest, FoldersAndSocketArePrivateAndNamedByProcess)
{
    RecordingSink first(messages_);
    RecordingSink second(messages_);
    EXPECT_EQ(040700u, ModeOf(messages_));
    EXPECT_EQ(040700u, ModeOf(portage_));
    std::string a = first.GetSocketPath().GetString(), b = second.GetSocketPath().GetString();
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(0140600u, ModeOf(a));
    std::string prefix = portage_ + "/" + std::to_string(getpid()) + "_";
    ASSERT_EQ(0u, a.find(prefix));
    ASSERT_EQ(0u, b.find(prefix));
    EXPECT_EQ(std::stoi(a.substr(prefix.size())) + 1, std::stoi(b.substr(prefix.size())));
    std::string path = a;
    {
        RecordingSink gone(messages_);
        path = gone.GetSocketPath().GetString();
        EXPECT_TRUE(Exists(path));
    }
    EXPECT_FALSE(Exists(path));
}

TEST_F(BroadcastTest, FolderOthersCanChangeLeavesTheSinkInert)
{
    ASSERT_EQ(0, mkdir(messages_.c_str(), 0700));
    ASSERT_EQ(0, mkdir(portage_.c_str(), 0700));
    for (const std::string& folder : {messages_, portage_}) {
        chmod(folder.c_str(), 0770);
        RecordingSink sink(messages_);
        EXPECT_TRUE(sink.GetSocketPath().IsEmpty()) << folder;
        EXPECT_FALSE(sink.Broadcast(512, false, true, nullptr)) << folder;
        chmod(folder.c_str(), 0700);
    }
}

TEST_F(BroadcastTest, WireFormatAndWhichSocketsAreSentTo)
{
    RecordingSink sink(messages_);
    RawSocket good(portage_ + "/1_1", 0600);
    RawSocket wideOpen(portage_ + "/1_2", 0644);
    ASSERT_EQ(0, mkdir((messages_ + "/Halyard").c_str(), 0700));
    RawSocket sibling(messages_ + "/Halyard/1_1", 0600);
    VReportMessageParams error(0);
    ASSERT_TRUE(sink.Broadcast(1024, true, false, &error));

    std::vector<uint8_t> expected = Datagram(29, 2, 1024, getpid(), sink.GetIdentity(), 1);
    EXPECT_EQ(expected, good.Receive());
    EXPECT_TRUE(wideOpen.Receive().empty());
    EXPECT_EQ(expected, sibling.Receive());
    twtest::UntilQueuedRan();
    EXPECT_TRUE(sink.got.empty());  // not its own message

    ASSERT_TRUE(sink.Broadcast(512, false, true, &error));
    EXPECT_EQ(Datagram(29, 2, 512, getpid(), 0, 0), good.Receive());
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink.got.size() == 1; }));
    EXPECT_EQ(512u, sink.got[0].id);
    EXPECT_FALSE(sink.got[0].flag);
}

// A copy that ended without removing its socket is nobody to tell: the
// socket goes and the user sees no "Connection refused".
TEST_F(BroadcastTest, StaleSocketsAreRemovedAndOthersStillReceive)
{
    RecordingSink sink(messages_);
    std::vector<std::unique_ptr<RawSocket> > live, stale;
    for (int i = 0; i < 4; i++)
        live.emplace_back(new RawSocket(portage_ + "/1_" + std::to_string(i), 0600));
    for (int i = 0; i < 3; i++)
        stale.emplace_back(new RawSocket(portage_ + "/2_" + std::to_string(i), 0600, false));
    VReportMessageParams error(0);
    EXPECT_TRUE(sink.Broadcast(512, false, false, &error));
    EXPECT_EQ(0u, error.GetCode());
    for (auto& s : live)
        EXPECT_EQ(29u, s->Receive().size()) << s->path;
    for (auto& s : stale)
        EXPECT_FALSE(Exists(s->path)) << s->path;
    EXPECT_TRUE(sink.Broadcast(512, false, false, &error));
}

TEST_F(BroadcastTest, CountingInstancesRemovesStaleSockets)
{
    RecordingSink sink(messages_);
    RawSocket live(portage_ + "/1_1", 0644);  // counted whatever its mode
    RawSocket stale(portage_ + "/1_2", 0600, false);
    RawSocket staleTop(messages_ + "/9_9", 0600, false);
    EXPECT_EQ(2, CountRunningInstances(VString(portage_.c_str())));
    EXPECT_FALSE(Exists(stale.path));
    EXPECT_EQ(0, CountRunningInstances(VString(dir_.File("missing").c_str())));
    {
        RecordingSink another(messages_);  // binding sweeps the messages folder itself
    }
    EXPECT_FALSE(Exists(staleTop.path));
}

TEST_F(BroadcastTest, MalformedDatagramsAreConsumedAndDropped)
{
    RecordingSink sink(messages_);
    std::string target = sink.GetSocketPath().GetString();
    RawSocket sender(portage_ + "/1_9", 0600);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> longer = Datagram(29, 2, 512, 1, 1, 0);
    longer.push_back('x');  // one byte beyond its length field
    std::vector<uint8_t> cut = Datagram(20, 2, 512, 1, 1, 0);
    cut.resize(20);
    const Case cases[] = {
        {"short", {0, 0}},
        {"zero length", Datagram(0, 2, 512, 1, 1, 0)},
        {"length beyond the datagram", Datagram(4000, 2, 512, 1, 1, 0)},
        {"longer than its length", longer},
        {"header cut", cut},
        {"version 1", Datagram(29, 1, 512, 1, 1, 0)},
        {"id 0", Datagram(29, 2, 0, 1, 1, 0)},
        {"own message", Datagram(29, 2, 512, getpid(), sink.GetIdentity(), 0)},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(sender.Send(c.data, target)) << c.name;
    ASSERT_TRUE(sender.Send(Datagram(31, 2, 1024, 1, 1, 7, "ok"), target));
    ASSERT_TRUE(twtest::PumpUntil([&] { return !sink.got.empty(); }));
    twtest::UntilQueuedRan();
    ASSERT_EQ(1u, sink.got.size());
    EXPECT_EQ(1024u, sink.got[0].id);
    EXPECT_TRUE(sink.got[0].flag);  // anything but 0
    EXPECT_EQ("ok", sink.got[0].payload);
}

TEST_F(BroadcastTest, DatagramsOfAnotherUserAreDropped)
{
    if (geteuid() != 0)
        TW_SKIP_WITHOUT_PEER("needs root to send as another user");
    RecordingSink sink(messages_);
    std::string target = sink.GetSocketPath().GetString();
    // Let the other user reach the socket, so only the sender check is left.
    chmod(messages_.c_str(), 0711);
    chmod(portage_.c_str(), 0711);
    chmod(dir_.path().c_str(), 0711);
    chmod(target.c_str(), 0666);
    std::vector<uint8_t> d = Datagram(29, 2, 512, 1, 1, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    strncpy(a.sun_path, target.c_str(), sizeof a.sun_path - 1);
    // Its socket is bound in the folder before it becomes the other user, so
    // that only the kernel's word on the sender tells it apart.
    sockaddr_un own = {};
    own.sun_family = AF_UNIX;
    strncpy(own.sun_path, (portage_ + "/7_7").c_str(), sizeof own.sun_path - 1);
    pid_t child = fork();
    if (child == 0) {
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        if (bind(fd, (sockaddr*)&own, sizeof own) != 0 || chmod(own.sun_path, 0600) != 0)
            _exit(3);
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(2);
        _exit(sendto(fd, d.data(), d.size(), 0, (sockaddr*)&a, sizeof a) == (ssize_t)d.size() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status)) << "the other user could not send";
    twtest::UntilQueuedRan();
    EXPECT_TRUE(sink.got.empty());
    chmod(dir_.path().c_str(), 0700);
}

TEST_F(BroadcastTest, OnlyDatagramsFromSocketsOfTheTwoFoldersAreRead)
{
    RecordingSink sink(messages_);
    std::string target = sink.GetSocketPath().GetString();
    ASSERT_EQ(0, mkdir((messages_ + "/Halyard").c_str(), 0700));
    ASSERT_EQ(0, mkdir((messages_ + "/Other").c_str(), 0700));
    struct Sender {
        const char* name;
        std::string path;   // empty: an unnamed socket
        bool read;
    };
    const Sender senders[] = {
        {"unnamed", "", false},
        {"outside the folders", dir_.File("outside"), false},
        {"the messages folder itself", messages_ + "/1_1", false},
        {"a third program's folder", messages_ + "/Other/1_1", false},
        {"below the program's folder", portage_ + "/sub/1_1", false},
        {"the program's folder", portage_ + "/1_1", true},
        {"the sibling's folder", messages_ + "/Halyard/1_1", true},
    };
    mkdir((portage_ + "/sub").c_str(), 0700);
    uint8_t flag = 0;
    for (const Sender& s : senders) {
        SCOPED_TRACE(s.name);
        sink.got.clear();
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        if (!s.path.empty()) {
            sockaddr_un own = {};
            own.sun_family = AF_UNIX;
            strncpy(own.sun_path, s.path.c_str(), sizeof own.sun_path - 1);
            ASSERT_EQ(0, bind(fd, (sockaddr*)&own, sizeof own));
        }
        sockaddr_un to = {};
        to.sun_family = AF_UNIX;
        strncpy(to.sun_path, target.c_str(), sizeof to.sun_path - 1);
        std::vector<uint8_t> d = Datagram(29, 2, 512, 1, 1, ++flag);
        ASSERT_EQ((ssize_t)d.size(), sendto(fd, d.data(), d.size(), 0, (sockaddr*)&to, sizeof to));
        close(fd);
        if (s.read)
            EXPECT_TRUE(twtest::PumpUntil([&] { return !sink.got.empty(); }));
        else
            twtest::UntilQueuedRan();
        EXPECT_EQ(s.read ? 1u : 0u, sink.got.size());
        if (!s.path.empty())
            unlink(s.path.c_str());
    }
}

// The second program instance: this test binary again, running only the
// peer below with the folder in its environment.
class PeerProcess {
public:
    PeerProcess(const std::string& messages, const std::string& log) : log_(log)
    {
        pid_ = twtest::SpawnProcess({"/proc/self/exe", "--gtest_filter=BroadcastPeer.DISABLED_Serve",
                                     "--gtest_also_run_disabled_tests"},
                                    log + ".out",
                                    {{"TW_BROADCAST_PEER", messages}, {"TW_BROADCAST_LOG", log}});
    }
    ~PeerProcess()
    {
        if (pid_ > 0)
            twtest::StopProcessGroup(pid_, 1000);
    }
    std::string Log() const { return twtest::ReadFileContents(log_); }
    bool WaitForLog(const std::string& text)
    {
        return twtest::PumpUntil([&] { return Log().find(text) != std::string::npos; }, 20000);
    }

private:
    std::string log_;
    pid_t pid_;
};

// Run only as the second process of the exchange test above.
TEST(BroadcastPeer, DISABLED_Serve)
{
    const char* messages = getenv("TW_BROADCAST_PEER");
    const char* log = getenv("TW_BROADCAST_LOG");
    if (!messages || !log)
        GTEST_SKIP() << "runs only as the peer of the two-process tests";
    twtest::QtApp();
    struct PeerSink : VBroadcastSink {
        PeerSink(const char* m) : VBroadcastSink(GetQtSelector(), VString(m), VString("Portage"), VString()) {}
        void OnBroadcast(uint32_t id, bool flag, IPacket* packet) override
        {
            std::string payload(packet->GetReadableLength(), '\0');
            if (!payload.empty())
                packet->ReadDataInto(&payload[0], (uint32_t)payload.size(), LengthGiven);
            std::ofstream(logPath, std::ios::app) << "got " << id << " " << flag << " [" << payload << "]\n";
            if (id == 512)  // answer, to every other instance
                Broadcast(1024, true, false, nullptr);
            if (id == 9999)
                done = true;
        }
        std::string logPath;
        bool done = false;
    };
    PeerSink sink(messages);
    sink.logPath = log;
    std::ofstream(log, std::ios::app) << "bound " << sink.GetSocketPath().GetString() << "\n";
    twtest::PumpUntil([&] { return sink.done; }, 30000);
}

TEST_F(BroadcastTest, TwoProcessesNotifyEachOther)
{
    RecordingSink sink(messages_);
    std::string log = dir_.File("peer.log");
    PeerProcess peer(messages_, log);
    ASSERT_TRUE(peer.WaitForLog("bound " + portage_ + "/")) << peer.Log();
    EXPECT_EQ(2, CountRunningInstances(VString(portage_.c_str())));

    ASSERT_TRUE(sink.Broadcast(512, true, false, nullptr));
    ASSERT_TRUE(peer.WaitForLog("got 512 1 []")) << peer.Log();
    ASSERT_TRUE(twtest::PumpUntil([&] { return !sink.got.empty(); }, 20000));
    EXPECT_EQ(1024u, sink.got[0].id);
    EXPECT_TRUE(sink.got[0].flag);

    // A forwarded command line reaches exactly one other instance, as data.
    VUnknownPointer<VPacket> payload(new VPacket(32));
    payload->WriteString("\"/S\" \"$(touch x)\" ", LengthUInt32);
    ASSERT_TRUE(sink.SendToRunningInstance(2048, payload, nullptr));
    payload.Reset();
    ASSERT_TRUE(peer.WaitForLog("got 2048 0 [")) << peer.Log();
    EXPECT_NE(std::string::npos, peer.Log().find("\"/S\" \"$(touch x)\" ]"));

    sink.Broadcast(9999, false, false, nullptr);
}

TEST_F(BroadcastTest, ForwardingWithoutAnotherInstanceFails)
{
    RecordingSink sink(messages_);
    RawSocket stale(portage_ + "/1_1", 0600, false);
    VUnknownPointer<VPacket> payload(new VPacket(8));
    payload->WriteString("\"x\" ", LengthUInt32);
    EXPECT_FALSE(sink.SendToRunningInstance(2048, payload, nullptr));
    payload.Reset();
    twtest::UntilQueuedRan();
    EXPECT_TRUE(sink.got.empty());  // never to itself
}

}  // namespace
