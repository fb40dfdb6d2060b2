/*
 * These tests build small comparison trees in memory and check what is concluded from them:
 * compare flags, the synchronize action, whether it is enabled, and the status text. Entry makes
 * the attributes of one side, and AddChild joins snapshot, source and target, in that order, into
 * an item under the root. A null pointer stands for an absent entry, and modification times are
 * what tells the sides apart. Time precision is set on the comparison before flags are read, since
 * it decides which times count as equal. One test also works on real files, where a conflicted
 * local copy is moved aside.
 */
#include "engine/synchronize/synchronize_decisions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>

#include "engine/synchronize/compare_operation.h"
#include "engine/synchronize/comparison_cache.h"
#include "foundation/time/time_functions.h"
#include "support/case_names.h"
#include "support/temp_dir.h"
#include "../engine_test_app.h"

namespace {

// The three times lie an hour apart, far more than the second or minute precision used here, so
// their order is never in doubt. None is zero, which the case table reserves for an absent entry.
const uint64_t kBase = kFileTimeUnixEpoch + 1700000000ull * kFileTimeTicksPerSecond;
const uint64_t kLater = kBase + 3600 * kFileTimeTicksPerSecond;
const uint64_t kLatest = kLater + 3600 * kFileTimeTicksPerSecond;

// Files get the parent "/data" whichever side they are used for; tests that depend on the real
// location set the parent path again afterwards.
VUnknownPointer<FileAttributes> Entry(const char* name, uint64_t time, uint64_t size, bool folder = false)
{
    VUnknownPointer<FileAttributes> entry(new FileAttributes);
    entry->SetName(name);
    entry->SetParentPath(folder ? "/" : "/data", -1);
    entry->SetModificationTime(time);
    entry->SetSize(size);
    entry->SetAttributeBits(folder ? FileAttributes::kFolder : FileAttributes::kRegularFile);
    entry->SetMode(folder ? S_IFDIR : S_IFREG);
    return entry;
}

// One case: the entry on each side and in the snapshot (0: absent).
struct DecisionCase {
    std::string name;
    // As the rows show, 0 makes the target follow the source, 1 makes the source follow the
    // target, 2 copies both ways without deleting, and 3 copies both ways and carries deletions
    // over.
    uint32_t type;
    // For types 0 and 1 this enables the actions that would discard something on the receiving
    // side. A file new on the target gets action 6 either way with type 0, but disabled without
    // the flag and enabled with it.
    bool masterOverwrites;
    // The change macros fill these three fields at once, so their order must match the order of
    // values in the macros.
    uint64_t source, target, snapshot;
    // In the table, 1 is a conflict, 2 equal, 3 a copy to the target, 4 a copy to the source, 5 a
    // deletion on the source and 6 a deletion on the target.
    uint32_t action;
    bool enabled;
    const char* status;
};

void PrintTo(const DecisionCase& c, std::ostream* out)
{
    *out << c.name;
}

// The changes each table row stands for, as times of the three entries.
#define NEW_ON_SOURCE kLater, 0, 0
#define NEW_ON_TARGET 0, kLater, 0
#define CHANGED_ON_SOURCE kLatest, kBase, kBase
#define CHANGED_ON_TARGET kBase, kLatest, kBase
#define DELETED_ON_SOURCE 0, kBase, kBase
#define DELETED_ON_TARGET kBase, 0, kBase
#define UNCHANGED kBase, kBase, kBase
#define CHANGED_ON_BOTH kLater, kLatest, kBase

// The snapshot time tells a deletion from a new file. With DELETED_ON_SOURCE the target still has
// the snapshot's time, so type 3 deletes it there (6), while type 2 copies it back (4). With times
// on both sides but no snapshot, or with both differing from it, type 3 cannot pick a side and
// reports a conflict, which is not enabled.
const DecisionCase kCases[] = {
    {"UploadOnly/new_on_source", 0, false, NEW_ON_SOURCE, 3, true, "Ready for transfer"},
    {"UploadOnly/new_on_target", 0, false, NEW_ON_TARGET, 6, false, "Ready for delete"},
    {"UploadOnly/changed_on_source", 0, false, CHANGED_ON_SOURCE, 3, true, "Ready for transfer"},
    {"UploadOnly/changed_on_target", 0, false, CHANGED_ON_TARGET, 3, false, "Ready for overwrite"},
    {"UploadOnly/deleted_on_source", 0, false, DELETED_ON_SOURCE, 6, false, "Ready for delete"},
    {"UploadOnly/deleted_on_target", 0, false, DELETED_ON_TARGET, 3, true, "Ready for transfer"},
    {"UploadOnly/unchanged", 0, false, UNCHANGED, 2, false, ""},
    {"MirrorLocal/new_on_target", 0, true, NEW_ON_TARGET, 6, true, "Ready for delete"},
    {"MirrorLocal/changed_on_target", 0, true, CHANGED_ON_TARGET, 3, true, "Ready for overwrite"},
    {"MirrorLocal/deleted_on_source", 0, true, DELETED_ON_SOURCE, 6, true, "Ready for delete"},
    {"MirrorLocal/unchanged", 0, true, UNCHANGED, 2, false, ""},
    {"DownloadOnly/new_on_source", 1, false, NEW_ON_SOURCE, 5, false, "Ready for delete"},
    {"DownloadOnly/new_on_target", 1, false, NEW_ON_TARGET, 4, true, "Ready for transfer"},
    {"DownloadOnly/changed_on_source", 1, false, CHANGED_ON_SOURCE, 4, false, "Ready for overwrite"},
    {"DownloadOnly/changed_on_target", 1, false, CHANGED_ON_TARGET, 4, true, "Ready for transfer"},
    {"DownloadOnly/deleted_on_source", 1, false, DELETED_ON_SOURCE, 4, true, "Ready for transfer"},
    {"DownloadOnly/deleted_on_target", 1, false, DELETED_ON_TARGET, 5, false, "Ready for delete"},
    {"DownloadOnly/unchanged", 1, false, UNCHANGED, 2, false, ""},
    {"MirrorRemote/new_on_source", 1, true, NEW_ON_SOURCE, 5, true, "Ready for delete"},
    {"MirrorRemote/changed_on_source", 1, true, CHANGED_ON_SOURCE, 4, true, "Ready for overwrite"},
    {"MirrorRemote/deleted_on_target", 1, true, DELETED_ON_TARGET, 5, true, "Ready for delete"},
    {"Union/new_on_source", 2, false, NEW_ON_SOURCE, 3, true, "Ready for transfer"},
    {"Union/new_on_target", 2, false, NEW_ON_TARGET, 4, true, "Ready for transfer"},
    {"Union/changed_on_source", 2, false, CHANGED_ON_SOURCE, 3, true, "Ready for transfer"},
    {"Union/changed_on_target", 2, false, CHANGED_ON_TARGET, 4, true, "Ready for transfer"},
    {"Union/deleted_on_source", 2, false, DELETED_ON_SOURCE, 4, true, "Ready for transfer"},
    {"Union/deleted_on_target", 2, false, DELETED_ON_TARGET, 3, true, "Ready for transfer"},
    {"Union/unchanged", 2, false, UNCHANGED, 2, false, ""},
    {"UnionMasterOverwrites/new_on_target", 2, true, NEW_ON_TARGET, 4, true, "Ready for transfer"},
    {"MasterBoth/new_on_source", 3, true, NEW_ON_SOURCE, 3, true, "Ready for transfer"},
    {"MasterBoth/new_on_target", 3, true, NEW_ON_TARGET, 4, true, "Ready for transfer"},
    {"MasterBoth/changed_on_source", 3, true, CHANGED_ON_SOURCE, 3, true, "Ready for transfer"},
    {"MasterBoth/changed_on_target", 3, true, CHANGED_ON_TARGET, 4, true, "Ready for transfer"},
    {"MasterBoth/deleted_on_source", 3, true, DELETED_ON_SOURCE, 6, true, "Ready for delete"},
    {"MasterBoth/deleted_on_target", 3, true, DELETED_ON_TARGET, 5, true, "Ready for delete"},
    {"MasterBoth/unchanged", 3, true, UNCHANGED, 2, false, ""},
    {"MasterBoth/changed_on_both", 3, true, CHANGED_ON_BOTH, 1, false, "Conflicted"},
    {"MasterBoth/both_new_without_snapshot", 3, true, kLater, kLatest, 0, 1, false, "Conflicted"},
};

class SynchronizeDecisionTest : public ::testing::TestWithParam<DecisionCase> {
protected:
    void SetUp() override
    {
        // Set before Create runs, so the folder is already in place while the comparison is being
        // made.
        scope_.App().configurationFolder = dir_.path();
        VReportMessageParams errors(0);
        comparison_.reset(Comparison::Create(0, 0, GetParam().type, GetParam().masterOverwrites, 0, 0, 0, "/data",
                                             "/copy", "decisions", &errors));
        ASSERT_TRUE(comparison_) << errors.GetText();
        ComparisonItem* root = comparison_->GetRoot();
        root->SetSourceAttributes(Entry("data", kBase, 0, true));
        root->SetTargetAttributes(Entry("copy", kBase, 0, true));
    }

    twtest::EngineAppScope scope_;
    twtest::TempDir dir_{"decisions"};
    // Declared last, so it is destroyed first, while the engine scope and the temporary folder
    // still exist.
    std::unique_ptr<Comparison> comparison_;
};

TEST_P(SynchronizeDecisionTest, ActionAndStateText)
{
    const DecisionCase& c = GetParam();
    // Time 0 becomes a null pointer, an absent entry. The size is 10 on all sides, so only times
    // can lead to a decision.
    auto side = [](uint64_t time) { return time ? Entry("report.txt", time, 10) : VUnknownPointer<FileAttributes>(); };
    // The snapshot goes first here, whereas the case lists it last; swapping them would turn
    // deletions into new files.
    ComparisonItem* item = comparison_->GetRoot()->AddChild(side(c.snapshot), side(c.source), side(c.target));
    // Starts as false, so the cases that expect true prove that the call sets it.
    bool enabled = false;
    int overwrite = 0;
    EXPECT_EQ(GetSynchronizeAction(item, 63, -1, enabled, overwrite), c.action);
    EXPECT_EQ(enabled, c.enabled);
    VString status, detail;
    // The text is worked out from the item alone, without the action found above, so this checks
    // that both agree on the same case.
    GetStateText(item, kStateCompared, status, &detail);
    EXPECT_STREQ(status.GetString(), c.status);
    EXPECT_STREQ(detail.GetString(), c.enabled ? "Synchronize=yes" : "Synchronize=no");
}

INSTANTIATE_TEST_SUITE_P(Cases, SynchronizeDecisionTest, ::testing::ValuesIn(kCases), twtest::NameOfCase());

// A comparison of /data with /copy, both roots present.
template <class Base>
class ComparisonFixture : public Base {
protected:
    void SetUp() override
    {
        VReportMessageParams errors(0);
        comparison_.reset(Comparison::Create(0, 0, 2, false, 0, 0, 0, "/data", "/copy", "", &errors));
        ASSERT_TRUE(comparison_);
        root_ = comparison_->GetRoot();
        root_->SetSourceAttributes(Entry("data", kBase, 0, true));
        root_->SetTargetAttributes(Entry("copy", kBase, 0, true));
    }
    std::unique_ptr<Comparison> comparison_;
    // A plain pointer taken from comparison_, which has to outlive its use; nothing here deletes
    // it.
    ComparisonItem* root_ = nullptr;
};

using ComparisonItemTest = ComparisonFixture<::testing::Test>;

TEST_F(ComparisonItemTest, SizesAndSubSecondTimesNeverDecide)
{
    // The times are 0.0001 and 0.9 seconds into the same second, so at the default precision they
    // are equal. The sizes 10 and 20 only add the "smaller" flag to the equal one, and the action
    // stays kActionEqual.
    VUnknownPointer<FileAttributes> a = Entry("a", kBase + 1000, 10), b = Entry("a", kBase + 9000000, 20);
    ComparisonItem* item = root_->AddChild(nullptr, a, b);
    EXPECT_EQ(GetCompareFlags(item), kCompareEqual | kCompareSourceSmaller);
    bool enabled = true;
    int overwrite = 0;
    EXPECT_EQ(GetSynchronizeAction(item, 63, -1, enabled, overwrite), kActionEqual);
    VString text;
    GetCompareFlagsText(GetCompareFlags(item), text);
    EXPECT_STREQ(text.GetString(), "Identical times, Source is smaller");
}

TEST_F(ComparisonItemTest, MinutePrecisionSidesCompareEqualWithinTheMinute)
{
    comparison_->SetTimePrecision(60);
    // Cuts kBase down to a whole minute. Without this, adding 37 seconds could run into the next
    // minute and the two sides would differ.
    uint64_t minute = kBase - kBase % (60 * kFileTimeTicksPerSecond);
    ComparisonItem* item = root_->AddChild(nullptr, Entry("a", minute + 37 * kFileTimeTicksPerSecond, 5),
                                           Entry("a", minute, 5));
    EXPECT_EQ(GetCompareFlags(item), kCompareEqual);
}

// A local file (times with seconds) against the same file listed by a
// remote side of the protocol, whose listing starts the minute at "minute".
struct PrecisionCase {
    std::string name;
    const char* protocol;
    // Offset from the start of the listed minute: 0 to 59 stays inside it, 60 is the next minute
    // and -1 the last second of the one before.
    int localSeconds;
    uint32_t flags;
};

void PrintTo(const PrecisionCase& c, std::ostream* out)
{
    *out << c.name;
}

// The SCP and FTP rows ignore seconds within the minute, while for SFTP a single second makes the
// source newer. The "scp" row shows that the protocol name is matched regardless of case.
const PrecisionCase kPrecisionCases[] = {
    {"scp/same_minute", "SCP", 59, kCompareEqual},
    {"scp/lower_case_name", "scp", 1, kCompareEqual},
    {"scp/next_minute", "SCP", 60, kCompareSourceNewer},
    {"scp/minute_before", "SCP", -1, kCompareTargetNewer},
    {"ftp/same_minute", "FTP", 30, kCompareEqual},
    {"sftp/seconds_count", "SFTP", 1, kCompareSourceNewer},
    {"sftp/same_second", "SFTP", 0, kCompareEqual},
};

class ListedTimePrecisionTest : public ComparisonFixture<::testing::TestWithParam<PrecisionCase>> {};

TEST_P(ListedTimePrecisionTest, RemoteTimesCompareAtTheirListingPrecision)
{
    const PrecisionCase& c = GetParam();
    comparison_->SetTimePrecision(ListedTimePrecision(c.protocol));
    uint64_t minute = kBase - kBase % (60 * kFileTimeTicksPerSecond);
    // Signed arithmetic lets the offset be negative: -1 gives minus one second in ticks, and
    // adding that to the unsigned minute wraps round to the second before it.
    uint64_t local = minute + int64_t(c.localSeconds) * int64_t(kFileTimeTicksPerSecond);
    ComparisonItem* item = root_->AddChild(nullptr, Entry("a", local, 5), Entry("a", minute, 5));
    EXPECT_EQ(GetCompareFlags(item), c.flags);
}

INSTANTIATE_TEST_SUITE_P(Protocols, ListedTimePrecisionTest, ::testing::ValuesIn(kPrecisionCases),
                         twtest::NameOfCase());

// A listing that gave only the day stands for the whole of it: an exact
// time on the other side within that day is the same, a time outside it
// older or newer. The day starts where the parser put it (here a zone two
// hours east of UTC, so not at a UTC midnight).
class DateOnlyTimes : public ComparisonFixture<::testing::Test> {};

TEST_F(DateOnlyTimes, CompareAtTheDayOfTheListing)
{
    const uint64_t hour = 3600 * kFileTimeTicksPerSecond;
    const uint64_t day = 24 * hour;
    const uint64_t utcMidnight = kBase - kBase % day;
    // Cutting both times to UTC days would fail here. The listed day starts at 22:00 UTC, so 18:05
    // hours after its start is 16:05 on the next UTC day, yet it has to compare equal.
    const uint64_t listedDay = utcMidnight - 2 * hour;
    struct {
        const char* name;
        int64_t sourceFromDayStart;   // ticks after the listed day's start
        bool sourceDateOnly;
        uint32_t flags;
    } cases[] = {
        {"same_day_evening", int64_t(18 * hour + 5 * 60 * kFileTimeTicksPerSecond), false, kCompareEqual},
        {"day_start", 0, false, kCompareEqual},
        {"last_second", int64_t(day - kFileTimeTicksPerSecond), false, kCompareEqual},
        {"next_day", int64_t(day), false, kCompareSourceNewer},
        {"day_before", -int64_t(kFileTimeTicksPerSecond), false, kCompareTargetNewer},
        {"both_listed_same_day", 0, true, kCompareEqual},
        {"both_listed_next_day", int64_t(day), true, kCompareSourceNewer},
    };
    // SCP times compare by the minute, so the equal results hours apart come from the date-only
    // mark and not from this setting.
    comparison_->SetTimePrecision(ListedTimePrecision("SCP"));
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs with the date-only entry as target and then as source, so the rule cannot
        // depend on the side.
        for (bool swapped : {false, true}) {
            // All items hang under the same root, so each one gets a name of its own.
            std::string name = std::string(c.name) + (swapped ? "_swapped" : "");
            VUnknownPointer<FileAttributes> exact =
                Entry(name.c_str(), uint64_t(int64_t(listedDay) + c.sourceFromDayStart), 5);
            // True in the two "both_listed" cases, where neither side has an exact time and whole
            // days are compared with each other.
            exact->SetDateOnly(c.sourceDateOnly);
            VUnknownPointer<FileAttributes> listed = Entry(name.c_str(), listedDay, 5);
            listed->SetDateOnly(true);
            uint32_t flags = c.flags;
            // Exchanging the sides turns "source newer" into "target newer" and the reverse; equal
            // stays as it is.
            if (swapped && flags != kCompareEqual)
                flags = flags == kCompareSourceNewer ? kCompareTargetNewer : kCompareSourceNewer;
            ComparisonItem* item = swapped ? root_->AddChild(nullptr, listed, exact)
                                           : root_->AddChild(nullptr, exact, listed);
            EXPECT_EQ(GetCompareFlags(item), flags) << name;
        }
    }
}

// Resolving a conflict sets the local copy aside into ".blrd" beside it.
// Between two servers there is no local copy: a file that happens to have
// the source's path on this machine stays where it is.
TEST(ConflictedFiles, OnlyALocalCopyIsSetAside)
{
    twtest::TempDir dir("conflict");
    struct {
        const char* name;
        // Session 0 marks the side on this machine, so the first two cases have one local side and
        // the last has none.
        uint32_t sourceSession;
        uint32_t targetSession;
        bool moved;
        uint32_t code;
    } cases[] = {
        {"LocalTarget", 5, 0, true, 0x613D007D},
        {"LocalSource", 0, 6, true, 0x613D007D},
        {"TwoServers", 5, 6, false, 0xE13D003F},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again in each round, because a successful move takes the file away.
        dir.Write("a.txt", "mine");
        VReportMessageParams errors(0);
        std::unique_ptr<Comparison> comparison(Comparison::Create(c.sourceSession, c.targetSession, 2, false, 0, 0,
                                                                  0, dir.path().c_str(), dir.path().c_str(), "",
                                                                  &errors));
        ASSERT_TRUE(comparison);
        VUnknownPointer<FileAttributes> source = Entry("a.txt", kBase, 4), target = Entry("a.txt", kLater, 4);
        // Both sides point at the temporary folder, so the real file lies at the path of whichever
        // side is local. With two servers it still matches the source's path, which is the
        // coincidence that must not lead to a move.
        source->SetParentPath(dir.path().c_str(), -1);
        target->SetParentPath(dir.path().c_str(), -1);
        ComparisonItem* item = comparison->GetRoot()->AddChild(nullptr, source, target);
        VReportMessageParams message(0);
        EXPECT_EQ(item->MoveConflictedFile(&message), c.moved);
        EXPECT_EQ(message.GetCode(), c.code) << message.GetText();
        struct stat st;
        // A zero result from stat means the file exists. It has to be in exactly one of the two
        // places: moved away from the original path, or still there and not in ".blrd".
        EXPECT_EQ(stat(dir.File("a.txt").c_str(), &st) == 0, !c.moved);
        EXPECT_EQ(stat(dir.File(".blrd/a.txt").c_str(), &st) == 0, c.moved);
        // Clears the moved file before the next round, where a leftover would look like a move. In
        // the two-server case there is nothing to remove and the failure is ignored. The folder
        // goes after the loop, since rmdir removes only empty ones.
        unlink(dir.File(".blrd/a.txt").c_str());
    }
    rmdir(dir.File(".blrd").c_str());
}

// Item paths are relative to the root, which is "." itself, so "/data/sub/Readme" becomes
// "./sub/Readme". FindByPath takes the same path with a leading slash and no root. A folder sorts
// before what it contains, hence -1.
TEST_F(ComparisonItemTest, NamesAndPathsOfItems)
{
    ComparisonItem* folder = root_->AddChild(nullptr, Entry("sub", kBase, 0, true), nullptr);
    VUnknownPointer<FileAttributes> file = Entry("Readme", kBase, 1);
    file->SetParentPath("/data/sub", -1);
    ComparisonItem* item = folder->AddChild(nullptr, file, nullptr);
    VString path;
    ASSERT_TRUE(GetItemPath(item, path));
    EXPECT_STREQ(path.GetString(), "./sub/Readme");
    ASSERT_TRUE(GetItemPath(root_, path));
    EXPECT_STREQ(path.GetString(), ".");
    EXPECT_EQ(root_->FindByPath(0, "/sub/Readme", 0, nullptr), item);
    EXPECT_EQ(folder->FindChild("README", 0), nullptr) << "the local side is case-sensitive";
    EXPECT_EQ(CompareItemPaths(folder, item), -1);
    EXPECT_EQ(GetItemKind(item), 2);
    EXPECT_EQ(GetItemKind(folder), 1);
}

// The results are 1 for an item with no snapshot, 2 for one known only from the snapshot, and 0
// for one present on both sides with both states set to 0. The kept item must still have its
// source attributes afterwards.
TEST_F(ComparisonItemTest, EndRescanTellsNewGoneAndKept)
{
    ComparisonItem* fresh = root_->AddChild(nullptr, Entry("new", kBase, 1), nullptr);
    bool changed = false;
    EXPECT_EQ(fresh->EndRescan(0, changed), 1);
    ComparisonItem* gone = root_->AddChild(Entry("gone", kBase, 1), nullptr, nullptr);
    EXPECT_EQ(gone->EndRescan(0, changed), 2);
    ComparisonItem* kept = root_->AddChild(nullptr, Entry("kept", kBase, 1), Entry("kept", kBase, 1));
    kept->SetSourceState(0);
    kept->SetTargetState(0);
    EXPECT_EQ(kept->EndRescan(0, changed), 0);
    EXPECT_NE(kept->GetSourceAttributes(), nullptr);
}

// One unchanged item gives six different texts, so for these states the wording follows the state
// passed in and not the comparison of the two sides. The detail text is optional, and nullptr
// leaves it out.
TEST_F(ComparisonItemTest, StatesOfQueuedAndFinishedItems)
{
    ComparisonItem* item = root_->AddChild(nullptr, Entry("a", kLater, 1), Entry("a", kBase, 1));
    struct Row {
        int32_t state;
        const char* text;
    } rows[] = {{kStateQueuedToTarget, "Queued for transfer"}, {kStateDoneToSource, "Transferred"},
                {kStateQueuedDelete, "Queued for delete"},     {kStateDeleted, "Deleted"},
                {kStateCancelled, "Transfer canceled"},        {kStateDeleteFailed, "Delete failed"}};
    for (const Row& row : rows) {
        VString status;
        GetStateText(item, row.state, status, nullptr);
        EXPECT_STREQ(status.GetString(), row.text) << row.state;
    }
}

}  // namespace
