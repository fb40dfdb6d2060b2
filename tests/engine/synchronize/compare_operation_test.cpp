// Synchronize runs over real folders and a real vsftpd: the profile is
// written through the configuration model, each run compares, its
// decisions become queue items, and the items are carried out and reported
// back so that the next run sees the snapshot they left.
#include "engine/synchronize/compare_operation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../config/model/config_folder.h"
#include "../../config/model/test_protocols.h"
#include "../../foundation/qt_test_loop.h"
#include "../engine_test_app.h"
#include "../fake_connection.h"
#include "config/model/filter_config.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/model/connect_config.h"
#include "engine/base/engine_status.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/queue/file_operation_queue.h"
#include "engine/queue/queue_item.h"
#include "engine/session/session_cache.h"
#include "engine/synchronize/synchronize_decisions.h"
#include "foundation/runtime/resolver.h"
#include "support/at_scope_end.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "../sshd_site.h"
#include "support/vsftpd_peer.h"

namespace {

typedef std::vector<std::string> Texts;

// The owner's side of a run: what it was told, and what it queued.
class RunSink : public ICompareOperationSink {
public:
    void OnStatusText(const char* text) override
    {
        statuses.push_back(text);
        if (onStatus)
            onStatus(text);
    }
    void OnStatusMessage(VReportMessageParams*) override {}
    void OnLogText(uint32_t, const LogTextItem* items, unsigned int count, uint32_t) override
    {
        for (unsigned int i = 0; i < count; ++i)
            log += std::string(items[i].text, items[i].length) + "\n";
    }
    void OnProgress(uint32_t, uint64_t) override {}
    void OnTick() override {}
    void OnPromptDeferred(bool) override {}
    void OnItemAdded(ComparisonItem* item) override
    {
        VString name;
        item->GetName(name);
        ++added[name.GetString()];
    }
    void OnItemRemoved(ComparisonItem*) override {}
    void OnItemUpdated(ComparisonItem*) override {}
    void OnCompareComplete(uint32_t result, bool) override
    {
        ++completions;
        this->result = result;
    }
    void OnRefreshComplete() override { ++refreshes; }
    void OnItemReady(ComparisonItem* item) override { ready.push_back(item); }
    void OnAllItemsQueued() override {}
    void OnCompareStarted() override {}
    void OnWatchEvent(bool unmatched) override
    {
        ++watchEvents;
        if (operation)
            unmatched ? operation->RescanAll(2) : operation->Rescan(2);
    }
    void ReportMessage(int32_t, VReportMessageParams* message) override
    {
        reports.push_back(message->GetCode());
        log += message->GetText();
    }

    std::vector<std::string> statuses;
    std::function<void(const char*)> onStatus;
    std::string log;
    std::map<std::string, int> added;
    std::vector<ComparisonItem*> ready;
    std::vector<uint32_t> reports;
    int completions = 0;
    int refreshes = 0;
    int watchEvents = 0;
    uint32_t result = 1;
    CompareOperation* operation = nullptr;
};

// The owner of the queue items: which ones ended, and how.
class QueueOwner : public IQueueItemSink {
public:
    void OnItemText(FileOperationQueueItem*, const char*) override {}
    void OnItemStatus(FileOperationQueueItem*, VReportMessageParams*) override {}
    void OnItemLogText(uint32_t, const LogTextItem* items, unsigned int count, uint32_t) override
    {
        for (unsigned int i = 0; i < count; ++i)
            log += std::string(items[i].text, items[i].length);
    }
    void OnItemProgress(FileOperationQueueItem*, bool, bool) override {}
    uintptr_t QueryItem(bool) override { return 0; }
    void OnTransferBegin() override {}
    void OnTransferEnd() override {}
    void OnItemFinished(FileOperationQueueItem* item, uint32_t status) override { finished[item] = status; }

    std::map<FileOperationQueueItem*, uint32_t> finished;
    std::string log;
};

// One queued action as the test sees it: "upload a.txt", "delete sub".
struct Queued {
    std::string what;
    VUnknownPointer<FileOperationQueueItem> item;
};


int Shell(const std::string& command)
{
    return system(command.c_str());
}

std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class CompareOperationTest : public ::testing::Test {
protected:
    // A console application takes the password given on its command line.
    explicit CompareOperationTest(bool console = false) : scope_(console) {}
    void SetUp() override
    {
        saved_ = setlocale(LC_CTYPE, nullptr);
        setlocale(LC_CTYPE, "C.UTF-8");
        previous_ = SetIniFileStoreFactory(&config_.Factory());
        scope_.App().configurationFolder = config_.Path();
        scope_.Global().SetFlag("Auto Save Options", false);
        // The transfer-type question is answered binary; what a synchronize
        // copies overwrites.
        scope_.App().transferTypeAnswer = 2;
        scope_.Global().SetNumber("Overwrite Action", 1);
        source_ = dir_.File("source");
        target_ = dir_.File("target");
        mkdir(source_.c_str(), 0755);
        mkdir(target_.c_str(), 0755);
    }
    void TearDown() override
    {
        SetIniFileStoreFactory(previous_);
        setlocale(LC_CTYPE, saved_.c_str());
    }

    // A file with its time `age` seconds before a fixed moment.
    // Copies in `folder` take their source's time, as a server that sets
    // times would have given them.
    void GiveSourceTimes(const std::string& folder, std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            Shell("touch -r " + Quote(source_ + "/" + name) + " " + Quote(folder + "/" + name));
    }
    void Put(const std::string& path, const std::string& text, int age = 1000)
    {
        size_t slash = path.rfind('/');
        Shell("mkdir -p " + Quote(path.substr(0, slash)));
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        struct timeval times[2] = {{1700000000 - age, 0}, {1700000000 - age, 0}};
        utimes(path.c_str(), times);
    }
    bool Exists(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }

    SynchronizeProfile Profile(int type, bool masterOverwrites, const std::string& source, const std::string& target,
                               const std::string& targetSession = "")
    {
        SynchronizeProfile profile;
        profile.name = "mirror";
        SynchronizeTask task;
        task.name = "Task";
        task.type = type;
        task.masterOverwrites = masterOverwrites;
        task.sources.push_back({"", source.c_str(), true});
        task.targets.push_back({targetSession.c_str(), target.c_str()});
        profile.tasks.push_back(task);
        // Written and read back through the configuration model.
        SynchronizeConfig config("mirror");
        config.profile = profile;
        SessionDatabase database(config_.Open());
        EXPECT_EQ(database.SaveSynchronizeProfile(config, 0), kSyncStatusOk);
        VUnknownPointer<SynchronizeConfig> stored(database.LoadSynchronizeProfile("mirror"));
        EXPECT_TRUE(stored);
        return stored ? stored->profile : profile;
    }

    // One run to its end; the operation stays for its items.
    VUnknownPointer<CompareOperation> Compare(const SynchronizeProfile& profile, uint32_t options = 0)
    {
        sink_ = std::make_unique<RunSink>();
        VUnknownPointer<CompareOperation> op(CompareOperation::Create(profile, options, sink_.get()));
        EXPECT_TRUE(op);
        if (!op)
            return op;
        sink_->operation = op;
        op->Start();
        EXPECT_TRUE(twtest::PumpUntil([&] { return sink_->completions > 0; }, 20000)) << sink_->log;
        return op;
    }

    // The queue items of every enabled action.
    std::vector<Queued> Decide(CompareOperation* op, uint32_t flags = 0)
    {
        sink_->ready.clear();
        op->EnumerateItems();
        std::vector<Queued> queued;
        for (ComparisonItem* item : sink_->ready) {
            FileOperationQueueItem* made = nullptr;
            if (!op->BuildQueueItem(item, flags, 63, -1, &queueSink_, nullptr, &made) || !made)
                continue;
            VString name;
            item->GetName(name);
            const char* verb = made->GetKind() == FileOperationQueueItem::kDelete
                                   ? "delete "
                                   : (item->state == kStateQueuedToTarget ? "upload " : "download ");
            queued.push_back({verb + std::string(name.GetString()), VUnknownPointer<FileOperationQueueItem>(made)});
        }
        return queued;
    }

    static std::vector<std::string> Names(const std::vector<Queued>& queued)
    {
        std::vector<std::string> names;
        for (const Queued& q : queued)
            names.push_back(q.what);
        // Items come in listing order.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs the items through the operation queue and reports each end back.
    void Execute(CompareOperation* op, std::vector<Queued>& queued)
    {
        if (!queue_)
            queue_.reset(CreateFileOperationQueue());
        queueSink_.finished.clear();
        for (Queued& q : queued)
            queue_->Add(q.item);
        queue_->Start();
        ASSERT_TRUE(twtest::PumpUntil([&] { return queueSink_.finished.size() == queued.size(); }, 30000))
            << queueSink_.log;
        if (getenv("TW_SHOW_QUEUE_LOG"))
            fprintf(stderr, "%s\n", queueSink_.log.c_str());
        for (Queued& q : queued) {
            uint32_t status = queueSink_.finished[q.item.Get()];
            EXPECT_EQ(status, 0u) << q.what << " (existing-file questions: " << scope_.App().existingAsked.size() << ")\n" << queueSink_.log;
            EXPECT_EQ(op->OnQueueItemFinished(q.item, status), 2) << q.what;
        }
    }

    // A one-way run uploads a file last changed two years ago, which the
    // server then lists with its day only, and a recent one; the next run
    // sends neither again.
    void ExpectOldFilesNotSentAgain(const std::string& remote, const std::string& session)
    {
        Put(source_ + "/old.txt", "from two years ago");
        Shell("touch -d '2 years ago' " + Quote(source_ + "/old.txt"));
        Put(source_ + "/recent.txt", "from an hour ago");
        Shell("touch -d '1 hour ago' " + Quote(source_ + "/recent.txt"));
        SynchronizeProfile profile = Profile(0, false, source_, remote, session);
        profile.transferToTemporary = false;
        VUnknownPointer<CompareOperation> op = Compare(profile);
        ASSERT_EQ(sink_->result, 0u) << sink_->log;
        std::vector<Queued> queued = Decide(op);
        EXPECT_EQ(Names(queued), (Texts{"upload old.txt", "upload recent.txt"}));
        Execute(op, queued);
        op->Detach();
        // Whether or not the connection set the uploads' times, they get
        // their source's, as a server that takes them would have.
        GiveSourceTimes(remote, {"old.txt", "recent.txt"});
        for (int run = 0; run < 2; ++run) {
            op = Compare(profile);
            ASSERT_EQ(sink_->result, 0u) << sink_->log;
            EXPECT_EQ(Names(Decide(op)), Texts{}) << "run " << run << "\n" << sink_->log;
            op->Detach();
        }
    }

    std::string Sql(const std::string& command)
    {
        std::string out;
        FILE* pipe = popen(("sqlite3 " + Quote(config_.Path() + "/SynchronizeDB/mirror.db") + " " + Quote(command) +
                            " 2>&1")
                               .c_str(),
                           "r");
        char buffer[512];
        while (pipe && fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        if (pipe)
            pclose(pipe);
        return out;
    }

    std::string saved_;
    twtest::EngineAppScope scope_;
    twtest::ConfigFolder config_;
    VIniFileStoreFactory* previous_ = nullptr;
    twtest::TempDir dir_{"compare"};
    std::string source_, target_;
    std::unique_ptr<RunSink> sink_;
    QueueOwner queueSink_;
    std::unique_ptr<FileOperationQueue> queue_;
};

TEST_F(CompareOperationTest, WhatTheWalkPassesOver)
{
    Put(source_ + "/x.tw_temp", "partial");
    Put(source_ + "/x.tw_temp.bak", "kept");
    Put(source_ + "/notes.txt", "n");
    Put(source_ + "/trace.log", "t");
    Put(source_ + "/deep/inner.txt", "i");

    // Union, sub-folders left alone.
    SynchronizeProfile profile = Profile(2, false, source_, target_);
    profile.tasks[0].sources[0].recurse = false;
    VUnknownPointer<CompareOperation> op = Compare(profile);
    EXPECT_EQ(Names(Decide(op)), (Texts{"upload notes.txt", "upload trace.log", "upload x.tw_temp.bak"}));
    op->Detach();

    // A "*.txt" source compares the matching files of that folder only.
    op = Compare(Profile(2, false, source_ + "/*.txt", target_));
    EXPECT_EQ(Names(Decide(op)), (Texts{"upload notes.txt"}));
    op->Detach();

    // An exclude filter keeps its names out, folders included.
    {
        FilterConfig filter("NoLogs");
        filter.SetType(kFilterExclude);
        VStringArray criteria;
        criteria.Add(VString("*.log"));
        filter.SetCriteria(criteria);
        ASSERT_TRUE(filter.Save(config_.Open(), true));
        config_.Open();
    }
    profile = Profile(2, false, source_, target_);
    profile.filter = "NoLogs";
    op = Compare(profile);
    EXPECT_EQ(Names(Decide(op)), (Texts{"upload deep", "upload notes.txt", "upload x.tw_temp.bak"}));
    op->Detach();
}

TEST_F(CompareOperationTest, ChangedPathsResetTheSnapshot)
{
    Put(source_ + "/a.txt", "alpha");
    Put(target_ + "/a.txt", "alpha");
    // Equal sides join the snapshot as they are compared.
    VUnknownPointer<CompareOperation> op = Compare(Profile(3, true, source_, target_));
    EXPECT_TRUE(Decide(op).empty());
    op->Detach();
    ASSERT_EQ(unlink((target_ + "/a.txt").c_str()), 0);
    EXPECT_EQ(Sql("SELECT count(*) FROM direntries"), "2\n");

    std::string other = dir_.File("other");
    mkdir(other.c_str(), 0755);
    op = Compare(Profile(3, true, source_, other));
    EXPECT_EQ(sink_->result, 0u);
    EXPECT_NE(sink_->log.find("The paths to synchronize do not match the paths stored in the cache.  The cache will be "
                              "deleted."),
              std::string::npos)
        << sink_->log;
    // Without the old snapshot the file is new again, not deleted on the target.
    EXPECT_EQ(Names(Decide(op)), (Texts{"upload a.txt"}));
    op->Detach();
    EXPECT_EQ(Sql("SELECT value FROM config WHERE name = 'TargetPath'"), other + "\n");
}

// Snapshot files that cannot serve: the run reports the SQL failure.
TEST_F(CompareOperationTest, ADamagedSnapshotFailsTheComparisonWithTheSqlMessage)
{
    Put(source_ + "/a.txt", "alpha");
    mkdir((config_.Path() + "/SynchronizeDB").c_str(), 0700);
    FILE* f = fopen((config_.Path() + "/SynchronizeDB/mirror.db").c_str(), "wb");
    ASSERT_TRUE(f);
    fputs(std::string(8192, 'z').c_str(), f);
    fclose(f);
    VUnknownPointer<CompareOperation> op = Compare(Profile(3, true, source_, target_));
    EXPECT_EQ(sink_->result, kEngineFailureReported);
    EXPECT_EQ(sink_->reports, (std::vector<uint32_t>{0xE13D0055u}));
    EXPECT_NE(sink_->log.find("SQL command ("), std::string::npos) << sink_->log;
    op->Detach();
}

TEST_F(CompareOperationTest, TasksWithTwoSourcesAndTwoTargetsGiveFourComparisonsInOrder)
{
    SynchronizeProfile profile = Profile(2, false, source_, target_);
    std::string s2 = dir_.File("s2"), t2 = dir_.File("t2");
    mkdir(s2.c_str(), 0755);
    mkdir(t2.c_str(), 0755);
    profile.tasks[0].sources.push_back({"", s2.c_str(), true});
    profile.tasks[0].targets.push_back({"", t2.c_str()});
    SynchronizeTask empty;
    empty.name = "Empty";
    profile.tasks.insert(profile.tasks.begin(), empty);
    VUnknownPointer<CompareOperation> op = Compare(profile);
    ASSERT_EQ(op->GetCache().GetCount(), 4u);
    std::vector<std::string> pairs;
    for (size_t i = 0; i < 4; ++i) {
        Comparison* c = op->GetCache().GetComparison(i);
        pairs.push_back(std::string(c->GetSourcePath().GetString()) + ">" + c->GetTargetPath().GetString());
    }
    EXPECT_EQ(pairs, (Texts{source_ + ">" + target_, source_ + ">" + t2, s2 + ">" + target_, s2 + ">" + t2}));
    op->Detach();
}

TEST_F(CompareOperationTest, PolledWatchPicksUpANewFileAfterTheQuietPeriodOnce)
{
    scope_.Global().SetNumber("Directory Watch Interval", 1);
    Put(source_ + "/a.txt", "alpha");
    Put(target_ + "/a.txt", "alpha");
    VUnknownPointer<CompareOperation> op = Compare(Profile(2, false, source_, target_), kCompareWatchFolders);
    EXPECT_EQ(op->GetWatchCount(), 2u) << sink_->log;
    EXPECT_TRUE(Decide(op).empty());
    Put(source_ + "/fresh.txt", "new", 0);
    // The connection looks at its polled watches every interval.
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink_->added.count("fresh.txt") > 0; }, 45000)) << sink_->log;
    const std::string looked = "Source file system change detected for an unknown path.";
    auto looks = [&] {
        size_t n = 0;
        for (size_t at = sink_->log.find(looked); at != std::string::npos; at = sink_->log.find(looked, at + 1))
            ++n;
        return n;
    };
    size_t before = looks();
    EXPECT_NE(before, 0u);
    // A later interval's look finds the file known.
    EXPECT_TRUE(twtest::PumpUntil([&] { return looks() > before; }, 45000)) << "the next poll\n" << sink_->log;
    EXPECT_EQ(sink_->added["fresh.txt"], 1);
    EXPECT_EQ(Names(Decide(op)), (Texts{"upload fresh.txt"}));
    op->Detach();
    EXPECT_EQ(op->GetWatchCount(), 0u);
}

TEST_F(CompareOperationTest, WithoutAWatchIntervalNoPolledWatchRuns)
{
    scope_.Global().SetNumber("Directory Watch Interval", 0);
    VUnknownPointer<CompareOperation> op = Compare(Profile(2, false, source_, target_), kCompareWatchFolders);
    EXPECT_EQ(op->GetWatchCount(), 0u);
    EXPECT_NE(sink_->log.find("Failed to add a timer watch for the source path '" + source_ + "'"), std::string::npos)
        << sink_->log;
    op->Detach();
}

// A site that lists the local disk and, in every folder, a name that is a
// path leading out of it, as a hostile server may send one.
class EscapingNameSite : public twtest::LocalSiteConnection {
public:
    static Connection* Create(Session*) { return new EscapingNameSite; }
    // A comparison changes into the folder and lists it.
    uint32_t ReadDirectory(uint32_t cookie, const char* path) override
    {
        VString current;
        GetCurrentDirectory(current);
        return LocalSiteConnection::ReadDirectory(cookie, path ? path : current.GetString());
    }

protected:
    void OnListingOpened(uint32_t status) override
    {
        LocalSiteConnection::OnListingOpened(status);
        if (status != kStatusSuccess)
            return;
        VUnknownPointer<FileAttributes> entry(new FileAttributes);
        entry->SetName("../outside.txt");
        entry->SetAttributeBits(FileAttributes::kRegularFile);
        entry->SetMode(S_IFREG | 0644);
        entry->SetSize(5);
        entry->SetModificationTime(kFileTimeUnixEpoch + 1600000000ull * kFileTimeTicksPerSecond);
        m_listing.push_back(std::move(entry));
    }
};

TEST_F(CompareOperationTest, AServerNameThatIsAPathIsNoEntryOfItsFolder)
{
    twtest::RegisterFileClientProtocols();
    RegisterConnectionFactory("SFTP", EscapingNameSite::Create);
    VUnknownPointer<SessionConfig> config(new SessionConfig);
    config->SetSessionPath("Work/site");
    config->SetTransferProtocolName("SFTP");
    {
        SessionDatabase database(config_.Open());
        ASSERT_TRUE(database.SaveSession(*config));
    }
    config_.Open();
    Put(target_ + "/listed.txt", "kept");
    // Both ways: what only the server lists would come to the local folder.
    VUnknownPointer<CompareOperation> op = Compare(Profile(2, false, source_, target_, "Work/site"));
    EXPECT_EQ(sink_->result, 0u) << sink_->log;
    EXPECT_EQ(Names(Decide(op)), (Texts{"download listed.txt"})) << sink_->log;
    op->Detach();
    RegisterConnectionFactory("SFTP", nullptr);
    twtest::UnregisterProtocols();
}

// The same runs between a local folder and sshd's SFTP: the source is
// local, the target the server's, so the local copy set aside for a
// conflict is the source's.
class SftpCompareTest : public CompareOperationTest {
protected:
    void SetUp() override
    {
        CompareOperationTest::SetUp();
        site_.reset(new twtest::SshdSite(scope_));
        if (!site_->Start(Options()))
            TW_SKIP_WITHOUT_PEER(site_->why());
        VUnknownPointer<SessionConfig> config = site_->NewSessionConfig(Protocol());
        config->SetSessionPath("Work/sshd");
        SessionDatabase database(config_.Open());
        ASSERT_TRUE(database.SaveSession(*config));
        config_.Open();
        // The server's side: a folder its account may write.
        chmod(dir_.path().c_str(), 0777);
        chmod(target_.c_str(), 0777);
    }
    void TearDown() override
    {
        sink_.reset();
        queue_.reset();
        site_.reset();
        CompareOperationTest::TearDown();
    }
    SynchronizeProfile SftpProfile() { return Profile(3, true, source_, target_, "Work/sshd"); }
    virtual const char* Protocol() const { return "SFTP"; }
    virtual twtest::SshdOptions Options() const { return twtest::SshdOptions(); }

    std::unique_ptr<twtest::SshdSite> site_;
};

TEST_F(SftpCompareTest, TwoWayRunsInTurnFollowDeletesAndSetConflictsAside)
{
    Put(source_ + "/a.txt", "alpha");
    Put(source_ + "/sub/b.txt", "beta");
    Put(source_ + "/it's 100% caf\xC3\xA9.txt", "names");
    SynchronizeProfile profile = SftpProfile();

    // First run: everything is new on the source; the missing snapshot folder is made.
    VUnknownPointer<CompareOperation> op = Compare(profile);
    EXPECT_EQ(sink_->result, 0u) << sink_->log;
    EXPECT_TRUE(Exists(config_.Path() + "/SynchronizeDB/mirror.db"));
    std::vector<Queued> queued = Decide(op);
    EXPECT_EQ(Names(queued), (Texts{"upload a.txt", "upload it's 100% caf\xC3\xA9.txt", "upload sub"}));
    Execute(op, queued);
    op->Detach();
    // The SFTP connection's SetStat does not reach the file's time yet:
    // the uploads get their source's time here, as sshd would have set it.
    Shell("cd " + Quote(source_) + " && find . -type f -exec touch -r {} " + Quote(target_) + "/{} \\;");

    EXPECT_EQ(Sql(".schema"), "CREATE TABLE direntries (id INTEGER PRIMARY KEY, parentid INTEGER, name TEXT, mtime DATE, "
                              "size INTEGER, attrs INTEGER);\n"
                              "CREATE INDEX deindex ON direntries (parentid, name);\n"
                              "CREATE TABLE config (id INTEGER PRIMARY KEY, name TEXT, value TEXT);\n");
    EXPECT_EQ(Sql("SELECT count(*) FROM direntries WHERE parentid IS NULL"), "1\n");
    EXPECT_EQ(Sql("SELECT name FROM direntries WHERE parentid IS NOT NULL ORDER BY name"),
              "a.txt\nb.txt\nit's 100% caf\xC3\xA9.txt\nsub\n");
    EXPECT_EQ(Sql("SELECT name || '=' || value FROM config ORDER BY name"),
              "SourcePath=" + source_ + "\nTargetPath=" + target_ + "\n");
    EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok\n");

    // Equal trees queue nothing; the files below the copied folder join the snapshot.
    op = Compare(profile);
    EXPECT_TRUE(Decide(op).empty());
    op->Detach();
    EXPECT_EQ(Sql("SELECT count(*) FROM direntries"), "5\n");
    EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok\n");

    // A delete on the target deletes on the source.
    ASSERT_EQ(unlink((target_ + "/a.txt").c_str()), 0);
    op = Compare(profile);
    queued = Decide(op);
    EXPECT_EQ(Names(queued), (Texts{"delete a.txt"}));
    Execute(op, queued);
    op->Detach();
    EXPECT_FALSE(Exists(source_ + "/a.txt"));

    // Edits on both sides conflict; resolving moves the local target copy aside.
    Put(source_ + "/sub/b.txt", "beta from the source", 10);
    Put(target_ + "/sub/b.txt", "beta from the target", 5);
    op = Compare(profile);
    sink_->ready.clear();
    op->EnumerateItems();
    ComparisonItem* conflicted = nullptr;
    for (ComparisonItem* item : sink_->ready) {
        VString name, status;
        item->GetName(name);
        GetItemStateText(item, status, nullptr);
        if (name == "b.txt") {
            conflicted = item;
            EXPECT_STREQ(status.GetString(), "Conflicted");
        }
    }
    ASSERT_TRUE(conflicted);
    EXPECT_TRUE(Decide(op).empty());
    EXPECT_NE(sink_->log.find("Skipping transfer of conflicted item: ./sub/b.txt"), std::string::npos) << sink_->log;
    queued = Decide(op, kBuildResolveConflicts);
    EXPECT_EQ(Names(queued), (Texts{"download b.txt"}));
    EXPECT_NE(sink_->log.find("Moved conflicted file '" + source_ + "/sub/b.txt' to '" + source_ +
                              "/sub/.blrd/b.txt'"),
              std::string::npos)
        << sink_->log;
    Execute(op, queued);
    op->Detach();
    EXPECT_EQ(twtest::ReadFileContents(source_ + "/sub/.blrd/b.txt"), "beta from the source");
    EXPECT_EQ(twtest::ReadFileContents(source_ + "/sub/b.txt"), "beta from the target");

    // The last run queues nothing: the copy set aside stays where it is.
    op = Compare(profile);
    EXPECT_TRUE(Decide(op).empty()) << sink_->log;
    op->Detach();
}

TEST_F(SftpCompareTest, AFileRootIsComparedWithTheServersFileInTheSessionsLetterCase)
{
    Put(source_ + "/report.txt", "newer", 10);
    Put(target_ + "/report.txt", "older", 5000);
    {
        SessionDatabase database(config_.Open());
        VUnknownPointer<SessionConfig> session(database.LoadSession("Work/sshd"));
        ASSERT_TRUE(session);
        session->m_fileSystemCase = 2;   // lower case on the server
        ASSERT_TRUE(database.SaveSession(*session));
        config_.Open();
    }
    VUnknownPointer<CompareOperation> op =
        Compare(Profile(2, false, source_ + "/report.txt", target_ + "/REPORT.TXT", "Work/sshd"));
    ASSERT_EQ(sink_->result, 0u) << sink_->log;
    ComparisonItem* root = op->GetCache().GetComparison(0)->GetRoot();
    ASSERT_NE(root->GetTargetAttributes(), nullptr) << sink_->log;
    EXPECT_STREQ(root->GetTargetAttributes()->GetName(), "report.txt");
    EXPECT_EQ(GetCompareFlags(root) & 0x3F, kCompareSourceNewer);
    op->Detach();
}

// A server that lists "../escape.txt", "a/../../escape.txt" and
// "sub/../../escape.txt" beside the real entries of the first folder read.
class SftpPathNameCompareTest : public SftpCompareTest {
protected:
    twtest::SshdOptions Options() const override
    {
        const char* source = getenv("TW_SOURCE_DIR");
        twtest::SshdOptions options;
        options.subsystems = {{"sftp", "/usr/bin/python3 " + std::string(source ? source : ".") +
                                           "/tests/filesystems/scripted_sftp_server.py --fault path-name"}};
        return options;
    }
};

TEST_F(SftpPathNameCompareTest, NamesThatArePathsAreLeftOutNamedAndCountedAsSkipped)
{
    Put(target_ + "/listed.txt", "kept");
    site_->Own(target_ + "/listed.txt");
    // Both ways: what only the server lists would come to the local folder.
    VUnknownPointer<CompareOperation> op = Compare(Profile(2, false, source_, target_, "Work/sshd"));
    EXPECT_EQ(sink_->result, 0u) << sink_->log;
    std::vector<Queued> queued = Decide(op);
    EXPECT_EQ(Names(queued), (Texts{"download listed.txt"})) << sink_->log;
    Execute(op, queued);
    EXPECT_EQ(twtest::ReadFileContents(source_ + "/listed.txt"), "kept");
    EXPECT_EQ(op->GetFilesSkipped(), 3u) << sink_->log;
    for (const char* name : {"../escape.txt", "a/../../escape.txt", "sub/../../escape.txt"}) {
        std::string line = std::string("Skipping '") + name + "'";
        size_t first = sink_->log.find(line);
        EXPECT_NE(first, std::string::npos) << sink_->log;
        EXPECT_EQ(sink_->log.find(line, first + 1), std::string::npos) << "one line names it\n" << sink_->log;
        EXPECT_NE(sink_->log.find(std::string("SUMMARY: ") + name + ": Skipped"), std::string::npos) << sink_->log;
    }
    op->Detach();
    EXPECT_EQ(twtest::RunProcess({"find", dir_.path(), "-name", "*escape*"}).output, "");
}

// SCP lists with "ls -la": times to the minute, old files to the day.
class ScpCompareTest : public SftpCompareTest {
protected:
    const char* Protocol() const override { return "SCP"; }
};

TEST_F(ScpCompareTest, FilesListedWithTheirDayOnlyAreNotSentAgain)
{
    ExpectOldFilesNotSentAgain(target_, "Work/sshd");
}

// SCP cannot carry text onto a server from another server: between two
// remote folders a text file compares and goes in binary.
TEST_F(ScpCompareTest, BetweenServersTextFilesCompareInBinary)
{
    scope_.Global().SetNumber("Transfer Type", 1);
    Put(source_ + "/notes.txt", "one\ntwo\n", 5000);
    Put(target_ + "/notes.txt", "one\ntwo\n", 5000);
    SynchronizeProfile profile = Profile(0, false, source_, target_, "Work/sshd");
    profile.tasks[0].sources[0].session = "Work/sshd";
    VUnknownPointer<CompareOperation> op = Compare(profile);
    ASSERT_EQ(sink_->result, 0u) << sink_->log;
    ComparisonItem* notes = op->GetCache().GetComparison(0)->GetRoot()->FindChild("notes.txt", 1);
    ASSERT_TRUE(notes) << sink_->log;
    EXPECT_EQ(notes->transferType, 2);
    EXPECT_EQ(notes->sourceSize, 8u);
    EXPECT_EQ(notes->targetSize, 8u);
    EXPECT_EQ(Names(Decide(op)), Texts{}) << sink_->log;
    op->Detach();
}

// The same profile against vsftpd, whose LIST gives times to the minute.
class FtpCompareTest : public CompareOperationTest {
protected:
    FtpCompareTest() : CompareOperationTest(true) {}
    void SetUp() override
    {
        CompareOperationTest::SetUp();
        TW_START_PEER_OR_SKIP(peer_);
        if (!GetProcessResolver())
            StartProcessResolver();
        twtest::RegisterFileClientProtocols();
        RegisterFtpConnections();
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        config->SetSessionPath("Work/vsftpd");
        config->SetTransferProtocolName("FTP");
        IConnectConfig* connect = config->GetTransferConnectConfig();
        connect->SetHostName(peer_.host().c_str());
        connect->SetPort(uint16_t(peer_.port()));
        static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(peer_.user().c_str());
        SessionDatabase database(config_.Open());
        ASSERT_TRUE(database.SaveSession(*config));
        config_.Open();
        remote_ = peer_.home() + "/sync-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Shell("rm -rf " + Quote(remote_) + " && mkdir -p " + Quote(remote_) + " && chmod 777 " + Quote(remote_));
        scope_.App().commandLinePassword = peer_.password();
    }
    void TearDown() override
    {
        if (!remote_.empty())
            Shell("rm -rf " + Quote(remote_));
        twtest::UnregisterProtocols();
        CompareOperationTest::TearDown();
    }

    twtest::VsftpdPeer peer_;
    std::string remote_;
};

TEST_F(FtpCompareTest, UnchangedFilesAreNotSentAgain)
{
    Put(source_ + "/a.txt", "alpha", 100000);
    Put(source_ + "/b.txt", "beta", 100037);
    SynchronizeProfile profile = Profile(3, true, source_, remote_, "Work/vsftpd");
    // An FTP upload under a temporary name fails on the DELE of a file that
    // is not there yet: written under the final name.
    profile.transferToTemporary = false;
    VUnknownPointer<CompareOperation> op = Compare(profile);
    ASSERT_EQ(sink_->result, 0u) << sink_->log;
    std::vector<Queued> queued = Decide(op);
    EXPECT_EQ(Names(queued), (Texts{"upload a.txt", "upload b.txt"}));
    Execute(op, queued);
    op->Detach();
    EXPECT_EQ(twtest::ReadFileContents(remote_ + "/b.txt"), "beta");
    // This FTP connection cannot set a file's time: give the uploads their
    // source's time, as a server taking MFMT would.
    GiveSourceTimes(remote_, {"a.txt", "b.txt"});

    op = Compare(profile);
    ASSERT_EQ(sink_->result, 0u) << sink_->log;
    EXPECT_TRUE(Decide(op).empty()) << sink_->log;
    op->Detach();
}

// Text files go in type A: vsftpd stores the CR LF it is sent, so the
// server lists more bytes than the local files hold. Their exact sizes in
// that type are equal, and the next run sends nothing.
TEST_F(FtpCompareTest, TextFilesSentAsTextAreNotSentAgain)
{
    scope_.Global().SetNumber("Transfer Type", 1);
    Put(source_ + "/notes.txt", "one\ntwo\n\nthree\n", 100000);
    Put(source_ + "/dos.txt", "already\r\nended\r\n", 100037);
    Put(source_ + "/empty.txt", "", 100074);
    SynchronizeProfile profile = Profile(0, false, source_, remote_, "Work/vsftpd");
    profile.transferToTemporary = false;
    VUnknownPointer<CompareOperation> op = Compare(profile);
    ASSERT_EQ(sink_->result, 0u) << sink_->log;
    EXPECT_NE(sink_->log.find("Local directory '" + source_ + "' read (3 items)."), std::string::npos) << sink_->log;
    std::vector<Queued> queued = Decide(op);
    EXPECT_EQ(Names(queued), (Texts{"upload dos.txt", "upload empty.txt", "upload notes.txt"}));
    Execute(op, queued);
    op->Detach();
    EXPECT_EQ(twtest::ReadFileContents(remote_ + "/notes.txt"), "one\r\ntwo\r\n\r\nthree\r\n");
    EXPECT_EQ(twtest::ReadFileContents(remote_ + "/dos.txt"), "already\r\nended\r\n");
    GiveSourceTimes(remote_, {"notes.txt", "dos.txt", "empty.txt"});

    for (int run = 0; run < 2; ++run) {
        op = Compare(profile);
        ASSERT_EQ(sink_->result, 0u) << sink_->log;
        EXPECT_NE(std::find(sink_->statuses.begin(), sink_->statuses.end(), "Retrieving size of file ..."),
                  sink_->statuses.end());
        EXPECT_EQ(Names(Decide(op)), Texts{}) << "run " << run << "\n" << sink_->log;
        ComparisonItem* root = op->GetCache().GetComparison(0)->GetRoot();
        ComparisonItem* notes = root->FindChild("notes.txt", 1);
        ASSERT_TRUE(notes);
        EXPECT_EQ(notes->transferType, 1);
        EXPECT_EQ(notes->sourceSize, 19u);
        EXPECT_EQ(notes->targetSize, 19u);
        op->Detach();
    }

    // A text file that grew at the same time still compares larger.
    Put(source_ + "/notes.txt", "one\ntwo\n\nthree\nfour\n", 100000);
    op = Compare(profile);
    ASSERT_EQ(sink_->result, 0u) << sink_->log;
    ComparisonItem* notes = op->GetCache().GetComparison(0)->GetRoot()->FindChild("notes.txt", 1);
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->sourceSize, 25u);
    EXPECT_EQ(GetCompareFlags(notes) & 0xC0, 0x80u);
    op->Detach();
}

// A console run's default type is binary, yet a file type that says text
// is compared as text; files no type names take the run's default, never
// a question.
TEST_F(FtpCompareTest, FileTypeRulesWinOverTheRunsDefaultType)
{
    scope_.Global().SetNumber("Transfer Type", 3);
    scope_.App().transferTypeAnswer = 0;
    scope_.App().fileTypes.reset(new VFileTypeManager);
    VFileTypeDefinition text;
    text.SetName("Text");
    text.m_extensions.Add("txt");
    text.m_transferType = kFileTypeAscii;
    VReportMessageParams report(0);
    ASSERT_GE(scope_.App().fileTypes->Add(text, report), 0);
    Put(source_ + "/notes.txt", "one\ntwo\n", 100000);
    Put(source_ + "/data.bin", "\n\n", 100037);
    SynchronizeProfile profile = Profile(0, false, source_, remote_, "Work/vsftpd");
    profile.transferToTemporary = false;
    profile.transferType = 2;
    VUnknownPointer<CompareOperation> op = Compare(profile);
    ASSERT_EQ(sink_->result, 0u) << sink_->log;
    std::vector<Queued> queued = Decide(op);
    EXPECT_EQ(Names(queued), (Texts{"upload data.bin", "upload notes.txt"}));
    Execute(op, queued);
    op->Detach();
    EXPECT_EQ(twtest::ReadFileContents(remote_ + "/notes.txt"), "one\r\ntwo\r\n");
    EXPECT_EQ(twtest::ReadFileContents(remote_ + "/data.bin"), "\n\n");
    GiveSourceTimes(remote_, {"notes.txt", "data.bin"});

    op = Compare(profile);
    ASSERT_EQ(sink_->result, 0u) << sink_->log;
    EXPECT_EQ(Names(Decide(op)), Texts{}) << sink_->log;
    ComparisonItem* root = op->GetCache().GetComparison(0)->GetRoot();
    const struct {
        const char* name;
        int32_t type;
        uint64_t size;
    } kFiles[] = {{"notes.txt", 1, 10}, {"data.bin", 2, 2}};
    for (const auto& file : kFiles) {
        ComparisonItem* item = root->FindChild(file.name, 1);
        ASSERT_TRUE(item) << file.name;
        EXPECT_EQ(item->transferType, file.type) << file.name;
        EXPECT_EQ(item->sourceSize, file.size) << file.name;
        EXPECT_EQ(item->targetSize, file.size) << file.name;
    }
    op->Detach();
}

TEST_F(FtpCompareTest, FilesListedWithTheirDayOnlyAreNotSentAgain)
{
    ExpectOldFilesNotSentAgain(remote_, "Work/vsftpd");
}

TEST_F(FtpCompareTest, CancelDuringAListingClosesBothSidesWithoutACompletion)
{
    Put(source_ + "/a.txt", "alpha");
    bool listing = false;
    sink_ = std::make_unique<RunSink>();
    VUnknownPointer<CompareOperation> op(
        CompareOperation::Create(Profile(2, false, source_, remote_, "Work/vsftpd"), 0, sink_.get()));
    ASSERT_TRUE(op);
    // The server stops as the listing is asked, so that it is still going
    // when the cancel comes, however fast a small folder lists.
    std::unique_ptr<twtest::StoppedProcesses> stopped;
    sink_->onStatus = [&](const char* text) {
        if (strcmp(text, "Reading remote site directory...") != 0 || listing)
            return;
        listing = true;
        stopped = std::make_unique<twtest::StoppedProcesses>(peer_.SessionProcesses());
    };
    // Let go of before what it holds, also when the test ends early.
    twtest::AtScopeEnd unhook([&] { sink_->onStatus = nullptr; });
    op->Start();
    ASSERT_TRUE(twtest::PumpUntil([&] { return listing; }, 20000)) << sink_->log;
    EXPECT_FALSE(op->Cancel());
    EXPECT_TRUE(twtest::PumpUntil([&] { return op->IsIdle(); }, 20000)) << "both sides closed\n" << sink_->log;
    stopped.reset();
    twtest::UntilQueuedRan();
    EXPECT_EQ(sink_->completions, 0);
    EXPECT_EQ(op->GetResult(), kEngineCancelled);
    EXPECT_TRUE(op->IsIdle());
    op->Detach();
    op = VUnknownPointer<CompareOperation>();
    for (uint32_t id = 1; id < 64; ++id)
        EXPECT_EQ(GetSessionCache()->GetConnectionCount(id), 0) << id;
}

}  // namespace
