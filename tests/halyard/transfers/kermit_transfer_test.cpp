// The Kermit engine against C-Kermit over a socat pty pair, both ways and
// with each block check and packet length, and against packets a hostile
// sender writes.
#include "halyard/transfers/kermit_transfer.h"

#include "halyard/transfers/kermit_packet.h"
#include "transfers/pty_peer.h"

using namespace Halyard;
using namespace Halyard::Kermit;
using namespace transfertest;

namespace {

// Keeps everything the engine sent as well.
class RecordingHost : public Host {
public:
    // Host::Send keeps bytes in `sent` only while it has no descriptor. With a live pty they go
    // straight to the line, so this copy is what the tests search.
    std::string all;
    void Send(const std::string& bytes) override
    {
        all += bytes;
        Host::Send(bytes);
    }
};

// One test's bed: the base opens the pty pair and the folders, StartKermit puts C-Kermit on end 1,
// and Run drives the engine on end 0 through `recording`.
class KermitPeerTest : public PtyPeerTest {
protected:
    // The base SetUp asks for this name and skips the test when the program is not installed.
    const char* Program() override { return "kermit"; }
    void SetUp() override
    {
        PtyPeerTest::SetUp();
        // Must follow the base SetUp, which opens the descriptor. `host` still owns it and closes
        // it in TearDown; `recording` only borrows it.
        recording.fd = host.fd;
        // The test's own init file: nothing of the user's Kermit set-up applies.
        setenv("HOME", dir.path().c_str(), 1);
    }
    // C-Kermit on the pty's other end with `settings` and `action`; its own
    // output goes to a log, not to the line.
    void StartKermit(const std::string& folder, const std::string& settings, const std::string& action)
    {
        // `settings` come last, so a case can override the lines before them. The packet log is
        // read back by SendsToKermitIntact.
        std::string commands = "set carrier-watch off\nset delay 0\nset file names literal\nlog packets " +
                               Path("packets.log") + "\n" + settings + "\n";
        WriteAll(Path("kermit.ini"), commands);
        // StartPeer appends its own redirections to the pty. The parentheses keep those on the
        // subshell, while kermit's own output goes to kermit.log, its input is /dev/null, and it
        // opens the line itself through -l.
        StartPeer(folder, "(kermit -y " + Path("kermit.ini") + " -l " + pair->ptyPath(1) + " -i " + action + " >" +
                              Path("kermit.log") + " 2>&1 </dev/null)");
    }
    std::string Log() { return ReadAll(Path("kermit.log")) + ReadAll(Path("peer.log")); }

    RecordingHost recording;
};

struct FileCase {
    const char* name;
    std::string bytes;
};

// Gives the same bytes on every call, as RandomBytes has a fixed seed. The tests rely on this:
// they call it once to write the files and again to compare the copies.
std::vector<FileCase> Files()
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // Both runs are longer than one repeat group of 94 can hold: 200 splits as 94 + 94 + 12, and
    // 300 as three groups of 94 and one of 18.
    return {{"random", RandomBytes(100000)}, {"runs", std::string(200, 'a') + std::string(300, '\0')},
            {"all_bytes", all}, {"empty", ""}};
}

struct KermitCase {
    const char* name;
    const char* settings;
};
// GoogleTest finds this by argument lookup and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const KermitCase& c, std::ostream* os) { *os << c.name; }

// The names end up in test names, so they may hold only letters, digits and underscores.
const KermitCase kCases[] = {
    {"Defaults", ""},
    {"BlockCheck1", "set block-check 1"},
    {"BlockCheck2", "set block-check 2"},
    {"BlockCheck3", "set block-check 3"},
    {"ShortPackets", "set receive packet-length 80\nset send packet-length 80"},
    {"LongPackets", "set receive packet-length 4000\nset send packet-length 4000"},
};

class KermitBothWaysTest : public KermitPeerTest, public testing::WithParamInterface<KermitCase> {};

TEST_P(KermitBothWaysTest, ReceivesFromKermitIntact)
{
    std::string names;
    for (const FileCase& f : Files()) {
        WriteAll(Path("in/" + std::string(f.name)), f.bytes);
        // Each name brings its own leading space, so the action reads "-s random runs all_bytes
        // empty". Bare names are enough because the peer starts in that folder.
        names += std::string(" ") + f.name;
    }
    KermitTransfer transfer(&recording, false);
    transfer.Start();
    transfer.ReceiveFiles(Path("out"));
    StartKermit(Path("in"), GetParam().settings, "-s" + names);
    // Run must be given `recording`: the engine sets its timers and pass requests there, and the
    // loop would otherwise watch those of the fixture's `host`.
    EXPECT_EQ(Run(transfer, nullptr, &recording), 0) << Log();
    EXPECT_EQ(transfer.GetState(), KermitTransfer::KermitDone);
    for (const FileCase& f : Files())
        EXPECT_TRUE(ReadAll(Path("out/" + std::string(f.name))) == f.bytes) << f.name;
    EXPECT_TRUE(recording.reports.empty());
}

TEST_P(KermitBothWaysTest, SendsToKermitIntact)
{
    std::deque<std::string> paths;
    for (const FileCase& f : Files()) {
        WriteAll(Path("in/" + std::string(f.name)), f.bytes);
        paths.push_back(Path("in/" + std::string(f.name)));
    }
    KermitTransfer transfer(&recording, false);
    transfer.Start();
    transfer.SendFiles(paths);
    StartKermit(Path("out"), GetParam().settings, "-r");
    EXPECT_EQ(Run(transfer, nullptr, &recording), 0) << Log();
    EXPECT_EQ(transfer.GetState(), KermitTransfer::KermitDone);
    for (const FileCase& f : Files())
        EXPECT_TRUE(ReadAll(Path("out/" + std::string(f.name))) == f.bytes) << f.name;
    // The runs went as repeat groups.
    EXPECT_NE(ReadAll(Path("packets.log")).find("~"), std::string::npos);
    EXPECT_NE(recording.screen.find("\r\nStarting kermit transfer.  Press Ctrl+C to cancel."), std::string::npos);
}

// The generator appends the case's name, giving for example
// Settings/KermitBothWaysTest.SendsToKermitIntact/BlockCheck3.
INSTANTIATE_TEST_SUITE_P(Settings, KermitBothWaysTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<KermitCase>& info) { return info.param.name; });

TEST_F(KermitPeerTest, TextModeSendsCrLf)
{
    WriteAll(Path("in/text"), "one\ntwo\n");
    KermitTransfer transfer(&recording, true);
    transfer.SendFiles({Path("in/text")});
    StartKermit(Path("out"), "set file type binary", "-r");
    EXPECT_EQ(Run(transfer, nullptr, &recording), 0) << Log();
    EXPECT_EQ(transfer.GetState(), KermitTransfer::KermitDone);
    // Checked on the wire, not in the copy. Each LF leaves as CR LF, and control characters go
    // quoted with bit 6 flipped: 13 becomes #M and 10 becomes #J.
    EXPECT_NE(recording.all.find("one#M#Jtwo#M#J"), std::string::npos);
    // The file-type attribute says text.
    EXPECT_NE(recording.all.find("\"!A"), std::string::npos);
}

TEST_F(KermitPeerTest, CancelAfterTheStartSendsUserCanceled)
{
    // 4 MiB is far beyond the 200000 bytes OnceArrived waits for, so the abort falls in the middle
    // of the file.
    WriteAll(Path("in/big"), RandomBytes(4 << 20));
    KermitTransfer transfer(&recording, false);
    transfer.SendFiles({Path("in/big")});
    StartKermit(Path("out"), "", "-r");
    bool aborted = false;
    // Run returns only once the engine has finished and kermit has exited, so a nonzero code also
    // shows that the peer saw the transfer fail.
    int code = Run(transfer, OnceArrived("out/big", &aborted, [&] { transfer.Abort(); }), &recording);
    EXPECT_TRUE(aborted);
    EXPECT_NE(code, 0);
    EXPECT_EQ(transfer.GetState(), KermitTransfer::KermitFailed);
    EXPECT_NE(recording.all.find("EUser canceled transfer"), std::string::npos);
}

// ---- byte-exact cases

TEST(KermitPacket, BlockChecksAndForms)
{
    // A Send-Init as C-Kermit writes it, with its type-1 check.
    std::string s = BuildPacket('S', 0, "~/ @-#Y3~^>J)0___F\"U1", 1, 94);
    // The literal is split after \x01 because the 8 would otherwise be read as another hex digit.
    // The 8 is the length: sequence, type, 21 data bytes and check make 24, and 24 + 32 is '8'.
    // The check skips the mark and itself, hence the size less 2.
    EXPECT_EQ(s, "\x01" "8 S~/ @-#Y3~^>J)0___F\"U1" + BlockCheck(1, reinterpret_cast<const uint8_t*>(s.data()) + 1,
                                                                  s.size() - 2));
    for (int type = 1; type <= 3; ++type) {
        // One length character counts at most 94, so 200 and 4000 bytes need the extended form.
        for (size_t size : {0u, 10u, 200u, 4000u}) {
            std::string data(size, 'x');
            std::string p = BuildPacket('D', 5, data, type, 94);
            Packet out;
            size_t length = 0;
            ASSERT_EQ(ScanPacket(reinterpret_cast<const uint8_t*>(p.data()), p.size(), type, &out, &length),
                      Scan::Good)
                << type << " " << size;
            EXPECT_EQ(length, p.size());
            EXPECT_EQ(out.data, data);
            EXPECT_EQ(out.sequence, 5);
            // The middle byte is never the mark or a length: in the empty packets it is the
            // sequence or the type, elsewhere data. The packet therefore still scans as whole, and
            // the block check has to catch the change.
            p[p.size() / 2] ^= 1;
            EXPECT_EQ(ScanPacket(reinterpret_cast<const uint8_t*>(p.data()), p.size(), type, &out, &length),
                      Scan::Bad);
        }
    }
}

// With its own header check, for the extended form.
std::string ExtendedHeader(int total)
{
    // A blank length character, which is 0, marks the extended form. The real length follows as
    // two base-95 digits: 200 would be 2 and 10.
    std::string h = std::string("\x01 !D") + tochar(total / 95) + tochar(total % 95);
    // Covers five characters: length, sequence, type and the two extended digits. With this check
    // right, the cases below fail for their length and not for a damaged header.
    return h + BlockCheck(1, reinterpret_cast<const uint8_t*>(h.data()) + 1, 5);
}

// A short packet of no data with its block check of `checkType`.
std::string EmptyPacket(int checkType)
{
    // The length counts sequence, type and check, so check type 2 gives 4, written '$'.
    std::string p = std::string("\x01") + tochar(checkType + 2) + " D";
    return p + BlockCheck(checkType, reinterpret_cast<const uint8_t*>(p.data()) + 1, 3);
}

// The length must hold the block check of the packet's type: 1, 2 or 3 bytes.
TEST(KermitPacket, LengthsOutOfRangeAreBad)
{
    // Incomplete means more bytes may still finish the packet: '+' announces 11 characters after
    // it and only two are there. Bad means no further bytes can help.
    struct Case {
        const char* name;
        std::string bytes;
        int checkType;
        Scan scan;
    } cases[] = {
        {"length character below the range", std::string("\x01\x22" " D", 4) + "xx", 1, Scan::Bad},
        {"length 3 cannot hold check 2", std::string("\x01") + tochar(3) + " Dxxxx", 2, Scan::Bad},
        {"length 4 cannot hold check 3", std::string("\x01") + tochar(4) + " Dxxxx", 3, Scan::Bad},
        {"length 4 holds check 2 and no data", EmptyPacket(2), 2, Scan::Good},
        {"length 5 holds check 3 and no data", EmptyPacket(3), 3, Scan::Good},
        {"extended length 1 cannot hold check 2", ExtendedHeader(1) + "xx", 2, Scan::Bad},
        {"extended length 2 cannot hold check 3", ExtendedHeader(2) + "xxx", 3, Scan::Bad},
        {"extended above 4095", std::string("\x01 !D") + tochar(60) + tochar(0) + "x", 1, Scan::Bad},
        {"truncated", "\x01" "+ D", 1, Scan::Incomplete},
        {"type not a letter", "\x01" "# 1xxxxxx", 1, Scan::Bad},
    };
    for (const Case& c : cases) {
        Packet out;
        size_t length = 0;
        EXPECT_EQ(ScanPacket(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.checkType, &out,
                             &length),
                  c.scan)
            << c.name;
    }
}

TEST(KermitPacket, EncodingRoundTrips)
{
    Prefixes prefixes;
    prefixes.rept = '~';
    prefixes.qbin = '&';
    // Covers a long run, the prefix characters themselves, DEL, a control character, the same one
    // with the eighth bit set, 0xFF, and a run of NULs that needs both repeating and quoting.
    std::string bytes = std::string(200, 'q') + "#&~" + std::string(1, '\x7f') + "\x01\x81\xff" + std::string(5, '\0');
    std::string encoded;
    size_t taken = EncodeData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), prefixes, false, 4000,
                              &encoded);
    // 4000 leaves room for everything, so nothing may be left over. In the text below, "~~q" is
    // the repeat prefix, the count 94 (also written '~') and the byte; the last count is 12,
    // written ','.
    EXPECT_EQ(taken, bytes.size());
    // 200 equal bytes: groups of at most 94.
    EXPECT_EQ(encoded.compare(0, 9, "~~q~~q~,q"), 0) << encoded;
    std::string decoded;
    ASSERT_TRUE(DecodeData(encoded, prefixes, &decoded));
    EXPECT_TRUE(decoded == bytes);
    // A peer offering neither long packets nor a MAXL above 80.
    Parameters peer = DecodeParameters(std::string("~") + "(");
    EXPECT_EQ(peer.maxl, 94);
    // '!' states a length of 1, which is raised to 20.
    EXPECT_EQ(DecodeParameters("!").maxl, 20);
}

// No pty and no peer program: `host` has no descriptor, so answers collect in `host.sent`, and
// each test hands the engine its packets directly.
class KermitHostileTest : public testing::Test {
protected:
    void Feed(KermitTransfer& transfer, const std::string& bytes)
    {
        buffer.Append(bytes.data(), static_cast<int>(bytes.size()));
        transfer.ProcessReceived(buffer);
    }
    // A receive into the test's folder, at the point where file "f" is open.
    void OpenFile(KermitTransfer& transfer)
    {
        transfer.ReceiveFiles(dir.path());
        // The final 1 in the parameters asks for block check 1, which the later packets use too.
        // This packet and the file header take sequences 0 and 1, so a test goes on from 2.
        Feed(transfer, BuildPacket('S', 0, "~* @-#Y1", 1, 94) + "\r");
        Feed(transfer, BuildPacket('F', 1, "f", 1, 94) + "\r");
    }
    // CanSend uses up one unit per call and no Run loop refills it here; at the default 0 it would
    // refuse at once.
    void SetUp() override { host.room = 1000; }
    std::string Path(const std::string& name) { return dir.File(name); }
    twtest::TempDir dir;
    Host host;
    TermDataBuffer buffer;
};

TEST_F(KermitHostileTest, ReceivedNamesAreRefusedOrKeptInTheFolder)
{
    // Receiving one level down makes "../x" point into the test's own folder, where the last check
    // can look for it.
    mkdir(Path("in").c_str(), 0700);
    for (const char* name : {"..", ".", "a/b", "../x", "x#@"}) {
        host.reports.clear();
        KermitTransfer transfer(&host, false);
        transfer.ReceiveFiles(Path("in"));
        Feed(transfer, BuildPacket('S', 0, "~* @-#Y1", 1, 94) + "\r");
        // "#@" is a quoted NUL.
        Feed(transfer, BuildPacket('F', 1, name, 1, 94) + "\r");
        EXPECT_EQ(transfer.GetState(), KermitTransfer::ErrorSent) << name;
        EXPECT_EQ(host.reports, std::vector<uint32_t>{0x610002AF}) << name;
    }
    EXPECT_NE(access(Path("x").c_str(), F_OK), 0);
}

TEST_F(KermitHostileTest, ADuplicateDataPacketIsAnsweredAgainAndWrittenOnce)
{
    KermitTransfer transfer(&host, false);
    OpenFile(transfer);
    std::string d = BuildPacket('D', 2, "hello", 1, 94) + "\r";
    // Skips the answers to the first two packets, so only what the data packet brings is compared.
    size_t mark = host.sent.size();
    Feed(transfer, d);
    std::string ack = host.sent.substr(mark);
    EXPECT_EQ(ack, BuildPacket('Y', 2, "", 1, 94) + "\r");
    Feed(transfer, d);
    EXPECT_EQ(host.sent.substr(mark + ack.size()), ack);
    // The sequence goes on at 3, since the duplicate must not advance it. Both packets arrive in
    // one pass, and the engine has to handle both.
    Feed(transfer, BuildPacket('Z', 3, "", 1, 94) + "\r" + BuildPacket('B', 4, "", 1, 94) + "\r");
    EXPECT_EQ(transfer.GetState(), KermitTransfer::KermitDone);
    EXPECT_EQ(ReadAll(Path("f")), "hello");
}

// The line still busy with the Z's answer when the B comes: the B's answer
// is handed on although the transfer ends, else the sender retries it and fails.
TEST_F(KermitHostileTest, TheLastAnswerGoesOutThoughTheLineIsBusy)
{
    KermitTransfer transfer(&host, false);
    OpenFile(transfer);
    Feed(transfer, BuildPacket('Z', 2, "", 1, 94) + "\r");
    host.room = 0;
    Feed(transfer, BuildPacket('B', 3, "", 1, 94) + "\r");
    EXPECT_EQ(transfer.GetState(), KermitTransfer::KermitDone);
    std::string ack = BuildPacket('Y', 3, "", 1, 94) + "\r";
    // Guards the subtraction below, which would wrap around if less than one answer had been sent.
    ASSERT_GE(host.sent.size(), ack.size());
    EXPECT_EQ(host.sent.substr(host.sent.size() - ack.size()), ack);
}

// The sender quiet after a data packet: the retries run out, and the report
// says the file is cut short where the part is kept.
TEST_F(KermitHostileTest, ASenderGoneMidFileEndsWithThePartKept)
{
    KermitTransfer transfer(&host, false);
    OpenFile(transfer);
    Feed(transfer, BuildPacket('D', 2, "hello", 1, 94) + "\r");
    // Fires the timer by hand instead of waiting. The bound of 20 makes an engine that never gives
    // up fail the test rather than hang it.
    for (int i = 0; i < 20 && !transfer.IsFinished(); ++i)
        transfer.OnTimer(KermitTransfer::kTimeoutTimer);
    EXPECT_EQ(transfer.GetState(), KermitTransfer::KermitFailed);
    EXPECT_EQ(host.reports, (std::vector<uint32_t>{0xE10000A5, 0xA1000308}));
    ASSERT_EQ(host.reportTexts.size(), 2u);
    EXPECT_EQ(host.reportTexts[1], Path("f") + " is incomplete: 5 bytes arrived before the transfer ended. The part received is kept.");
    EXPECT_EQ(ReadAll(Path("f")), "hello");
}

TEST_F(KermitHostileTest, APeerErrorEndsWithItsText)
{
    KermitTransfer transfer(&host, false);
    transfer.ReceiveFiles(dir.path());
    // No carriage return follows: the length alone shows that the packet is whole.
    Feed(transfer, BuildPacket('E', 0, "disk full", 1, 94));
    EXPECT_EQ(transfer.GetState(), KermitTransfer::KermitFailed);
    EXPECT_EQ(host.reports, std::vector<uint32_t>{0xA1000010});
}

TEST_F(KermitHostileTest, AnUnopenableFileIsSkipped)
{
    WriteAll(Path("good"), "x");
    KermitTransfer transfer(&host, false);
    // The missing path and the folder each bring one report, and the send then goes on to the
    // third entry.
    transfer.SendFiles({Path("missing"), dir.path(), Path("good")});
    // The peer takes long packets but gives no extended length, and no timeout.
    Feed(transfer, BuildPacket('Y', 0, std::string("~ ") + " @-#N1~" + tochar(kCapLong), 1, 94) + "\r");
    EXPECT_EQ(host.reports, (std::vector<uint32_t>{0xE10000A2, 0xE10000A2}));
    EXPECT_EQ(transfer.GetState(), KermitTransfer::FileHeaderSent);
    // The type letter directly before the name shows that the file goes without its folder path.
    EXPECT_NE(host.sent.find(std::string("Fgood")), std::string::npos);
    EXPECT_EQ(host.timers.count(KermitTransfer::kTimeoutTimer), 1u);
    // The peer's timeout of 0 must not become a timer that is due at once.
    EXPECT_GT(host.timers[KermitTransfer::kTimeoutTimer], Clock::now() + std::chrono::seconds(2));
}

}  // namespace
