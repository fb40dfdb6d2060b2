// The Zmodem engine against lrzsz over a socat pty pair, and against frames
// a hostile sender writes.
#include "halyard/transfers/zmodem_transfer.h"

#include "screen_dump.h"
#include "session_stand_in.h"
#include "transfers/pty_peer.h"

using namespace Halyard;
using namespace Halyard::Zmodem;
using namespace transfertest;

namespace {

// lrzsz's sz and rz at the other end.
class ZmodemPeerTest : public PtyPeerTest {
protected:
    const char* Program() override { return "sz"; }
};

struct FileCase {
    const char* name;
    std::string bytes;
};

const std::vector<FileCase>& Files()
{
    static const std::vector<FileCase> files = {
        {"empty", ""}, {"one", "x"}, {"three_mib", RandomBytes(3 << 20)}, {"all_bytes", AllByteValues()}};
    return files;
}

TEST_F(ZmodemPeerTest, ReceivesFromSzEveryFileIntact)
{
    std::string names;
    for (const FileCase& f : Files()) {
        WriteAll(Path("in/" + std::string(f.name)), f.bytes);
        names += std::string(" ") + f.name;
    }
    ZmodemOptions options;
    options.downloadFolder = Path("out");
    ZmodemTransfer transfer(&host, options, {});
    transfer.Start();
    StartPeer(Path("in"), "sz -b" + names);
    EXPECT_EQ(Run(transfer), 0) << ReadAll(Path("peer.log"));
    EXPECT_EQ(transfer.GetState(), ZmodemTransfer::Completed);
    for (const FileCase& f : Files()) {
        struct stat st;
        ASSERT_EQ(stat(Path("out/" + std::string(f.name)).c_str(), &st), 0) << f.name;
        EXPECT_TRUE(ReadAll(Path("out/" + std::string(f.name))) == f.bytes) << f.name;
    }
    // The empty file is created and skipped, as sz reports.
    EXPECT_NE(ReadAll(Path("peer.log")).find("skipped: empty"), std::string::npos) << ReadAll(Path("peer.log"));
    EXPECT_NE(host.screen.find("\r\nStarting zmodem transfer.  Press Ctrl+C to cancel."), std::string::npos);
    EXPECT_NE(host.screen.find("\r\nTransferring three_mib..."), std::string::npos);
    EXPECT_NE(host.screen.find("  100%    3072 KB   "), std::string::npos) << host.screen;
    EXPECT_TRUE(host.reports.empty());
}

struct SendCase {
    const char* name;
    bool crc32, force1024, encodeDel;
};
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class ZmodemSendTest : public ZmodemPeerTest, public testing::WithParamInterface<SendCase> {};

TEST_P(ZmodemSendTest, SendsToRzEveryFileIntact)
{
    std::deque<std::string> uploads;
    for (const FileCase& f : Files()) {
        WriteAll(Path("in/" + std::string(f.name)), f.bytes);
        uploads.push_back(Path("in/" + std::string(f.name)));
    }
    ZmodemOptions options;
    options.crc32 = GetParam().crc32;
    options.force1024 = GetParam().force1024;
    options.encodeDel = GetParam().encodeDel;
    ZmodemTransfer transfer(&host, options, uploads);
    transfer.Start();
    StartPeer(Path("out"), "rz -b -vv");
    EXPECT_EQ(Run(transfer), 0) << ReadAll(Path("peer.log"));
    EXPECT_EQ(transfer.GetState(), ZmodemTransfer::Completed);
    for (const FileCase& f : Files())
        EXPECT_TRUE(ReadAll(Path("out/" + std::string(f.name))) == f.bytes) << f.name;
    // rz offers CRC-32; it is used only with the option on.
    EXPECT_EQ(host.crc32Headers > 0, GetParam().crc32);
}

INSTANTIATE_TEST_SUITE_P(Options, ZmodemSendTest,
                         testing::Values(SendCase{"defaults", false, false, true},
                                         SendCase{"crc32", true, false, true},
                                         SendCase{"force_1024", false, true, true},
                                         SendCase{"del_unescaped", false, false, false}),
                         [](const testing::TestParamInfo<SendCase>& i) { return std::string(i.param.name); });

// "ZModem Upload ASCII" marks the file as text in its header (ZF0 = ZCNL);
// rz stores what it gets either way, so the flag is read off the wire too.
// A text file from sz -a comes in with its LF turned into CR LF.
struct TextCase {
    const char* name;
    bool sending;
    bool ascii;        // our upload option, when sending
    const char* peer;  // the lrzsz command
    std::string sent, arrived;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// Keeps a copy of what goes to the line.
struct RecordingHost : Host {
    std::string wire;
    void Send(const std::string& bytes) override
    {
        wire += bytes;
        Host::Send(bytes);
    }
};

class ZmodemTextTest : public ZmodemPeerTest, public testing::WithParamInterface<TextCase> {};

TEST_P(ZmodemTextTest, LineEndsFollowTheTextFlag)
{
    const TextCase& c = GetParam();
    WriteAll(Path("in/notes.txt"), c.sent);
    RecordingHost recording;
    recording.fd = host.fd;
    ZmodemOptions options;
    options.downloadFolder = Path("out");
    options.uploadAscii = c.ascii;
    std::deque<std::string> uploads;
    if (c.sending)
        uploads.push_back(Path("in/notes.txt"));
    ZmodemTransfer transfer(&recording, options, uploads);
    transfer.Start();
    StartPeer(Path(c.sending ? "out" : "in"), c.peer);
    EXPECT_EQ(Run(transfer, nullptr, &recording), 0) << ReadAll(Path("peer.log"));
    EXPECT_EQ(transfer.GetState(), ZmodemTransfer::Completed);
    EXPECT_EQ(ReadAll(Path("out/notes.txt")), c.arrived);
    if (!c.sending)
        return;
    TermDataBuffer wire;
    wire.Append(recording.wire.data(), static_cast<int>(recording.wire.size()));
    Reader reader;
    Header header;
    while (reader.ReadHeader(wire, &header) == ReadResult::Complete && header.type != ZFILE) {
    }
    ASSERT_EQ(header.type, ZFILE);
    EXPECT_EQ(header.value >> 24, c.ascii ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ascii, ZmodemTextTest,
    testing::Values(TextCase{"ascii_to_rz", true, true, "rz", "one\ntwo\n", "one\ntwo\n"},
                    TextCase{"binary_to_rz", true, false, "rz", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
                    TextCase{"from_sz_a", false, false, "sz -a notes.txt", "one\ntwo\n", "one\r\ntwo\r\n"}),
    [](const testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

TEST_F(ZmodemPeerTest, CapitalNamesArriveInLowerCase)
{
    WriteAll(Path("in/README.TXT"), "upper");
    ZmodemTransfer transfer(&host, ZmodemOptions(), {Path("in/README.TXT")});
    StartPeer(Path("out"), "rz -b");
    EXPECT_EQ(Run(transfer), 0);
    EXPECT_EQ(ReadAll(Path("out/readme.txt")), "upper");
}

// Ctrl+C in the middle aborts lrzsz at the other end, both ways.
TEST_F(ZmodemPeerTest, CancelWhileReceivingAbortsSz)
{
    WriteAll(Path("in/big"), RandomBytes(40 << 20));
    ZmodemOptions options;
    options.downloadFolder = Path("out");
    ZmodemTransfer transfer(&host, options, {});
    StartPeer(Path("in"), "sz -b big");
    bool aborted = false;
    int code = Run(transfer, OnceArrived("out/big", &aborted, [&] { transfer.Abort(); }));
    EXPECT_TRUE(aborted);
    EXPECT_NE(code, 0);
    EXPECT_EQ(transfer.GetState(), ZmodemTransfer::Failed);
    EXPECT_EQ(host.suppressed, 1);
}

TEST_F(ZmodemPeerTest, CancelWhileSendingAbortsRz)
{
    WriteAll(Path("in/big"), RandomBytes(40 << 20));
    ZmodemTransfer transfer(&host, ZmodemOptions(), {Path("in/big")});
    StartPeer(Path("out"), "rz -b");
    bool aborted = false;
    int code = Run(transfer, OnceArrived("out/big", &aborted, [&] { transfer.Abort(); }));
    EXPECT_TRUE(aborted);
    EXPECT_NE(code, 0);
    EXPECT_EQ(transfer.GetState(), ZmodemTransfer::Failed);
}

// sz killed in the middle of a file: its cancel (SIGTERM) often does not
// survive the line flush it does on exit, and SIGKILL sends none, so the
// receiver has to notice the quiet itself.
struct KillCase {
    const char* name;
    int signal;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class ZmodemKilledSenderTest : public ZmodemPeerTest, public testing::WithParamInterface<KillCase> {};

TEST_P(ZmodemKilledSenderTest, TheReceiveEndsWithAReport)
{
    WriteAll(Path("in/big"), RandomBytes(40 << 20));
    ZmodemOptions options;
    options.downloadFolder = Path("out");
    options.receiveIdle = 500;
    ZmodemTransfer transfer(&host, options, {});
    StartPeer(Path("in"), "sz -b big");
    pid_t shell = pid;
    bool killed = false;
    int code = Run(transfer, OnceArrived("out/big", &killed, [&] {
        // sz is the shell's only child.
        std::string children = ReadAll("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                                       "/children");
        pid_t sz = static_cast<pid_t>(std::atoi(children.c_str()));
        ASSERT_GT(sz, 0);
        kill(sz, GetParam().signal);
    }));
    EXPECT_TRUE(killed);
    EXPECT_NE(code, 0);
    EXPECT_EQ(transfer.GetState(), ZmodemTransfer::Failed);
    ASSERT_EQ(host.reports.size(), 2u);
    if (GetParam().signal == SIGKILL)
        EXPECT_EQ(host.reports[0], 0xE10000A5);
    else
        EXPECT_TRUE(host.reports[0] == 0xA100004C || host.reports[0] == 0xE10000A5) << std::hex << host.reports[0];
    EXPECT_EQ(host.timers.count(ZmodemTransfer::kIdleTimer), 0u);
    // The part that came is kept, and the last report says where and how much.
    struct stat st;
    ASSERT_EQ(stat(Path("out/big").c_str(), &st), 0);
    EXPECT_LT(st.st_size, 40 << 20);
    EXPECT_EQ(host.reports[1], 0xA1000307);
    EXPECT_EQ(host.reportTexts[1], Path("out/big") + " is incomplete: " + std::to_string(st.st_size) + " of " +
                                       std::to_string(40 << 20) +
                                       " bytes arrived before the transfer ended. The part received is kept.");
}

INSTANTIATE_TEST_SUITE_P(Signals, ZmodemKilledSenderTest,
                         testing::Values(KillCase{"term", SIGTERM}, KillCase{"kill", SIGKILL}),
                         [](const testing::TestParamInfo<KillCase>& i) { return std::string(i.param.name); });

// A hostile sender, frame by frame, with no peer program.
class ZmodemHostileTest : public testing::Test {
protected:
    void SetUp() override
    {
        mkdir(dir.File("down").c_str(), 0700);
        options.downloadFolder = dir.File("down");
        transfer = std::make_unique<ZmodemTransfer>(&host, options, std::deque<std::string>());
        Feed(HexHeader(ZRQINIT, 0));
        ASSERT_EQ(host.sent, HexHeader(ZRINIT, 0x03000000));
        host.sent.clear();
    }
    void Feed(const std::string& bytes)
    {
        buffer.Append(bytes.data(), static_cast<int>(bytes.size()));
        transfer->ProcessReceived(buffer);
    }
    void OfferFile(const std::string& info)
    {
        Feed(BinaryHeader(ZFILE, 0, false, Escaping{}) +
             DataSubpacket(reinterpret_cast<const uint8_t*>(info.data()), info.size(), ZCRCW, false, Escaping{}));
    }

    twtest::TempDir dir;
    Host host;
    ZmodemOptions options;
    TermDataBuffer buffer;
    std::unique_ptr<ZmodemTransfer> transfer;
};

class RefusedNameTest : public ZmodemHostileTest, public testing::WithParamInterface<const char*> {};

TEST_P(RefusedNameTest, IsSkippedAndNothingIsWritten)
{
    OfferFile(std::string(GetParam()) + std::string("\0" "5 0 0", 6));
    EXPECT_EQ(host.sent, HexHeader(ZSKIP, 0));
    EXPECT_EQ(transfer->GetState(), ZmodemTransfer::FileEnded);
    EXPECT_EQ(twtest::RunProcess({"find", dir.File(""), "-newer", dir.File("down"), "-type", "f"}).output, "");
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedNameTest,
                         testing::Values("", ".", "..", "../escape", "a/b", "/etc/passwd", "bell\a", "tab\tname"),
                         [](const testing::TestParamInfo<const char*>& i) { return "case" + std::to_string(i.index); });

TEST_F(ZmodemHostileTest, ALinkInTheFolderIsNotFollowed)
{
    WriteAll(dir.File("outside"), "keep");
    ASSERT_EQ(symlink(dir.File("outside").c_str(), dir.File("down/link").c_str()), 0);
    OfferFile(std::string("link\0" "4", 6));
    EXPECT_EQ(ReadAll(dir.File("outside")), "keep");
    EXPECT_EQ(host.reports, std::vector<uint32_t>{0x610002AE});
    EXPECT_EQ(host.sent, CancelSequence());
    // What the sender still sends is dropped until the line is quiet; the
    // shell's prompt after it is left for the screen.
    Feed(BinaryHeader(ZDATA, 0, false, Escaping{}) +
         DataSubpacket(reinterpret_cast<const uint8_t*>("\x01\x02zz"), 4, ZCRCG, false, Escaping{}) + "\x18\x18# ");
    EXPECT_EQ(transfer->GetState(), ZmodemTransfer::Draining);
    transfer->OnTimer(ZmodemTransfer::kTimeoutTimer);
    transfer->ProcessReceived(buffer);
    EXPECT_EQ(transfer->GetState(), ZmodemTransfer::Failed);
    std::string left(static_cast<size_t>(buffer.Unread()), '\0');
    buffer.Read(&left[0], buffer.Unread());
    EXPECT_EQ(left, "# ");
}

// sz killed in the middle of a file: its cut-off data, then the shell's
// lines and prompt. Asking again would type at that shell.
TEST_F(ZmodemHostileTest, ASenderGoneMidFileIsNotAskedAgainAndOnlyTheShellsLinesStay)
{
    OfferFile(std::string("f\0" "9000", 6));
    Feed(BinaryHeader(ZDATA, 0, false, Escaping{}) +
         DataSubpacket(reinterpret_cast<const uint8_t*>("abcd"), 4, ZCRCG, false, Escaping{}) + "e\x01\xfe" "\nsz-137\n\x1b[1m#\x1b[0m ");
    host.sent.clear();
    transfer->OnTimer(ZmodemTransfer::kIdleTimer);
    EXPECT_EQ(host.sent, "");
    EXPECT_EQ(host.reports, (std::vector<uint32_t>{0xE10000A5, 0xA1000307}));
    EXPECT_EQ(host.reportTexts.back().rfind(dir.File("down/f") + " is incomplete: 4 of 9000 bytes arrived", 0), 0u)
        << host.reportTexts.back();
    transfer->OnTimer(ZmodemTransfer::kTimeoutTimer);
    transfer->ProcessReceived(buffer);
    EXPECT_EQ(transfer->GetState(), ZmodemTransfer::Failed);
    std::string left(static_cast<size_t>(buffer.Unread()), '\0');
    buffer.Read(&left[0], buffer.Unread());
    EXPECT_EQ(left, "\nsz-137\n\x1b[1m#\x1b[0m ");
    EXPECT_EQ(ReadAll(dir.File("down/f")), "abcd");
}

TEST_F(ZmodemHostileTest, ZcommandIsAnsweredAndNeverRun)
{
    std::string command = "touch " + dir.File("ran");
    command.push_back('\0');
    Feed(BinaryHeader(ZCOMMAND, 0, false, Escaping{}) +
         DataSubpacket(reinterpret_cast<const uint8_t*>(command.data()), command.size(), ZCRCW, false, Escaping{}));
    EXPECT_EQ(host.sent, HexHeader(ZCOMPL, 0));
    EXPECT_NE(host.screen.find("ZCommand received (and ignored): touch"), std::string::npos);
    EXPECT_NE(access(dir.File("ran").c_str(), F_OK), 0);
}

TEST_F(ZmodemHostileTest, BadDataIsAskedForAgainAtTheReceivedCount)
{
    OfferFile(std::string("f\0" "8", 3));
    ASSERT_EQ(host.sent, HexHeader(ZRPOS, 0));
    host.sent.clear();
    std::string good = DataSubpacket(reinterpret_cast<const uint8_t*>("abcd"), 4, ZCRCG, false, Escaping{});
    std::string bad = DataSubpacket(reinterpret_cast<const uint8_t*>("efgh"), 4, ZCRCE, false, Escaping{});
    bad[0] = 'X';
    Feed(BinaryHeader(ZDATA, 0, false, Escaping{}) + good + bad);
    EXPECT_EQ(host.sent, HexHeader(ZRPOS, 4));
    EXPECT_EQ(transfer->Screen().Errors(), 1u);
    host.sent.clear();
    // Data at another position is dropped until the asked-for one comes.
    Feed(BinaryHeader(ZDATA, 0, false, Escaping{}) + good);
    Feed(BinaryHeader(ZDATA, 4, false, Escaping{}) +
         DataSubpacket(reinterpret_cast<const uint8_t*>("efgh"), 4, ZCRCE, false, Escaping{}) + HexHeader(ZEOF, 8));
    EXPECT_EQ(ReadAll(dir.File("down/f")), "abcdefgh");
    EXPECT_EQ(host.sent, HexHeader(ZRINIT, 0x03000000));
}

// The cancel lrzsz writes when it is killed, in the middle of a subpacket.
TEST_F(ZmodemHostileTest, ThePeersCancelInsideDataEndsTheTransfer)
{
    OfferFile(std::string("f\0" "8", 3));
    Feed(BinaryHeader(ZDATA, 0, false, Escaping{}) + "abc" + std::string(10, '\x18') + std::string(10, '\b'));
    EXPECT_EQ(transfer->GetState(), ZmodemTransfer::Failed);
    EXPECT_EQ(host.reports, (std::vector<uint32_t>{0xA100004C, 0xA1000307}));
    EXPECT_FALSE(transfer->Screen().IsActive());
}

// After Ctrl+C the receiver sends ZABORT; lrzsz answers with its cancel and
// the end of its subpacket, then exits, and the line flush it does then may
// drop those. What follows is the shell's and stays for the screen; only a
// line that falls quiet at a frame's end still gets the cancel.
struct AbortCase {
    const char* name;
    // The sender's bytes after the ZABORT, then the shell's, in two reads.
    std::string after, later;
    bool timerRuns;
    std::string sentAfterZabort;
    std::string left;  // unread, for the screen
};

void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }

class ZmodemAbortTest : public ZmodemHostileTest, public testing::WithParamInterface<AbortCase> {};

TEST_P(ZmodemAbortTest, TheShellsBytesAreLeftForTheScreen)
{
    OfferFile(std::string("f\0" "9000", 6));
    Feed(BinaryHeader(ZDATA, 0, false, Escaping{}) +
         DataSubpacket(reinterpret_cast<const uint8_t*>("abcd"), 4, ZCRCG, false, Escaping{}));
    host.sent.clear();
    transfer->Abort();
    ASSERT_EQ(host.sent, HexHeader(ZABORT, 0));
    host.sent.clear();
    Feed(GetParam().after);
    if (!GetParam().later.empty())
        Feed(GetParam().later);
    if (GetParam().timerRuns) {
        transfer->OnTimer(ZmodemTransfer::kTimeoutTimer);
        // The pass the engine asks for.
        transfer->ProcessReceived(buffer);
    }
    EXPECT_EQ(transfer->GetState(), ZmodemTransfer::Failed);
    EXPECT_EQ(host.sent, GetParam().sentAfterZabort);
    // Only that the file is cut short: the user stopped it.
    EXPECT_EQ(host.reports, std::vector<uint32_t>{0xA1000307});
    std::string left(static_cast<size_t>(buffer.Unread()), '\0');
    buffer.Read(&left[0], buffer.Unread());
    EXPECT_EQ(left, GetParam().left);
}

const std::string kMore = DataSubpacket(reinterpret_cast<const uint8_t*>("efgh"), 4, ZCRCG, false, Escaping{});
const std::string kItsCancel = std::string(10, '\x18') + std::string(10, '\b');
const std::string kItsLastEnd = DataSubpacket(nullptr, 0, ZCRCE, false, Escaping{});

const AbortCase kAbortCases[] = {
    {"its_cancel_and_last_frame_end", kMore + kItsCancel + kItsLastEnd + "# ", "", false, "", "# "},
    {"its_frame_end_in_a_later_read", kMore + kItsCancel, kItsLastEnd + "# ", false, "", "# "},
    {"its_frame_end_never_comes", kMore + kItsCancel, "", true, "", ""},
    {"cancel_lost_in_its_flush", kMore + "# ", "", true, "", "# "},
    {"its_subpacket_cut_after_a_zdle", kMore + "ef\x18" "# ", "", true, "", "# "},
    {"its_subpacket_cut_in_binary_data", kMore + "e\x01\xfe" "f# ", "", true, "", "f# "},
    {"a_quiet_line", kMore, "", true, CancelSequence() + CancelSequence() + CancelSequence() + CancelSequence(), ""},
};

INSTANTIATE_TEST_SUITE_P(Ends, ZmodemAbortTest, testing::ValuesIn(kAbortCases),
                         [](const testing::TestParamInfo<AbortCase>& i) { return std::string(i.param.name); });

TEST_F(ZmodemHostileTest, AFileHeaderSplitAnywhereIsReadWhole)
{
    std::string info("split\0" "3", 8);
    std::string wire = BinaryHeader(ZFILE, 0, true, Escaping{}) +
                       DataSubpacket(reinterpret_cast<const uint8_t*>(info.data()), info.size(), ZCRCW, true, Escaping{});
    for (char c : wire)
        Feed(std::string(1, c));
    EXPECT_EQ(host.sent, HexHeader(ZRPOS, 0));
}

// A quiet sender is asked again at the received count twice, then given up;
// its own frames start the count again, our echoed requests do not.
TEST_F(ZmodemHostileTest, AQuietSenderIsAskedAgainThenGivenUp)
{
    EXPECT_EQ(host.timers.count(ZmodemTransfer::kIdleTimer), 1u);
    OfferFile(std::string("f\0" "8", 3));
    Feed(BinaryHeader(ZDATA, 0, false, Escaping{}) +
         DataSubpacket(reinterpret_cast<const uint8_t*>("abcd"), 4, ZCRCG, false, Escaping{}) + "ef");
    host.sent.clear();
    transfer->OnTimer(ZmodemTransfer::kIdleTimer);
    EXPECT_EQ(host.sent, HexHeader(ZRPOS, 4));
    // The echo of that request is no answer.
    Feed(host.sent);
    transfer->OnTimer(ZmodemTransfer::kIdleTimer);
    EXPECT_EQ(transfer->GetState(), ZmodemTransfer::ReceivingData);
    EXPECT_TRUE(host.reports.empty());
    // Data resent from the count asked for is taken; the cut-off "ef" is not.
    Feed(BinaryHeader(ZDATA, 4, false, Escaping{}) +
         DataSubpacket(reinterpret_cast<const uint8_t*>("efg"), 3, ZCRCG, false, Escaping{}));
    host.sent.clear();
    for (int i = 0; i < 2; ++i)
        transfer->OnTimer(ZmodemTransfer::kIdleTimer);
    EXPECT_EQ(host.sent, HexHeader(ZRPOS, 7) + HexHeader(ZRPOS, 7));
    EXPECT_TRUE(host.reports.empty());
    host.sent.clear();
    transfer->OnTimer(ZmodemTransfer::kIdleTimer);
    EXPECT_EQ(host.reports, (std::vector<uint32_t>{0xE10000A5, 0xA1000307}));
    EXPECT_EQ(host.sent, CancelSequence());
    // The line stays quiet: the transfer ends.
    transfer->OnTimer(ZmodemTransfer::kTimeoutTimer);
    EXPECT_EQ(transfer->GetState(), ZmodemTransfer::Failed);
    EXPECT_EQ(ReadAll(dir.File("down/f")), "abcdefg");
}

// sz's closing "OO" lost as it exits: the files are in, nothing is cancelled.
TEST_F(ZmodemHostileTest, AMissingOverAndOutStillEndsAsDone)
{
    OfferFile(std::string("f\0" "4", 3));
    Feed(BinaryHeader(ZDATA, 0, false, Escaping{}) +
         DataSubpacket(reinterpret_cast<const uint8_t*>("abcd"), 4, ZCRCE, false, Escaping{}) + HexHeader(ZEOF, 4) +
         HexHeader(ZFIN, 0));
    ASSERT_EQ(transfer->GetState(), ZmodemTransfer::ReceiverFinishing);
    host.sent.clear();
    transfer->OnTimer(ZmodemTransfer::kTimeoutTimer);
    EXPECT_EQ(transfer->GetState(), ZmodemTransfer::Completed);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(host.sent, "");
    EXPECT_EQ(ReadAll(dir.File("down/f")), "abcd");
}

TEST(ZmodemUploadList, AnEmptyListAsksForFilesOnlyWhenTheReceiverIsReady)
{
    twtest::TempDir dir;
    WriteAll(dir.File("chosen"), "abc");
    for (bool listed : {false, true}) {
        Host host;
        host.room = 100;
        host.chosen = {dir.File("chosen")};
        std::deque<std::string> uploads;
        if (listed)
            uploads.push_back(dir.File("chosen"));
        ZmodemTransfer transfer(&host, ZmodemOptions(), uploads);
        EXPECT_EQ(host.asked, 0);
        TermDataBuffer buffer;
        std::string ready = HexHeader(ZRINIT, 0x03000000);
        buffer.Append(ready.data(), static_cast<int>(ready.size()));
        transfer.ProcessReceived(buffer);
        EXPECT_EQ(host.asked, listed ? 0 : 1) << listed;
        // The chosen file is offered.
        EXPECT_NE(host.sent.find("chosen"), std::string::npos) << listed;
        EXPECT_EQ(transfer.GetState(), ZmodemTransfer::FileOffered) << listed;
    }
}

// Nothing chosen: the receiver is told the transfer is over, and the user why.
TEST(ZmodemUploadList, NothingChosenEndsTheReceiverAndSaysSo)
{
    Host host;
    ZmodemTransfer transfer(&host, ZmodemOptions(), {});
    TermDataBuffer buffer;
    std::string ready = HexHeader(ZRINIT, 0x03000000);
    buffer.Append(ready.data(), static_cast<int>(ready.size()));
    transfer.ProcessReceived(buffer);
    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(host.reports, std::vector<uint32_t>{0x61000306});
    EXPECT_EQ(host.sent, HexHeader(ZFIN, 0));
}

TEST(FileTransferScreen, ProgressLines)
{
    // Exactly 1024 stays in bytes; more switches both counts to KB.
    EXPECT_EQ(FileTransferScreen::ProgressLine(0, 1024, 1024, 1, 0),
              "\r  100%    1024 bytes 1024 bytes/sec 00:00:01       0 Errors  ");
    EXPECT_EQ(FileTransferScreen::ProgressLine(0, 1025, 2048, 1, 2),
              "\r   50%       1 KB       1 KB/sec    00:00:01 ETA   2 Errors  ");
    // A resumed file with nothing moved yet: rate 0, estimate 0.
    EXPECT_EQ(FileTransferScreen::ProgressLine(1000000, 1000000, 2000000, 1, 0),
              "\r   50%     976 KB       0 bytes/sec 00:00:00 ETA   0 Errors  ");
}


// The "Transferring" line drawn into a real emulator: with an error before
// the first block it stands on a row of its own below the banner, and a
// later redraw of it replaces the whole row, a longer text before it too.
TEST(FileTransferScreen, TheFilesLineIsNeverWrittenOverAnotherText)
{
    twtest::Terminal t("VT100", 8, 80);
    FileTransferScreen screen("Xmodem", [&](const std::string& text) { t.emulator.ProcessData(text); });
    screen.Begin();
    const std::string banner = twtest::RowText(t.screen, 1);
    screen.SetFileName("up500k.bin");
    screen.AddError();
    screen.Update(0, 0, 512000);
    EXPECT_EQ(twtest::RowText(t.screen, 1), banner);
    EXPECT_EQ(twtest::RowText(t.screen, 2), "Transferring up500k.bin, errors 1...");
    screen.SetFileName("a.bin");
    screen.Update(0, 0, 512000);
    screen.AddError();
    screen.Update(0, 0, 512000);
    EXPECT_EQ(twtest::RowsText(t.screen, 3, 4), "Transferring a.bin, errors 2...|");
}

// A transfer that stops within a second of its last redraw: the line is
// drawn with the last counts before the report under it, and only once.
TEST(FileTransferScreen, TheLastCountsAreDrawnWhenTheTransferStops)
{
    twtest::Terminal t("VT100", 8, 80);
    int feeds = 0;
    FileTransferScreen screen("zmodem", [&](const std::string& text) {
        ++feeds;
        t.emulator.ProcessData(text);
    });
    screen.clock = [] { return time_t(100); };
    screen.Begin();
    screen.SetFileName("f");
    screen.Update(0, 0, 4096);
    screen.Update(0, 2048, 4096);
    EXPECT_EQ(twtest::RowText(t.screen, 3), "");
    screen.DrawLatest();
    EXPECT_EQ(twtest::RowText(t.screen, 3).rfind("   50%       2 KB", 0), 0u) << twtest::RowText(t.screen, 3);
    int drawn = feeds;
    screen.DrawLatest();
    EXPECT_EQ(feeds, drawn);
}

}  // namespace
