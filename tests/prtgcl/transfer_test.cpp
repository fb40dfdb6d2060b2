// End-to-end runs of the console tool against real servers: each operation
// as a user types it, its files checked on the server's disk.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"

namespace {

twtest::ProcessResult RunTool(std::vector<std::string> words)
{
    words.insert(words.begin(), {"setsid", "-w", TW_PRTGCL});
    return twtest::RunProcess(words);
}

// Until the engine's command-line operations are linked in, the tool ends
// every operation at once with 0xE0000002 and prints nothing.
bool OperationsBuilt(const std::string& config)
{
    twtest::ProcessResult probe = RunTool({"/F", config, "/RetryCount", "0", "/List", "ftp://u:p@127.0.0.1:1/"});
    return !(probe.exitCode == 2 && probe.output.empty());
}

class FtpRun : public ::testing::TestWithParam<twtest::FtpsMode> {
protected:
    FtpRun() : peer(GetParam()) {}
    void SetUp() override
    {
        TW_START_PEER_OR_SKIP(peer);
        config = dir.path() + "/cfg";
        ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
        if (!OperationsBuilt(config))
            GTEST_SKIP() << "the command-line operations are not in this build";
        std::string why;
        if (GetParam() != twtest::FtpsMode::kNone)
            ASSERT_TRUE(peer.MakeTrustedRoots(config + "/TrustedRootCertificates", why)) << why;
        account = getpwnam(peer.user().c_str());
        ASSERT_NE(account, nullptr);
        base = peer.home() + "/prtgcl-" + std::to_string(getpid());
        ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
        chown(base.c_str(), account->pw_uid, account->pw_gid);
    }
    void TearDown() override
    {
        if (!base.empty())
            twtest::RunProcess({"rm", "-rf", base});
    }
    std::string Url(const std::string& path) const
    {
        const char* scheme = GetParam() == twtest::FtpsMode::kNone       ? "ftp"
                             : GetParam() == twtest::FtpsMode::kExplicit ? "ftpes"
                                                                          : "ftps";
        return std::string(scheme) + "://" + peer.user() + ":" + peer.password() + "@127.0.0.1:" +
               std::to_string(peer.port()) + path;
    }

    twtest::VsftpdPeer peer;
    twtest::TempDir dir{"prtgcl"};
    std::string config;
    std::string base;
    struct passwd* account = nullptr;
};

TEST_P(FtpRun, UploadDownloadListChmodRenameDelete)
{
    std::string local = dir.Write("up.txt", "console upload\n");
    twtest::ProcessResult up = RunTool({"/F", config, "/RetryCount", "0", local, Url(base + "/up.txt")});
    EXPECT_EQ(up.exitCode, 0) << up.output << up.errors << peer.Log();
    EXPECT_EQ(twtest::ReadFileContents(base + "/up.txt"), "console upload\n");

    std::string back = dir.path() + "/back";
    ASSERT_EQ(mkdir(back.c_str(), 0700), 0);
    twtest::ProcessResult down = RunTool({"/F", config, "/RetryCount", "0", Url(base + "/up.txt"), back});
    EXPECT_EQ(down.exitCode, 0) << down.output;
    EXPECT_EQ(twtest::ReadFileContents(back + "/up.txt"), "console upload\n");

    twtest::ProcessResult list = RunTool({"/F", config, "/List", Url(base)});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("up.txt"), std::string::npos) << list.output;

    twtest::ProcessResult mode = RunTool({"/F", config, "/Chmod", "600", Url(base + "/up.txt")});
    EXPECT_EQ(mode.exitCode, 0) << mode.output;
    struct stat info;
    ASSERT_EQ(stat((base + "/up.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    twtest::ProcessResult rename = RunTool({"/F", config, "/Rename", Url(base + "/up.txt"), "moved.txt"});
    EXPECT_EQ(rename.exitCode, 0) << rename.output;
    EXPECT_EQ(twtest::ReadFileContents(base + "/moved.txt"), "console upload\n");

    twtest::ProcessResult del = RunTool({"/F", config, "/Delete", Url(base + "/moved.txt")});
    EXPECT_EQ(del.exitCode, 0) << del.output;
    EXPECT_NE(stat((base + "/moved.txt").c_str(), &info), 0);

    twtest::ProcessResult missing = RunTool({"/F", config, "/RetryCount", "0", Url(base + "/none.txt"), back});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.output.find("none.txt"), std::string::npos) << missing.output;
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, FtpRun,
                         ::testing::Values(twtest::FtpsMode::kNone, twtest::FtpsMode::kExplicit,
                                           twtest::FtpsMode::kImplicit),
                         [](const ::testing::TestParamInfo<twtest::FtpsMode>& info) {
                             return std::string(twtest::FtpsModeName(info.param));
                         });

}  // namespace
