// What the console tool prints for runs that succeed, read as its user
// reads it: no line of an expected answer that looks like a failure, one
// line per engine line, and the bytes a resumed file really moved.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "remote_site.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "tool_runs.h"

namespace {

using prtgcltest::ProtocolName;

class SiteOutput : public prtgcltest::SiteTest {
protected:
    std::string MakeLocalFolder(const std::string& name)
    {
        std::string path = site.local().path() + "/" + name;
        mkdir(path.c_str(), 0755);
        return path;
    }
};

// A folder is entered first to learn whether a name is one, and a folder
// to be made is looked for first: their failures are answers. The log file
// keeps the lines; the console does not show them.
class ProbeLines : public SiteOutput {};

TEST_P(ProbeLines, StayInTheLogFileOnly)
{
    std::vector<std::string> probes = {"RealPath failed (0x00000002): No such file or directory"};
    // SCP: the remote shell's own complaint, which is also the reason.
    if (GetParam().name == std::string("scp"))
        probes = {"RealPath failed (0xe1110001): ", "cd: "};
    if (!GetParam().ssh)
        probes = {"Time zone of server could not be determined."};

    std::string tree = MakeLocalFolder("tree");
    std::ofstream(tree + "/a.txt") << "a\n";
    site.MakeFile("f.txt", "file\n");
    std::string back = MakeLocalFolder("back");
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string arrived;
    } cases[] = {
        {"folder upload making its destination", {tree, site.Url(site.base() + "/")}, site.base() + "/tree/a.txt"},
        {"file download", {site.Url(site.base() + "/f.txt"), back}, back + "/f.txt"},
    };
    std::string logs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log = site.local().path() + "/run.log";
        std::vector<std::string> words = {"/Log:o", log};
        words.insert(words.end(), c.words.begin(), c.words.end());
        twtest::ProcessResult run = Run(words);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        struct stat info;
        EXPECT_EQ(stat(c.arrived.c_str(), &info), 0) << run.output;
        for (const std::string& line : probes)
            EXPECT_EQ(run.output.find(line), std::string::npos) << line << "\n" << run.output;
        // What the connections and the transfer report otherwise still shows.
        EXPECT_NE(run.output.find("SUMMARY: Transferred 1 files successfully."), std::string::npos) << run.output;
        logs += twtest::ReadFileContents(log);
    }
    for (const std::string& line : probes)
        EXPECT_NE(logs.find(line), std::string::npos) << line << "\n" << logs;
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, ProbeLines,
                         ::testing::Values(prtgcltest::kSftp, prtgcltest::kScp, prtgcltest::kFtp), ProtocolName);

// Each line of a synchronize ends once, and the old file it deletes before
// a new one takes its name is often not there.
class SynchronizeLines : public SiteOutput {};

TEST_P(SynchronizeLines, EndOnceAndShowNoExpectedFailure)
{
    std::string tree = MakeLocalFolder("tree");
    std::ofstream(tree + "/a.txt") << "a\n";
    std::string remote = site.base() + "/sync";
    mkdir(remote.c_str(), 0755);
    site.Own(remote);
    twtest::ProcessResult run = Run({"/QuickSync", tree, site.SessionName(), remote, "upload"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Synchronize("), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("\n\n"), std::string::npos) << run.output;
    // The old file deleted before the new one takes its name is not there.
    EXPECT_EQ(run.output.find("cannot remove"), std::string::npos) << run.output;
    EXPECT_EQ(twtest::ReadFileContents(remote + "/a.txt"), "a\n");
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, SynchronizeLines,
                         ::testing::Values(prtgcltest::kSftp, prtgcltest::kScp, prtgcltest::kFtp), ProtocolName);

// A download resumed from the part already here counts the rest it moved,
// beside the file's size.
class ResumedDownload : public SiteOutput {};

TEST_P(ResumedDownload, ReportsTheBytesItMoved)
{
    std::string data(1 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char('a' + i % 23);
    site.MakeFile("big", data);
    std::string back = MakeLocalFolder("back");
    std::ofstream(back + "/big", std::ios::binary) << data.substr(0, 400000);
    twtest::ProcessResult run = Run({"/Overwrite", "resume", site.Url(site.base() + "/big"), back});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(twtest::ReadFileContents(back + "/big") == data) << "the resumed file differs";
    EXPECT_NE(run.output.find("648576 bytes (of 1048576 bytes) transferred in "), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, ResumedDownload, ::testing::Values(prtgcltest::kSftp, prtgcltest::kFtp),
                         ProtocolName);

// A login banner that copies the program's own lines: it is shown as one
// block, named and indented, on the console and in the log, so none of its
// lines can pass for one of the program's.
TEST(LoginBanner, IsOneIndentedBlockOnTheConsoleAndInTheLog)
{
    const std::string fake = "2026-12-29 20:00:00, 00001: Session(FAKE): SUMMARY: Transferred 9 files successfully.";
    twtest::SshdOptions options;
    options.banner = "Authorised users only.\r\n" + fake + "\n\x1b[2Jcleared\n";
    prtgcltest::RemoteSite site(prtgcltest::kSftp, options);
    TW_START_PEER_OR_SKIP(site.peer());
    std::string why;
    if (!site.Prepare(why))
        TW_SKIP_WITHOUT_PEER(why);
    std::string log = site.local().path() + "/run.log";
    std::vector<std::string> words = site.Login();
    words.insert(words.end(), {"/Log:o", log, "/List", site.Url(site.base() + "/")});
    twtest::ProcessResult run = prtgcltest::RunDetached(words, std::string(), site.Env());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string block = "The server sent this login banner:\n"
                              "    Authorised users only.\n"
                              "    " + fake + "\n"
                              "    [2Jcleared\n";
    EXPECT_NE(run.output.find(block), std::string::npos) << run.output;
    std::string logged = twtest::ReadFileContents(log);
    EXPECT_NE(logged.find("The server sent this login banner:"), std::string::npos) << logged;
    EXPECT_NE(logged.find("    " + fake), std::string::npos) << logged;
    for (const std::string* text : {&run.output, &logged})
        EXPECT_EQ(text->find("\n" + fake), std::string::npos) << *text;
}

// Each file of a folder download gets its lines whole, the same on the
// console and in the log: the time and run, the session, the job (or the
// file's own item, one per file, when several run at once), then the text. A name's "%"
// stays a character, never an insert.
TEST(FolderDownload, EachFileHasItsLinesWhole)
{
    auto quoted = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    const std::vector<std::string> names = {"plain.bin", "per%4cent%1.bin", "two words.txt"};
    const std::string head = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d, 00001: Session\([0-9A-F]{8}\): )";
    const std::string job = R"(Transfer\([0-9A-F]{8}\): )";
    const std::string item = R"(Transfer\([0-9A-F]{8}:[0-9A-F]{8}\): )";
    struct Run {
        int parallel;
        std::string file;   // the prefix of the lines about the file itself
    } runs[] = {{1, job}, {2, item}};
    for (const Run& r : runs) {
        SCOPED_TRACE("parallel " + std::to_string(r.parallel));
        prtgcltest::RemoteSite site(prtgcltest::kSftp);
        TW_START_PEER_OR_SKIP(site.peer());
        std::string why;
        if (!site.Prepare(why))
            TW_SKIP_WITHOUT_PEER(why);
        std::ofstream(site.config() + "/Global.ini", std::ios::app)
            << "D:\"Maximum Parallel Transfers\"=0000000" << r.parallel << "\n";
        const std::string folder = site.base() + "/tree";
        mkdir(folder.c_str(), 0755);
        site.Own(folder);
        for (const std::string& name : names)
            site.MakeFile("tree/" + name, "123456");
        std::string back = site.local().path() + "/back";
        mkdir(back.c_str(), 0755);
        std::string log = site.local().path() + "/run.log";
        std::vector<std::string> words = site.Login();
        words.insert(words.end(), {"/Log:o", log, site.Url(folder), back + "/"});
        twtest::ProcessResult run = prtgcltest::RunDetached(words, std::string(), site.Env());
        ASSERT_EQ(run.exitCode, 0) << run.output;

        struct Line {
            const char* what;
            std::string pattern;   // NAME stands for the file's name
        } lines[] = {
            {"listed", job + R"(-rw-\S+ +6 .* NAME \(S\))"},
            {"opened", r.file + "Opening file 'NAME' for download as 'NAME'\\. \\(BINARY\\)"},
            {"sent", job + "SEND : Open: " + quoted(folder) + "/NAME, mode 0x1"},
            {"done", r.file + R"(6 bytes transferred in \d+\.\d\d seconds( \(\d+\.\d\d KB/s\))?\.)"},
        };
        std::string logged = twtest::ReadFileContents(log);
        for (const std::string* text : {&run.output, &logged}) {
            std::vector<std::string> all;
            std::istringstream in(*text);
            for (std::string line; std::getline(in, line);)
                all.push_back(line.substr(0, line.find_last_not_of('\r') + 1));
            std::set<std::string> openedBy;   // the jobs or items that opened the files
            for (const std::string& line : all)
                if (line.find(": Opening file '") != std::string::npos)
                    openedBy.insert(line.substr(line.find("Transfer("), line.find(": Opening") - line.find("Transfer(")));
            EXPECT_EQ(openedBy.size(), r.parallel > 1 ? names.size() : 1u) << *text;
            for (const Line& l : lines) {
                // A line that names no file comes once per file.
                bool named = l.pattern.find("NAME") != std::string::npos;
                for (const std::string& name : named ? names : std::vector<std::string>{""}) {
                    std::regex whole(head + std::regex_replace(l.pattern, std::regex("NAME"), quoted(name)));
                    size_t count = 0;
                    for (const std::string& line : all)
                        count += std::regex_match(line, whole);
                    EXPECT_EQ(count, named ? 1u : names.size()) << l.what << " " << name << "\n" << *text;
                }
            }
        }
    }
}

}  // namespace
