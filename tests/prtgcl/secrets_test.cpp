// The console tool's secrets where other users and other programs could
// find them: its argument list (ps, /proc/PID/cmdline) and the core file a
// crash or Ctrl-\ leaves. A run is held at its login by a server that
// never answers the password, with the password, a key's passphrase and a
// URL's password on its command line.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/scripted_ftp_server.h"
#include "support/temp_dir.h"
#include "tool_runs.h"

namespace {

const char kPassword[] = "a-password-of-25-chars-xy";
const char kPhrase[] = "the-keys-phrase";
const char kUrlPassword[] = "url-secret";

class HeldRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        config = dir.path() + "/cfg";
        ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(dir.File("run").c_str(), 0700), 0);
    }
    void TearDown() override
    {
        if (pid > 0)
            twtest::StopProcessGroup(pid);
    }

    std::vector<std::string> Words() const
    {
        return {"/F", config, "/RetryCount", "0", "/Password", kPassword, "/P", kPhrase,
                "ftp://u:" + std::string(kUrlPassword) + "@127.0.0.1:" + std::to_string(server.port()) + "/x",
                dir.path()};
    }
    // Started through `sh -c` with `shellSetUp` first; true once the server
    // holds its PASS unanswered.
    bool Start(const std::string& shellSetUp)
    {
        std::vector<std::string> words = Words();
        prtgcltest::SettleFolderOf(words);
        std::string command = shellSetUp + "; exec \"$0\" \"$@\"";
        std::vector<std::string> argv = {"sh", "-c", command, TW_PRTGCL};
        argv.insert(argv.end(), words.begin(), words.end());
        std::string sanitizer = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        // The sanitizer's own guard against huge cores is not what is tested.
        pid = twtest::SpawnProcess(argv, dir.File("run.log"),
                                   {{"HOME", dir.path()}, {"ASAN_OPTIONS", sanitizer + ":disable_coredump=0"}});
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!passed && std::chrono::steady_clock::now() < deadline && twtest::ProcessRunning(pid))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return passed;
    }

    twtest::TempDir dir{"prtgcl"};
    std::string config;
    pid_t pid = -1;
    std::string pass;
    std::atomic<bool> passed{false};
    // Last, so that it stops before what its handler writes goes.
    twtest::ScriptedFtpServer server{[this](twtest::FtpSession& s, const std::string& line) {
        if (line.rfind("USER ", 0) == 0) {
            s.Reply("331 Password required");
        } else if (line.rfind("PASS ", 0) == 0) {
            pass = line.substr(5);
            passed = true;
        } else {
            s.Reply("500 Unknown command.");
        }
    }};
};

// What ps shows of the running copy: every secret as "*", so neither it nor
// its length shows; the run itself still logs in with the password.
TEST_F(HeldRun, TheArgumentListNoLongerShowsTheSecrets)
{
    ASSERT_TRUE(Start("true")) << twtest::ReadFileContents(dir.File("run.log"));
    std::string shown = twtest::ReadFileContents("/proc/" + std::to_string(pid) + "/cmdline");
    EXPECT_EQ(pass, kPassword);
    for (const char* secret : {kPassword, kPhrase, kUrlPassword})
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
    // The words packed, then only the cleared rest of their area.
    size_t end = shown.find_last_not_of('\0');
    ASSERT_NE(end, std::string::npos);
    std::string words = shown.substr(0, end + 1);
    std::string expected = TW_PRTGCL;
    for (const std::string& word :
         {std::string("/F"), config, std::string("/RetryCount"), std::string("0"), std::string("/Password"),
          std::string("*"), std::string("/P"), std::string("*"),
          "ftp://u:*@127.0.0.1:" + std::to_string(server.port()) + "/x", dir.path()})
        expected += std::string(1, '\0') + word;
    EXPECT_EQ(words, expected);
}

// The mask of the signals /proc/PID/status lists on its `field` line
// ("SigIgn", "SigCgt").
unsigned long long SignalMask(pid_t pid, const std::string& field)
{
    std::string status = twtest::ReadFileContents("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("\n" + field + ":\t");
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + field.size() + 3, 16), nullptr, 16);
}

// Ctrl-\ (SIGQUIT) under `ulimit -c unlimited` ends the run as Ctrl-C
// does: its own end, with 128 and the signal's number and no core file. A
// caller that started it with SIGQUIT ignored (a shell's background job)
// keeps it ignored: the signal is dropped, and the SIGTERM sent after it is
// what ends the run.
TEST_F(HeldRun, SigquitEndsTheRunWithoutACoreFileUnlessIgnored)
{
    const struct {
        const char* name;
        const char* setUp;
        bool ignored;
        int status;
    } cases[] = {{"caught", "ulimit -c unlimited", false, 128 + SIGQUIT},
                 {"ignored", "ulimit -c unlimited && trap '' QUIT", true, 128 + SIGTERM}};
    const unsigned long long quit = 1ull << (SIGQUIT - 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        passed = false;
        ASSERT_TRUE(Start(std::string(c.setUp) + " && cd '" + dir.File("run") + "'"))
            << twtest::ReadFileContents(dir.File("run.log"));
        EXPECT_EQ((SignalMask(pid, "SigIgn") & quit) != 0, c.ignored);
        EXPECT_EQ((SignalMask(pid, "SigCgt") & quit) != 0, !c.ignored);
        // An ignored signal is dropped when it is sent, before the next one comes.
        ASSERT_EQ(kill(pid, SIGQUIT), 0);
        if (c.ignored) {
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        }
        int killedBy = 0;
        EXPECT_EQ(twtest::WaitForExit(pid, 30000, &killedBy), c.status)
            << twtest::ReadFileContents(dir.File("run.log"));
        EXPECT_EQ(killedBy, 0) << "the run did not end on its own but died of the signal";
        if (twtest::ProcessRunning(pid))
            twtest::StopProcessGroup(pid, 1000);
        pid = -1;
        std::vector<std::string> left;
        if (DIR* folder = opendir(dir.File("run").c_str())) {
            while (dirent* entry = readdir(folder))
                if (entry->d_name[0] != '.')
                    left.push_back(entry->d_name);
            closedir(folder);
        }
        EXPECT_EQ(left, std::vector<std::string>{});
    }
}

}  // namespace
