// The progress line of a long download: on a terminal it is redrawn in
// place at most once a second and erased for the file's final line; with
// standard output redirected nothing of it reaches the file. vsftpd's rate
// limit makes a few megabytes take a few seconds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "remote_site.h"
#include "support/peer.h"
#include "support/process.h"
#include "tool_runs.h"

namespace {

using prtgcltest::CountOf;
using prtgcltest::PtyRun;
using prtgcltest::RemoteSite;
using prtgcltest::RunOnTerminal;

const long kRate = 1024 * 1024;
const long kSize = 4 * kRate;
const char kProgress[] = " transferred (";
const char kErase[] = "\r\x1b[K";
// The per-file line that ends a copy.
const char kFinal[] = "bytes transferred in";

class Progress : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram("python3"))
            TW_SKIP_WITHOUT_PEER("python3 is needed");
        site.vsftpd()->LimitRate(kRate);
        TW_START_PEER_OR_SKIP(site.peer());
        std::string why;
        if (!site.Prepare(why))
            TW_SKIP_WITHOUT_PEER(why);
        std::string folder = site.base() + "/big";
        mkdir(folder.c_str(), 0755);
        site.Own(folder);
        site.MakeFile("big/data.bin", std::string(size_t(kSize), 'x'));
        back = site.local().path() + "/back";
        mkdir(back.c_str(), 0700);
    }
    std::vector<std::string> Download() const
    {
        std::vector<std::string> words = site.Login();
        words.insert(words.end(), {site.Url(site.base() + "/big"), back});
        return words;
    }
    off_t Fetched() const
    {
        struct stat info;
        return stat((back + "/big/data.bin").c_str(), &info) == 0 ? info.st_size : -1;
    }

    RemoteSite site{prtgcltest::kFtp};
    std::string back;
};

TEST_F(Progress, RedrawnAtMostOnceASecondAndErasedForTheFinalLine)
{
    auto start = std::chrono::steady_clock::now();
    PtyRun run = RunOnTerminal({"--timeout", "60"}, Download(), site.Env());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 0) << run.terminal;
    EXPECT_EQ(Fetched(), kSize);

    size_t shown = CountOf(run.terminal, kProgress);
    EXPECT_GE(shown, 2u) << run.terminal;
    EXPECT_LE(double(shown), seconds + 1) << run.terminal;
    EXPECT_EQ(CountOf(run.terminal, std::string(" of 4.00 MB") + kProgress), shown) << run.terminal;
    // The last state drawn is erased, and the final line follows.
    size_t last = run.terminal.rfind(kProgress);
    size_t erased = run.terminal.find(kErase, last);
    size_t final = run.terminal.find(kFinal, last);
    ASSERT_NE(erased, std::string::npos) << run.terminal;
    ASSERT_NE(final, std::string::npos) << run.terminal;
    EXPECT_LT(erased, final);
}

TEST_F(Progress, NeverReachesRedirectedOutput)
{
    std::string out = site.local().File("out.txt");
    PtyRun run = RunOnTerminal({"--timeout", "60", "--stdout", out}, Download(), site.Env());
    EXPECT_EQ(run.status, 0) << run.terminal;
    EXPECT_EQ(Fetched(), kSize);
    std::string written = twtest::ReadFileContents(out);
    EXPECT_NE(written.find(kFinal), std::string::npos) << written;
    EXPECT_EQ(written.find(kProgress), std::string::npos) << written;
    EXPECT_EQ(written.find('\r'), std::string::npos) << written;
    EXPECT_EQ(run.terminal.find(kProgress), std::string::npos) << run.terminal;
}

}  // namespace
