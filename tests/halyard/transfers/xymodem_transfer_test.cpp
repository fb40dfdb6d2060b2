// The Xmodem and Ymodem engine against lrzsz's sx, sb, rx and rb over a
// socat pty pair, and against blocks a hostile sender writes.
#include "halyard/transfers/xymodem_transfer.h"

#include "halyard/transfers/xymodem_block.h"
#include "halyard/transfers/zmodem_frame.h"
#include "transfers/pty_peer.h"

#include <cstring>
#include <set>
#include <utility>

using namespace Halyard;
using namespace Halyard::XYModem;
using namespace transfertest;

namespace {

class XYModemPeerTest : public PtyPeerTest {
protected:
    const char* Program() override { return "sx"; }
    void TearDown() override
    {
        unsetenv("TARNWICK_DONT_CHANGE_XMODEM_SEND_PACKET_SIZE");
        PtyPeerTest::TearDown();
    }
};

// An Xmodem copy is the file padded with SUB to a whole block.
void ExpectPaddedCopy(const std::string& copy, const std::string& original)
{
    ASSERT_GE(copy.size(), original.size());
    EXPECT_LT(copy.size() - original.size(), 1024u);
    EXPECT_TRUE(copy.compare(0, original.size(), original) == 0);
    EXPECT_EQ(copy.find_first_not_of('\x1a', original.size()), std::string::npos);
}

struct XmodemCase {
    const char* name;
    const char* command;  // run in "in" (sending) or "out" (receiving)
    bool oneK;
};
void PrintTo(const XmodemCase& c, std::ostream* os) { *os << c.name; }

class XmodemReceiveTest : public XYModemPeerTest, public testing::WithParamInterface<XmodemCase> {};

TEST_P(XmodemReceiveTest, FromSxArrivesIntact)
{
    std::string bytes = RandomBytes(256 * 1024);
    WriteAll(Path("in/f"), bytes);
    XYModemTransfer transfer(&host, "xmodem", false);
    transfer.Start();
    transfer.ReceiveXmodem(Path("out/f"));
    StartPeer(Path("in"), GetParam().command);
    EXPECT_EQ(Run(transfer), 0) << ReadAll(Path("peer.log"));
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    ExpectPaddedCopy(ReadAll(Path("out/f")), bytes);
    EXPECT_NE(host.screen.find("\r\nStarting xmodem transfer.  Press Ctrl+C to cancel."), std::string::npos);
    EXPECT_TRUE(host.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Blocks, XmodemReceiveTest,
                         testing::Values(XmodemCase{"Soh", "sx f", false}, XmodemCase{"Stx", "sx -k f", false}),
                         [](const testing::TestParamInfo<XmodemCase>& info) { return info.param.name; });

class XmodemSendTest : public XYModemPeerTest, public testing::WithParamInterface<XmodemCase> {};

TEST_P(XmodemSendTest, ToRxArrivesIntact)
{
    std::string bytes = RandomBytes(70000);
    WriteAll(Path("in/f"), bytes);
    XYModemTransfer transfer(&host, "xmodem", GetParam().oneK);
    transfer.Start();
    transfer.SendXmodem(Path("in/f"));
    StartPeer(Path("out"), GetParam().command);
    EXPECT_EQ(Run(transfer), 0) << ReadAll(Path("peer.log"));
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    ExpectPaddedCopy(ReadAll(Path("out/f")), bytes);
    // With the errors so far when rx was slow to ask: "Transferring f, errors 1...".
    EXPECT_NE(host.screen.find("\r\nTransferring f"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Checks, XmodemSendTest,
                         testing::Values(XmodemCase{"Checksum", "rx f", false}, XmodemCase{"Crc", "rx -c f", false},
                                         XmodemCase{"CrcOneK", "rx -c f", true}),
                         [](const testing::TestParamInfo<XmodemCase>& info) { return info.param.name; });

// rx and rb ask for the first block once as they start, and again only
// after ten seconds. Started before the send is chosen, the request went to
// the screen: that request starts the send, and a quarter megabyte arrives
// intact. rx asks on a line of its own, rb at the end of its first line.
struct StartedFirstCase {
    const char* name;
    const char* command;
    bool ymodem;
    const char* ready;    // the program's first line
    const char* request;  // the screen's last two bytes before the send is chosen
};
void PrintTo(const StartedFirstCase& c, std::ostream* os) { *os << c.name; }

class ReceiverStartedFirstTest : public XYModemPeerTest, public testing::WithParamInterface<StartedFirstCase> {};

TEST_P(ReceiverStartedFirstTest, TheRequestOnTheScreenStartsTheSend)
{
    const StartedFirstCase& c = GetParam();
    std::string bytes = RandomBytes(256 * 1024);
    WriteAll(Path("in/f"), bytes);
    // Its messages share the line, as at a terminal.
    StartPeer(Path("out"), std::string(c.command) + " 2>" + pair->ptyPath(1));
    // What the screen takes before the user chooses the send: the program's line and its request.
    std::string shown;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    const std::string request = c.request;
    while (Clock::now() < deadline &&
           (shown.size() < 2 || shown.compare(shown.size() - 2, 2, request) != 0)) {
        pollfd p{host.fd, POLLIN, 0};
        poll(&p, 1, 50);
        char chunk[256];
        ssize_t n = read(host.fd, chunk, sizeof chunk);
        if (n > 0)
            shown.append(chunk, static_cast<size_t>(n));
    }
    ASSERT_NE(shown.find(c.ready), std::string::npos) << shown;
    host.shownTail = shown.substr(shown.size() - 2);
    XYModemTransfer transfer(&host, c.ymodem ? "ymodem" : "xmodem", c.ymodem);
    transfer.Start();
    if (c.ymodem)
        transfer.SendYmodem({Path("in/f")});
    else
        transfer.SendXmodem(Path("in/f"));
    EXPECT_NE(transfer.GetState(), XYModemTransfer::WaitingForReceiver) << "the send waits for no second request";
    EXPECT_EQ(Run(transfer), 0) << ReadAll(Path("peer.log"));
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    if (c.ymodem)
        EXPECT_TRUE(ReadAll(Path("out/f")) == bytes);
    else
        ExpectPaddedCopy(ReadAll(Path("out/f")), bytes);
}

INSTANTIATE_TEST_SUITE_P(Requests, ReceiverStartedFirstTest,
                         testing::Values(StartedFirstCase{"XmodemChecksum", "rx f", false, "ready to receive", "\n\x15"},
                                         StartedFirstCase{"XmodemCrc", "rx -c f", false, "ready to receive", "\nC"},
                                         StartedFirstCase{"Ymodem", "rb", true, "waiting to receive", ".C"}),
                         [](const testing::TestParamInfo<StartedFirstCase>& info) { return info.param.name; });

struct BatchFile {
    const char* name;
    std::string bytes;
};

std::vector<BatchFile> Batch()
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    return {{"empty", ""}, {"thousand", RandomBytes(1000)}, {"all_bytes", all}, {"big", RandomBytes(300000)}};
}

TEST_F(XYModemPeerTest, YmodemFromSbGivesExactSizes)
{
    std::string names;
    for (const BatchFile& f : Batch()) {
        WriteAll(Path("in/" + std::string(f.name)), f.bytes);
        names += std::string(" ") + f.name;
    }
    XYModemTransfer transfer(&host, "ymodem", false);
    transfer.Start();
    transfer.ReceiveYmodem(Path("out"));
    StartPeer(Path("in"), "sb" + names);
    EXPECT_EQ(Run(transfer), 0) << ReadAll(Path("peer.log"));
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    for (const BatchFile& f : Batch())
        EXPECT_TRUE(ReadAll(Path("out/" + std::string(f.name))) == f.bytes) << f.name;
}

// Counts the data blocks of each kind the engine writes, a block written
// again (the receiver timed out) once.
struct BlockCount {
    int stx = 0, soh = 0;
    int file = 0;
    std::set<std::pair<int, int>> seen;
    void Count(const std::string& bytes)
    {
        if (bytes.size() < 133)
            return;
        if (bytes[1] == 0)
            ++file;
        else if (seen.insert({file, static_cast<uint8_t>(bytes[1])}).second)
            ++(bytes[0] == STX ? stx : soh);
    }
};

class CountingHost : public Host {
public:
    BlockCount blocks;
    void Send(const std::string& bytes) override
    {
        blocks.Count(bytes);
        Host::Send(bytes);
    }
};

struct BlockSizeCase {
    const char* name;
    bool keepSize;
    int stx, soh;
};
void PrintTo(const BlockSizeCase& c, std::ostream* os) { *os << c.name; }

class YmodemBlockSizeTest : public XYModemPeerTest, public testing::WithParamInterface<BlockSizeCase> {};

TEST_P(YmodemBlockSizeTest, ToRbTheTailGoesInShortBlocks)
{
    if (GetParam().keepSize)
        setenv("TARNWICK_DONT_CHANGE_XMODEM_SEND_PACKET_SIZE", "", 1);
    std::string bytes = RandomBytes(2500);
    WriteAll(Path("in/f2500"), bytes);
    WriteAll(Path("in/second"), "x");
    CountingHost counting;
    counting.fd = host.fd;
    XYModemTransfer transfer(&counting, "ymodem", true);
    transfer.SendYmodem({Path("in/f2500"), Path("in/second")});
    StartPeer(Path("out"), "rb");
    int code = Run(transfer, nullptr, &counting);
    EXPECT_EQ(code, 0) << ReadAll(Path("peer.log"));
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    EXPECT_TRUE(ReadAll(Path("out/f2500")) == bytes);
    EXPECT_EQ(ReadAll(Path("out/second")), "x");
    // The second file's one block comes after the switch to short blocks.
    EXPECT_EQ(counting.blocks.stx, GetParam().stx);
    EXPECT_EQ(counting.blocks.soh, GetParam().soh + (GetParam().keepSize ? 0 : 1));
}

INSTANTIATE_TEST_SUITE_P(Sizes, YmodemBlockSizeTest,
                         testing::Values(BlockSizeCase{"Switching", false, 2, 4},
                                         BlockSizeCase{"KeptByEnvironment", true, 4, 0}),
                         [](const testing::TestParamInfo<BlockSizeCase>& info) { return info.param.name; });

// One block or block 0 that never reaches rb whole: lost as rb empties its input after an
// answer (a loaded machine runs our next block in before rb's flush), or damaged on the line.
// A byte that starts no block makes rb ask again after a second of quiet instead of its own
// 5 to 13 s; the copy is whole, the error counted, and no wait was rb's own. (A loaded
// machine loses more blocks to rb's flush on its own: they count too.)
struct LostBlockCase {
    const char* name;
    uint8_t block;  // the block number of the first file's write that is spoiled
    bool damaged;   // one byte changed, else dropped
};
void PrintTo(const LostBlockCase& c, std::ostream* os) { *os << c.name; }

class SpoilingHost : public Host {
public:
    uint8_t block = 0;
    bool damaged = false;
    bool spoiled = false;
    bool recovered = false;  // a later block went
    int probes = 0;
    int longestWait = 0;  // the longest answer wait set between the two, in ms
    void Send(const std::string& bytes) override
    {
        if (bytes.size() == 1 && bytes[0] == char(XYModemTransfer::kProbeByte))
            ++probes;
        if (spoiled && bytes.size() > 100 && uint8_t(bytes[1]) != block)
            recovered = true;
        if (!spoiled && bytes.size() > 100 && uint8_t(bytes[1]) == block) {
            spoiled = true;
            if (!damaged)
                return;
            std::string bad = bytes;
            bad[50] ^= 1;
            Host::Send(bad);
            return;
        }
        Host::Send(bytes);
    }
    void SetTimer(int id, int ms) override
    {
        if (id == XYModemTransfer::kTimeoutTimer && spoiled && !recovered)
            longestWait = std::max(longestWait, ms);
        Host::SetTimer(id, ms);
    }
};

class YmodemLostBlockTest : public XYModemPeerTest, public testing::WithParamInterface<LostBlockCase> {};

TEST_P(YmodemLostBlockTest, RbIsAskedAgainAtOnceAndTheCopyIsWhole)
{
    std::string bytes = RandomBytes(20000);
    WriteAll(Path("in/f"), bytes);
    SpoilingHost spoiling;
    spoiling.fd = host.fd;
    spoiling.block = GetParam().block;
    spoiling.damaged = GetParam().damaged;
    XYModemTransfer transfer(&spoiling, "ymodem", true);
    transfer.Start();
    transfer.SendYmodem({Path("in/f")});
    StartPeer(Path("out"), "rb");
    int code = Run(transfer, nullptr, &spoiling);
    EXPECT_EQ(code, 0) << ReadAll(Path("peer.log"));
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    EXPECT_TRUE(ReadAll(Path("out/f")) == bytes);
    EXPECT_TRUE(spoiling.spoiled && spoiling.recovered);
    EXPECT_GE(transfer.Screen().Errors(), 1u);
    if (!GetParam().damaged) {
        EXPECT_GE(spoiling.probes, 1) << "rb was asked to answer";
    }
    EXPECT_LE(spoiling.longestWait, XYModemTransfer::kProbeRepeatMs) << "a wait as long as rb's own";
}

INSTANTIATE_TEST_SUITE_P(Spoiled, YmodemLostBlockTest,
                         testing::Values(LostBlockCase{"LostBlock", 3, false}, LostBlockCase{"LostHeader", 0, false},
                                         LostBlockCase{"DamagedBlock", 3, true}),
                         [](const testing::TestParamInfo<LostBlockCase>& info) { return info.param.name; });

TEST_F(XYModemPeerTest, CancelWhileReceivingAbortsSb)
{
    WriteAll(Path("in/big"), RandomBytes(8 << 20));
    XYModemTransfer transfer(&host, "ymodem", false);
    transfer.ReceiveYmodem(Path("out"));
    StartPeer(Path("in"), "sb big");
    bool aborted = false;
    int code = Run(transfer, OnceArrived("out/big", &aborted, [&] { transfer.Abort(); }));
    EXPECT_TRUE(aborted);
    EXPECT_NE(code, 0);
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Aborted);
}

// ---- byte-exact cases: the engine alone, its output kept

class XYModemHostileTest : public testing::Test {
protected:
    // The bytes arrive, and the pause a block takes after an answer passes.
    void Feed(XYModemTransfer& transfer, const std::string& bytes)
    {
        buffer.Append(bytes.data(), static_cast<int>(bytes.size()));
        transfer.ProcessReceived(buffer);
        if (host.timers.count(XYModemTransfer::kSettleTimer))
            transfer.OnTimer(XYModemTransfer::kSettleTimer);
    }
    static std::string Block(uint8_t number, const std::string& data, uint8_t header = SOH)
    {
        return BuildBlock(header, number, reinterpret_cast<const uint8_t*>(data.data()), data.size(), true);
    }
    static std::string Header(const std::string& name, const std::string& information)
    {
        return Block(0, HeaderData(name, information, 128));
    }
    std::string Path(const std::string& name) { return dir.File(name); }
    // Sends a one-block file up to its first EOT, what was written before the EOT cleared.
    void SendToTheEndOfFile(XYModemTransfer& transfer)
    {
        WriteAll(Path("f"), std::string(100, 'a'));
        host.room = 100;
        transfer.SendXmodem(Path("f"));
        Feed(transfer, "C");
        transfer.OnCanSend();
        host.sent.clear();
        Feed(transfer, "\x06");
    }

    twtest::TempDir dir;
    Host host;
    TermDataBuffer buffer;
};

// Only a request on a line of its own, the last the screen took, starts a
// send: a prompt or text ending in "C" leaves it waiting.
TEST_F(XYModemHostileTest, OnlyALastLineThatIsARequestStartsTheSend)
{
    WriteAll(Path("f"), std::string(100, 'x'));
    const struct {
        std::string tail;
        bool starts;
    } cases[] = {{"\nC", true}, {"\n\x15", true}, {"$C", false}, {"C\n", false}, {"C", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.tail));
        Host quiet;
        quiet.room = 1;
        quiet.shownTail = c.tail;
        XYModemTransfer transfer(&quiet, "xmodem", false);
        transfer.SendXmodem(Path("f"));
        EXPECT_EQ(transfer.GetState() == XYModemTransfer::WaitingForReceiver, !c.starts);
        if (quiet.timers.count(XYModemTransfer::kSettleTimer))
            transfer.OnTimer(XYModemTransfer::kSettleTimer);
        EXPECT_EQ(quiet.sent.empty(), !c.starts);
        EXPECT_EQ(quiet.sent.substr(0, 2), c.starts ? std::string("\x01\x01") : std::string()) << "block 1";
    }
}

// Host output still arriving as the send starts, such as the echo of the
// command that started rx, holds no request: a "C" inside a word neither
// starts the send nor makes its blocks CRC ones for a receiver that asked
// for checksums.
TEST_F(XYModemHostileTest, ACInsideAWordIsNoRequest)
{
    WriteAll(Path("f"), std::string(100, 'x'));
    const struct {
        const char* name;
        std::string shown;
        std::string arriving;
        size_t block;  // 132 with a checksum, 133 with a CRC, 0 for none sent
    } cases[] = {
        {"echoed path, then rx's NAK", "", "cd /tmp/twAbC9 && rx f\r\nrx: ready to receive f\r\n\x15", 132},
        {"a word begun on the screen", "\n# cd /tmp/ab", "C9 && rx f\r\n\x15", 132},
        {"a word's C alone", "", "abC", 0},
        {"a C on a line of its own", "", "text\r\nC", 133},
        {"a C after a sentence", "", "rb waiting to receive.C", 133},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host quiet;
        quiet.room = 1;
        quiet.shownTail = c.shown;
        XYModemTransfer transfer(&quiet, "xmodem", false);
        transfer.SendXmodem(Path("f"));
        TermDataBuffer arriving;
        arriving.Append(c.arriving.data(), static_cast<int>(c.arriving.size()));
        transfer.ProcessReceived(arriving);
        if (quiet.timers.count(XYModemTransfer::kSettleTimer))
            transfer.OnTimer(XYModemTransfer::kSettleTimer);
        EXPECT_EQ(quiet.sent.size(), c.block);
        if (c.block) {
            EXPECT_EQ(quiet.sent.substr(0, 2), std::string("\x01\x01")) << "block 1";
        }
    }
}

// lrzsz's rx empties its input right after writing its answer: a block or
// EOT already there is lost, and rx waits 5 to 13 s before asking again. So
// each goes only after a pause from the answer, never in the same pass.
TEST_F(XYModemHostileTest, ABlockAndTheEndOfFileWaitAPauseAfterTheAnswer)
{
    WriteAll(Path("f"), std::string(200, 'q'));
    host.room = 100;
    XYModemTransfer transfer(&host, "xmodem", false);
    transfer.SendXmodem(Path("f"));
    for (const char* answer : {"C", "\x06", "\x06"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(answer)));
        host.sent.clear();
        buffer.Append(answer, 1);
        transfer.ProcessReceived(buffer);
        transfer.OnCanSend();
        EXPECT_EQ(host.sent, "");
        ASSERT_EQ(host.timers.count(XYModemTransfer::kSettleTimer), 1u);
        // A bare turn of the loop loses the race with rb's flush after its answer.
        EXPECT_GE(host.delays[XYModemTransfer::kSettleTimer], 1);
        transfer.OnTimer(XYModemTransfer::kSettleTimer);
        EXPECT_EQ(host.sent.size(), *answer == '\x06' && transfer.GetState() == XYModemTransfer::EndOfFileSent ? 1u : 133u);
    }
    EXPECT_EQ(host.sent, "\x04");
}

// The same for every answer: rb asks for block 0 with "C" and empties its
// input, asks for a data block again with "C" (rx with NAK) when its wait ran
// out, and a receiver may ask for the EOT again. Here the receiver throws
// away whatever the sender writes in the pass that reads its answer; all
// that is lost would cost the receiver's 5 to 13 s wait.
TEST_F(XYModemHostileTest, NothingWrittenInThePassOfAnAnswerIsThrownAway)
{
    WriteAll(Path("f"), std::string(200, 'q'));
    struct Case {
        const char* name;
        bool ymodem;
        std::vector<std::string> arrived;  // what reaches the receiver, in order
    } cases[] = {
        {"xmodem", false, {"block 1", "block 1", "block 2", "EOT", "EOT"}},
        {"ymodem", true, {"header", "header", "block 1", "block 1", "block 2", "EOT", "EOT", "end", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host line;
        line.room = 100;
        XYModemTransfer transfer(&line, c.ymodem ? "ymodem" : "xmodem", false);
        if (c.ymodem)
            transfer.SendYmodem({Path("f")});
        else
            transfer.SendXmodem(Path("f"));
        TermDataBuffer input;
        std::vector<std::string> arrived;
        std::string answer = "C";
        std::set<std::string> askedAgain;  // each item once, block 2 never
        while (!transfer.IsFinished() && arrived.size() < 20) {
            input.Append(answer.data(), static_cast<int>(answer.size()));
            transfer.ProcessReceived(input);
            transfer.OnCanSend();
            line.sent.clear();  // the receiver empties its input
            if (line.timers.count(XYModemTransfer::kSettleTimer))
                transfer.OnTimer(XYModemTransfer::kSettleTimer);
            transfer.OnCanSend();
            if (transfer.IsFinished())
                break;
            ASSERT_FALSE(line.sent.empty()) << "thrown away after " << testing::PrintToString(answer);
            std::string item = line.sent == "\x04"  ? "EOT"
                               : line.sent[1] != 0 ? "block " + std::to_string(uint8_t(line.sent[1]))
                               : line.sent[3] != 0 ? "header"
                                                   : "end";
            arrived.push_back(item);
            line.sent.clear();
            bool again = askedAgain.insert(item).second;
            if (again)
                answer = item == "EOT" ? "\x15" : c.ymodem ? "C" : "\x15";
            else if (item == "header" || (item == "EOT" && c.ymodem))
                answer = "\x06" "C";
            else
                answer = "\x06";
            if (item == "block 1" && !again)
                askedAgain.insert("block 2");  // asked for once
        }
        EXPECT_EQ(arrived, c.arrived);
        EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    }
}

TEST_F(XYModemHostileTest, AnEchoedStartRequestCancels)
{
    XYModemTransfer transfer(&host, "xmodem", false);
    transfer.ReceiveXmodem(Path("f"));
    EXPECT_EQ(host.sent, "C");
    Feed(transfer, "C");
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Aborted);
    EXPECT_EQ(host.reports, std::vector<uint32_t>{0xE100000E});
    EXPECT_EQ(host.sent, "C" + Zmodem::CancelSequence());
}

TEST_F(XYModemHostileTest, ADuplicateBlockIsAcknowledgedNotWritten)
{
    XYModemTransfer transfer(&host, "xmodem", false);
    transfer.ReceiveXmodem(Path("f"));
    std::string one(128, 'a'), two(128, 'b');
    Feed(transfer, Block(1, one) + Block(1, one) + Block(2, two) + "\x04\x04");
    EXPECT_EQ(host.sent, "C\x06\x06\x06\x15\x06");
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    EXPECT_EQ(ReadAll(Path("f")), one + two);
}

// sx can take the ACK of a duplicate block as the answer to its EOT and quit
// while we wait for its second EOT.
TEST_F(XYModemHostileTest, ASenderQuietAfterItsEndOfFileLeavesTheFileReceived)
{
    XYModemTransfer transfer(&host, "xmodem", false);
    transfer.ReceiveXmodem(Path("f"));
    std::string one(128, 'a');
    Feed(transfer, Block(1, one) + "\x04");
    EXPECT_EQ(host.sent, "C\x06\x15");
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::EndOfFileNaked);
    transfer.OnTimer(XYModemTransfer::kTimeoutTimer);
    EXPECT_EQ(host.sent, "C\x06\x15\x15");
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::EndOfFileNaked);
    transfer.OnTimer(XYModemTransfer::kTimeoutTimer);
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    EXPECT_EQ(ReadAll(Path("f")), one);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(host.timers.count(XYModemTransfer::kTimeoutTimer), 0u);
}

// rx answers the EOT and quits, and the flush as it exits can take the answer.
TEST_F(XYModemHostileTest, AnUnansweredEndOfFileAfterEveryBlockEndsTheSend)
{
    WriteAll(Path("f"), std::string(100, 'a'));
    XYModemTransfer transfer(&host, "xmodem", false);
    host.room = 100;
    transfer.SendXmodem(Path("f"));
    Feed(transfer, "C");
    transfer.OnCanSend();
    ASSERT_EQ(host.sent.size(), 133u);
    host.sent.clear();
    Feed(transfer, "\x06");
    transfer.OnCanSend();
    EXPECT_EQ(host.sent, "\x04");
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::EndOfFileSent);
    transfer.OnTimer(XYModemTransfer::kTimeoutTimer);
    EXPECT_EQ(host.sent, "\x04\x04");
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::EndOfFileSent);
    transfer.OnTimer(XYModemTransfer::kTimeoutTimer);
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    EXPECT_TRUE(host.reports.empty());
}

// An EOT lost in rx's flush: rx asks again when its wait runs out, about when
// ours does and we write the EOT again. An EOT written on that request at
// once would follow the other within rx's second of quiet and spoil both, and
// a send ended on our waits alone would say done while rx still asks.
TEST_F(XYModemHostileTest, AnEndOfFileAskedForAgainKeepsItsSpacingAndASendStillAskedForGoesOn)
{
    XYModemTransfer transfer(&host, "xmodem", false);
    SendToTheEndOfFile(transfer);
    EXPECT_EQ(host.sent, "\x04");
    transfer.OnTimer(XYModemTransfer::kTimeoutTimer);  // our wait ran out
    EXPECT_EQ(host.sent, "\x04\x04");
    // rx's request, crossing that EOT.
    buffer.Append("\x15", 1);
    transfer.ProcessReceived(buffer);
    EXPECT_EQ(host.sent, "\x04\x04") << "an EOT right behind the last";
    ASSERT_EQ(host.timers.count(XYModemTransfer::kSettleTimer), 1u);
    EXPECT_GT(host.timers[XYModemTransfer::kSettleTimer] - Clock::now(), std::chrono::milliseconds(1000));
    transfer.OnTimer(XYModemTransfer::kSettleTimer);
    EXPECT_EQ(host.sent, "\x04\x04\x04");
    // One quiet wait after a request is no end: rx has not taken the file.
    transfer.OnTimer(XYModemTransfer::kTimeoutTimer);
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::EndOfFileSent);
    EXPECT_EQ(host.sent, "\x04\x04\x04\x04");
    Feed(transfer, "\x06");
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    EXPECT_TRUE(host.reports.empty());
}

// The EOT written again on our wait crosses rx's request and rx takes it:
// its answer comes while the EOT for that request waits out its spacing.
// The answer ends the send, and that EOT never follows to the host's shell.
TEST_F(XYModemHostileTest, AnAnswerWhileTheNextEndOfFileWaitsEndsTheSend)
{
    XYModemTransfer transfer(&host, "xmodem", false);
    SendToTheEndOfFile(transfer);
    transfer.OnTimer(XYModemTransfer::kTimeoutTimer);
    ASSERT_EQ(host.sent, "\x04\x04");
    for (const char* answer : {"\x15", "\x06"}) {
        buffer.Append(answer, 1);
        transfer.ProcessReceived(buffer);
    }
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    EXPECT_EQ(host.timers.count(XYModemTransfer::kSettleTimer), 0u);
    transfer.OnTimer(XYModemTransfer::kSettleTimer);
    EXPECT_EQ(host.sent, "\x04\x04");
    EXPECT_TRUE(host.reports.empty());
}

TEST_F(XYModemHostileTest, AnAnnouncedSizeCutsThePaddingAndHugeSizesAreHarmless)
{
    struct Case {
        const char* size;
        size_t written;
    } cases[] = {{"100", 100}, {"9223372036854775808", 256}, {"99999999999999999999999", 256}};
    for (const Case& c : cases) {
        XYModemTransfer transfer(&host, "ymodem", false);
        transfer.ReceiveYmodem(dir.path());
        Feed(transfer, Header("sized", std::string(c.size) + " 0 100644") + Block(1, std::string(128, 'x')) +
                           Block(2, std::string(128, 'y')) + "\x04\x04");
        // The end of a file empties the input: the batch's end comes after it.
        Feed(transfer, Header("", ""));
        EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done) << c.size;
        EXPECT_EQ(ReadAll(Path("sized")).size(), c.written) << c.size;
        struct stat st;
        ASSERT_EQ(stat(Path("sized").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
}

class YmodemRefusedNameTest : public XYModemHostileTest, public testing::WithParamInterface<const char*> {};

TEST_P(YmodemRefusedNameTest, IsNeverCreated)
{
    XYModemTransfer transfer(&host, "ymodem", false);
    mkdir(Path("in").c_str(), 0700);
    transfer.ReceiveYmodem(Path("in"));
    Feed(transfer, Header(GetParam(), "5 0 0"));
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Aborted);
    EXPECT_EQ(host.reports, std::vector<uint32_t>{0x610002AF});
    EXPECT_NE(access(Path("x").c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, YmodemRefusedNameTest, testing::Values(".", "..", "../x", "a/b", "x\x01", "x\x7f"));

TEST_F(XYModemHostileTest, ALinkInTheFolderIsNotFollowed)
{
    mkdir(Path("in").c_str(), 0700);
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("in/l").c_str()), 0);
    XYModemTransfer transfer(&host, "ymodem", false);
    transfer.ReceiveYmodem(Path("in"));
    Feed(transfer, Header("l", "5 0 0"));
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Aborted);
    EXPECT_EQ(host.reports, std::vector<uint32_t>{0xE1000052});
    EXPECT_NE(access(Path("outside").c_str(), F_OK), 0);
}

TEST_F(XYModemHostileTest, FourCancelsStopTheSenderAndThreeDoNot)
{
    WriteAll(Path("f"), std::string(300, 'z'));
    for (int cans : {3, 4}) {
        host.reports.clear();
        XYModemTransfer transfer(&host, "xmodem", false);
        transfer.SendXmodem(Path("f"));
        Feed(transfer, "C" + std::string(cans, '\x18'));
        EXPECT_EQ(transfer.IsFinished(), cans == 4) << cans;
        EXPECT_EQ(host.reports.size(), cans == 4 ? 1u : 0u) << cans;
    }
}

TEST_F(XYModemHostileTest, AYmodemStartRequestAfterABlockRepeatsIt)
{
    WriteAll(Path("f"), "x");
    host.room = 100;
    XYModemTransfer transfer(&host, "ymodem", false);
    transfer.SendYmodem({Path("f")});
    Feed(transfer, "C\x06" "C");
    std::string block = Block(1, "x");
    ASSERT_EQ(host.sent.substr(host.sent.size() - block.size()), block);
    host.sent.clear();
    // The receiver timed out waiting for block 1: it asks again, it does not acknowledge.
    Feed(transfer, "C");
    EXPECT_EQ(host.sent, block);
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::BlockSent);
}

// A receiver gone mid-file (killed, its shell's prompt ignored as its messages are) is
// probed a bounded number of times, then the send gives up and the keyboard comes back.
TEST_F(XYModemHostileTest, AReceiverSilentAfterABlockIsProbedThenGivenUp)
{
    WriteAll(Path("f"), std::string(3000, 'x'));
    host.room = 100;
    XYModemTransfer transfer(&host, "ymodem", true);
    transfer.SendYmodem({Path("f")});
    Feed(transfer, "C\x06" "C");
    ASSERT_EQ(transfer.GetState(), XYModemTransfer::BlockSent);
    Feed(transfer, "\r\n$ ");
    host.sent.clear();
    for (int i = 0; i < XYModemTransfer::kProbes; ++i)
        transfer.OnTimer(XYModemTransfer::kTimeoutTimer);
    EXPECT_EQ(host.sent, std::string(XYModemTransfer::kProbes, char(XYModemTransfer::kProbeByte)));
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::BlockSent);
    transfer.OnTimer(XYModemTransfer::kTimeoutTimer);
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Aborted);
    EXPECT_EQ(host.reports, std::vector<uint32_t>{0xE10000A4});
}

// At trace level 4 a bad packet is shown as a hex dump, its control bytes
// as "."; below it nothing is shown.
TEST_F(XYModemHostileTest, ABadPacketIsDumpedAtTraceLevelFour)
{
    for (int level : {3, 4}) {
        host.traceLevel = level;
        host.screen.clear();
        buffer.Clear();
        XYModemTransfer transfer(&host, "xmodem", false);
        transfer.ReceiveXmodem(Path("f"));
        std::string bad = Block(1, "\x1b[2J" + std::string(123, 'a'));
        bad[10] ^= 1;
        Feed(transfer, bad);
        ASSERT_EQ(transfer.GetState(), XYModemTransfer::DrainingError) << level;
        size_t at = host.screen.find("\r\nError receiving packet 1... error data follows:\r\n");
        if (level < 4) {
            EXPECT_EQ(at, std::string::npos) << host.screen;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << host.screen;
        EXPECT_NE(host.screen.find("00000000 | 01 01 fe 1b 5b 32 4a 61 "), std::string::npos) << host.screen;
        EXPECT_EQ(host.screen.find('\x1b'), std::string::npos) << "the peer's escape reached the screen";
    }
}

TEST_F(XYModemHostileTest, ABadBlockIsDrainedAndAskedForAgain)
{
    XYModemTransfer transfer(&host, "xmodem", false);
    transfer.ReceiveXmodem(Path("f"));
    std::string bad = Block(1, std::string(128, 'a'));
    bad[10] ^= 1;
    Feed(transfer, bad);
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::DrainingError);
    transfer.OnTimer(XYModemTransfer::kTimeoutTimer);
    EXPECT_EQ(host.sent, "CC");
    Feed(transfer, Block(1, std::string(128, 'a')) + "\x04\x04");
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    EXPECT_EQ(ReadAll(Path("f")), std::string(128, 'a'));
}

// The sender killed after one block, with or without the shell's prompt
// after it: ten quiet waits later the receive ends, saying the file is cut
// short, and the block that came is kept.
TEST_F(XYModemHostileTest, ASenderGoneMidFileIsGivenUpAndThePartIsKept)
{
    struct Case {
        const char* name;
        bool ymodem;
        std::string after;
        std::string said;
    } cases[] = {
        {"xmodem", false, "", " is incomplete: 128 bytes arrived before"},
        {"xmodem_then_a_prompt", false, "\r\n# ", " is incomplete: 128 bytes arrived before"},
        {"ymodem", true, "", " is incomplete: 128 of 1000 bytes arrived before"},
    };
    for (const Case& c : cases) {
        host.reports.clear();
        host.reportTexts.clear();
        XYModemTransfer transfer(&host, c.ymodem ? "ymodem" : "xmodem", false);
        if (c.ymodem) {
            transfer.ReceiveYmodem(dir.path());
            Feed(transfer, Header("f", "1000 0 100644"));
        } else {
            transfer.ReceiveXmodem(Path("f"));
        }
        Feed(transfer, Block(1, std::string(128, 'a')) + c.after);
        for (int i = 0; i < 10; ++i)
            transfer.OnTimer(XYModemTransfer::kTimeoutTimer);
        EXPECT_FALSE(transfer.IsFinished()) << c.name;
        transfer.OnTimer(XYModemTransfer::kTimeoutTimer);
        EXPECT_EQ(transfer.GetState(), XYModemTransfer::Aborted) << c.name;
        EXPECT_EQ(host.reports, (std::vector<uint32_t>{0xE10000A5, c.ymodem ? 0xA1000307u : 0xA1000308u})) << c.name;
        ASSERT_EQ(host.reportTexts.size(), 2u) << c.name;
        EXPECT_EQ(host.reportTexts[1].rfind(Path("f") + c.said, 0), 0u) << c.name << ": " << host.reportTexts[1];
        EXPECT_EQ(ReadAll(Path("f")), std::string(128, 'a')) << c.name;
    }
}

// A header that comes again after the first was garbled, or after the
// start requests fell back to checksums (a loaded sender starts late), still
// names the file: it is never taken for data.
TEST_F(XYModemHostileTest, AHeaderAskedForAgainStillNamesTheFile)
{
    struct Case {
        const char* name;
        bool garbledFirst;
        int quietTicks;   // start requests unanswered before the header
    } cases[] = {{"after_a_bad_header", true, 0}, {"after_the_checksum_fallback", false, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XYModemTransfer transfer(&host, "ymodem", false);
        transfer.ReceiveYmodem(dir.path());
        bool crc = c.quietTicks < 4;
        for (int i = 0; i < c.quietTicks; ++i)
            transfer.OnTimer(XYModemTransfer::kTimeoutTimer);
        std::string name = std::string("again-") + c.name;
        std::string header = HeaderData(name, "128 0 100644", 128);
        auto block = [crc](uint8_t number, const std::string& data) {
            return BuildBlock(SOH, number, reinterpret_cast<const uint8_t*>(data.data()), data.size(), crc);
        };
        if (c.garbledFirst) {
            std::string bad = block(0, header);
            bad[10] ^= 1;
            Feed(transfer, bad);
            EXPECT_EQ(transfer.GetState(), XYModemTransfer::DrainingError);
            transfer.OnTimer(XYModemTransfer::kTimeoutTimer);
        }
        Feed(transfer, block(0, header) + block(1, std::string(128, 'z')) + "\x04\x04");
        Feed(transfer, block(0, HeaderData("", "", 128)));
        EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
        EXPECT_EQ(ReadAll(Path(name)), std::string(128, 'z'));
        EXPECT_TRUE(host.reports.empty()) << host.reports.size();
    }
}

// The batch's closing block 0: a receiver that asks again gets it again; one
// whose ACK was lost as it exited (lrzsz empties the line as it quits) is
// followed by the shell's output, which ends the batch and stays unread for
// the screen.
TEST_F(XYModemHostileTest, TheBatchEndIsRepeatedOnRequestAndTheShellsOutputEndsIt)
{
    WriteAll(Path("f"), "x");
    host.room = 100;
    XYModemTransfer transfer(&host, "ymodem", false);
    transfer.SendYmodem({Path("f")});
    // Block 1 goes after its pause; its ACK follows.
    Feed(transfer, "C\x06" "C");
    Feed(transfer, "\x06");
    ASSERT_EQ(transfer.GetState(), XYModemTransfer::EndOfFileSent);
    Feed(transfer, "\x06" "C");
    ASSERT_EQ(transfer.GetState(), XYModemTransfer::LastHeaderSent);
    std::string end = Header("", "0 0 0");
    ASSERT_EQ(host.sent.substr(host.sent.size() - end.size()), end);
    host.sent.clear();
    Feed(transfer, "C");
    EXPECT_EQ(host.sent, end) << "asked again after the receiver's own wait";
    Feed(transfer, "done-0\r\n$ ");
    EXPECT_EQ(transfer.GetState(), XYModemTransfer::Done);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Current()), buffer.Unread()), "done-0\r\n$ ");
}

}  // namespace
