// The sftp> commands against sshd's SFTP server through the tab's engine:
// output goldens for folders, listings and details, every change checked
// on the disk the server wrote, transfers with their progress and
// statistics, include files and name completion.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include "sftp_engine_fixture.h"
#include "sftp_tab_fixture.h"

namespace {

using sftptab::EngineHarness;

class SftpEngineSshd : public EngineHarness {
protected:
    // The text with the remote and the local folder written as <R> and <L>.
    std::string Shown(std::string text)
    {
        for (auto& [from, to] : {std::pair<std::string, std::string>{RemoteDir(), "<R>"}, {LocalDir(), "<L>"}}) {
            for (size_t at; (at = text.find(from)) != std::string::npos;)
                text.replace(at, from.size(), to);
        }
        return text;
    }
    void Own(const std::string& path)
    {
        struct passwd* pw = getpwnam(sshd->user().c_str());
        ASSERT_NE(nullptr, pw);
        ASSERT_EQ(0, lchown(path.c_str(), pw->pw_uid, pw->pw_gid)) << path;
    }
    void RemoteFile(const std::string& name, const std::string& bytes, int mode = 0644)
    {
        sftptab::WriteAll(R(name), bytes, mode);
        Own(R(name));
    }
    void RemoteFolder(const std::string& name)
    {
        mkdir(R(name).c_str(), 0755);
        Own(R(name));
    }
};

TEST_F(SftpEngineSshd, FolderCommands)
{
    CONNECT_OR_STOP();
    RemoteFolder("a");
    RemoteFolder("a2");
    RemoteFile("f", "x");
    EXPECT_EQ("<R>\n", Shown(Run("pwd")));
    EXPECT_EQ("<L>\n", Shown(Run("lpwd")));
    EXPECT_EQ("", Run("cd a"));
    EXPECT_EQ("<R>/a\n", Shown(Run("pwd")));
    EXPECT_EQ("", Run("cd .."));
    EXPECT_EQ("<R>\n", Shown(Run("pwd")));
    EXPECT_EQ("<R>/f is not a directory.\n", Shown(Run("cd f")));
    EXPECT_EQ("Specified path is not a unique directory choice.\n", Run("cd a*"));
    EXPECT_EQ("<R>\n", Shown(Run("pwd")));
    // A server without the temporary-folder extension: its error, no change.
    std::string temp = Run("cd -t");
    EXPECT_FALSE(temp.empty());
    EXPECT_EQ("<R>\n", Shown(Run("pwd")));
    // "~" and no argument (and a lone "-") are the home folder.
    struct passwd* pw = getpwnam(sshd->user().c_str());
    ASSERT_NE(nullptr, pw);
    char home[PATH_MAX];
    ASSERT_NE(nullptr, realpath(pw->pw_dir, home));
    for (const char* line : {"cd ~", "cd", "cd -"}) {
        Run("cd " + RemoteDir());
        EXPECT_EQ("", Run(line)) << line;
        EXPECT_EQ(std::string(home) + "\n", Run("pwd")) << line;
    }
    EXPECT_EQ("", Run("lcd " + RemoteDir() + "/a"));
    EXPECT_EQ("<R>/a\n", Shown(Run("lpwd")));
    // A folder that is not there: its error, and the folder stays.
    EXPECT_EQ("No such file or directory\n", Run("lcd nothing"));
    EXPECT_EQ("<R>/a\n", Shown(Run("lpwd")));
}

TEST_F(SftpEngineSshd, Listings)
{
    CONNECT_OR_STOP();
    RemoteFile("b", "bb");
    RemoteFile("A", "a");
    RemoteFile(".x", "");
    RemoteFolder("d");
    RemoteFile("d/inner", "12345");
    ASSERT_EQ(0, symlink("b", R("l").c_str()));
    Own(R("l"));
    EXPECT_EQ("A                     b                     d\nl\n", Run("ls"));
    std::string all = Run("ls -a");
    EXPECT_NE(std::string::npos, all.find(".x")) << all;
    EXPECT_NE(std::string::npos, all.find("..")) << all;
    // Sorted without regard to case; a folder as its own entry with -d.
    EXPECT_EQ("d\n", Run("ls -d d"));
    EXPECT_EQ("inner\n", Run("ls d"));
    EXPECT_EQ("b\n\nd:\ninner\n", Run("ls b d"));
    // Long lines: mode, ids (version 3 has no names), size, time, name, link text.
    std::string longForm = Run("ls -l");
    struct passwd* pw = getpwnam(sshd->user().c_str());
    std::string ids = std::to_string(pw->pw_uid);
    ids += std::string(ids.size() < 8 ? 8 - ids.size() : 0, ' ') + " " + std::to_string(pw->pw_gid);
    std::regex line("-rw-r--r-- " + ids + " +       1 [A-Z][a-z][a-z] [0-9][0-9], [0-9]{4} [0-9][0-9]:[0-9][0-9] A\n"
                    "[\\s\\S]*l[rwx-]{9} " + ids + " +       1 .{19}l -> b\n");
    EXPECT_TRUE(std::regex_search(longForm, line)) << longForm;
    EXPECT_NE(std::string::npos, Run("ls -la").find(" .x\n"));
    EXPECT_EQ("ls: nothing: No such file or directory\n", Run("ls nothing"));
    EXPECT_EQ("ls: a*/b: Patterns may only occur in the file part of the path: a*/b\n", Run("ls a*/b"));
    EXPECT_EQ("ls: z*: No such file or directory\n", Run("ls z*"));
    // An escaped star is a plain name.
    RemoteFile("s*", "");
    EXPECT_EQ("s*\n", Run("ls s\\*"));
    // The local side lists the same way.
    sftptab::WriteAll(L("one"), "1");
    sftptab::WriteAll(L("Two"), "2");
    EXPECT_EQ("one                   Two\n", Run("lls"));
}

TEST_F(SftpEngineSshd, NamesThatCannotDriveTheTerminal)
{
    CONNECT_OR_STOP();
    RemoteFile("evil\x1b[2J\x07name", "");
    EXPECT_EQ("evil?[2J?name\n", Run("ls"));
}

TEST_F(SftpEngineSshd, Detail)
{
    CONNECT_OR_STOP();
    RemoteFile("f", std::string(3000, 'x'), 0640);
    struct passwd* pw = getpwnam(sshd->user().c_str());
    std::string text = Run("detail f nothing");
    std::regex expected("<R>/f:\n  Type: Regular File\n  Size: 3000\n  uid/gid: " + std::to_string(pw->pw_uid) + "/" +
                        std::to_string(pw->pw_gid) +
                        "\n  Last Modification Time: [A-Z][a-z]+ [0-9]{2}, [0-9]{4} [0-9:]{8} \n"
                        "  Last Access Time      : [^\n]+\n  Permissions: -rw-r-----\n"
                        "detail: nothing: No such file or directory\n");
    EXPECT_TRUE(std::regex_match(Shown(text), expected)) << Shown(text);
}

TEST_F(SftpEngineSshd, ChangesReachTheDisk)
{
    CONNECT_OR_STOP();
    RemoteFile("f", "data");
    RemoteFile("g", "more");
    RemoteFile("ro", "keep", 0444);
    RemoteFolder("tree");
    RemoteFolder("tree/sub");
    RemoteFile("tree/sub/leaf", "1");
    EXPECT_EQ("", Run("mkdir new"));
    EXPECT_TRUE(S_ISDIR(sftptab::StatOf(R("new")).st_mode));
    std::string again = Shown(Run("mkdir new"));
    EXPECT_EQ(0u, again.find("mkdir: failed to create directory <R>/new. ")) << again;
    EXPECT_EQ("", Run("rmdir new"));
    EXPECT_FALSE(sftptab::Exists(R("new")));
    EXPECT_EQ("", Run("mv f renamed"));
    EXPECT_EQ("data", sftptab::ReadAll(R("renamed")));
    EXPECT_FALSE(sftptab::Exists(R("f")));
    EXPECT_EQ("mv: when moving multiple files, last argument must be a directory.\n", Run("mv renamed g nowhere"));
    EXPECT_TRUE(sftptab::Exists(R("renamed")));
    EXPECT_EQ("", Run("mv renamed g tree"));
    EXPECT_EQ("data", sftptab::ReadAll(R("tree/renamed")));
    EXPECT_EQ("more", sftptab::ReadAll(R("tree/g")));
    EXPECT_EQ("", Run("ln -s tree/g link"));
    char target[256] = {};
    ASSERT_GT(readlink(R("link").c_str(), target, sizeof(target) - 1), 0);
    EXPECT_STREQ("tree/g", target);
    EXPECT_EQ("", Run("chmod 600 tree/g"));
    EXPECT_EQ(0600u, sftptab::StatOf(R("tree/g")).st_mode & 0777);
    struct passwd* pw = getpwnam(sshd->user().c_str());
    std::vector<gid_t> groups(64);
    int n = int(groups.size());
    getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n);
    EXPECT_EQ("", Run("chgrp " + std::to_string(pw->pw_gid) + " tree/g"));
    EXPECT_EQ(pw->pw_gid, sftptab::StatOf(R("tree/g")).st_gid);
    std::string denied = Shown(Run("chgrp 0 tree/g"));
    EXPECT_EQ(0u, denied.find("chgrp: failed to change group on <R>/tree/g. ")) << denied;
    // rm: a folder without -r fails as a file; -r removes the tree; -f a read-only file.
    std::string notFile = Shown(Run("rm tree/sub"));
    EXPECT_EQ(0u, notFile.find("Removing <R>/tree/sub\nrm: failed to remove <R>/tree/sub. ")) << notFile;
    EXPECT_EQ("Removing <R>/tree\n", Shown(Run("rm -r tree")).substr(0, 18));
    EXPECT_FALSE(sftptab::Exists(R("tree")));
    EXPECT_EQ("Removing <R>/ro\n", Shown(Run("rm -f ro")));
    EXPECT_FALSE(sftptab::Exists(R("ro")));
    EXPECT_EQ("rm: gone: No such file or directory\n", Run("rm gone"));
}

TEST_F(SftpEngineSshd, GetAndPut)
{
    CONNECT_OR_STOP();
    RemoteFile("small", sftptab::Pattern(1000));
    RemoteFile("zero", "");
    RemoteFile("big", sftptab::Pattern(300000, 2));
    RemoteFolder("folder");
    RemoteFile("folder/in", "inside");
    std::string small = Shown(Run("get small"));
    EXPECT_EQ(sftptab::Pattern(1000), sftptab::ReadAll(L("small")));
    EXPECT_EQ(0u, small.find("Downloading small from <R>/small\n")) << small;
    EXPECT_NE(std::string::npos, terminal->progress.find("  100% 1000 bytes ")) << terminal->progress;
    EXPECT_TRUE(std::regex_search(small, std::regex("\n<R>/small: 1000 bytes transferred in [0-9]+\\.[0-9][0-9] seconds \\([0-9]+ (bytes|KB)/s\\)\n$")))
        << small;
    Run("get zero");
    EXPECT_TRUE(sftptab::Exists(L("zero")));
    EXPECT_NE(std::string::npos, terminal->progress.find("  100% 0 bytes ")) << terminal->progress;
    Run("get big");
    EXPECT_EQ(sftptab::Pattern(300000, 2), sftptab::ReadAll(L("big")));
    EXPECT_NE(std::string::npos, terminal->progress.find("  100% 292KB ")) << terminal->progress;
    // Times are kept by default.
    EXPECT_EQ(sftptab::StatOf(R("big")).st_mtime, sftptab::StatOf(L("big")).st_mtime);
    EXPECT_EQ("The target is not a directory (and multiple source files where specified.)\n",
              Run("get --last-file-is-destination small big nowhere"));
    EXPECT_FALSE(sftptab::Exists(L("nowhere")));
    Run("get --last-file-is-destination small renamed");
    EXPECT_EQ(sftptab::Pattern(1000), sftptab::ReadAll(L("renamed"))) << terminal->text;
    EXPECT_EQ("Skipping directory <R>/folder\n", Shown(Run("get folder")));
    Run("get -r folder");
    EXPECT_EQ("inside", sftptab::ReadAll(L("folder/in")));
    EXPECT_EQ("get: nothing: No such file or directory\n", Run("get nothing"));
    // Uploads: a pattern of local files to a remote folder.
    sftptab::WriteAll(L("up1"), "first");
    sftptab::WriteAll(L("up2"), "second");
    Run("put --last-file-is-destination up* folder");
    EXPECT_EQ("first", sftptab::ReadAll(R("folder/up1")));
    EXPECT_EQ("second", sftptab::ReadAll(R("folder/up2")));
    std::string failed = Shown(Run("put --last-file-is-destination up1 /proc/nope"));
    EXPECT_EQ(0u, failed.find("Uploading up1 to /proc/nope\n")) << failed;
    EXPECT_NE(std::string::npos, failed.find("put: failed to upload <L>/up1. ")) << failed;
}

TEST_F(SftpEngineSshd, Includes)
{
    CONNECT_OR_STOP();
    RemoteFile("x", "");
    std::ofstream(L("inner")) << "# a remark\n\npwd\nls nothing\nmkdir never\n";
    std::ofstream(L("outer")) << "error exit\n<" + L("inner") + "\nmkdir after\n";
    std::string text = Shown(Run("include " + L("outer")));
    EXPECT_EQ("error exit\r\n<<L>/inner\r\n# a remark\r\n\r\npwd\r\n<R>\nls nothing\r\n"
              "ls: nothing: No such file or directory\nmkdir after\r\n",
              text);
    EXPECT_FALSE(sftptab::Exists(R("never")));
    EXPECT_TRUE(sftptab::Exists(R("after")));
    // exit-all leaves every file.
    std::ofstream(L("outer2")) << "error exit-all\n<" + L("inner") + "\nmkdir after2\n";
    Run("< " + L("outer2"));
    EXPECT_FALSE(sftptab::Exists(R("after2")));
    Run("error continue");
    // UTF-16LE with its byte-order mark.
    std::string wide = "\xff\xfe";
    for (char c : std::string("mkdir w\xe9\r\n"))
        wide += std::string(1, c) + '\0';
    std::ofstream(L("wide"), std::ios::binary) << wide;
    Run("<" + L("wide"));
    EXPECT_TRUE(sftptab::Exists(R("w\xc3\xa9"))) << terminal->text;
    EXPECT_NE(std::string::npos, Run("include nothing").find("No such file or directory"));
}

TEST_F(SftpEngineSshd, IncludeFromStandardInput)
{
    CONNECT_OR_STOP();
    int pipes[2];
    ASSERT_EQ(0, pipe(pipes));
    int saved = dup(0);
    dup2(pipes[0], 0);
    close(pipes[0]);
    std::string lines = "mkdir piped\npwd\n";
    ASSERT_EQ(ssize_t(lines.size()), write(pipes[1], lines.data(), lines.size()));
    close(pipes[1]);
    std::string text = Shown(Run("include -"));
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ("mkdir piped\r\npwd\r\n<R>\n", text);
    EXPECT_TRUE(sftptab::Exists(R("piped")));
}

TEST_F(SftpEngineSshd, SessionCommands)
{
    CONNECT_OR_STOP();
    std::ifstream golden(TW_GOLDEN_DIR "/help.txt");
    std::stringstream s;
    s << golden.rdbuf();
    EXPECT_EQ(s.str(), Run("help"));
    EXPECT_EQ("Using ascii mode to transfer files.\n", Run("ascii"));
    EXPECT_EQ("Using ascii mode to transfer files.\n", Run("type"));
    EXPECT_EQ("Using binary mode to transfer files.\n", Run("type binary"));
    EXPECT_EQ("Invalid command.\n", Run("open elsewhere"));
    EXPECT_EQ("Invalid command.\n", Run("lopen --local-filesystem"));
    EXPECT_EQ("Invalid command.\n", Run("close"));
    EXPECT_EQ("Invalid command.\n", Run("lclose"));
    EXPECT_TRUE(engine->HasFileSystem());
    EXPECT_EQ("Operation unsupported.\n", Run("su root"));
    // OpenSSH names no vendor; the message keeps its two lines.
    EXPECT_EQ("Remote vendor information is not available from this server.\nSftp protocol version: 3\n",
              Run("version"));
    EXPECT_EQ("Good Bye.\n", Run("exit"));
    EXPECT_EQ(1, exited);
}

TEST_F(SftpEngineSshd, Completion)
{
    CONNECT_OR_STOP();
    RemoteFile("my file.txt", "");
    RemoteFile("other", "");
    RemoteFile("ore", "");
    RemoteFolder("folder");
    RemoteFile("fold.txt", "");
    Complete("get my");
    EXPECT_EQ(kExpandUnique, terminal->expandKind);
    EXPECT_EQ("my file.txt", terminal->expandText);
    EXPECT_TRUE(terminal->expandRemote);
    Complete("get o");
    EXPECT_EQ(kExpandCommonPrefix, terminal->expandKind);
    EXPECT_EQ("o", terminal->expandText);
    EXPECT_EQ("\nore                   other\n", terminal->text);
    Complete("cd fol");
    EXPECT_EQ(kExpandUnique, terminal->expandKind);
    EXPECT_EQ("folder/", terminal->expandText);
    Complete("get zz");
    EXPECT_EQ(kExpandNone, terminal->expandKind);
    Complete("pwd");
    EXPECT_EQ(kExpandNone, terminal->expandKind);
    // Completion prints nothing else and leaves the engine ready.
    EXPECT_EQ("<R>\n", Shown(Run("pwd")));
}

}  // namespace

namespace {

TEST_F(SftpEngineSshd, ColumnsAndNarrowTerminals)
{
    CONNECT_OR_STOP();
    std::string longName(44, 'n');
    for (const std::string& name : {std::string("a"), std::string("b"), std::string("c"), std::string("d")})
        RemoteFile(name, "");
    EXPECT_EQ("a                     b                     c\nd\n", Run("ls"));
    RemoteFile(longName, "");
    // A first name of 44 characters pushes the next one to a new line.
    EXPECT_EQ("a                     b                     c\nd                     " + longName + "\n", Run("ls"));
    terminal->showsProgress = false;
    EXPECT_EQ("a\nb\n", Run("ls [ab]"));
}

TEST_F(SftpEngineSshd, LostRemoteSide)
{
    CONNECT_OR_STOP();
    engine->Close(2);
    twtest::UntilQueuedRan();
    EXPECT_EQ("Not connected.\n", Run("ls"));
    EXPECT_EQ("Not connected.\n", Run("put x"));
    sftptab::WriteAll(L("still"), "");
    EXPECT_EQ("still\n", Run("lls"));
    EXPECT_EQ(0, gone);   // the local side is still there
    engine->Close(1);
    ASSERT_TRUE(twtest::PumpUntil([&] { return gone > 0; }, 5000));
}

// A file system tells the engine it is connected again while a command
// runs (a server that sends its version twice, the sftp_tab target's
// "hello-again-during-a-get"): the session does not start over under the
// command, which ends as it would have.
TEST_F(SftpEngineSshd, ASecondHelloRestartsNothing)
{
    CONNECT_OR_STOP();
    sftptab::WriteAll(R("marker"), "");
    terminal->text.clear();
    int before = terminal->ready;
    commands.emplace_back(new SftpCommand);
    ASSERT_TRUE(SftpEngine::ParseCommandLine(VString("ls"), *commands.back(), true));
    engine->Execute(commands.back().get());
    engine->OnConnected(remote, 0);
    ASSERT_TRUE(twtest::PumpUntil([&] { return terminal->ready > before; }, 20000)) << terminal->text;
    twtest::UntilQueuedRan();
    EXPECT_EQ(before + 1, terminal->ready);
    EXPECT_EQ("marker\n", terminal->text);
}

// A Ctrl-C while "ls" lists a folder ends the command once: the folder's
// late names meet no command (the sftp_tab target's
// "ctrl-c-while-a-folder-is-listed"), and the next "ls" lists as usual.
TEST_F(SftpEngineSshd, CtrlCDuringAListingEndsItOnce)
{
    CONNECT_OR_STOP();
    sftptab::WriteAll(R("marker"), "");
    // The Ctrl-C must come while the names are still awaited: on a loaded
    // machine the whole listing may be in and shown before the test sees the
    // command busy, which is no case of this test, and it is tried again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        terminal->text.clear();
        int before = terminal->ready;
        commands.emplace_back(new SftpCommand);
        ASSERT_TRUE(SftpEngine::ParseCommandLine(VString("ls -a"), *commands.back(), true));
        engine->Execute(commands.back().get());
        // The names are resolved and the folder's listing asked for, or the
        // whole command was over before the test looked.
        ASSERT_TRUE(twtest::PumpUntil([&] { return engine->IsBusy() || terminal->ready > before; }, 20000))
            << terminal->text;
        if (!terminal->text.empty() || terminal->ready > before) {
            ASSERT_TRUE(twtest::PumpUntil([&] { return terminal->ready > before && !engine->IsBusy(); }, 20000))
                << terminal->text;
            continue;
        }
        engine->Cancel(true);
        ASSERT_TRUE(twtest::PumpUntil([&] { return terminal->ready > before; }, 20000)) << terminal->text;
        twtest::UntilQueuedRan();
        EXPECT_EQ(before + 1, terminal->ready);
        EXPECT_EQ(std::string::npos, terminal->text.find("marker")) << terminal->text;
        EXPECT_EQ("marker\n", Run("ls"));
        return;
    }
    FAIL() << "the listing was shown before the Ctrl-C in every attempt";
}

TEST_F(SftpEngineSshd, IncludeWithoutAUserEndsWithExit)
{
    CONNECT_OR_STOP();
    engine->SetInteractive(false);
    std::ofstream(L("script")) << "lpwd\n";
    std::string text = Shown(Run("include " + L("script")));
    EXPECT_EQ("lpwd\r\n<L>\nexit\r\nGood Bye.\n", text);
    EXPECT_EQ(1, exited);
}

}  // namespace

namespace {

// The engine works in UTF-8; on a version-3 server the names are in the
// session's character set on the wire. Each case spells the same names as
// the server keeps them.
struct NameCase {
    const char* name;
    const char* codec;   // null: a UTF-8 session
    std::string cafe, folder, naive, made;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class SftpEngineNames : public SftpEngineSshd, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SftpEngineNames, ServerSpellingAtTheBoundary)
{
    const NameCase& c = GetParam();
    if (c.codec)
        sessionCodec = VUnknownPointer<ITextCodec>(CreateTextCodec(c.codec));
    CONNECT_OR_STOP();
    RemoteFile(c.cafe, "coffee\n");
    RemoteFolder(c.folder);

    std::string listed = Run("ls");
    EXPECT_NE(listed.find("caf\xC3\xA9"), std::string::npos) << listed;
    EXPECT_NE(listed.find("r\xC3\xA9p"), std::string::npos) << listed;
    EXPECT_EQ(listed.find('?'), std::string::npos) << listed;

    Complete("get ca");
    EXPECT_EQ(kExpandUnique, terminal->expandKind);
    EXPECT_EQ("caf\xC3\xA9", terminal->expandText);

    // The local copy is named in the local (UTF-8) spelling.
    std::string got = Run("get caf\xC3\xA9");
    EXPECT_EQ("coffee\n", sftptab::ReadAll(L("caf\xC3\xA9"))) << got;

    sftptab::WriteAll(L("na\xC3\xAFve.txt"), "n\n");
    std::string put = Run("put na\xC3\xAFve.txt");
    EXPECT_EQ("n\n", sftptab::ReadAll(R(c.naive))) << put;

    Run("cd r\xC3\xA9p");
    EXPECT_EQ("<R>/r\xC3\xA9p\n", Shown(Run("pwd")));
    Run("mkdir \xC3\xBC");
    struct stat st {};
    EXPECT_EQ(0, stat(R(c.folder + "/" + c.made).c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    Run("cd ..");

    std::string removed = Run("rm caf\xC3\xA9");
    EXPECT_NE(0, access(R(c.cafe).c_str(), F_OK)) << removed;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, SftpEngineNames,
    ::testing::Values(NameCase{"Latin1", "ISO-8859-1", "caf\xE9", "r\xE9p", "na\xEFve.txt", "\xFC"},
                      NameCase{"Utf8", nullptr, "caf\xC3\xA9", "r\xC3\xA9p", "na\xC3\xAFve.txt", "\xC3\xBC"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

}  // namespace
