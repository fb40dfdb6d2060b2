// A download of a folder's files at four transfers at once: the job opens
// the next files ahead on its own connection and each file's item takes its
// file from there when the two share the session's channel. The server's
// log shows what it opened and closed: every file arrives whole and dated,
// opened on the server once; what no item took (a file skipped, a job
// cancelled) is closed; with a channel per connection nothing is opened
// ahead for the items.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/process.h"
#include "sftp_transfer_fixture.h"

namespace {

time_t TimeOf(int i) { return 1400000000 + i * 61; }

// The server's opens and closes in the order it served them.
struct ServerFiles {
    std::map<std::string, int> opens, closes;
    std::map<std::string, size_t> lastClose;   // the position of a path's last close
    int mostOpen = 0;                          // the most handles open at once
    size_t events = 0;
};

ServerFiles ReadServerLog(const std::string& log)
{
    ServerFiles files;
    int open = 0;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(at, end - at);
        at = end + 1;
        for (const char* kind : {"open \"", "close \""}) {
            size_t from = line.find(kind);
            if (from == std::string::npos)
                continue;
            from += strlen(kind);
            size_t to = line.find('"', from);
            if (to == std::string::npos)
                continue;
            std::string path = line.substr(from, to - from);
            if (kind[0] == 'o') {
                ++files.opens[path];
                files.mostOpen = std::max(files.mostOpen, ++open);
            } else {
                ++files.closes[path];
                files.lastClose[path] = files.events;
                --open;
            }
            ++files.events;
            break;
        }
    }
    return files;
}

class SftpParallelAheadTest : public SftpTransferTest {
protected:
    SftpParallelAheadTest() { sftpLogLevel_ = "VERBOSE"; }
    // `count` files on the server in small/, the first `inTop` in the folder
    // itself and the others in a subfolder, each with its own time and
    // length; the relative names.
    std::vector<std::string> MakeRemoteTree(int count, int inTop)
    {
        std::string tree = remote_ + "/small";
        mkdir(tree.c_str(), 0755);
        mkdir((tree + "/sub").c_str(), 0755);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back(std::string(i < inTop ? "" : "sub/") + "f" + std::to_string(i) + ".bin");
            std::string path = tree + "/" + names.back();
            twtest::WriteFile(path, std::string(1000 + size_t(i) * 37, char('a' + i % 26)));
            twtest::SetModificationTime(path, TimeOf(i));
        }
        return names;
    }
    // A session of the same server with a channel per connection.
    uint32_t ChannelEachSession()
    {
        VUnknownPointer<SessionConfig> config = site_.NewSessionConfig("SFTP");
        config->m_multipleSftpChannels = true;
        return site_.AddSession(config.Get());
    }
    // The names of the files in `folder` as its listing gives them.
    static std::vector<std::string> ListedOrder(const std::string& folder)
    {
        std::vector<std::string> names;
        if (DIR* listing = opendir(folder.c_str())) {
            while (struct dirent* entry = readdir(listing))
                if (entry->d_type == DT_REG)
                    names.push_back(entry->d_name);
            closedir(listing);
        }
        return names;
    }
    std::string ServerPath(const std::string& name) const { return remote_ + "/small/" + name; }
    static time_t ModifiedAt(const std::string& path)
    {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 ? status.st_mtime : -1;
    }
    // Until the server holds no file of the tree open.
    bool ServerLetGoOfTree()
    {
        return twtest::PumpUntil([&] { return twtest::CountOpenFilesUnder(remote_ + "/small") == 0; }, 60000);
    }
};

struct TreeCase {
    const char* name;
    bool channelEach;
};
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class SftpParallelAheadTreeTest : public SftpParallelAheadTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(SftpParallelAheadTreeTest, EveryFileArrivesWholeAndDatedOpenedOnce)
{
    const int files = 80;
    std::vector<std::string> names = MakeRemoteTree(files, 50);
    uint32_t session = GetParam().channelEach ? ChannelEachSession() : id_;
    ASSERT_NE(session, 0u);
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    twtest::ItemOwner owner;
    RunQueued(scope_, FolderRequest(remote_ + "/small", session, 0, into, 1), owner);
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, 0u) << owner.log;
    std::string copy = into + "/small";
    EXPECT_EQ(Diff(remote_ + "/small", copy), "");
    for (int i = 0; i < files; ++i)
        EXPECT_EQ(ModifiedAt(copy + "/" + names[size_t(i)]), TimeOf(i)) << names[size_t(i)];
    EXPECT_EQ(Occurrences(owner.log, " transferred in "), files) << owner.log;
    EXPECT_TRUE(ServerLetGoOfTree());
    ServerFiles server = ReadServerLog(twtest::ReadFileContents(sftpLog_));
    for (const std::string& name : names) {
        EXPECT_EQ(server.opens[ServerPath(name)], 1) << name;
        EXPECT_EQ(server.closes[ServerPath(name)], 1) << name;
    }
    // Opened ahead for the items, the next files are open on the server
    // beside those the four items read; never so where the items could not
    // take them.
    if (GetParam().channelEach)
        EXPECT_LE(server.mostOpen, 8);
    else
        EXPECT_GE(server.mostOpen, 10);
}

const TreeCase kTreeCases[] = {
    {"one_channel", false},
    {"a_channel_each", true},
};
INSTANTIATE_TEST_SUITE_P(Sessions, SftpParallelAheadTreeTest, ::testing::ValuesIn(kTreeCases), twtest::NameOfCase());

// Files the job skips (their copies are there) were opened ahead all the
// same: each is closed as the job passes it, before the last file is done,
// and the files between still come, each opened once.
TEST_F(SftpParallelAheadTest, AFileSkippedIsLetGoAsTheJobPassesIt)
{
    const int files = 60;
    std::vector<std::string> names = MakeRemoteTree(files, files);
    std::string into = local_.File("into");
    std::string copy = into + "/small";
    mkdir(into.c_str(), 0755);
    mkdir(copy.c_str(), 0755);
    auto skipped = [&](int i) { return i % 3 == 1 && i < files - 1; };
    for (int i = 0; i < files; ++i)
        if (skipped(i))
            twtest::WriteFile(copy + "/" + names[size_t(i)], "kept");
    twtest::ItemOwner owner;
    RunQueued(scope_, FolderRequest(remote_ + "/small", id_, 0, into, 2), owner);
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, 0u) << owner.log;
    EXPECT_TRUE(ServerLetGoOfTree());
    ServerFiles server = ReadServerLog(twtest::ReadFileContents(sftpLog_));
    // The job takes the files in the order the server lists them; the last
    // one it copies is closed after every file it passed before.
    std::vector<std::string> listed = ListedOrder(remote_ + "/small");
    ASSERT_EQ(listed.size(), size_t(files));
    std::map<std::string, size_t> turn;
    for (size_t at = 0; at < listed.size(); ++at)
        turn[listed[at]] = at;
    std::string last;
    for (int i = 0; i < files; ++i)
        if (!skipped(i) && (last.empty() || turn[names[size_t(i)]] > turn[last]))
            last = names[size_t(i)];
    ASSERT_EQ(server.closes[ServerPath(last)], 1);
    const size_t lastClose = server.lastClose[ServerPath(last)];
    int openedAhead = 0;
    for (int i = 0; i < files; ++i) {
        const std::string& name = names[size_t(i)];
        const std::string path = ServerPath(name);
        if (!skipped(i)) {
            EXPECT_EQ(twtest::ReadFileContents(copy + "/" + name), twtest::ReadFileContents(path)) << name;
            EXPECT_EQ(server.opens[path], 1) << name;
            continue;
        }
        EXPECT_EQ(twtest::ReadFileContents(copy + "/" + name), "kept") << name;
        EXPECT_LE(server.opens[path], 1) << name;
        EXPECT_EQ(server.closes[path], server.opens[path]) << name;
        if (server.opens[path] && turn[name] < turn[last]) {
            ++openedAhead;
            EXPECT_LT(server.lastClose[path], lastClose) << name << " was held to the job's end";
        }
    }
    EXPECT_GT(openedAhead, 0);
}

// A cancel while files are opened ahead for the items: at the job's end the
// server closes every one of them, and nothing is made here that no item
// began.
TEST_F(SftpParallelAheadTest, ACancelLeavesNoFileOpenOnTheServer)
{
    const int files = 300;
    std::vector<std::string> names = MakeRemoteTree(files, files);
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    std::string copy = into + "/small";
    twtest::ItemOwner owner;
    int openAtCancel = -1;
    int begun = RunCancelledAfter(
        scope_, FolderRequest(remote_ + "/small", id_, 0, into, 1), owner, 30,
        [&] { openAtCancel = twtest::CountOpenFilesUnder(remote_ + "/small"); }, {}, 4);
    ASSERT_GT(begun, 0) << owner.log;
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, kEngineCancelled) << owner.log;
    EXPECT_GT(openAtCancel, 4) << "no file was open ahead of the items";
    EXPECT_TRUE(ServerLetGoOfTree()) << twtest::CountOpenFilesUnder(remote_ + "/small");
    ServerFiles server = ReadServerLog(twtest::ReadFileContents(sftpLog_));
    for (const auto& opened : server.opens)
        EXPECT_EQ(server.closes[opened.first], opened.second) << opened.first;
    int present = 0;
    for (const std::string& name : names)
        present += access((copy + "/" + name).c_str(), F_OK) == 0;
    EXPECT_LE(present, begun);
    EXPECT_LT(present, files) << "the cancel came after the last file";
}

}  // namespace
