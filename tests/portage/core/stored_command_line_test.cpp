/*
 * Stores a word list twice in one object, narrow and then wide, and checks after each the count,
 * the null-ended argv and the joined text.
 */
#include "portage/core/stored_command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StoredCommandLine, KeepsTheWordsAsArgvAndAsOneText)
{
    StoredCommandLine line;
    EXPECT_EQ(line.GetCount(), 0);
    // Even before any Store, argv can be read up to its null end.
    EXPECT_EQ(line.GetArgv()[0], nullptr);
    const char* words[] = {"portage", "/F", "a folder", ""};
    line.Store(4, words);
    ASSERT_EQ(line.GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(line.GetArgv()[i], words[i]);
    EXPECT_EQ(line.GetArgv()[4], nullptr);
    // Nothing is quoted.
    EXPECT_STREQ(line.GetText().GetString(), "portage /F a folder ");
    const wchar_t* wide[] = {L"portage", L"--run-crash-report-dialog"};
    // Replaces the four earlier words; none of them may remain.
    line.Store(2, wide);
    ASSERT_EQ(line.GetCount(), 2);
    EXPECT_STREQ(line.GetArgv()[1], "--run-crash-report-dialog");
    EXPECT_EQ(line.GetArgv()[2], nullptr);
    EXPECT_STREQ(line.GetText().GetString(), "portage --run-crash-report-dialog");
}

}  // namespace
