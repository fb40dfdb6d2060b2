// The command line as the engine's command-line operations read it: the
// quick synchronize's profile for each direction, and the groups a copy
// hands over.
#include "portage/core/console_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_names.h"

namespace {

// Parse takes argv-style input, so a program name is put in the argv[0] position before the words
// under test. The vector is passed by value, so the insertion leaves the caller's list alone. The
// error message is dropped: a failing case shows only that the line was refused.
bool ParseLine(std::vector<const char*> words, TransferCommandLine& line)
{
    words.insert(words.begin(), "prtgcl");
    VReportMessageParams error;
    return line.Parse(int(words.size()), words.data(), error);
}

struct DirectionCase {
    const char* name;
    const char* word;
    int32_t type;
    bool masterOverwrites;
};
void PrintTo(const DirectionCase& c, std::ostream* os)
{
    *os << c.name;
}

// upload and mirror_local give the same type, as do download and mirror_remote, so
// masterOverwrites is what tells each pair apart. mirror_both has a type of its own and leaves the
// flag false.
const DirectionCase kDirections[] = {
    {"upload", "upload", kSyncSourcesToTargets, false},
    {"download", "download", kSyncTargetsToSources, false},
    {"mirror_both", "mirror-both", kSyncBothWays, false},
    {"mirror_local", "mirror-local", kSyncSourcesToTargets, true},
    {"mirror_remote", "mirror-remote", kSyncTargetsToSources, true},
};

class QuickSyncProfile : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(QuickSyncProfile, HoldsOneTaskWithThePathsAndTheDirection)
{
    const DirectionCase& c = GetParam();
    TransferCommandLine line;
    // The order of the words matters: local folder, session, remote folder, direction, then
    // options. "no-subdir" is what makes recurse false below.
    ASSERT_TRUE(ParseLine({"/QuickSync", "/home/u/site", "Work/host", "/var/www", c.word, "no-subdir"}, line));
    SynchronizeProfile profile;
    ASSERT_TRUE(BuildSynchronizeProfile(line, profile));
    ASSERT_EQ(profile.tasks.size(), 1u);
    const SynchronizeTask& task = profile.tasks[0];
    EXPECT_STREQ(task.name.GetString(), "Task 1");
    EXPECT_EQ(task.type, c.type);
    EXPECT_EQ(task.masterOverwrites, c.masterOverwrites);
    ASSERT_EQ(task.sources.size(), 1u);
    EXPECT_STREQ(task.sources[0].session.GetString(), "");
    EXPECT_STREQ(task.sources[0].path.GetString(), "/home/u/site");
    EXPECT_FALSE(task.sources[0].recurse);
    ASSERT_EQ(task.targets.size(), 1u);
    EXPECT_STREQ(task.targets[0].session.GetString(), "Work/host");
    EXPECT_STREQ(task.targets[0].path.GetString(), "/var/www");
}

INSTANTIATE_TEST_SUITE_P(Directions, QuickSyncProfile, ::testing::ValuesIn(kDirections), twtest::NameOfCase());

TEST(ConsoleCommand, ACopyHandsOverItsGroupsDestinationAndOptions)
{
    TransferCommandLine line;
    // Without the switches, the words split into two source groups and a destination: "Work/host"
    // with "/a.txt", then the URL, which is a group by itself, and last "/tmp".
    ASSERT_TRUE(ParseLine({"/Move", "/Command", "SITE X", "/S:type=a", "Work/host", "/a.txt", "sftp://u@h/b", "/tmp"},
                          line));
    ManualCommand command = ToManualCommand(line);
    EXPECT_EQ(command.kind, kManualCopy);
    EXPECT_TRUE(command.move);
    ASSERT_EQ(command.sources.size(), 2u);
    EXPECT_EQ(command.sources[0].kind, kManualGroupSession);
    EXPECT_STREQ(command.sources[0].site.GetString(), "Work/host");
    ASSERT_EQ(command.sources[0].paths.size(), 1u);
    EXPECT_STREQ(command.sources[0].paths[0].path.GetString(), "/a.txt");
    // "type=a" on the line arrives as 1, and it is held by the path rather than by the command.
    EXPECT_EQ(command.sources[0].paths[0].transferType, 1);
    EXPECT_TRUE(command.sources[1].IsUrl());
    EXPECT_TRUE(command.destination.IsLocal());
    // "/Command" takes the word after it, so "SITE X" counts as neither a source nor the
    // destination.
    ASSERT_EQ(command.quoteCommands.GetCount(), 1u);
    EXPECT_STREQ(command.quoteCommands[0].GetString(), "SITE X");
    // A line that is no quick synchronize gives no profile.
    SynchronizeProfile profile;
    EXPECT_FALSE(BuildSynchronizeProfile(line, profile));
}

}  // namespace
