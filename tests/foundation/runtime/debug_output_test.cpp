/*
 * Checks that a recording output of level 2 keeps the formatted text of levels 1 and 2 in order,
 * drops level 3 and formats a null string argument as empty text.
 */
#include "foundation/runtime/debug_output.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordingDebugOutput, KeepsLinesUpToItsLevelFormatted)
{
    VUnknownPointer<VRecordingDebugOutput> output(new VRecordingDebugOutput(2));
    output->Print(1, "%1\n", "one");
    output->Print(2, "[%1]", "two");
    output->Print(3, "%1\n", "dropped");
    output->Print(1, "%1\n", (const char*)nullptr);
    VArray<VString> lines = output->GetLines();
    ASSERT_EQ(3u, lines.GetCount());
    EXPECT_STREQ("one\n", lines[0].GetString());
    EXPECT_STREQ("[two]", lines[1].GetString());
    EXPECT_STREQ("\n", lines[2].GetString());
}

}  // namespace
