// Listings read through the remote adapter as a connection reads them: one
// entry and one flags word kept from line to line, so a VMS entry wrapped
// over two lines arrives whole, with its version, and Windows sites read
// both listing grammars.
#include <gtest/gtest.h>

#include "engine/os/operating_system_types.h"
#include "engine/os/remote_os.h"
#include "engine/records/file_attributes.h"

namespace {

constexpr uint32_t kNoEntry = 0xE0000010u;

TEST(RemoteListing, VmsEntriesKeepVersionsAndJoinWrappedLines)
{
    VUnknownPointer<OperatingSystem> os(new OperatingSystem());
    os->SetType(kOsVms);
    FileAttributes entry;
    uint32_t flags = 0;
    EXPECT_EQ(os->ParseListingLine("Directory DISK$USER:[NAME]", false, entry, &flags), kNoEntry);
    EXPECT_EQ(os->ParseListingLine("A_NAME_TOO_LONG_FOR_ITS_COLUMN.DAT;4", false, entry, &flags), kNoEntry);
    ASSERT_EQ(os->ParseListingLine("        7/9   2-JAN-2024 10:15:00  [OWNER]", false, entry, &flags), 0u);
    EXPECT_STREQ(entry.GetName(), "A_NAME_TOO_LONG_FOR_ITS_COLUMN.DAT");
    EXPECT_EQ(entry.GetVersion(), 4);
    EXPECT_EQ(entry.GetSize(), 7u * 512);
    VString shown;
    os->GetDisplayName(&entry, shown);
    EXPECT_STREQ(shown.GetString(), "A_NAME_TOO_LONG_FOR_ITS_COLUMN.DAT;4");

    FileAttributes folder;
    ASSERT_EQ(os->ParseListingLine("SUB.DIR;1   1/3   2-JAN-2024 10:15:00", false, folder, &flags), 0u);
    EXPECT_TRUE(folder.IsDirectoryEntry());
    os->GetDisplayName(&folder, shown);
    EXPECT_STREQ(shown.GetString(), "SUB.DIR;1");
    EXPECT_EQ(os->ParseListingLine("Total of 2 files, 8/12 blocks.", false, entry, &flags), kNoEntry);
}

TEST(RemoteListing, WindowsSitesReadTheirListingGrammars)
{
    struct {
        const char* sample;
        const char* line;
        const char* name;
        bool folder;
    } cases[] = {
        {"C:\\Users", "01-02-24  10:15AM       <DIR>          Program Files", "Program Files", true},
        {"/home", "01-02-24  10:15AM              1234 file.txt", "file.txt", false},
        {"/home", "-rw-r--r--   1 peer     peer            6 Dec 18 22:45 plain.txt", "plain.txt", false},
    };
    for (auto& c : cases) {
        VUnknownPointer<OperatingSystem> os(new OperatingSystem());
        os->SetType(kOsWindowsNt);
        ASSERT_TRUE(os->SelectListingParser(c.sample));
        FileAttributes entry;
        uint32_t flags = 0;
        ASSERT_EQ(os->ParseListingLine(c.line, false, entry, &flags), 0u) << c.line;
        EXPECT_STREQ(entry.GetName(), c.name);
        EXPECT_EQ(entry.IsDirectoryEntry(), c.folder);
        EXPECT_EQ(os->ParseListingLine("01-02-24  10:15AM       <DIR>          ..", false, entry, &flags), kNoEntry);
    }
}

// A line the conversion cannot read is parsed one byte per character by the
// parser of its site: name and folder come back as the bytes listed, so that
// the name alone is what the connection refuses.
TEST(RemoteListing, LinesReadByTheirBytesGiveTheNamesAsListed)
{
    struct {
        int type;
        const char* sample;
        const char* line;
        const char* folder;
        const char* name;
        uint64_t size;
    } cases[] = {
        {kOsUnix, "/home", "-rw-r--r--   1 peer     peer            6 Dec 18 22:45 caf\xe9.txt", "", "caf\xe9.txt", 6},
        {kOsUnix, "/home", "-rw-r--r--   1 peer     peer            6 Dec 18 22:45 sub/d\xe9r", "sub", "d\xe9r", 6},
        {kOsUnix, "/home", "-rw-r--r--   1 p\xe9\xe9r    peer            6 Dec 18 22:45 fine", "", "fine", 6},
        {kOsWindowsNt, "C:\\Users", "01-02-24  10:15AM              1234 caf\xe9.txt", "", "caf\xe9.txt", 1234},
        {kOsVms, "DISK$USER:[NAME]", "CAF\xc9.DAT;1   2/3   2-JAN-2024 10:15:00", "", "CAF\xc9.DAT", 1024},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        VUnknownPointer<OperatingSystem> os(new OperatingSystem());
        os->SetType(c.type);
        os->SelectListingParser(c.sample);
        ASSERT_TRUE(os->HasListingParser());
        FileAttributes entry;
        uint32_t flags = 0;
        ASSERT_TRUE(ParserParseLineBytes(os->GetListingParser(), c.line, entry, &flags));
        EXPECT_STREQ(entry.GetParentPath() ? entry.GetParentPath() : "", c.folder);
        EXPECT_STREQ(entry.GetName(), c.name);
        EXPECT_EQ(entry.GetSize(), c.size);
    }
}

}  // namespace
