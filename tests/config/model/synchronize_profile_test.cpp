/*
 * Checks synchronization profiles from three sides: how the session database stores them as INI
 * files, how a profile tracks changes and fills gaps, and how it translates between a stored task
 * and a simple direction. One two-task profile serves as the common sample for saving, comparing
 * and modifying. Reading damaged or partial files is covered along with names that must not reach
 * the file system. The last test stores a profile inside the global configuration instead.
 */
#include "config/model/synchronize_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/session_database.h"
#include "config_folder.h"

using twtest::ConfigFolder;

namespace {

// The sample differs from the values a profile has when nothing was read: automatic transfer is on
// and the temporary file is off. A load that skipped one of these would therefore not compare
// equal.
SynchronizeProfile TwoTaskProfile()
{
    SynchronizeProfile profile;
    profile.name = "site";
    // The two halves differ, so swapping the low and the high part would show.
    profile.lastSyncTime = FILETIME{0x11223344u, 0x01D5AABBu};
    SynchronizeTask first;
    first.name = "Pages";
    first.type = kSyncBothWaysMasterWins;
    first.masterOverwrites = true;
    // A source is session, path and recurse. An empty session marks the local side. The second
    // entry has recurse off so that both values are stored.
    first.sources = {{"", "/home/u/site", true}, {"", "/home/u/extra", false}};
    first.targets = {{"Work/web", "/var/www"}, {"Work/mirror", "/srv/www"}};
    SynchronizeTask second;
    second.name = "Logs";
    second.type = kSyncTargetsToSources;
    second.sources = {{"", "/home/u/logs", true}};
    second.targets = {{"Work/web", "/var/log"}};
    profile.tasks = {first, second};
    profile.filter = "No temp";
    profile.autoTransfer = true;
    profile.transferToTemporary = false;
    return profile;
}

TEST(SynchronizeProfileStore, SaveThenLoadGivesAnEqualProfileAndTheSameFile)
{
    ConfigFolder folder;
    SynchronizeConfig config("site");
    config.profile.Assign(TwoTaskProfile());
    EXPECT_EQ(kSyncStatusOk, SessionDatabase(folder.Open()).SaveSynchronizeProfile(config));
    // Kept for the end of the test, where saving the loaded profile has to reproduce this text
    // exactly.
    std::string first = folder.Read("SynchronizeDB/site.ini");

    // Pins the stored form: zero-based indexes in the value names and numbers as eight hex digits.
    // The both-ways type of Pages is 3, the targets-to-sources type of Logs is 1.
    for (const char* value :
         {"\"Last Sync Time V2\"", "\"Task[0].Name\"=Pages", "\"Task[0].Type\"=00000003",
          "\"Task[0].MasterOverwrites\"=00000001", "\"Task[0].Source[1].Path\"=/home/u/extra",
          "\"Task[0].Source[1].Recurse\"=00000000", "\"Task[0].Target[1].Session\"=Work/mirror",
          "\"Task[1].Type\"=00000001", "\"Filter\"=No temp", "\"Automatically Transfer Files\"=00000001",
          "\"Transfer To Temporary File\"=00000000"})
        EXPECT_NE(first.find(value), std::string::npos) << value << "\n" << first;

    SessionDatabase database(folder.Open());
    VUnknownPointer<SynchronizeConfig> back(database.LoadSynchronizeProfile("site"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->profile == TwoTaskProfile());
    // Loading sets the baseline for later comparisons, so a profile fresh from the file has no
    // changes.
    EXPECT_FALSE(back->IsModified());
    EXPECT_EQ(kSyncStatusOk, database.SaveSynchronizeProfile(*back));
    EXPECT_EQ(first, folder.Read("SynchronizeDB/site.ini"));
}

// The old file holds a sixth task and an unrelated value. Both must vanish, so saving clears the
// key first rather than writing over single values.
TEST(SynchronizeProfileStore, SaveReplacesEveryValueOfTheKey)
{
    ConfigFolder folder;
    folder.Put("SynchronizeDB/site.ini", "S:\"Task[5].Name\"=stale\nS:\"Other\"=x\n");
    SynchronizeConfig config("site");
    config.profile.Assign(TwoTaskProfile());
    EXPECT_EQ(kSyncStatusOk, SessionDatabase(folder.Open()).SaveSynchronizeProfile(config));
    std::string file = folder.Read("SynchronizeDB/site.ini");
    EXPECT_EQ(file.find("stale"), std::string::npos) << file;
    EXPECT_EQ(file.find("Other"), std::string::npos) << file;
}

// A task is looked for by its ".Type" value. If that is absent the list simply ends; if it is
// present but the task lacks a part, reading stops altogether and the values after the tasks keep
// their defaults.
TEST(SynchronizeProfileStore, ReadingStopsWhereATaskIsIncomplete)
{
    ConfigFolder folder;
    // Task 1 has no ".Type": only task 0 is read, then the values after the tasks.
    folder.Put("SynchronizeDB/a.ini",
               "S:\"Task[0].Name\"=one\nD:\"Task[0].Type\"=00000000\nS:\"Task[0].Source[0].Path\"=/l\n"
               "S:\"Task[0].Target[0].Path\"=/r\nS:\"Task[1].Name\"=two\nS:\"Task[1].Source[0].Path\"=/x\n"
               "S:\"Task[1].Target[0].Path\"=/y\nS:\"Filter\"=f\n");
    // Task 1 has no target: the reading ends before "Filter".
    folder.Put("SynchronizeDB/b.ini",
               "S:\"Task[0].Name\"=one\nD:\"Task[0].Type\"=00000000\nS:\"Task[0].Source[0].Path\"=/l\n"
               "S:\"Task[0].Target[0].Path\"=/r\nS:\"Task[1].Name\"=two\nD:\"Task[1].Type\"=00000001\n"
               "S:\"Task[1].Source[0].Path\"=/x\nS:\"Filter\"=f\nD:\"Automatically Transfer Files\"=00000001\n");
    // Only the older raw time.
    folder.Put("SynchronizeDB/c.ini",
               "S:\"Task[0].Name\"=one\nD:\"Task[0].Type\"=00000002\nS:\"Task[0].Source[0].Path\"=/l\n"
               "S:\"Task[0].Target[0].Path\"=/r\nB:\"Last Sync Time\"=00000008\n 01 02 03 04 05 06 07 08\n");
    // A name alone does not make a profile: without "Task[0].Type" the load below answers not
    // found, just as for a file that does not exist.
    folder.Put("SynchronizeDB/untyped.ini", "S:\"Task[0].Name\"=one\n");
    SessionDatabase database(folder.Open());

    VUnknownPointer<SynchronizeConfig> a(database.LoadSynchronizeProfile("a"));
    ASSERT_TRUE(a);
    // Task 1 of this file has name, source and target but no type, so it is dropped. The filter is
    // still read and the profile counts as complete.
    ASSERT_EQ(1u, a->profile.tasks.size());
    EXPECT_STREQ(a->profile.filter.GetString(), "f");
    EXPECT_TRUE(a->IsComplete());

    VUnknownPointer<SynchronizeConfig> b(database.LoadSynchronizeProfile("b"));
    ASSERT_TRUE(b);
    EXPECT_EQ(1u, b->profile.tasks.size());
    // Here the type of task 1 exists and its target does not. Task 0 survives, but the filter and
    // the automatic transfer stay at their defaults although the file holds both.
    EXPECT_FALSE(b->IsComplete());
    EXPECT_TRUE(b->profile.filter.IsEmpty());
    EXPECT_FALSE(b->profile.autoTransfer);

    VUnknownPointer<SynchronizeConfig> c(database.LoadSynchronizeProfile("c"));
    ASSERT_TRUE(c);
    // The eight raw bytes are two little-endian halves, low part first: 01 02 03 04 gives
    // 0x04030201 and 05 06 07 08 gives 0x08070605.
    EXPECT_EQ(0x04030201u, c->profile.lastSyncTime.dwLowDateTime);
    EXPECT_EQ(0x08070605u, c->profile.lastSyncTime.dwHighDateTime);
    // The file has no such value, so this is the default: on.
    EXPECT_TRUE(c->profile.transferToTemporary);

    SynchronizeStatus status = kSyncStatusOk;
    EXPECT_FALSE(VUnknownPointer<SynchronizeConfig>(database.LoadSynchronizeProfile("untyped", &status)));
    EXPECT_EQ(kSyncStatusNotFound, status);
    EXPECT_FALSE(VUnknownPointer<SynchronizeConfig>(database.LoadSynchronizeProfile("missing", &status)));
    EXPECT_EQ(kSyncStatusNotFound, status);
    EXPECT_TRUE(database.SynchronizeProfileExists("a"));
    EXPECT_FALSE(database.SynchronizeSessionExists("untyped"));
}

// Loading succeeds with no task and an incomplete profile. Saving that also succeeds, but the new
// file lacks the value by which a profile is recognized, so afterwards it no longer exists.
TEST(SynchronizeProfileStore, AProfileWhoseOnlyTaskEndsEarlySavesAsNone)
{
    ConfigFolder folder;
    folder.Put("SynchronizeDB/p.ini", twtest::FuzzRegressionInput("synchronize_profile", "older-time-only"));
    SessionDatabase database(folder.Open());
    VUnknownPointer<SynchronizeConfig> config(database.LoadSynchronizeProfile("p"));
    ASSERT_TRUE(config);
    EXPECT_FALSE(config->IsComplete());
    EXPECT_TRUE(config->profile.tasks.empty());
    EXPECT_EQ(kSyncStatusOk, database.SaveSynchronizeProfile(*config));
    EXPECT_FALSE(database.SynchronizeProfileExists("p")) << "no \"Task[0].Type\" is left to find";
}

TEST(SynchronizeProfileStore, ASaveTheFileCannotTakeIsAFailure)
{
    // Files the INI back end will not rewrite (it stopped reading them
    // early) keep their old content, which may even read as the same
    // profile.
    for (const char* name : {"unwritable-name", "bad-line-tail"}) {
        ConfigFolder folder;
        std::string input = twtest::FuzzRegressionInput("synchronize_profile", name);
        folder.Put("SynchronizeDB/p.ini", input);
        SessionDatabase database(folder.Open());
        VUnknownPointer<SynchronizeConfig> config(database.LoadSynchronizeProfile("p"));
        ASSERT_TRUE(config) << name;
        // The load works, so the failure can only be noticed while saving. Answering success would
        // be wrong, because the file still has its old text, as the next check shows.
        EXPECT_EQ(kSyncStatusWriteFailed, database.SaveSynchronizeProfile(*config)) << name;
        EXPECT_EQ(input, folder.Read("SynchronizeDB/p.ini")) << name;
    }
}

TEST(SynchronizeProfileStore, DeleteAnswersWhetherItRemovedAndKeyPaths)
{
    ConfigFolder folder;
    folder.Put("SynchronizeDB/a.ini", "S:\"Task[0].Name\"=one\n");
    SessionDatabase database(folder.Open());
    // The file has no type value and would not load, yet it can be deleted. The second call finds
    // nothing left to remove and answers false.
    EXPECT_TRUE(database.DeleteSynchronizeProfile("a"));
    EXPECT_FALSE(database.DeleteSynchronizeProfile("a"));
    // The empty name maps to the path of the whole SynchronizeDB key, as shown below. It has to be
    // refused, or one call would remove every profile.
    EXPECT_FALSE(database.DeleteSynchronizeProfile(""));
    EXPECT_STREQ(SessionDatabase::GetSynchronizeKeyPath("").GetString(), "SynchronizeDB");
    EXPECT_STREQ(SessionDatabase::GetSynchronizeKeyPath("x").GetString(), "SynchronizeDB/x");
}

// Covers empty and blank names, the dot names, both kinds of slash, line breaks and an embedded
// NUL. Saving and loading must each refuse them with the same status.
TEST(SynchronizeProfileStore, NamesThatCouldLeaveTheFolderAreRefused)
{
    ConfigFolder folder;
    folder.Put("SynchronizeDB/ok.ini", "S:\"Task[0].Name\"=one\n");
    SessionDatabase database(folder.Open());
    // The last entry passes its length explicitly, since a plain literal would end at the NUL and
    // become the valid name "a".
    for (VString name : {VString(""), VString("  "), VString("."), VString(".."), VString("a/b"),
                         VString("..\\up"), VString("a\rb"), VString("a\nb"), VString("a\0b", 3, kStringNormal)}) {
        SynchronizeConfig config(name.GetString());
        config.SetName(nullptr);
        // Assigned as a string object because the constructor's C string would cut "a\0b" down to
        // "a". Refusing that name shows that the full name in the profile is examined.
        config.profile.name = name;
        // Gives the profile a task, so the name is the one thing left to object to.
        config.profile.EnsureTask("/l");
        EXPECT_EQ(kSyncStatusNameRefused, database.SaveSynchronizeProfile(config)) << name.GetString();
        // For "a\0b" strlen gives 1 while the length is 3. Loading would see the legal name "a"
        // and answer something other than refused.
        if (strlen(name.GetString()) != size_t(name.GetLength()))
            continue;   // a C string cannot carry the NUL to the load
        SynchronizeStatus status = kSyncStatusOk;
        EXPECT_FALSE(VUnknownPointer<SynchronizeConfig>(database.LoadSynchronizeProfile(name.GetString(), &status)));
        EXPECT_EQ(kSyncStatusNameRefused, status) << name.GetString();
    }
    VStringArray names;
    database.GetSynchronizeProfileNames(names);
    // None of the refused saves left a file. The listing goes by files, so "ok" appears although
    // it has no type value.
    ASSERT_EQ(1, names.GetSize());
    EXPECT_STREQ(names[0].GetString(), "ok");
}

// A profile compares itself with the state it last had when read or written. Saving sets that
// state, and a copy carries it along.
TEST(SynchronizeProfile, ModifiedAfterAChangeOfAnyComparedField)
{
    ConfigFolder folder;
    SynchronizeConfig config("site");
    EXPECT_TRUE(config.IsModified());   // never read or written
    config.profile.Assign(TwoTaskProfile());
    SessionDatabase(folder.Open()).SaveSynchronizeProfile(config);
    EXPECT_FALSE(config.IsModified());

    // Lambdas without captures convert to plain function pointers, so one array holds all the
    // edits. Each has to assign something other than the sample's value; setting the filter to "No
    // temp", for example, would change nothing.
    void (*changes[])(SynchronizeProfile&) = {
        [](SynchronizeProfile& p) { p.tasks[0].name = "x"; },
        [](SynchronizeProfile& p) { p.tasks[1].type = 2; },
        [](SynchronizeProfile& p) { p.tasks[0].masterOverwrites = false; },
        [](SynchronizeProfile& p) { p.tasks[0].sources[1].recurse = true; },
        [](SynchronizeProfile& p) { p.tasks[0].targets[1].path = "/other"; },
        [](SynchronizeProfile& p) { p.tasks.pop_back(); },
        [](SynchronizeProfile& p) { p.filter = ""; },
        [](SynchronizeProfile& p) { p.autoTransfer = false; },
        [](SynchronizeProfile& p) { p.transferToTemporary = true; },
    };
    for (size_t i = 0; i < sizeof changes / sizeof changes[0]; ++i) {
        // A new copy for every edit keeps the changes apart; otherwise the first one would make
        // all later checks pass.
        SynchronizeProfile copy(config.profile);
        EXPECT_FALSE(copy.IsModified());
        changes[i](copy);
        EXPECT_TRUE(copy.IsModified()) << "change " << i;
    }
    // Command-line values are not stored and make no change.
    SynchronizeProfile copy(config.profile);
    // The transfer type is set on the profile but left out of the comparison, so it must not cause
    // a question about saving or a write.
    copy.transferType = kTransferBinary;
    EXPECT_FALSE(copy.IsModified());
}

// Only gaps are filled: a missing task, or the missing sources or targets of the first task. The
// path and the type passed in are used where something new is made and never overwrite what
// exists.
TEST(SynchronizeProfile, EnsureTaskFillsWhatIsMissing)
{
    SynchronizeProfile empty;
    empty.EnsureTask("/home/u", 1);
    ASSERT_EQ(1u, empty.tasks.size());
    // The generated name counts from one, while the stored index counts from zero.
    EXPECT_STREQ(empty.tasks[0].name.GetString(), "Task 1");
    EXPECT_EQ(1, empty.tasks[0].type);
    ASSERT_EQ(1u, empty.tasks[0].sources.size());
    EXPECT_STREQ(empty.tasks[0].sources[0].path.GetString(), "/home/u");
    EXPECT_TRUE(empty.tasks[0].sources[0].session.IsEmpty());
    EXPECT_TRUE(empty.tasks[0].sources[0].recurse);
    EXPECT_EQ(1u, empty.tasks[0].targets.size());

    SynchronizeProfile noSources = TwoTaskProfile();
    noSources.tasks[0].sources.clear();
    // With no arguments the added source has an empty path. The two targets and the type of the
    // task stay untouched.
    noSources.EnsureTask();
    ASSERT_EQ(1u, noSources.tasks[0].sources.size());
    EXPECT_TRUE(noSources.tasks[0].sources[0].path.IsEmpty());
    EXPECT_EQ(2u, noSources.tasks[0].targets.size());
    EXPECT_EQ(kSyncBothWaysMasterWins, noSources.tasks[0].type);

    SynchronizeProfile noTargets = TwoTaskProfile();
    noTargets.tasks[0].targets.clear();
    // The path belongs to a new source. This task already has two, so "/ignored" is used nowhere,
    // and the added target gets an empty path.
    noTargets.EnsureTask("/ignored", 0);
    ASSERT_EQ(1u, noTargets.tasks[0].targets.size());
    EXPECT_TRUE(noTargets.tasks[0].targets[0].path.IsEmpty());
    EXPECT_EQ(2u, noTargets.tasks[0].sources.size());
}

// Each row serves two checks. The direction is written by SetPaths and read back by GetPaths; the
// other columns describe a stored task and the direction it must be read as.
struct PathsCase {
    const char* name;
    int direction;
    bool remoteFirst;   // the source is the session side
    bool master;
    int32_t type;
    int expected;       // GetPaths' direction
};

void PrintTo(const PathsCase& c, std::ostream* os) { *os << c.name; }

class SynchronizePaths : public ::testing::TestWithParam<PathsCase> {};

TEST_P(SynchronizePaths, SetPathsThenGetPathsGivesTheSameValues)
{
    const PathsCase& c = GetParam();
    SynchronizeProfile profile;
    profile.EnsureTask();
    profile.SetPaths("/local", "Work/host", "/remote", false, c.direction);
    VString local, session, remote;
    // Starting values opposite to the expected results, so an output that GetPaths failed to set
    // would be noticed.
    bool recurse = true;
    int direction = -1;
    profile.GetPaths(local, session, remote, recurse, direction);
    EXPECT_STREQ(local.GetString(), "/local");
    EXPECT_STREQ(session.GetString(), "Work/host");
    EXPECT_STREQ(remote.GetString(), "/remote");
    EXPECT_FALSE(recurse);
    EXPECT_EQ(c.direction, direction);

    // A stored task with the session on the source side.
    SynchronizeProfile stored;
    stored.EnsureTask();
    SynchronizeTask& task = stored.tasks[0];
    task.type = c.type;
    task.masterOverwrites = c.master;
    // When the session side is the source, the same type means the reverse direction. The paths
    // must nevertheless come back as local and remote, not as source and target.
    if (c.remoteFirst) {
        task.sources[0] = {"Work/host", "/remote", true};
        task.targets[0] = {"", "/local"};
    } else {
        task.sources[0] = {"", "/local", true};
        task.targets[0] = {"Work/host", "/remote"};
    }
    stored.GetPaths(local, session, remote, recurse, direction);
    EXPECT_STREQ(local.GetString(), "/local");
    EXPECT_STREQ(session.GetString(), "Work/host");
    EXPECT_STREQ(remote.GetString(), "/remote");
    // The first half left this variable false, so true has to come from the stored task.
    EXPECT_TRUE(recurse);
    EXPECT_EQ(c.expected, direction);
}

// With the local side as source, type 0 is direction 0 and type 1 is direction 1; the master flag
// turns them into 3 and 4, and type 3 with master is 5. With the session side as source the pairs
// swap: type 0 becomes 1, or 4 with master, and type 1 becomes 0, or 3 with master.
INSTANTIATE_TEST_SUITE_P(
    Directions, SynchronizePaths,
    ::testing::Values(PathsCase{"upload", 0, false, false, 0, 0}, PathsCase{"download", 1, false, false, 1, 1},
                      PathsCase{"both", 2, false, false, 2, 2}, PathsCase{"mirror_local", 3, false, true, 0, 3},
                      PathsCase{"mirror_remote", 4, false, true, 1, 4}, PathsCase{"master", 5, false, true, 3, 5},
                      PathsCase{"remote_first_type0", 1, true, false, 0, 1},
                      PathsCase{"remote_first_type1", 0, true, false, 1, 0},
                      PathsCase{"remote_first_master_type0", 4, true, true, 0, 4},
                      PathsCase{"remote_first_master_type1", 3, true, true, 1, 3}),
    [](const ::testing::TestParamInfo<PathsCase>& info) { return std::string(info.param.name); });

TEST(SynchronizeProfile, DirectionNames)
{
    // The position in the array is the direction number that SetPaths and GetPaths use.
    const char* expected[] = {"Upload only",  "Download only", "Mirror both (union)",
                              "Mirror local", "Mirror remote", "Master both"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(expected[i], GetSynchronizeDirectionName(i));
    // Numbers on either side of the range 0 to 5 give null instead of a text, so a caller has to
    // check before printing.
    EXPECT_EQ(nullptr, GetSynchronizeDirectionName(6));
    EXPECT_EQ(nullptr, GetSynchronizeDirectionName(-1));
    SynchronizePrePopulateInfo info;
    EXPECT_TRUE(info.localPath.IsEmpty() && info.remotePath.IsEmpty() && info.sessionPath.IsEmpty());
}

// The profile is written below Global only when its set flag is on. Setting the profile alone does
// not turn the flag on, as the first block shows.
TEST(QuickSync, RoundTripsBelowGlobalOnlyWhenSet)
{
    ConfigFolder folder;
    {
        GlobalConfig global(&folder.Open(), kProductFileClient);
        global.SetQuickSync(TwoTaskProfile());
        ASSERT_TRUE(global.Save(&folder.Root(), true));
    }
    EXPECT_FALSE(folder.Open().SubKeyExists("Global/QuickSync"));
    {
        GlobalConfig global(&folder.Open(), kProductFileClient);
        global.SetQuickSync(TwoTaskProfile());
        // The one step that differs in what is set up: with the flag on, the same profile is
        // stored and can be read back.
        global.SetQuickSyncSet(true);
        ASSERT_TRUE(global.Save(&folder.Root()));
    }
    GlobalConfig back(&folder.Open(), kProductFileClient);
    SynchronizeProfile quick = back.GetQuickSync();
    SynchronizeProfile expected = TwoTaskProfile();
    // The comparison uses the name of the key, QuickSync, in place of the "site" that was set.
    expected.name = "QuickSync";
    EXPECT_TRUE(quick == expected);
}

}  // namespace
