// The texts and icon numbers of remote list entries.
#include "portage/core/item_display.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/records/file_attributes.h"
#include "engine/session/session.h"
#include "foundation/text/size_text.h"
#include "prompts/prompt_test_app.h"
#include "support/case_names.h"
#include "widgets/widgets/icon_numbers.h"

namespace {

// Stock icon n is number 100 + n; every file by name is 500.
class NumberedIcons : public IIconNumbers {
public:
    int GetStockIconIndex(int id) const override { return 100 + id; }
    int GetIconIndexForFile(const char* fileName) override
    {
        // Lets a test check that the lookup was made with the entry's own name, not merely that
        // 500 came back.
        askedFor = fileName;
        return 500;
    }
    std::string askedFor;
};

// Counted in steps of 100 nanoseconds from 1601: 13300000000 seconds, less the 11644473600 up to
// 1970, is Unix time 1655526400.
const uint64_t kTime = 133000000000000000ull;   // 2022-06-18 04:26:40 UTC

// Gives the tests a graphical program, one known file type and a session in Tokyo time. app is
// declared first, so it exists before the session is made and outlives it, as members are
// destroyed in reverse order.
class ItemDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This one type is what turns "notes.txt" into "Text Document"; "core.dump" finds no match
        // and falls back to "File".
        VFileTypeDefinition text;
        text.SetName("Text Document");
        text.m_extensions.Add(VString("txt"));
        VReportMessageParams report;
        ASSERT_GE(app->m_types.Add(text, report), 0);
        config = new SessionConfig;
        config->m_operatingSystem = 1;
        config->m_timeZone = "Asia/Tokyo";
        session = VUnknownPointer<Session>(new Session(config, 3));
        // Gives up the reference that came with new, so from here on the fixture owns no share in
        // the configuration.
        config->Release();
    }
    ItemDisplay Fill(const FileAttributes& entry, uint32_t flags = ItemDisplay::kTexts | ItemDisplay::kIcon)
    {
        ItemDisplay display;
        display.flags = flags;
        // An old text in these three fields makes an untouched field differ from an emptied one,
        // which the rows without a date rely on.
        display.size = "stale";
        display.modified = "stale";
        display.attributes = "stale";
        FillItemDisplay(session, &entry, &icons, display);
        return display;
    }
    ScopedPromptApp app{false, true};
    SessionConfig* config = nullptr;
    VUnknownPointer<Session> session;
    NumberedIcons icons;
};

// The sign of icon decides more than the icon: a negative one marks the row as a plain file, which
// also expects a size and a lookup by name.
struct KindCase {
    const char* name;
    uint32_t bits;
    const char* entryName;
    const char* shownName;
    const char* type;
    int icon;        // a stock id, or -1 for the icon by file name
    bool dated;      // time and attributes shown; else emptied
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class EntryKinds : public ItemDisplayTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(EntryKinds, TextsAndIconByKind)
{
    const KindCase& c = GetParam();
    FileAttributes entry;
    entry.SetName(c.entryName);
    entry.SetAttributeBits(c.bits);
    entry.SetSize(4096);
    entry.SetModificationTime(kTime);
    // The same regular file mode goes to folders and links too, so the expected "rw-r--r--"
    // carries no letter for the kind.
    entry.SetMode(0100644);
    entry.SetOwner("alice");
    entry.SetGroup("staff");
    ItemDisplay display = Fill(entry);

    EXPECT_EQ(std::string(display.name.GetString()), c.shownName);
    EXPECT_EQ(std::string(display.type.GetString()), c.type);
    // A link to a file does not count as a file: it has a stock icon, and its 4096 bytes are shown
    // as an empty size.
    bool file = c.icon < 0;
    EXPECT_EQ(std::string(display.size.GetString()), file ? "4096" : "");
    if (c.dated) {
        VString time;
        // Formatted by the same session, so the check does not depend on the date style; 1 | 4 is
        // the form without seconds, which the list uses until the option is set.
        ASSERT_TRUE(session->FormatFileTime(kTime, 1 | 4, time));
        EXPECT_EQ(std::string(display.modified.GetString()), time.GetString());
        EXPECT_EQ(std::string(display.attributes.GetString()), "rw-r--r-- alice staff");
    } else {
        EXPECT_TRUE(display.modified.IsEmpty());
        EXPECT_TRUE(display.attributes.IsEmpty());
    }
    EXPECT_EQ(display.icon, file ? 500 : 100 + c.icon);
    if (file) {
        EXPECT_EQ(icons.askedFor, c.entryName);
    }
}

const uint32_t kDir = FileAttributes::kFolder;
const uint32_t kLink = FileAttributes::kLink;
const uint32_t kFile = FileAttributes::kRegularFile;

// Both a: and B: count as floppies, in either case of the letter, while E: with the same bit is a
// removable disk. A link's type is "Link" whatever it points to, but the added folder or file bit
// picks its icon.
const KindCase kKindCases[] = {
    {"floppy_a", FileAttributes::kRootRemovable, "a:", "Floppy (a:)", "Removable", kStockFloppy, false},
    {"floppy_b", FileAttributes::kRootRemovable, "B:", "Floppy (B:)", "Removable", kStockFloppy, false},
    {"removable", FileAttributes::kRootRemovable, "E:", "Removable Disk (E:)", "Removable", kStockFloppy, false},
    {"fixed", FileAttributes::kRootDrive, "C:", "Hard Drive (C:)", "Fixed", kStockHardDisk, false},
    {"remote", FileAttributes::kRootShare, "N:", "Network Drive (N:)", "Remote", kStockNetworkDrive, false},
    {"cd_rom", FileAttributes::kRootCdRom, "D:", "CD-ROM Drive (D:)", "CDROM", kStockCdRom, false},
    {"ram", FileAttributes::kRootRamDisk, "R:", "RAM Drive (R:)", "RAM", kStockRamDisk, false},
    {"other_volume", FileAttributes::kRootOther, "/", "/", "Unknown", kStockOtherDrive, false},
    {"placeholder", FileAttributes::kTopContainer, "server", "server", "", kStockComputer, false},
    {"link_to_folder", kLink | kDir, "www", "www", "Link", kStockFolderLink, true},
    {"link_to_file", kLink | kFile, "current.log", "current.log", "Link", kStockFileLink, true},
    {"link_unknown_target", kLink, "dangling", "dangling", "Link", kStockLinkUnknown, true},
    {"folder", kDir, "src", "src", "Directory", kStockFolder, true},
    {"file_of_a_known_type", kFile, "notes.txt", "notes.txt", "Text Document", -1, true},
    {"file_without_a_type", kFile, "core.dump", "core.dump", "File", -1, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, EntryKinds, ::testing::ValuesIn(kKindCases), twtest::NameOfCase());

TEST_F(ItemDisplayTest, OnlyWhatIsWantedChanges)
{
    FileAttributes entry;
    entry.SetName("notes.txt");
    entry.SetAttributeBits(FileAttributes::kRegularFile);
    ItemDisplay display;
    display.flags = ItemDisplay::kIcon;
    display.name = "kept";
    FillItemDisplay(session, &entry, &icons, display);
    EXPECT_EQ(std::string(display.name.GetString()), "kept");
    EXPECT_EQ(display.icon, 500);

    display.flags = ItemDisplay::kTexts;
    // Neither 500 nor a number from 100 up, so a 7 afterwards is the value left in place.
    display.icon = 7;
    FillItemDisplay(session, &entry, &icons, display);
    EXPECT_EQ(std::string(display.name.GetString()), "notes.txt");
    EXPECT_EQ(display.icon, 7);

    // Without an icon manager there is no icon number to give.
    display.flags = ItemDisplay::kIcon;
    // The icon was 7 before this call, so the -1 is written by it and not left over.
    FillItemDisplay(session, &entry, nullptr, display);
    EXPECT_EQ(display.icon, -1);
}

TEST_F(ItemDisplayTest, SizeFollowsTheListNumberStyle)
{
    FileAttributes entry;
    entry.SetName("big.iso");
    entry.SetAttributeBits(FileAttributes::kRegularFile);
    entry.SetSize(1536000);
    // 1536000 / 1048576 is 1.4648, hence "1.46 MB" for style 2. Rows with a null text take what
    // FormatByteCount gives for the same style, so they check that the style is passed on, not how
    // the number is written.
    struct {
        int style;
        const char* expected;
    } cases[] = {{0, "1536000"}, {2, "1.46 MB"}, {1, nullptr}, {3, nullptr}};
    for (auto& c : cases) {
        app->m_global.SetNumber("List View Number Style", c.style);
        VString expected;
        if (c.expected)
            expected = c.expected;
        else
            FormatByteCount(1536000, expected, c.style, nullptr);
        EXPECT_EQ(std::string(Fill(entry).size.GetString()), expected.GetString()) << "style " << c.style;
    }
    // A transfer-view style does not change the list.
    app->m_global.SetNumber("List View Number Style", 0);
    app->m_global.SetNumber("Transfer View Number Style", 3);
    EXPECT_EQ(std::string(Fill(entry).size.GetString()), "1536000");
}

TEST_F(ItemDisplayTest, TimeGoesThroughTheSessionWithTheSecondsOption)
{
    FileAttributes entry;
    entry.SetName("src");
    entry.SetAttributeBits(FileAttributes::kFolder);
    entry.SetModificationTime(kTime);

    VString withoutSeconds, withSeconds, local;
    // The zone comes from the session: 04:26:40 UTC is 13:26:40 in Tokyo, nine hours ahead.
    ASSERT_TRUE(session->FormatFileTime(kTime, 1 | 4, withoutSeconds));
    ASSERT_TRUE(session->FormatFileTime(kTime, 1, withSeconds));
    // Tokyo's hour, not the local one.
    EXPECT_NE(std::string(withoutSeconds.GetString()).find("13:26"), std::string::npos) << withoutSeconds.GetString();
    EXPECT_EQ(std::string(Fill(entry).modified.GetString()), withoutSeconds.GetString());

    app->m_global.SetFlag("Display Seconds", true);
    EXPECT_EQ(std::string(Fill(entry).modified.GetString()), withSeconds.GetString());
    EXPECT_NE(std::string(withSeconds.GetString()).find("13:26:40"), std::string::npos);

    app->m_global.SetFlag("Display Local Time for Remote Files", true);
    // Formatted again because the option has changed the session's answer for the same arguments.
    // The clock text itself is not checked, as it depends on the zone of the machine. The seconds
    // option is still on, hence 1 alone.
    ASSERT_TRUE(session->FormatFileTime(kTime, 1, local));
    EXPECT_EQ(std::string(Fill(entry).modified.GetString()), local.GetString());
}

}  // namespace
