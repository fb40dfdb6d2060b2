#include "halyard/streams/direct_serial_stream.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <regex>
#include <string>

#include "foundation/reports/message_table.h"
#include "halyard/streams/serial_settings.h"
#include "protocols/serial/serial_config.h"
#include "recording_session.h"
#include "support/process.h"
#include "support/socat_peer.h"

namespace {

using Halyard::DirectSerialStream;
using twtest::PumpUntil;
using twtest::RecordingSession;
using twtest::SocatPeer;

// The children of this process that have ended and not been reaped.
int Zombies()
{
    int count = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string pid, name, state;
        long parent = 0;
        if (stat >> pid >> name >> state >> parent && parent == getpid() && state == "Z")
            ++count;
    }
    if (proc)
        closedir(proc);
    return count;
}

// What a non-blocking descriptor gives while the loop runs, until `size`
// bytes have come (or the wait times out).
std::string ReadAtLeast(int fd, size_t size)
{
    std::string got;
    PumpUntil([&] {
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, size_t(n));
        return got.size() >= size;
    });
    return got;
}

class SerialStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        twtest::QtApp();
        SetOwnMessageModule(GetProgramMessageModule("halyard"));
        config = new SerialConfig(nullptr);
        config->Device().SetBaudRate(115200);
        config->Device().SetDataBits(8);
        config->Device().SetXonFlow(true);
    }
    void TearDown() override
    {
        DirectSerialStream::SetOpen(nullptr);
        DirectSerialStream::SetClock(nullptr);
        Halyard::SetSettingsChildHook(nullptr);
        twtest::EndStream(stream, session);
    }
    void Open(const std::string& port)
    {
        config->Device().SetPort(port.c_str());
        session = new RecordingSession(config);
        stream = new DirectSerialStream(session);
        session->stream = stream;
        ASSERT_TRUE(stream->Connect());
    }
    bool WaitReady()
    {
        return PumpUntil([&] { return session->Notes().find("event 4") != std::string::npos || session->closed; });
    }
    const std::string& CloseText() { return session->closeText; }

    VUnknownPointer<SerialConfig> config;
    RecordingSession* session = nullptr;
    DirectSerialStream* stream = nullptr;
};

TEST_F(SerialStreamTest, APtyLineGetsItsSettingsAndCarriesDataBothWays)
{
    SocatPeer pair(SocatPeer::Mode::PtyPair);
    TW_START_PEER_OR_SKIP(pair);
    std::string line = pair.dir().File("pty0");
    Open(line);
    ASSERT_TRUE(WaitReady());
    ASSERT_FALSE(session->closed) << CloseText();
    EXPECT_EQ(session->Notes(), "event 8 Serial: " + line + ", 115200|event 4 Serial: " + line + ", 115200|plain");

    // Words of stty's report, each with a blank before it.
    std::string settings = " " + twtest::RunProcess({"stty", "-F", line, "-a"}).output;
    std::replace(settings.begin(), settings.end(), '\n', ' ');
    for (const char* flag : {"speed 115200 baud", " cs8", " -parenb", " -cstopb", " ixon", " ixoff"})
        EXPECT_NE(settings.find(flag), std::string::npos) << flag << " in " << settings;

    int other = open(pair.ptyPath(1).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(write(other, "from the device", 15), 15);
    ASSERT_TRUE(session->WaitFor("from the device"));
    std::string text(5000, 'x');
    int taken = stream->Write(reinterpret_cast<const uint8_t*>(text.data()), int(text.size()));
    EXPECT_EQ(taken, 5000) << "three slots hold 6144";
    // The last slot goes out once a written one has come back, on this thread.
    EXPECT_EQ(ReadAtLeast(other, text.size()), text);
    close(other);

    // The far end goes away: the stream ends.
    pair.Stop();
    ASSERT_TRUE(session->WaitClosed());
}

struct UnsupportedCase {
    const char* name;
    uint32_t baud;
    int parity;
    int stopBits;
    bool dsr;
};
void PrintTo(const UnsupportedCase& c, std::ostream* os) { *os << c.name; }

class SerialUnsupported : public SerialStreamTest, public testing::WithParamInterface<UnsupportedCase> {};

TEST_P(SerialUnsupported, SettingsThisPlatformCannotSetFailTheOpen)
{
    SocatPeer pair(SocatPeer::Mode::PtyPair);
    TW_START_PEER_OR_SKIP(pair);
    config->Device().SetBaudRate(GetParam().baud);
    config->Device().SetParity(uint8_t(GetParam().parity));
    config->Device().SetStopBits(uint8_t(GetParam().stopBits));
    config->Device().SetDsrFlow(GetParam().dsr);
    Open(pair.dir().File("pty0"));
    ASSERT_TRUE(session->WaitClosed());
    EXPECT_EQ(session->closeCode, 0xE1030003u);
    EXPECT_NE(CloseText().find("serial port " + pair.dir().File("pty0") + ":"), std::string::npos) << CloseText();
    EXPECT_EQ(session->Notes(), "closed 0");
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialUnsupported,
                         testing::Values(UnsupportedCase{"MarkParity", 115200, 3, 0, false},
                                         UnsupportedCase{"OneAndAHalfStopBits", 115200, 0, 1, false},
                                         UnsupportedCase{"DsrFlow", 115200, 0, 0, true},
                                         UnsupportedCase{"Baud250000", 250000, 0, 0, false}),
                         [](const testing::TestParamInfo<UnsupportedCase>& info) { return info.param.name; });

TEST_F(SerialStreamTest, AMissingDeviceFailsWithItsName)
{
    twtest::TempDir dir("tw-serial");
    Open(dir.File("ttyNone"));
    ASSERT_TRUE(session->WaitClosed());
    EXPECT_EQ(session->closeCode, 0xE1030004u);
    EXPECT_EQ(CloseText(), "Unable to open serial port " + dir.File("ttyNone") + ":\n  No such file or directory\n");
}

TEST_F(SerialStreamTest, ANamedPipeCarriesDataWithoutLineSettings)
{
    twtest::TempDir dir("tw-serial");
    std::string fifo = dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    config->Device().SetPipeName(fifo.c_str());
    Open("Named Pipe");
    ASSERT_TRUE(WaitReady());
    ASSERT_FALSE(session->closed) << CloseText();
    int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "through the pipe", 16), 16);
    ASSERT_TRUE(session->WaitFor("through the pipe"));
    close(writer);
}

struct TraceCase {
    const char* name;
    int level;
    const char* openLine;  // pattern of the open trace in the terminal, or null for none
    bool dumps;            // hex dumps of the bytes both ways
};
void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class SerialTraceLevels : public SerialStreamTest, public testing::WithParamInterface<TraceCase> {};

TEST_P(SerialTraceLevels, TagsTimesAndDumpsByLevel)
{
    SocatPeer pair(SocatPeer::Mode::PtyPair);
    TW_START_PEER_OR_SKIP(pair);
    config->SetTraceLevel(GetParam().level);
    std::string line = pair.dir().File("pty0");
    Open(line);
    ASSERT_TRUE(WaitReady());
    ASSERT_FALSE(session->closed) << CloseText();
    int other = open(pair.ptyPath(1).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(write(other, "AB%", 3), 3);
    ASSERT_TRUE(session->WaitFor("AB%"));
    ASSERT_EQ(stream->Write(reinterpret_cast<const uint8_t*>("hi"), 2), 2);
    EXPECT_EQ(ReadAtLeast(other, 2), "hi");
    close(other);

    const std::string& local = session->local;
    const char* received = "] : [RECV] : \r\n00000000 | 41 42 25 ";
    const char* sent = "] : [SEND] : \r\n00000000 | 68 69 ";
    // Shown text comes through the notices: let them in.
    PumpUntil([&] { return local.find(sent) != std::string::npos; }, GetParam().dumps ? 5000 : 200);
    if (GetParam().openLine)
        EXPECT_TRUE(std::regex_search(local, std::regex(GetParam().openLine))) << local;
    else
        EXPECT_EQ(local.find("SERIAL-TRACE"), std::string::npos) << local;
    EXPECT_EQ(local.find(received) != std::string::npos, GetParam().dumps) << local;
    EXPECT_EQ(local.find(sent) != std::string::npos, GetParam().dumps) << local;
    // The received bytes themselves reach the session once, dumped or not.
    EXPECT_EQ(session->received.find("AB%"), session->received.rfind("AB%"));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, SerialTraceLevels,
    testing::Values(TraceCase{"Off", 0, nullptr, false},
                    TraceCase{"Plain", 1, "\\[SERIAL-TRACE\\] : Open serial port\\[.*pty0\\] ==> Handle\\[[0-9]+\\]\r\n", false},
                    TraceCase{"LastPlain", 4, "\\[SERIAL-TRACE\\] : SERIAL-CONFIG: BAUD-RATE=115200\r\n", false},
                    TraceCase{"Timed", 5, "\\[SERIAL-TRACE [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\\] : Open serial port", false},
                    TraceCase{"LastWithoutDumps", 8, "\\[SERIAL-TRACE [0-9:]{8}\\.[0-9]{3}\\] : Open", false},
                    TraceCase{"Dumps", 9, "\\[SERIAL-TRACE [0-9:]{8}\\.[0-9]{3}\\] : Open", true},
                    TraceCase{"LastInTheTerminal", 15, "\\[SERIAL-TRACE [0-9:]{8}\\.[0-9]{3}\\] : Open", true}),
    [](const testing::TestParamInfo<TraceCase>& info) { return info.param.name; });

TEST_F(SerialStreamTest, TracesAboveLevel15GoToTheTraceFileOnly)
{
    SocatPeer pair(SocatPeer::Mode::PtyPair);
    TW_START_PEER_OR_SKIP(pair);
    config->SetTraceLevel(16);
    std::string line = pair.dir().File("pty0");
    Open(line);
    ASSERT_TRUE(WaitReady());
    ASSERT_FALSE(session->closed) << CloseText();
    EXPECT_EQ(session->local.find("SERIAL-TRACE"), std::string::npos) << session->local;
    const std::string file = twtest::OwnTraceFile();
    ASSERT_FALSE(file.empty());
    const std::string trace = twtest::ReadFileContents(file);
    EXPECT_TRUE(std::regex_search(trace, std::regex(" : \\[SERIAL-TRACE\\] : Open serial port\\[" + line +
                                                    "\\] ==> Handle\\[[0-9]+\\]\r\n")))
        << trace;
}

void Hang()
{
    for (;;)
        pause();
}

TEST_F(SerialStreamTest, AHungSettingsChildTimesOutAndIsReaped)
{
    SocatPeer pair(SocatPeer::Mode::PtyPair);
    TW_START_PEER_OR_SKIP(pair);
    Halyard::SetSettingsChildHook(&Hang);
    int before = Zombies();
    Open(pair.dir().File("pty0"));
    ASSERT_TRUE(session->WaitClosed());
    EXPECT_EQ(session->closeCode, 0xE1030003u);
    EXPECT_NE(CloseText().find("Connection timed out"), std::string::npos) << CloseText();
    EXPECT_EQ(Zombies(), before);
}

std::atomic<int> g_opens{0};
int BusyTenTimes(const char* path, int flags)
{
    if (++g_opens <= 10) {
        errno = EAGAIN;
        return -1;
    }
    return open(path, flags);
}
int AlwaysBusy(const char*, int)
{
    ++g_opens;
    errno = EAGAIN;
    return -1;
}
std::atomic<int64_t> g_now{0};
int64_t JumpingClock()
{
    // Each look at the clock is a minute later.
    return g_now += 60000;
}

TEST_F(SerialStreamTest, ABusyDeviceIsOpenedAgainOnTheTimerUntilTheLimit)
{
    SocatPeer pair(SocatPeer::Mode::PtyPair);
    TW_START_PEER_OR_SKIP(pair);
    g_opens = 0;
    DirectSerialStream::SetOpen(&BusyTenTimes);
    Open(pair.dir().File("pty0"));
    // Connect returned at once; the retries run on the session's thread.
    EXPECT_LT(g_opens.load(), 11);
    ASSERT_TRUE(WaitReady());
    EXPECT_FALSE(session->closed) << CloseText();
    EXPECT_EQ(g_opens.load(), 11);

    twtest::EndStream(stream, session);
    g_opens = 0;
    DirectSerialStream::SetOpen(&AlwaysBusy);
    DirectSerialStream::SetClock(&JumpingClock);
    Open(pair.dir().File("pty0"));
    ASSERT_TRUE(session->WaitClosed());
    EXPECT_EQ(session->closeCode, 0xE1030004u);
    EXPECT_EQ(g_opens.load(), 5) << "the fifth try is past 300 seconds";
}

}  // namespace
