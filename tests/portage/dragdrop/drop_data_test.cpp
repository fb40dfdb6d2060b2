// The drag data of the panes: session entries travel only inside this
// process and never as files other programs could take; the record list is
// read with every length checked; the keys and the drop targets decide the
// effect; the right-button menus offer exactly their entries.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "portage/dragdrop/drop_data.h"
#include "support/case_names.h"
#include "widgets/widget_test_support.h"
#include "options/screenshot_support.h"

namespace {

// Builds one session entry with the fields the round trip compares. The modification time has
// eight different bytes, so a reader that swapped, shifted or dropped one would give back another
// number.
VUnknownPointer<FileAttributes> Entry(const char* folder, const char* name, uint32_t bits, uint64_t size = 0)
{
    VUnknownPointer<FileAttributes> entry(new FileAttributes);
    entry->SetParentPath(folder, -1);
    entry->SetName(name);
    entry->SetAttributeBits(bits);
    entry->SetSize(size);
    entry->SetModificationTime(0x0123456789ABCDEFull);
    entry->SetVersion(-1);
    return entry;
}

TEST(FilePropertyList, RecordsComeBackAsTheyWentAndOnlyThisProcessOwnsThem)
{
    // The records cover different shapes: a size above 32 bits (cut to its low half it would come
    // back as 5), an entry with the default size 0, and one with two attribute bits set whose
    // parent is the root.
    DragItemList items{Entry("/home/ann", "notes.txt", FileAttributes::kRegularFile, 0x100000005ull),
                    Entry("/home/ann", "sub", FileAttributes::kFolder),
                    Entry("/", "to-folder", FileAttributes::kLink | FileAttributes::kFolder)};
    QMimeData data;
    FillRemoteDragData(42, items, &data);
    // Nothing another program would take for files.
    EXPECT_FALSE(data.hasUrls());
    EXPECT_FALSE(data.hasText());
    EXPECT_EQ(data.formats(), QStringList{"FilePropertyList2"});
    // 20 header bytes, then 55 + the path and name of each record.
    EXPECT_EQ(data.data("FilePropertyList2").size(), 20 + (55 + 18) + (55 + 12) + (55 + 10));

    ParsedDropData parsed;
    ASSERT_TRUE(ParseDropData(&data, parsed));
    EXPECT_EQ(parsed.kind, ParsedDropData::kRemoteEntries);
    EXPECT_EQ(parsed.header.documentId, 42u);
    EXPECT_EQ(parsed.header.count, 3u);
    EXPECT_TRUE(parsed.IsFromThisProcess());
    DragItemList read;
    ASSERT_TRUE(parsed.ReadItems(read));
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < read.size(); i++) {
        EXPECT_STREQ(read[i]->GetParentPath(), items[i]->GetParentPath());
        EXPECT_STREQ(read[i]->GetName(), items[i]->GetName());
        EXPECT_EQ(read[i]->GetAttributeBits(), items[i]->GetAttributeBits());
        EXPECT_EQ(read[i]->GetSize(), items[i]->GetSize());
        EXPECT_EQ(*read[i]->GetModificationTime(), 0x0123456789ABCDEFull);
        EXPECT_EQ(read[i]->GetVersion(), -1);
    }

    // The same process id with another token is another program's data.
    QByteArray bytes = data.data("FilePropertyList2");
    // XOR with a value other than zero changes the byte whatever the token holds. Byte 8 lies
    // inside the 20-byte header, so the records stay intact and the list still parses; only the
    // ownership answer may change.
    bytes[8] = char(bytes[8] ^ 0x5A);
    QMimeData foreign;
    foreign.setData("FilePropertyList2", bytes);
    // The same ParsedDropData is used again. It answered true for ownership above, so the false
    // below also shows that parsing replaces the earlier header.
    ASSERT_TRUE(ParseDropData(&foreign, parsed));
    EXPECT_FALSE(parsed.IsFromThisProcess());
}

// A file that can't be opened gives an empty string, not an error, so callers have to check for
// that.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The fuzz seeds: the good lists read, every bad one is refused whole.
TEST(FilePropertyList, TheCorpusReadsOrIsRefusedWhole)
{
    std::string folder = std::string(getenv("TW_SOURCE_DIR")) + "/fuzz/corpus/file_property_list/";
    // For a refused list the count is 0, as nothing may be left in the output. The "empty" case
    // also has count 0 but reads: a list without records is valid.
    const struct {
        const char* file;
        bool reads;
        size_t count;
    } kCases[] = {
        {"two-entries", true, 2},   {"link-folder", true, 1},      {"empty", true, 0},
        {"count-too-big", false, 0}, {"name-with-slash", false, 0},
    };
    for (const auto& c : kCases) {
        std::string bytes = ReadFile(folder + c.file);
        // Without this stop a missing seed file would look like a refused list, and the cases that
        // expect a refusal would pass without testing anything.
        ASSERT_FALSE(bytes.empty()) << c.file;
        FilePropertyListHeader header;
        DragItemList items;
        EXPECT_EQ(DecodeFilePropertyList(bytes.data(), bytes.size(), header, &items), c.reads) << c.file;
        EXPECT_EQ(items.size(), c.count) << c.file;
        // Every shorter prefix of a list with records is refused.
        for (size_t cut = 0; c.reads && c.count > 0 && cut < bytes.size(); cut++)
            EXPECT_FALSE(DecodeFilePropertyList(bytes.data(), cut, header, nullptr)) << c.file << " " << cut;
    }
}

TEST(FilePropertyList, NamesThatWouldLeaveTheTargetFolderAreRefused)
{
    for (const char* name : {"", ".", "..", "a/b", "tab\there", "nul\x01"}) {
        // The good record comes first on purpose: a decoder that handed over records as it went
        // would leave "ok.txt" in the output, and the check for an empty list would catch it.
        DragItemList items{Entry("/srv", "ok.txt", FileAttributes::kRegularFile),
                        Entry("/srv", "placeholder", FileAttributes::kRegularFile)};
        items[1]->SetName(name);
        std::string bytes = EncodeFilePropertyList(OwnFilePropertyListHeader(1), items);
        FilePropertyListHeader header;
        DragItemList read;
        EXPECT_FALSE(DecodeFilePropertyList(bytes.data(), bytes.size(), header, &read)) << name;
        EXPECT_TRUE(read.empty()) << name;
    }
}

TEST(DropData, LocalFilesTravelAsFileUrlsAndOtherUrlsAreRefused)
{
    QMimeData local;
    // The blank in the first path shows that URL escaping is undone on the way back.
    FillLocalDragData({"/tmp/a b.txt", "/tmp/sub"}, &local);
    ParsedDropData parsed;
    ASSERT_TRUE(ParseDropData(&local, parsed));
    EXPECT_EQ(parsed.kind, ParsedDropData::kLocalPaths);
    EXPECT_EQ(parsed.paths, (std::vector<std::string>{"/tmp/a b.txt", "/tmp/sub"}));
    EXPECT_FALSE(parsed.IsFromThisProcess());
    EXPECT_TRUE(HasDropFormat(&local));

    // A desktop's list with one web address in it is not a list of files.
    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile("/tmp/x"), QUrl("https://example.org/y")});
    EXPECT_FALSE(ParseDropData(&mixed, parsed));
    QMimeData text;
    // Text that merely looks like a path is no drop format.
    text.setText("/tmp/x");
    EXPECT_FALSE(HasDropFormat(&text));
    EXPECT_FALSE(ParseDropData(&text, parsed));
}

TEST(DropData, TheKeysChooseTheEffect)
{
    // The table holds all eight combinations of Shift, Ctrl and Alt. No key or Ctrl alone gives 1,
    // Shift or Alt alone gives 2, and two or more together give 0.
    const struct {
        Qt::KeyboardModifiers keys;
        int effect;
    } kCases[] = {
        {Qt::NoModifier, 1},
        {Qt::ControlModifier, 1},
        {Qt::ShiftModifier, 2},
        {Qt::AltModifier, 2},
        {Qt::ShiftModifier | Qt::ControlModifier, 0},
        {Qt::ShiftModifier | Qt::AltModifier, 0},
        {Qt::ControlModifier | Qt::AltModifier, 0},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(DropEffectForKeys(c.keys), c.effect) << int(c.keys);
}

struct TargetCase {
    const char* name;
    const char* target;
    int effect;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; failures then print the case's name instead of its raw bytes.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class SameWindowTargets : public ::testing::TestWithParam<TargetCase> {};

// "/srv/data/sub" (a folder) and "/srv/data/a.txt" are dragged.
TEST_P(SameWindowTargets, AFolderNeverGoesIntoItselfOrWhereItIs)
{
    const TargetCase& c = GetParam();
    // The flags run parallel to the paths: true marks "sub" as a folder, false marks "a.txt" as a
    // file. The last argument is the effect asked for, which comes back unchanged if the target is
    // allowed and as 0 if not.
    EXPECT_EQ(SameWindowDropEffect({"/srv/data/sub", "/srv/data/a.txt"}, {true, false}, "/srv/data", c.target, 2),
              c.effect);
}

// "/srv/data/subway" begins with the dragged "/srv/data/sub" but is no folder below it, so a bare
// prefix comparison would refuse it wrongly. A match has to end at a slash or at the end of the
// path.
const TargetCase kTargets[] = {
    {"the folder that holds them", "/srv/data", 0},
    {"the same with a slash", "/srv/data/", 0},
    {"the dragged folder", "/srv/data/sub", 0},
    {"a folder below it", "/srv/data/sub/inner/deep", 0},
    {"a sibling with a longer name", "/srv/data/subway", 2},
    {"another folder", "/srv/other", 2},
    {"the root", "/", 2},
};
INSTANTIATE_TEST_SUITE_P(Targets, SameWindowTargets, ::testing::ValuesIn(kTargets), twtest::NameOfCase());

TEST(DropData, LocalFilesOntoTheirOwnFolderAreNoDrop)
{
    EXPECT_EQ(LocalPathsDropEffect({"/tmp/x/a.txt"}, "/tmp/x", 1), 0);
    EXPECT_EQ(LocalPathsDropEffect({"/tmp/x/a.txt"}, "/tmp/x/sub", 1), 1);
    // The parent of "/a.txt" is the root itself, not an empty path, so this too counts as the
    // file's own folder.
    EXPECT_EQ(LocalPathsDropEffect({"/a.txt"}, "/", 2), 0);
}

std::vector<std::string> Texts(DropMenuKind kind)
{
    std::vector<std::string> out;
    for (const DropMenuEntry& e : DropMenuEntries(kind))
        out.push_back(e.text);
    return out;
}

TEST(DropMenus, EachMenuListsExactlyItsEntries)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Texts(kDropMenuDownload),
              (V{"&Download Here", "Download Here as &ASCII", "Download Here as &Binary", "Cancel"}));
    EXPECT_EQ(Texts(kDropMenuLocalCopy), (V{"&Copy Here", "&Move Here", "Cancel"}));
    EXPECT_EQ(Texts(kDropMenuSameSession), (V{"&Copy Here", "&Move Here", "Cancel"}));
    EXPECT_EQ(Texts(kDropMenuOtherSession),
              (V{"&Transfer Here", "Transfer Here as &ASCII", "Transfer Here as &Binary", "Cancel"}));
    EXPECT_EQ(Texts(kDropMenuUpload), (V{"&Copy Here", "Copy Here as &ASCII", "Copy Here as &Binary", "Cancel"}));
    // The indexes rely on the entry order checked above: 1 is the ASCII entry, 2 the binary one.
    std::vector<DropMenuEntry> download = DropMenuEntries(kDropMenuDownload);
    EXPECT_EQ(download[1].transferMode, 1);
    EXPECT_EQ(download[2].transferMode, 2);
    EXPECT_EQ(DropMenuEntries(kDropMenuLocalCopy)[1].effect, 1);
}

// The menu runs: keys pick an entry, Escape and Cancel pick nothing.
void Choose(const std::vector<int>& keys, const std::string& shot = std::string())
{
    // Call this before RunDropMenu, which doesn't return until the menu closes; the timer fires
    // while the menu is open. Keys and name are captured by value because this function has
    // returned by then.
    QTimer::singleShot(50, [keys, shot] {
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), "dropMenu");
        // The picture has to come before the keys, since they close the menu.
        if (!shot.empty())
            twtest::SaveScreenshot(menu, shot);
        for (int key : keys)
            QTest::keyClick(menu, Qt::Key(key));
    });
}

TEST(DropMenus, TheChosenEntryGivesItsEffectAndMode)
{
    twtest::App();
    // No entry checked here yields -5, so a value still at -5 shows that nothing was written.
    int effect = -5, mode = -5;
    Choose({Qt::Key_A});
    ASSERT_TRUE(RunDropMenu(kDropMenuDownload, QPoint(50, 50), nullptr, effect, mode));
    EXPECT_EQ(effect, 0);
    EXPECT_EQ(mode, 1);
    // M is the mnemonic of "&Move Here". That entry has no transfer mode, which comes back as -1.
    Choose({Qt::Key_M});
    ASSERT_TRUE(RunDropMenu(kDropMenuSameSession, QPoint(50, 50), nullptr, effect, mode));
    EXPECT_EQ(effect, 1);
    EXPECT_EQ(mode, -1);
    // Set again, since the runs above wrote to both; the last check then covers just the two menus
    // that pick nothing.
    effect = mode = -5;
    Choose({Qt::Key_Escape});
    EXPECT_FALSE(RunDropMenu(kDropMenuUpload, QPoint(50, 50), nullptr, effect, mode));
    // With no entry selected yet, Up goes to the last one, which is Cancel. Return does choose it,
    // yet the result is the same as for Escape.
    Choose({Qt::Key_Up, Qt::Key_Return});
    EXPECT_FALSE(RunDropMenu(kDropMenuUpload, QPoint(50, 50), nullptr, effect, mode));
    EXPECT_EQ(effect, -5);
}

// The prefix keeps this out of normal runs; the test below starts it by its full name.
TEST(DropMenus, DISABLED_Screens)
{
    twtest::App();
    int effect = 0, mode = 0;
    Choose({Qt::Key_Escape}, "drop_menu_download");
    RunDropMenu(kDropMenuDownload, QPoint(50, 50), nullptr, effect, mode);
    Choose({Qt::Key_Escape}, "drop_menu_transfer");
    RunDropMenu(kDropMenuOtherSession, QPoint(50, 50), nullptr, effect, mode);
    Choose({Qt::Key_Escape}, "drop_menu_copy_move");
    // One picture serves for the same-session menu too, as both list the same entries.
    RunDropMenu(kDropMenuLocalCopy, QPoint(50, 50), nullptr, effect, mode);
}

TEST(DropMenus, ScreenshotsUnderXvfb)
{
    // These names must match the ones passed to Choose above.
    twtest::RunScreenshotsUnderXvfb("DropMenus.DISABLED_Screens",
                                    {"drop_menu_download", "drop_menu_transfer", "drop_menu_copy_move"});
}

}  // namespace
