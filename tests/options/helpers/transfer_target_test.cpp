// The local path, session and remote folder of a transfer target, checked
// in order against a real folder tree and a stored configuration.
#include "options/helpers/transfer_target.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config_test_support.h"
#include "foundation/reports/report_message.h"
#include "support/case_names.h"

namespace {

// Runs ValidateTransferTarget on a table of local path, session and remote folder, which it checks
// in that order, stopping at the first fault. Each case builds its own stored sessions and folder
// tree, then compares the verdict, the number of the faulty field, the message code and the text.
// The temporary path is known only at run time, so the table writes it as a marker that is filled
// in for both the input and the expected message.
struct TargetCase {
    const char* name;
    const char* local;   // "$T" is the temporary tree
    const char* session;
    const char* remote;
    bool valid;
    int field;
    uint32_t code;
    const char* text;    // "$T" as above
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

// Replaces only the first marker, so a table text may hold one at most; a text without it comes
// back unchanged.
std::string Substitute(std::string text, const std::string& tree)
{
    size_t at = text.find("$T");
    if (at != std::string::npos)
        text.replace(at, 2, tree);
    return text;
}

class TransferTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TransferTarget, ChecksEachEntryInTurn)
{
    const TargetCase& c = GetParam();
    twtest::ConfigFolder folder;
    twtest::StoreSession(folder.Root(), "Work/complete", "SFTP", "127.0.0.1");
    twtest::StoreSession(folder.Root(), "Work/hostless", "SFTP", nullptr);
    twtest::StoreSession(folder.Root(), "Work/none", "None", nullptr);
    // A path that exists but leads to a folder, as opposed to one that leads nowhere; both must
    // give the same message.
    SessionDatabase(folder.Root()).AddFolder("", "Empty");
    twtest::TempDir tree("target");
    tree.Write("file", "x");
    mkdir(tree.File("dir").c_str(), 0700);

    std::string local = Substitute(c.local, tree.path());
    // 99 is no valid answer, so the check also proves that the field is written on success, where
    // it must become -1.
    int field = 99;
    VReportMessageParams errors;
    EXPECT_EQ(ValidateTransferTarget(folder.Root(), local.c_str(), c.session, c.remote, field, errors), c.valid);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(errors.GetCode(), c.code);
    // With code 0 there is no message to compare, so the empty text in the successful rows is not
    // checked.
    if (c.code != 0) {
        EXPECT_EQ(std::string(errors.GetText()), Substitute(c.text, tree.path()));
    }
}

// The row with all three entries empty fixes the order: only the local path, field 0, is reported.
// The last two rows show that the local path may be a folder or a regular file. A session that
// exists but cannot transfer, with protocol None or no host, has its own code, different from that
// of a path naming no session.
const TargetCase kTargetCases[] = {
    {"empty_local_path", "", "Work/complete", "/srv", false, 0, 0xE138002A,
     "Empty local path.\n\nPlease enter a valid local path.\n"},
    {"empty_session_path", "$T/dir", "", "/srv", false, 1, 0xE138002C,
     "Empty session path.\n\nPlease enter a valid session path.\n"},
    {"empty_remote_folder", "$T/dir", "Work/complete", "", false, 2, 0xE138002F,
     "Empty remote directory.\n\nPlease enter a valid remote directory.\n"},
    {"all_empty_reports_the_local_path", "", "", "", false, 0, 0xE138002A,
     "Empty local path.\n\nPlease enter a valid local path.\n"},
    // Through a regular file: ENOTDIR, also for root.
    {"local_path_through_a_file", "$T/file/below", "Work/complete", "/srv", false, 0, 0xE138002B,
     "The local path is invalid: $T/file/below\n\nThe error was: Not a directory\n"},
    {"session_names_nothing", "$T/dir", "Work/missing", "/srv", false, 1, 0xE138002D,
     "Session path is invalid.\n\nPlease enter a valid session path.\n"},
    {"session_is_a_folder", "$T/dir", "Empty", "/srv", false, 1, 0xE138002D,
     "Session path is invalid.\n\nPlease enter a valid session path.\n"},
    {"transfer_protocol_none", "$T/dir", "Work/none", "/srv", false, 1, 0xE138002E,
     "The specified session is not valid for file transfer.\n"},
    {"session_without_host", "$T/dir", "Work/hostless", "/srv", false, 1, 0xE138002E,
     "The specified session is not valid for file transfer.\n"},
    {"all_right", "$T/dir", "Work/complete", "/srv", true, -1, 0, ""},
    {"all_right_with_a_file", "$T/file", "Work/complete", "/srv", true, -1, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, TransferTarget, ::testing::ValuesIn(kTargetCases), twtest::NameOfCase());

}  // namespace
