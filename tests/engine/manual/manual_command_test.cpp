// The check of a command-line operation before it runs: the refusals in
// their order, for the console tool and the graphical program.
#include <gtest/gtest.h>

#include <string>

#include "engine/manual/manual_command.h"
#include "support/case_names.h"

namespace {

// Table-driven test of CheckManualCommand: each row of kCases becomes one test, which copies the
// row into a ManualCommand and compares the returned code with the expected one. Group builds the
// operands, and the rows share the common ones as constants. A row where no operand matters passes
// empty sources and kNone.
ManualGroup Group(int32_t kind, const char* site, std::initializer_list<const char*> paths)
{
    ManualGroup group;
    group.kind = kind;
    group.site = site;
    for (const char* path : paths) {
        ManualPath item;
        item.path = path;
        group.paths.push_back(item);
    }
    return group;
}

struct CheckCase {
    const char* name;
    // Passed on as the second argument, and it can decide the outcome: kManualList without sources
    // gives kManualUsage when true and 0 when false.
    bool console;
    int32_t kind;
    std::vector<ManualGroup> sources;
    ManualGroup destination;
    const char* synchronizeName;
    // 0 when the command is accepted, otherwise the code of the refusal.
    uint32_t expected;
};

// These constants must stay above kCases, which copies them during the same in-order static
// initialization.
const ManualGroup kLocal = Group(kManualGroupLocal, "", {"/tmp/a"});
const ManualGroup kSite = Group(kManualGroupSession, "Work/site", {"/a.txt"});
const ManualGroup kUrl = Group(kManualGroupUrl, "sftp://u@h/a", {});
const ManualGroup kNone;

// A single local source is enough to refuse a delete, even after a session one, as DeleteLocal
// shows. The rename rows carry the new name as the path of a local destination group.
const CheckCase kCases[] = {
    {"CopyLocalToLocal", true, kManualCopy, {kLocal}, Group(kManualGroupLocal, "", {"/tmp/b"}), "", kManualCopyLocal},
    {"UploadToSite", true, kManualCopy, {kLocal}, kSite, "", 0},
    {"DownloadToLocal", true, kManualCopy, {kSite, kUrl}, Group(kManualGroupLocal, "", {"/tmp"}), "", 0},
    {"DeleteLocal", true, kManualDelete, {kSite, kLocal}, kNone, "", kManualDeleteLocal},
    {"DeleteRemote", true, kManualDelete, {kSite}, kNone, "", 0},
    {"RenameLocal", true, kManualRename, {kLocal}, Group(kManualGroupLocal, "", {"b"}), "", kManualRenameLocal},
    {"RenameWildcardSource", true, kManualRename, {Group(kManualGroupSession, "s", {"/a*"})},
     Group(kManualGroupLocal, "", {"b"}), "", kManualRenameWildcards},
    {"RenameWildcardTarget", true, kManualRename, {kSite}, Group(kManualGroupLocal, "", {"b?.txt"}), "",
     kManualRenameWildcards},
    {"RenameWithoutNewName", true, kManualRename, {kSite}, kNone, "", kManualUsage},
    {"Rename", true, kManualRename, {kSite}, Group(kManualGroupLocal, "", {"b.txt"}), "", 0},
    {"SynchronizeWithoutName", false, kManualSynchronize, {}, kNone, "", kManualUsage},
    {"SynchronizeNamed", true, kManualSynchronize, {}, kNone, "nightly", 0},
    {"ConsoleWithoutItems", true, kManualList, {}, kNone, "", kManualUsage},
    {"ConsoleExportWithoutItems", true, kManualExportSettings, {}, kNone, "", 0},
    {"WindowWithoutItems", false, kManualList, {}, kNone, "", 0},
    // A kind-4 download in the console skips the delete and rename rules.
    {"ConsoleLocationWithoutItems", true, kManualOpenLocation, {}, kNone, "", 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CheckCase; otherwise failures print the row's raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class ManualCommandCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ManualCommandCheck, RefusesWhatTheEngineCannotRun)
{
    const CheckCase& c = GetParam();
    ManualCommand command;
    command.kind = c.kind;
    command.sources = c.sources;
    command.destination = c.destination;
    command.synchronizeName = c.synchronizeName;
    EXPECT_EQ(CheckManualCommand(command, c.console), c.expected);
}

// GoogleTest needs a unique suffix for each row, made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ManualCommandCheck, ::testing::ValuesIn(kCases), twtest::NameOfCase());

}  // namespace
