// The faults the sftp_tab fuzz target found in the SFTP tab, played again
// as the target plays them: the server saying hello a second time in the
// middle of an upload and of a download, an exit typed while a folder
// change still resolved, a Ctrl-C while "ls" still listed a folder, and
// an upload to a server whose channel allows packets of half a gigabyte
// (each buffer in flight was made that size). Each plays to the tab's
// close; the sanitizer builds stop at a leak or at undefined behaviour.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/sftp_tab_play.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

namespace {

struct Case {
    const char* name;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SftpTabRegressions : public ::testing::TestWithParam<Case> {};

TEST_P(SftpTabRegressions, PlaysToTheTabsClose)
{
    std::string input = twtest::FuzzRegressionInput("sftp_tab", GetParam().name);
    ASSERT_FALSE(input.empty());
    fuzz::PlaySftpTab(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

INSTANTIATE_TEST_SUITE_P(Inputs, SftpTabRegressions,
                         ::testing::Values(Case{"second-version-during-upload"}, Case{"hello-again-during-a-get"},
                                           Case{"exit-typed-while-a-folder-change-resolves"},
                                           Case{"ctrl-c-while-the-remote-side-settles"},
                                           Case{"ctrl-c-while-a-folder-is-listed"},
                                           Case{"put-to-a-server-announcing-huge-packets"}),
                         twtest::NameOfCase());

}  // namespace
