// The TFTP server against real clients (tftp-hpa and atftp) and a
// byte-exact Python client: downloads and uploads, the refusals and their
// ERROR packets, retransmission and the abandoned upload, the restriction
// to registered hosts, the log, and a port already taken.
#include "halyard/tftp/tftp_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/sha.h>

#include "config/model/config_folder.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/profile_store.h"
#include "foundation/qt_test_loop.h"
#include "foundation/reports/report_router.h"
#include "halyard/tftp/tftp_app.h"
#include "support/case_names.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"

using namespace Halyard;

namespace {

// Large files are compared by digest, so a mismatch prints two strings of 64 characters and not
// megabytes of data.
std::string Sha256(const std::string& data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    std::string hex;
    // Two hex digits and the NUL that snprintf adds.
    char two[3];
    for (unsigned char c : digest) {
        snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

// Makes test data that depends on the size alone: the same size gives the same bytes, so a test
// can call it again for the expected contents. The size is part of the seed, so a shorter pattern
// is not the start of a longer one; take substr() of one pattern to get its blocks.
std::string Pattern(size_t size)
{
    std::string data(size, '\0');
    uint32_t x = 0x9e3779b9u ^ uint32_t(size);
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat after a few steps,
        // which could hide swapped or repeated blocks.
        data[i] = char(x >> 24);
    }
    return data;
}

// Writes packets as the probe takes and prints them: Block(4, 1) becomes 00040001.
std::string Hex(const std::string& bytes)
{
    std::string hex;
    char two[3];
    // The byte has to be unsigned. A signed 0x80 would be widened to a negative int and print as
    // ffffff80, cut short by the buffer.
    for (unsigned char c : bytes) {
        snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

// An RRQ or WRQ: opcode, name, mode, each string ended by NUL.
std::string Request(int opcode, const std::string& name, const std::string& mode = "octet")
{
    // Braces make a string of these two bytes; parentheses would mean a count and a fill
    // character. Request(1, "f") gives 00 01, f, NUL, octet, NUL.
    std::string packet{char(0), char(opcode)};
    return packet + name + '\0' + mode + '\0';
}

std::string Error(int code, const std::string& text)
{
    // Opcode 5, then the code in two bytes, then the text with its closing NUL. The high byte is
    // fixed at zero, which is enough for codes up to 255.
    return std::string{char(0), char(5), char(0), char(code)} + text + '\0';
}

// Builds a DATA packet (opcode 3) or an ACK (opcode 4). The block number goes high byte first, so
// block 258 is sent as 01 02.
std::string Block(int opcode, int block, const std::string& data = "")
{
    return std::string{char(0), char(opcode), char(block >> 8), char(block & 0xFF)} + data;
}

// Keeps what the stand-in shows the user.
class ShownMessages : public VReportMessageDestination {
public:
    // Subscribes to its topic but does not join the router; the test that uses it adds it and
    // takes it out again.
    ShownMessages() : VReportMessageDestination(L"tftp test") { AddTopic(kTopicTftpShown, "shown"); }
    void Report(IReportMessageParams* message) override
    {
        // Code and text are stored together, so equal indexes in the two vectors belong to the
        // same message.
        if (message->GetTopic() == kTopicTftpShown)
            codes.push_back(message->GetCode()), texts.push_back(message->GetOneLineText());
    }
    void ReportEvent(ILogEvent*) override {}
    std::vector<uint32_t> codes;
    std::vector<std::string> texts;
};

// Gives each test its own folders, configuration and port, with short timings. The configuration
// and the timings belong to the whole process, so whatever SetUp() changes, TearDown() has to
// undo.
class TftpServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        twtest::QtApp();
        // The store is swapped before the configuration is released, so the next GetGlobalConfig()
        // loads from the test's folder and not from one an earlier test left in memory.
        saved_ = SetIniFileStoreFactory(&folder_.Factory());
        ReleaseGlobalConfig();
        SetStoredProductId(kProductTerminalClient);
        mkdir(dir_.File("up").c_str(), 0700);
        mkdir(dir_.File("down").c_str(), 0700);
        GlobalConfig* global = GetGlobalConfig();
        global->SetText("TFTP Server Upload Directory", dir_.File("up").c_str());
        global->SetText("TFTP Server Download Directory", dir_.File("down").c_str());
        global->SetText("Tftp Log File", LogPath().c_str());
        // The port is only found to be free, not held: the test of a port in use binds it itself.
        port_ = twtest::FreeUdpPort();
        global->SetNumber("Tftp Server Port", port_);
        // Retransmissions in a few tens of milliseconds, not seconds.
        TftpTimings fast;
        // With 60 ms between repeats, six of them pass in under a second, well within the 3000 ms
        // the abandoned upload is watched for.
        fast.tickMs = 20;
        fast.retransmitMs = 60;
        SetTftpTimings(fast);
    }
    void TearDown() override
    {
        // The server stops first, while its configuration and log folder are still there. Then the
        // timings go back to their defaults, and the configuration is released before the earlier
        // store returns, so nothing read from the test's folder lives on.
        StopTftpServer();
        SetTftpTimings(TftpTimings());
        ReleaseGlobalConfig();
        SetIniFileStoreFactory(saved_);
        SetStoredProductId(-1);
    }

    // Called once the files and settings a test needs are in place. A failed start prints the
    // server's own reason; stopping can be left to TearDown().
    void Start()
    {
        VReportMessageParams report;
        ASSERT_TRUE(StartTftpServer(report)) << report.GetOneLineText();
    }
    std::string LogPath() const { return dir_.File("tftp.log"); }
    std::string Log() const { return twtest::ReadFileContents(LogPath()); }
    std::string Down(const std::string& name, const std::string& data) const
    {
        return dir_.Write("down/" + name, data);
    }

    // Runs a program while this thread serves the event loop (the server's
    // timer runs here).
    twtest::ProcessResult Run(const std::vector<std::string>& argv)
    {
        // The client waits on a second thread. Run on this one, it would block the event loop, the
        // server's timer would not fire and nothing would be retransmitted. The lambda takes its
        // own copy of argv.
        auto done = std::async(std::launch::async, [argv] { return twtest::RunProcess(argv); });
        twtest::PumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                          180000);
        return done.get();
    }
    // The probe's lines for the steps.
    std::string Probe(const std::vector<std::string>& steps)
    {
        // Steps start with the name of a client socket. As used here, "a=" sends hex bytes to the
        // server's port, "a>" to the transfer's port, "a?" waits for one answer, and "a!300"
        // listens for 300 ms and ends with "a quiet". An answer prints as "a server" or "a tid",
        // by the port it came from, followed by its bytes in hex.
        std::vector<std::string> argv = {"python3", std::string(TW_PROBE), std::to_string(port_)};
        argv.insert(argv.end(), steps.begin(), steps.end());
        twtest::ProcessResult result = Run(argv);
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        return result.output;
    }
    void RequireClient(const char* program)
    {
        if (!twtest::HaveProgram(program))
            TW_SKIP_WITHOUT_PEER(std::string(program) + " is not installed (scripts/setup)");
        // A client on a loaded machine may be off the processor for seconds:
        // the fast retransmissions would give its transfer up.
        TftpTimings patient;
        // Starts from the defaults, so only the wait before a repeat differs from them, and
        // replaces the short timings of SetUp(). The tests call this before Start().
        patient.retransmitMs = 10000;
        SetTftpTimings(patient);
    }

    twtest::ConfigFolder folder_;
    // The store factory that was in use before SetUp(), put back by TearDown().
    VIniFileStoreFactory* saved_ = nullptr;
    twtest::TempDir dir_{"tftp"};
    int port_ = 0;
};

struct DownloadCase {
    const char* name;
    size_t size;
};

// Lets a failure name the case instead of dumping the struct's bytes. It has to stay in the
// struct's namespace for googletest to find it.
void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }

// The sizes sit around the 512-byte block, because a transfer ends with the first block that is
// shorter. 511 bytes fit in one short block, 1000 are 512 and 488, while 512 and 1024 need an
// extra empty block to mark the end. The last size makes 65537 blocks, more than 16 bits can
// number.
const DownloadCase kDownloads[] = {
    {"Empty", 0},
    {"OneShortOfABlock", 511},
    {"OneBlock", 512},
    {"TwoBlocksTheLastShort", 1000},
    {"TwoFullBlocks", 1024},
    // Block numbers wrap after 65535: one byte past 65536 blocks.
    {"PastTheBlockNumberWrap", 512u * 65536u + 1},
};

class TftpDownload : public TftpServerTest, public testing::WithParamInterface<DownloadCase> {};

TEST_P(TftpDownload, BothClientsGetTheSameBytes)
{
    RequireClient("tftp");
    RequireClient("atftp");
    std::string data = Pattern(GetParam().size);
    Down("f", data);
    Start();
    std::string hpa = dir_.File("hpa.out");
    // The shell changes folder first because the client is given a bare local name, hpa.out.
    twtest::ProcessResult r = Run({"sh", "-c",
                                   "cd " + dir_.path() + " && tftp 127.0.0.1 " + std::to_string(port_) +
                                       " -m binary -c get f hpa.out"});
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
    EXPECT_EQ(Sha256(twtest::ReadFileContents(hpa)), Sha256(data));
    std::string at = dir_.File("atftp.out");
    r = Run({"atftp", "-g", "-r", "f", "-l", at, "127.0.0.1", std::to_string(port_)});
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
    EXPECT_EQ(Sha256(twtest::ReadFileContents(at)), Sha256(data));
    // The search stops at the colon because the client picks its own port.
    EXPECT_NE(Log().find("Finished sending f to 127.0.0.1:"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TftpDownload, testing::ValuesIn(kDownloads), twtest::NameOfCase());

TEST_F(TftpServerTest, ABlockSizeOptionIsIgnoredAndTheClientFallsBackTo512)
{
    RequireClient("atftp");
    std::string data = Pattern(3000);
    Down("f", data);
    Start();
    std::string out = dir_.File("big.out");
    // The client asks for 1024-byte blocks. A server that answers with plain data instead of
    // accepting the option leaves both sides at 512, so the 3000 bytes travel as five full blocks
    // and one of 440.
    twtest::ProcessResult r = Run({"atftp", "--option", "blksize 1024", "-g", "-r", "f", "-l", out, "127.0.0.1",
                                   std::to_string(port_)});
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
    EXPECT_EQ(Sha256(twtest::ReadFileContents(out)), Sha256(data));
}

TEST_F(TftpServerTest, APutArrivesAndAPutOverAnExistingFileGetsError6AndLeavesIt)
{
    RequireClient("tftp");
    std::string data = Pattern(1000);
    dir_.Write("local", data);
    Start();
    std::string put = "cd " + dir_.path() + " && tftp 127.0.0.1 " + std::to_string(port_) + " -m binary -c put local new";
    twtest::ProcessResult r = Run({"sh", "-c", put});
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
    EXPECT_EQ(twtest::ReadFileContents(dir_.File("up/new")), data);

    // The name is taken before the client asks for it. Error 6 is TFTP's "file already exists".
    dir_.Write("up/kept", "the old contents");
    std::string again =
        "cd " + dir_.path() + " && tftp 127.0.0.1 " + std::to_string(port_) + " -m binary -c put local kept";
    r = Run({"sh", "-c", again});
    // The refusal is looked for in both streams, so it does not matter which one the client writes
    // it to.
    EXPECT_NE((r.output + r.errors).find("Error code 6"), std::string::npos) << r.output << r.errors;
    EXPECT_EQ(twtest::ReadFileContents(dir_.File("up/kept")), "the old contents");
}

TEST_F(TftpServerTest, AnUploadOfTwoFullBlocksEndsWithAnEmptyOneAndItsRepeatIsAckedAgain)
{
    // The default timings replace the short ones: a retransmitted ACK would add a line and upset
    // the exact comparison below.
    TftpTimings slow;
    SetTftpTimings(slow);
    Start();
    std::string data = Pattern(1024);
    // The mode is spelled "Octet" to show that case does not matter. As 1024 bytes fill two blocks
    // exactly, only the empty block 3 tells the server that the file is complete. It is then sent
    // twice, as a client would whose last ACK was lost.
    std::string out = Probe({"a=" + Hex(Request(2, "two", "Octet")), "a?", "a>" + Hex(Block(3, 1, data.substr(0, 512))),
                             "a?", "a>" + Hex(Block(3, 2, data.substr(512))), "a?", "a>" + Hex(Block(3, 3)), "a?",
                             "a>" + Hex(Block(3, 3)), "a?"});
    std::string expected;
    // ACK 0 answers the request and the others their blocks. The second 3 shows that the finished
    // transfer still answers a repeat.
    for (int block : {0, 1, 2, 3, 3})
        expected += "a tid " + Hex(Block(4, block)) + "\n";
    EXPECT_EQ(out, expected);
    // Keeps serving the event loop until the line is there, since the probe may be done before the
    // server has closed the transfer.
    EXPECT_TRUE(twtest::PumpUntil([&] { return Log().find("Finished receiving two from") != std::string::npos; }));
    EXPECT_EQ(twtest::ReadFileContents(dir_.File("up/two")), data);
}

TEST_F(TftpServerTest, AnAbandonedUploadIsRetransmittedSixTimesThenItsPartialFileGoes)
{
    Start();
    // One full block is sent, so the server expects a second one that does not come. The probe
    // then only listens for three seconds.
    std::string out = Probe({"a=" + Hex(Request(2, "part")), "a?", "a>" + Hex(Block(3, 1, Pattern(512))), "a?",
                             "a!3000"});
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line))
        got.push_back(line);
    // Guards the two indexed lines and the begin() + 2 below.
    ASSERT_GE(got.size(), 3u) << out;
    EXPECT_EQ(got[0], "a tid " + Hex(Block(4, 0)));
    EXPECT_EQ(got[1], "a tid " + Hex(Block(4, 1)));
    // The last ACK again, six times, then nothing.
    std::vector<std::string> expected(6, "a tid " + Hex(Block(4, 1)));
    expected.push_back("a quiet");
    EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()), expected) << out;
    // A failing access() means that the partial file has gone.
    EXPECT_TRUE(twtest::PumpUntil([&] { return access(dir_.File("up/part").c_str(), F_OK) != 0; }));
    // The message is checked in two pieces because the client's port stands between them.
    EXPECT_NE(Log().find("Transfer of part from 127.0.0.1:"), std::string::npos) << Log();
    EXPECT_NE(Log().find("failed, partially received file has been deleted."), std::string::npos) << Log();
}

struct RefusalCase {
    const char* name;
    // A std::string and not a char pointer, since requests and answers contain NUL bytes.
    std::string request;
    std::string answer;
    // A request refused before its transaction is answered from the
    // server's port; a file that cannot be opened, from the transaction's.
    const char* from = "server";
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class TftpRefusal : public TftpServerTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(TftpRefusal, IsAnsweredFromTheServerPortWithItsError)
{
    // The file f exists, so refusing its mode cannot be mistaken for a missing file. Both links
    // lead out of the served folder, one to a file and one to a folder, and the folder a is real,
    // so "a/../../x" climbs out through something that exists.
    Down("f", "x");
    symlink("/etc/passwd", dir_.File("down/link").c_str());
    symlink("/etc", dir_.File("down/out").c_str());
    mkdir(dir_.File("down/a").c_str(), 0700);
    Start();
    std::string answer = GetParam().answer;
    // PORT in an expected answer stands for the probe's own port, which is not known until it has
    // run.
    size_t port = answer.find("PORT");
    std::string out = Probe({"a=" + Hex(GetParam().request), "a?"});
    if (port != std::string::npos) {
        // The malformed message names the sender's address and port.
        std::smatch m;
        // The match refers into the searched string, so the log is kept in a variable that lives
        // as long as m.
        std::string log = Log();
        ASSERT_TRUE(std::regex_search(log, m, std::regex("127\\.0\\.0\\.1:(\\d+),Malformed"))) << Log();
        answer.replace(port, 4, m[1].str());
    }
    EXPECT_EQ(out, std::string("a ") + GetParam().from + " " + Hex(answer) + "\n");
}

// Names that are absolute, empty or climb with ".." are refused from the server's port before a
// transfer exists. Links and missing files have acceptable names and fail only on opening, so
// their answer comes from a transfer's port. NoMode passes its length because the literal would
// otherwise end at its first NUL.
const RefusalCase kRefusals[] = {
    {"Netascii", Request(1, "f", "netascii"), Error(0, "The TFTP server does not support mode: netascii")},
    {"Mail", Request(2, "f", "mail"), Error(0, "The TFTP server does not support mode: mail")},
    {"AbsolutePath", Request(1, "/etc/passwd"), Error(2, "Permission denied")},
    {"ParentFolder", Request(1, "../x"), Error(2, "Permission denied")},
    {"ParentOfASubfolder", Request(1, "a/../../x"), Error(2, "Permission denied")},
    {"ParentInAnUpload", Request(2, "../x"), Error(2, "Permission denied")},
    {"EmptyName", Request(1, ""), Error(2, "Permission denied")},
    {"LinkOutOfTheFolder", Request(1, "link"), Error(2, "Permission denied"), "tid"},
    {"LinkedFolderOnTheWay", Request(1, "out/passwd"), Error(2, "Permission denied"), "tid"},
    {"MissingFile", Request(1, "none"), Error(1, "No such file or directory"), "tid"},
    {"OneByte", std::string(1, '\1'), Error(0, "Malformed request received from IP address: 127.0.0.1:PORT")},
    {"NoMode", std::string("\0\1f\0", 4), Error(0, "Malformed request received from IP address: 127.0.0.1:PORT")},
    {"DataToTheServerPort", Block(3, 1, "x"), Error(4, "Illegal TFTP operation.")},
};

INSTANTIATE_TEST_SUITE_P(Requests, TftpRefusal, testing::ValuesIn(kRefusals), twtest::NameOfCase());

TEST_F(TftpServerTest, AStrangerToATransferGetsError5AndTheTransferGoesOn)
{
    std::string data = Pattern(1000);
    Down("f", data);
    Start();
    // Socket b acknowledges block 1 of a's transfer. If the server went by the packet alone it
    // would move on to block 2; instead b gets error 5, and block 2 follows only after a's own
    // ACK. The closing silence shows that the last ACK ended the transfer.
    std::string out = Probe({"a=" + Hex(Request(1, "f", "OCTET")), "a?",
                             "b>" + Hex(Block(4, 1)), "b?", "a>" + Hex(Block(4, 1)), "a?",
                             "a>" + Hex(Block(4, 2)), "a!300"});
    EXPECT_EQ(out, "a tid " + Hex(Block(3, 1, data.substr(0, 512))) + "\n" + "b tid " +
                       Hex(Error(5, "Unknown transfer ID.")) + "\n" + "a tid " + Hex(Block(3, 2, data.substr(512))) +
                       "\n" + "a quiet\n");
    EXPECT_TRUE(twtest::PumpUntil([&] { return Log().find("Finished sending f") != std::string::npos; })) << Log();
}

TEST_F(TftpServerTest, ARepeatedRequestIsAbsorbed)
{
    // With the default timings no retransmission falls within the 400 ms, so a second block 1
    // could only come from the second request.
    TftpTimings slow;
    SetTftpTimings(slow);
    Down("f", Pattern(600));
    Start();
    std::string rrq = Hex(Request(1, "f"));
    // Both requests leave from the same socket, which is how a client repeats one it believes
    // lost.
    std::string out = Probe({"a=" + rrq, "a=" + rrq, "a!400"});
    EXPECT_EQ(out, "a tid " + Hex(Block(3, 1, Pattern(600).substr(0, 512))) + "\n" + "a quiet\n");
    std::string log = Log();
    // The log is counted as well, to show that the repeat did not open a second transfer unseen by
    // the client.
    size_t started = 0;
    for (size_t at = log.find("was started successfully"); at != std::string::npos;
         at = log.find("was started successfully", at + 1))
        started++;
    EXPECT_EQ(started, 1u) << log;
}

TEST_F(TftpServerTest, RestrictedToRegisteredHostsAndUnregisteringClosesTheirTransfers)
{
    GetGlobalConfig()->SetFlag("Restrict Connections To TFTP Server", true);
    Down("f", Pattern(2000));
    Start();
    std::string rrq = Hex(Request(1, "f"));
    // A host that is not registered gets no ERROR packet at all; the refusal shows only in the
    // log.
    EXPECT_EQ(Probe({"a=" + rrq, "a!300"}), "a quiet\n");
    EXPECT_NE(Log().find("Request received from invalid IP address: 127.0.0.1"), std::string::npos) << Log();

    VReportMessageParams report;
    // Registrations are counted per host: two are made here and each unregistering takes one away,
    // so the host is let in until the second has gone.
    ASSERT_TRUE(RegisterTftpHost("127.0.0.1", report));
    ASSERT_TRUE(RegisterTftpHost("127.0.0.1", report));
    // One of two sessions to the host goes: still allowed.
    EXPECT_TRUE(UnregisterTftpHost("127.0.0.1"));
    std::string served = Probe({"a=" + rrq, "a?"});
    EXPECT_EQ(served.substr(0, 6), "a tid ") << served;

    // A transfer runs (its first block unanswered) when the last session goes.
    auto probe = std::async(std::launch::async, [&] {
        return twtest::RunProcess({"python3", TW_PROBE, std::to_string(port_), "a=" + rrq, "a?", "sleep:1500",
                                   "a>" + Hex(Block(4, 1)), "a!300"});
    });
    // Waits for a second "started" line. The first belongs to the download just served, so the
    // second means the new transfer is running; unregistering sooner would find nothing to close.
    EXPECT_TRUE(twtest::PumpUntil([&] {
        std::string log = Log();
        size_t first = log.find("was started successfully");
        return first != std::string::npos && log.find("was started successfully", first + 1) != std::string::npos;
    }));
    EXPECT_TRUE(UnregisterTftpHost("127.0.0.1"));
    EXPECT_FALSE(UnregisterTftpHost("127.0.0.1")) << "no longer registered";
    twtest::PumpUntil([&] { return probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
    twtest::ProcessResult r = probe.get();
    // Skips the first line, the block received before the close. The late ACK must not bring
    // another DATA packet, which would print as "a tid 0003".
    EXPECT_EQ(r.output.substr(r.output.find('\n') + 1).find("a tid 0003"), std::string::npos)
        << "no block after the close: " << r.output;
    EXPECT_NE(Log().find("Transfer of f was closed by server."), std::string::npos) << Log();
}

TEST_F(TftpServerTest, EveryLogLineHasTimeProcessPeerAndText)
{
    Down("f", "abc");
    Start();
    // A whole download and then a single zero byte, so that a malformed request is logged too.
    Probe({"a=" + Hex(Request(1, "f")), "a?", "a>" + Hex(Block(4, 1)), "a=00", "a?"});
    // Stopped before the log is read, so that the stopping line is checked as well.
    StopTftpServer();
    std::istringstream lines(Log());
    std::string line;
    int count = 0;
    // Time, process number, peer, text. The peer is empty for the server's own lines, which gives
    // the two commas in ",,Stopping server."
    std::regex shape("^[^,]+,\\d+,(127\\.0\\.0\\.1:\\d+)?,.+$");
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        count++;
    }
    EXPECT_GE(count, 6) << Log();
    EXPECT_NE(Log().find(",," "Starting server on 0.0.0.0:" + std::to_string(port_)), std::string::npos) << Log();
    EXPECT_NE(Log().find(",,Stopping server."), std::string::npos) << Log();
}

TEST_F(TftpServerTest, APortInUseFailsTheStartWithItsReason)
{
    // A second socket takes the port on all addresses, just as the server does, so the server's
    // own bind must fail.
    int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port_));
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    VReportMessageParams report;
    EXPECT_FALSE(StartTftpServer(report));
    EXPECT_EQ(report.GetCode(), 0xE1000085u);
    EXPECT_EQ(std::string(report.GetOneLineTextTrimmed()),
              "The TFTP server could not bind to port " + std::to_string(port_) +
                  " for the following reason: Address already in use");
    // A failed start leaves no server behind that the menu would take for a running one.
    EXPECT_FALSE(IsTftpServerRunning());
    close(holder);
}

TEST_F(TftpServerTest, TheMenuShowsWhyTheServerCannotStart)
{
    ShownMessages shown;
    GetReportMessageRouter()->AddDestination(&shown);
    // Each cause of failure is set up alone and undone before the next, so each code in the final
    // list belongs to one cause.
    GetGlobalConfig()->SetFlag("Launch New Windows in a Separate Process", true);
    EXPECT_FALSE(ToggleTftpServerFromMenu());
    GetGlobalConfig()->SetFlag("Launch New Windows in a Separate Process", false);
    // The log's folder does not exist, so the file cannot be opened.
    GetGlobalConfig()->SetText("Tftp Log File", dir_.File("no/such/folder.log").c_str());
    EXPECT_FALSE(ToggleTftpServerFromMenu());
    GetGlobalConfig()->SetText("Tftp Log File", "");
    // Without widgets the folders prompt cannot be shown: the start fails and says why.
    std::string upload = GetGlobalConfig()->GetText("TFTP Server Upload Directory").GetString();
    GetGlobalConfig()->SetText("TFTP Server Upload Directory", "");
    EXPECT_FALSE(ToggleTftpServerFromMenu());
    GetGlobalConfig()->SetText("TFTP Server Upload Directory", upload.c_str());
    // With every cause removed the toggle starts the server. It returns whether the server now
    // runs, so stopping it also gives false.
    EXPECT_TRUE(ToggleTftpServerFromMenu());
    EXPECT_TRUE(IsTftpServerRunning());
    EXPECT_FALSE(ToggleTftpServerFromMenu());
    EXPECT_FALSE(IsTftpServerRunning());
    // Taken out before shown goes out of scope, as this class does not do so itself.
    GetReportMessageRouter()->RemoveDestination(&shown);
    // Three failures give three messages in this order; the start and stop that worked show none.
    EXPECT_EQ(shown.codes, (std::vector<uint32_t>{0xE100009F, 0xE100004D, 0xE10002B6}));
}

TEST_F(TftpServerTest, TheStartOptionSaysWhetherTheProgramOrASessionStartsTheServer)
{
    // Option 2 leaves the start to the menu, 1 to the first session that registers its host, and 0
    // to the program's own start. Each is tried with both calls or the one that matters.
    GetGlobalConfig()->SetNumber("TFTP Server Start Option", 2);
    StartTftpServerWithProgram();
    VReportMessageParams report;
    ASSERT_TRUE(RegisterTftpHost("127.0.0.2", report));
    EXPECT_FALSE(IsTftpServerRunning()) << "only the menu starts it";

    GetGlobalConfig()->SetNumber("TFTP Server Start Option", 1);
    StartTftpServerWithProgram();
    EXPECT_FALSE(IsTftpServerRunning());
    // Registers the same host a second time, now under option 1, where this call also brings the
    // server up.
    ASSERT_TRUE(RegisterTftpHost("127.0.0.2", report));
    EXPECT_TRUE(IsTftpServerRunning()) << "a session's connect starts it";
    StopTftpServer();
    // Two calls for the two registrations above. They outlast StopTftpServer(), so left in place
    // they would carry over into later tests.
    EXPECT_TRUE(UnregisterTftpHost("127.0.0.2"));
    EXPECT_TRUE(UnregisterTftpHost("127.0.0.2"));

    GetGlobalConfig()->SetNumber("TFTP Server Start Option", 0);
    StartTftpServerWithProgram();
    EXPECT_TRUE(IsTftpServerRunning()) << "the program's start starts it\n" << Log();
}

}  // namespace
