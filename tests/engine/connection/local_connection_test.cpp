// The local connection: the write buffer and what reaches the disk when,
// times set at close, resuming at an offset, a full device, closes on the
// disk thread and set aside there, new files made there with their close,
// reads at the end, the deferred listing and the names it leaves out, the folder
// operations' answers, and a connection handed on to its next user.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "connection_sink_recorder.h"
#include "engine/base/engine_status.h"
#include "engine/connection/local_connection.h"
#include "engine_test_app.h"
#include "foundation/time/time_functions.h"
#include "support/at_scope_end.h"
#include "support/small_mount.h"
#include "support/temp_dir.h"

namespace {

using twtest::SinkRecorder;

off_t SizeOf(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

class LocalConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection_ = VUnknownPointer<LocalConnection>(new LocalConnection);
        VReportMessageParams errors;
        ASSERT_TRUE(connection_->Initialize(nullptr, &errors));
        connection_->SetSink(&sink_, 7);
    }

    // Writes `count` bytes of `fill` in one call; answers the status.
    uint32_t Write(uint32_t count, char fill)
    {
        VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(count));
        memset(buffer->GetData(), fill, count);
        buffer->SetDataLength(count);
        uint32_t taken = 0;
        uint32_t status = connection_->WriteFile(buffer, &taken);
        EXPECT_EQ(taken, count);
        return status;
    }

    // The names listed, but the folder's own entries, in listing order.
    std::vector<std::string> TakeListedNames()
    {
        std::vector<std::string> names;
        FileAttributes* entry = nullptr;
        while (connection_->GetNextEntry(&entry) == kStatusSuccess) {
            if (!entry->IsDotEntry())
                names.push_back(entry->GetName());
            entry->Release();
        }
        return names;
    }

    twtest::EngineAppScope scope_;
    twtest::TempDir dir_{"localconn"};
    SinkRecorder sink_;
    VUnknownPointer<LocalConnection> connection_;
};

TEST_F(LocalConnectionTest, SmallWritesWaitForCloseLargeOnesGoAtOnce)
{
    struct Case {
        const char* name;
        uint32_t size;
        off_t onDiskBeforeClose;
    };
    for (const Case& c : {Case{"100000 bytes", 100000, 0}, Case{"200000 bytes", 200000, 200000}}) {
        std::string path = dir_.File(c.name);
        ASSERT_EQ(connection_->OpenFile(path.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess) << c.name;
        EXPECT_EQ(Write(c.size, 'x'), kStatusSuccess) << c.name;
        EXPECT_EQ(SizeOf(path), c.onDiskBeforeClose) << c.name;
        EXPECT_EQ(connection_->CloseFile(), kStatusSuccess) << c.name;
        EXPECT_EQ(SizeOf(path), off_t(c.size)) << c.name;
    }
    // Everything is synchronous: no completion is raised.
    EXPECT_TRUE(sink_.calls.empty());
}

TEST_F(LocalConnectionTest, GatheredAndLargeWritesLandInTheOrderGiven)
{
    // A large block goes out without the gathering only when nothing waits
    // in it; the last one comes behind a small one that still waits.
    struct Piece {
        uint32_t size;
        char fill;
        off_t onDiskAfter;
    };
    const Piece pieces[] = {{100000, 'a', 0},      {200000, 'b', 300000}, {300000, 'c', 600000},
                            {10, 'd', 600000},     {150000, 'e', 750010}};
    std::string path = dir_.File("mixed");
    ASSERT_EQ(connection_->OpenFile(path.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    std::string expected;
    for (const Piece& p : pieces) {
        EXPECT_EQ(Write(p.size, p.fill), kStatusSuccess) << p.fill;
        EXPECT_EQ(SizeOf(path), p.onDiskAfter) << p.fill;
        expected.append(p.size, p.fill);
    }
    ASSERT_EQ(connection_->CloseFile(), kStatusSuccess);
    EXPECT_TRUE(twtest::ReadFileContents(path) == expected) << "the pieces are out of order";
}

TEST_F(LocalConnectionTest, CloseAppliesTheTimesGiven)
{
    std::string path = dir_.File("timed");
    ASSERT_EQ(connection_->OpenFile(path.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    EXPECT_EQ(Write(10, 'a'), kStatusSuccess);
    uint64_t modified = FileTimeToUInt64(UnixTimeToFileTime(VTimeValue(1500000000)));
    uint64_t accessed = FileTimeToUInt64(UnixTimeToFileTime(VTimeValue(1400000000)));
    connection_->SetTimesOnClose(0, accessed, modified);
    ASSERT_EQ(connection_->CloseFile(), kStatusSuccess);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1500000000);
    EXPECT_EQ(status.st_atime, 1400000000);
    EXPECT_EQ(status.st_size, 10);
}

TEST_F(LocalConnectionTest, WritingAtAnOffsetKeepsThePrefixAndOffsetZeroTruncates)
{
    std::string path = dir_.Write("resume", "0123456789");
    ASSERT_EQ(connection_->OpenFile(path.c_str(), kOpenWrite, 4, 0, nullptr, 0), kStatusSuccess);
    EXPECT_EQ(Write(3, 'z'), kStatusSuccess);
    ASSERT_EQ(connection_->CloseFile(), kStatusSuccess);
    EXPECT_EQ(twtest::ReadFileContents(path), "0123zzz789");

    ASSERT_EQ(connection_->OpenFile(path.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    EXPECT_EQ(Write(2, 'q'), kStatusSuccess);
    ASSERT_EQ(connection_->CloseFile(), kStatusSuccess);
    EXPECT_EQ(twtest::ReadFileContents(path), "qq");
}

TEST_F(LocalConnectionTest, AFullDeviceFailsAtCloseWithTheSystemsText)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not writable here";
    ASSERT_EQ(connection_->OpenFile("/dev/full", kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    EXPECT_EQ(Write(1000, 'f'), kStatusSuccess);
    EXPECT_EQ(connection_->CloseFile(), uint32_t(ENOSPC));
    VString text;
    connection_->GetLastErrorText(text);
    EXPECT_STREQ(text.GetString(), "No space left on device");
}

// Asked to, the close of a file that still holds gathered bytes goes to the
// disk thread and answers through the sink with what the synchronous close
// would have answered; a file with nothing or little gathered still closes
// at once.
TEST_F(LocalConnectionTest, ClosesOnTheDiskThreadAnswerAsTheCloseInPlace)
{
    struct Case {
        const char* name;
        const char* path;   // null: a file of the scratch folder
        uint32_t size;
        bool pending;
        uint32_t status;
        const char* text;
    };
    const Case cases[] = {
        {"gathered bytes", nullptr, LocalConnection::kDiskCloseThreshold, true, kStatusSuccess, ""},
        {"few gathered", nullptr, LocalConnection::kDiskCloseThreshold - 1, false, kStatusSuccess, ""},
        {"nothing gathered", nullptr, 200000, false, kStatusSuccess, ""},
        {"full device", "/dev/full", 100000, true, uint32_t(ENOSPC), "No space left on device"},
    };
    ASSERT_EQ(connection_->SetOption(Connection::kOptionCloseOnDiskThread, 1), kStatusSuccess);
    uint64_t modified = FileTimeToUInt64(UnixTimeToFileTime(VTimeValue(1500000000)));
    uint64_t accessed = FileTimeToUInt64(UnixTimeToFileTime(VTimeValue(1400000000)));
    for (const Case& c : cases) {
        if (c.path && access(c.path, W_OK) != 0) {
            std::printf("%s: skipped, %s is not writable here\n", c.name, c.path);
            continue;
        }
        std::string path = c.path ? c.path : dir_.File(c.name);
        sink_.calls.clear();
        ASSERT_EQ(connection_->OpenFile(path.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess) << c.name;
        EXPECT_EQ(Write(c.size, 'x'), kStatusSuccess) << c.name;
        if (!c.path)
            connection_->SetTimesOnClose(0, accessed, modified);
        uint32_t status = connection_->CloseFile();
        if (c.pending) {
            ASSERT_EQ(status, kStatusPending) << c.name;
            EXPECT_TRUE(sink_.calls.empty()) << c.name << ": never inside the caller's call";
            ASSERT_TRUE(twtest::PumpUntil([&] { return !sink_.calls.empty(); })) << c.name;
            ASSERT_EQ(sink_.Names(), (std::vector<std::string>{"close"})) << c.name;
            EXPECT_EQ(sink_.calls[0].cookie, 7u) << c.name;
            status = sink_.calls[0].status;
        } else {
            EXPECT_TRUE(sink_.calls.empty()) << c.name;
        }
        EXPECT_EQ(status, c.status) << c.name;
        VString text;
        connection_->GetLastErrorText(text);
        if (*c.text) {
            EXPECT_STREQ(text.GetString(), c.text) << c.name;
        }
        if (c.path)
            continue;
        struct stat written;
        ASSERT_EQ(stat(path.c_str(), &written), 0) << c.name;
        EXPECT_EQ(written.st_size, off_t(c.size)) << c.name;
        EXPECT_EQ(written.st_mtime, 1500000000) << c.name;
        EXPECT_EQ(written.st_atime, 1400000000) << c.name;
    }
}

// A close asked for again before the answer came (a lost connection closes
// what is open) answers there and then, and the sink hears no more of it; an
// open finds the earlier file whole. Disk jobs and their answers keep their
// order, so the last close's answer comes behind any left over.
TEST_F(LocalConnectionTest, AnUnansweredDiskThreadCloseAnswersOnce)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not writable here";
    ASSERT_EQ(connection_->SetOption(Connection::kOptionCloseOnDiskThread, 1), kStatusSuccess);
    ASSERT_EQ(connection_->OpenFile("/dev/full", kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    EXPECT_EQ(Write(100000, 'f'), kStatusSuccess);
    ASSERT_EQ(connection_->CloseFile(), kStatusPending);
    EXPECT_EQ(connection_->CloseFile(), uint32_t(ENOSPC));
    EXPECT_EQ(connection_->CloseFile(), kStatusSuccess) << "answered once";

    std::string first = dir_.File("first");
    ASSERT_EQ(connection_->OpenFile(first.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    EXPECT_EQ(Write(100000, 'a'), kStatusSuccess);
    ASSERT_EQ(connection_->CloseFile(), kStatusPending);
    std::string second = dir_.File("second");
    ASSERT_EQ(connection_->OpenFile(second.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    EXPECT_EQ(twtest::ReadFileContents(first), std::string(100000, 'a'));
    EXPECT_EQ(Write(100000, 'b'), kStatusSuccess);
    ASSERT_EQ(connection_->CloseFile(), kStatusPending);
    ASSERT_TRUE(twtest::PumpUntil([&] { return !sink_.calls.empty(); }));
    ASSERT_EQ(sink_.Names(), (std::vector<std::string>{"close"}));
    EXPECT_EQ(sink_.calls[0].status, kStatusSuccess);
    EXPECT_EQ(twtest::ReadFileContents(second), std::string(100000, 'b'));
}

// A file whose last bytes do not fit on the disk: its close on the disk
// thread dates it as incomplete, not as asked, and an open that comes
// before the answer (a resume) answers that close's failure rather than
// finding the file whole; the sink hears no more of it.
TEST_F(LocalConnectionTest, AFailedDiskThreadCloseIsDatedIncompleteAndAnswersTheOpenThatFollows)
{
    twtest::SmallMount small(dir_.File("small"));
    if (!small.Mount("64k"))
        GTEST_SKIP() << "a tmpfs cannot be mounted: " << strerror(errno);
    ASSERT_EQ(connection_->SetOption(Connection::kOptionCloseOnDiskThread, 1), kStatusSuccess);
    std::string path = small.path() + "/copy";
    ASSERT_EQ(connection_->OpenFile(path.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    EXPECT_EQ(Write(100000, 'x'), kStatusSuccess);
    uint64_t modified = FileTimeToUInt64(UnixTimeToFileTime(VTimeValue(1500000000)));
    connection_->SetTimesOnClose(0, modified, modified);
    ASSERT_EQ(connection_->CloseFile(), kStatusPending);
    EXPECT_EQ(connection_->OpenFile(path.c_str(), kOpenWrite, uint32_t(SizeOf(path)), 0, nullptr, 0),
              uint32_t(ENOSPC));
    VString text;
    connection_->GetLastErrorText(text);
    EXPECT_STREQ(text.GetString(), "No space left on device");
    struct stat written;
    ASSERT_EQ(stat(path.c_str(), &written), 0);
    EXPECT_LT(written.st_size, 100000);
    EXPECT_EQ(written.st_mtime, 0) << "dated as whole";
    EXPECT_EQ(connection_->CloseFile(), kStatusSuccess) << "answered once";
    // Answers keep their order: a later close's comes behind any left over.
    std::string next = dir_.File("next");
    ASSERT_EQ(connection_->OpenFile(next.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    EXPECT_EQ(Write(100000, 'y'), kStatusSuccess);
    ASSERT_EQ(connection_->CloseFile(), kStatusPending);
    ASSERT_TRUE(twtest::PumpUntil([&] { return !sink_.calls.empty(); }));
    ASSERT_EQ(sink_.Names(), (std::vector<std::string>{"close"}));
    EXPECT_EQ(sink_.calls[0].status, kStatusSuccess);
}

// Files closed aside answer later, in the order closed, each with what its
// close in place would have answered, while the next file opens at once; a
// call naming one of them before its answer finds it written and closed.
TEST_F(LocalConnectionTest, FilesClosedAsideAnswerInOrderAndTheNextOpensMeanwhile)
{
    EXPECT_FALSE(connection_->CloseAside(1)) << "no file open";
    uint64_t modified = FileTimeToUInt64(UnixTimeToFileTime(VTimeValue(1500000000)));
    const uint32_t sizes[] = {4096, 0, LocalConnection::kDiskCloseThreshold, 200000};
    std::vector<std::string> paths;
    for (uint32_t i = 0; i < 4; ++i) {
        paths.push_back(dir_.File("aside" + std::to_string(i)));
        ASSERT_EQ(connection_->OpenFile(paths[i].c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess) << i;
        if (sizes[i]) {
            EXPECT_EQ(Write(sizes[i], char('a' + i)), kStatusSuccess) << i;
        }
        connection_->SetTimesOnClose(0, modified, modified);
        ASSERT_TRUE(connection_->CloseAside(10 + i)) << i;
    }
    uint64_t size = 0;
    ASSERT_EQ(connection_->GetFileSize(paths[3].c_str(), &size, 0), kStatusSuccess);
    EXPECT_EQ(size, 200000u) << "looked at before it was whole";
    bool full = access("/dev/full", W_OK) == 0;
    if (full) {
        ASSERT_EQ(connection_->OpenFile("/dev/full", kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
        EXPECT_EQ(Write(100, 'f'), kStatusSuccess);
        ASSERT_TRUE(connection_->CloseAside(20));
    }
    EXPECT_TRUE(sink_.calls.empty()) << "never inside the caller's call";
    // Fewer than a batch: the caller that waits for them hands them over.
    connection_->HandOverClosedAside();
    size_t answers = full ? 5 : 4;
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink_.calls.size() >= answers; }));
    std::vector<uint32_t> tokens{10, 11, 12, 13};
    if (full)
        tokens.push_back(20);
    EXPECT_EQ(sink_.asideTokens, tokens);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sink_.calls[i].name, "aside") << i;
        EXPECT_EQ(sink_.calls[i].cookie, 7u) << i;
        EXPECT_EQ(sink_.calls[i].status, kStatusSuccess) << i;
        EXPECT_EQ(twtest::ReadFileContents(paths[i]), std::string(sizes[i], char('a' + i))) << i;
        struct stat written;
        ASSERT_EQ(stat(paths[i].c_str(), &written), 0) << i;
        EXPECT_EQ(written.st_mtime, 1500000000) << i;
    }
    if (full) {
        EXPECT_EQ(sink_.calls[4].status, uint32_t(ENOSPC));
        VString text;
        connection_->GetLastErrorText(text);
        EXPECT_STREQ(text.GetString(), "No space left on device");
    }
}

// Once a file was closed aside, a new file in the folder the last one was
// made in is made on the disk thread with its close. Whatever names it
// before then finds it as it has been since its open: its size, its
// deletion, a second open at an offset; one left open when the next opens
// is made; each closed aside arrives whole and dated.
TEST_F(LocalConnectionTest, ANewFileMadeWithItsCloseIsThereWheneverItIsNamed)
{
    std::string folder = dir_.File("tree");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    uint64_t modified = FileTimeToUInt64(UnixTimeToFileTime(VTimeValue(1500000000)));
    auto open = [&](const std::string& name) {
        return connection_->OpenFile((folder + "/" + name).c_str(), kOpenWrite, 0, 0, nullptr, 0);
    };
    auto closeAside = [&](uint32_t size, char fill, uint32_t token) {
        EXPECT_EQ(Write(size, fill), kStatusSuccess) << fill;
        connection_->SetTimesOnClose(0, modified, modified);
        EXPECT_TRUE(connection_->CloseAside(token)) << fill;
    };
    ASSERT_EQ(open("first"), kStatusSuccess);
    closeAside(10, 'a', 1);

    ASSERT_EQ(open("sized"), kStatusSuccess);
    uint64_t size = 1;
    EXPECT_EQ(connection_->GetFileSize((folder + "/sized").c_str(), &size, 0), kStatusSuccess);
    EXPECT_EQ(size, 0u);
    closeAside(100, 'b', 2);

    ASSERT_EQ(open("deleted"), kStatusSuccess);
    EXPECT_EQ(connection_->DeleteFile((folder + "/deleted").c_str()), kStatusSuccess);
    closeAside(100, 'c', 3);

    ASSERT_EQ(open("left open"), kStatusSuccess);
    EXPECT_EQ(Write(20, 'x'), kStatusSuccess);
    ASSERT_EQ(open("resumed"), kStatusSuccess);
    EXPECT_EQ(SizeOf(folder + "/left open"), 0) << "as after its open: made, its bytes dropped";
    closeAside(50, 'd', 4);
    std::string resumed = folder + "/resumed";
    ASSERT_EQ(connection_->OpenFile(resumed.c_str(), kOpenWrite, 50, 0, nullptr, 0), kStatusSuccess);
    EXPECT_EQ(Write(5, 'e'), kStatusSuccess);
    EXPECT_EQ(connection_->CloseFile(), kStatusSuccess);
    EXPECT_EQ(twtest::ReadFileContents(resumed), std::string(50, 'd') + std::string(5, 'e'));

    connection_->HandOverClosedAside();
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink_.calls.size() >= 4; }));
    EXPECT_EQ(sink_.asideTokens, (std::vector<uint32_t>{1, 2, 3, 4}));
    for (const auto& call : sink_.calls)
        EXPECT_EQ(call.status, kStatusSuccess) << call.name;
    EXPECT_NE(access((folder + "/deleted").c_str(), F_OK), 0) << "made again after its deletion";
    for (const char* name : {"first", "sized"}) {
        std::string path = folder + "/" + name;
        EXPECT_EQ(SizeOf(path), off_t(*name == 'f' ? 10 : 100)) << name;
        struct stat written;
        ASSERT_EQ(stat(path.c_str(), &written), 0) << name;
        EXPECT_EQ(written.st_mtime, 1500000000) << name;
    }
}

// Where a name is taken, in a folder files were made in, the open is made
// at once and answers as a connection that never made one later: a link
// planted there is refused with the file it leads to untouched, and an
// existing file is replaced.
TEST_F(LocalConnectionTest, ANameAlreadyTakenIsOpenedAtOnceAsEver)
{
    std::string folder = dir_.File("taken");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string victim = dir_.Write("victim", "kept");
    std::string link = folder + "/link";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    std::string existing = dir_.Write("taken/existing", std::string(300, 'o'));

    VUnknownPointer<LocalConnection> fresh(new LocalConnection);
    VReportMessageParams errors;
    ASSERT_TRUE(fresh->Initialize(nullptr, &errors));
    uint32_t refused = fresh->OpenFile(link.c_str(), kOpenWrite, 0, 0, nullptr, 0);
    ASSERT_NE(refused, kStatusSuccess);
    VString refusal;
    fresh->GetLastErrorText(refusal);

    std::string first = folder + "/first";
    ASSERT_EQ(connection_->OpenFile(first.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    ASSERT_TRUE(connection_->CloseAside(1));
    EXPECT_EQ(connection_->OpenFile(link.c_str(), kOpenWrite, 0, 0, nullptr, 0), refused);
    VString text;
    connection_->GetLastErrorText(text);
    EXPECT_STREQ(text.GetString(), refusal.GetString());

    ASSERT_EQ(connection_->OpenFile(first.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    ASSERT_TRUE(connection_->CloseAside(2));
    ASSERT_EQ(connection_->OpenFile(existing.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    EXPECT_EQ(SizeOf(existing), 0) << "cut at its open, as ever";
    EXPECT_EQ(Write(7, 'n'), kStatusSuccess);
    ASSERT_TRUE(connection_->CloseAside(3));
    connection_->HandOverClosedAside();
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink_.calls.size() >= 3; }));
    EXPECT_EQ(twtest::ReadFileContents(existing), "nnnnnnn");
    EXPECT_EQ(twtest::ReadFileContents(victim), "kept");
    struct stat planted;
    ASSERT_EQ(lstat(link.c_str(), &planted), 0);
    EXPECT_TRUE(S_ISLNK(planted.st_mode));
}

// A folder the connection made stops taking files after a file in it was
// opened to be made later: that file fails through its answer with the
// system's reason and nothing is left of it, and the next file in the
// folder is opened at once again, failing there as ever.
TEST_F(LocalConnectionTest, AFolderThatStopsTakingFilesFailsTheFileMadeLaterAndOpensTheNextAtOnce)
{
    // Whether each answer tells of a file that could not be made.
    struct UnmadeRecorder : SinkRecorder {
        LocalConnection* connection = nullptr;
        std::vector<bool> unmade;
        void OnClosedAsideComplete(uint32_t c, uint32_t token, uint32_t s) override
        {
            unmade.push_back(connection->AnswersUnmadeFile());
            SinkRecorder::OnClosedAsideComplete(c, token, s);
        }
    } recorder;
    recorder.connection = connection_.Get();
    twtest::SmallMount small(dir_.File("small"));
    if (!small.Mount("128m"))
        GTEST_SKIP() << "a tmpfs cannot be mounted: " << strerror(errno);
    // The fixture's own sink again before the recorder goes, also when the test ends early.
    twtest::AtScopeEnd restore([&] { connection_->SetSink(&sink_, 7); });
    connection_->SetSink(&recorder, 7);
    mode_t kept = umask(022);
    std::string folder = small.path() + "/made";
    uint32_t made = connection_->CreateDirectory(folder.c_str());
    umask(kept);
    ASSERT_EQ(made, kStatusSuccess);
    std::string first = dir_.File("first");
    ASSERT_EQ(connection_->OpenFile(first.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    ASSERT_TRUE(connection_->CloseAside(1));
    std::string late = folder + "/late";
    ASSERT_EQ(connection_->OpenFile(late.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    EXPECT_EQ(Write(10, 'l'), kStatusSuccess);
    uint64_t modified = FileTimeToUInt64(UnixTimeToFileTime(VTimeValue(1500000000)));
    connection_->SetTimesOnClose(0, modified, modified);
    ASSERT_TRUE(small.MakeReadOnly()) << strerror(errno);
    ASSERT_TRUE(connection_->CloseAside(2));
    connection_->HandOverClosedAside();
    ASSERT_TRUE(twtest::PumpUntil([&] { return recorder.calls.size() >= 2; }));
    EXPECT_EQ(recorder.calls[0].status, kStatusSuccess);
    EXPECT_EQ(recorder.calls[1].status, uint32_t(EROFS));
    // Told as the open it stood for, not as a close.
    EXPECT_EQ(recorder.unmade, (std::vector<bool>{false, true}));
    EXPECT_FALSE(connection_->AnswersUnmadeFile());
    VString text;
    connection_->GetLastErrorText(text);
    EXPECT_STREQ(text.GetString(), "Failed to open target file for writing.");
    EXPECT_NE(access(late.c_str(), F_OK), 0);

    std::string next = folder + "/next";
    EXPECT_EQ(connection_->OpenFile(next.c_str(), kOpenWrite, 0, 0, nullptr, 0), uint32_t(EROFS));
    connection_->GetLastErrorText(text);
    EXPECT_STREQ(text.GetString(), "Failed to open target file for writing.");
}

// A file waiting to be made that a call names first is made then; when that
// making fails, its next write and its close tell the failure, not "no file
// open" or success, and nothing is left of it.
TEST_F(LocalConnectionTest, AFileWhoseMakingANamingCallBroughtForwardFailsTellsItAtItsWriteAndClose)
{
    twtest::SmallMount small(dir_.File("small"));
    if (!small.Mount("128m"))
        GTEST_SKIP() << "a tmpfs cannot be mounted: " << strerror(errno);
    // A folder each: one that failed a making is not trusted again.
    mode_t kept = umask(022);
    for (const char* folder : {"/closed", "/written"})
        EXPECT_EQ(connection_->CreateDirectory((small.path() + folder).c_str()), kStatusSuccess);
    umask(kept);
    std::string first = dir_.File("first");
    ASSERT_EQ(connection_->OpenFile(first.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    ASSERT_TRUE(connection_->CloseAside(1));
    connection_->HandOverClosedAside();
    // Its answer comes here, not into the sink of a test after this one.
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink_.calls.size() >= 1; }));
    for (bool writtenAfter : {false, true}) {
        SCOPED_TRACE(writtenAfter ? "written after" : "closed after");
        std::string late = small.path() + (writtenAfter ? "/written/late" : "/closed/late");
        ASSERT_EQ(connection_->OpenFile(late.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
        ASSERT_EQ(Write(10, 'l'), kStatusSuccess);
        ASSERT_TRUE(small.MakeReadOnly()) << strerror(errno);
        EXPECT_NE(connection_->GetAttributes(late.c_str(), nullptr, 0), kStatusSuccess);
        if (writtenAfter) {
            VUnknownPointer<VBasicBuffer> more(new VBasicBuffer(1 << 20));
            more->SetDataLength(1 << 20);
            EXPECT_EQ(connection_->WriteFile(more, nullptr), uint32_t(EROFS));
        }
        EXPECT_EQ(connection_->CloseFile(), uint32_t(EROFS));
        EXPECT_TRUE(connection_->OpenFileUnmade());
        VString text;
        connection_->GetLastErrorText(text);
        EXPECT_STREQ(text.GetString(), "Failed to open target file for writing.");
        EXPECT_NE(access(late.c_str(), F_OK), 0);
        ASSERT_EQ(mount(nullptr, small.path().c_str(), nullptr, MS_REMOUNT, nullptr), 0) << strerror(errno);
    }
}

// A small file (closed in place) whose bytes do not fit: the close answers
// the system's reason at once and the file keeps the incomplete date.
TEST_F(LocalConnectionTest, ASmallFileThatDoesNotFitClosesInPlaceDatedIncomplete)
{
    twtest::SmallMount small(dir_.File("small"));
    if (!small.Mount("64k"))
        GTEST_SKIP() << "a tmpfs cannot be mounted: " << strerror(errno);
    std::ofstream(small.path() + "/filler", std::ios::binary) << std::string(60 * 1024, 'f');
    ASSERT_EQ(connection_->SetOption(Connection::kOptionCloseOnDiskThread, 1), kStatusSuccess);
    std::string path = small.path() + "/copy";
    ASSERT_EQ(connection_->OpenFile(path.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    EXPECT_EQ(Write(LocalConnection::kDiskCloseThreshold - 1, 'x'), kStatusSuccess);
    uint64_t modified = FileTimeToUInt64(UnixTimeToFileTime(VTimeValue(1500000000)));
    connection_->SetTimesOnClose(0, modified, modified);
    EXPECT_EQ(connection_->CloseFile(), uint32_t(ENOSPC));
    EXPECT_TRUE(sink_.calls.empty());
    VString text;
    connection_->GetLastErrorText(text);
    EXPECT_STREQ(text.GetString(), "No space left on device");
    struct stat written;
    ASSERT_EQ(stat(path.c_str(), &written), 0);
    EXPECT_LT(written.st_size, off_t(LocalConnection::kDiskCloseThreshold - 1));
    EXPECT_EQ(written.st_mtime, 0) << "dated as whole";
}

TEST_F(LocalConnectionTest, ReadingGivesTheDataThenTheEndOfFileCode)
{
    std::string path = dir_.Write("source", "hello");
    ASSERT_EQ(connection_->OpenFile(path.c_str(), kOpenRead, 1, 0, nullptr, 0), kStatusSuccess);
    VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(64));
    ASSERT_EQ(connection_->ReadFile(buffer), kStatusSuccess);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetDataLength()), "ello");
    EXPECT_EQ(connection_->ReadFile(buffer), kErrorEndOfFile);
    EXPECT_EQ(buffer->GetDataLength(), 0u);
    VString text;
    connection_->GetLastErrorText(text);
    EXPECT_STREQ(text.GetString(), "Reached the end of the file.");
    EXPECT_EQ(connection_->CloseFile(), kStatusSuccess);
    EXPECT_EQ(connection_->ReadFile(buffer), 9u) << "no file open";
    EXPECT_EQ(connection_->WriteFile(buffer, nullptr), 9u) << "no file open";
}

TEST_F(LocalConnectionTest, OpenFailuresAnswerTheSystemErrorAndRecordTheMessage)
{
    std::string missing = dir_.File("none/file");
    struct Case {
        const char* name;
        uint32_t flags;
        const char* text;
    } cases[] = {
        {"write", kOpenWrite, "Failed to open target file for writing."},
        {"read", kOpenRead, "Failed to open source file for reading."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(connection_->OpenFile(missing.c_str(), c.flags, 0, 0, nullptr, 0), uint32_t(ENOENT)) << c.name;
        VString text;
        connection_->GetLastErrorText(text);
        EXPECT_STREQ(text.GetString(), c.text) << c.name;
    }
}

TEST_F(LocalConnectionTest, AListingCompletesLaterThroughTheSink)
{
    dir_.Write("a.txt", "1");
    dir_.Write("b.txt", "22");
    VUnknownPointer<FileAttributes> folder(connection_->GetOperatingSystem() != nullptr
                                               ? static_cast<LocalOS*>(connection_->GetOperatingSystem())
                                                     ->CreateEntryForPath(dir_.path().c_str())
                                               : nullptr);
    ASSERT_TRUE(folder);
    ASSERT_EQ(connection_->ListDirectory(folder), kStatusPending);
    EXPECT_TRUE(sink_.calls.empty()) << "never inside the caller's call";
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink_.calls.size() >= 2; }));
    EXPECT_EQ(sink_.Names(), (std::vector<std::string>{"read-directory", "entries"}));
    EXPECT_EQ(sink_.calls[0].cookie, 7u);
    EXPECT_EQ(sink_.calls[0].status, kStatusSuccess);

    std::vector<std::string> names = TakeListedNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
    FileAttributes* entry = nullptr;
    EXPECT_EQ(connection_->GetNextEntry(&entry), kEngineNoMoreEntries);
    EXPECT_EQ(connection_->ClearListing(), kStatusSuccess);
}

// A name that is not text in the locale would widen to nothing, and a path
// built from it name its folder: the listing leaves it out, and hands it to
// the operation by its bytes, escaped, as an entry not copied.
TEST_F(LocalConnectionTest, NamesTheLocaleCannotReadAreLeftOutAndHandedOverEscaped)
{
    struct Case {
        const char* name;
        const char* refusedAs;   // null: listed as it is
    } cases[] = {
        {"plain.txt", nullptr},
        {"caf\xc3\xa9.txt", nullptr},
        {"caf\xe9.txt", "caf\\xE9.txt"},
        {"\xff\xfe", "\\xFF\\xFE"},
        {"a\\b\xe9", "a\\x5Cb\\xE9"},
    };
    std::string saved = setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::vector<std::string> listed, refused;
    for (const Case& c : cases) {
        dir_.Write(c.name, "x");
        (c.refusedAs ? refused : listed).push_back(c.refusedAs ? c.refusedAs : c.name);
    }
    VUnknownPointer<FileAttributes> folder(
        static_cast<LocalOS*>(connection_->GetOperatingSystem())->CreateEntryForPath(dir_.path().c_str()));
    ASSERT_EQ(connection_->ListDirectory(folder), kStatusPending);
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink_.calls.size() >= 2; }));
    std::vector<std::string> names = TakeListedNames();
    std::vector<std::string> shown;
    for (const Connection::RefusedName& name : connection_->TakeRefusedNames()) {
        EXPECT_TRUE(name.failed) << name.shown.GetString();
        shown.push_back(name.shown.GetString());
    }
    setlocale(LC_CTYPE, saved.c_str());
    for (auto* list : {&names, &shown, &listed, &refused})
        std::sort(list->begin(), list->end());
    EXPECT_EQ(names, listed);
    EXPECT_EQ(shown, refused);
    EXPECT_TRUE(connection_->TakeRefusedNames().empty());
}

TEST_F(LocalConnectionTest, AMissingFolderReportsThroughTheListingCompletionOnly)
{
    VUnknownPointer<FileAttributes> folder(new FileAttributes);
    folder->SetName("gone");
    folder->SetParentPath(dir_.path().c_str(), -1);
    folder->SetAttributeBits(FileAttributes::kFolder);
    ASSERT_EQ(connection_->ListDirectory(folder), kStatusPending);
    ASSERT_TRUE(twtest::PumpUntil([&] { return !sink_.calls.empty(); }));
    twtest::UntilQueuedRan();
    ASSERT_EQ(sink_.Names(), std::vector<std::string>{"read-directory"});
    EXPECT_EQ(sink_.calls[0].status, uint32_t(ENOENT));
    FileAttributes* entry = nullptr;
    EXPECT_EQ(connection_->GetNextEntry(&entry), kStatusPending) << "the listing never completes";
}

TEST_F(LocalConnectionTest, FolderOperationsAnswerAsTheLocalFileSystemDoes)
{
    std::string file = dir_.Write("plain", "x");
    std::string folder = dir_.File("sub");
    EXPECT_EQ(connection_->CreateDirectory(folder.c_str()), kStatusSuccess);
    EXPECT_EQ(connection_->CreateDirectory(folder.c_str()), kStatusSuccess) << "an existing folder";
    EXPECT_EQ(connection_->CreateDirectory(file.c_str()), 17u) << "a file of that name";

    ASSERT_EQ(connection_->ChangeDirectory(dir_.path().c_str(), 0), kStatusSuccess);
    EXPECT_EQ(connection_->ChangeDirectory(file.c_str(), 0), 2u);
    VString current;
    connection_->GetCurrentDirectory(current);
    EXPECT_STREQ(current.GetString(), dir_.path().c_str()) << "kept after a failed change";

    // Relative paths resolve inside the current folder.
    uint64_t size = 0;
    EXPECT_EQ(connection_->GetFileSize("plain", &size, 0), kStatusSuccess);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(connection_->GetFileSize("missing", &size, 0), 2u);
    EXPECT_EQ(connection_->GetFileSize("/no/such/place", &size, FileAttributes::kFolder), 95u);
    // A text transfer's size counts a CR before each lone LF.
    dir_.Write("lines", "a\nb\r\n\n");
    EXPECT_EQ(connection_->GetTextTransferSize("lines", &size), kStatusSuccess);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(connection_->GetTextTransferSize("missing", &size), 2u);
    EXPECT_EQ(connection_->GetTextTransferSize("sub", &size), 2u) << "a folder";
    EXPECT_EQ(connection_->ChangeDirectory("sub", 0), kStatusSuccess);
    EXPECT_EQ(connection_->ChangeToParentDirectory(0), kStatusSuccess);
    connection_->GetCurrentDirectory(current);
    EXPECT_STREQ(current.GetString(), dir_.path().c_str());

    EXPECT_EQ(connection_->Rename("plain", "renamed"), kStatusSuccess);
    EXPECT_EQ(connection_->DeleteFile("renamed"), kStatusSuccess);
    EXPECT_EQ(connection_->DeleteFile("renamed"), uint32_t(ENOENT));
    EXPECT_EQ(connection_->RemoveDirectory("sub"), kStatusSuccess);
    EXPECT_EQ(connection_->Connect(), kEngineFailure);
    EXPECT_EQ(connection_->SendCommand("NOOP"), kEngineFailure);
}

// A parallel job's file items hand their local connection on: one still at
// work stays with its item, and one handed on carries nothing of its last
// user (the sinks, the folder, the last error, the close-on-disk option).
TEST_F(LocalConnectionTest, OnlyAnIdleConnectionIsHandedOnAndThenAsANewOne)
{
    auto fresh = [] {
        VUnknownPointer<LocalConnection> made(new LocalConnection);
        VReportMessageParams errors;
        EXPECT_TRUE(made->Initialize(nullptr, &errors));
        return made;
    };
    struct Case {
        const char* name;
        std::function<void(LocalConnection&, std::vector<VUnknownPointer<LocalConnection>>& holders)> use;
    };
    const std::string file = dir_.File("busy");
    const Case busy[] = {
        {"a file open", [&](LocalConnection& c, auto&) { c.OpenFile(file.c_str(), kOpenWrite, 0, 0, nullptr, 0); }},
        {"a close aside not answered",
         [&](LocalConnection& c, auto&) {
             c.OpenFile(file.c_str(), kOpenWrite, 0, 0, nullptr, 0);
             EXPECT_TRUE(c.CloseAside(1));
         }},
        {"another holder", [](LocalConnection& c, auto& holders) { holders.push_back(AddRefPointer(&c)); }},
        {"a listing", [&](LocalConnection& c, auto&) {
             VUnknownPointer<FileAttributes> folder(
                 static_cast<LocalOS*>(c.GetOperatingSystem())->CreateEntryForPath(dir_.path().c_str()));
             c.ListDirectory(folder);
         }},
    };
    for (const Case& c : busy) {
        VUnknownPointer<LocalConnection> connection = fresh();
        SinkRecorder sink;
        connection->SetSink(&sink, 3);
        std::vector<VUnknownPointer<LocalConnection>> holders;
        c.use(*connection, holders);
        LocalConnection* raw = connection.Get();
        VUnknownPointer<LocalConnectionShelf> shelf(new LocalConnectionShelf);
        shelf->Give(AddRefPointer(raw));
        EXPECT_FALSE(shelf->Take()) << c.name;
        // Its end closes what is open, and writes what was set aside.
        connection->SetSink(nullptr, 0);
    }

    VUnknownPointer<LocalConnection> used = fresh();
    SinkRecorder first;
    used->SetSink(&first, 3);
    ASSERT_EQ(used->SetOption(Connection::kOptionCloseOnDiskThread, 1), kStatusSuccess);
    ASSERT_EQ(used->ChangeDirectory(dir_.path().c_str(), 0), kStatusSuccess);
    EXPECT_NE(used->OpenFile(dir_.File("none/file").c_str(), kOpenRead, 0, 0, nullptr, 0), kStatusSuccess);
    ASSERT_EQ(used->OpenFile("first", kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    ASSERT_EQ(used->CloseFile(), kStatusSuccess);
    used->SetSink(nullptr, 0);
    LocalConnection* raw = used.Get();
    VUnknownPointer<LocalConnectionShelf> shelf(new LocalConnectionShelf);
    shelf->Give(std::move(used));
    VUnknownPointer<LocalConnection> again = shelf->Take();
    ASSERT_EQ(again.Get(), raw);
    EXPECT_FALSE(shelf->Take()) << "taken once";

    VString text, unused;
    again->GetLastErrorText(text);
    fresh()->GetLastErrorText(unused);
    EXPECT_STREQ(text.GetString(), unused.GetString());
    again->GetCurrentDirectory(text);
    EXPECT_STREQ(text.GetString(), "");
    SinkRecorder second;
    again->SetSink(&second, 4);
    EXPECT_FALSE(again->GetPreviousSink(nullptr, nullptr)) << "its last user is gone";
    // Without the option a close of many gathered bytes is made in place.
    std::string path = dir_.File("second");
    ASSERT_EQ(again->OpenFile(path.c_str(), kOpenWrite, 0, 0, nullptr, 0), kStatusSuccess);
    connection_ = again;
    EXPECT_EQ(Write(LocalConnection::kDiskCloseThreshold, 's'), kStatusSuccess);
    EXPECT_EQ(again->CloseFile(), kStatusSuccess);
    EXPECT_EQ(SizeOf(path), off_t(LocalConnection::kDiskCloseThreshold));
    EXPECT_TRUE(first.calls.empty());
    EXPECT_TRUE(second.calls.empty());
}

}  // namespace
