// A folder copied at four transfers at once: the job opens the next files
// ahead on its own connection (for a download to read them, for an upload
// made new to be written) and each file's item takes its file from there
// when the two share the session's channel. The server's log shows what it
// opened, closed and removed: every file arrives whole and dated, opened on
// the server once; what no item took (a file skipped, a job cancelled) is
// closed, and an upload's is removed; a file already on the server is left
// as it is until its own turn; with a channel per connection nothing is
// opened ahead for the items. A pipe in the tree is opened by nobody.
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

// The server's opens, closes and removes in the order it served them.
struct ServerFiles {
    std::map<std::string, int> opens, closes;
    std::map<std::string, int> madeNew;   // opens that make the file only where there is none
    std::map<std::string, int> removes;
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
        for (const char* kind : {"open \"", "close \"", "remove name \""}) {
            size_t from = line.find(kind);
            if (from == std::string::npos)
                continue;
            from += strlen(kind);
            size_t to = line.find('"', from);
            if (to == std::string::npos)
                continue;
            std::string path = line.substr(from, to - from);
            if (kind[0] == 'r') {
                ++files.removes[path];
            } else if (kind[0] == 'o') {
                ++files.opens[path];
                files.madeNew[path] += line.find("EXCL", to) != std::string::npos;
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
    // `count` files in `tree`, the first `inTop` in the folder itself and
    // the others in a subfolder, each with its own time and length, and with
    // `modes` its own mode as well; the relative names.
    static std::vector<std::string> MakeTree(const std::string& tree, int count, int inTop, bool modes)
    {
        mkdir(tree.c_str(), 0755);
        mkdir((tree + "/sub").c_str(), 0755);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back(std::string(i < inTop ? "" : "sub/") + "f" + std::to_string(i) + ".bin");
            std::string path = tree + "/" + names.back();
            twtest::WriteFile(path, std::string(1000 + size_t(i) * 37, char('a' + i % 26)));
            twtest::SetModificationTime(path, TimeOf(i));
            if (modes)
                chmod(path.c_str(), ModeOf(i));
        }
        return names;
    }
    // The tree on the server in small/, for the server to read.
    std::vector<std::string> MakeRemoteTree(int count, int inTop)
    {
        return MakeTree(remote_ + "/small", count, inTop, false);
    }
    // The tree here in small/, to upload.
    std::vector<std::string> MakeLocalTree(int count, int inTop) { return MakeTree(LocalTree(), count, inTop, true); }
    static mode_t ModeOf(int i) { return i % 2 ? 0640 : 0604; }
    std::string LocalTree() const { return local_.File("small"); }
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
    static mode_t ModeAt(const std::string& path)
    {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
    }
};

struct TreeCase {
    const char* name;
    bool channelEach;
    bool upload;
};
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class SftpParallelAheadTreeTest : public SftpParallelAheadTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(SftpParallelAheadTreeTest, EveryFileArrivesWholeAndDatedOpenedOnce)
{
    const TreeCase& c = GetParam();
    const int files = 80;
    std::vector<std::string> names = c.upload ? MakeLocalTree(files, 50) : MakeRemoteTree(files, 50);
    uint32_t session = c.channelEach ? ChannelEachSession() : id_;
    ASSERT_NE(session, 0u);
    std::string into = c.upload ? remote_ : local_.File("into");
    if (!c.upload)
        mkdir(into.c_str(), 0755);
    twtest::ItemOwner owner;
    RunQueued(scope_,
              c.upload ? FolderRequest(LocalTree(), 0, session, into, 1)
                       : FolderRequest(remote_ + "/small", session, 0, into, 1),
              owner);
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, 0u) << owner.log;
    std::string copy = into + "/small";
    EXPECT_EQ(Diff(c.upload ? LocalTree() : remote_ + "/small", copy), "");
    for (int i = 0; i < files; ++i) {
        EXPECT_EQ(ModifiedAt(copy + "/" + names[size_t(i)]), TimeOf(i)) << names[size_t(i)];
        if (c.upload) {
            EXPECT_EQ(ModeAt(copy + "/" + names[size_t(i)]), ModeOf(i)) << names[size_t(i)];
        }
    }
    EXPECT_EQ(Occurrences(owner.log, " transferred in "), files) << owner.log;
    EXPECT_TRUE(ServerLetGoOfTree());
    ServerFiles server = ReadServerLog(twtest::ReadFileContents(sftpLog_));
    int madeAhead = 0;
    for (const std::string& name : names) {
        EXPECT_EQ(server.opens[ServerPath(name)], 1) << name;
        EXPECT_EQ(server.closes[ServerPath(name)], 1) << name;
        madeAhead += server.madeNew[ServerPath(name)];
    }
    EXPECT_EQ(server.removes.size(), 0u);
    // Opened ahead for the items, the next files are open on the server
    // beside those the four items copy; never so where the items could not
    // take them. An upload's made ahead are made new; an item's own open
    // replaces whatever is there.
    if (c.channelEach) {
        EXPECT_LE(server.mostOpen, 8);
        EXPECT_EQ(madeAhead, 0);
    } else {
        EXPECT_GE(server.mostOpen, 10);
        if (c.upload) {
            EXPECT_GE(madeAhead, files / 2);
        }
    }
}

const TreeCase kTreeCases[] = {
    {"one_channel", false, false},
    {"a_channel_each", true, false},
    {"upload_one_channel", false, true},
    {"upload_a_channel_each", true, true},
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

// An upload cancelled while files are made ahead for the items: at the
// job's end every file made ahead and not begun is gone from the server,
// and nothing is left open.
TEST_F(SftpParallelAheadTest, AnUploadCancelledLeavesNoFileMadeAheadOnTheServer)
{
    const int files = 300;
    std::vector<std::string> names = MakeLocalTree(files, files);
    std::string copy = remote_ + "/small";
    twtest::ItemOwner owner;
    int openAtCancel = -1;
    int begun = RunCancelledAfter(
        scope_, FolderRequest(LocalTree(), 0, id_, remote_, 1), owner, 30,
        [&] { openAtCancel = twtest::CountOpenFilesUnder(copy); }, {}, 4);
    ASSERT_GT(begun, 0) << owner.log;
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, kEngineCancelled) << owner.log;
    EXPECT_GT(openAtCancel, 4) << "no file was made ahead of the items";
    EXPECT_TRUE(ServerLetGoOfTree()) << twtest::CountOpenFilesUnder(copy);
    ServerFiles server = ReadServerLog(twtest::ReadFileContents(sftpLog_));
    for (const auto& opened : server.opens)
        EXPECT_EQ(server.closes[opened.first], opened.second) << opened.first;
    // What is there was begun by an item; only those being written when the
    // cancel came may be short.
    int present = 0, short_ = 0, madeAndGone = 0;
    for (const std::string& name : names) {
        std::string path = ServerPath(name);
        if (access(path.c_str(), F_OK) != 0) {
            madeAndGone += server.madeNew[path] > 0;
            continue;
        }
        ++present;
        short_ += twtest::ReadFileContents(path) != twtest::ReadFileContents(LocalTree() + "/" + name);
    }
    EXPECT_LE(present, begun);
    EXPECT_LT(present, files) << "the cancel came after the last file";
    EXPECT_LE(short_, 4);
    EXPECT_GT(madeAndGone, 0) << "no file made ahead was left to remove";
}

// A file of the upload gone from here before its turn, after the job made
// it ahead on the server: it fails alone, its item never takes what was
// made for it, and that is removed.
TEST_F(SftpParallelAheadTest, AnUploadFileGoneBeforeItsTurnLeavesNothingOnTheServer)
{
    const int files = 60;
    std::vector<std::string> names = MakeLocalTree(files, files);
    std::vector<std::string> listed = ListedOrder(LocalTree());
    ASSERT_EQ(listed.size(), size_t(files));
    // Past the four items begun first, within the files made ahead then.
    const std::string gone = listed[8];
    std::string copy = remote_ + "/small";
    twtest::ItemOwner owner;
    bool removed = false;
    // Inside the job's call that tells the first file's open, so before the
    // later files' items begin whatever the machine's speed.
    owner.onLine = [&](const std::string& line) {
        if (!removed && line.find("Opening file '") != std::string::npos)
            removed = unlink((LocalTree() + "/" + gone).c_str()) == 0;
    };
    RunQueued(scope_, FolderRequest(LocalTree(), 0, id_, remote_, 1), owner);
    owner.onLine = nullptr;
    ASSERT_TRUE(removed);
    ASSERT_TRUE(owner.finished);
    EXPECT_NE(owner.result, 0u) << owner.log;
    EXPECT_NE(owner.log.find(gone), std::string::npos) << owner.log;
    EXPECT_TRUE(ServerLetGoOfTree());
    EXPECT_NE(access(ServerPath(gone).c_str(), F_OK), 0) << gone << " is left on the server";
    ServerFiles server = ReadServerLog(twtest::ReadFileContents(sftpLog_));
    EXPECT_EQ(server.madeNew[ServerPath(gone)], 1) << "not made ahead";
    EXPECT_EQ(server.removes[ServerPath(gone)], 1);
    for (const std::string& name : listed) {
        if (name != gone) {
            EXPECT_EQ(twtest::ReadFileContents(copy + "/" + name), twtest::ReadFileContents(LocalTree() + "/" + name))
                << name;
        }
    }
}

// What an upload at four transfers finds on the server where some of its
// files go, by the job's rule for existing files: the file is not touched
// before its own item decides about it, and then ends as that rule says.
struct ExistingCase {
    const char* name;
    int32_t action;   // the job's rule for existing files
    bool readOnly;    // the existing files may not be written
    bool replaced;    // their ends: the source's content, or what was there
};
void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.name; }

class SftpParallelAheadExistingTest : public SftpParallelAheadTest,
                                      public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(SftpParallelAheadExistingTest, AnExistingFileIsUntouchedUntilItsTurn)
{
    const ExistingCase& c = GetParam();
    const int files = 60;
    std::vector<std::string> names = MakeLocalTree(files, files);
    std::string copy = remote_ + "/small";
    mkdir(copy.c_str(), 0755);
    Own(copy);
    auto existing = [](int i) { return i % 7 == 3; };
    const std::string before = "what was there before, longer than nothing at all";
    for (int i = 0; i < files; ++i) {
        if (!existing(i))
            continue;
        std::string path = ServerPath(names[size_t(i)]);
        twtest::WriteFile(path, before);
        chmod(path.c_str(), c.readOnly ? 0444 : 0644);
        twtest::SetModificationTime(path, TimeOf(i) + 100000);
        Own(path);
    }
    // Seen between the job's events: an existing file is as it was until
    // the line of its own opening.
    std::string touchedEarly;
    twtest::ItemOwner owner;
    RunQueued(scope_, FolderRequest(LocalTree(), 0, id_, remote_, c.action), owner, [&](FileOperationQueue*) {
        for (int i = 0; i < files && touchedEarly.empty(); ++i)
            if (existing(i) && owner.log.find("Opening file '" + names[size_t(i)] + "'") == std::string::npos &&
                twtest::ReadFileContents(ServerPath(names[size_t(i)])) != before)
                touchedEarly = names[size_t(i)];
    });
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(touchedEarly, "");
    const bool refused = c.readOnly && c.replaced;
    EXPECT_EQ(owner.result != 0, refused) << owner.log;
    EXPECT_TRUE(ServerLetGoOfTree());
    ServerFiles server = ReadServerLog(twtest::ReadFileContents(sftpLog_));
    for (int i = 0; i < files; ++i) {
        const std::string& name = names[size_t(i)];
        std::string path = ServerPath(name), source = LocalTree() + "/" + name;
        EXPECT_EQ(server.removes[path], 0) << name;
        if (!existing(i)) {
            EXPECT_EQ(twtest::ReadFileContents(path), twtest::ReadFileContents(source)) << name;
            EXPECT_EQ(ModifiedAt(path), TimeOf(i)) << name;
            continue;
        }
        bool ends = c.replaced && !refused;
        EXPECT_EQ(twtest::ReadFileContents(path), ends ? twtest::ReadFileContents(source) : before) << name;
        EXPECT_EQ(ModifiedAt(path), ends ? TimeOf(i) : TimeOf(i) + 100000) << name;
    }
}

const ExistingCase kExistingCases[] = {
    {"overwritten", 1, false, true},
    {"overwrite_refused_by_the_server", 1, true, true},
    {"skipped", 2, false, false},
};
INSTANTIATE_TEST_SUITE_P(Rules, SftpParallelAheadExistingTest, ::testing::ValuesIn(kExistingCases),
                         twtest::NameOfCase());

struct PipeCase {
    const char* name;
    bool upload;
    int parallel;
};
void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class SftpPipeInTreeTest : public SftpParallelAheadTest, public ::testing::WithParamInterface<PipeCase> {};

// Pipes in the tree, and for a download one already at a file's name here:
// none is opened (its open waits for a writer, and on the server it would
// hold up every other reply), each fails alone with its reason, the job
// ends, and every other file arrives whole.
TEST_P(SftpPipeInTreeTest, APipeIsNotOpenedAndTheOtherFilesArrive)
{
    const PipeCase& c = GetParam();
    const int files = 40;
    std::vector<std::string> names = c.upload ? MakeLocalTree(files, 20) : MakeRemoteTree(files, 20);
    std::string tree = c.upload ? LocalTree() : remote_ + "/small";
    const std::vector<std::string> pipes = {"pipe", "sub/pipe2"};
    for (const std::string& pipe : pipes)
        ASSERT_EQ(mkfifo((tree + "/" + pipe).c_str(), 0644), 0);
    std::string into = c.upload ? remote_ : local_.File("into");
    std::string copy = into + "/small";
    const std::string& atPipe = names[3];
    if (!c.upload) {
        mkdir(into.c_str(), 0755);
        mkdir(copy.c_str(), 0755);
        ASSERT_EQ(mkfifo((copy + "/" + atPipe).c_str(), 0644), 0);
    }
    twtest::ItemOwner owner;
    RunQueued(scope_, c.upload ? FolderRequest(tree, 0, id_, into, 1) : FolderRequest(tree, id_, 0, into, 1), owner,
              {}, nullptr, c.parallel);
    ASSERT_TRUE(owner.finished) << owner.log;
    EXPECT_NE(owner.result, 0u);
    const std::string reason = "it is a device, a pipe or a socket, not a regular file.";
    for (const std::string& pipe : pipes) {
        EXPECT_NE(owner.log.find("Skipping '" + tree + "/" + pipe + "': " + reason), std::string::npos) << owner.log;
        struct stat status {};
        EXPECT_NE(lstat((copy + "/" + pipe).c_str(), &status), 0) << pipe << " made at the destination";
    }
    for (const std::string& name : names) {
        if (!c.upload && name == atPipe)
            continue;
        EXPECT_EQ(twtest::ReadFileContents(copy + "/" + name), twtest::ReadFileContents(tree + "/" + name)) << name;
    }
    if (!c.upload) {
        struct stat status {};
        EXPECT_TRUE(lstat((copy + "/" + atPipe).c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
        EXPECT_NE(owner.log.find("Failed to open target file for writing.: The file is a pipe or a socket, not a "
                                 "regular file."),
                  std::string::npos)
            << owner.log;
    }
    EXPECT_TRUE(ServerLetGoOfTree());
    ServerFiles server = ReadServerLog(twtest::ReadFileContents(sftpLog_));
    for (const std::string& pipe : pipes)
        EXPECT_EQ(server.opens[ServerPath(pipe)], 0) << pipe;
}

const PipeCase kPipeCases[] = {
    {"download_one", false, 1},
    {"download_four", false, 4},
    {"upload_one", true, 1},
    {"upload_four", true, 4},
};
INSTANTIATE_TEST_SUITE_P(Kinds, SftpPipeInTreeTest, ::testing::ValuesIn(kPipeCases), twtest::NameOfCase());

}  // namespace
