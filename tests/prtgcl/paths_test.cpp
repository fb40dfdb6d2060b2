// How the console tool reads the paths a new user types, one row per
// protocol: local paths without a folder, the server's root and the login
// folder, a file or a missing folder given to /List, a trailing slash on a
// source, name patterns, and a rename of several sources.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "remote_site.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/pure_ftpd_peer.h"
#include "support/temp_dir.h"
#include "tool_runs.h"

namespace {

using prtgcltest::RemoteSite;
using prtgcltest::SiteProtocol;

using prtgcltest::ProtocolName;

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Runs start in the test's local folder: what relative paths are taken from.
class PathRun : public prtgcltest::SiteTest {
protected:
    twtest::ProcessResult Run(const std::vector<std::string>& words)
    {
        return SiteTest::Run(words, site.local().path());
    }
};

// Every local path is the starting folder's: a bare name, ".", "./" and a
// folder written with a trailing slash.
TEST_P(PathRun, LocalPathsAreTakenFromTheStartingFolder)
{
    const std::string& here = site.local().path();
    site.local().Write("bare.txt", "bare\n");
    site.MakeFile("down.txt", "down\n");
    mkdir((here + "/dl").c_str(), 0755);
    twtest::ProcessResult up = Run({"bare.txt", site.Url(site.base() + "/")});
    EXPECT_EQ(up.exitCode, 0) << up.output;
    EXPECT_EQ(twtest::ReadFileContents(site.base() + "/bare.txt"), "bare\n");

    struct Case {
        const char* destination;
        std::string arrives;
    } cases[] = {{".", here + "/down.txt"}, {"./", here + "/down.txt"}, {"dl/", here + "/dl/down.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        unlink(c.arrives.c_str());
        twtest::ProcessResult down = Run({site.Url(site.base() + "/down.txt"), c.destination});
        EXPECT_EQ(down.exitCode, 0) << down.output;
        EXPECT_EQ(twtest::ReadFileContents(c.arrives), "down\n");
    }
}

// "/" is the server's root; no path, and "~", the folder the login lands in
// (the test account's home, which holds the site's folder).
TEST_P(PathRun, SlashIsTheRootAndNoPathTheLoginFolder)
{
    std::string siteFolder = site.base().substr(site.base().rfind('/') + 1);
    struct Case {
        const char* path;
        std::string listed;   // a name the folder holds
        std::string line;     // the listed line
    } cases[] = {
        {"/", "etc", "Listed file system item: /"},
        {"", siteFolder, "Listed file system item: " + site.base().substr(0, site.base().rfind('/'))},
        {"/~/", siteFolder, "Listed file system item: " + site.base().substr(0, site.base().rfind('/'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("path '") + c.path + "'");
        twtest::ProcessResult list = Run({"/List", site.Url(c.path)});
        EXPECT_EQ(list.exitCode, 0) << list.output;
        EXPECT_NE(list.output.find(" " + c.listed + " (S)"), std::string::npos) << list.output;
        EXPECT_NE(list.output.find(c.line), std::string::npos) << list.output;
    }
}

// A missing folder fails with one status on every protocol; a file is
// listed as its own entry.
TEST_P(PathRun, ListOfAMissingFolderFailsAndOfAFileShowsIt)
{
    twtest::ProcessResult missing = Run({"/List", site.Url(site.base() + "/nodir")});
    EXPECT_EQ(missing.exitCode, 2) << missing.output;
    EXPECT_NE(missing.output.find("List failed for file system item: " + site.base() + "/nodir"),
              std::string::npos)
        << missing.output;

    site.MakeFile("only.txt", "12345\n");
    twtest::ProcessResult file = Run({"/List", site.Url(site.base() + "/only.txt")});
    EXPECT_EQ(file.exitCode, 0) << file.output;
    EXPECT_EQ(prtgcltest::CountOf(file.output, " only.txt (S)"), 1u) << "the file's own line\n" << file.output;
    EXPECT_NE(file.output.find("Listed file system item: " + site.base() + "/only.txt"), std::string::npos)
        << file.output;
}

// A source written with a trailing slash names a folder: a file of that
// name is refused, and nothing is made for it.
TEST_P(PathRun, TrailingSlashOnASourceNamesAFolder)
{
    site.MakeFile("zero.bin", "");
    std::string into = site.local().path() + "/into";
    mkdir(into.c_str(), 0755);
    twtest::ProcessResult run = Run({site.Url(site.base() + "/zero.bin/"), into + "/"});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.exitCode, -1) << "killed";
    EXPECT_NE(run.output.find("Failed to open directory '" + site.base() + "/zero.bin'"), std::string::npos)
        << run.output;
    struct stat made;
    EXPECT_NE(lstat((into + "/zero.bin").c_str(), &made), 0) << "nothing is left in its place";
}

// A pattern that matches nothing says so, with one status, whatever runs
// it; one that matches counts only its matches.
TEST_P(PathRun, PatternsSayWhenNothingMatchesAndCountTheirMatches)
{
    std::string remote = site.base() + "/w";
    mkdir(remote.c_str(), 0755);
    site.Own(remote);
    std::string local = site.local().path() + "/w";
    mkdir(local.c_str(), 0755);
    for (const char* name : {"a.bin", "b.bin", "c.log"}) {
        site.MakeFile(std::string("w/") + name, name);
        site.local().Write(std::string("w/") + name, name);
    }
    std::string back = site.local().path() + "/back";
    mkdir(back.c_str(), 0755);
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string pattern;
    } nothing[] = {
        {"download", {site.Url(remote + "/*.zip"), back}, remote + "/*.zip"},
        {"upload", {"w/*.zip", site.Url(remote + "/")}, local + "/*.zip"},
        {"delete", {"/Delete", site.Url(remote + "/*.zip")}, remote + "/*.zip"},
    };
    for (const Case& c : nothing) {
        SCOPED_TRACE(c.name);
        twtest::ProcessResult run = Run(c.words);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_EQ(prtgcltest::CountOf(run.output, "Nothing matches '" + c.pattern + "'."), 1u) << run.output;
    }
    Case some[] = {
        {"download", {site.Url(remote + "/*.bin"), back}, ""},
        {"upload", {"w/*.bin", site.Url(site.base() + "/")}, ""},
    };
    for (const Case& c : some) {
        SCOPED_TRACE(c.name);
        twtest::ProcessResult run = Run(c.words);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("Attempted to transfer 2 files."), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Transferred 2 files successfully."), std::string::npos) << run.output;
    }
    EXPECT_TRUE(IsRegularFile(back + "/b.bin"));
    EXPECT_FALSE(IsRegularFile(back + "/c.log"));
    EXPECT_TRUE(IsRegularFile(site.base() + "/a.bin"));
}

// A name outside ASCII keeps its bytes both ways, and the report shows them,
// in each UTF-8 locale: the one of the C library and a language's.
TEST_P(PathRun, NamesOutsideAsciiKeepTheirBytesInUtf8Locales)
{
    const std::string name = "caf\xc3\xa9 \xe2\x82\xac.txt";
    for (const char* locale : {"C.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(locale);
        prtgcltest::Environment env = site.Env();
        env["LC_ALL"] = locale;
        site.local().Write(name, locale);
        unlink((site.base() + "/" + name).c_str());
        std::vector<std::string> up = site.Login();
        up.insert(up.end(), {name, site.Url(site.base() + "/")});
        twtest::ProcessResult sent = prtgcltest::RunDetachedIn(site.local().path(), up, env);
        EXPECT_EQ(sent.exitCode, 0) << sent.output;
        EXPECT_EQ(twtest::ReadFileContents(site.base() + "/" + name), locale);
        EXPECT_EQ(prtgcltest::CountOf(sent.output, "Opening file '" + name + "' for upload as '" + name + "'"), 1u)
            << sent.output;

        std::string back = site.local().path() + "/back-" + locale;
        mkdir(back.c_str(), 0755);
        std::vector<std::string> down = site.Login();
        down.insert(down.end(), {site.Url(site.base() + "/" + name), back + "/"});
        twtest::ProcessResult got = prtgcltest::RunDetachedIn(site.local().path(), down, env);
        EXPECT_EQ(got.exitCode, 0) << got.output;
        EXPECT_EQ(twtest::ReadFileContents(back + "/" + name), locale);
        EXPECT_EQ(prtgcltest::CountOf(got.output, "Opening file '" + name + "' for download as '" + name + "'"), 1u)
            << got.output;
    }
}

// The names below a folder, sorted, with "/" after a folder's.
std::vector<std::string> Holds(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        names.push_back(it->path().lexically_relative(folder).string() + (it->is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

// Outside a UTF-8 locale a name's bytes are still the name: in the C locale
// a UTF-8 name is copied byte for byte, and bytes the locale's character set
// cannot read (a Latin-1 name, in the C locale or in a UTF-8 one) are refused
// as a bad argument naming the word, before anything connects. In no case
// does anything but the named file arrive: a name lost in decoding once made
// the path its parent folder's, and a download copied the whole home folder.
TEST_P(PathRun, NamesOutsideAsciiOutsideUtf8LocalesCopyOnlyTheNamedFile)
{
    struct Case {
        const char* label;
        const char* locale;
        std::string name;
        bool copied;
    } cases[] = {
        {"utf8_name_C", "C", "caf\xc3\xa9 \xe2\x82\xac.txt", true},
        {"utf8_name_POSIX", "POSIX", "\xe2\x82\xac", true},
        {"latin1_name_C", "C", "caf\xe9.txt", false},
        {"latin1_name_utf8", "en_US.UTF-8", "caf\xe9.txt", false},
        {"undecodable_name_C", "C", "\xe9\xe8", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        prtgcltest::Environment env = site.Env();
        env["LC_ALL"] = c.locale;
        site.local().Write(c.name, c.label);
        site.MakeFile(c.name, c.label);
        std::string up = site.base() + "/up-" + c.label;
        std::string back = site.local().path() + "/back-" + c.label;
        mkdir(up.c_str(), 0755);
        site.Own(up);
        mkdir(back.c_str(), 0755);
        struct Run {
            const char* way;
            std::string source, destination, folder;
        } runs[] = {
            {"upload", c.name, site.Url(up + "/"), up},
            {"download", site.Url(site.base() + "/" + c.name), back + "/", back},
        };
        for (const Run& r : runs) {
            SCOPED_TRACE(r.way);
            std::vector<std::string> words = site.Login();
            words.insert(words.end(), {r.source, r.destination});
            twtest::ProcessResult run = prtgcltest::RunDetachedIn(site.local().path(), words, env);
            if (c.copied) {
                EXPECT_EQ(run.exitCode, 0) << run.output;
                EXPECT_EQ(Holds(r.folder), std::vector<std::string>{c.name}) << run.output;
                EXPECT_EQ(twtest::ReadFileContents(r.folder + "/" + c.name), c.label);
                EXPECT_EQ(prtgcltest::CountOf(run.output, "Opening file '" + c.name + "' for " + r.way + " as '" +
                                                              c.name + "'"),
                          1u)
                    << run.output;
            } else {
                EXPECT_EQ(run.exitCode, 28) << run.output;
                EXPECT_TRUE(Holds(r.folder).empty()) << run.output;
                EXPECT_EQ(prtgcltest::CountOf(run.output, "'" + r.source + "' is not text in the locale's "
                                                              "character set"),
                          1u)
                    << run.output;
                EXPECT_EQ(run.output.find("Connecting"), std::string::npos) << run.output;
            }
        }
    }
    // A URL's escapes are read as the bytes they stand for.
    std::string escaped = site.Url(site.base() + "/caf%E9.txt");
    std::string back = site.local().path() + "/back-escaped";
    mkdir(back.c_str(), 0755);
    std::vector<std::string> words = site.Login();
    words.insert(words.end(), {escaped, back + "/"});
    prtgcltest::Environment env = site.Env();
    env["LC_ALL"] = "C.UTF-8";
    twtest::ProcessResult run = prtgcltest::RunDetachedIn(site.local().path(), words, env);
    EXPECT_EQ(run.exitCode, 28) << run.output;
    EXPECT_TRUE(Holds(back).empty()) << run.output;
    EXPECT_EQ(prtgcltest::CountOf(run.output, "'" + escaped + "' is not text in the locale's character set"), 1u)
        << run.output;
}

// A folder holds, beside plain names, a file and a folder whose names are not
// text in the locale (Latin-1 bytes in a UTF-8 locale). Widened, such a name
// came out empty and its path was its parent's: the folder was read as the
// file and a plain file went missing, the subfolder's files landed in the
// folder itself, a synchronize hung, and over FTP and SCP the entries were
// left out without a word and the run succeeded. Now each such entry is
// named with its bytes escaped and the run fails: a copy (either way, or of
// a pattern) copies the plain names alone, and a synchronize, its comparison
// incomplete, changes nothing.
TEST_P(PathRun, NamesTheLocaleCannotReadInsideAFolderAreNamedAndFailTheRun)
{
    const std::vector<std::string> plain = {"tree/", "tree/a.txt", "tree/ok/", "tree/ok/b.txt"};
    auto fill = [](const std::string& tree) {
        for (const char* folder : {"", "/ok", "/d\xe9r"})
            mkdir((tree + folder).c_str(), 0755);
        for (const char* file : {"/a.txt", "/ok/b.txt", "/caf\xe9.txt", "/d\xe9r/in.txt"})
            std::ofstream(tree + file) << file;
    };
    const std::string remoteTree = site.base() + "/tree";
    fill(remoteTree);
    twtest::RunProcess({"chown", "-R", site.user(), remoteTree});
    const std::string localTree = site.local().path() + "/tree";
    fill(localTree);
    struct Case {
        const char* label;
        const char* locale;
        bool upload;
        const char* pattern;   // of the folder's files, else the folder
        bool synchronize;
    } cases[] = {
        {"download", "en_US.UTF-8", false, nullptr, false},
        {"download_c_utf8", "C.UTF-8", false, nullptr, false},
        {"upload", "en_US.UTF-8", true, nullptr, false},
        {"download_pattern", "C.UTF-8", false, "*.txt", false},
        {"synchronize_download", "en_US.UTF-8", false, nullptr, true},
        {"synchronize_upload", "C.UTF-8", true, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        prtgcltest::Environment env = site.Env();
        env["LC_ALL"] = c.locale;
        std::string into = (c.upload ? site.base() : site.local().path()) + "/into-" + c.label;
        mkdir(into.c_str(), 0755);
        site.Own(into);
        std::vector<std::string> words = site.Login();
        if (c.synchronize) {
            mkdir((into + "/tree").c_str(), 0755);
            site.Own(into + "/tree");
            words.insert(words.end(), {"/QuickSync", c.upload ? localTree : into + "/tree", site.SessionName(),
                                       c.upload ? into + "/tree" : remoteTree, c.upload ? "upload" : "download"});
        } else if (c.pattern) {
            mkdir((into + "/tree").c_str(), 0755);
            words.insert(words.end(), {site.Url(remoteTree + "/" + c.pattern), into + "/tree/"});
        } else {
            words.insert(words.end(),
                         {c.upload ? localTree : site.Url(remoteTree), c.upload ? site.Url(into + "/") : into + "/"});
        }
        twtest::ProcessResult run = prtgcltest::RunDetachedIn(site.local().path(), words, env);
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.exitCode, -1) << "killed";
        std::vector<std::string> expected = plain;
        if (c.pattern)
            expected = {"tree/", "tree/a.txt"};
        else if (c.synchronize)
            expected = {"tree/"};
        EXPECT_EQ(Holds(into), expected) << run.output;
        if (!c.synchronize) {
            EXPECT_EQ(twtest::ReadFileContents(into + "/tree/a.txt"), "/a.txt");
        }
        // Named alone, not inside the listing line that carried it.
        EXPECT_GE(prtgcltest::CountOf(run.output, "Skipping 'caf\\xE9.txt': "), 1u) << run.output;
        if (!c.pattern) {
            EXPECT_GE(prtgcltest::CountOf(run.output, "Skipping 'd\\xE9r': "), 1u) << run.output;
        }
        EXPECT_NE(run.output.find("not text in the locale"), std::string::npos) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, PathRun, ::testing::Values(prtgcltest::kSftp, prtgcltest::kScp, prtgcltest::kFtp),
                         ProtocolName);

// A user locked into a folder of its own (a virtual user): "/" is that
// folder, and so is a URL without a path; both can be listed and written.
TEST(LockedFtpUser, WorksInItsOwnRoot)
{
    twtest::PureFtpdPeer server;
    TW_START_PEER_OR_SKIP(server);
    twtest::TempDir dir("prtgcl");
    std::string config = dir.path() + "/cfg";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    server.MakeFile("mine.txt", "mine\n");
    dir.Write("up.txt", "up\n");
    std::string url = "ftp://" + server.user() + "@127.0.0.1:" + std::to_string(server.port());
    auto run = [&](std::vector<std::string> words) {
        words.insert(words.begin(), {"/F", config, "/RetryCount", "0", "/Password", server.password()});
        return prtgcltest::RunDetachedIn(dir.path(), words, {{"HOME", dir.path()}});
    };
    for (const char* path : {"/", "", "/~/"}) {
        SCOPED_TRACE(std::string("path '") + path + "'");
        twtest::ProcessResult list = run({"/List", url + path});
        EXPECT_EQ(list.exitCode, 0) << list.output;
        EXPECT_NE(list.output.find(" mine.txt (S)"), std::string::npos) << list.output;
        EXPECT_NE(list.output.find("Listed file system item: /"), std::string::npos) << list.output;
    }
    twtest::ProcessResult up = run({"up.txt", url + "/"});
    EXPECT_EQ(up.exitCode, 0) << up.output;
    EXPECT_EQ(twtest::ReadFileContents(server.root() + "/up.txt"), "up\n");
    twtest::ProcessResult down = run({url + "/mine.txt", "."});
    EXPECT_EQ(down.exitCode, 0) << down.output;
    EXPECT_EQ(twtest::ReadFileContents(dir.File("mine.txt")), "mine\n");
}

// One new name for several sources is refused before anything connects.
TEST(RenameOfSeveralSources, IsRefusedWithAMessage)
{
    twtest::TempDir dir("prtgcl");
    std::string config = dir.path() + "/cfg";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    std::string site = "sftp://u@127.0.0.1:" + std::to_string(twtest::FreeLoopbackPort());
    twtest::ProcessResult run = prtgcltest::RunDetached(
        {"/F", config, "/RetryCount", "0", "/Rename", site + "/a", site + "/b", "dir"}, std::string(),
        {{"HOME", dir.path()}});
    EXPECT_EQ(run.exitCode, 28) << run.output;
    EXPECT_NE(run.output.find("Renaming several items to one name is not supported."), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Connecting"), std::string::npos) << run.output;
}

}  // namespace
