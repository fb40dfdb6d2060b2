// The item tree of recursive operations: walking levels, entry states, and
// its saved form in both the current and the older layout.
#include <gtest/gtest.h>

#include "engine/records/directory_list.h"
#include "engine/records/serial_buffer.h"
#include "support/temp_dir.h"

namespace {

// The bare pointer goes straight into a VUnknownPointer at the call sites here. The default bits
// 0x80 make a regular file; the tests pass 0x10 for a folder.
FileAttributes* Item(const char* name, uint32_t bits = 0x80)
{
    FileAttributes* e = new FileAttributes();
    e->SetAttributeBits(bits);
    e->SetName(name);
    return e;
}

// A failed ASSERT_EQ returns from this helper and not from the test that called it, so the test
// runs on with fewer entries. Level 0 takes entries in a new tree without a call of AddLevel.
void AddItems(FileOperationDirectoryList& tree, int level, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        VUnknownPointer<FileAttributes> item(Item(name));
        ASSERT_EQ(tree.AddEntry(level, item, nullptr), 0u);
    }
}

TEST(DirectoryList, NextEntrySkipsDoneEntriesAndReportsRetakes)
{
    FileOperationDirectoryList tree;
    AddItems(tree, 0, {"a", "b", "c"});
    VUnknownPointer<FileAttributes> entry;
    // Starts as true so that the first result, false, shows that NextEntry wrote it.
    bool before = true;
    int index = -1;
    ASSERT_EQ(tree.NextEntry(0, &entry, &before, &index), 0u);
    EXPECT_FALSE(before);
    EXPECT_STREQ(entry->GetName(), "a");
    // The cursor stands on a (index 0). With b done before it was ever handed out, the next call
    // moves from 0 to 2.
    ASSERT_TRUE(tree.SetEntryState(0, 1, kEntryDone));
    ASSERT_EQ(tree.NextEntry(0, &entry, &before, &index), 0u);
    EXPECT_EQ(index, 2);
    // Running off the end has its own code and leaves the cursor on the last entry, 2, not one
    // past it.
    EXPECT_EQ(tree.NextEntry(0, &entry, &before, &index), 0xE0000012u);
    EXPECT_EQ(tree.GetCursor(0), 2);

    // Two steps take the cursor from 2 to 0. The third is refused, so stepping back does not reach
    // -1, the place before the first entry.
    ASSERT_EQ(tree.StepBack(0), 0u);
    ASSERT_EQ(tree.StepBack(0), 0u);
    EXPECT_EQ(tree.StepBack(0), 0xE0000001u);
    ASSERT_EQ(tree.NextEntry(0, &entry, &before, &index), 0u);   // b is done: on to c
    EXPECT_EQ(index, 2);
    // c was handed out in the first pass, and stepping back did not clear its state, so this time
    // it is reported as a retake.
    EXPECT_TRUE(before);
}

TEST(DirectoryList, BadLevelsAndIndexesAreRefused)
{
    FileOperationDirectoryList tree;
    VUnknownPointer<FileAttributes> entry;
    // A new tree has no level 1 until AddLevel makes it, so the number is refused before the null
    // entry could matter.
    EXPECT_EQ(tree.AddEntry(1, nullptr, nullptr), 0xE10C0005u);
    EXPECT_EQ(tree.NextEntry(-1, &entry, nullptr, nullptr), 0xE10C0005u);
    EXPECT_EQ(tree.GetCurrentEntry(0, &entry, nullptr), 0xE10C0005u);   // cursor -1
    uint8_t state = 0;
    // Level 0 exists but holds nothing, so even index 0 is out of range. These two calls answer
    // with a bool, not with an error code.
    EXPECT_FALSE(tree.GetEntryState(0, 0, &state));
    EXPECT_FALSE(tree.SetEntryState(0, 5, kEntryDone));
    EXPECT_EQ(tree.GetLevelItem(3), nullptr);
    EXPECT_EQ(tree.GetLevelPath(3), nullptr);
}

TEST(DirectoryList, CountsAndSelection)
{
    FileOperationDirectoryList tree;
    AddItems(tree, 0, {"a", "b"});
    VUnknownPointer<FileAttributes> folder(Item("sub", 0x10));
    int level = 0;
    // The new level goes below level 0, which is there from the start, so the first one added is
    // number 1.
    ASSERT_EQ(tree.AddLevel(folder, "/x/sub", &level), 0u);
    EXPECT_EQ(level, 1);
    AddItems(tree, 1, {"c", "d", "e"});
    VUnknownPointer<FileAttributes> entry;
    tree.NextEntry(1, &entry, nullptr, nullptr);
    EXPECT_EQ(tree.GetTotalEntryCount(), 5);
    // The count goes by each level's cursor: two entries after cursor -1 on level 0 and two after
    // cursor 0 on level 1 make 4.
    EXPECT_EQ(tree.GetRemainingEntryCount(), 4);
    // The selection is kept as a number: the first entries of level 0 make it up. With 1, a
    // belongs to it and b does not.
    tree.SetSelectionCount(1);
    std::vector<VUnknownPointer<FileAttributes>> selection;
    tree.GetSelectionItems(selection);
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_STREQ(selection[0]->GetName(), "a");
    VUnknownPointer<FileAttributes> levelItem(tree.GetLevelItem(1));
    EXPECT_STREQ(levelItem->GetName(), "sub");
    tree.RemoveLevel(1);
    EXPECT_EQ(tree.GetLevelCount(), 1);
    tree.Clear();
    EXPECT_EQ(tree.GetTotalEntryCount(), 0);
}

TEST(DirectoryList, SavedFormKeepsStatesAndResumeIndex)
{
    FileOperationDirectoryList tree;
    AddItems(tree, 0, {"top"});
    tree.SetSelectionCount(1);
    VUnknownPointer<FileAttributes> entry;
    // Takes the folder's own entry on level 0 before its level is added, the order in which a walk
    // goes down.
    tree.NextEntry(0, &entry, nullptr, nullptr);
    VUnknownPointer<FileAttributes> folder(Item("top", 0x10));
    tree.AddLevel(folder, "/srv/top", nullptr);
    AddItems(tree, 1, {"one", "two", "three", "four"});
    // Takes one, two and three, which leaves cursor 2 and four not taken. Marking the first two
    // done then gives the level all three states.
    for (int i = 0; i < 3; i++)
        tree.NextEntry(1, &entry, nullptr, nullptr);
    tree.SetEntryState(1, 0, kEntryDone);
    tree.SetEntryState(1, 1, kEntryDone);

    SerialBuffer saved;
    int kind = 0;
    tree.Save(saved, &kind);
    EXPECT_EQ(kind, 2);

    FileOperationDirectoryList back;
    ASSERT_EQ(back.Load(saved, &FileAttributes::Deserialize), 0u);
    EXPECT_EQ(back.GetSelectionCount(), 1);
    ASSERT_EQ(back.GetLevelCount(), 2);
    EXPECT_EQ(back.GetCursor(1), 2);   // the first entry not done
    EXPECT_STREQ(back.GetLevelPath(1)->GetString(), "/srv/top");
    uint8_t states[4];
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(back.GetEntryState(1, i, &states[i]));
    EXPECT_EQ(states[0], kEntryDone);
    EXPECT_EQ(states[1], kEntryDone);
    EXPECT_EQ(states[2], kEntryTaken);
    EXPECT_EQ(states[3], kEntryNotTaken);
    // Load has set the cursor already, so the current entry can be read without a NextEntry. It is
    // three, taken but not done when the tree was saved.
    ASSERT_EQ(back.GetCurrentEntry(1, &entry, nullptr), 0u);
    EXPECT_STREQ(entry->GetName(), "three");
}

TEST(DirectoryList, EmptyTreeIsTheLoneZeroAndLoadsBack)
{
    FileOperationDirectoryList tree;
    // A level without a folder and without entries adds nothing to the saved form: the tree still
    // counts as empty.
    tree.AddLevel(nullptr, "/x", nullptr);
    SerialBuffer saved;
    tree.Save(saved, nullptr);
    VString text;
    saved.ToHexText(&text);
    EXPECT_STREQ(text.GetString(), "x00000000");
    FileOperationDirectoryList back;
    EXPECT_EQ(back.Load(saved, &FileAttributes::Deserialize), 0u);
    EXPECT_EQ(back.GetTotalEntryCount(), 0);
    // A stored zero is a valid empty tree, but a buffer with no bytes at all is refused as a bad
    // argument.
    SerialBuffer none;
    EXPECT_EQ(back.Load(none, &FileAttributes::Deserialize), 0xE10C0005u);
    EXPECT_EQ(back.Load(saved, nullptr), 0xE10C0005u);
}

TEST(DirectoryList, OlderFormDerivesStatesFromTheCursor)
{
    // Selection 2, one level: no folder, three entries, cursor 1, empty path.
    SerialBuffer old;
    // This layout has no state for each entry, just the cursor. Entries before it load as done,
    // the one at it as taken, later ones as not taken: with cursor 1, a is done, b taken and c not
    // taken.
    old.PushInt32(2);
    old.PushInt32(1);
    old.PushInt32(0);
    old.PushInt32(3);
    old.PushInt32(1);
    old.PushString(VString(""));
    for (const char* name : {"a", "b", "c"}) {
        VUnknownPointer<FileAttributes> item(Item(name));
        item->Serialize(old);
    }
    FileOperationDirectoryList tree;
    ASSERT_EQ(tree.Load(old, &FileAttributes::Deserialize), 0u);
    EXPECT_EQ(tree.GetSelectionCount(), 2);
    uint8_t state = 9;
    ASSERT_TRUE(tree.GetEntryState(0, 0, &state));
    EXPECT_EQ(state, kEntryDone);
    ASSERT_TRUE(tree.GetEntryState(0, 1, &state));
    EXPECT_EQ(state, kEntryTaken);
    ASSERT_TRUE(tree.GetEntryState(0, 2, &state));
    EXPECT_EQ(state, kEntryNotTaken);
}

TEST(DirectoryList, ACursorBeyondTheEntriesReadPointsAtNothing)
{
    // Older form, selection 0, two levels without folders: the first says
    // it holds a negative number of entries with the cursor at the top of
    // the range; the second says five entries, cursor 3, and ends after one.
    SerialBuffer record;
    // In order: selection, number of levels, then for the first level no folder, -3 entries and
    // the cursor.
    for (int32_t value : {0, 2, 0, -3, 0x7fffffff})
        record.PushInt32(value);
    record.PushString(VString(""));
    for (int32_t value : {0, 5, 3})
        record.PushInt32(value);
    record.PushString(VString("/sub"));
    VUnknownPointer<FileAttributes> item(Item("a"));
    item->Serialize(record);
    FileOperationDirectoryList tree;
    // Load fails when the second level runs out of entries, yet the tree keeps both levels and the
    // entry read so far. A caller that ignores the result therefore works on a partial tree, whose
    // cursors must still be in range.
    EXPECT_NE(tree.Load(record, &FileAttributes::Deserialize), 0u);
    ASSERT_EQ(tree.GetLevelCount(), 2);
    for (int level : {0, 1})
        EXPECT_EQ(tree.GetCursor(level), -1) << level;
    // The one entry read, done already before the cursor it had.
    EXPECT_EQ(tree.GetRemainingEntryCount(), 1);
    VUnknownPointer<FileAttributes> entry;
    // Level 0 has no entries. Level 1 has one, but index 0 lay before the stored cursor 3 and so
    // is done and skipped.
    EXPECT_EQ(tree.NextEntry(0, &entry, nullptr, nullptr), 0xE0000012u);
    EXPECT_EQ(tree.NextEntry(1, &entry, nullptr, nullptr), 0xE0000012u);

    // What the fuzzer found: a negative count with the cursor at the top,
    // whose next entry was one past the largest index.
    const std::string found = twtest::FuzzRegressionInput("restart_record", "cursor-past-the-entries");
    // Without this check an empty input would let the rest pass while testing nothing.
    ASSERT_FALSE(found.empty());
    SerialBuffer bytes;
    bytes.Assign(reinterpret_cast<const uint8_t*>(found.data()), int32_t(found.size()));
    // The result is left unchecked on purpose of the checks below: whether or not the load
    // succeeds, the tree must be fit to walk.
    tree.Load(bytes, &FileAttributes::Deserialize);
    for (int level = 0; level < tree.GetLevelCount(); level++) {
        // For a level with no entries this allows nothing above -1.
        EXPECT_LT(tree.GetCursor(level), tree.GetEntryCount(level)) << level;
        tree.NextEntry(level, &entry, nullptr, nullptr);
    }
    EXPECT_GE(tree.GetRemainingEntryCount(), 0);
}

}  // namespace
