// Command-line operations run the way the console tool runs them: the line
// parsed and checked by the application core, one operation per line, its
// items against live servers, the lines printed in the console form and one
// final status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <pwd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "../../config/model/test_protocols.h"
#include "../../config/report_capture.h"
#include "../../foundation/qt_test_loop.h"
#include "config/model/session_database.h"
#include "config/model/synchronize_profile.h"
#include "config/profile_store.h"
#include "engine/base/engine_status.h"
#include "engine/ftp/ftp_connection.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/resolver.h"
#include "console_driver.h"
#include "portage/core/base_app.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"

namespace {

using twtest::ConsoleDriver;

// Runs console command lines against a live FTP server whose files are also reachable on the local
// disk, so each test can prepare and check them directly. Every test works in its own folder under
// the server account's home, named after the process id and the test so that parallel runs do not
// collide.
class ConsoleFtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::QtApp();
        TW_START_PEER_OR_SKIP(peer_);
        // The resolver belongs to the process, so it is started once and reused by later tests.
        if (!GetProcessResolver())
            StartProcessResolver();
        twtest::RegisterFileClientProtocols();
        RegisterFtpConnections();
        account_ = getpwnam(peer_.user().c_str());
        ASSERT_NE(account_, nullptr);
        twtest::RemoveStaleRunFolders(peer_.home(), "console-");
        base_ = peer_.home() + "/console-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(mkdir(base_.c_str(), 0755), 0);
        Own(base_);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp skipped or failed early, and then no folder name has been
        // set.
        if (!base_.empty())
            twtest::RunProcess({"rm", "-rf", base_});
        twtest::UnregisterProtocols();
    }

    // The server works as the test account, so files made by the test process must be handed over
    // before the account can change them.
    void Own(const std::string& path) { chown(path.c_str(), account_->pw_uid, account_->pw_gid); }
    std::string MakeFile(const std::string& name, const std::string& data = "data")
    {
        std::string path = base_ + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the data is on
        // disk before the path is returned. A name with a folder in it, such as "quick/a.txt",
        // needs that folder to exist already.
        std::ofstream(path) << data;
        Own(path);
        return path;
    }
    static bool Exists(const std::string& path)
    {
        struct stat info {};
        // lstat does not follow links, so a dangling link still counts as existing.
        return lstat(path.c_str(), &info) == 0;
    }
    std::string Url(const std::string& password, const std::string& path) const
    {
        return "ftp://" + peer_.user() + ":" + password + "@127.0.0.1:" + std::to_string(peer_.port()) + path;
    }
    // The saved session "Work/vsftpd" of the test account, without a password.
    std::function<void()> SaveSession()
    {
        // Returned as a callback instead of being run at once, because the driver calls it only
        // after installing the profile store for its folder. Saved earlier, the session would go
        // through whichever store factory was installed before.
        return [this] {
            VProfileStore store(nullptr);
            SessionDatabase database(*store.GetRootKey());
            VUnknownPointer<SessionConfig> config(database.LoadSession("Default"));
            config->SetSessionPath("Work/vsftpd");
            // The protocol is chosen before the connect configuration is fetched. The unchecked
            // cast below relies on that configuration being a RemoteConnectConfig.
            config->SetTransferProtocolName("FTP");
            IConnectConfig* connect = config->GetTransferConnectConfig();
            connect->SetHostName("127.0.0.1");
            connect->SetPort(uint16_t(peer_.port()));
            static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(peer_.user().c_str());
            // A failing ASSERT leaves only this callback, which must therefore return void; the
            // driver would still go on with the run.
            ASSERT_TRUE(database.SaveSession(*config));
        };
    }

    twtest::VsftpdPeer peer_;
    twtest::TempDir config_;
    // Points into storage owned by getpwnam: it is not to be freed, and another password lookup in
    // this process may overwrite it.
    struct passwd* account_ = nullptr;
    std::string base_;
};

TEST_F(ConsoleFtpTest, DeleteRenameListAndChmodChangeTheServersFiles)
{
    MakeFile("gone.txt");
    MakeFile("old.txt");
    std::string modeFile = MakeFile("mode.txt");
    // Set explicitly so that the starting mode differs from 0600 whatever the umask is.
    chmod(modeFile.c_str(), 0644);
    MakeFile("listed-1.txt");
    MakeFile("listed-2.txt");

    ConsoleDriver del(config_.path());
    // The saved session has no password, so the option supplies it.
    EXPECT_EQ(del.Run({"/Password", peer_.password(), "/Delete", "/S", "Work/vsftpd", base_ + "/gone.txt"},
                      SaveSession()),
              0u)
        << del.All() << peer_.Log();
    EXPECT_FALSE(Exists(base_ + "/gone.txt"));

    ConsoleDriver rename(config_.path());
    // The new name is a bare file name and lands in the folder of the old one, as the checks below
    // expect.
    EXPECT_EQ(rename.Run({"/Password", peer_.password(), "/Rename", "/S", "Work/vsftpd", base_ + "/old.txt",
                          "new.txt"},
                         SaveSession()),
              0u)
        << rename.All();
    EXPECT_FALSE(Exists(base_ + "/old.txt"));
    EXPECT_TRUE(Exists(base_ + "/new.txt"));

    ConsoleDriver mode(config_.path());
    EXPECT_EQ(mode.Run({"/Chmod", "600", Url(peer_.password(), base_ + "/mode.txt")}), 0u) << mode.All();
    struct stat info {};
    ASSERT_EQ(stat(modeFile.c_str(), &info), 0);
    // The words "/Chmod 600" are read as octal, and the mask leaves out the file type bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ConsoleDriver list(config_.path());
    // Runs last, so the listing must show new.txt, the result of the rename above.
    EXPECT_EQ(list.Run({"/List", Url(peer_.password(), base_)}), 0u) << list.All();
    // One printed line per entry of the folder.
    for (const char* name : {"listed-1.txt", "listed-2.txt", "new.txt", "mode.txt"})
        EXPECT_EQ(list.Count(name), 1u) << name << "\n" << list.All();
}

TEST_F(ConsoleFtpTest, PrintsEveryLineInTheConsoleFormWithoutThePassword)
{
    MakeFile("a.txt");
    const std::string secret = peer_.password();
    ConsoleDriver run(config_.path());
    ASSERT_EQ(run.Run({"/List", Url(secret, base_)}), 0u) << run.All();
    ASSERT_TRUE(run.finished);
    std::vector<std::string> lines = run.Printed();
    ASSERT_FALSE(lines.empty());
    // regex_match must cover the whole line and the dot does not match a line break, so an entry
    // that spans two lines fails. The form is a date, a time and a five-digit number before the
    // text.
    const std::regex form(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d, \d{5}: .*)");
    const std::regex session(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d, \d{5}: Session\([0-9A-F]{8,16}\): .*)");
    size_t sessionLines = 0;
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(line, form)) << line;
        // The match result counts as 0 or 1, giving the number of lines that name a session.
        sessionLines += std::regex_match(line, session);
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // The operation's own two messages are the only lines without a session.
    EXPECT_EQ(sessionLines + 2, lines.size()) << run.All();
    EXPECT_EQ(run.Count("prtgcl version prtgcl 9.0 (Official Release - June 14, 2016)"), 1u) << run.All();
    // The source URL is printed with eight asterisks in place of the password.
    EXPECT_EQ(run.Count(" established for transfer from ftp://" + peer_.user() + ":********@"), 1u) << run.All();
}

TEST_F(ConsoleFtpTest, EachFailingItemEndsWithItsStatusAndTheOthersStillRun)
{
    MakeFile("kept.txt");
    MakeFile("deleted.txt");
    struct Case {
        const char* name;
        std::vector<std::string> words;
        uint32_t status;
    };
    // A connection that fails ends its item as closed before the transfer.
    const Case cases[] = {
        // A missing item answers as on the other protocols.
        {"MissingFile", {"/Delete", Url(peer_.password(), base_ + "/missing.txt")}, 2u},
        // A refused connect is retried up to /RetryCount times.
        {"UnreachableHost", {"/RetryCount", "0", "/Delete", "ftp://u:p@127.0.0.1:1/x"}, kManualClosedBeforeTransfer},
        {"WrongPassword", {"/Delete", Url("wrong", base_ + "/kept.txt")}, kManualClosedBeforeTransfer},
    };
    for (const Case& c : cases) {
        ConsoleDriver run(config_.path());
        EXPECT_EQ(run.Run(c.words), c.status) << c.name << "\n" << run.All();
        // A failing item must still end the run by itself; this stays false if the driver's time
        // limit passes first.
        EXPECT_TRUE(run.finished) << c.name;
    }
    EXPECT_TRUE(Exists(base_ + "/kept.txt"));

    // All three with a good item between them: it still runs, and the status
    // is the last failure.
    ConsoleDriver run(config_.path());
    // The good item is third, behind two failures and ahead of another, so its deletion shows that
    // a failure does not stop the items after it.
    uint32_t status = run.Run({"/RetryCount", "0", "/Delete", Url(peer_.password(), base_ + "/missing.txt"),
                               "ftp://u:p@127.0.0.1:1/x",
                               Url(peer_.password(), base_ + "/deleted.txt"), Url("wrong", base_ + "/kept.txt")});
    EXPECT_FALSE(Exists(base_ + "/deleted.txt")) << run.All();
    EXPECT_TRUE(Exists(base_ + "/kept.txt"));
    // One such line for each of the four items, including those whose connection fails.
    EXPECT_EQ(run.Count("established for transfer from"), 4u) << run.All();
    // Which failure ends last is left open, so the status of either kind passes.
    EXPECT_TRUE(status == kManualClosedBeforeTransfer || status == 2u) << std::hex << status;
}

TEST_F(ConsoleFtpTest, DownloadsIntoTheLocalFolderFromTwoSourceGroups)
{
    MakeFile("one.bin", std::string(70000, 'x'));
    MakeFile("two.bin", "second");
    twtest::TempDir local;
    ConsoleDriver run(config_.path());
    auto prepare = SaveSession();
    // Both typed as files: one by the item's option, one by the URL's.
    EXPECT_EQ(run.Run({"/Password", peer_.password(), "/S:type=b", "Work/vsftpd", base_ + "/one.bin",
                       Url(peer_.password(), base_ + "/two.bin;type=i"), local.path()},
                      prepare),
              0u)
        << run.All();
    EXPECT_EQ(run.Count("established for transfer from"), 2u) << run.All();
    std::ifstream one(local.File("one.bin")), two(local.File("two.bin"));
    // Compared inside EXPECT_TRUE so that a mismatch does not print 70000 characters. A missing
    // file reads as empty and fails as well.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(one), {}) == std::string(70000, 'x'));
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(two), {}) == "second");
    EXPECT_EQ(run.All().find(peer_.password()), std::string::npos);
}

TEST_F(ConsoleFtpTest, SavedAndQuickSynchronizeUploadWhatDiffersOnce)
{
    twtest::TempDir local;
    // Each file contains its own name, so the last comparison also notices contents that went to
    // the wrong file.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        std::ofstream(local.File(name)) << name;
    std::string remote = base_ + "/mirror";
    ASSERT_EQ(mkdir(remote.c_str(), 0755), 0);
    Own(remote);
    auto save = SaveSession();
    auto saveProfile = [&] {
        // The profile refers to "Work/vsftpd", so that session is saved along with it.
        save();
        VProfileStore store(nullptr);
        SessionDatabase database(*store.GetRootKey());
        VUnknownPointer<SynchronizeConfig> config(new SynchronizeConfig("nightly"));
        config->profile.EnsureTask(local.path().c_str(), kSyncSourcesToTargets);
        config->profile.SetPaths(local.path().c_str(), "Work/vsftpd", remote.c_str(), true, 0);
        config->profile.transferToTemporary = false;
        ASSERT_EQ(database.SaveSynchronizeProfile(*config), kSyncStatusOk);
    };

    ConsoleDriver first(config_.path());
    EXPECT_EQ(first.Run({"/Password", peer_.password(), "/Synchronize", "nightly"}, saveProfile), 0u) << first.All();
    EXPECT_EQ(first.Count("Updating 3 file(s)..."), 1u) << first.All();
    EXPECT_EQ(first.Count("Synchronize operation completed: 0x00000000."), 1u) << first.All();
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_TRUE(Exists(remote + "/" + name)) << name;

    ConsoleDriver again(config_.path());
    // Nothing is prepared here: the profile and the session come from the folder the first run
    // filled. The mirror now matches, so no update line may appear.
    EXPECT_EQ(again.Run({"/Password", peer_.password(), "/Synchronize", "nightly"}), 0u) << again.All();
    EXPECT_EQ(again.Count("Updating"), 0u) << again.All();
    EXPECT_EQ(again.Count("Synchronize operation completed: 0x00000000."), 1u) << again.All();

    // The same direction as a quick synchronize, over older copies of the files.
    std::string quick = base_ + "/quick";
    ASSERT_EQ(mkdir(quick.c_str(), 0755), 0);
    Own(quick);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        std::string path = MakeFile(std::string("quick/") + name, "old");
        // Gives the old copies access and modification times far behind the local files just
        // written. Their contents are also shorter, 3 bytes against 5, so all three count as
        // different and are replaced.
        struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
        utimes(path.c_str(), times);
    }
    ConsoleDriver fresh(config_.path());
    // Names both folders, the session and the direction on the line itself, so no saved profile is
    // involved.
    EXPECT_EQ(fresh.Run({"/Password", peer_.password(), "/QuickSync", local.path(), "Work/vsftpd", quick, "upload"}),
              0u)
        << fresh.All();
    EXPECT_EQ(fresh.Count("Updating 3 file(s)..."), 1u) << fresh.All();
    EXPECT_EQ(fresh.Count("Synchronize operation completed: 0x00000000."), 1u) << fresh.All();
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        std::ifstream copy(quick + "/" + name);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), name);
    }

    // The console tool refuses a missing name at start-up.
    ConsoleDriver missing(config_.path());
    // Refused before anything runs, with status 31 as the shell sees it.
    EXPECT_EQ(missing.Run({"/Synchronize", "x"}), kResultSynchronizeNotFound);
    EXPECT_EQ(missing.Reported(kSynchronizeNotFound), 1) << missing.All();
}

// Uses no server and no fixture, because these lines are refused while being processed and the
// driver then never starts the operation.
TEST(ConsoleCheck, RefusalsEndTheRunBeforeAnythingConnects)
{
    twtest::TempDir folder;
    struct Case {
        std::vector<std::string> words;
        const char* text;
    };
    // "site" is not saved in the empty folder, yet the last line is refused for its wildcard.
    const Case cases[] = {
        {{"/tmp/a", "/tmp/b"}, "Copying local files is not supported."},
        {{"/Delete", "/tmp/a"}, "Deleting local files is not supported."},
        {{"/Rename", "/tmp/a", "b"}, "Renaming local files is not supported."},
        {{"/Rename", "/S", "site", "/a*.txt", "b.txt"}, "Rename does not support wildcard characters."},
    };
    for (const Case& c : cases) {
        ConsoleDriver run(folder.path());
        EXPECT_EQ(run.Run(c.words), kResultBadCommandLine) << c.text;
        EXPECT_EQ(run.refusal, c.text);
        // The refusal comes back through the message parameter, and nothing is reported on the
        // printed topic.
        EXPECT_TRUE(run.Printed().empty());
    }
}

}  // namespace
