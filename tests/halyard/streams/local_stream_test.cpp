#include "halyard/streams/local_stream.h"

#include <gtest/gtest.h>
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/ioctl.h>

#include <string>

#include "foundation/reports/message_table.h"
#include "recording_session.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using Halyard::LocalAccount;
using Halyard::LocalStream;
using twtest::PumpUntil;
using twtest::RecordingSession;

std::string g_home;

bool TestAccount(LocalAccount& account)
{
    account.shell = "/bin/bash";
    account.home = g_home;
    return true;
}

pid_t FailingForkPty(int*, char*, const termios*, const winsize*)
{
    errno = EAGAIN;
    return -1;
}

std::string Link(const std::string& path)
{
    char target[512] = {};
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// The master side of the one pseudo-terminal this process holds.
int MasterDescriptor()
{
    int found = -1;
    DIR* folder = opendir("/proc/self/fd");
    while (dirent* entry = folder ? readdir(folder) : nullptr)
        if (entry->d_name[0] != '.' && Link(std::string("/proc/self/fd/") + entry->d_name) == "/dev/ptmx")
            found = atoi(entry->d_name);
    if (folder)
        closedir(folder);
    return found;
}

bool ProcessGone(pid_t pid)
{
    struct stat info;
    return stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0;
}

class LocalStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        twtest::QtApp();
        SetOwnMessageModule(GetProgramMessageModule("halyard"));
        g_home = home.path();
        LocalStream::SetAccountLookup(&TestAccount);
    }
    void TearDown() override
    {
        LocalStream::SetAccountLookup(nullptr);
        LocalStream::SetForkPty(nullptr);
        twtest::EndStream(stream, session);
    }
    void Open()
    {
        session = new RecordingSession;
        stream = new LocalStream(session);
        session->stream = stream;
        ASSERT_TRUE(stream->Connect());
    }
    bool WaitReady()
    {
        return PumpUntil([&] { return session->Notes().find("event 4 Local Shell|plain") != std::string::npos; });
    }
    void Type(const std::string& text)
    {
        EXPECT_EQ(stream->Send(reinterpret_cast<const uint8_t*>(text.data()), int(text.size())), int(text.size()));
    }

    twtest::TempDir home{"tw-local-home"};
    RecordingSession* session = nullptr;
    LocalStream* stream = nullptr;
};

// The account's own lookup: the shell starts where $HOME points, as the
// shell itself takes it, not in the home of the password entry.
TEST_F(LocalStreamTest, TheShellStartsInHomeWhenItIsSet)
{
    LocalStream::SetAccountLookup(nullptr);
    twtest::ScopedEnv own("HOME", home.path().c_str());
    Open();
    ASSERT_TRUE(WaitReady()) << session->Notes();
    Type("pwd\r");
    ASSERT_TRUE(session->WaitFor(home.path() + "\r\n")) << session->received;
}

TEST_F(LocalStreamTest, TheLoginShellSeesTheTerminalFollowsResizesAndExitsCleanly)
{
    Open();
    ASSERT_TRUE(WaitReady()) << session->Notes();
    // The shell's prompt may have come already: only its data follows.
    std::string notes = session->Notes();
    while (notes.size() >= 5 && notes.compare(notes.size() - 5, 5, "|data") == 0)
        notes.resize(notes.size() - 5);
    EXPECT_EQ(notes, "event 8 Local Shell|event 4 Local Shell|plain") << session->Notes();
    Type("stty size; echo $TERM $0 $SHELL; pwd\r");
    ASSERT_TRUE(session->WaitFor("24 80\r\nvt100 -bash /bin/bash\r\n" + home.path() + "\r\n")) << session->received;

    stream->SetWindowSize(43, 132);
    Type("stty size\r");
    ASSERT_TRUE(session->WaitFor("43 132\r\n")) << session->received;

    // The shell's descriptors are all its terminal: none of this process's.
    pid_t shell = stream->GetShellProcess();
    std::string fdFolder = "/proc/" + std::to_string(shell) + "/fd";
    std::string terminal = Link(fdFolder + "/0");
    ASSERT_EQ(terminal.compare(0, 9, "/dev/pts/"), 0) << terminal;
    // A pipe of the shell's own (its prompt's commands) comes and goes; one
    // inherited from this process would stay.
    std::string stranger;
    auto onlyTerminal = [&] {
        stranger.clear();
        DIR* folder = opendir(fdFolder.c_str());
        while (dirent* entry = folder ? readdir(folder) : nullptr) {
            std::string target = Link(fdFolder + "/" + entry->d_name);
            if (entry->d_name[0] != '.' && target != terminal)
                stranger = std::string(entry->d_name) + " -> " + target;
        }
        if (folder)
            closedir(folder);
        return stranger.empty();
    };
    EXPECT_TRUE(PumpUntil(onlyTerminal, 3000)) << stranger;

    Type("exit\r");
    ASSERT_TRUE(session->WaitClosed());
    EXPECT_EQ(session->closeCode, 0u);
    // Reaped: no <defunct> child is left.
    EXPECT_TRUE(PumpUntil([&] { return ProcessGone(shell); }));
}

TEST_F(LocalStreamTest, AMissingHomeIsReportedAndTheShellStartsAtTheRoot)
{
    g_home = home.File("gone");
    Open();
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(session->WaitFor("chdir to '" + g_home + "' failed: No such file or directory\r\n"))
        << session->received;
    // A line typed before the shell's line editor is up can be dropped when
    // it takes the terminal (seen on slow runs), so it is typed again until
    // it runs. The answer follows the echoed line and the mode sequence.
    bool atRoot = false;
    for (int attempt = 0; attempt < 5 && !atRoot; attempt++) {
        Type("pwd\r");
        atRoot = session->WaitFor("\r/\r\n", 3000);
    }
    EXPECT_TRUE(atRoot) << session->received;
}

TEST_F(LocalStreamTest, DisconnectingHangsUpTheShellAndReapsIt)
{
    Open();
    ASSERT_TRUE(WaitReady());
    Type("echo ready\r");
    ASSERT_TRUE(session->WaitFor("ready\r\n"));
    pid_t shell = stream->GetShellProcess();
    stream->Close(false);
    ASSERT_TRUE(session->WaitClosed());
    EXPECT_EQ(session->closeCode, 0u);
    EXPECT_TRUE(PumpUntil([&] { return ProcessGone(shell); }));
    EXPECT_EQ(stream->Write(reinterpret_cast<const uint8_t*>("x"), 1), 1) << "dropped, as taken";
}

TEST_F(LocalStreamTest, AFloodIsHeldInTheTerminalWhileTheSessionTakesNothingAndArrivesWholeInOrder)
{
    Open();
    ASSERT_TRUE(WaitReady());
    Type("stty -echo; echo ready\r");
    ASSERT_TRUE(session->WaitFor("ready\r\n")) << session->received;
    session->consume = false;
    const int count = 400000;   // about 2.7 MB
    Type("seq 1 " + std::to_string(count) + "; echo END\r");
    // The stream stops reading: the output waits in the terminal, where the
    // master side has bytes unread.
    int master = MasterDescriptor();
    ASSERT_GE(master, 0);
    auto unread = [&] {
        int n = 0;
        return ioctl(master, FIONREAD, &n) == 0 ? n : 0;
    };
    ASSERT_TRUE(PumpUntil([&] { return stream->IsReceiveQueueFull() && unread() >= 2048; }, 30000)) << unread();
    Halyard::TermDataBuffer& buffer = stream->ReceiveBuffer();
    int queued = buffer.FreeRoom() - stream->ReceiveRoomEstimate();
    // At most the bound and the reads that were on the way.
    EXPECT_LE(queued, LocalStream::kReceiveQueueBound + LocalStream::kReadSlots * 4096);
    EXPECT_GE(queued, LocalStream::kReceiveQueueBound);

    // Taken in small steps, the queue fills and drains again and again.
    session->consume = true;
    session->OnDataReady();
    ASSERT_TRUE(session->WaitFor("\r\nEND\r\n", 60000)) << session->received.size();
    std::string expected;
    for (int i = 1; i <= count; ++i)
        expected += std::to_string(i) + "\r\n";
    size_t first = session->received.find("1\r\n2\r\n3\r\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_TRUE(session->received.compare(first, expected.size(), expected) == 0) << "bytes lost or out of order";
}

TEST_F(LocalStreamTest, NoPseudoTerminalEndsTheStreamWithItsReason)
{
    LocalStream::SetForkPty(&FailingForkPty);
    Open();
    ASSERT_TRUE(session->WaitClosed());
    EXPECT_EQ(session->closeCode, 0xE1390001u);
    EXPECT_EQ(session->Notes(), "closed 0");
}

}  // namespace
